#!/bin/sh
# Fails when a source file differs from what `make format` would make of it. Skipped (77) where
# clang-format or the git checkout is missing, as in a source tarball.
cd "$1" || exit 1
command -v clang-format >/dev/null 2>&1 || exit 77
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null) || exit 77
[ -n "$files" ] || exit 77
echo "$files" | xargs clang-format --dry-run --Werror
