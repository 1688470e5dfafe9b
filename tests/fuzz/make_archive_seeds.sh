#!/bin/sh
# Writes the seed corpus of the archive-type fuzz target into corpus/archive:
# small archives made by the archivers, and crafted heads for the formats
# they do not write. Needs p7zip-full, tar, gzip, bzip2, xz-utils, cpio.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/archive"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
printf 'seed' > f
7z a -bd -tzip z >/dev/null f && cp z.zip "$out/zip"
7z a -bd -t7z s >/dev/null f && cp s.7z "$out/7z"
gzip -c f > "$out/gz"
bzip2 -c f > "$out/bz2"
xz -c f > "$out/xz"
echo f | cpio -o -H newc 2>/dev/null > "$out/cpio"
tar cf t.tar f && head -c 700 t.tar > "$out/tar-head"
cp "$here/../fixtures/archives/stored.rar" "$out/rar"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
exe = bytearray(1024)
exe[0:2] = b'MZ'
exe[60:64] = struct.pack('<I', 0x80)
exe[0x80:0x84] = b'PE\0\0'
open(out + '/pe-7z', 'wb').write(bytes(exe) + open(out + '/7z', 'rb').read())
mbr = bytearray(512)
mbr[510:512] = b'\x55\xaa'
open(out + '/mbr', 'wb').write(bytes(mbr))
tape = bytearray(b'TAPE' + bytes(100))
tape[8:10] = struct.pack('<H', 60)
tape[60:64] = b'SPAD'
open(out + '/tape', 'wb').write(bytes(tape))
open(out + '/lzma86', 'wb').write(bytes([0, 0x5D]) + struct.pack('<I', 1 << 16) + bytes(20))
PY
