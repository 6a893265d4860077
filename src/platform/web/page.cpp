// What the page shows beside the report of an image, computed by the core: the file's CRC-32,
// MD5, SHA-1 and SHA-256, and the two header checksums, each as stored and as it should be; and V's
// four hashes and verdict. The page calls these on the file's bytes before the program runs.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "checksum/checksums.hpp"
#include "common/hex.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"
#include "verify/dump_hashes.hpp"
#include "verify/known_dumps.hpp"
#include "verify/verification.hpp"
#include "verify/verify_report.hpp"

namespace {

using namespace cartix;

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += ByteToHex(byte);
    }
    return text;
}

}  // namespace

// The facts as one line of fields separated by blanks: the CRC-32, the MD5, the SHA-1 and the
// SHA-256 of the file, then, for a Game Boy image whose header is whole, the complement checksum as
// stored and as computed, and the global checksum as stored and as computed.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cartix_file_facts(const std::uint8_t* data,
                                                              std::size_t size) {
    static std::string facts;
    const std::span<const std::uint8_t> file(data, size);
    const DumpHashes hashes = HashDump(file);
    facts = WordToHex(static_cast<std::uint16_t>(hashes.crc32 >> 16)) +
            WordToHex(static_cast<std::uint16_t>(hashes.crc32)) + " " + Hex(hashes.md5) + " " +
            Hex(hashes.sha1) + " " + Hex(hashes.sha256);
    const std::uint32_t bias = HeaderBias(HasSmartCardHeader(size));
    if (size < bias + CartridgeHeader::kEnd ||
        !IsNintendoLogo(file.subspan(bias + CartridgeHeader::kLogo, CartridgeHeader::kLogoSize))) {
        return facts.c_str();
    }
    const std::span<const std::uint8_t> rom = file.subspan(bias);
    facts +=
        " " + ByteToHex(rom[CartridgeHeader::kComplementChecksum]) + " " +
        ByteToHex(ComplementChecksum(rom.subspan(CartridgeHeader::kTitle, kComplementedSize))) +
        " " +
        WordToHex(
            StoredChecksum(rom[CartridgeHeader::kChecksum], rom[CartridgeHeader::kChecksum + 1])) +
        " " + WordToHex(GlobalChecksum(rom));
    return facts.c_str();
}

// V's report for the page, from the same code as the command: the lines from the CRC32 of the
// ROM (copier header left out) to the verdict against the built-in table, each ended by a line
// feed; nothing for a file that is no Game Boy image with a whole header.
extern "C" EMSCRIPTEN_KEEPALIVE const char* cartix_dump_facts(const std::uint8_t* data,
                                                              std::size_t size) {
    static std::string facts;
    facts.clear();
    const std::span<const std::uint8_t> file(data, size);
    const bool headerPresent = HasSmartCardHeader(size);
    const std::uint32_t bias = HeaderBias(headerPresent);
    if (size < bias + CartridgeHeader::kEnd ||
        !IsNintendoLogo(file.subspan(bias + CartridgeHeader::kLogo, CartridgeHeader::kLogoSize))) {
        return facts.c_str();
    }
    const Verification verification = VerifyDump(file, headerPresent, BuiltInDumps());
    for (const std::string& line :
         VerificationReportLines(verification, BuiltInDumps(), size - bias)) {
        facts += line;
        facts += '\n';
    }
    return facts.c_str();
}
