#include "verify/dat_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cartix {
namespace {

struct Read {
    bool ok;
    OwnedDumpTable table;
    DatFault fault;
};

Read ReadText(std::string text) {
    Read read{};
    read.ok = ReadDatFile(text, "test.dat", read.table, read.fault);
    return read;
}

TEST(DatFileTest, ReadsBothForms) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" \"\">\n"
        "<datafile>\n"
        "\t<header><name>Test</name></header>\n"
        "\t<game name=\"Block &amp; Puzzle (World)\">\n"
        "\t\t<description>Block</description>\n"
        "\t\t<rom name=\"a.gb\" size=\"32768\" crc=\"46DF91AD\" "
        "md5=\"0123456789abcdef0123456789abcdef\" "
        "sha1=\"74591cc9501af93873f9a5d3eb12da12c0723bbc\"/>\n"
        "\t</game>\n"
        "\t<game name=\"Bad (Japan)\"><rom name=\"b.gb\" size=\"65536\" crc=\"00000001\" "
        "status=\"baddump\"/></game>\n"
        "</datafile>\n";
    const std::string text =
        "clrmamepro (\n\tname \"Test\"\n\tversion 1\n)\n\n"
        "game (\n\tname \"Block & Puzzle (World)\"\n\tdescription \"Block\"\n"
        "\trom ( name a.gb size 32768 crc 46df91ad md5 0123456789abcdef0123456789abcdef sha1 "
        "74591cc9501af93873f9a5d3eb12da12c0723bbc )\n)\n\n"
        "game (\n\tname \"Bad (Japan)\"\n\trom ( name \"b b.gb\" size 65536 crc 00000001 flags "
        "baddump )\n)\n";
    for (const std::string& dat : {xml, text}) {
        SCOPED_TRACE(dat.substr(0, 10));
        const Read read = ReadText(dat);
        ASSERT_TRUE(read.ok) << read.fault.line << ": " << read.fault.what;
        const DumpTable table = read.table.View();
        ASSERT_EQ(table.bySha1.size(), 2u);
        EXPECT_TRUE(IsSorted(table));
        // The dump without a SHA-1 sorts first.
        EXPECT_EQ(DumpName(table, table.bySha1[0]), "Bad (Japan)");
        EXPECT_TRUE(table.bySha1[0].badDump);
        EXPECT_EQ(table.bySha1[0].size, 65536u);
        EXPECT_EQ(table.bySha1[0].crc32, 1u);
        EXPECT_EQ(DumpName(table, table.bySha1[1]), "Block & Puzzle (World)");
        EXPECT_FALSE(table.bySha1[1].badDump);
        EXPECT_EQ(table.bySha1[1].crc32, 0x46DF91ADu);
        EXPECT_EQ(table.bySha1[1].sha1[0], 0x74591cc9u);
        EXPECT_EQ(table.bySha1[1].sha1[4], 0xc0723bbcu);
    }
}

TEST(DatFileTest, MalformedFilesNameTheLine) {
    const std::string rom = "<rom name=\"a\" size=\"32768\" crc=\"46df91ad\"/>";
    const std::string head = "<?xml version=\"1.0\"?>\n<datafile>\n";
    const std::string whole = head + "<game name=\"A\">\n" + rom + "\n</game>\n</datafile>\n";
    const struct {
        const char* what;
        std::string text;
        std::size_t line;
        const char* fault;
    } cases[] = {
        {"cut inside an element", whole.substr(0, whole.size() - 12), 5,
         "an element that is not closed as opened"},
        {"cut inside a tag", whole.substr(0, head.size() + 10), 3,
         "an attribute that is not well-formed"},
        {"wrong root", "<?xml version=\"1.0\"?>\n\n<softwarelist>\n</softwarelist>\n", 3,
         "a root element other than datafile"},
        {"no size",
         head + "<game name=\"A\">\n\n<rom name=\"a\" crc=\"46df91ad\"/></game></datafile>", 5,
         "a rom without a size"},
        {"no hash", head + "<game name=\"A\"><rom name=\"a\" size=\"1\"/></game></datafile>", 3,
         "a rom without crc or sha1"},
        {"no game name", head + "<game>" + rom + "</game></datafile>", 3, "a game without a name"},
        {"short crc", head + "<game name=\"A\"><rom size=\"1\" crc=\"46df91a\"/></game></datafile>",
         3, "a crc that is not 8 hex digits"},
        {"sha1 not hex",
         head + "<game name=\"A\"><rom size=\"1\" sha1=\"" + std::string(39, '0') +
             "x\"/></game></datafile>",
         3, "a sha1 that is not 40 hex digits"},
        {"size not a number",
         head + "<game name=\"A\"><rom size=\"32K\" crc=\"00000000\"/></game></datafile>", 3,
         "a rom size that is no number of bytes"},
        {"huge line",
         head + "<game name=\"" + std::string(10 << 20, 'x') + "\">" + rom + "</game></datafile>",
         3, "a name longer than 4096 bytes"},
        {"text cut", "game (\n name \"A\"\n rom ( name a size 1 crc 00000000 )\n", 4,
         "the file ends inside a game"},
        {"text quote open", "game (\n name \"A\n rom ( name a size 1 crc 00000000 ) )\n", 2,
         "a quote that is not closed"},
        {"text without size", "game (\n name \"A\"\n rom ( name a crc 00000000 )\n)\n", 3,
         "a rom without a size"},
        {"empty", "", 1, "neither a datafile in XML nor blocks of text"},
        {"neither", "just some words", 1, "a name that opens no block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadText(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.fault.line, c.line);
        EXPECT_EQ(read.fault.what, c.fault);
    }
}

}  // namespace
}  // namespace cartix
