#!/usr/bin/env bash
# Benchmarks: builds the program and the benchmark tools in a release build of their own
# (build/bench), generates the inputs (an 8 MB image, bare and in the copier form, an IPS patch
# of 100,000 records in order for it, a BPS patch that rewrites half of it, and a 64 MB file with
# a patch of 100,000 records in random order in its first 16 MB, and pairs of two builds of one
# game for P), times every command against standard tools doing comparable work and prints one
# table, a row for each command and peer; then V's hashes and its reading of a 100 MB DAT inside
# the process, against python3's hashlib and pugixml's parse alone.
#
#   bench/run.sh [RUNS]     RUNS timed runs of each job (default 7); the median is shown
#
# Each run of a job is timed by bench_timer (a monotonic clock, nanoseconds), the CARTIX run
# and the runs of its peers alternating. Files that a job changes are restored, and outputs
# removed, before each run, outside the timed part. The console output of CARTIX goes to
# /dev/null, or for the job "F tty" to a pseudo-terminal. After the timed runs each CARTIX job
# runs once more under strace -c -f for its system-call count, with its console output kept,
# and its result is checked: a job whose check fails did not do its work, and its times mean
# nothing.
#
# Written for Linux: it needs bash 4.4 or later (mapfile -d), GNU coreutils (stat -c, nproc),
# GNU dd (iflag=skip_bytes, status=none), objcopy from binutils, and strace for the system-call
# column (without it the column shows n/a).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/run.sh [RUNS]" >&2
    exit 2
fi

build=$PWD/build/bench
mkdir -p "$build"
log=$build/build.log
echo "Building the release build in build/bench ..." >&2
if ! { cmake --preset bench && cmake --build --preset bench; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

cartix=$build/cartix
timer=$build/bench/bench_timer
data=$build/inputs
work=$build/work
mkdir -p "$data" "$work"
echo "Generating the inputs in build/bench/inputs ..." >&2
"$build/bench/make_bench_inputs" "$data" >"$work/inputs.txt"
printf 'N' >"$data/answer_n"
image_bytes=$(stat -c %s "$data/image.gb")

have_strace=false
if command -v strace >/dev/null 2>&1 && strace -f -c -o /dev/null true >/dev/null 2>&1; then
    have_strace=true
fi

restore_target() { cp "$data/image.gb" "$work/target.gb"; }

jobs=(I C F Ft S H A Ar Ab D V)

job_name() {
    case $1 in
        Ft) echo "F tty" ;;
        Ar) echo "A rnd" ;;
        Ab) echo "A bps" ;;
        *) echo "$1" ;;
    esac
}

# The pieces of each job: what is set up before a run, the CARTIX command (bench_timer
# arguments), its peers with their names, and the check of the result after the last run.
setup() {
    case $1 in
        C | F | Ft) restore_target ;;
        A | Ab) restore_target && rm -f "$work/a_peer.gb" ;;
        Ar) cp "$data/big.bin" "$work/big.bin" && rm -f "$work/big_peer.bin" ;;
        S) rm -f "$work/s_cartix.bin" "$work/s_peer.bin" ;;
        H) rm -f "$work/h_cartix.smc" "$work/h_peer.smc" ;;
        D) rm -f "$work/d_cartix.HEX" "$work/d_peer.hex" ;;
    esac
}

cartix_args() {
    case $1 in
        I) echo_args "$cartix" I "$data/image.gb" ;;
        C) echo_args -i "$data/answer_n" "$cartix" C "$work/target.gb" ;;
        F) echo_args -i "$data/answer_n" "$cartix" F "$work/target.gb" ;;
        Ft) echo_args -t /dev/null -i "$data/answer_n" "$cartix" F "$work/target.gb" ;;
        S) echo_args "$cartix" S "$data/image.smc" "$work/s_cartix.bin" ;;
        H) echo_args "$cartix" H "$data/image.gb" "$work/h_cartix.smc" ;;
        A) echo_args "$cartix" A "$data/patch.ips" "$work/target.gb" ;;
        Ar) echo_args "$cartix" A "$data/random.ips" "$work/big.bin" ;;
        Ab) echo_args "$cartix" A "$data/patch.bps" "$work/target.gb" ;;
        D) echo_args "$cartix" D "$data/image.gb" "$work/d_cartix.HEX" ;;
        V) echo_args "$cartix" V "$data/image.gb" "$data/image.dat" ;;
    esac
}

