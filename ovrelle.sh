#!/usr/bin/env bash
# Ovrelle's two commands:
#   ./ovrelle.sh demo   installs what is missing, builds in release, runs the main job on samples/
#   ./ovrelle.sh test   installs what is missing, builds with the sanitizers, runs every test
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

packages=(cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libproj-dev proj-data proj-bin zlib1g-dev qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth
          libxtst-dev libjpeg62-turbo-dev qt6-multimedia-dev)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

jobs=$(nproc)

case "${1:-}" in
demo)
    install_missing
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF
    cmake --build build -j "$jobs"
    mkdir -p build/demo
    export OVRELLE_REGISTRY="$top/build/demo/registry"
    build/bin/ovdemo "$top/samples" "$top/build/demo"
    # The host stand-in maps the surface with the spot heights and saves the map window.
    QT_QPA_PLATFORM=offscreen build/bin/ovscript "$top/build/demo/map.ovs"
    echo "Map picture: $top/build/demo/map.bmp"
    # The interpolation wizard, driven as a user would through the host's desktop program.
    QT_QPA_PLATFORM=offscreen build/bin/ovhost --script "$top/tools/wizard_demo.ovs"
    echo "Wizard pictures: $top/build/demo/wizard_TIN.bmp, $top/build/demo/wizard_IDW.bmp,"
    echo "  $top/build/demo/wizard_NN.bmp, $top/build/demo/wizard_KRG.bmp"
    ;;
test)
    install_missing
    # The number-form tests also run under a decimal-comma locale when one can be made.
    if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
    fi
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOV_SANITIZE=ON -DOV_WERROR=ON
    cmake --build build-asan -j "$jobs"
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
    ;;
bench)
    install_missing
    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF -DOV_BUILD_BENCH=ON
    cmake --build build-bench -j "$jobs"
    for b in build-bench/bench/*_bench; do "$b"; done
    ;;
*)
    echo "usage: $0 demo|test|bench" >&2
    exit 2
    ;;
esac
