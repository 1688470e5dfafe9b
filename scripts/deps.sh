#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: asks dpkg what is missing and only then calls apt-get.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  libqt6svg6 qt6-qpa-plugins libgl-dev libpng-dev
  libgtest-dev libgmock-dev
  shared-mime-info hicolor-icon-theme adwaita-icon-theme xdg-utils
  xvfb xauth xdotool x11-apps openbox
  libsqlite3-0 libsqlite3-dev libssl-dev
  libcrypto++-dev librhash-dev zlib1g-dev qtkeychain-qt6-dev rhash
  libglib2.0-dev libglib2.0-bin libxcb1-dev libxcb-xkb-dev libxcb-damage0-dev libxcb-xtest0-dev gvfs gvfs-daemons dbus
  p7zip-full libarchive-dev cpio xz-utils bzip2 gzip tar
  python3-pyftpdlib python3-openssl vsftpd
  libvips-tools
  libgxps-dev libcairo2-dev libdjvulibre-dev djvulibre-bin libchm-dev libmobi-dev fonts-dejavu-core
  libimage-exiftool-perl libpoppler-qt6-dev
  libqscintilla2-qt6-dev
  libtag1-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-x
  qt6-multimedia-dev libqt6multimedia6 libqt6multimediawidgets6
  libvlc-dev libvlc5 vlc-plugin-base vlc-plugin-video-output vlc-plugin-visualization vlc-bin
  libprojectm-dev projectm-data libgl1-mesa-dri libglx-mesa0
  desktop-file-utils appstream man-db
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
