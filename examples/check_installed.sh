#!/usr/bin/env bash
# Installs the project from BUILD_DIR into a temporary prefix and builds the
# examples against the installed package twice, with CMake's find_package and
# with pkg-config, then runs both on the converted sample and on a cube made
# from arrays; then the installed Python package finds its own library.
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
LD_LIBRARY_PATH="$libdir" "$work/with-cmake/qzm_from_arrays" "$work/cmake-cube.qzm" | tee -a "$work/cmake.txt"
LD_LIBRARY_PATH="$libdir" "$work/with-cmake/qzm_bounds" "$work/cmake-cube.qzm" | tee -a "$work/cmake.txt"

echo "-- pkg-config qzm"
cp "$root/examples/qzm_bounds.c" "$root/examples/qzm_from_arrays.c" "$root/examples/Makefile" "$work/"
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work" all
LD_LIBRARY_PATH="$libdir" "$work/qzm_bounds" "$work/SAMPLE.QZM" > "$work/pkgconfig.txt"
LD_LIBRARY_PATH="$libdir" "$work/qzm_from_arrays" "$work/pkgconfig-cube.qzm" >> "$work/pkgconfig.txt"
LD_LIBRARY_PATH="$libdir" "$work/qzm_bounds" "$work/pkgconfig-cube.qzm" >> "$work/pkgconfig.txt"
cmp "$work/cmake.txt" "$work/pkgconfig.txt"
cmp "$work/cmake-cube.qzm" "$work/pkgconfig-cube.qzm"
grep -q '^vertices: [1-9]' "$work/cmake.txt"
# every side of the cube flat: 6 sides of 4 vertices
grep -q '^24 vertices, 12 faces$' "$work/cmake.txt"
echo "both builds of the examples read the sample and write the cube alike"

echo "-- python3 -c 'import qzm'"
package="$(dirname "$(find "$prefix" -path '*/qzm/__init__.py' -print -quit)")"
env -u QZM_LIBRARY PYTHONPATH="$(dirname "$package")" python3 -c '
import sys, qzm
model = qzm.load(sys.argv[1])
assert len(model.positions) == 24 and len(model.faces) == 12, model
print("the installed package loads the cube with", qzm._library_path())
' "$work/cmake-cube.qzm"
