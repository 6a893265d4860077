#!/usr/bin/env bash
# Static checks: formatting, clang-tidy and cppcheck over the program's sources. Needs a
# configured build with a compile database (the sanitize preset's, which has no LTO flags that
# clang would not know).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/sanitize}

mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'tools/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.hpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

mapfile -t program < <(git ls-files 'src/*.cpp' | grep -v '_windows\.cpp$')
echo "clang-tidy: ${#program[@]} files"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${program[@]}" >/tmp/cartix-tidy.log 2>&1 || {
    grep -E '(warning|error):' /tmp/cartix-tidy.log | sort -u
    echo "clang-tidy found problems" >&2
    exit 1
}

echo "cppcheck"
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
    --error-exitcode=1 --quiet -I src src
echo "lint: clean"
