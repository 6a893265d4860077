#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "verify/dump_hashes.hpp"
#include "verify/known_dumps.hpp"

namespace cartix {

// Which bytes of the file a known dump was found by.
enum class FoundBy {
    Rom,            // the ROM as it stands: the file, or the file without its copier header
    TrimmedRom,     // an overdump's ROM cut to the header's ROM size
    HeaderKept,     // a file in the copier form with its header: the list holds that form
    HeaderAdded,    // a bare file with the copier header that H writes before it
    HeaderRemoved,  // a bare file without its first 512 bytes, taken as a copier header
};

// What follows the header's ROM size in a longer file.
enum class Overdump {
    None,      // the file is no longer than the header's ROM size, or the size is not known
    Repeats,   // the ROM again, once or more
    ZeroFill,  // 0x00 bytes
    OnesFill,  // 0xFF bytes
    Other,     // anything else: the ROM size byte is taken to be wrong
};

// The verdict on a dump against a table, the facts of its header with it.
struct Verification {
    DumpHashes hashes;  // of the ROM, copier header left out
    std::uint8_t storedComplement = 0;
    std::uint8_t complement = 0;  // what the complement checksum should be
    std::uint16_t storedChecksum = 0;
    std::uint16_t checksum = 0;            // what the global checksum should be
    std::optional<std::uint64_t> romSize;  // what the ROM size byte says, when it is a size
    Overdump overdump = Overdump::None;
    const KnownDump* found = nullptr;
    FoundBy foundBy = FoundBy::Rom;

    bool HeaderRight(std::uint64_t romLength) const;
};

// The bytes that the ROM size byte stands for, for the codes that name a size.
std::optional<std::uint64_t> RomSizeOfCode(std::uint8_t code);

// Judges the file's bytes (with the copier header when `headerPresent`) against the table: the
// hashes of the ROM, the header's checksums and ROM size, an overdump, and the dump found,
// trying the ROM first, then its trimmed form, then the file with the copier header kept,
// added or removed. The ROM holds at least the cartridge header (the probe has seen the logo;
// a copier-form file cut inside the header is refused before this).
Verification VerifyDump(std::span<const std::uint8_t> file, bool headerPresent,
                        const DumpTable& table);

}  // namespace cartix