peer_count() {
    case $1 in
        F | Ft | Ar | Ab) echo 1 ;;
        *) echo 2 ;;
    esac
}

peer_name() {
    case $1:$2 in
        I:1 | C:1 | F:1 | Ft:1) echo "cat IMAGE >/dev/null" ;;
        I:2 | C:2) echo "bare start (C program)" ;;
        S:1) echo "dd bs=8192, skip 512 bytes" ;;
        S:2) echo "dd bs=64K, skip 512 bytes" ;;
        H:1) echo "header, then dd bs=8192" ;;
        H:2) echo "cat header image >out" ;;
        A:1) echo "copy of target, dd bs=8192" ;;
        A:2 | Ab:1) echo "cp of the 8 MB target" ;;
        Ar:1) echo "cp of the 64 MB target" ;;
        D:1) echo "objcopy -I binary -O ihex" ;;
        D:2) echo "cp of the finished .HEX" ;;
        V:1) echo "openssl md5, sha1, sha256" ;;
        V:2) echo "python3 hashlib, zlib: all 4" ;;
    esac
}

peer_args() {
    case $1:$2 in
        I:1 | C:1 | F:1 | Ft:1) echo_args cat "$data/image.gb" ;;
        I:2 | C:2) echo_args "$build/bench/bare_start" ;;
        S:1) echo_args dd bs=8192 iflag=skip_bytes skip=512 if="$data/image.smc" \
            of="$work/s_peer.bin" status=none ;;
        S:2) echo_args dd bs=64K iflag=skip_bytes skip=512 if="$data/image.smc" \
            of="$work/s_peer.bin" status=none ;;
        H:1) echo_args dd bs=512 count=1 if="$data/copier_header.bin" of="$work/h_peer.smc" \
            status=none :: dd bs=8192 if="$data/image.gb" of="$work/h_peer.smc" \
            oflag=append conv=notrunc status=none ;;
        H:2) echo_args -o "$work/h_peer.smc" cat "$data/copier_header.bin" "$data/image.gb" ;;
        A:1) echo_args dd bs=8192 if="$work/target.gb" of="$work/a_peer.gb" status=none ;;
        A:2 | Ab:1) echo_args cp "$work/target.gb" "$work/a_peer.gb" ;;
        Ar:1) echo_args cp "$work/big.bin" "$work/big_peer.bin" ;;
        D:1) echo_args objcopy -I binary -O ihex "$data/image.gb" "$work/d_peer.hex" ;;
        D:2) echo_args cp "$data/image.HEX" "$work/d_peer.hex" ;;
        V:1) echo_args openssl dgst -md5 "$data/image.gb" :: openssl dgst -sha1 "$data/image.gb" \
            :: openssl dgst -sha256 "$data/image.gb" ;;
        V:2) echo_args python3 -c "$hash_script" "$data/image.gb" ;;
    esac
}

