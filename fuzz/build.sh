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
harnesses=(fuzz_read_3ds fuzz_read_asc fuzz_convert fuzz_read_qzm)
printf '%s\n' "${harnesses[@]}" | xargs -P 2 -I{} sh -c \
  'o="$1"; shift; exec "$@" -fsanitize=fuzzer "$0/fuzz/{}.cpp" "$o"/obj/*.o -o "$o/{}"' \
  "$root" "$out" "$cxx" "${flags[@]}"

# The Assimp reader's harness, only where Assimp (libassimp-dev) is installed.
# Assimp itself is the distribution's build, without sanitizers or coverage.
assimp_libs="$(pkg-config --libs assimp 2>/dev/null || echo -lassimp)"
have_assimp() {
  echo '#include <assimp/Importer.hpp>
int main() { Assimp::Importer importer; return 0; }' |
    "$cxx" -x c++ - -std=c++20 $assimp_libs -o /dev/null 2>/dev/null
}
rm -f "$out/fuzz_read_assimp"
if have_assimp; then
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$root/src/readers/read_assimp.cpp" \
    -o "$out/read_assimp.o"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_read_assimp.cpp" "$out/read_assimp.o" \
    "$out"/obj/*.o $assimp_libs -o "$out/fuzz_read_assimp"
  harnesses+=(fuzz_read_assimp)
else
  echo "fuzz_read_assimp is not built: Assimp was not found (Debian package libassimp-dev)"
fi
# run.sh runs what this build holds
printf '%s\n' "${harnesses[@]}" > "$out/harnesses"
echo "built ${harnesses[*]} in $out"
