#!/bin/bash
# Downloads from pyftpdlib on 127.0.0.1 through the operation a pane starts
# (zmbench_ftp), each paired with a peer that fetches the same files to the
# same kind of folder: curl for one 1 GiB file in plain FTP, Python's ftplib
# for it over FTPS (curl's FTPS fails against pyftpdlib: the reply to its
# EPSV is out of step), and lftp's mirror for 5,000 small files in 50 folders
# (skipped with a message when lftp is not installed). Each pair runs ROUNDS times (5) after one untimed
# round, the order of the two sides turning every round; every run writes
# into an emptied folder. Prints per pair each side's median wall time and
# range, and ours over the peer, the ratio taken round by round.
#   bench/ftp_download.sh BUILD_DIR WORK_DIR [ROUNDS]
set -eu
build=${1:?build folder}
work=${2:?work folder}
rounds=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/srv/small" "$work/tls"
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
times=$work/times
: >"$times"

# One timed run into an emptied folder: its wall seconds go to the times file.
timed() { # pair side round command...
    local pair=$1 side=$2 round=$3
    shift 3
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f %e -o "$work/wall" "$@" >/dev/null 2>&1 || echo "error: $pair, $side, round $round failed"
    [ "$round" -gt 0 ] && echo "$pair $side $round $(tail -n 1 "$work/wall")" >>"$times"
    return 0
}

# Each pair: an untimed round, then ROUNDS rounds in turning order.
pair() { # name ours-command -- peer-command
    local name=$1 ours=() peer=() round
    shift
    while [ "$1" != -- ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    for ((round = 0; round <= rounds; ++round)); do
        if ((round % 2 == 0)); then
            timed "$name" ours "$round" "${ours[@]}"
            timed "$name" peer "$round" "${peer[@]}"
        else
            timed "$name" peer "$round" "${peer[@]}"
            timed "$name" ours "$round" "${ours[@]}"
        fi
    done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
pair 1GiB-curl "$build/bin/zmbench_ftp" "$url:2131/big.bin" "$work/out" \
    -- curl -s -o "$work/out/big.bin" "$url:2131/big.bin"
cat >"$work/ftps_get.py" <<'PY'
import ftplib, ssl, sys
ca, port, name, target = sys.argv[1:5]
ftp = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=ca))
ftp.connect("127.0.0.1", int(port))
ftp.login("user", "secret")
ftp.prot_p()
with open(target, "wb") as out:
    ftp.retrbinary("RETR " + name, out.write, 1 << 20)
ftp.quit()
PY
pair 1GiB-ftps-ftplib "$build/bin/zmbench_ftp" "ftps://user:secret@127.0.0.1:2132/big.bin" "$work/out" "$work/tls/ca.pem" \
    -- python3 "$work/ftps_get.py" "$work/tls/ca.pem" 2132 big.bin "$work/out/big.bin"
if command -v lftp >/dev/null; then
    pair 5000files-lftp "$build/bin/zmbench_ftp" "$url:2131/small/" "$work/out" \
        -- lftp -c "open -u user,secret ftp://127.0.0.1:2131; mirror small $work/out/small"
else
    echo "lftp not installed: the 5,000 files pair skipped (apt-get install lftp)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
    function med(list,   n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 2; i <= n; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
        lo = a[1]; hi = a[n]
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { v[$1, $2, $3] = $4; if (!($1 in seen)) { seen[$1] = 1; pairs[++np] = $1 } if ($3 > maxr) maxr = $3 }
    END {
        for (p = 1; p <= np; ++p) {
            name = pairs[p]; line = sprintf("%-15s", name); ratios = ""
            split("ours peer", side, " ")
            for (s = 1; s <= 2; ++s) {
                list = ""
                for (k = 1; k <= maxr; ++k) if ((name, side[s], k) in v) list = list " " v[name, side[s], k]
                m = med(list); line = line sprintf("  %s %.2f s (%.2f-%.2f)", side[s], m, lo, hi)
            }
            for (k = 1; k <= maxr; ++k)
                if ((name, "ours", k) in v && v[name, "peer", k] > 0) ratios = ratios " " v[name, "ours", k] / v[name, "peer", k]
            m = med(ratios)
            print line sprintf("  ratio ours/peer %.2fx (%.2f-%.2f)", m, lo, hi)
        }
    }' "$times"
