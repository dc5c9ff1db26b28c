#!/usr/bin/env bash
# Builds the libFuzzer harnesses with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer into BUILD_DIR (default: build-fuzz in the repository).
# Separate from the CMake build, which uses GCC: libFuzzer needs clang.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
cxx="${FUZZ_CXX:-clang++}"

can_build_fuzzer() {
  command -v "$cxx" >/dev/null 2>&1 || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ - -fsanitize=fuzzer,address,undefined -o /dev/null 2>/dev/null
}
if ! can_build_fuzzer; then
  echo "installing clang and the libFuzzer runtime"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq clang libclang-rt-14-dev
  can_build_fuzzer || { echo "cannot build libFuzzer programs with $cxx" >&2; exit 1; }
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra -Wshadow
       -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root/src" -I"$root/include")
# start clean, so an object of a source file since removed is not linked
rm -rf "$out/obj"
mkdir -p "$out/obj"
# the converter's sources without its main (libFuzzer brings its own) and
# without the optional parts that need other libraries
sources=()
for src in "$root"/src/*/*.cpp; do
  case "$src" in
    "$root/src/app/main.cpp" | "$root/src/readers/read_assimp.cpp" | "$root/src/geometry/mesh_optimize.cpp") ;;
    *) sources+=("$src") ;;
  esac
done
printf '%s\n' "${sources[@]}" | xargs -P 2 -I{} sh -c \
  'f="{}"; o="$0/obj/$(basename "$(dirname "$f")")_$(basename "$f" .cpp).o"; exec "$@" -fsanitize=fuzzer-no-link -c "$f" -o "$o"' \
  "$out" "$cxx" "${flags[@]}"
printf '%s\n' fuzz_read_3ds fuzz_read_asc fuzz_convert fuzz_read_qzm | xargs -P 2 -I{} sh -c \
  'o="$1"; shift; exec "$@" -fsanitize=fuzzer "$0/fuzz/{}.cpp" "$o"/obj/*.o -o "$o/{}"' \
  "$root" "$out" "$cxx" "${flags[@]}"
echo "built fuzz_read_3ds fuzz_read_asc fuzz_convert fuzz_read_qzm in $out"
