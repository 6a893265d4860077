#!/usr/bin/env bash
# Builds the Debian package of a release build and checks it: lintian at its strictest must
# print nothing (its overrides, for one word of the program's own text, stay silent),
# hardening-check must pass on the packaged program, the package must hold the program, the man
# page, the copyright file, the changelog and the bash completion, and it must recommend
# bash-completion, which the completion needs.
#
#   tools/check_package.sh [BUILD_DIR]     default build/release
#
# The default build is configured (release preset) and built first where it has to be; another
# folder must hold a configured build, which is brought up to date. Needs lintian,
# hardening-check (devscripts) and dpkg-shlibdeps (dpkg-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

if [ "$build" = build/release ] && ! [ -f "$build/CMakeCache.txt" ]; then
    echo "configuring build/release (cmake --preset release)"
    cmake --preset release >/dev/null
fi
if ! [ -f "$build/CMakeCache.txt" ]; then
    echo "$build holds no configured build: configure and build it first (cmake -B $build)," \
        "or leave out the folder to use build/release" >&2
    exit 2
fi
echo "building $build"
cmake --build "$build" >"$build/build.log" 2>&1 || {
    cat "$build/build.log" >&2
    exit 1
}

rm -f "$build"/cartix_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
    cat "$build/cpack.log" >&2
    exit 1
}
debs=("$build"/cartix_*.deb)
deb=${debs[0]}
echo "package: $deb"

echo "lintian -i -I -E --pedantic"
# lintian warns on standard error that it runs as root, which CI does.
report=$(lintian -i -I -E --pedantic "$deb" 2>/dev/null) || status=$?
if [ -n "$report" ] || [ "${status:-0}" -ne 0 ]; then
    printf '%s\n' "$report"
    echo "lintian reported tags (status ${status:-0})" >&2
    exit 1
fi

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
for file in usr/bin/cartix usr/share/man/man1/cartix.1.gz usr/share/doc/cartix/copyright \
    usr/share/doc/cartix/changelog.gz usr/share/bash-completion/completions/cartix; do
    if ! [ -s "$contents/$file" ]; then
        echo "the package has no $file" >&2
        exit 1
    fi
done
recommends=$(dpkg-deb -f "$deb" Recommends)
if [ "$recommends" != bash-completion ]; then
    echo "the package recommends '$recommends', not bash-completion" >&2
    exit 1
fi

# Debian 12's C library and start files carry no control-flow protection marks, so no program
# linked with them can have one: that check alone is left out.
echo "hardening-check"
hardening-check --nocfprotection "$contents/usr/bin/cartix"
echo "package: clean"
