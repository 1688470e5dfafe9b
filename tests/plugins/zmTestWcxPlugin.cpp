// A packer plug-in for the tests, reading a tiny text format of its own: a
// first line "ZMTESTARC", then one entry per line,
//   name TAB size TAB attributes TAB dos-time TAB crc TAB content
// (numbers in C notation; size "-" is the content's length; names are raw
// bytes). Extraction writes the content; content "!cancel" keeps reporting
// progress until the host answers 0, "!fail" writes part of the file and
// fails, "!nowrite" writes nothing and says it did; an entry with
// "!listonly" is not there when the archive is opened to extract. An entry named
// "!readerror" cannot be read (as some plug-ins end archives). Every call is traced, one line each, to the file ZMWCX_TRACE names.
//
// Built once per kind: ZMWCX_NO_CAPS leaves out GetPackerCaps,
// ZMWCX_NO_PROGRESS leaves out SetProcessDataProc, ZMWCX_WIDE adds the
// UTF-16 set.
#include "nonwinfs/uWCXApi.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// C linkage keeps the plain name and default visibility keeps it exported even in a build that
// hides symbols; a host looks the calls up by name.
#define ZM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One line of the archive. Size and Crc are what the line claims and are not compared with
// Content, so a listing can differ from the bytes extracted.
struct TEntry
{
    std::string Name;
    unsigned long long Size = 0;
    unsigned Attr = 0;
    unsigned Time = 0;
    unsigned Crc = 0;
    std::string Content;
};

// One open archive. Its address is the handle the host holds: Open allocates it and Close deletes
// it.
struct TArchive
{
    int Id = 0;
    int Mode = 0;
    std::vector<TEntry> Entries;
    // Index of the entry the next header describes. The entry being processed is the one before
    // it, and 0 means no header was read yet.
    size_t Next = 0;
    WCX::tProcessDataProc Proc = nullptr;
    WCX::tProcessDataProcW ProcW = nullptr;
};

// Guards Live and LastId, not the contents of an archive. It is not recursive, so code holding it
// must not call Open, Known or Close.
std::mutex Lock;
// The archives now open. A handle is looked up here by address before it is used, so one that is
// not in the set is never dereferenced.
std::set<TArchive *> Live;
int LastId = 0;

// Must not take Lock: Open, Known and Close call it while they hold it.
void Trace(const char *format, ...)
{
    const char *path = std::getenv("ZMWCX_TRACE");
    if (!path || !*path)
        return;
    // Opened to append and closed again for each line, so earlier lines stay and a test can read
    // the trace while an archive is still open.
    FILE *file = std::fopen(path, "a");
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// False when the first line cannot be read or is not exactly the signature; an entry line with too
// few fields is skipped. The fields "a", "-", "0x20", "0", "0", "hello" give size 5 and attributes
// 32.
bool Load(const std::string &path, std::vector<TEntry> &entries)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != "ZMTESTARC")
        return false;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Cuts at the first five tabs only. What remains is the sixth field, so the content may
        // hold tabs itself.
        for (size_t tab; fields.size() < 5 && (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 6)
            continue;
        TEntry entry;
        entry.Name = fields[0];
        entry.Content = fields[5];
        entry.Size = fields[1] == "-" ? entry.Content.size() : std::strtoull(fields[1].c_str(), nullptr, 0);
        entry.Attr = unsigned(std::strtoul(fields[2].c_str(), nullptr, 0));
        entry.Time = unsigned(std::strtoul(fields[3].c_str(), nullptr, 0));
        entry.Crc = unsigned(std::strtoul(fields[4].c_str(), nullptr, 0));
        entries.push_back(entry);
    }
    return true;
}

// The name in set goes to the trace and tells the plain call from the wide one. result is written
// only when the archive is refused.
WCX::Handle Open(const std::string &path, int mode, int &result, const char *set)
{
    auto archive = std::make_unique<TArchive>();
    if (!Load(path, archive->Entries)) {
        result = 15; // cannot open
        Trace("%s refused", set);
        return nullptr;
    }
    std::lock_guard guard(Lock);
    archive->Id = ++LastId;
    archive->Mode = mode;
    // The host must not keep a listing open while it extracts.
    if (mode == WCX::OpenExtract && !Live.empty())
        Trace("open-while-open");
    Trace("%s %d %d", set, mode, archive->Id);
    // From here the handle owns the archive; release() gives it up so that it outlives this call.
    Live.insert(archive.get());
    return archive.release();
}

