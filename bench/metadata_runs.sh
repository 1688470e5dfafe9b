#!/bin/bash
# exiftool itself over a folder of JPEGs, with the arguments the viewer's
# client gives it, for a whole-process timer beside zmbench_metadata --client.
#   metadata_runs.sh per-file FOLDER   one exiftool process per file
#   metadata_runs.sh single FOLDER     one exiftool process over all files
set -eu
kind=$1 folder=$2
common=(-g2 -c "%2d %2d' %2.8f" -charset filename=UTF-8 -d %c -json -l --b -lang en)
case $kind in
per-file)
    for f in "$folder"/*.jpg; do exiftool "${common[@]}" "$f" > /dev/null; done ;;
single)
    exiftool "${common[@]}" "$folder"/*.jpg > /dev/null ;;
esac
