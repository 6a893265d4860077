#include "patch/ips.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace cartix {

namespace {

constexpr std::array<std::uint8_t, kIpsMagicSize> kIpsMagic = {'P', 'A', 'T', 'C', 'H'};
constexpr std::array<std::uint8_t, 3> kIpsEndMarker = {'E', 'O', 'F'};

// Every page a record can reach.
constexpr std::size_t kIpsPages = kIpsReach / kIpsPageSize + 1;

// Every piece a record can reach.
constexpr std::size_t kIpsPieces = kIpsReach / kIpsPieceSize + 1;

// The record loop over a patch in memory, from `at` on. Calls `write(start, at, data, count,
// value)` for each record in turn, `start` being where it starts in the records: a data record
// with its bytes, a run with no data, `count` times `value`. Returns false when the patch ends
// inside a record or inside the new length; `newLength` is set when the end marker gives one.
// The walk stops after the record that starts at `last`.
template <typename Write>
bool WalkIpsRecords(std::span<const std::uint8_t> records, std::size_t at, std::size_t last,
                    std::optional<std::uint32_t>& newLength, Write write) {
    const auto take = [&](std::size_t width) {
        const std::span<const std::uint8_t> field = records.subspan(at, width);
        at += width;
        return field;
    };
    const auto left = [&] { return records.size() - at; };
    // The end test is made only here, before each record: a patch may end after any whole
    // record, but not inside one.
    while (left() > 0) {
        const std::size_t start = at;
        if (left() < 3) {
            return false;
        }
        const std::span<const std::uint8_t> offset = take(3);
        if (IsIpsEndMarker(offset)) {
            // The marker may be followed by the length the target is to have; whatever
            // follows that is not read.
            if (left() == 0) {
                return true;
            }
            if (left() < 3) {
                return false;
            }
            newLength = BigEndianValue(take(3));
            return true;
        }
        if (left() < 2) {
            return false;
        }
        const std::uint32_t size = BigEndianValue(take(2));
        if (size > 0) {
            if (left() < size) {
                return false;
            }
            write(start, BigEndianValue(offset), take(size).data(), size, std::uint8_t{0});
        } else {
            // A size of 0 makes a run record: a length (which may be 0) and the byte to repeat.
            if (left() < 3) {
                return false;
            }
            const std::span<const std::uint8_t> run = take(3);
            write(start, BigEndianValue(offset), nullptr, BigEndianValue(run.first(2)), run[2]);
        }
        if (start >= last) {
            break;
        }
    }
    return true;
}

// Calls `write` as WalkIpsRecords does for each record that the plan names for the piece that
// holds `at`, in the patch's order.
template <typename Write>
void ForEachPieceRecord(std::span<const std::uint8_t> records, const IpsPlan& plan,
                        std::uint64_t at, Write write) {
    std::optional<std::uint32_t> newLength;
    const std::vector<std::uint32_t>& entries = plan.pieces[at / kIpsPieceSize];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t first = entries[i] & ~kIpsSpan;
        const std::uint32_t last = (entries[i] & kIpsSpan) != 0 ? entries[++i] : first;
        WalkIpsRecords(records, first, last, newLength, write);
    }
}

}  // namespace

bool IsIpsMagic(std::span<const std::uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), kIpsMagic.begin(), kIpsMagic.end());
}

bool IsIpsEndMarker(std::span<const std::uint8_t> offsetBytes) {
    return std::equal(offsetBytes.begin(), offsetBytes.end(), kIpsEndMarker.begin(),
                      kIpsEndMarker.end());
}

std::uint32_t BigEndianValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