// The archive for a handle, or null and a trace line when it is not open. Lock is let go on
// return, so the host must not close an archive while another call works on it.
TArchive *Known(WCX::Handle handle, const char *call)
{
    std::lock_guard guard(Lock);
    auto *archive = static_cast<TArchive *>(handle);
    if (Live.count(archive))
        return archive;
    Trace("bad-handle %s", call);
    return nullptr;
}

// The entry the next header describes, or null with the answer in result.
const TEntry *NextEntry(WCX::Handle handle, const char *call, int &result)
{
    TArchive *archive = Known(handle, call);
    // Stands for a bad handle; the steps below replace it.
    result = 12; // bad data
    if (!archive)
        return nullptr;
    // An entry marked "!listonly" is stepped over here, so it shows up in a listing but gets no
    // header when extracting.
    if (archive->Mode == WCX::OpenExtract && archive->Next < archive->Entries.size()
        && archive->Entries[archive->Next].Content == "!listonly")
        ++archive->Next;
    result = WCX::EndArchive;
    if (archive->Next >= archive->Entries.size())
        return nullptr;
    // Next moves on before the name is checked, so an unreadable entry is passed as well and a
    // further call goes on behind it.
    const TEntry &entry = archive->Entries[archive->Next++];
    result = entry.Name == "!readerror" ? 18 : WCX::Ok;
    return result == WCX::Ok ? &entry : nullptr;
}

// A template because the plain and the wide header are separate types with these fields in common.
// Name and sizes differ in form and are left to the callers.
template <typename Header>
void FillHeader(Header &header, const TEntry &entry)
{
    header.HostOS = 3;
    header.FileCRC = int(entry.Crc);
    header.FileTime = int(entry.Time);
    header.UnpVer = 20;
    header.Method = 8;
    header.FileAttr = int(entry.Attr);
}

const TEntry *Current(TArchive &archive)
{
    return archive.Next == 0 ? nullptr : &archive.Entries[archive.Next - 1];
}

// Passes progress to the host, by the wide callback if both are set. The answer 0 means stop;
// without a callback it is 1, so work goes on.
int Report(TArchive &archive, const char *name, int size)
{
    if (archive.ProcW) {
        std::u16string wide(name, name + std::strlen(name));
        return archive.ProcW(wide.data(), size);
    }
    return archive.Proc ? archive.Proc(const_cast<char *>(name), size) : 1;
}

int Write(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 16; // cannot create
    // The file is closed even after a short write, and a failing close counts as an error too,
    // since buffered bytes may reach the disk only then.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? WCX::Ok : 19;
}

