#!/usr/bin/env python3
"""kill -9 at random moments during copies and moves by the operation engine.

Each round builds a source tree of random files, starts zmbench_fileops_copy
(a copy over old files of the same names, or a move to another file system)
and kills it with SIGKILL at a random moment within the time a whole run
takes. Then every file must be whole somewhere: a copy's destination holds the
old content or the complete new one and its source is untouched; a moved file
is whole at its source or at its destination, and whatever stands at its
final name is complete. Temporaries left behind by a killed run are counted.

    fileops_kill9.py copy|move DISK_FOLDER OTHER_FS_FOLDER [ROUNDS] [SEED]

A copy runs on DISK_FOLDER alone; a move goes from DISK_FOLDER to
OTHER_FS_FOLDER (a tmpfs such as /dev/shm). ZMBENCH_COPY may name the program
(default: build/bin/zmbench_fileops_copy beside this script's repo).
"""
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.environ.get("ZMBENCH_COPY", os.path.join(HERE, "..", "..", "build", "bin", "zmbench_fileops_copy"))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_source(root, rng):
    files = {}
    for i in range(24):
        rel = os.path.join("t", "d%d" % (i % 3), "f%02d" % i)
        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        data = os.urandom(rng.randint(1, 6 << 20))
        with open(os.path.join(root, rel), "wb") as f:
            f.write(data)
        files[rel] = hashlib.sha256(data).hexdigest()
    return files


def start(kind, dst, src):
    args = [PROGRAM] + (["--move"] if kind == "move" else []) + [dst, os.path.join(src, "t")]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prepare(kind, base, other, rng):
    src = os.path.join(base, "src")
    dst = os.path.join(other if kind == "move" else base, "dst")
    for folder in (src, dst):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    files = make_source(src, rng)
    old = {}
    if kind == "copy":  # old files of the same names, to be replaced
        for rel in files:
            path = os.path.join(dst, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = b"old " + rel.encode()
            with open(path, "wb") as f:
                f.write(data)
            old[rel] = hashlib.sha256(data).hexdigest()
    return src, dst, files, old


def check(kind, src, dst, files, old):
    lost = []
    for rel, want in files.items():
        s, d = os.path.join(src, rel), os.path.join(dst, rel)
        at_src = digest(s) if os.path.exists(s) else None
        at_dst = digest(d) if os.path.exists(d) else None
        if kind == "copy":
            whole = at_src == want and at_dst in (want, old[rel])
        else:
            whole = (at_src == want or at_dst == want) and at_dst in (None, want) and at_src in (None, want)
        if not whole:
            lost.append(rel)
    parts = sum(name.count(".zmpart-") > 0 for _, _, names in os.walk(dst) for name in names)
    return lost, parts


def main():
    kind, base, other = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    rng = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    # How long a whole run takes, so the kills spread over all of it.
    src, dst, files, old = prepare(kind, base, other, rng)
    began = time.monotonic()
    start(kind, dst, src).wait()
    whole_run = time.monotonic() - began
    lost_rounds, part_rounds, parts_total = 0, 0, 0
    for n in range(rounds):
        src, dst, files, old = prepare(kind, base, other, rng)
        moment = rng.uniform(0.02, 1.0) * whole_run
        process = start(kind, dst, src)
        time.sleep(moment)
        finished = process.poll() is not None
        process.send_signal(signal.SIGKILL)
        process.wait()
        lost, parts = check(kind, src, dst, files, old)
        lost_rounds += bool(lost)
        part_rounds += bool(parts)
        parts_total += parts
        print("round %2d: kill at %.3f s of %.3f%s: %d lost %s, %d temporaries left"
              % (n + 1, moment, whole_run, " (already done)" if finished else "", len(lost), lost[:3], parts))
    print("%s, %d rounds: %d lost data, %d left temporaries (%d in all)"
          % (kind, rounds, lost_rounds, part_rounds, parts_total))
    return 1 if lost_rounds else 0


if __name__ == "__main__":
    sys.exit(main())
