#pragma once
// The C interface of packer plug-ins: shared objects that list and extract an
// archive format through a handful of exported C functions. The plug-in fills
// the records below; their layout is the plug-in's ABI and must not change.
//
// Two sets of functions exist. The 8-bit set (OpenArchive, ReadHeader,
// ProcessFile, ...) is required; its texts are the bytes of the names. The
// wide set (OpenArchiveW, ReadHeaderExW, ProcessFileW, ...) is optional; its
// texts are 2-byte UTF-16 units (char16_t, not the 4-byte wchar_t of Linux)
// and its headers carry 64-bit sizes.
#include <cstddef>
#include <cstdint>

namespace WCX {

// Answers of the plug-in functions.
constexpr int Ok = 0;
constexpr int EndArchive = 10;
constexpr int Aborted = 21;
constexpr int NotSupported = 24;

// OpenMode of the open records.
constexpr int OpenList = 0;
constexpr int OpenExtract = 1;
// Operation of ProcessFile.
constexpr int Skip = 0;
constexpr int Test = 1;
constexpr int Extract = 2;

// The folder bit of FileAttr when it holds file attributes.
constexpr int AttrDirectory = 0x10;

constexpr int NameSize = 260;
constexpr int WideNameSize = 1024;

extern "C" {

// The archive handle: whatever the plug-in returns from its open; null when
// the open failed.
using Handle = void *;

struct tOpenArchiveData
{
    char *ArcName;
    int OpenMode;
    int OpenResult; // set by the plug-in when the open fails
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

struct tOpenArchiveDataW
{
    char16_t *ArcName;
    int OpenMode;
    int OpenResult;
    char16_t *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

struct tHeaderData
{
    char ArcName[NameSize];
    char FileName[NameSize]; // zero-terminated
    int Flags;
    int PackSize; // 32 bits; read as unsigned
    int UnpSize;
    int HostOS;
    int FileCRC;
    int FileTime; // packed DOS date (high half) and time (low half), local time
    int UnpVer;
    int Method;
    int FileAttr;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

struct tHeaderDataExW
{
    char16_t ArcName[WideNameSize];
    char16_t FileName[WideNameSize];
    int Flags;
    unsigned PackSize;
    unsigned PackSizeHigh;
    unsigned UnpSize;
    unsigned UnpSizeHigh;
    int HostOS;
    int FileCRC;
    int FileTime;
    int UnpVer;
    int Method;
    int FileAttr;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
    char Reserved[1024];
};

// The progress callback: bytes processed since the last call (0 or more),
// or -1 .. -100 as a percentage of the current file. Answers 0 to abort.
using tProcessDataProc = int (*)(char *FileName, int Size);
using tProcessDataProcW = int (*)(char16_t *FileName, int Size);

using FnOpenArchive = Handle (*)(tOpenArchiveData *ArchiveData);
using FnOpenArchiveW = Handle (*)(tOpenArchiveDataW *ArchiveData);
using FnReadHeader = int (*)(Handle hArcData, tHeaderData *HeaderData);
using FnReadHeaderExW = int (*)(Handle hArcData, tHeaderDataExW *HeaderData);
using FnProcessFile = int (*)(Handle hArcData, int Operation, char *DestPath, char *DestName);
using FnProcessFileW = int (*)(Handle hArcData, int Operation, char16_t *DestPath, char16_t *DestName);
using FnCloseArchive = int (*)(Handle hArcData);
using FnGetPackerCaps = int (*)();
using FnSetProcessDataProc = void (*)(Handle hArcData, tProcessDataProc Proc);
using FnSetProcessDataProcW = void (*)(Handle hArcData, tProcessDataProcW Proc);
using FnCanYouHandleThisFile = int (*)(char *FileName);
using FnCanYouHandleThisFileW = int (*)(char16_t *FileName);

} // extern "C"

#if defined(__x86_64__)
// Plug-ins built by any compiler for this platform lay the records out so.
static_assert(sizeof(tHeaderData) == 584);
static_assert(offsetof(tHeaderData, CmtBuf) == 560);
static_assert(sizeof(tHeaderDataExW) == 5192);
static_assert(offsetof(tHeaderDataExW, CmtBuf) == 4144);
static_assert(sizeof(tOpenArchiveData) == 40);
#endif

} // namespace WCX
