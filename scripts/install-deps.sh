#!/usr/bin/env bash
# Installs the Debian packages that building and testing Parvolin needs; skips what is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  nlohmann-json3-dev libsodium-dev libicu-dev libcurl4-openssl-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtk-4-dev  # test tool: the click-label desktop tests' GTK 4 window
  libx11-dev libxtst-dev libxext-dev libxrandr-dev
  libturbojpeg0-dev ffmpeg libarchive-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  libatspi2.0-dev at-spi2-core dbus-x11
  xvfb xauth openbox xdotool x11-utils x11-apps x11-xkb-utils imagemagick
  minisign
  # run time: the pages' own font family (no web font is fetched, and a family the system lacks
  # sends the web process through its whole font list at every size), the set-up card's symbols
  # in the emoji font, and xclip, through which the replay types
  fonts-inter fonts-noto-color-emoji xclip
  clang libclang-rt-14-dev clang-format  # clang-format: the check of changed lines
  nodejs npm chromium
  firefox-esr  # test tool: the replay desktop tests press a button in a Firefox page
  qtbase5-dev  # test tool: the replay desktop tests' Qt window
  libreoffice-calc libreoffice-gtk3  # test tool: the replay desktop tests' spreadsheet (GTK 3 for its accessibility)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # nodejs/npm may come from elsewhere than Debian; accept them when the commands exist
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
