#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  # toolchain
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  # libraries
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev libphonon4qt5-dev
  # the reminder's sound: the media framework with its gstreamer backend (mp3)
  phonon4qt5 phonon4qt5-backend-gstreamer gstreamer1.0-plugins-good
  # the reminder's voice (Mandarin) and Qt's own dialogs in Chinese
  libespeak-ng-dev espeak-ng-data qttranslations5-l10n
  qtkeychain-qt5-dev libsecret-1-0
  libprotobuf-dev protobuf-compiler
  libboost-dev libboost-log-dev libboost-thread-dev libboost-system-dev
  libboost-filesystem-dev libboost-date-time-dev
  libace-dev libssl-dev openssl zlib1g-dev nlohmann-json3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libsqlite3-dev
  xvfb xauth xdotool x11-xserver-utils fonts-wqy-microhei gnome-keyring dbus dbus-x11 imagemagick sqlite3
  # the history reports' PDF files are checked with pdfinfo, pdftotext and pdftoppm
  poppler-utils
  # the reminder's sound file is encoded at build time; the mail tests' SMTP server
  lame python3 python3-aiosmtpd
  # the Excel export writes .xlsx; its tests read it back with two readers
  libxlsxwriter-dev python3-openpyxl gnumeric
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
