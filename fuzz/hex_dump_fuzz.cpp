// The hex dump of arbitrary image contents, written to a real file and read back by a strict
// Intel HEX reader: a ROM that fills whole records must come back byte for byte, addresses in
// order and every checksum right, ending in the end-of-file record; one that ends inside a
// record must stop after that record's 9-character prefix, with the short read reported.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "fuzz_support.hpp"
#include "patch/hex_dump.hpp"

namespace {

using cartix::fuzzing::Require;
using cartix::fuzzing::ScratchDir;
using cartix::fuzzing::WriteWhole;

using Bytes = std::vector<std::uint8_t>;

std::string ReadWhole(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    Require(fd >= 0);
    struct stat info {};
    Require(fstat(fd, &info) == 0);
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    Require(pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    close(fd);
    return text;
}

int Digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    Require(c >= 'A' && c <= 'F');  // upper case only
    return c - 'A' + 10;
}

std::uint8_t Byte(std::string_view text, std::size_t at) {
    Require(at + 2 <= text.size());
    return static_cast<std::uint8_t>(Digit(text[at]) * 16 + Digit(text[at + 1]));
}

// Reads one record line (without its line end); returns its type and appends data records'
// bytes to `rom`, checking that each lands where the ROM so far ends.
int ReadRecord(std::string_view line, std::uint32_t& upper, Bytes& rom) {
    Require(line.size() >= 11 && line[0] == ':' && line.size() % 2 == 1);
    Bytes bytes;
    for (std::size_t at = 1; at < line.size(); at += 2) {
        bytes.push_back(Byte(line, at));
    }
    Require(bytes[0] == bytes.size() - 5);
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    Require(sum == 0);
    const std::uint32_t address = upper + (std::uint32_t{bytes[1]} << 8 | bytes[2]);
    switch (bytes[3]) {
        case 0x00:
            Require(bytes[0] == 16 && address == rom.size());
            rom.insert(rom.end(), bytes.begin() + 4, bytes.end() - 1);
            break;
        case 0x01:
            Require(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0);
            break;
        case 0x04:
            Require(bytes[0] == 2 && bytes[1] == 0 && bytes[2] == 0);
            upper = (std::uint32_t{bytes[4]} << 8 | bytes[5]) << 16;
            Require(upper == rom.size());  // given just where a new segment starts
            break;
        default:
            Require(false);
    }
    return bytes[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    const std::span<const std::uint8_t> image(data, size);
    const std::string inputName = ScratchDir() + "/image.gb";
    const std::string outputName = ScratchDir() + "/image.HEX";
    WriteWhole(inputName, image);

    PendingIoError = kNoError;
    {
        File input;
        File output;
        Require(input.Open(inputName, AccessMode::ReadOnly) == kNoError);
        Require(output.Create(outputName) == kNoError);
        WriteHexRecords(input, output);
        Defer(input.Close());
        Defer(output.Close());
    }
    const IoError error = TakeIoError();
    const std::string text = ReadWhole(outputName);

    Bytes rom;
    std::uint32_t upper = 0;
    std::size_t at = 0;
    bool ended = false;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            // Only an unfinished record may stand without a line end: its 9-character prefix.
            const std::string_view rest = std::string_view(text).substr(at);
            Require(rest.size() == 9 && rest.substr(0, 3) == ":10" && rest.substr(7) == "00");
            const std::uint32_t address =
                upper + (std::uint32_t{Byte(rest, 3)} << 8 | Byte(rest, 5));
            Require(address == rom.size());
            at = text.size();
            break;
        }
        Require(!ended);
        ended = ReadRecord(std::string_view(text).substr(at, end - at), upper, rom) == 0x01;
        at = end + 2;
    }

    const std::size_t whole = size - size % 16;
    Require(rom.size() == whole);
    Require(std::equal(rom.begin(), rom.end(), image.begin()));
    if (size % 16 == 0) {
        Require(error == kNoError && ended);
    } else {
        Require(error == kShortRead && !ended);
    }
    return 0;
}
