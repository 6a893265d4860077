/*
 * Builds tables of dumps and finds a dump in them by its hashes. Rows are sorted by SHA-1, and a
 * separate index of row numbers is sorted by CRC32 and size, so both lookups are binary searches.
 * A table filled through AddDump must go through SortDumpTable before its view is searched, since
 * the index holds row positions. The built-in table skips those steps and has its row order
 * checked at compile time.
 */
#include "verify/known_dumps.hpp"

#include <algorithm>
#include <tuple>

namespace cartix {

namespace {

#include "verify/known_dumps_table.inc"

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
    // Starts at 1, so a table of no rows or one row passes; equal neighbours pass too.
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

void AddDump(OwnedDumpTable& table, std::string_view name, std::uint32_t crc32, std::uint32_t size,
             const Sha1Words& sha1, bool badDump) {
    const auto nameSize = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
    // The name's offset is the size of the shared text before the append, so the row must be
    // pushed first.
    table.dumps.push_back(
        {sha1, crc32, size, static_cast<std::uint32_t>(table.names.size()), nameSize, 0, badDump});
    table.names.append(name.substr(0, nameSize));
}

void SortDumpTable(OwnedDumpTable& table) {
    // Rows of one SHA-1 keep the order of the list: the first listed is the one found.
    std::sort(table.dumps.begin(), table.dumps.end(), [](const KnownDump& a, const KnownDump& b) {
        // std::sort is not stable, so nameAt, which grows as names are appended, stands in for the
        // list order.
        return std::tie(a.sha1, a.nameAt) < std::tie(b.sha1, b.nameAt);
    });
    // Sorted as keys side by side, not through the rows: a third of the time for a large DAT.
    std::vector<std::array<std::uint32_t, 3>> keys(table.dumps.size());
    for (std::uint32_t row = 0; row < keys.size(); ++row) {
        // The row number comes last, which breaks ties just as ByCrc does.
        keys[row] = {table.dumps[row].crc32, table.dumps[row].size, row};
    }
    std::sort(keys.begin(), keys.end());
    table.byCrc.resize(keys.size());
    std::transform(keys.begin(), keys.end(), table.byCrc.begin(),
                   [](const std::array<std::uint32_t, 3>& key) { return key[2]; });
}

OwnedDumpTable MakeDumpTable(std::span<const ListedDump> listed, std::string_view source) {
    OwnedDumpTable table;
    table.source = source;
    table.dumps.reserve(listed.size());
    for (const ListedDump& dump : listed) {
        AddDump(table, dump.name, dump.crc32, dump.size, dump.sha1, dump.badDump);
    }
    SortDumpTable(table);
    return table;
}

bool IsSorted(const DumpTable& table) {
    return IsSortedTable(table) && table.byCrc.size() == table.bySha1.size() &&
           std::is_sorted(table.byCrc.begin(), table.byCrc.end(), ByCrc{table.bySha1});
}

Sha1Words ToSha1Words(const std::array<std::uint8_t, 20>& digest) {
    Sha1Words words{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Bytes 12 34 56 78 (hex) become the word 0x12345678.
        words[i / 4] = words[i / 4] << 8 | digest[i];
    }
    return words;
}

const KnownDump* FindDump(const DumpTable& table, const DumpHashes& hashes) {
    const Sha1Words sha1 = ToSha1Words(hashes.sha1);
    // The first row not below the key, so of several equal rows the first is returned.
    const auto row = std::lower_bound(
        table.bySha1.begin(), table.bySha1.end(), sha1,
        [](const KnownDump& dump, const Sha1Words& key) { return dump.sha1 < key; });
    if (row != table.bySha1.end() && row->sha1 == sha1) {
        return &*row;
    }
    // Compared in 64 bits: a size of 2^32 + 5 must not match a row of size 5.
    const auto key = std::tuple(hashes.crc32, static_cast<std::uint64_t>(hashes.size));
    const auto keyOf = [&](std::uint32_t at) {
        return std::tuple(table.bySha1[at].crc32, std::uint64_t{table.bySha1[at].size});
    };
    auto at = std::lower_bound(table.byCrc.begin(), table.byCrc.end(), key,
                               [&](std::uint32_t a, const auto& k) { return keyOf(a) < k; });
    // Several rows may share a CRC32 and size, so the walk passes those with a SHA-1 until one
    // without is found.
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
    // A view of an OwnedDumpTable has no lists, so its rows, with list 0, give an empty name.
    return dump.list < table.lists.size() ? table.lists[dump.list] : std::string_view();
}

}  // namespace cartix
