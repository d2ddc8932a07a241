#!/usr/bin/env bash
# The one install step of run.sh, test.sh, bench.sh and fuzz.sh: installs the Debian packages
# the build needs, runs apt-get update only when something is missing, does nothing otherwise.
# Usage: scripts/install-deps.sh [fuzz]
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache python3
    libgtest-dev libgmock-dev libbenchmark-dev
    libsqlite3-dev sqlite3
    binutils          # readelf, for the crash-report tests
    python3-olefile libgsf-bin  # other implementations of compound files, for the tests
    lua5.4 luajit     # the references of the script machine's benchmarks
    libssl-dev zlib1g-dev
    libwxgtk3.2-dev xvfb xauth  # the user-interface targets (with the styled text control) and their display tests
    xdotool x11-apps x11-utils  # the user's way through the client: input through the server, windows read back and listed
    openbox xcompmgr  # the same way with a window manager and a compositor
    libgtk-3-dev      # window-manager drags of undecorated windows
    libwxgtk-webview3.2-dev    # HTML dialogs (WebKitGTK)
    libwebkit2gtk-4.0-dev      # the web-process extension that adds the community request headers
    libwxgtk-media3.2-dev gstreamer1.0-plugins-good gstreamer1.0-x  # full-screen video (AVI)
    libcurl4-openssl-dev       # HTTP requests
    libopenal-dev     # sound output (OpenAL Soft)
    libv4l-dev        # webcam capture (V4L2 with format conversion)
    libopus-dev libspeexdsp-dev  # voice: the codec, and automatic gain with voice detection
    xdg-utils         # documents and mail are handed to the desktop
    openssl           # key pairs and signatures of program updates, for the tests
    python3-pil       # another implementation of BMP files, for the tests
    libglib2.0-dev shared-mime-info  # file-type descriptions and icon names through GIO
    libgdk-pixbuf-2.0-dev adwaita-icon-theme  # file-type icons: the themes' PNGs, decoded and scaled
    libturbojpeg0-dev # the JPEG codec
    libfluidsynth-dev fluid-soundfont-gm  # MIDI files: the synthesizer and its General MIDI sound font
    libfreetype-dev libfontconfig-dev fontconfig fonts-liberation2  # text in textures and toolkit fonts
    libosmesa6-dev    # Mesa's software rasteriser, the reference of the scene's benchmarks
    libpixman-1-dev   # pixman's pixel conversions, the reference of the view's presentation benchmark
    mold              # the test configuration's linker
    libglm-dev        # exact quaternions and matrices: the reference of the pose tests and benchmark
    clang             # the fuzz build's compiler: a test compiles a source of each library with it
)
if [[ "${1:-}" == fuzz ]]; then
    packages+=(libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
