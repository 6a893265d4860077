#!/usr/bin/env bash
# Fetches the Debian source packages of the libraries that the builds without Debian's own
# copies compile themselves (the Windows and web builds, and pugixml for the libc++ build):
# libdivsufsort and pugixml, each in the version of its installed -dev package (or, without
# one, the version apt would install), unpacked with the Debian patches applied.
#
#   tools/fetch_libraries.sh [DESTDIR]     default build/sources in the source tree
#
# Each package ends up in DESTDIR/<source package>, which CMake's CARTIX_LIBRARY_SOURCES names.
# apt checks the downloaded files against the signed archive index, and dpkg-source checks the
# upload's own signature where the Debian keyring is installed. Where apt has no source index
# yet, the script adds one for the archives of the binary packages (as root) and runs apt-get
# update. A second run with everything in place prints nothing.
# Needs apt-get and dpkg-source (dpkg-dev).
set -euo pipefail
# DESTDIR as given, from the current folder; the default in the source tree.
dest=$(realpath -m "${1:-$(dirname "$0")/../build/sources}")
packages=(libdivsufsort-dev libpugixml-dev)

# The source package and the version of a binary package: the installed one, else apt's choice.
source_of() {
    local fields
    fields=$(dpkg-query -W -f='${db:Status-Status} ${source:Package} ${Version}\n' "$1" \
        2>/dev/null || true)
    if [ "${fields%% *}" = installed ]; then
        echo "${fields#* }"
        return
    fi
    apt-cache show --no-all-versions "$1" |
        awk '/^Package:/ {p = $2} /^Source:/ {p = $2} /^Version:/ {v = $2} END {print p, v}'
}

# A folder holds a fetched package when its stamp names the same version.
wanted=()
for package in "${packages[@]}"; do
    read -r name version < <(source_of "$package")
    if [ -z "$name" ] || [ -z "$version" ]; then
        echo "apt knows no package $package" >&2
        exit 1
    fi
    if [ "$(cat "$dest/$name/.cartix-version" 2>/dev/null)" != "$version" ]; then
        wanted+=("$name=$version")
    fi
done
[ ${#wanted[@]} -eq 0 ] && exit 0

# A source index for the archives of the binary ones, where apt has none.
if ! apt-get source --print-uris -qq "${wanted[0]}" >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt has no source index: run this script as root once, or add a deb-src line" >&2
        exit 1
    fi
    # The archives in the deb822 form of Debian 12's installation, or as lines of the older one.
    binaries=/etc/apt/sources.list.d/debian.sources
    if [ -f "$binaries" ]; then
        list=/etc/apt/sources.list.d/cartix-sources.sources
        [ -f "$list" ] || sed 's/^Types:.*/Types: deb-src/' "$binaries" >"$list.new"
    else
        list=/etc/apt/sources.list.d/cartix-sources.list
        [ -f "$list" ] || sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$list.new"
    fi
    if [ -f "$list.new" ]; then
        echo "adding the source archives to apt ($list)"
        mv "$list.new" "$list"
    fi
    echo "apt-get update"
    apt-get update -qq
fi

mkdir -p "$dest"
work=$(mktemp -d "$dest/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
for want in "${wanted[@]}"; do
    name=${want%%=*}
    version=${want#*=}
    echo "fetching $name $version"
    (cd "$work" && apt-get source -qq --only-source "$want" >apt-source.log 2>&1) || {
        cat "$work/apt-source.log" >&2
        exit 1
    }
    # apt-get source unpacks into <name>-<upstream version>.
    unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$name-*")
    echo "$version" >"$unpacked/.cartix-version"
    rm -rf "${dest:?}/$name"
    mv "$unpacked" "$dest/$name"
    rm -rf "${work:?}"/*
done
