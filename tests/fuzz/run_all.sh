#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds each, e.g. in CI:
#   make fuzz && tests/fuzz/run_all.sh build-fuzz 60
# A crash, a sanitizer report or a broken invariant fails the script; the input that did it
# is kept in the current folder as crash-* (or leak-*, timeout-*).
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
shopt -s nullglob
targets=("$build"/tests/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/tests/fuzz (configure with clang and -DQUILLON_FUZZ=ON: make fuzz)" >&2
  exit 1
fi
corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT
for target in "${targets[@]}"; do
  name=$(basename "$target")
  mkdir "$corpora/$name"
  # Small valid files of the kind, where there are some, to start from.
  seeds=()
  if [ -d "$(dirname "$0")/seeds/$name" ]; then seeds=("$(dirname "$0")/seeds/$name"); fi
  echo "== $name for ${seconds}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpora/$name" "${seeds[@]}"
done
