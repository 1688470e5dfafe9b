#!/bin/sh
# Downloads from pyftpdlib on 127.0.0.1 through the operation a pane starts
# (zmbench_ftp), next to curl (one 1 GiB file, plain and FTPS) and lftp's
# mirror (5,000 small files in 50 folders). Time each pair with any whole-
# process timer, e.g. /usr/bin/time -v, several runs, medians.
#   bench/ftp_download.sh BUILD_DIR WORK_DIR
set -eu
build=${1:?build folder}
work=${2:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/srv/small" "$work/tls" "$work/a" "$work/b"
[ -f "$work/srv/big.bin" ] || head -c 1073741824 /dev/urandom > "$work/srv/big.bin"
python3 - "$work/srv/small" <<'PY'
import os, sys
for d in range(50):
    p = f"{sys.argv[1]}/d{d:02d}"
    os.makedirs(p, exist_ok=True)
    for f in range(100):
        with open(f"{p}/f{f:03d}.txt", "wb") as h:
            h.write(os.urandom(2000 + (f * 37) % 3000))
PY
/usr/bin/python3 "$here/../tests/fixtures/ftp/zmftpd.py" --root "$work/srv" --port 2131 &
plain=$!
/usr/bin/python3 "$here/../tests/fixtures/ftp/zmftpd.py" --root "$work/srv" --port 2132 --tls-folder "$work/tls" &
tls=$!
trap 'kill $plain $tls' EXIT
sleep 3
url=ftp://user:secret@127.0.0.1
echo "1 GiB, ours:";  /usr/bin/time -f %e "$build/bin/zmbench_ftp" "$url:2131/big.bin" "$work/a"
echo "1 GiB, curl:";  /usr/bin/time -f %e curl -s -o "$work/b/big.bin" "$url:2131/big.bin"
echo "1 GiB FTPS, ours:"; /usr/bin/time -f %e "$build/bin/zmbench_ftp" "ftps://user:secret@127.0.0.1:2132/big.bin" "$work/a" "$work/tls/ca.pem"
echo "1 GiB FTPS, curl:"; /usr/bin/time -f %e curl -s --ssl-reqd --cacert "$work/tls/ca.pem" -o "$work/b/big.bin" "$url:2132/big.bin" || true
rm -rf "$work/sa" "$work/sb"; mkdir "$work/sa"
echo "5,000 files, ours:"; /usr/bin/time -f %e "$build/bin/zmbench_ftp" "$url:2131/small/" "$work/sa"
echo "5,000 files, lftp:"; /usr/bin/time -f %e lftp -c "open -u user,secret ftp://127.0.0.1:2131; mirror small $work/sb"
