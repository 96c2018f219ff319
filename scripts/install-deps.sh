#!/usr/bin/env bash
# Installs every Debian package this project needs to build, test and run.
# The one list of packages lives here; the script is idempotent and installs only what is missing.
# `install-deps.sh fuzz` also installs what the fuzz preset needs (clang and its libFuzzer).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format ca-certificates openssl
  # window, drawing, text, pictures
  libsdl2-dev libsdl2-image-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core librsvg2-dev
  # network, data, crypto, text
  libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libssl-dev libsodium-dev
  # camera, QR, video
  libzxing-dev libqrencode-dev libjpeg62-turbo-dev libpng-dev libmpv-dev ffmpeg
  # secure credential store and its test daemon
  libsecret-1-dev gnome-keyring dbus
  # desktop notifications (the freedesktop notification service)
  libnotify-dev
  # reference service (cpp-httplib stays as the tests' HTTP client); PostgreSQL for the tests'
  # private cluster and the several-process set-up
  libboost-dev libsqlite3-dev libpq-dev postgresql libcpp-httplib-dev
  # installation: icons, man pages, desktop entry check (the Debian package uses dpkg-dev)
  librsvg2-bin help2man desktop-file-utils dpkg-dev
  # tests and benchmarks (wrk drives bench/service_load)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth procps wrk
  # the soak and the monkey (scripts/soak.sh, scripts/monkey.sh)
  python3
)
if [ "${1:-}" = fuzz ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Refresh the package lists once when they are missing or a first install attempt fails.
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
  $SUDO apt-get update -qq
fi
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
