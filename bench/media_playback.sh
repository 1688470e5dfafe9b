#!/usr/bin/env bash
# Makes a 2-second 640x360 clip and plays it to its end: the GStreamer engine
# beside gst-launch-1.0's playbin, the VLC engine beside cvlc, each pair with
# the same outputs that go nowhere. Prints each engine's time to first frame.
# Usage: bench/media_playback.sh BUILD_DIR TIMER...
#   TIMER: the command that times two commands side by side, e.g. "hyperfine"
set -euo pipefail
build=${1:?build folder}; shift
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
clip=$dir/clip.mkv
gst-launch-1.0 -q matroskamux name=m ! filesink location="$clip" \
  videotestsrc num-buffers=50 ! video/x-raw,width=640,height=360,framerate=25/1 ! theoraenc ! m. \
  audiotestsrc num-buffers=87 ! audioconvert ! vorbisenc ! m.
for kind in 0 2; do "$build/bin/zmbench_media" $kind "$clip"; done
"$@" "gst-launch-1.0 -q playbin uri=file://$clip video-sink=fakesink\ sync=true audio-sink=fakesink\ sync=true" \
     "$build/bin/zmbench_media 0 $clip"
# VLC refuses to run as root: the peer then runs as nobody.
cvlc="cvlc"
if [[ $(id -u) -eq 0 ]]; then
  chmod 755 "$dir"; chmod 644 "$clip"
  cvlc="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp XDG_RUNTIME_DIR=/tmp cvlc"
fi
"$@" "$cvlc --aout=adummy --vout=vdummy --play-and-exit --quiet $clip" "$build/bin/zmbench_media 2 $clip"
