#!/bin/bash
# Makes the tree of the archive-writing benchmark in a folder: tree/ (10,000
# files of 0.5 to 6 KiB in 50 folders, half random bytes, half base64 text)
# and extra.bin (1 MB), plus base.7z and base.zip made from the tree by 7z.
# Then time each pair side by side with a whole-process timer, e.g.
#   B=build/bin/zmbench_archive_write
#   $B pack 7z 2 DIR/n.7z DIR/tree   vs  7z a -t7z -m0=LZMA2 -mx5 -md16m -mmt2 DIR/n.7z DIR/tree
#   $B pack zip 2 DIR/n.zip DIR/tree vs  7z a -tzip -mm=Deflate -mx5 -mmt2 DIR/n.zip DIR/tree
#   $B add DIR/w.7z DIR/extra.bin    vs  7z u -t7z -m0=LZMA2 -mx5 -md16m -mmt2 DIR/w.7z DIR/extra.bin
#   $B delete DIR/w.7z tree/d00/f00000.dat  vs  7z d DIR/w.7z tree/d00/f00000.dat
# removing n.* before each run, and copying base.7z to w.7z before each change.
#   archive_write_data.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
import base64, os, random
random.seed(1)
for i in range(10000):
    folder = 'tree/d%02d' % (i % 50)
    os.makedirs(folder, exist_ok=True)
    raw = os.urandom(random.randint(500, 4500) * 3 // 4)
    with open('%s/f%05d.dat' % (folder, i), 'wb') as f:
        f.write(base64.b64encode(raw) if i % 2 else raw)
PY
head -c 1000000 /dev/urandom > extra.bin
7z a -bd -t7z -m0=LZMA2 -mx5 -md16m -mmt2 base.7z tree >/dev/null
7z a -bd -tzip -mm=Deflate -mx5 -mmt2 base.zip tree >/dev/null
