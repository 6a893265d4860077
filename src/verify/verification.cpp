/*
 * Judges a dump by its header fields and by looking its hashes up in a table. VerifyDump sets the
 * copier header aside, hashes the ROM, and compares the stored checksums and size with what the
 * bytes give. A ROM longer than its header says is classed by its surplus, which decides whether
 * the checksum and a further lookup use the trimmed part. The other forms of the file are hashed
 * only while no match has been found.
 */
#include "verify/verification.hpp"

#include <algorithm>
#include <array>

#include "checksum/checksums.hpp"
#include "copier/smart_card_header.hpp"
#include "image/header.hpp"

namespace cartix {

namespace {

// Needs a size above zero and below the ROM's length: a zero size would never advance the loop.
Overdump KindOfRest(std::span<const std::uint8_t> rom, std::uint64_t size) {
    const auto start = rom.first(size);
    const auto rest = rom.subspan(size);
    const auto all = [&](std::uint8_t value) {
        return std::all_of(rest.begin(), rest.end(), [&](std::uint8_t b) { return b == value; });
    };
    bool repeats = true;
    for (std::size_t at = 0; at < rest.size() && repeats; at += start.size()) {
        // The last piece may be shorter and is compared with the start of the ROM only. For a size
        // of 32768 and a ROM of 81920 bytes, the pieces are 32768 and 16384 bytes.
        const auto piece = rest.subspan(at, std::min(start.size(), rest.size() - at));
        repeats = std::equal(piece.begin(), piece.end(), start.begin());
    }
    // Tested before the fills, so a blank ROM followed by more of the same byte counts as
    // repeated.
    if (repeats) {
        return Overdump::Repeats;
    }
    if (all(0x00)) {
        return Overdump::ZeroFill;
    }
    return all(0xFF) ? Overdump::OnesFill : Overdump::Other;
}

// Hashes the two pieces as one run of bytes without joining them in memory; an empty second piece
// adds nothing.
DumpHashes HashPieces(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    DumpHasher hasher;
    hasher.Add(first);
    hasher.Add(second);
    return hasher.Finish();
}

}  // namespace

std::optional<std::uint64_t> RomSizeOfCode(std::uint8_t code) {
    constexpr std::uint64_t kBank = 16384;
    if (code <= 0x08) {
        // Each code doubles the size: 0x00 gives 32768 bytes and 0x05 gives 1048576.
        return std::uint64_t{32768} << code;
    }
    // Sizes in unofficial lists only: 72, 80 and 96 banks.
    switch (code) {
        case 0x52:
            return 72 * kBank;
        case 0x53:
            return 80 * kBank;
        case 0x54:
            return 96 * kBank;
        default:
            return std::nullopt;
    }
}

bool Verification::HeaderRight(std::uint64_t romLength) const {
    // A longer file still passes when its surplus is a repeat or a fill.
    const bool sizeRight =
        romSize.has_value() &&
        (*romSize == romLength || (overdump != Overdump::None && overdump != Overdump::Other));
    return storedComplement == complement && storedChecksum == checksum && sizeRight;
}

Verification VerifyDump(std::span<const std::uint8_t> file, bool headerPresent,
                        const DumpTable& table) {
    const std::size_t bias = headerPresent ? kSmartCardHeaderSize : 0;
    // The bias is capped because subspan may not start past the end of the file.
    const auto rom = file.subspan(std::min(bias, file.size()));
    Verification v;
    v.hashes = HashDump(rom);

    namespace H = CartridgeHeader;
    v.storedComplement = rom[H::kComplementChecksum];
    v.complement = ComplementChecksum(rom.subspan(H::kTitle, kComplementedSize));
    v.storedChecksum = StoredChecksum(rom[H::kChecksum], rom[H::kChecksum + 1]);
    v.romSize = RomSizeOfCode(rom[H::kRomSize]);
    if (v.romSize && rom.size() > *v.romSize) {
        v.overdump = KindOfRest(rom, *v.romSize);
    }
    const bool trimmed = v.overdump != Overdump::None && v.overdump != Overdump::Other;
    // The global checksum covers the cartridge's ROM: an overdump's trimmed part.
    v.checksum = GlobalChecksum(trimmed ? rom.first(*v.romSize) : rom);

    const auto tryBytes = [&](FoundBy by, std::span<const std::uint8_t> first,
                              std::span<const std::uint8_t> second) {
        // The first match stands, and no more hashing is done after it.
        if (v.found == nullptr) {
            v.found = FindDump(table, HashPieces(first, second));
            v.foundBy = by;
        }
    };
    v.found = FindDump(table, v.hashes);
    if (trimmed) {
        tryBytes(FoundBy::TrimmedRom, rom.first(*v.romSize), {});
    }
    if (headerPresent) {
        tryBytes(FoundBy::HeaderKept, file, {});
    } else {
        const std::array<std::uint8_t, kSmartCardHeaderSize> copier = SmartCardHeader(rom.size());
        tryBytes(FoundBy::HeaderAdded, copier, rom);
        if (rom.size() > kSmartCardHeaderSize) {
            tryBytes(FoundBy::HeaderRemoved, rom.subspan(kSmartCardHeaderSize), {});
        }
    }
    // Each failed try has left its own mark in foundBy, so it is set back.
    if (v.found == nullptr) {
        v.foundBy = FoundBy::Rom;
    }
    return v;
}

}  // namespace cartix
