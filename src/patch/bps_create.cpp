#include "patch/bps_create.hpp"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "common/crc32.hpp"
#include "patch/bps.hpp"

namespace cartix {

// The patch is made in two steps. First, a scan marks the stretches of the target that equal
// the source where the last stretch's offset (or a sampled source position) points, and one
// suffix array over the rest of the source and the target back to back tells, for every other
// target position, the two earlier positions (in the source, or in the target before it) whose
// bytes agree longest with the target's from there: the nearest earlier suffixes on either side
// in sorted order. Then the target is parsed from its start in
// windows: within a window every position is reached at the fewest patch bytes so far, over
// each action that may start there and each length it may take, its number and its cursor
// move counted at their real sizes; the cheapest path is written. A match of kLongMatch bytes
// or more ends the window at once and is taken whole, since nothing shorter can beat it by
// more than a few bytes, and that keeps the parse quick over the long stretches that are
// unchanged or only moved.

namespace {

enum Action : std::uint8_t { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };

constexpr std::size_t kLongMatch = 16;
// How many ranks ahead the pass over the suffix array asks for the memory it will write.
constexpr std::size_t kAhead = 8;
constexpr std::size_t kWindow = 4096;
constexpr std::int32_t kNoMatch = -1;

std::size_t ActionSize(Action action, std::size_t length) {
    return BpsNumberSize((std::uint64_t{length - 1} << 2) | action);
}

// A cursor move's number: the distance doubled, its low bit set for a move backwards.
std::uint64_t MoveNumber(std::size_t from, std::size_t to) {
    return to >= from ? std::uint64_t{to - from} << 1 : (std::uint64_t{from - to} << 1) | 1;
}

void AppendWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
}

// How many bytes from `a` and from `b` agree, at most `limit`.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t length = 0;
    while (limit - length >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) {
            // The first differing byte in memory order is the lowest on a little-endian machine
            // and the highest on a big-endian one.
            const std::uint64_t diff = x ^ y;
            return length + static_cast<std::size_t>(std::endian::native == std::endian::little
                                                         ? std::countr_zero(diff) / 8
                                                         : std::countl_zero(diff) / 8);
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

// Before the suffix array, a scan finds the stretches of the target, kStretch bytes or more,
// that equal the source at the offset the last stretch had (as unchanged or moved code has,
// between the addresses that changed) or, where that fails, at a place that the sampled source
// bytes point to. The parse takes each as a copy with no look-up: such target bytes stay out of
// the suffix array, and so do the source bytes they equal, since a match that would start in
// either is as well made from its copy in the other.
constexpr std::size_t kStretch = 8;
// A stretch at another offset than the last one's must be this long, so that bytes that agree
// by chance do not move the offset away.
constexpr std::size_t kNewShift = 16;
// One source position in kSample is looked up by its first eight bytes.
constexpr std::size_t kSample = 16;
// Each entry of the index of kept pieces covers this many kept bytes.
constexpr unsigned kPieceIndexShift = 4;

std::uint64_t Load8(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// Sets the match of each target position in a stretch to the source position it equals, and
// `covered` for each source byte that a stretch equals. Returns how many bytes of the two that
// leaves out.
std::size_t MarkStretches(std::span<const std::uint8_t> source,
                          std::span<const std::uint8_t> target, std::span<std::int32_t> matches,
                          std::vector<std::uint8_t>& covered) {
    covered.assign(source.size(), 0);
    if (source.size() < kNewShift || target.size() < kNewShift) {
        return 0;
    }
    // The sampled source positions by the hash of their first eight bytes, the first one kept
    // of those that meet; 0 is an empty slot, so each is stored one higher.
    const unsigned bits =
        std::max(10U, static_cast<unsigned>(std::bit_width(source.size() / kSample * 2)));
    std::vector<std::uint32_t> slots(std::size_t{1} << bits);
    const auto slot = [&](std::uint64_t word) {
        return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15U) >> (64 - bits));
    };
    for (std::size_t at = 0; at + 8 <= source.size(); at += kSample) {
        std::uint32_t& entry = slots[slot(Load8(source.data() + at))];
        if (entry == 0) {
            entry = static_cast<std::uint32_t>(at + 1);
        }
    }
    std::size_t skipped = 0;
    const auto mark = [&](std::size_t at, std::size_t from, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            matches[at + i] = static_cast<std::int32_t>(from + i);
            skipped += 1 - covered[from + i];
            covered[from + i] = 1;
        }
        skipped += length;
    };
    const auto agree = [&](std::size_t at, std::size_t from) {
        return CommonLength(source.data() + from, target.data() + at,
                            std::min(source.size() - from, target.size() - at));
    };
    std::size_t shift = 0;  // the source position of the last stretch less its target position
    for (std::size_t at = 0; at + kStretch <= target.size();) {
        if (const std::size_t from = at + shift; from < source.size()) {
            const std::size_t length = agree(at, from);
            if (length >= kStretch) {
                mark(at, from, length);
                at += length + 1;
                continue;
            }
        }
        if (at + 8 <= target.size()) {
            const std::uint64_t word = Load8(target.data() + at);
            if (const std::uint32_t entry = slots[slot(word)]; entry != 0) {
                const std::size_t sampled = entry - 1;
                if (Load8(source.data() + sampled) == word) {
                    const std::size_t length = agree(at, sampled);
                    if (length >= kNewShift) {
                        mark(at, sampled, length);
                        shift = sampled - at;  // modulo the size's range, as `from` above
                        at += length + 1;
                        continue;
                    }
                }
            }
        }
        ++at;
    }
    return skipped;
}

