#!/usr/bin/env python3
"""Kills the operation role with SIGKILL at random moments of a copy and of a
move across file systems, then checks that every file is whole in at least
one place, that no final name holds a partial file, and that the next copy
into the folder removes the temporaries the killed process left.

Usage: fileops_kill_series.py ZELMAROSH COPY_PROGRAM [runs] [seed]
  ZELMAROSH     the program (run as "-ZMOperation -")
  COPY_PROGRAM  zmbench_fileops_copy, for the copy after each kill
Sources live on /dev/shm (tmpfs), destinations under /tmp: a move there is a
copy and a delete. Prints one line per run and a summary; exit 1 on a loss.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FILE_SIZES_MIB = [1, 3, 8, 16, 24, 40]


def command(kind, pairs):
    lines = [str(kind)] + ["%s|%s|%d|0" % (s, d, os.path.getsize(s)) for s, d in pairs] + [str(len(pairs))]
    return b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le")


def content(index, size_mib):
    return bytes([65 + index]) * (size_mib << 20)


def temporaries(folder):
    return [n for n in os.listdir(folder) if ".zmpart-" in n]


def one_run(program, copier, move, delay, env):
    work = tempfile.mkdtemp(prefix="killseries-", dir="/tmp")
    src = tempfile.mkdtemp(prefix="killseries-", dir="/dev/shm")
    dst = os.path.join(work, "dst")
    os.mkdir(dst)
    pairs = []
    for i, size in enumerate(FILE_SIZES_MIB):
        path = os.path.join(src, "f%d" % i)
        with open(path, "wb") as f:
            f.write(content(i, size))
        pairs.append((path, os.path.join(dst, "f%d" % i)))
    child = subprocess.Popen([program, "-ZMOperation", "-"], stdin=subprocess.PIPE, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    child.stdin.write(command(1 if move else 0, pairs))
    child.stdin.close()
    time.sleep(delay)
    child.send_signal(signal.SIGKILL)
    child.wait()

    lost, partial = [], []
    for i, (s, d) in enumerate(pairs):
        want = content(i, FILE_SIZES_MIB[i])
        at_src = open(s, "rb").read() if os.path.exists(s) else None
        at_dst = open(d, "rb").read() if os.path.exists(d) else None
        if at_dst is not None and at_dst != want:
            partial.append(d)
        if at_src != want and at_dst != want:
            lost.append(s)
    left = temporaries(dst)
    # The next copy into the folder removes what the killed one left.
    extra = os.path.join(src, "next")
    with open(extra, "wb") as f:
        f.write(b"next")
    subprocess.run([copier, "--filled", dst, extra], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    remaining = temporaries(dst)
    shutil.rmtree(work)
    shutil.rmtree(src)
    return lost, partial, left, remaining


def main():
    program, copier = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    home = tempfile.mkdtemp(prefix="killseries-home-")  # settings of the runs, never the user's
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
    totals = {"lost": 0, "partial": 0, "left": 0, "remaining": 0}
    for run in range(runs):
        move = run % 2 == 1
        delay = rng.uniform(0.1, 0.7)
        lost, partial, left, remaining = one_run(program, copier, move, delay, env)
        print("%-4s killed at %.3f s: lost %d, partial under a final name %d, temporaries left %d, after next copy %d"
              % ("move" if move else "copy", delay, len(lost), len(partial), len(left), len(remaining)))
        totals["lost"] += len(lost)
        totals["partial"] += len(partial)
        totals["left"] += bool(left)
        totals["remaining"] += len(remaining)
    print("%d runs: %d files lost, %d partial files under final names, %d runs left temporaries, "
          "%d temporaries survived the next copy" % (runs, totals["lost"], totals["partial"], totals["left"],
                                                     totals["remaining"]))
    shutil.rmtree(home)
    return 1 if totals["lost"] or totals["partial"] or totals["remaining"] else 0


if __name__ == "__main__":
    sys.exit(main())
