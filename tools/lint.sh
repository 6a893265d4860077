#!/usr/bin/env bash
# Static checks: formatting, clang-tidy and cppcheck over the program's sources. Needs a
# configured build with a compile database (the sanitize preset's, which has no LTO flags that
# clang would not know); clang-tidy's log is kept in that build folder, clang-tidy.log. Runs
# under bash 3.2 and later with POSIX tools; needs git, clang-format, clang-tidy
# (run-clang-tidy) and cppcheck.
#
#   tools/lint.sh [BUILD_DIR]     default build/sanitize
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/sanitize}

if ! [ -f "$build/compile_commands.json" ]; then
    echo "lint: $build has no compile database: configure the sanitize build first" \
        "(cmake --preset sanitize), or name a configured build folder" >&2
    exit 2
fi

sources=()
while IFS= read -r file; do
    sources+=("$file")
done < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'tools/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.hpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

program=()
while IFS= read -r file; do
    program+=("$file")
done < <(git ls-files 'src/*.cpp' | grep -v '^src/platform/windows/')
echo "clang-tidy: ${#program[@]} files"
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 4)
log=$build/clang-tidy.log
run-clang-tidy -quiet -p "$build" -j "$jobs" "${program[@]}" >"$log" 2>&1 || {
    grep -E '(warning|error):' "$log" | sort -u || tail -n 20 "$log"
    echo "clang-tidy found problems (the whole log: $log)" >&2
    exit 1
}

echo "cppcheck"
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
    --error-exitcode=1 --quiet -I src src
echo "lint: clean"
