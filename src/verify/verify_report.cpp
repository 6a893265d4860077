/*
 * Turns a finished Verification into the text lines of the report, without printing or hashing
 * anything itself. The hashes and header checks always come first, then an overdump if there is
 * one, then the verdict. An unknown dump ends the list early, with the name of the table searched;
 * a known one goes on to its release, its list and, if the plain ROM did not match, the form that
 * did. The small functions above the report each word one value.
 */
#include "verify/verify_report.hpp"

#include <span>
#include <string_view>

#include "common/hex.hpp"
#include "report/report_line.hpp"

namespace cartix {

namespace {

constexpr std::string_view kCrc32Label = "CRC32";
constexpr std::string_view kMd5Label = "MD5";
constexpr std::string_view kSha1Label = "SHA-1";
constexpr std::string_view kSha256Label = "SHA-256";
constexpr std::string_view kLogoLabel = "Nintendo logo";
constexpr std::string_view kOverdumpLabel = "Overdump";
constexpr std::string_view kVerdictLabel = "Verdict";
constexpr std::string_view kReleaseLabel = "Release";
constexpr std::string_view kListedLabel = "Listed in";
constexpr std::string_view kLookedUpLabel = "Looked up in";
constexpr std::string_view kFoundByLabel = "Found by";

constexpr std::string_view kCorrect = "Correct";

// Writes the bytes in the order they are stored, the usual way to print a digest.
std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += ByteToHex(byte);
    }
    return text;
}

// The upper half is written first, and the second cast keeps the lower 16 bits: 0x1234ABCD is
// written as 1234 and then ABCD.
std::string Crc32Text(std::uint32_t crc) {
    return WordToHex(static_cast<std::uint16_t>(crc >> 16)) +
           WordToHex(static_cast<std::uint16_t>(crc));
}

// Follows the same size rule as Verification::HeaderRight. The two must change together, or the
// report could call a size correct while the exit status calls the header wrong.
std::string RomSizeState(const Verification& v, std::uint64_t romLength) {
    const std::string holds = "the file holds " + SizeText(romLength);
    if (!v.romSize) {
        return "Wrong, the code is no size, " + holds;
    }
    if (*v.romSize == romLength ||
        (v.overdump != Overdump::None && v.overdump != Overdump::Other)) {
        return std::string(kCorrect);
    }
    // With a header size of 32768 and a ROM of 40000 bytes of no known pattern, this gives "Wrong,
    // the header says 32KByte, the file holds 40000 bytes".
    return "Wrong, the header says " + SizeText(*v.romSize) + ", " + holds;
}

// The texts end in a space because the caller appends the size. None and Other give an empty text,
// and the caller leaves them out beforehand.
std::string_view OverdumpText(Overdump overdump) {
    switch (overdump) {
        case Overdump::Repeats:
            return "Yes, the ROM repeated after ";
        case Overdump::ZeroFill:
            return "Yes, $00 filler after ";
        case Overdump::OnesFill:
            return "Yes, $FF filler after ";
        default:
            return "";
    }
}

std::string FoundByText(const Verification& v) {
    switch (v.foundBy) {
        case FoundBy::TrimmedRom:
            // romSize can be read here because VerifyDump tries the trimmed form only when the
            // header's code gave a size.
            return "the ROM trimmed to " + SizeText(*v.romSize);
        case FoundBy::HeaderKept:
            return "the file with its copier header";
        case FoundBy::HeaderAdded:
            return "the file with a copier header added";
        case FoundBy::HeaderRemoved:
            return "the file without its first 512 bytes";
        default:
            return "";
    }
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    // Units are used only for exact multiples, so no length is rounded: 2097152 gives "2MByte",
    // 1572864 gives "1536KByte" and 1025 gives "1025 bytes".
    if (bytes >= kKilo * kKilo && bytes % (kKilo * kKilo) == 0) {
        return std::to_string(bytes / (kKilo * kKilo)) + "MByte";
    }
    // Zero is a multiple of 1024 too; the second test sends it on to be written as "0 bytes".
    if (bytes % kKilo == 0 && bytes > 0) {
        return std::to_string(bytes / kKilo) + "KByte";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::vector<std::string> VerificationReportLines(const Verification& v, const DumpTable& table,
                                                 std::uint64_t romLength) {
    std::vector<std::string> lines;
    lines.push_back(ReportLine(kCrc32Label, Crc32Text(v.hashes.crc32)));
    lines.push_back(ReportLine(kMd5Label, HexText(v.hashes.md5)));
    lines.push_back(ReportLine(kSha1Label, HexText(v.hashes.sha1)));
    lines.push_back(ReportLine(kSha256Label, HexText(v.hashes.sha256)));
    // The probe has refused every file whose logo differs.
    lines.push_back(ReportLine(kLogoLabel, kCorrect));
    lines.push_back(
        ReportLine(kComplementLabel, v.storedComplement == v.complement
                                         ? std::string(kCorrect)
                                         : "Wrong, should be $" + ByteToHex(v.complement)));
    lines.push_back(ReportLine(kChecksumLabel, v.storedChecksum == v.checksum
                                                   ? std::string(kCorrect)
                                                   : "Wrong, should be $" + WordToHex(v.checksum)));
    lines.push_back(ReportLine(kRomSizeLabel, RomSizeState(v, romLength)));
    // The two kinds left out are also the ones for which romSize may be empty or not believed, so
    // it can be read below.
    if (v.overdump != Overdump::None && v.overdump != Overdump::Other) {
        lines.push_back(ReportLine(kOverdumpLabel,
                                   std::string(OverdumpText(v.overdump)) + SizeText(*v.romSize)));
    }
    // Returns here because all the lines after this read the dump through v.found.
    if (v.found == nullptr) {
        lines.push_back(ReportLine(kVerdictLabel, "not known"));
        lines.push_back(ReportLine(kLookedUpLabel, table.source));
        return lines;
    }
    lines.push_back(ReportLine(kVerdictLabel, v.found->badDump ? "Known bad dump" : "Known dump"));
    lines.push_back(ReportLine(kReleaseLabel, DumpName(table, *v.found)));
    std::string listed(table.source);
    // The list's name is added only when the table gives one; otherwise the source stands alone.
    if (const std::string_view list = DumpList(table, *v.found); !list.empty()) {
        listed.append(", ").append(list).append(" list");
    }
    lines.push_back(ReportLine(kListedLabel, listed));
    // A match on the ROM as it stands needs no explanation, and FoundByText would give an empty
    // text for it.
    if (v.foundBy != FoundBy::Rom) {
        lines.push_back(ReportLine(kFoundByLabel, FoundByText(v)));
    }
    return lines;
}

}  // namespace cartix
