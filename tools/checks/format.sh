#!/usr/bin/env bash
# Fails when a C or C++ file of ours differs from what .clang-format makes of
# it, naming the files. Usage: format.sh <source root>
set -euo pipefail
cd "$1"
files=$(git ls-files 'src/*' 'tests/*' 'bench/*' 'fuzz/*' 'tools/*' | grep -E '\.(cpp|h|c)$' || true)
[ -n "$files" ] || { echo "no files (not a git checkout?)"; exit 1; }
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
echo "$(echo "$files" | wc -l) files as .clang-format makes them"
