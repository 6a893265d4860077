// Writes the sample image that the README runs the program on: a 32 KB bare image with the
// logo, a title, a cartridge type, a licensee and correct checksums.

#include <cstdio>

#include "image_builder.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_image OUTPUT\n");
        return 2;
    }
    using cartix::fixtures::ImageBuilder;
    const auto image = ImageBuilder()
                           .Title("CARTIX SAMPLE")
                           .Set(0x144, '0')
                           .Set(0x145, '1')
                           .Set(0x147, 0x01)  // MBC1
                           .Set(0x14B, 0x33)  // the new licensee code applies
                           .Set(0x14C, 0x01)
                           .FixChecksums()
                           .Build();
    cartix::fixtures::WriteFile(argv[1], image);
    return 0;
}
