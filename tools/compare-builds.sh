#!/usr/bin/env bash
# compare-builds.sh A_BUILD B_BUILD [MODELS_DIR]
#
# Two builds of the programs (another compiler, other flags, another machine)
# must write the same bytes and say the same words. Converts every file of
# MODELS_DIR (default: Debian's assimp-testmodels) and the generated models
# (qzm-modelgen bench and sample) with qzmtool convert under four option
# sets, and the .3ds and .asc files with qzm under three, through both builds,
# and reports every difference of exit status, standard output, standard
# error or output bytes. The generated models themselves are compared too
# when both builds have qzm-modelgen. Exit status 1 on any difference.
#
# A build is a CMake build folder (qzm, tools/qzmtool/qzmtool,
# tools/modelgen/qzm-modelgen) or a folder holding the programs themselves.
# COMPARE_JOBS (default 2) conversions run at once.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 A_BUILD B_BUILD [MODELS_DIR]" >&2
  exit 2
fi
models=${3:-/usr/share/assimp/models}
jobs=${COMPARE_JOBS:-2}

# program BUILD NAME SUBFOLDER: the program's absolute path, or nothing
program() {
  local p
  for p in "$1/$3/$2" "$1/$2"; do
    if [ -f "$p" ] && [ -x "$p" ]; then
      realpath "$p"
      return
    fi
  done
}
need() {
  if [ -z "$1" ]; then
    echo "compare-builds: $2 has no $3" >&2
    exit 2
  fi
}
a_tool=$(program "$1" qzmtool tools/qzmtool); need "$a_tool" "$1" qzmtool
b_tool=$(program "$2" qzmtool tools/qzmtool); need "$b_tool" "$2" qzmtool
a_qzm=$(program "$1" qzm .); need "$a_qzm" "$1" qzm
b_qzm=$(program "$2" qzm .); need "$b_qzm" "$2" qzm
a_gen=$(program "$1" qzm-modelgen tools/modelgen)
b_gen=$(program "$2" qzm-modelgen tools/modelgen)
if [ ! -d "$models" ]; then
  echo "compare-builds: no folder $models (Debian package assimp-testmodels)" >&2
  exit 2
fi
models=$(realpath "$models")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS
differ=0

# the generated models, from either build's qzm-modelgen, and the same from both
inputs=("$models")
if [ -n "$a_gen$b_gen" ]; then
  for build in a b; do
    gen=$a_gen
    [ $build = b ] && gen=$b_gen
    [ -n "$gen" ] || continue
    mkdir -p "$work/generated-$build/bench" "$work/generated-$build/sample"
    "$gen" bench "$work/generated-$build/bench" >/dev/null
    "$gen" sample "$work/generated-$build/sample" >/dev/null
  done
  if [ -n "$a_gen" ] && [ -n "$b_gen" ] && ! diff -r -q "$work/generated-a" "$work/generated-b"; then
    echo "DIFF qzm-modelgen: the generated models differ"
    differ=$((differ + 1))
  fi
  inputs+=("$work/generated-$([ -n "$a_gen" ] && echo a || echo b)")
fi

# One job: a tool, an option set and a file, run in a folder of its own per
# build; prints one line per difference. qzmtool's summary line ends with the
# elapsed time, which is no result of the conversion.
compare_one() {
  local kind=$1 set=$2 file=$3 dir
  dir=$(mktemp -d "$work/job.XXXXXX")
  for build in a b; do
    mkdir "$dir/$build"
    if [ "$kind" = qzm ]; then
      # qzm takes DOS names: a short copy, in upper case, in the job's folder
      local extension=${file##*.}
      cp "$file" "$dir/$build/M.${extension^^}"
      local qzm=$a_qzm
      [ $build = b ] && qzm=$b_qzm
      # shellcheck disable=SC2086
      (cd "$dir/$build" && timeout 300 "$qzm" "M.${extension^^}" OUT.QZM $set >stdout 2>stderr; echo $? >rc)
      rm -f "$dir/$build/M.${extension^^}"
    else
      local tool=$a_tool
      [ $build = b ] && tool=$b_tool
      # shellcheck disable=SC2086
      (cd "$dir/$build" && timeout 300 "$tool" convert $set -o OUT.QZM "$file" >stdout 2>stderr; echo $? >rc)
      sed -i -E 's/^(qzmtool convert: .*, )[0-9]+[.][0-9]+ s$/\1(time) s/' "$dir/$build/stderr"
    fi
  done
  local what
  for what in rc stdout stderr OUT.QZM; do
    if [ -e "$dir/a/$what" ] || [ -e "$dir/b/$what" ]; then
      if ! cmp -s "$dir/a/$what" "$dir/b/$what"; then
        echo "DIFF $what: $kind ${set:-(plain)} $file"
        break
      fi
    fi
  done
  rm -rf "$dir"
}
export -f compare_one
export work a_tool b_tool a_qzm b_qzm

tool_sets=("" "--scale auto --center" "--fit --optimize --crease 30 --smoothing-groups"
           "--scale 100 --up z --max-faces 500 --fit")
qzm_sets=("" "-C" "-C -S50")
{
  while IFS= read -r -d '' file; do
    for set in "${tool_sets[@]}"; do printf 'qzmtool\0%s\0%s\0' "$set" "$file"; done
    case "${file,,}" in
      *.3ds | *.asc)
        for set in "${qzm_sets[@]}"; do printf 'qzm\0%s\0%s\0' "$set" "$file"; done
        ;;
    esac
  done < <(find "${inputs[@]}" -type f -print0 | sort -z)
} >"$work/jobs"
total=$(($(tr -cd '\0' <"$work/jobs" | wc -c) / 3))

# three fields a job: tool, option set (maybe empty), file
xargs -0 -n 3 -P "$jobs" bash -c 'compare_one "$@"' _ <"$work/jobs" >"$work/differences"
sort "$work/differences"
differ=$((differ + $(wc -l <"$work/differences")))
echo "compare-builds: $total conversions, $differ differ ($((SECONDS - started)) s)"
[ "$differ" -eq 0 ]
