// The IPS command's pure steps, checked against a plain in-memory model of the same rules: the
// plan must find a patch whole exactly when the model does; for a whole patch, the pages it
// names, taken from the target and written by the records, must hold the model's bytes, and the
// writes that the command makes of them, applied to the target with its length set between the
// writes past its end and those inside, must leave the model's target, contents and length.
//
// Input: one byte choosing the target's starting length, then the patch after its magic.
//
// The model and the target are kept in pages, and only the pages written to, so a record far
// out (toward 16 MB) or a large new length costs about as little as a near one.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "ips_model.hpp"
#include "patch/change.hpp"
#include "patch/ips.hpp"

namespace {

using cartix::fixtures::IpsModel;
using cartix::fixtures::kPageSize;
using cartix::fixtures::SparseTarget;
using cartix::fuzzing::Require;

using Bytes = std::vector<std::uint8_t>;

// The byte at `at` of a target kept in pages (zero where no page is kept).
std::uint8_t ByteAt(const SparseTarget& target, std::uint64_t at) {
    const auto page = target.Pages().find(at / kPageSize);
    return page == target.Pages().end() ? 0 : page->second[at % kPageSize];
}

// True when both hold the same length and bytes.
bool SameTarget(const SparseTarget& a, const SparseTarget& b) {
    if (a.Length() != b.Length()) {
        return false;
    }
    for (const SparseTarget* side : {&a, &b}) {
        for (const auto& [index, page] : side->Pages()) {
            for (std::uint64_t at = index * kPageSize;
                 at < std::min<std::uint64_t>((index + 1) * kPageSize, a.Length()); ++at) {
                if (ByteAt(a, at) != ByteAt(b, at)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    if (size == 0) {
        return 0;
    }
    Bytes start(std::size_t{data[0]} * 37);
    for (std::size_t i = 0; i < start.size(); ++i) {
        start[i] = static_cast<std::uint8_t>(i * 13 + 7);
    }
    const std::span<const std::uint8_t> records(data + 1, size - 1);
    SparseTarget expected(start);
    const bool whole = IpsModel(records, expected);

    const IpsPlan plan = PlanIpsRecords(records);
    Require(plan.whole == whole);
    if (!whole) {
        return 0;
    }
    // As the command does it: the pages as they are, a piece at a time with the changes the
    // records make there found; the new bytes made a piece at a time as they are written.
    Bytes before(IpsPagesSize(plan));
    std::vector<bool> changed(before.size() / kIpsBlockSize);
    std::vector<TargetStretch> stretches;
    const std::uint64_t length = IpsResultLength(plan, start.size());
    Require(length == expected.Length());
    std::size_t at = 0;
    for (const IpsPageRun& run : plan.runs) {
        Require(run.count > 0);
        const std::uint64_t first = run.first * kIpsPageSize;
        const auto runSize = static_cast<std::size_t>(run.count * kIpsPageSize);
        for (std::size_t i = 0; i < runSize; ++i) {
            before[at + i] = first + i < start.size() ? start[first + i] : 0;
        }
        for (std::uint64_t from = first; from < first + runSize;) {
            const std::uint64_t to = std::min<std::uint64_t>(
                first + runSize, (from / kIpsPieceSize + 1) * kIpsPieceSize);
            const std::size_t offset = at + static_cast<std::size_t>(from - first);
            FindIpsChanges(records, plan, from,
                           std::span(before).subspan(offset, static_cast<std::size_t>(to - from)),
                           changed, offset / kIpsBlockSize);
            from = to;
        }
        const auto held = [&](std::uint64_t end) {
            return static_cast<std::size_t>(
                std::min<std::uint64_t>(runSize, end > first ? end - first : 0));
        };
        stretches.push_back({first, std::span(before).subspan(at, held(start.size())), held(length),
                             at / kIpsBlockSize});
        at += runSize;
    }
    Bytes room(kIpsPieceSize);
    const NewBytes newBytes = {[&](std::uint64_t from, std::span<const std::uint8_t> old,
                                   std::size_t count, std::span<std::uint8_t> into) {
                                   const std::span<std::uint8_t> bytes = into.first(count);
                                   std::copy(old.begin(), old.end(), bytes.begin());
                                   std::fill(bytes.begin() + static_cast<long>(old.size()),
                                             bytes.end(), 0);
                                   WriteIpsRecords(records, plan, from, bytes);
                                   return std::span<const std::uint8_t>(bytes);
                               },
                               room, &changed, kIpsBlockSize};
    const ChangeWrites writes = PlanChangeWrites(stretches, newBytes);
    SparseTarget file(start);
    const auto put = [&](const ChangeWrite& write) {
        ForEachNewPiece(stretches[write.stretch], newBytes, write.at, write.size,
                        [&](std::uint64_t from, std::span<const std::uint8_t> bytes) {
                            file.Put(from, bytes);
                            return true;
                        });
    };
    for (const ChangeWrite& write : writes.past) {
        Require(write.at >= start.size() && write.before.empty());
        put(write);
    }
    if (length > start.size()) {
        file.Resize(length);
    }
    for (const ChangeWrite& write : writes.inside) {
        Require(write.at + write.size <= std::min<std::uint64_t>(start.size(), length));
        Require(write.before.size() == write.size);
        put(write);
    }
    file.Resize(length);
    Require(SameTarget(file, expected));
    return 0;
}
