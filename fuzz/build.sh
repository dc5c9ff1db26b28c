#!/usr/bin/env bash
# Builds the libFuzzer harnesses with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer into BUILD_DIR (default: build-fuzz in the repository): a
# CMake build of the project's targets with clang, which libFuzzer needs.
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

# The harnesses are targets of the project's own build, configured for
# clang with the fuzzer's coverage and the sanitizers in every object.
CXX="$cxx" cmake -S "$root" -B "$out" -DQZM_FUZZ=ON -DQZM_BUILD_TESTS=OFF -DQZM_BUILD_TOOLS=OFF \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$out" -j2 --target fuzz_harnesses >/dev/null
grep -qx fuzz_read_assimp "$out/harnesses" ||
  echo "fuzz_read_assimp is not built: Assimp was not found (Debian package libassimp-dev)"
echo "built $(tr '\n' ' ' < "$out/harnesses")in $out"