// The joined bytes that go into the suffix array: pieces of them back to back, where each
// begins in the kept bytes and in the joined ones.
class KeptBytes {
  public:
    KeptBytes(std::span<const std::uint8_t> joined, std::size_t sourceSize,
              std::span<const std::int32_t> matches, const std::vector<std::uint8_t>& covered,
              std::size_t skipped) {
        // Leaving out little is not worth the copy, nor the memory it takes.
        if (skipped < joined.size() / 8) {
            text_ = joined;
            pieces_.push_back({0, 0});
        } else {
            kept_.reserve(joined.size() - skipped);
            const auto keep = [&](std::size_t from, std::size_t to) {
                pieces_.push_back({kept_.size(), from});
                kept_.insert(kept_.end(), joined.begin() + static_cast<std::ptrdiff_t>(from),
                             joined.begin() + static_cast<std::ptrdiff_t>(to));
            };
            // The runs of bytes that are not left out, in the source and then the target.
            const auto keepRuns = [&](std::size_t bias, std::size_t count, auto left) {
                for (std::size_t at = 0; at < count;) {
                    if (left(at)) {
                        ++at;
                        continue;
                    }
                    std::size_t end = at + 1;
                    while (end < count && !left(end)) {
                        ++end;
                    }
                    keep(bias + at, bias + end);
                    at = end;
                }
            };
            keepRuns(0, sourceSize, [&](std::size_t at) { return covered[at] != 0; });
            keepRuns(sourceSize, matches.size(),
                     [&](std::size_t at) { return matches[at] != kNoMatch; });
            text_ = kept_;
        }
        index_.resize((text_.size() >> kPieceIndexShift) + 1);
        std::size_t piece = 0;
        for (std::size_t entry = 0; entry < index_.size(); ++entry) {
            while (piece + 1 < pieces_.size() &&
                   pieces_[piece + 1].kept <= entry << kPieceIndexShift) {
                ++piece;
            }
            index_[entry] = static_cast<std::uint32_t>(piece);
        }
    }

    std::span<const std::uint8_t> Text() const { return text_; }

    // Where the kept byte at `at` is in the joined bytes.
    std::size_t Joined(std::size_t at) const {
        std::size_t piece = index_[at >> kPieceIndexShift];
        while (piece + 1 < pieces_.size() && pieces_[piece + 1].kept <= at) {
            ++piece;
        }
        return pieces_[piece].joined + (at - pieces_[piece].kept);
    }

    void Release() {
        kept_.clear();
        kept_.shrink_to_fit();
        text_ = {};
    }

  private:
    struct Piece {
        std::size_t kept;
        std::size_t joined;
    };

    std::vector<std::uint8_t> kept_;
    std::span<const std::uint8_t> text_;
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> index_;
};

