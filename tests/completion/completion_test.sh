#!/usr/bin/env bash
# Runs the bash completion of cartix on a table of command lines in a directory of sample
# files and compares what it offers (in sorted order) with what it should offer.
#
#   tests/completion/completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.gb B.GBC c.sgb d.smc e.bin fix.ips notes.txt games.dat
mkdir roms texts
touch roms/f.gb roms/hack.bps texts/readme.txt

# shellcheck source=/dev/null
source "$script"

# The words of the command line (the last one being completed) and what is offered.
cases=(
    "cartix ''|A C D F H I P S V"
    "cartix s|s"
    "cartix a|a"
    "cartix X|"
    "cartix I ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix f ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix D r|roms"
    "cartix C roms/|roms/f.gb"
    "cartix A roms/|roms/hack.bps"
    "cartix A ''|fix.ips roms texts"
    "cartix a f|fix.ips"
    "cartix A fix.ips ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix H a.gb ''|B.GBC a.gb c.sgb d.smc e.bin fix.ips games.dat notes.txt roms texts"
    "cartix I n|notes.txt"
    "cartix I texts/|texts/readme.txt"
    "cartix C a.gb ''|"
    "cartix S a.gb e.bin ''|"
    "cartix v a.gb ''|games.dat roms texts"
    "cartix V ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix P ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix p a.gb ''|B.GBC a.gb c.sgb d.smc e.bin roms texts"
    "cartix P a.gb e.bin ''|fix.ips roms texts"
    "cartix P a.gb e.bin roms/|roms/hack.bps"
    "cartix Q ''|"
)

passed=0
failed=0
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    eval "COMP_WORDS=($line)"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _cartix
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
    if [ "$offered" = "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $line: offered \"$offered\", expected \"$expected\""
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
