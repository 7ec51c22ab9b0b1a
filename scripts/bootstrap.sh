#!/usr/bin/env bash
# Installs what building, running and testing Nuvra needs on Debian 12. Idempotent: on a
# ready machine it checks and returns without installing anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build: compiler, CMake/Ninja, clang-format (make format, and make test's check), Python
# (the HTML entity table is generated from its copy of the list), Qt 6 with WebEngine and
# WebChannel, SQLite, zlib, X11.
# Run and test: Xvfb with a window manager and a tray host, xdotool, wmctrl, xdg-open,
# xterm (an X client to switch the focus to), a D-Bus session, Chromium for the browser
# test mode, fonts, pdftotext (the exported PDFs are read back), Xorg's dummy driver and
# xrandr (monitors plugged, unplugged and resized while the app runs).
PACKAGES=(
  g++ cmake ninja-build pkg-config make python3 clang-format
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  libgl-dev libsqlite3-dev zlib1g-dev libx11-dev libxext-dev libxrandr-dev libxss-dev libxres-dev libcurl4-openssl-dev libgtest-dev
  xvfb xauth openbox xdotool x11-utils xterm wmctrl trayer xdg-utils dunst xclip dbus dbus-x11 chromium fonts-dejavu-core
  poppler-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  nodejs npm
  # The Google sign-in keeps its token in the system keychain: QtKeychain over the Secret
  # Service; the tests run gnome-keyring on their own D-Bus session and read it with secret-tool.
  qtkeychain-qt6-dev gnome-keyring libsecret-tools
  # The meeting recorder captures through libpulse; its tests run a private PipeWire with its
  # pulse server, and pactl/paplay to make the stand-in devices and play tones into them.
  libpulse-dev pipewire pipewire-pulse wireplumber pulseaudio-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  # nodejs/npm only matter when no node is on the PATH (machines may carry a newer one).
  if [[ $p == nodejs || $p == npm ]] && command -v node >/dev/null && command -v npm >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "bootstrap: instalando ${missing[*]}"
  sudo=()
  if [[ $(id -u) != 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 20)); then
  echo "bootstrap: o Node.js $(node --version) é antigo demais; o build precisa do 20 ou mais novo." >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f node_modules/.nuvra-lock || $(cat node_modules/.nuvra-lock) != "$lock_sum" ]]; then
  echo "bootstrap: npm ci"
  npm ci --no-audit --no-fund
  echo "$lock_sum" > node_modules/.nuvra-lock
fi