// For each target position, the earlier position of the joined bytes that agrees longest with
// it among the two nearest earlier suffixes in sorted order, compared over kLongMatch bytes
// (a tie goes to the later position), or in a stretch the source position it equals; kNoMatch
// where there is none.
std::vector<std::int32_t> EarlierMatches(std::span<const std::uint8_t> joined,
                                         std::size_t sourceSize) {
    const std::size_t size = joined.size();
    const std::size_t targetSize = size - sourceSize;
    std::vector<std::int32_t> matches(targetSize, kNoMatch);
    if (targetSize == 0) {
        return matches;
    }
    std::vector<std::int32_t> order;
    {
        std::vector<std::uint8_t> covered;
        const std::size_t skipped =
            MarkStretches(joined.first(sourceSize), joined.subspan(sourceSize), matches, covered);
        KeptBytes kept(joined, sourceSize, matches, covered, skipped);
        covered = {};
        order.resize(kept.Text().size());
        // The stretches may leave nothing to sort, and an empty array has no memory to hand.
        if (!order.empty() && divsufsort(kept.Text().data(), order.data(),
                                         static_cast<std::int32_t>(order.size())) != 0) {
            throw std::bad_alloc();
        }
        kept.Release();
        // In sorted order, the suffixes' positions in the joined bytes; the order among them
        // keeps that of the joined bytes.
        for (std::int32_t& position : order) {
            position = static_cast<std::int32_t>(kept.Joined(static_cast<std::size_t>(position)));
        }
    }
    const std::size_t keptSize = order.size();
    const auto matchLength = [&](std::int32_t earlier, std::size_t at) -> std::size_t {
        if (earlier == kNoMatch) {
            return 0;
        }
        const auto from = static_cast<std::size_t>(earlier);
        std::size_t limit = std::min(kLongMatch, size - at);
        if (from < sourceSize) {
            limit = std::min(limit, sourceSize - from);
        }
        return CommonLength(joined.data() + from, joined.data() + at, limit);
    };
    // One pass in sorted order with a stack of positions that grow from its bottom up: the
    // top, once the larger ones are gone, is the nearest earlier position before a suffix; the
    // suffix that takes a position off the stack is the nearest earlier one after it.
    std::vector<std::int32_t> stack;
    for (std::size_t rank = 0; rank < keptSize; ++rank) {
        if (rank + kAhead < keptSize &&
            static_cast<std::size_t>(order[rank + kAhead]) >= sourceSize) {
            __builtin_prefetch(
                &matches[static_cast<std::size_t>(order[rank + kAhead]) - sourceSize], 1);
        }
        const std::int32_t position = order[rank];
        while (!stack.empty() && stack.back() > position) {
            const auto at = static_cast<std::size_t>(stack.back());
            stack.pop_back();
            if (at >= sourceSize) {
                std::int32_t& best = matches[at - sourceSize];
                const std::size_t before = matchLength(best, at);
                const std::size_t after = matchLength(position, at);
                if (after > before || (after == before && position > best)) {
                    best = position;
                }
            }
        }
        if (static_cast<std::size_t>(position) >= sourceSize && !stack.empty()) {
            matches[static_cast<std::size_t>(position) - sourceSize] = stack.back();
        }
        stack.push_back(position);
    }
    return matches;
}

// Writes the actions into the patch, one TargetRead for each run of new bytes, and keeps the
// cursors as the patch's reader will have them.
class ActionWriter {
  public:
    ActionWriter(std::vector<std::uint8_t>& patch, std::span<const std::uint8_t> target)
        : patch_(patch), target_(target) {}

    std::size_t SourceCursor() const { return sourceCursor_; }
    std::size_t TargetCursor() const { return targetCursor_; }
    std::size_t NewBytes() const { return newCount_; }

    void NewByte(std::size_t at) {
        if (newCount_ == 0) {
            newStart_ = at;
        }
        ++newCount_;
    }

    void Copy(Action action, std::size_t from, std::size_t length) {
        Flush();
        AppendBpsNumber(patch_, (std::uint64_t{length - 1} << 2) | action);
        if (action == kSourceCopy) {
            AppendBpsNumber(patch_, MoveNumber(sourceCursor_, from));
            sourceCursor_ = from + length;
        } else if (action == kTargetCopy) {
            AppendBpsNumber(patch_, MoveNumber(targetCursor_, from));
            targetCursor_ = from + length;
        }
    }

    void Flush() {
        if (newCount_ == 0) {
            return;
        }
        AppendBpsNumber(patch_, (std::uint64_t{newCount_ - 1} << 2) | kTargetRead);
        const auto bytes = target_.subspan(newStart_, newCount_);
        patch_.insert(patch_.end(), bytes.begin(), bytes.end());
        newCount_ = 0;
    }

  private:
    std::vector<std::uint8_t>& patch_;
    std::span<const std::uint8_t> target_;
    std::size_t sourceCursor_ = 0;
    std::size_t targetCursor_ = 0;
    std::size_t newStart_ = 0;
    std::size_t newCount_ = 0;
};