// Acts on the entry of the last header read, so calling it before any header is bad data. Any
// operation but Extract only leaves a trace line.
int Process(WCX::Handle handle, int operation, const std::string &destination)
{
    TArchive *archive = Known(handle, "ProcessFile");
    if (!archive)
        return 12;
    const TEntry *entry = Current(*archive);
    if (!entry)
        return 12;
    if (operation != WCX::Extract) {
        Trace("skip %d %s", archive->Id, entry->Name.c_str());
        return WCX::Ok;
    }
    Trace("extract %d %s -> %s", archive->Id, entry->Name.c_str(), destination.c_str());
    if (entry->Content == "!fail") {
        Write(destination, "partial");
        return 12; // bad data
    }
    if (entry->Content == "!nowrite")
        return WCX::Ok;
    if (entry->Content == "!cancel") {
        // At most 4000 rounds of 5 ms, about 20 seconds, so a host that never cancels still gets
        // an end, and a file that says so.
        for (int i = 0; i < 4000; ++i) {
            if (Report(*archive, destination.c_str(), 1) == 0) {
                Trace("aborted %d", archive->Id);
                return WCX::Aborted;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Write(destination, "not cancelled");
    }
    // The answers to these two reports are ignored; only "!cancel" entries react to a stop.
    Report(*archive, destination.c_str(), -50);
    const int result = Write(destination, entry->Content);
    Report(*archive, destination.c_str(), int(entry->Content.size()));
    return result;
}

// Takes the handle out of Live before deleting, so closing it a second time ends in "bad-close"
// and not in a double delete.
int Close(WCX::Handle handle)
{
    std::lock_guard guard(Lock);
    auto *archive = static_cast<TArchive *>(handle);
    if (!Live.erase(archive)) {
        Trace("bad-close");
        return 17;
    }
    Trace("close %d", archive->Id);
    delete archive;
    return WCX::Ok;
}

bool IsOurs(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    return std::getline(in, line) && line == "ZMTESTARC";
}

#ifdef ZMWCX_WIDE
// A null text gives an empty string; ProcessFileW relies on that when it gets no name.
std::string Utf8(const char16_t *text)
{
    std::string out;
    for (; text && *text; ++text) {
        unsigned c = *text;
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Looking one unit ahead is allowed because the text ends with a zero.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (unsigned(*++text) - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 names of the tests' archives to UTF-16 (the tests use no other).
void Utf16(const std::string &text, char16_t *out, size_t size)
{
    size_t n = 0;
    // Stops while two units and the closing zero still fit, so a pair is never cut; a longer name
    // is shortened.
    for (size_t i = 0; i < text.size() && n + 2 < size;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned c = byte;
        // The lead byte tells how many bytes follow, and the mask keeps its payload: C3 A9 gives
        // 3, then 3 << 6 | 0x29 = 0xE9.
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        if (extra)
            c = byte & (0x3F >> extra);
        for (++i; extra-- > 0 && i < text.size(); ++i)
            c = c << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
        if (c >= 0x10000) {
            out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = char16_t(c);
        }
    }
    out[n] = 0;
}
#endif

} // namespace

ZM_EXPORT WCX::Handle OpenArchive(WCX::tOpenArchiveData *data)
{
    return Open(data->ArcName, data->OpenMode, data->OpenResult, "open");
}

ZM_EXPORT int ReadHeader(WCX::Handle handle, WCX::tHeaderData *header)
{
    int result = WCX::Ok;
    const TEntry *entry = NextEntry(handle, "ReadHeader", result);
    if (!entry)
        return result;
    std::strncpy(header->FileName, entry->Name.c_str(), sizeof header->FileName - 1);
    // Only the low 32 bits fit here: a size of 0x100000005 is given as 5. ReadHeaderExW passes the
    // upper half separately.
    header->PackSize = int(unsigned(entry->Size));
    header->UnpSize = int(unsigned(entry->Size));
    FillHeader(*header, *entry);
    return WCX::Ok;
}

ZM_EXPORT int ProcessFile(WCX::Handle handle, int operation, char *destPath, char *destName)
{
    // Without a folder, destName is taken as the whole path.
    std::string destination = destPath ? std::string(destPath) + "/" : std::string();
    return Process(handle, operation, destination + (destName ? destName : ""));
}

ZM_EXPORT int CloseArchive(WCX::Handle handle) { return Close(handle); }

#ifndef ZMWCX_NO_CAPS
// It claims changes too; the host only reads.
ZM_EXPORT int GetPackerCaps() { return 1 | 2 | 4 | 8 | 64; }
#endif

#ifndef ZMWCX_NO_PROGRESS
ZM_EXPORT void SetProcessDataProc(WCX::Handle handle, WCX::tProcessDataProc proc)
{
    if (TArchive *archive = Known(handle, "SetProcessDataProc"))
        archive->Proc = proc;
}
#endif

// Judges by the first line alone, not by the file's extension, and needs no open archive.
ZM_EXPORT int CanYouHandleThisFile(char *fileName) { return IsOurs(fileName); }

#ifdef ZMWCX_WIDE
ZM_EXPORT WCX::Handle OpenArchiveW(WCX::tOpenArchiveDataW *data)
{
    return Open(Utf8(data->ArcName), data->OpenMode, data->OpenResult, "openW");
}

ZM_EXPORT int ReadHeaderExW(WCX::Handle handle, WCX::tHeaderDataExW *header)
{
    int result = WCX::Ok;
    const TEntry *entry = NextEntry(handle, "ReadHeaderExW", result);
    if (!entry)
        return result;
    Utf16(entry->Name, header->FileName, WCX::WideNameSize);
    header->PackSize = unsigned(entry->Size);
    header->PackSizeHigh = unsigned(entry->Size >> 32);
    header->UnpSize = unsigned(entry->Size);
    header->UnpSizeHigh = unsigned(entry->Size >> 32);
    FillHeader(*header, *entry);
    return WCX::Ok;
}

ZM_EXPORT int ProcessFileW(WCX::Handle handle, int operation, char16_t *destPath, char16_t *destName)
{
    std::string destination = destPath ? Utf8(destPath) + "/" : std::string();
    return Process(handle, operation, destination + Utf8(destName));
}

ZM_EXPORT void SetProcessDataProcW(WCX::Handle handle, WCX::tProcessDataProcW proc)
{
    // Kept beside the plain callback, not in place of it; Report then prefers this one.
    if (TArchive *archive = Known(handle, "SetProcessDataProcW"))
        archive->ProcW = proc;
}

ZM_EXPORT int CanYouHandleThisFileW(char16_t *fileName) { return IsOurs(Utf8(fileName)); }
#endif
