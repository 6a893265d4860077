// Writes the sample files that the README's example session works on: a 32 KB bare image with
// the logo, a title, a cartridge type, a licensee and correct checksums, and a small IPS patch
// for it that leaves both checksums wrong.

#include <cstdio>

#include "image_builder.hpp"
#include "ips_patch.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_samples IMAGE PATCH\n");
        return 2;
    }
    using cartix::fixtures::ImageBuilder;
    using cartix::fixtures::IpsPatch;
    const auto image = ImageBuilder()
                           .Title("CARTIX DEMO V1.0")
                           .Set(0x144, '0')
                           .Set(0x145, '1')
                           .Set(0x147, 0x01)  // MBC1
                           .Set(0x14B, 0x33)  // the new licensee code applies
                           .Set(0x14C, 0x01)
                           .FixChecksums()
                           .Build();
    // Version 2: an entry point that jumps to 0x150, an endless loop there, the title's
    // version digit and the version byte. Neither checksum is touched.
    const auto patch = IpsPatch()
                           .Record(0x100, {0x00, 0xC3, 0x50, 0x01})
                           .Record(0x141, {'2'})
                           .Record(0x14C, {0x02})
                           .Record(0x150, {0x18, 0xFE})
                           .End()
                           .Build();
    cartix::fixtures::WriteFile(argv[1], image);
    cartix::fixtures::WriteFile(argv[2], patch);
    return 0;
}