// A position of the window as the cheapest path so far reaches it, and the last step of that
// path: the action, where it copies from, its length (1 for a new byte).
struct Reach {
    std::size_t cost = std::numeric_limits<std::size_t>::max();
    std::size_t sourceCursor = 0;
    std::size_t targetCursor = 0;
    std::size_t newRun = 0;  // the new bytes that end here, which one TargetRead will hold
    std::size_t from = 0;
    std::uint32_t length = 0;
    Action action = kTargetRead;
};

// What may start at a position: an action, where it copies from, how many bytes agree.
struct Candidate {
    Action action;
    std::size_t from;
    std::size_t length;
};

class Parser {
  public:
    Parser(std::span<const std::uint8_t> joined, std::size_t sourceSize,
           std::vector<std::uint8_t>& patch)
        : joined_(joined),
          sourceSize_(sourceSize),
          target_(joined.subspan(sourceSize)),
          matches_(EarlierMatches(joined, sourceSize)),
          writer_(patch, target_),
          reach_(kWindow + 1) {}

    void Run() {
        std::size_t start = 0;
        while (start < target_.size()) {
            start = Window(start);
        }
        writer_.Flush();
    }

  private:
    // How many bytes agree between `from` of the action's origin and the target at `at`, at
    // most `limit` and within the origin.
    std::size_t Agree(Action action, std::size_t from, std::size_t at, std::size_t limit) const {
        const std::size_t origin = action == kTargetCopy ? sourceSize_ + from : from;
        limit = std::min(limit, target_.size() - at);
        if (action != kTargetCopy) {
            if (from >= sourceSize_) {
                return 0;
            }
            limit = std::min(limit, sourceSize_ - from);
        }
        return CommonLength(joined_.data() + origin, target_.data() + at, limit);
    }

    std::size_t StepCost(const Reach& reach, const Candidate& candidate, std::size_t length) const {
        std::size_t cost = ActionSize(candidate.action, length);
        if (candidate.action == kSourceCopy) {
            cost += BpsNumberSize(MoveNumber(reach.sourceCursor, candidate.from));
        } else if (candidate.action == kTargetCopy) {
            cost += BpsNumberSize(MoveNumber(reach.targetCursor, candidate.from));
        }
        return cost;
    }

    // The candidates that may start at `at` from `reach`: a SourceRead; a SourceCopy where the
    // source cursor is, and where it would be had the new bytes since the last copy been
    // copied too (a changed byte or two in moved code); a TargetCopy where the target cursor is;
    // and the earlier match that the suffix array found.
    std::size_t Candidates(const Reach& reach, std::size_t at,
                           std::array<Candidate, 5>& out) const {
        std::size_t count = 0;
        const auto add = [&](Action action, std::size_t from) {
            for (std::size_t i = 0; i < count; ++i) {
                if (out[i].action == action && out[i].from == from) {
                    return;
                }
            }
            const std::size_t length = Agree(action, from, at, kLongMatch);
            if (length > 0) {
                out[count++] = {action, from, length};
            }
        };
        add(kSourceRead, at);
        add(kSourceCopy, reach.sourceCursor);
        if (reach.newRun > 0) {
            add(kSourceCopy, reach.sourceCursor + reach.newRun);
        }
        if (reach.targetCursor < at) {
            add(kTargetCopy, reach.targetCursor);
        }
        if (const std::int32_t match = matches_[at]; match != kNoMatch) {
            const auto from = static_cast<std::size_t>(match);
            if (from < sourceSize_) {
                add(kSourceCopy, from);
            } else {
                add(kTargetCopy, from - sourceSize_);
            }
        }
        return count;
    }

    static void Offer(Reach& to, const Reach& from, std::size_t cost, Action action,
                      std::size_t origin, std::size_t length) {
        if (cost >= to.cost) {
            return;
        }
        to.cost = cost;
        to.sourceCursor = from.sourceCursor;
        to.targetCursor = from.targetCursor;
        to.newRun = 0;
        to.from = origin;
        to.length = static_cast<std::uint32_t>(length);
        to.action = action;
        if (action == kSourceCopy) {
            to.sourceCursor = origin + length;
        } else if (action == kTargetCopy) {
            to.targetCursor = origin + length;
        } else if (action == kTargetRead) {
            to.newRun = from.newRun + 1;
        }
    }

