/*
 * Builds Game Boy test images in memory and moves bytes between vectors and files. The setters
 * edit one stored ROM or record a request, and return the builder so that calls chain; edits apply
 * in call order, so a later one overwrites an earlier one. Checksums and the copier header go only
 * into the copies that Rom and Build return, so the builder can be changed and built again.
 */
#include "image_builder.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cartix::fixtures {

namespace {

constexpr std::uint8_t kLogo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

void PutLogo(Bytes& rom) {
    // The second test lets a ROM that ends before or inside the logo area take only the bytes that
    // fit.
    for (std::size_t i = 0; i < sizeof kLogo && 0x104 + i < rom.size(); ++i) {
        rom[0x104 + i] = kLogo[i];
    }
}

}  // namespace

ImageBuilder::ImageBuilder(std::size_t romSize) : rom_(romSize, 0) {
    PutLogo(rom_);
}

ImageBuilder& ImageBuilder::Title(std::string_view title) {
    for (std::size_t i = 0; i < title.size() && i < 16; ++i) {
        Set(0x134 + i, static_cast<std::uint8_t>(title[i]));
    }
    return *this;
}

ImageBuilder& ImageBuilder::Set(std::size_t romOffset, std::uint8_t value) {
    if (romOffset >= rom_.size()) {
        throw std::out_of_range("ImageBuilder::Set past the ROM");
    }
    rom_[romOffset] = value;
    return *this;
}

ImageBuilder& ImageBuilder::Fill(std::size_t romOffset, std::size_t count, std::uint8_t value) {
    for (std::size_t i = 0; i < count; ++i) {
        Set(romOffset + i, value);
    }
    return *this;
}

ImageBuilder& ImageBuilder::Pattern() {
    for (std::size_t i = 0; i < rom_.size(); ++i) {
        // The page number is added because i * 7 alone repeats every 256 bytes: offset 0 gives
        // 0x00 and offset 0x100 gives 0x01.
        rom_[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xFF);
    }
    PutLogo(rom_);
    return *this;
}

ImageBuilder& ImageBuilder::BreakLogo() {
    return Set(0x133, 0x00);
}

ImageBuilder& ImageBuilder::FixChecksums() {
    // Only a flag is set, so edits made after this call still count in the checksums.
    fixChecksums_ = true;
    return *this;
}

ImageBuilder& ImageBuilder::CopierHeader(std::optional<std::uint8_t> fill) {
    copier_ = true;
    copierFill_ = fill;
    return *this;
}

Bytes ImageBuilder::Rom() const {
    Bytes rom = rom_;
    if (fixChecksums_ && rom.size() >= 0x150) {
        // The complement goes in first because the global sum covers byte 0x14D.
        rom[0x14D] = ReferenceComplement(rom);
        const std::uint16_t sum = ReferenceChecksum(rom);
        rom[0x14E] = static_cast<std::uint8_t>(sum >> 8);
        rom[0x14F] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    return rom;
}

Bytes ImageBuilder::Build() const {
    Bytes rom = Rom();
    if (!copier_) {
        return rom;
    }
    Bytes file(512, copierFill_.value_or(0));
    if (!copierFill_) {
        // Without a fill, byte 0 holds the ROM size in 8 KB units, low byte only: 32768 bytes give
        // 4.
        file[0] = static_cast<std::uint8_t>((rom.size() / 8192) & 0xFF);
    }
    file.insert(file.end(), rom.begin(), rom.end());
    return file;
}

// The span must hold at least 0x14D bytes. Each of the 25 header bytes takes off its value plus
// one, modulo 256: all zeros give 0xE7.
std::uint8_t ReferenceComplement(std::span<const std::uint8_t> rom) {
    std::uint8_t x = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i) {
        x = static_cast<std::uint8_t>(x - rom[i] - 1);
    }
    return x;
}

std::uint16_t ReferenceChecksum(std::span<const std::uint8_t> rom) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < rom.size(); ++i) {
        // The sum's own two bytes are left out, so storing it does not change the result.
        if (i != 0x14E && i != 0x14F) {
            sum += rom[i];
        }
    }
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

Bytes CutTo(Bytes bytes, std::size_t length) {
    // A length beyond the end pads with zero bytes instead.
    bytes.resize(length);
    return bytes;
}

namespace {

// The path of a name given in UTF-8, as the program takes its names: on Windows a plain string
// would be read in the ANSI code page.
std::filesystem::path PathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteFile(const std::string& path, std::string_view text) {
    WriteFile(path, ToBytes(text));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace cartix::fixtures
