#!/bin/sh
# Fixture for the open-with benchmark: an XDG data tree of 2,000 application
# entries (one in ten opens text/plain) in the folder given, the system's MIME
# database linked in. Run the program and its peer with
#   XDG_DATA_HOME=$1/home XDG_DATA_DIRS=$1/share XDG_CONFIG_HOME=$1/config
set -eu
root=${1:?usage: openwith_data.sh FOLDER}
apps=$root/share/applications
mkdir -p "$apps" "$root/home" "$root/config"
ln -sfn /usr/share/mime "$root/share/mime"
i=0
while [ $i -lt 2000 ]; do
    if [ $((i % 10)) -eq 0 ]; then types="text/plain;text/x-csrc;"; else types="image/png;application/x-zm-$i;"; fi
    printf '[Desktop Entry]\nType=Application\nName=Application %d\nName[de]=Anwendung %d\nComment=Bench entry\nIcon=app-%d\nExec=true --open %%F\nMimeType=%s\nCategories=Utility;\n\n[Desktop Action new]\nName=New window\nExec=true --new\n' \
        $i $i $i "$types" > "$apps/bench-app-$i.desktop"
    i=$((i + 1))
done
printf '[Default Applications]\ntext/plain=bench-app-990.desktop\n' > "$root/config/mimeapps.list"
