#!/usr/bin/env python3
"""Writes the built-in table of known Game Boy dumps, src/verify/known_dumps_table.inc.

    tools/make_known_dumps.py [HASH_FOLDER]

reads gameboy.xml and gbcolor.xml, the software lists of Game Boy and Game Boy Color
cartridges (CC0-1.0) that Debian's package mame-data installs in /usr/share/games/mame/hash
(the default HASH_FOLDER), and writes the table the program is built with: for every cartridge
ROM its SHA-1, CRC32, size, name and list, and whether the list marks it a bad dump. The table
is committed, so the build never needs the package; run this again after a new mame-data.
"""

import os
import sys
import xml.etree.ElementTree as ET

LISTS = [("gameboy.xml", "Game Boy"), ("gbcolor.xml", "Game Boy Color")]
OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "verify",
                      "known_dumps_table.inc")


def cartridge_roms(path, list_index):
    """The one ROM of each cartridge: (sha1, crc, size, name, list, bad dump)."""
    root = ET.parse(path).getroot()
    if root.tag != "softwarelist":
        sys.exit(f"{path}: not a software list")
    for software in root.iter("software"):
        roms = [rom for area in software.iter("dataarea") if area.get("name") == "rom"
                for rom in area.iter("rom") if rom.get("name") is not None]
        # A cartridge of two chips (one in the lists) has no hash of its whole ROM: a dump
        # cannot be found by it.
        if len(roms) != 1 or roms[0].get("sha1") is None:
            continue
        rom = roms[0]
        description = software.findtext("description").strip()
        yield (rom.get("sha1").lower(), int(rom.get("crc"), 16), int(rom.get("size"), 0),
               description, list_index, rom.get("status") == "baddump")


def c_string(text):
    """The UTF-8 bytes of text as a C++ string literal, every byte past ASCII escaped."""
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F and not (out and out[-1].startswith("\\x") and
                                            char in "0123456789abcdefABCDEF"):
            out.append(char)
        else:
            out.append(f"\\x{byte:02X}")
    return '"' + "".join(out) + '"'


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/games/mame/hash"
    entries = []
    for index, (file_name, _) in enumerate(LISTS):
        entries.extend(cartridge_roms(os.path.join(folder, file_name), index))
    entries.sort(key=lambda e: (e[0], e[4], e[3]))

    names = []
    name_at = {}
    offset = 0
    rows = []
    for sha1, crc, size, name, list_index, bad in entries:
        if name not in name_at:
            name_at[name] = offset
            names.append(name)
            offset += len(name.encode("utf-8"))
        words = ", ".join(f"0x{sha1[i:i + 8]}" for i in range(0, 40, 8))
        rows.append(f"    {{{{{words}}}, 0x{crc:08x}, 0x{size:x}, {name_at[name]}, "
                    f"{len(name.encode('utf-8'))}, {list_index}, {'true' if bad else 'false'}}},")
    by_crc = sorted(range(len(entries)), key=lambda i: (entries[i][1], entries[i][2], i))

    with open(OUTPUT, "w", encoding="ascii", newline="\n") as out:
        out.write("// Written by tools/make_known_dumps.py from the Game Boy and Game Boy Color software\n"
                  "// lists (CC0-1.0) of Debian's package mame-data; do not edit.\n"
                  "// clang-format off\n\n")
        out.write(f"inline constexpr std::array<std::string_view, {len(LISTS)}> kKnownDumpLists = {{\n")
        for _, title in LISTS:
            out.write(f'    "{title}",\n')
        out.write("};\n\n")
        out.write("inline constexpr std::string_view kKnownDumpNames =\n")
        for name in names:
            out.write(f"    {c_string(name)}\n")
        out.write(";\n\n")
        out.write(f"inline constexpr std::array<KnownDump, {len(rows)}> kKnownDumps = {{{{\n")
        out.write("\n".join(rows))
        out.write("\n}};\n\n")
        out.write(f"inline constexpr std::array<std::uint32_t, {len(by_crc)}> kKnownDumpsByCrc = {{\n")
        for start in range(0, len(by_crc), 12):
            out.write("    " + ", ".join(str(i) for i in by_crc[start:start + 12]) + ",\n")
        out.write("};\n\n// clang-format on\n")
    print(f"{OUTPUT}: {len(rows)} dumps, {offset} bytes of names")


if __name__ == "__main__":
    main()