IpsPlan PlanIpsRecords(std::span<const std::uint8_t> records) {
    IpsPlan plan;
    plan.pieces.resize(kIpsPieces);
    std::vector<bool> written(kIpsPages);
    // The start of the last record that writes a byte, and a mark for none yet.
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::uint32_t previous = kNone;
    plan.whole = WalkIpsRecords(
        records, 0, records.size(), plan.newLength,
        [&](std::size_t start, std::uint32_t at, const std::uint8_t*, std::size_t count,
            std::uint8_t) {
            if (count == 0) {
                return;  // an empty run writes nothing, grows nothing
            }
            const std::uint64_t last = at + count - 1;
            for (std::uint64_t page = at / kIpsPageSize; page <= last / kIpsPageSize; ++page) {
                written[page] = true;
            }
            const auto here = static_cast<std::uint32_t>(start);
            for (std::uint64_t piece = at / kIpsPieceSize; piece <= last / kIpsPieceSize; ++piece) {
                std::vector<std::uint32_t>& entries = plan.pieces[piece];
                // The record before this one writes into the piece too: the entry that names it
                // is made to name both (what lies between them are empty runs).
                if (!entries.empty() && entries.back() == previous) {
                    if (entries.size() >= 2 && (entries[entries.size() - 2] & kIpsSpan) != 0) {
                        entries.back() = here;
                    } else {
                        entries.back() |= kIpsSpan;
                        entries.push_back(here);
                    }
                } else {
                    entries.push_back(here);
                }
            }
            previous = here;
            plan.end = std::max(plan.end, last + 1);
        });
    if (!plan.whole) {
        return {};
    }
    for (std::uint64_t page = 0; page < kIpsPages; ++page) {
        if (!written[page]) {
            continue;
        }
        if (!plan.runs.empty() && plan.runs.back().first + plan.runs.back().count == page) {
            ++plan.runs.back().count;
        } else {
            plan.runs.push_back({page, 1});
        }
    }
    return plan;
}

std::size_t IpsPagesSize(const IpsPlan& plan) {
    std::size_t pages = 0;
    for (const IpsPageRun& run : plan.runs) {
        pages += static_cast<std::size_t>(run.count);
    }
    return pages * kIpsPageSize;
}

void WriteIpsRecords(std::span<const std::uint8_t> records, const IpsPlan& plan, std::uint64_t at,
                     std::span<std::uint8_t> bytes) {
    if (bytes.empty() || at / kIpsPieceSize >= plan.pieces.size()) {
        return;
    }
    const std::uint64_t end = at + bytes.size();
    ForEachPieceRecord(records, plan, at,
                       [&](std::size_t, std::uint32_t offset, const std::uint8_t* data,
                           std::size_t count, std::uint8_t value) {
                           const std::uint64_t from = std::max<std::uint64_t>(offset, at);
                           const std::uint64_t to = std::min<std::uint64_t>(offset + count, end);
                           if (from >= to) {
                               return;
                           }
                           std::uint8_t* const into = bytes.data() + (from - at);
                           const auto size = static_cast<std::size_t>(to - from);
                           if (data != nullptr) {
                               std::memcpy(into, data + (from - offset), size);
                           } else {
                               std::memset(into, value, size);
                           }
                       });
}

void FindIpsChanges(std::span<const std::uint8_t> records, const IpsPlan& plan, std::uint64_t at,
                    std::span<const std::uint8_t> old, std::vector<bool>& changed,
                    std::size_t block) {
    if (old.empty() || at / kIpsPieceSize >= plan.pieces.size()) {
        return;
    }
    const std::uint64_t end = at + old.size();
    ForEachPieceRecord(
        records, plan, at,
        [&](std::size_t, std::uint32_t offset, const std::uint8_t* data, std::size_t count,
            std::uint8_t value) {
            std::uint64_t from = std::max<std::uint64_t>(offset, at);
            const std::uint64_t to = std::min<std::uint64_t>(offset + count, end);
            while (from < to) {
                const std::uint64_t stop =
                    std::min(to, (from - at) / kIpsBlockSize * kIpsBlockSize + kIpsBlockSize + at);
                const std::size_t bit = block + static_cast<std::size_t>(from - at) / kIpsBlockSize;
                const std::uint8_t* const was = old.data() + (from - at);
                const auto size = static_cast<std::size_t>(stop - from);
                if (!changed[bit] &&
                    (data != nullptr ? std::memcmp(was, data + (from - offset), size) != 0
                                     : std::any_of(was, was + size, [value](std::uint8_t b) {
                                           return b != value;
                                       }))) {
                    changed[bit] = true;
                }
                from = stop;
            }
        });
}

std::uint64_t IpsResultLength(const IpsPlan& plan, std::uint64_t length) {
    return plan.newLength ? *plan.newLength : std::max(length, plan.end);
}

}  // namespace cartix