# The console text and the files that the job must leave, after its last run.
check() {
    local console=$work/console_$1.txt
    case $1 in
        I) grep -qF '******** IMAGE INFORMATION ********' "$console" ;;
        C) grep -qxF 'Complement checksum is not corrupted!' "$console" &&
            cmp -s "$work/target.gb" "$data/image.gb" ;;
        F) grep -qxF 'Checksum is not corrupted!' "$console" &&
            cmp -s "$work/target.gb" "$data/image.gb" ;;
        Ft) tr -d '\r' <"$console" | grep -qxF 'Checksum is not corrupted!' &&
            cmp -s "$work/target.gb" "$data/image.gb" ;;
        S) cmp -s "$work/s_cartix.bin" "$data/image.gb" ;;
        H) cmp -s "$work/h_cartix.smc" "$data/image.smc" ;;
        A) grep -qF 'successfully patched!' "$console" &&
            cmp -s "$work/target.gb" "$data/patched.gb" ;;
        Ar) grep -qF 'successfully patched!' "$console" &&
            cmp -s "$work/big.bin" "$data/big_patched.bin" ;;
        Ab) grep -qF 'successfully patched!' "$console" &&
            cmp -s "$work/target.gb" "$data/bps_patched.gb" ;;
        V) grep -qxF 'Verdict                   : Known dump' "$console" ;;
        D) [ -s "$work/d_cartix.HEX" ] &&
            objcopy -I ihex -O binary "$work/d_cartix.HEX" "$work/d_back.bin" 2>/dev/null &&
            cmp -s "$work/d_back.bin" "$data/image.gb" ;;
    esac
}

# Prints its arguments NUL-separated, so that names with blanks survive the trip.
echo_args() { printf '%s\0' "$@"; }

time_run() {
    local args=()
    mapfile -d '' args < <("$2" "$1" "${3:-}")
    "$timer" "${args[@]}"
}

median() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# One more run of the CARTIX job under strace, inside bench_timer for the same standard input
# and output, the console kept this time.
syscalls() {
    local job=$1 args=() console=$work/console_$1.txt
    mapfile -d '' args < <(cartix_args "$job")
    local redirect=(-o "$console")
    if [ "${args[0]}" = -t ]; then
        redirect=(-t "$console")
        args=("${args[@]:2}")
    fi
    local input=(-i /dev/null)
    if [ "${args[0]}" = -i ]; then
        input=(-i "${args[1]}")
        args=("${args[@]:2}")
    fi
    setup "$job"
    if $have_strace; then
        "$timer" "${redirect[@]}" "${input[@]}" strace -f -c -o "$work/strace_$job.txt" -- \
            "${args[@]}" >/dev/null
        awk '$NF == "total" { print $4 }' "$work/strace_$job.txt"
    else
        "$timer" "${redirect[@]}" "${input[@]}" "${args[@]}" >/dev/null
        echo n/a
    fi
}

ms() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e6 }'; }

table_row() { printf '%-5s %10s  %-27s %8s %6s %7s %9s  %s\n' "$@"; }
# The four hashes of a file in one process, the peer of V (python3's hashlib is OpenSSL's).
hash_script='import hashlib, sys, zlib
data = open(sys.argv[1], "rb").read()
for name in ("md5", "sha1", "sha256"):
    hashlib.new(name, data).hexdigest()
zlib.crc32(data)'
# A DAT that lists the image, so that V ends with status 0.
printf '<?xml version="1.0"?>\n<datafile>\n<game name="Bench image"><rom name="image.gb" size="%s" sha1="%s"/></game>\n</datafile>\n' \
    "$image_bytes" "$(sha1sum "$data/image.gb" | cut -c1-40)" >"$data/image.dat"
# The finished dump that the second peer of D copies.
"$cartix" D "$data/image.gb" "$data/image.HEX" >/dev/null

echo "Timing $runs runs of each job ..." >&2
rows=()
failed=false
for job in "${jobs[@]}"; do
    peers=$(peer_count "$job")
    # One untimed run of each side first, so that all start from a warm cache.
    setup "$job"
    time_run "$job" cartix_args >/dev/null
    for ((peer = 1; peer <= peers; ++peer)); do
        setup "$job"
        time_run "$job" peer_args "$peer" >/dev/null
    done
    mine=()
    declare -A theirs=()
    for ((run = 0; run < runs; ++run)); do
        setup "$job"
        mine+=("$(time_run "$job" cartix_args)")
        for ((peer = 1; peer <= peers; ++peer)); do
            setup "$job"
            theirs[$peer]+="$(time_run "$job" peer_args "$peer") "
        done
    done
    mine_ns=$(printf '%s\n' "${mine[@]}" | median)
    rate=-
    if [ "$job" = F ] || [ "$job" = Ft ]; then # C reads only the header: no rate for it
        rate=$(awk -v n="$image_bytes" -v ns="$mine_ns" 'BEGIN { printf "%.1f", n / ns * 1e3 }')
    fi
    calls=$(syscalls "$job")
    if check "$job"; then
        result=ok
    else
        result=FAILED
        failed=true
    fi
    for ((peer = 1; peer <= peers; ++peer)); do
        peer_ns=$(printf '%s\n' ${theirs[$peer]} | median)
        ratio=$(awk -v a="$mine_ns" -v b="$peer_ns" 'BEGIN { printf "%.2f", a / b }')
        rows+=("$(table_row "$(job_name "$job")" "$(ms "$mine_ns")" "$(peer_name "$job" "$peer")" \
            "$(ms "$peer_ns")" "$ratio" "$rate" "$calls" "$result")")
    done
    unset theirs
