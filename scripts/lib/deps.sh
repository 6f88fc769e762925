#!/usr/bin/env bash
# Installs whatever is missing for building, running and testing Murmelo.
# Safe to run again: apt is only touched when a package is absent, npm only
# when the lock file changed since the last install.
set -euo pipefail

MURMELO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

APT_PACKAGES=(
  # host build
  cmake g++ pkg-config qt6-base-dev qt6-webengine-dev qt6-declarative-dev qt6-webchannel-dev qt6-multimedia-dev
  libbrotli-dev libsodium-dev libx11-dev libxcb-xinput-dev libgtest-dev libpulse-dev zlib1g-dev
  # server build (never libboost-dev: it is the older Boost and conflicts)
  libboost1.81-dev nlohmann-json3-dev libssl-dev libsqlite3-dev libpng-dev libturbojpeg0-dev libwebp-dev
  # server tests (hold a database lock from outside) and the format check
  sqlite3 clang-format
  # voice tests: the TURN relay
  coturn
  # fuzzing
  clang libclang-rt-14-dev
  # server tests (the crash test reads the database) and the chat benchmark (seeds it)
  sqlite3
  # host and page tests
  xvfb xauth x11-utils xdotool xclip trayer dbus dunst imagemagick strace minisign chromium
  # the page's symbol glyphs (👤, ⧉, 🎧 and the like) that no other installed font has, and its
  # colour emoji (the packaged client depends on the same font)
  fonts-symbola fonts-noto-color-emoji
  # packages: the window system plugin the client package depends on, and the package checks
  qt6-qpa-plugins lintian desktop-file-utils appstream
)
APT_NO_RECOMMENDS=(pulseaudio pulseaudio-utils openbox)

missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done
}

install_apt() {
  local missing missing_nr
  missing=$(missing_packages "${APT_PACKAGES[@]}")
  # Node.js may come from another packaging of its own that bundles npm: only
  # ask apt for them when the commands are absent.
  command -v node >/dev/null || missing+=" nodejs"
  command -v npm >/dev/null || missing+=" npm"
  missing_nr=$(missing_packages "${APT_NO_RECOMMENDS[@]}")
  if [[ -z "$missing" && -z "$missing_nr" ]]; then
    return 0
  fi
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: $missing $missing_nr (run as root to install them)" >&2
    return 1
  fi
  echo "Installing packages: $missing $missing_nr"
  apt-get update -qq
  # shellcheck disable=SC2086
  [[ -z "$missing" ]] || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  # shellcheck disable=SC2086
  [[ -z "$missing_nr" ]] || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing_nr
}

install_npm() {
  local stamp="$MURMELO_ROOT/node_modules/.murmelo-lock.sha256"
  local want
  want=$(sha256sum "$MURMELO_ROOT/package-lock.json" | cut -d' ' -f1)
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
    return 0
  fi
  (cd "$MURMELO_ROOT" && npm ci --no-audit --no-fund)
  echo "$want" > "$stamp"
}

install_apt
install_npm
