/*
 * Finds the publisher's name for a cartridge header by looking up a 16-bit key in one of two
 * constant tables. LicenseeName picks the table from the old licensee code and builds the key from
 * two header bytes; FindName then does a binary search that ends in a listed name or in that
 * table's fallback text. The search depends on rising keys, so the order of the rows is checked
 * while compiling. The returned views refer to string literals, which last as long as the program.
 */
#include "report/licensee.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "common/sorted_table.hpp"

namespace cartix {

namespace {

// One row of either table. The key is two bytes packed into 16 bits, but which two differs between
// the tables, so a key made for one must not be looked up in the other.
struct LicenseeEntry {
    std::uint16_t key;
    // Names need not be unique: Konami stands under the new codes 34, 54 and A4. Nor need
    // spellings agree between destinations, as with "Storm" for 0x075 and "STORM" for 0x175.
    std::string_view name;
};

// Makes the table key in the same way as LicenseeName makes it from the header bytes, so the two
// must stay in step: '0' and '1' are 0x30 and 0x31 and give 0x3031. The casts to an unsigned byte
// keep a negative char from setting the high bits of the key.
constexpr std::uint16_t PackNewCode(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(first) << 8 |
                                      static_cast<std::uint8_t>(second));
}

// As the old licensee code, this value says that the name is to be found by the two new-licensee
// bytes instead.
constexpr std::uint8_t kNewLicenseeMarker = 0x33;
// The two fallbacks are worded differently, so a report shows which table was searched without
// success.
constexpr std::string_view kNewFallback = "Not yet listed";
constexpr std::string_view kOldFallback = "Not yet in list";

// Keyed by the two new-licensee bytes exactly as stored (0x144 in the high byte), so case
// counts. Nine entries are the long-known ones; the others are the names the cartridge
// header standard gives for the remaining codes, since most colour-era images use the new code.
// Code 00 means "no licensee" and stays unlisted.
constexpr std::array<LicenseeEntry, 67> kNewLicenseeNames{{
    {PackNewCode('0', '1'), "Nintendo"},
    {PackNewCode('0', '8'), "Capcom"},
    {PackNewCode('1', '3'), "EA (Electronic Arts)"},
    {PackNewCode('1', '8'), "Hudson Soft"},
    {PackNewCode('1', '9'), "B-AI"},
    {PackNewCode('2', '0'), "KSS"},
    {PackNewCode('2', '2'), "Planning Office WADA"},
    {PackNewCode('2', '4'), "PCM Complete"},
    {PackNewCode('2', '5'), "San-X"},
    {PackNewCode('2', '8'), "Kemco"},
    {PackNewCode('2', '9'), "SETA Corporation"},
    {PackNewCode('3', '0'), "Viacom"},
    {PackNewCode('3', '1'), "Nintendo"},
    {PackNewCode('3', '2'), "Bandai"},
    {PackNewCode('3', '3'), "Ocean/Acclaim"},
    {PackNewCode('3', '4'), "Konami"},
    {PackNewCode('3', '5'), "HectorSoft"},
    {PackNewCode('3', '7'), "Taito"},
    {PackNewCode('3', '8'), "Hudson Soft"},
    {PackNewCode('3', '9'), "Telstar"},
    {PackNewCode('4', '1'), "Ubi Soft"},
    {PackNewCode('4', '2'), "Atlus"},
    {PackNewCode('4', '4'), "Malibu Interactive"},
    {PackNewCode('4', '6'), "Angel"},
    {PackNewCode('4', '7'), "Bullet-Proof Software"},
    {PackNewCode('4', '9'), "Irem"},
    {PackNewCode('4', 'S'), "Blue Byte"},
    {PackNewCode('5', '0'), "Absolute"},
    {PackNewCode('5', '1'), "Acclaim"},
    {PackNewCode('5', '2'), "Activision"},
    {PackNewCode('5', '3'), "Sammy USA Corporation"},
    {PackNewCode('5', '4'), "Konami"},
    {PackNewCode('5', '5'), "Hi Tech Expressions"},
    {PackNewCode('5', '6'), "LJN"},
    {PackNewCode('5', '7'), "Matchbox"},
    {PackNewCode('5', '8'), "Mattel"},
    {PackNewCode('5', '9'), "Milton Bradley Company"},
    {PackNewCode('5', 'D'), "Williams"},
    {PackNewCode('6', '0'), "Titus Interactive"},
    {PackNewCode('6', '1'), "Virgin Games Ltd."},
    {PackNewCode('6', '4'), "Lucasfilm Games"},
    {PackNewCode('6', '7'), "Ocean"},
    {PackNewCode('6', '9'), "EA (Electronic Arts)"},
    {PackNewCode('7', '0'), "Infogrames"},
    {PackNewCode('7', '1'), "Interplay"},
    {PackNewCode('7', '2'), "Broderbund"},
    {PackNewCode('7', '3'), "Sculptured Software"},
    {PackNewCode('7', '5'), "The Sales Curve"},
    {PackNewCode('7', '8'), "THQ"},
    {PackNewCode('7', '9'), "Accolade"},
    {PackNewCode('7', 'F'), "Kotobuki System"},
    {PackNewCode('8', '0'), "Misawa Entertainment"},
    {PackNewCode('8', '3'), "LOZC G."},
    {PackNewCode('8', '6'), "Tokuma Shoten"},
    {PackNewCode('8', '7'), "Tsukuda Original"},
    {PackNewCode('9', '1'), "Chunsoft Co."},
    {PackNewCode('9', '2'), "Video System"},
    {PackNewCode('9', '3'), "Ocean/Acclaim"},
    {PackNewCode('9', '5'), "Varie"},
    {PackNewCode('9', '6'), "Yonezawa/S'Pal"},
    {PackNewCode('9', '7'), "Kaneko"},
    {PackNewCode('9', '9'), "Pack-In-Video"},
    {PackNewCode('9', 'H'), "Bottom Up"},
    {PackNewCode('A', '4'), "Konami"},
    {PackNewCode('A', '7'), "Takara"},
    {PackNewCode('B', 'L'), "MTO"},
    {PackNewCode('D', 'K'), "Kodansha"},
}};

// Keyed by destination code * 256 + old licensee code.
constexpr std::array<LicenseeEntry, 186> kOldLicenseeNames{{
    {0x001, "Nintendo"},
    {0x005, "Zamuse"},
    {0x008, "Capcom"},
    {0x009, "HOT-B"},
    {0x00A, "Jaleco"},
    {0x00B, "Coconuts"},
    {0x012, "Gremlin Graphics"},
    {0x013, "Electronic Arts"},
    {0x018, "Hudson Soft"},
    {0x019, "Sheisha / Kousaka Koji"},
    {0x01A, "Yanoman"},
    {0x026, "Enix"},
    {0x029, "Seta"},
    {0x035, "Hect"},
    {0x03C, "Empire Software"},
    {0x03D, "Loriciel"},
    {0x03E, "Gremlin Graphics"},
    {0x040, "Seika Corp."},
    {0x041, "UBI Soft"},
    {0x047, "Spectrum Holobyte"},
    {0x049, "Irem"},
    {0x04D, "Malibu Games"},
    {0x04F, "US Gold"},
    {0x050, "Absolute Entertainment"},
    {0x051, "Acclaim"},
    {0x052, "Activision"},
    {0x053, "Sammy"},
    {0x054, "GameTek"},
    {0x055, "Hi-Tech Expressions"},
    {0x056, "LJN"},
    {0x05A, "Mindscape"},
    {0x05B, "Romstar"},
    {0x05D, "Tradewest"},
    {0x060, "Titus"},
    {0x061, "Virgin Games"},
    {0x067, "Ocean"},
    {0x069, "Electronic Arts"},
    {0x06E, "Elite"},
    {0x06F, "Electro Brain"},
    {0x070, "Infogrames"},
    {0x071, "Interplay"},
    {0x072, "JVC"},
    {0x073, "Sculptured Software"},
    {0x075, "Storm"},
    {0x078, "T*HQ"},
    {0x079, "Accolade"},
    {0x07A, "Triffix Entertainment"},
    {0x07C, "Microprose"},
    {0x07F, "Kemco"},
    {0x084, "Koei"},
    {0x088, "DATAM-Polystar"},
    {0x08B, "Bullet-Proof Software"},
    {0x08C, "Vic Tokai"},
    {0x08F, "I'Max"},
    {0x095, "Varie"},
    {0x097, "Kaneco"},
    {0x099, "Pack-In-Video"},
    {0x09A, "Nihon Bussan"},
    {0x09B, "Tecmo"},
    {0x09C, "Imagineer"},
    {0x0A4, "Konami"},
    {0x0A6, "Kawada"},
    {0x0A7, "Takara"},
    {0x0A9, "Technos"},
    {0x0AA, "JVC"},
    {0x0AC, "Toei Animation"},
    {0x0AD, "Toho Co."},
    {0x0AF, "Namcot"},
    {0x0B1, "ASCII Corp."},
    {0x0B2, "Bandai"},
    {0x0B4, "Enix"},
    {0x0B6, "HAL Laboratories"},
    {0x0B7, "SNK"},
    {0x0BA, "Culture Brain"},
    {0x0BB, "Sunsoft"},
    {0x0BD, "Sony Imagesoft"},
    {0x0BF, "Sammy"},
    {0x0C0, "Taito"},
    {0x0C2, "Kemco"},
    {0x0C3, "Square Soft"},
    {0x0C4, "Onion Software"},
    {0x0C5, "Data East"},
    {0x0C6, "Tonkin House"},
    {0x0C7, "Ocean"},
    {0x0C8, "Koei"},
    {0x0CA, "Konami"},
    {0x0CB, "VAP"},
    {0x0CC, "USE"},
    {0x0CD, "Meldac"},
    {0x0CE, "Pony Canyon"},
    {0x0CF, "Namco"},
    {0x0D0, "Taito"},
    {0x0D1, "Sofel"},
    {0x0D2, "Quest"},
    {0x0D3, "Sigma Enterprises"},
    {0x0D4, "ASK Kodansha"},
    {0x0D6, "Naxat"},
    {0x0D7, "Copia System"},
    {0x0D8, "Capcom"},
    {0x0D9, "Banpresto"},
    {0x0DA, "Tomy"},
    {0x0DB, "Hiro"},
    {0x0DD, "NCS"},
    {0x0DE, "Human"},
    {0x0DF, "Hi-Tech Expressions"},
    {0x0E0, "Jaleco"},
    {0x0E2, "Yutaka"},
    {0x0E3, "Varie"},
    {0x0E5, "Epoch"},
    {0x0E7, "Athena"},
    {0x0E8, "Asmik"},
    {0x0E9, "Natsume"},
    {0x0EA, "King"},
    {0x0EB, "Atlus"},
    {0x0EC, "Epic / Sony Records"},
    {0x0EE, "IGS"},
    {0x0F0, "A Wave Inc"},
    {0x0F3, "Beam Software"},
    {0x0F8, "Jaleco"},
    {0x0FF, "Hudson Soft"},

    // Destination code 0x01.
    {0x101, "Nintendo"},
    {0x108, "Capcom"},
    {0x10A, "Jaleco"},
    {0x118, "Hudson Soft"},
    {0x135, "Hect"},
    {0x13C, "Empire Software"},
    {0x13E, "Gremlin Graphics"},
    {0x141, "UBI Soft"},
    {0x147, "Spectrum Holobyte"},
    {0x149, "Irem"},
    {0x14D, "Malibu Games"},
    {0x14F, "US Gold"},
    {0x150, "Absolute Entertainment"},
    {0x151, "Acclaim"},
    {0x152, "Activision"},
    {0x154, "GameTek"},
    {0x155, "Hi-Tech Expressions"},
    {0x156, "LJN"},
    {0x15A, "Mindscape"},
    {0x15B, "Romstar"},
    {0x15C, "Taxan"},
    {0x15D, "Tradewest"},
    {0x160, "Titus"},
    {0x161, "Virgin Games"},
    {0x167, "Ocean"},
    {0x169, "Electronic Arts"},
    {0x16E, "Elite"},
    {0x16F, "Electro Brain"},
    {0x170, "Infogrames"},
    {0x171, "Interplay"},
    {0x172, "JVC"},
    {0x173, "Sculptured Software"},
    {0x175, "STORM"},
    {0x178, "T*HQ"},
    {0x179, "Accolade"},
    {0x17A, "Triffix Entertainment"},
    {0x17C, "Microprose"},
    {0x17F, "Kemco"},
    {0x18B, "Bullet-Proof Software"},
    {0x18C, "Vic Tokai"},
    {0x19B, "Tecmo"},
    {0x19C, "Imagineer"},
    {0x1A4, "Konami"},
    {0x1AC, "Toei Animation"},
    {0x1AF, "Namcot"},
    {0x1B1, "ASCII"},
    {0x1B2, "Bandai"},
    {0x1B6, "HAL Laboratories"},
    {0x1B7, "SNK"},
    {0x1BA, "Culture Brain"},
    {0x1BB, "Sunsoft"},
    {0x1BD, "Sony Imagesoft"},
    {0x1BF, "Sammy Corp."},
    {0x1C0, "Taito"},
    {0x1C2, "Kemco"},
    {0x1C3, "Square Soft"},
    {0x1C5, "Data East"},
    {0x1CA, "Konami"},
    {0x1CB, "VAP"},
    {0x1CD, "Meldac"},
    {0x1CE, "Pony Canyon"},
    {0x1D1, "Sofel"},
    {0x1D9, "Banpresto"},
    {0x1E8, "Asmik"},
    {0x1E9, "Natsume"},
    {0x1EB, "Atlus"},
}};

// Old-code keys live under destination 0x00 or 0x01 only, and never use the
// marker that switches to the new-licensee table.
constexpr bool HasOnlyPlainOldKeys() {
    // A row with the marker as its low byte, such as 0x133, could not be reached, because
    // LicenseeName goes to the other table before it forms an old key.
    for (const auto& entry : kOldLicenseeNames) {
        if ((entry.key >> 8) > 0x01 || (entry.key & 0xFF) == kNewLicenseeMarker) {
            return false;
        }
    }
    return true;
}

// The row counts are also part of the array types, so a new row needs the number raised in the
// declaration and here; more rows than the declared number do not compile.
static_assert(kNewLicenseeNames.size() == 67);
static_assert(kOldLicenseeNames.size() == 186);
constexpr auto kKey = [](const LicenseeEntry& entry) { return entry.key; };
// Rising order here is that of the packed bytes. Digits come before capital letters in ASCII, so
// '9','H' (0x3948) stands before 'A','4' (0x4134), and '4','S' (0x3453) after '4','9' (0x3439).
static_assert(KeysRise(kNewLicenseeNames, kKey));
// Since the destination is the high byte, the rows for destination 0x01 follow all those for 0x00.
static_assert(KeysRise(kOldLicenseeNames, kKey));
static_assert(HasOnlyPlainOldKeys());

std::string_view FindName(std::span<const LicenseeEntry> table, std::uint16_t key,
                          std::string_view fallback) {
    // Finds the first row whose key is not below the one sought, which is either the match or the
    // place where it would stand.
    const auto it =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const LicenseeEntry& entry, std::uint16_t k) { return entry.key < k; });
    // The end is tested first, as a key above the last row has no row to compare. Key 0x002 in the
    // old table lands on 0x005, which is not equal, so the fallback is returned.
    return (it != table.end() && it->key == key) ? it->name : fallback;
}

}  // namespace

std::string_view LicenseeName(std::uint8_t newCodeFirst, std::uint8_t newCodeSecond,
                              std::uint8_t destination, std::uint8_t oldCode) {
    // The new code counts only under the marker; with another old code its two bytes are ignored,
    // and under the marker the destination is.
    if (oldCode == kNewLicenseeMarker) {
        // Bytes 0x30 and 0x31 give 0x3031, the key of '0','1'. Two zero bytes give key 0, which is
        // not listed and leads to the fallback.
        const auto key = static_cast<std::uint16_t>(newCodeFirst << 8 | newCodeSecond);
        return FindName(kNewLicenseeNames, key, kNewFallback);
    }
    // Destination 0x01 with old code 0x5C gives 0x15C, which is Taxan; destination 0x00 with the
    // same code gives 0x05C, which has no row. A destination above 0x01 gives a key beyond the
    // last row, so its result is the fallback whatever the old code.
    const auto key = static_cast<std::uint16_t>(destination << 8 | oldCode);
    return FindName(kOldLicenseeNames, key, kOldFallback);
}

}  // namespace cartix
