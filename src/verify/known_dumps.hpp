#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "verify/dump_hashes.hpp"

namespace cartix {

// A SHA-1 as five words, first byte highest: compared as words, it sorts as its bytes do.
using Sha1Words = std::array<std::uint32_t, 5>;

// One known dump of a list: its hashes, its name (a piece of the table's names) and list.
// A list that gives no SHA-1 leaves it zero; such a dump is found by CRC32 and size alone.
struct KnownDump {
    Sha1Words sha1;
    std::uint32_t crc32;
    std::uint32_t size;
    std::uint32_t nameAt;
    std::uint16_t nameSize;
    std::uint8_t list;
    bool badDump;
};

// A table of known dumps: sorted by SHA-1, with an index sorted by CRC32 and size. The
// built-in table and a DAT file's are looked up alike, and a test can make its own.
struct DumpTable {
    // What the report names as the table: "built-in table", or the DAT file's name.
    std::string_view source;
    std::span<const KnownDump> bySha1;
    std::span<const std::uint32_t> byCrc;
    std::string_view names;
    // The name of each list in the table, for the report (none for a DAT file's one list).
    std::span<const std::string_view> lists;
};

// The table the program carries, made from the Game Boy and Game Boy Color software lists.
const DumpTable& BuiltInDumps();

// A dump as a list gives it, before it goes into a table.
struct ListedDump {
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint32_t size = 0;
    Sha1Words sha1{};
    bool badDump = false;
};

// A table made at run time (a DAT file's, a test's), and the view of it.
struct OwnedDumpTable {
    std::vector<KnownDump> dumps;
    std::vector<std::uint32_t> byCrc;
    std::string names;
    std::string source;

    DumpTable View() const { return {source, dumps, byCrc, names, {}}; }
};
OwnedDumpTable MakeDumpTable(std::span<const ListedDump> listed, std::string_view source);

// The two steps of MakeDumpTable, for a reader that has no list to give: adds a dump (a name
// longer than 65535 bytes is cut), then, after the last, sorts the table and makes its index.
void AddDump(OwnedDumpTable& table, std::string_view name, std::uint32_t crc32, std::uint32_t size,
             const Sha1Words& sha1, bool badDump);
void SortDumpTable(OwnedDumpTable& table);

// True when the table's rows are in order by SHA-1 and its index in order by CRC32 and size.
bool IsSorted(const DumpTable& table);

Sha1Words ToSha1Words(const std::array<std::uint8_t, 20>& digest);

// The dump with these hashes: by SHA-1, else by CRC32 and size among the dumps whose list gives
// no SHA-1 (where it gives one, a CRC32 that matches alone is a collision). nullptr for none.
const KnownDump* FindDump(const DumpTable& table, const DumpHashes& hashes);

std::string_view DumpName(const DumpTable& table, const KnownDump& dump);
std::string_view DumpList(const DumpTable& table, const KnownDump& dump);

}  // namespace cartix
