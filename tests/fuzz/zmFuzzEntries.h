#pragma once
// One entry per fuzz target: the libFuzzer drivers call them, and the seed
// test feeds every file of the seed corpus through them with any compiler.
#include <cstddef>
#include <cstdint>

namespace ZMFuzz {
// Decodes QOI data; a decoded picture must survive our encoder unchanged.
int Qoi(const uint8_t *Data, size_t Size);
// Reads a drawing's version and preview bitmap.
int Dwg(const uint8_t *Data, size_t Size);
// Recognises an archive type from a file's bytes.
int ArchiveType(const uint8_t *Data, size_t Size);
// Extracts the bytes as an archive into a private folder, as the program's
// extraction job does; nothing may land outside that folder
// (zmFuzzExtract.cpp, which needs the whole program's libraries).
int ArchiveExtract(const uint8_t *Data, size_t Size);
// Reads an FTP listing both as MLSD and as LIST; no entry may name ".",
// ".." or anything that is not a single safe component.
int FtpListing(const uint8_t *Data, size_t Size);
// Opens an e-book of each of our own readers and asks it for everything a
// viewer would: pages, words, links, outline, metadata, a small drawing of
// the first and last page.
int Epub(const uint8_t *Data, size_t Size);
int Fb2(const uint8_t *Data, size_t Size);
int PalmDoc(const uint8_t *Data, size_t Size);
// Reads the bytes as a playlist with every reader and with the detection;
// every item must be a stream or an absolute path.
int Playlist(const uint8_t *Data, size_t Size);
// Reads the bytes as a settings file, writes one key back and reads it
// again: every section and value read the first time must read the same.
int IniStore(const uint8_t *Data, size_t Size);
} // namespace ZMFuzz
