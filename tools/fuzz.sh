#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds, default 60), all at
# once, starting from the seed corpus in fuzz/corpus/<target>. Fails on any finding. Runs under
# bash 3.2 and later with POSIX tools; needs the compiler of the fuzz preset (a clang that ships
# libFuzzer, see the preset's description).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
names=()
for fuzzer in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$fuzzer" _fuzz)
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    if [ -d "fuzz/corpus/$name" ]; then
        cp fuzz/corpus/"$name"/* "$work/$name/corpus/" 2>/dev/null || true
    fi
    "$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" \
        >"$work/$name/log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -E '^Done [0-9]+ runs' "$work/${names[$i]}/log" || echo done)"
    else
        failed=1
        echo "fuzz ${names[$i]}: FINDING" >&2
        tail -n 60 "$work/${names[$i]}/log" >&2
        for artifact in "$work/${names[$i]}"/artifacts/*; do
            [ -f "$artifact" ] && { echo "input ($artifact):" >&2; od -A x -t x1 "$artifact" | head -n 40 >&2; }
        done
    fi
done
exit "$failed"
