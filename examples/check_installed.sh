#!/usr/bin/env bash
# Installs the project from BUILD_DIR into a temporary prefix and builds the
# example against the installed package twice, with CMake's find_package and
# with pkg-config, then runs both on the converted sample.
#   bash examples/check_installed.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: examples/check_installed.sh BUILD_DIR}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir="$(dirname "$(find "$prefix" -name qzm.pc -print -quit)")/.."
# qzm takes a name that begins with "/" for an option: give it relative ones
cp "$root/samples/SAMPLE.3DS" "$work/"
(cd "$work" && "$prefix/bin/qzm" SAMPLE.3DS SAMPLE.QZM >/dev/null)

echo "-- find_package(qzm CONFIG)"
cmake -S "$root/examples" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/with-cmake/qzm_bounds" "$work/SAMPLE.QZM" | tee "$work/cmake.txt"

echo "-- pkg-config qzm"
cp "$root/examples/qzm_bounds.c" "$root/examples/Makefile" "$work/"
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work" qzm_bounds
LD_LIBRARY_PATH="$libdir" "$work/qzm_bounds" "$work/SAMPLE.QZM" > "$work/pkgconfig.txt"
cmp "$work/cmake.txt" "$work/pkgconfig.txt"
grep -q '^vertices: [1-9]' "$work/cmake.txt"
echo "both builds of the example read the sample alike"
