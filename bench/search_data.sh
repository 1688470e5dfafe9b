#!/bin/bash
# Makes the trees of the name search benchmark in a folder, 200,000 empty
# files each, in three shapes:
#   flat  one folder of 200,000 files
#   f50   4,000 folders of 50 files (80 folders of 50 folders)
#   deep  4,000 folders of 50 files, in 100 chains 40 folders deep
# File i is named kCC_i.txt (i even) or kCC_i.dat (i odd) with CC = i mod
# 100, so one mask picks a share of the files by its prefix or its extension:
#    1%  k00_*
#   25%  k0*;k1*;k20*;k21*;k22*;k23*;k24*
#   50%  *.txt      (one mask, as a user types it; k0*;k1*;k2*;k3*;k4* is
#                    the same share in five masks)
#  100%  *          (the folders too)
# Then time each pair side by side with a whole-process timer, e.g.
#   build/bin/zmbench_search DIR/f50 name '*.txt'
#   vs  find DIR/f50 -mindepth 1 -iname '*.txt' -print
#   and find DIR/f50 -mindepth 1 -iname '*.txt' -printf '%s %T@ %p\n'
# (-print: find writes its matches; the search pane holds and shows them,
# with the size and date of each: the -printf find reads every match's
# entry as the pane does, the second anchor).
# That time holds the program's start; the search alone, inside the running
# program, paired with a find it starts itself (the same -iname tests):
#   build/bin/zmbench_search --runs 11 [--empty-first] --vs-find DIR/f50 name '*.txt'
#   search_data.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
python3 - "$dir" <<'PY'
import os, sys
root = sys.argv[1]
total, per_folder = 200000, 50

def touch(folder, i):
    name = 'k%02d_%d.%s' % (i % 100, i, 'dat' if i % 2 else 'txt')
    open(os.path.join(folder, name), 'wb').close()

def make(shape, folder_of):
    base = os.path.join(root, shape)
    if os.path.isdir(base):
        return
    for i in range(total):
        folder = os.path.join(base, folder_of(i // per_folder))
        if i % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        touch(folder, i)

os.makedirs(os.path.join(root, 'flat'), exist_ok=True)
if not os.listdir(os.path.join(root, 'flat')):
    for i in range(total):
        touch(os.path.join(root, 'flat'), i)
make('f50', lambda n: 'g%02d/d%04d' % (n // 50, n))
make('deep', lambda n: 'c%02d/' % (n % 100) + '/'.join('d%02d' % k for k in range(n // 100 + 1)))
PY
