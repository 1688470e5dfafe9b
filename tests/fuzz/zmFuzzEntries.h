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
// Reads an FTP listing both as MLSD and as LIST; no entry may name ".",
// ".." or anything that is not a single safe component.
int FtpListing(const uint8_t *Data, size_t Size);
} // namespace ZMFuzz
