#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cartix {

// A stretch of a target that a patch may change: where it starts, its bytes as they are (those
// before the target's end), and how many bytes it holds before the result's end. Past the
// target's end a stretch holds no bytes before, and reads as zeros once the target is
// lengthened.
struct TargetStretch {
    std::uint64_t at = 0;
    std::span<const std::uint8_t> before;
    std::size_t size = 0;
    std::size_t block = 0;  // its first block's number among NewBytes::changed, if any
};

// Bytes are compared, and written, a block of this many at a time.
inline constexpr std::size_t kChangeBlock = 64;

// Makes the new bytes of `size` bytes of a stretch from `at` on, whose old bytes are `old`
// (fewer than `size` past the target's end, whose bytes are zeros): returns them, made in
// `room` where the patch does not hold them already. A format's result, in the form that lets
// a patch that writes bytes all over a target make them a piece at a time.
using MakeNewBytes =
    std::function<std::span<const std::uint8_t>(std::uint64_t at, std::span<const std::uint8_t> old,
                                                std::size_t size, std::span<std::uint8_t> room)>;

// How a change makes its new bytes: a piece of at most room.size() bytes at a time, at
// multiples of it, or all at once when `room` is empty.
struct NewBytes {
    MakeNewBytes make;
    std::span<std::uint8_t> room;
    // When given: a bit for each block of the stretches (a stretch's from its `block` on), set
    // where its new bytes may differ from the old ones; the pieces are then made only to be
    // written. A patch that knows where it writes saves making every piece twice so.
    const std::vector<bool>* changed = nullptr;
    std::size_t changedBlock = kChangeBlock;  // the bytes a bit of `changed` stands for
};

// One write of a change: `size` bytes of stretch number `stretch` from `at` on, and the old
// bytes they replace (as many as lie before the target's end).
struct ChangeWrite {
    std::uint64_t at = 0;
    std::size_t size = 0;
    std::size_t stretch = 0;
    std::span<const std::uint8_t> before;
};

// The writes that give the stretches their new bytes, each in offset order: those past the
// target's end (which need room the target does not have yet) apart from those inside it.
struct ChangeWrites {
    std::vector<ChangeWrite> past;
    std::vector<ChangeWrite> inside;
};

// Changed bytes less than this apart go in one write, with the unchanged ones between them: the
// write then stays within the pages that hold changed bytes.
inline constexpr std::size_t kChangeGap = 4096;

// The writes that make the stretches (in offset order, not overlapping) hold their new bytes:
// only bytes that change are written, in blocks of kChangeBlock (a zero past the target's end is
// no change), with those less than kChangeGap apart gathered in one write.
ChangeWrites PlanChangeWrites(std::span<const TargetStretch> stretches, const NewBytes& newBytes);

// Sets the bits of `changed` from `first` on for each block of `blockSize` bytes where `after`
// differs from `before` (of the same size, starting at a multiple of `blockSize`).
void MarkChangedBlocks(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                       std::vector<bool>& changed, std::size_t first, std::size_t blockSize);

// Calls `take(at, bytes)` with the new bytes of [at, at + size) of the stretch, a piece at a
// time as `newBytes` makes them.
void ForEachNewPiece(const TargetStretch& stretch, const NewBytes& newBytes, std::uint64_t at,
                     std::size_t size,
                     const std::function<bool(std::uint64_t, std::span<const std::uint8_t>)>& take);

}  // namespace cartix
