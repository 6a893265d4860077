#include "patch/change.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace cartix {

namespace {

// Bytes are compared a block at a time: a block that holds a change is written whole.
constexpr std::size_t kBlock = kChangeBlock;
constexpr std::array<std::uint8_t, kBlock> kZeros{};

// True when the `size` bytes (at most kBlock) differ; eight words at once for a whole block, so
// that the compiler can take the block in a few vector steps.
bool Differ(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    if (size < kBlock) {
        return std::memcmp(a, b, size) != 0;
    }
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < kBlock; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        any |= x ^ y;
    }
    return any != 0;
}

// Gathers changed blocks of one stretch into writes, in offset order.
class WriteGatherer {
  public:
    WriteGatherer(std::vector<ChangeWrite>& writes, const TargetStretch& stretch, std::size_t index,
                  bool inside)
        : writes_(writes), stretch_(stretch), index_(index), inside_(inside) {}
    WriteGatherer(const WriteGatherer&) = delete;
    WriteGatherer& operator=(const WriteGatherer&) = delete;
    ~WriteGatherer() { Flush(); }

    // Takes the `size` new bytes from `at` on against the old ones (zeros where null).
    void Compare(std::uint64_t at, const std::uint8_t* after, const std::uint8_t* before,
                 std::size_t size) {
        for (std::size_t from = 0; from < size; from += kBlock) {
            const std::size_t piece = std::min(kBlock, size - from);
            if (Differ(after + from, before != nullptr ? before + from : kZeros.data(), piece)) {
                Changed(at + from, at + from + piece);
            }
        }
    }

    // Takes the bytes from `from` to `to` as changed.
    void Changed(std::uint64_t from, std::uint64_t to) {
        if (open_ && from - end_ < kChangeGap) {
            end_ = to;
            return;
        }
        Flush();
        open_ = true;
        start_ = from;
        end_ = to;
    }

  private:
    void Flush() {
        if (!open_) {
            return;
        }
        const auto size = static_cast<std::size_t>(end_ - start_);
        writes_.push_back(
            {start_, size, index_,
             inside_ ? stretch_.before.subspan(static_cast<std::size_t>(start_ - stretch_.at), size)
                     : std::span<const std::uint8_t>()});
        open_ = false;
    }

    std::vector<ChangeWrite>& writes_;
    const TargetStretch& stretch_;
    std::size_t index_;
    bool inside_;
    bool open_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
};

}  // namespace

void ForEachNewPiece(
    const TargetStretch& stretch, const NewBytes& newBytes, std::uint64_t at, std::size_t size,
    const std::function<bool(std::uint64_t, std::span<const std::uint8_t>)>& take) {
    const std::uint64_t end = at + size;
    while (at < end) {
        // The piece that holds `at`, within the stretch.
        const std::uint64_t piece = newBytes.room.empty() ? 0 : newBytes.room.size();
        const std::uint64_t pieceStart =
            piece == 0 ? stretch.at : std::max(stretch.at, at / piece * piece);
        const std::uint64_t pieceEnd =
            piece == 0 ? stretch.at + stretch.size
                       : std::min(stretch.at + stretch.size, (at / piece + 1) * piece);
        const auto offset = static_cast<std::size_t>(pieceStart - stretch.at);
        const std::size_t from = std::min(offset, stretch.before.size());
        const std::span<const std::uint8_t> old =
            stretch.before.subspan(from, std::min(stretch.before.size() - from,
                                                  static_cast<std::size_t>(pieceEnd - pieceStart)));
        const std::span<const std::uint8_t> bytes = newBytes.make(
            pieceStart, old, static_cast<std::size_t>(pieceEnd - pieceStart), newBytes.room);
        const std::uint64_t to = std::min(end, pieceEnd);
        if (!take(at, bytes.subspan(static_cast<std::size_t>(at - pieceStart),
                                    static_cast<std::size_t>(to - at)))) {
            return;
        }
        at = to;
    }
}

void MarkChangedBlocks(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                       std::vector<bool>& changed, std::size_t first, std::size_t blockSize) {
    for (std::size_t from = 0; from < before.size(); from += blockSize) {
        const std::size_t size = std::min(blockSize, before.size() - from);
        if (std::memcmp(before.data() + from, after.data() + from, size) != 0) {
            changed[first + from / blockSize] = true;
        }
    }
}

ChangeWrites PlanChangeWrites(std::span<const TargetStretch> stretches, const NewBytes& newBytes) {
    ChangeWrites writes;
    for (std::size_t index = 0; index < stretches.size(); ++index) {
        const TargetStretch& stretch = stretches[index];
        const std::uint64_t oldEnd = stretch.at + std::min(stretch.before.size(), stretch.size);
        WriteGatherer inside(writes.inside, stretch, index, true);
        WriteGatherer past(writes.past, stretch, index, false);
        if (newBytes.changed != nullptr) {
            const std::vector<bool>& changed = *newBytes.changed;
            const std::size_t block = newBytes.changedBlock;
            for (std::size_t from = 0; from < stretch.size; from += block) {
                if (!changed[stretch.block + from / block]) {
                    continue;
                }
                const std::uint64_t at = stretch.at + from;
                const std::uint64_t end = stretch.at + std::min(from + block, stretch.size);
                if (at < oldEnd) {
                    inside.Changed(at, std::min(end, oldEnd));
                }
                if (end > oldEnd) {
                    past.Changed(std::max(at, oldEnd), end);
                }
            }
            continue;
        }
        ForEachNewPiece(stretch, newBytes, stretch.at, stretch.size,
                        [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
                            const std::uint64_t end = at + bytes.size();
                            if (at < oldEnd) {
                                const auto size =
                                    static_cast<std::size_t>(std::min(end, oldEnd) - at);
                                inside.Compare(at, bytes.data(),
                                               stretch.before.data() + (at - stretch.at), size);
                            }
                            if (end > oldEnd) {
                                const std::uint64_t from = std::max(at, oldEnd);
                                past.Compare(from, bytes.data() + (from - at), nullptr,
                                             static_cast<std::size_t>(end - from));
                            }
                            return true;
                        });
    }
    return writes;
}

}  // namespace cartix
