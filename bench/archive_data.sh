#!/bin/bash
# Makes the archives of the archive benchmark in a folder: many.zip (10,000
# small files in 50 folders), deep.zip (10,000 small files five to a folder
# in a tree eight folders deep, about 7,400 folders) and big.7z (about 1 GiB
# of text in 8 files).
# Then time each pair side by side with a whole-process timer, e.g.
#   build/bin/zmbench_archive list DIR/many.zip      vs  7z l DIR/many.zip
# (the same for deep.zip),
#   build/bin/zmbench_archive extract DIR/many.zip O vs  7z x -y -oR DIR/many.zip
#   build/bin/zmbench_archive extract DIR/big.7z O   vs  7z x -y -oR DIR/big.7z
# removing O and R before each run, so both write a fresh tree.
#   archive_data.sh DIR
set -eu
dir=$1
mkdir -p "$dir/many" "$dir/big"
cd "$dir"
python3 - <<'PY'
import os, random
random.seed(1)
for i in range(10000):
    folder = 'many/d%02d' % (i % 50)
    os.makedirs(folder, exist_ok=True)
    with open('%s/f%05d.txt' % (folder, i), 'wb') as f:
        f.write(os.urandom(random.randint(200, 3000)))
PY
python3 - <<'PY'
import os, random
random.seed(2)
for i in range(10000):
    x, parts = i // 5, []
    for level in range(8):
        parts.append('l%d_%d' % (level, x % 4))
        x //= 4
    folder = '/'.join(['deep'] + parts)
    os.makedirs(folder, exist_ok=True)
    with open('%s/f%05d.txt' % (folder, i), 'wb') as f:
        f.write(os.urandom(random.randint(200, 3000)))
PY
7z a -bd -tzip -mx1 many.zip many >/dev/null
7z a -bd -tzip -mx1 deep.zip deep >/dev/null
for n in 1 2 3 4 5 6 7 8; do head -c 100663296 /dev/urandom | base64 -w 120 > "big/part$n.txt"; done
7z a -bd -t7z -mx1 big.7z big >/dev/null
