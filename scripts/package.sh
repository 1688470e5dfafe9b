#!/usr/bin/env bash
# Builds the Debian package dist/zelmarosh_<version>_<arch>.deb from this
# checkout: a release build of its own (build-package/), installed under /usr
# into a staging tree, stripped; its Depends computed from the binaries by
# dpkg-shlibdeps; checked with lintian (no error allowed).
#   bash scripts/package.sh            then: sudo apt-get install ./dist/zelmarosh_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# Another configured build folder may be named (ZM_PACKAGE_BUILD_DIR=build):
# its binaries are packaged as they are, stripped.
BUILD_DIR=${ZM_PACKAGE_BUILD_DIR:-build-package}
DIST=$ROOT/dist

# What the package build needs beside the program's own build dependencies.
bash scripts/deps.sh
tools=(dpkg-dev lintian file)
missing=()
for pkg in "${tools[@]}"; do
  [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

VERSION=$(sed -n 's/^project(Zelmarosh VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ARCH=$(dpkg --print-architecture)
[[ -n "$VERSION" ]] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }

# Debian's hardening flags (relro, now, fortify, stack protector), as a
# package built by debhelper gets them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS" CFLAGS="$CPPFLAGS $CFLAGS"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF -DZM_BENCH_IN_ALL=OFF
fi
# What the install takes: the program (its modules and plug-in come with it) and the icons.
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target zelmarosh zmicons

STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
# The staging tree where dpkg-shlibdeps expects a package's files.
PKG=$STAGE/debian/zelmarosh
umask 022
DESTDIR=$PKG cmake --install "$BUILD_DIR" --prefix /usr --strip >/dev/null
# Shared objects are not programs; the manual page and the changelog are compressed.
find "$PKG/usr/lib" -name '*.so' -exec chmod 0644 {} +
gzip -9n "$PKG/usr/share/man/man1/zelmarosh.1"
DOC=$PKG/usr/share/doc/zelmarosh
mkdir -p "$DOC"
cat > "$DOC/copyright" <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Zelmarosh
Source: https://zelmarosh.org/

Files: *
Copyright: $(date -u +%Y) The Zelmarosh developers
License: LicenseRef-proprietary
 All rights reserved by the Zelmarosh developers.
COPYRIGHT
printf 'zelmarosh (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- Zelmarosh developers <packages@zelmarosh.org>  %s\n' \
  "$VERSION" "$VERSION" "$(date -u -R)" | gzip -9n > "$DOC/changelog.gz"

# Depends from the libraries the binaries are linked with. The modules take
# the program's own functions from the executable, which dpkg-shlibdeps
# cannot see: its "symbol not found" notes for them are expected.
mkdir -p "$PKG/DEBIAN"
printf 'Source: zelmarosh\n\nPackage: zelmarosh\nArchitecture: any\n' > "$STAGE/debian/control"
mapfile -t binaries < <(cd "$STAGE" && find debian/zelmarosh/usr/bin debian/zelmarosh/usr/lib -type f \( -name zelmarosh -o -name '*.so' \))
DEPENDS=$(cd "$STAGE" && dpkg-shlibdeps -O --warnings=0 "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')
[[ -n "$DEPENDS" ]] || { echo "package.sh: dpkg-shlibdeps found no dependency" >&2; exit 1; }
# What the program loads or starts at run time, beside what it links:
# without the window's platform plug-in, the 7-Zip library, the MIME
# database or SQLite a main feature fails; without the others one
# feature is missing and says so.
DEPENDS="$DEPENDS, qt6-qpa-plugins, p7zip-full, shared-mime-info, hicolor-icon-theme, libsqlite3-0"
RECOMMENDS="qt6-image-formats-plugins, qt6-svg-plugins | libqt6svg6, xdg-utils, libimage-exiftool-perl, gvfs, pkexec, \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, libvlc5, vlc-plugin-base, projectm-data"

mkdir -p "$PKG/DEBIAN"
cat > "$PKG/DEBIAN/control" <<CONTROL
Package: zelmarosh
Version: $VERSION
Architecture: $ARCH
Maintainer: Zelmarosh developers <packages@zelmarosh.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$PKG" | cut -f1)
Depends: $DEPENDS
Recommends: $RECOMMENDS
Section: utils
Priority: optional
Homepage: https://zelmarosh.org/
Description: dual-pane file manager with a viewer, archives and FTP as folders
 Zelmarosh shows two folders side by side, each pane with its breadcrumb
 bar, folder tabs, history and status bar. Archives (zip, 7z, tar, ISO,
 RAR and the other formats of the 7-Zip library) and FTP servers open in
 a pane like folders.
 .
 Its viewer shows files of any size as text, hex or Unicode, and pictures,
 documents and media files; its tools compare folders and text files,
 compute hashes and find duplicate files. It answers the desktop's
 org.freedesktop.FileManager1 interface ("Show in folder").
CONTROL
(cd "$PKG" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$PKG/DEBIAN/md5sums"
chmod 0644 "$PKG/DEBIAN/control" "$PKG/DEBIAN/md5sums"

mkdir -p "$DIST"
DEB=$DIST/zelmarosh_${VERSION}_${ARCH}.deb
dpkg-deb --root-owner-group -Zxz --build "$PKG" "$DEB" >/dev/null
echo "Built $DEB"
dpkg-deb --info "$DEB" | sed -n '/Depends:/p'
lintian --fail-on error "$DEB"
echo "lintian: no error"