    // Parses the window from `start`, writes its cheapest path, and returns where the next
    // window starts.
    std::size_t Window(std::size_t start) {
        const std::size_t end = std::min(kWindow, target_.size() - start);
        // Only the positions that the last window reached have a cost to clear: a long match
        // often ends a window after a few bytes.
        for (std::size_t i = 0; i <= reached_; ++i) {
            reach_[i].cost = std::numeric_limits<std::size_t>::max();
        }
        reached_ = 0;
        Reach& first = reach_[0];
        first.cost = 0;
        first.sourceCursor = writer_.SourceCursor();
        first.targetCursor = writer_.TargetCursor();
        first.newRun = writer_.NewBytes();
        std::array<Candidate, 5> candidates{};
        for (std::size_t i = 0; i < end; ++i) {
            const Reach here = reach_[i];
            const std::size_t at = start + i;
            const std::size_t count = Candidates(here, at, candidates);
            // A long match ends the window here: it is taken whole, the longest of them and the
            // cheapest among equals.
            const Candidate* longest = nullptr;
            std::size_t longestLength = 0;
            for (std::size_t c = 0; c < count; ++c) {
                if (candidates[c].length < kLongMatch) {
                    continue;
                }
                const std::size_t length = Agree(candidates[c].action, candidates[c].from, at,
                                                 std::numeric_limits<std::size_t>::max());
                if (longest == nullptr || length > longestLength ||
                    (length == longestLength && StepCost(here, candidates[c], length) <
                                                    StepCost(here, *longest, longestLength))) {
                    longest = &candidates[c];
                    longestLength = length;
                }
            }
            if (longest != nullptr) {
                WritePath(start, i);
                writer_.Copy(longest->action, longest->from, longestLength);
                return at + longestLength;
            }
            // A new byte adds itself, and to the TargetRead's number when that grows a byte.
            const std::size_t run = here.newRun;
            const std::size_t newCost =
                1 + ActionSize(kTargetRead, run + 1) - (run > 0 ? ActionSize(kTargetRead, run) : 0);
            Offer(reach_[i + 1], here, here.cost + newCost, kTargetRead, at, 1);
            reached_ = std::max(reached_, i + 1);
            for (std::size_t c = 0; c < count; ++c) {
                const Candidate& candidate = candidates[c];
                const std::size_t most = std::min(candidate.length, end - i);
                reached_ = std::max(reached_, i + most);
                for (std::size_t length = 1; length <= most; ++length) {
                    Offer(reach_[i + length], here, here.cost + StepCost(here, candidate, length),
                          candidate.action, candidate.from, length);
                }
            }
        }
        WritePath(start, end);
        return start + end;
    }

    // Writes the cheapest path from the window's start to `to`.
    void WritePath(std::size_t start, std::size_t to) {
        path_.clear();
        for (std::size_t i = to; i > 0; i -= reach_[i].length) {
            path_.push_back(i);
        }
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            const Reach& step = reach_[*it];
            if (step.action == kTargetRead) {
                writer_.NewByte(start + *it - 1);
            } else {
                writer_.Copy(step.action, step.from, step.length);
            }
        }
    }

    std::span<const std::uint8_t> joined_;
    std::size_t sourceSize_;
    std::span<const std::uint8_t> target_;
    std::vector<std::int32_t> matches_;
    ActionWriter writer_;
    std::vector<Reach> reach_;
    std::size_t reached_ = kWindow;  // the last position of reach_ that may have a cost
    std::vector<std::size_t> path_;
};

}  // namespace

std::vector<std::uint8_t> CreateBpsPatchJoined(std::span<const std::uint8_t> joined,
                                               std::size_t sourceSize) {
    const auto source = joined.first(sourceSize);
    const auto target = joined.subspan(sourceSize);
    std::vector<std::uint8_t> patch = {'B', 'P', 'S', '1'};
    AppendBpsNumber(patch, source.size());
    AppendBpsNumber(patch, target.size());
    AppendBpsNumber(patch, 0);  // no metadata
    Parser(joined, sourceSize, patch).Run();
    AppendWord(patch, Crc32(source));
    AppendWord(patch, Crc32(target));
    AppendWord(patch, Crc32(patch));
    return patch;
}

std::vector<std::uint8_t> CreateBpsPatch(std::span<const std::uint8_t> source,
                                         std::span<const std::uint8_t> target) {
    std::vector<std::uint8_t> joined(source.begin(), source.end());
    joined.insert(joined.end(), target.begin(), target.end());
    return CreateBpsPatchJoined(joined, source.size());
}

}  // namespace cartix
