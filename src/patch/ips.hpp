#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cartix {

// The length of the magic that starts every IPS patch.
inline constexpr std::size_t kIpsMagicSize = 5;

// The target is changed in pages of this size: the records' bytes are gathered into the pages
// that hold them, each taken whole from the target first.
inline constexpr std::size_t kIpsPageSize = 4096;

// The furthest a patch can reach: a record starts below 16 MB and writes at most 65535 bytes.
inline constexpr std::uint64_t kIpsReach = 0xFFFFFF + std::uint64_t{0xFFFF};

// Consecutive pages that the records write: the first one's number and how many.
struct IpsPageRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// The records are found again by the piece of the target they write into: a piece is this
// long, so a record (at most 65535 bytes) writes into two at most.
inline constexpr std::size_t kIpsPieceSize = std::size_t{64} * 1024;

// The mark of an entry of IpsPlan::pieces that starts a stretch of records (a patch held in
// memory is shorter than this, so no start has it).
inline constexpr std::uint32_t kIpsSpan = std::uint32_t{1} << 31;

// What a walk over the records of a whole patch, held in memory, finds.
struct IpsPlan {
    bool whole = false;            // false: the patch ends inside a record or inside the new length
    std::vector<IpsPageRun> runs;  // in page order, never touching each other
    std::uint64_t end = 0;         // past the furthest byte a record writes, or 0
    std::optional<std::uint32_t> newLength;  // given after the end marker
    // For each piece of the target, where the records that write into it start in the
    // records' bytes, in the patch's order. Records that follow each other in the patch are
    // named by their first and last: an entry with kIpsSpan set is the first, the next entry
    // the last, and every record between them is taken too.
    std::vector<std::vector<std::uint32_t>> pieces;
};

// Walks the records of an IPS patch (the bytes after its magic) up to the end marker (with its
// optional new length) or the end of the patch, and tells which pages of the target they write.
// The plan takes at most 4 bytes for each piece a record writes into, 8 at most a record; a
// patch whose records go in the order of their offsets takes about 8 bytes a piece.
IpsPlan PlanIpsRecords(std::span<const std::uint8_t> records);

// The number of bytes that the plan's runs hold.
std::size_t IpsPagesSize(const IpsPlan& plan);

// Writes what the records of a whole patch, as planned, write into the target's bytes from `at`
// on into `bytes`, which hold the target's bytes there (zeros past its end) and lie within one
// piece. A later record writes over an earlier one.
void WriteIpsRecords(std::span<const std::uint8_t> records, const IpsPlan& plan, std::uint64_t at,
                     std::span<std::uint8_t> bytes);

// The blocks in which FindIpsChanges tells where records change bytes: pages, since a page
// that holds a changed byte is written whole.
inline constexpr std::size_t kIpsBlockSize = kIpsPageSize;

// Marks in `changed`, from bit `block` on, each block of kIpsBlockSize bytes of `old` (the
// target's bytes from `at` on, zeros past its end, within one piece, `at` at a multiple of
// kIpsBlockSize) where a record writes a byte other than the one there. A byte that a later
// record writes back as it was still counts. A block once marked is not compared again.
void FindIpsChanges(std::span<const std::uint8_t> records, const IpsPlan& plan, std::uint64_t at,
                    std::span<const std::uint8_t> old, std::vector<bool>& changed,
                    std::size_t block);

// The target's length after the patch, from its length before: the new length when the patch
// gives one, else long enough for every record.
std::uint64_t IpsResultLength(const IpsPlan& plan, std::uint64_t length);

// True when the bytes are the five-byte magic that starts every IPS patch.
bool IsIpsMagic(std::span<const std::uint8_t> bytes);

// True when a record's three offset bytes are the end marker instead.
bool IsIpsEndMarker(std::span<const std::uint8_t> offsetBytes);

// The value of big-endian bytes (offsets, sizes, run lengths, the new length).
std::uint32_t BigEndianValue(std::span<const std::uint8_t> bytes);

}  // namespace cartix