done

echo
echo "CARTIX benchmarks: median of $runs runs, wall time in ms; $(nproc) cores"
echo "Inputs: an image of $image_bytes bytes, bare and in the copier form; $(cat "$work/inputs.txt")"
table_row job "CARTIX ms" peer "peer ms" ratio MB/s syscalls check
printf '%s\n' "${rows[@]}"
echo
echo "ratio: CARTIX median / peer median. MB/s (F only): megabytes (10^6) of image a second."
echo "F tty: F with its console on a pseudo-terminal; A rnd: A with the random-order patch;"
echo "A bps: A with the BPS patch. V: the image looked up in a DAT of one game."

# V's parts inside the process, where starting a program would hide them.
verify_tool=$build/bench/bench_verify
hashes_ns=$("$verify_tool" hashes "$data/image.gb" "$runs")
peer_hashes_ns=$(python3 - "$data/image.gb" "$runs" <<'EOF'
import hashlib, statistics, sys, time, zlib
data = open(sys.argv[1], "rb").read()
times = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter_ns()
    for name in ("md5", "sha1", "sha256"):
        hashlib.new(name, data).digest()
    zlib.crc32(data)
    times.append(time.perf_counter_ns() - start)
print(int(statistics.median(times)))
EOF
)
"$verify_tool" make-dat "$work/big.dat" 100
read -r pugixml_ns dat_ns dat_games < <("$verify_tool" dat "$work/big.dat" "$runs")
echo
echo "In the process, median of $runs runs, ms:"
printf '%-44s %9s  %-30s %9s %6s\n' job CARTIX peer "peer" ratio
printf '%-44s %9s  %-30s %9s %6s\n' "CRC32, MD5, SHA-1, SHA-256 of the 8 MB image" "$(ms "$hashes_ns")" \
    "python3 hashlib + zlib" "$(ms "$peer_hashes_ns")" \
    "$(awk -v a="$hashes_ns" -v b="$peer_hashes_ns" 'BEGIN { printf "%.2f", a / b }')"
printf '%-44s %9s  %-30s %9s %6s\n' "read a DAT of 100 MB, $dat_games games" "$(ms "$dat_ns")" \
    "pugixml parse alone" "$(ms "$pugixml_ns")" \
    "$(awk -v a="$dat_ns" -v b="$pugixml_ns" 'BEGIN { printf "%.2f", a / b }')"
echo "syscalls: system calls of one CARTIX run (strace -c -f, total), n/a without strace."
if $failed; then
    echo "check FAILED: the job did not leave the expected console text or files, so its"
    echo "times do not measure the real work."
fi

# The rows of P: patches between two builds of one game (bench/make_version_pairs.cpp) at each
# size, BPS and IPS, beside xdelta3 -9 without secondary compression. Each patch is checked by
# applying it: P's with A to a copy of the old build, xdelta3's by decoding it.
pair_sizes=(32 256 1024 2048 4096)
pairs=$data/pairs
mkdir -p "$pairs"
"$build/bench/make_version_pairs" "$pairs" "${pair_sizes[@]}"
have_xdelta=false
command -v xdelta3 >/dev/null 2>&1 && have_xdelta=true
have_gnu_time=false
/usr/bin/time -f %M true >/dev/null 2>&1 && have_gnu_time=true

