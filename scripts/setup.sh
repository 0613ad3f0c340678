#!/usr/bin/env bash
# Installs what is missing, then configures and builds Lorewick in build/.
# A second run only rebuilds what changed; it configures afresh when the configuration asked
# for differs from the one the folder was made with. LOREWICK_PRESET picks a configuration of
# CMakePresets.json (default, sanitizers, fuzz, release; each builds in build-PRESET/, the
# default in build/); LOREWICK_CMAKE_ARGS adds CMake arguments to it (a compiler launcher, say);
# LOREWICK_BUILD_DIR, LOREWICK_BUILD_TARGET and LOREWICK_EXTRA_PACKAGES choose another folder,
# target and further packages; LOREWICK_TEST_TOOLS=1 adds what the tests run (scripts/test.sh
# sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

# What building and running need; every preset but "program" (the run command's) compiles the
# tests and benchmarks too.
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev
    libpugixml-dev zlib1g-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-damage0-dev
    libxkbcommon-dev libwayland-dev wayland-protocols qt6-base-private-dev qt6-wayland
    fonts-liberation librsvg2-bin
    ${LOREWICK_EXTRA_PACKAGES:-}
)
if [ "${LOREWICK_PRESET:-default}" != program ]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev)
fi
# What the tests run: private X and Wayland desktops, the desktop portal, the accessibility
# bus and its Python reader, a system-call tracer, the launcher and metainfo checks, the man
# page reader, and the Debian package's tools (CPack's dependency computation, lintian).
if [ "${LOREWICK_TEST_TOOLS:-}" = 1 ]; then
    packages+=(
        xvfb xauth openbox xdotool xclip trayer imagemagick x11-utils python3 xterm strace
        weston wl-clipboard dbus xdg-desktop-portal python3-dbus python3-gi
        at-spi2-core python3-pyatspi
        desktop-file-utils appstream man-db dpkg-dev file lintian
    )
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=$(scripts/build-dir.sh)
# What the folder was configured with (the command, the presets, the compiler chosen from the
# environment), kept beside its cache. Configuring "--fresh" drops the cache, so an argument
# left out is gone as well instead of lingering there.
configure=(cmake --preset "${LOREWICK_PRESET:-default}" -B "$build_dir" ${LOREWICK_CMAKE_ARGS:-})
wanted="${configure[*]} CXX=${CXX:-} presets=$(cksum <CMakePresets.json)"
stamp="$build_dir/lorewick-configure"
if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    rm -f "$stamp"
    "${configure[@]}" --fresh
    echo "$wanted" >"$stamp"
fi
cmake --build "$build_dir" --target "${LOREWICK_BUILD_TARGET:-all}"
