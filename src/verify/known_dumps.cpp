#include "verify/known_dumps.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace cartix {

namespace {

#include "verify/known_dumps_table.inc"

bool BySha1(const KnownDump& a, const KnownDump& b) {
    return a.sha1 < b.sha1;
}

// The index's order: CRC32, then size, then the row itself, so that the order is one.
struct ByCrc {
    std::span<const KnownDump> dumps;
    auto Key(std::uint32_t row) const { return std::tuple(dumps[row].crc32, dumps[row].size); }
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        return std::tuple(Key(a), a) < std::tuple(Key(b), b);
    }
};

constexpr DumpTable kBuiltIn = {"built-in table", kKnownDumps, kKnownDumpsByCrc, kKnownDumpNames,
                                kKnownDumpLists};

constexpr bool IsSortedTable(const DumpTable& table) {
    for (std::size_t i = 1; i < table.bySha1.size(); ++i) {
        if (table.bySha1[i].sha1 < table.bySha1[i - 1].sha1) {
            return false;
        }
    }
    return true;
}
static_assert(IsSortedTable(kBuiltIn));

}  // namespace

const DumpTable& BuiltInDumps() {
    return kBuiltIn;
}

OwnedDumpTable MakeDumpTable(std::span<const ListedDump> listed, std::string_view source) {
    OwnedDumpTable table;
    table.source = source;
    table.dumps.reserve(listed.size());
    for (const ListedDump& dump : listed) {
        table.dumps.push_back(
            {dump.sha1, dump.crc32, dump.size, static_cast<std::uint32_t>(table.names.size()),
             static_cast<std::uint16_t>(std::min<std::size_t>(dump.name.size(), 0xFFFF)), 0,
             dump.badDump});
        table.names.append(dump.name, 0, table.dumps.back().nameSize);
    }
    std::stable_sort(table.dumps.begin(), table.dumps.end(), BySha1);
    table.byCrc.resize(table.dumps.size());
    std::iota(table.byCrc.begin(), table.byCrc.end(), 0);
    std::sort(table.byCrc.begin(), table.byCrc.end(), ByCrc{table.dumps});
    return table;
}

bool IsSorted(const DumpTable& table) {
    return IsSortedTable(table) && table.byCrc.size() == table.bySha1.size() &&
           std::is_sorted(table.byCrc.begin(), table.byCrc.end(), ByCrc{table.bySha1});
}

Sha1Words ToSha1Words(const std::array<std::uint8_t, 20>& digest) {
    Sha1Words words{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        words[i / 4] = words[i / 4] << 8 | digest[i];
    }
    return words;
}

const KnownDump* FindDump(const DumpTable& table, const DumpHashes& hashes) {
    const Sha1Words sha1 = ToSha1Words(hashes.sha1);
    const auto row = std::lower_bound(
        table.bySha1.begin(), table.bySha1.end(), sha1,
        [](const KnownDump& dump, const Sha1Words& key) { return dump.sha1 < key; });
    if (row != table.bySha1.end() && row->sha1 == sha1) {
        return &*row;
    }
    const auto key = std::tuple(hashes.crc32, static_cast<std::uint64_t>(hashes.size));
    const auto keyOf = [&](std::uint32_t at) {
        return std::tuple(table.bySha1[at].crc32, std::uint64_t{table.bySha1[at].size});
    };
    auto at = std::lower_bound(table.byCrc.begin(), table.byCrc.end(), key,
                               [&](std::uint32_t a, const auto& k) { return keyOf(a) < k; });
    for (; at != table.byCrc.end() && keyOf(*at) == key; ++at) {
        if (table.bySha1[*at].sha1 == Sha1Words{}) {
            return &table.bySha1[*at];
        }
    }
    return nullptr;
}

std::string_view DumpName(const DumpTable& table, const KnownDump& dump) {
    return table.names.substr(dump.nameAt, dump.nameSize);
}

std::string_view DumpList(const DumpTable& table, const KnownDump& dump) {
    return dump.list < table.lists.size() ? table.lists[dump.list] : std::string_view();
}

}  // namespace cartix