# The peak resident memory of one run, in KB (GNU time), or n/a.
peak_kb() {
    if $have_gnu_time; then
        /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1 && cat "$work/peak.txt"
    else
        echo n/a
    fi
}

# Median time of RUNS runs of the command that writes $out, which is removed before each.
time_patch() {
    local out=$1
    shift
    local times=()
    for ((run = 0; run < runs; ++run)); do
        rm -f "$out"
        times+=("$("$timer" "$@")")
    done
    printf '%s\n' "${times[@]}" | median
}

patch_row() { printf '%-6s %-8s %10s %9s %9s %8s  %s\n' "$@"; }
patch_rows=()
declare -A total_bytes=() total_ns=()
for size in "${pair_sizes[@]}"; do
    old=$pairs/old_$size.gb
    new=$pairs/new_$size.gb
    for tool in bps ips xdelta3; do
        out=$work/p_$size.$tool
        case $tool in
            xdelta3)
                $have_xdelta || continue
                cmd=(xdelta3 -9 -S none -e -f -s "$old" "$new" "$out")
                ;;
            *) cmd=("$cartix" P "$old" "$new" "$out") ;;
        esac
        ns=$(time_patch "$out" "${cmd[@]}")
        peak=$(peak_kb "${cmd[@]}")
        bytes=$(stat -c %s "$out")
        if [ "$tool" = xdelta3 ]; then
            xdelta3 -d -f -s "$old" "$out" "$work/p_back.gb" && cmp -s "$work/p_back.gb" "$new" &&
                result=ok || result=FAILED
        else
            cp "$old" "$work/p_target.gb"
            "$cartix" A "$out" "$work/p_target.gb" >/dev/null && cmp -s "$work/p_target.gb" "$new" &&
                result=ok || result=FAILED
        fi
        [ "$result" = ok ] || failed=true
        total_bytes[$tool]=$((${total_bytes[$tool]:-0} + bytes))
        total_ns[$tool]=$((${total_ns[$tool]:-0} + ns))
        patch_rows+=("$(patch_row "${size}K" "$tool" "$(ms "$ns")" "$bytes" "$peak" \
            "$(awk -v p="$peak" -v n="$(stat -c %s "$old")" -v m="$(stat -c %s "$new")" \
                'BEGIN { if (p == "n/a") print "n/a"; else printf "%.1f", p * 1024 / (n + m) }')" \
            "$result")")
    done
done
echo
echo "P: patches between two builds of one game, median of $runs runs (bench/README.md)"
patch_row pair tool "ms" bytes "peak KB" "x inputs" check
printf '%s\n' "${patch_rows[@]}"
for tool in bps ips xdelta3; do
    [ -n "${total_bytes[$tool]:-}" ] || continue
    patch_row all "$tool" "$(ms "${total_ns[$tool]}")" "${total_bytes[$tool]}" - - -
done
if $have_xdelta; then
    awk -v bb="${total_bytes[bps]}" -v xb="${total_bytes[xdelta3]}" -v bt="${total_ns[bps]}" \
        -v xt="${total_ns[xdelta3]}" 'BEGIN {
            printf "BPS / xdelta3, all pairs: size %.3f, time %.2f\n", bb / xb, bt / xt }'
else
    echo "xdelta3 rows: none, xdelta3 is not on PATH"
fi
if printf '%s\n' "${patch_rows[@]}" | grep -q 'FAILED$'; then
    echo "check FAILED: a patch did not give the new build, so its row measures nothing."
fi

# The browser rows: the web edition in headless Chromium, when its build and puppeteer-core are
# there (cmake --workflow --preset web; npm ci in tests/web).
echo
if [ -f build/web/site/cartix.wasm ] && [ -d tests/web/node_modules/puppeteer-core ]; then
    node bench/browser.mjs "$runs"
else
    echo "browser rows: none; they need the web build and puppeteer-core (see bench/README.md)"
fi
