/*
 * Runs the V command on small images built in memory and compares its printed report and exit
 * status with fixed text. Each test writes its images and DAT files into its own directory, runs
 * the program there through RunCartix, then checks the output, either whole or from the header
 * lines on. The DAT texts come from the same few helpers, so an entry's hashes have to agree with
 * the image it stands for, and the line numbers in the expected errors depend on the line breaks
 * those helpers put out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

// The images of the tests, each with the hashes of its ROM (checked against another tool's).
ImageBuilder Good() {
    // Hands back the builder and not the finished bytes, so that a test can still add to the
    // image, as in Good().CopierHeader(). The chained calls give no plain temporary to return, so
    // std::move lets the result take over the contents.
    return std::move(ImageBuilder().Title("VERIFY GOOD").FixChecksums());
}
ImageBuilder Bad() {
    return std::move(ImageBuilder().Title("VERIFY BAD").FixChecksums());
}
ImageBuilder New() {
    return std::move(ImageBuilder().Title("VERIFY NEW").FixChecksums());
}

// The report prints hashes in capitals while the XML entries below hold them in small letters, so
// a match also shows that the lookup ignores case. A change to Good() changes these lines and the
// entries in both DAT forms.
const std::string kGoodHashes =
    "CRC32                     : B5290D32\n"
    "MD5                       : 66CB3B770CC38B64D9EF0E068F1530D1\n"
    "SHA-1                     : 685EB38A74A06D96B548326B9E743DF752C1FD83\n"
    "SHA-256                   : "
    "7E3AFD990E36B31AD840B8F6B45203A4A3EC1CB703A175120D14A8DCDFEC245C\n";
const std::string kNewHashes =
    "CRC32                     : 49F90841\n"
    "MD5                       : 0793BB4579C7FBB5CCEFEDF6C4E303A5\n"
    "SHA-1                     : 3BE862EFAD41184DEB876B5DA7D84ADFFE9EBD8D\n"
    "SHA-256                   : "
    "4F125867CF67F251D1D4B4E696599A005316864AC137E57CCD9FADE3A2911D26\n";
// The lines for an image whose header is right in every point; cases with a fault spell out all
// four lines themselves.
const std::string kHeaderRight =
    "Nintendo logo             : Correct\n"
    "Complement checksum       : Correct\n"
    "Checksum                  : Correct\n"
    "ROM size                  : Correct\n";

// A DAT entry in the XML form.
std::string XmlGame(const std::string& name, const std::string& size, const std::string& crc,
                    const std::string& sha1, const std::string& extra = "") {
    // `extra` lands inside the rom element straight after the sha1 value, so it has to bring its
    // own leading space. An entry takes three lines: game, rom and the closing tag.
    return "\t<game name=\"" + name + "\">\n\t\t<rom name=\"" + name + ".gb\" size=\"" + size +
           "\" crc=\"" + crc + "\" sha1=\"" + sha1 + "\"" + extra + "/>\n\t</game>\n";
}

std::string XmlDat(const std::string& games) {
    return "<?xml version=\"1.0\"?>\n<datafile>\n\t<header><name>Tests</name></header>\n" + games +
           "</datafile>\n";
}

// The good and the bad image, and the copier form of a third as a list of such files gives it.
const std::string kTestDat = XmlDat(
    XmlGame("Good Game (World)", "32768", "b5290d32", "685eb38a74a06d96b548326b9e743df752c1fd83") +
    XmlGame("Bad Game (Japan)", "32768", "afa34594", "8c64ac288825e083b7aabda0b8fa3af7c285407a",
            " status=\"baddump\""));

// `name` is the image's name as the report prints it, in capitals, whatever the case on the
// command line; `rest` starts with the hashes.
std::string Report(const std::string& name, const std::string& copier, const std::string& rest) {
    return BannerText() + "******** IMAGE VERIFICATION ********\n" +
           "Filename                  : " + name + "\n" + "Smart Card header         : " + copier +
           "\n" + rest;
}

// The lines after the hashes.
std::string AfterHashes(const std::string& out) {
    // When the run stopped before the header lines, the whole output is returned, so that a failed
    // comparison shows the error message and not an empty string.
    const std::size_t at = out.find("Nintendo logo");
    return at == std::string::npos ? out : out.substr(at);
}

class VerifyTest : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    TempDir dir;
};

TEST_F(VerifyTest, KnownDumpInBothFileForms) {
    dir.Write("game.gb", Good().Build());
    // The same ROM behind a copier header. Its report has to show the same hashes as the bare
    // image, which holds only if the header is skipped before hashing.
    dir.Write("game.smc", Good().CopierHeader().Build());
    dir.Write("test.dat", kTestDat);
    const std::string verdict =
        "Verdict                   : Known dump\n"
        "Release                   : Good Game (World)\n"
        "Listed in                 : test.dat\n";

    const RunResult bare = RunCartix(dir, {"V", "game.gb", "test.dat"});
    EXPECT_EQ(bare.out, Report("GAME.GB", "No", kGoodHashes + kHeaderRight + verdict));
    EXPECT_EQ(bare.status, 0);

    // The command letter is given in lower case here, so this run also covers that spelling.
    const RunResult copier = RunCartix(dir, {"v", "game.smc", "test.dat"});
    EXPECT_EQ(copier.out, Report("GAME.SMC", "Yes, left out of the hashes",
                                 kGoodHashes + kHeaderRight + verdict));
    EXPECT_EQ(copier.status, 0);
}

TEST_F(VerifyTest, NotKnownInTheTableOrTheDat) {
    dir.Write("new.gb", New().Build());
    dir.Write("test.dat", kTestDat);
    // Taken after the input files are written and compared after both runs, to show that V neither
    // changes a file nor leaves a new one.
    const Snapshot before = TakeSnapshot(dir);

    // With no DAT argument the lookup goes to the built-in table, and the report names that as the
    // place searched; the status is 20 either way.
    const RunResult table = RunCartix(dir, {"V", "new.gb"});
    EXPECT_EQ(table.out, Report("NEW.GB", "No",
                                kNewHashes + kHeaderRight +
                                    "Verdict                   : not known\n"
                                    "Looked up in              : built-in table\n"));
    EXPECT_EQ(table.status, 20);

    const RunResult dat = RunCartix(dir, {"V", "new.gb", "test.dat"});
    EXPECT_EQ(dat.out, Report("NEW.GB", "No",
                              kNewHashes + kHeaderRight +
                                  "Verdict                   : not known\n"
                                  "Looked up in              : test.dat\n"));
    EXPECT_EQ(dat.status, 20);
    EXPECT_EQ(TakeSnapshot(dir), before);
}

// Each verdict after the hashes, with its status.
TEST_F(VerifyTest, VerdictsAndStatuses) {
    dir.Write("test.dat", kTestDat);
    // A list of copier-form files: the good image behind its copier header.
    dir.Write("copier.dat", XmlDat(XmlGame("Good Game (World) [copier]", "33280", "3c572248",
                                           "55bdd6b134e694e8d95e636eced19bf49fc88148")));
    // The complement checksum one too high: the global checksum, which covers it, is then wrong
    // too.
    Bytes wrongComplement = New().Build();
    // Only the byte at 0x14D changes, from $08 to $09. The stored global checksum stays as it was,
    // while the sum over the other bytes rises by one to the $182E that the report asks for.
    wrongComplement[0x14D] = 0x09;
    Bytes overdump = Good().Build();
    const Bytes once = overdump;
    // Inserts from a copy, because a vector must not be given its own range: growth could move the
    // bytes while they are being read. The result is 64KByte, twice the 32KByte image.
    overdump.insert(overdump.end(), once.begin(), once.end());
    const struct {
        const char* what;
        Bytes image;
        // copier.dat lists just the 33280-byte form, which is 32768 bytes of ROM plus a 512-byte
        // copier header, so the bare image can match there only once a header is put in front.
        const char* dat;
        std::string lines;
        // A header fault outranks an unknown image: both cases that are not known and have a wrong
        // header line expect 22, not 20. A known ROM that matches only in another form than the
        // one hashed gives 23, not 0.
        int status;
    } cases[] = {
        {"bad dump", Bad().Build(), "test.dat",
         kHeaderRight + "Verdict                   : Known bad dump\n"
                        "Release                   : Bad Game (Japan)\n"
                        "Listed in                 : test.dat\n",
         21},
        {"header wrong", wrongComplement, "test.dat",
         "Nintendo logo             : Correct\n"
         "Complement checksum       : Wrong, should be $08\n"
         "Checksum                  : Wrong, should be $182E\n"
         "ROM size                  : Correct\n"
         "Verdict                   : not known\n"
         "Looked up in              : test.dat\n",
         22},
        {"size byte wrong", New().Set(0x148, 0x02).FixChecksums().Build(), "test.dat",
         "Nintendo logo             : Correct\n"
         "Complement checksum       : Correct\n"
         "Checksum                  : Correct\n"
         "ROM size                  : Wrong, the header says 128KByte, the file holds 32KByte\n"
         "Verdict                   : not known\n"
         "Looked up in              : test.dat\n",
         22},
        {"overdump", overdump, "test.dat",
         kHeaderRight + "Overdump                  : Yes, the ROM repeated after 32KByte\n"
                        "Verdict                   : Known dump\n"
                        "Release                   : Good Game (World)\n"
                        "Listed in                 : test.dat\n"
                        "Found by                  : the ROM trimmed to 32KByte\n",
         23},
        {"copier header added", Good().Build(), "copier.dat",
         kHeaderRight + "Verdict                   : Known dump\n"
                        "Release                   : Good Game (World) [copier]\n"
                        "Listed in                 : copier.dat\n"
                        "Found by                  : the file with a copier header added\n",
         23},
        {"copier header kept", Good().CopierHeader().Build(), "copier.dat",
         kHeaderRight + "Verdict                   : Known dump\n"
                        "Release                   : Good Game (World) [copier]\n"
                        "Listed in                 : copier.dat\n"
                        "Found by                  : the file with its copier header\n",
         23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same file, so no case depends on an earlier one.
        dir.Write("case.gb", c.image);
        const RunResult run = RunCartix(dir, {"V", "case.gb", c.dat});
        EXPECT_EQ(AfterHashes(run.out), c.lines);
        EXPECT_EQ(run.status, c.status);
    }
}

TEST_F(VerifyTest, TextFormDatAndAThousandsOfGames) {
    dir.Write("game.gb", Good().Build());
    dir.Write("text.dat",
              "clrmamepro (\n\tname \"Tests\"\n)\n\ngame (\n\tname \"Good Game (World)\"\n\trom ( "
              "name \"Good Game (World).gb\" size 32768 crc B5290D32 sha1 "
              "685EB38A74A06D96B548326B9E743DF752C1FD83 )\n)\n");
    std::string games;
    for (int i = 0; i < 5000; ++i) {
        // Eight hex digits and the terminating zero; the SHA-1 buffer below likewise holds 40
        // digits and one.
        char crc[9];
        // The product is unsigned and wraps at 32 bits. As the factor is odd, no two values of i
        // share a CRC: 1 gives 9e3779b1 and 2 gives 3c6ef362.
        std::snprintf(crc, sizeof crc, "%08x", i * 2654435761u);
        char sha1[41];
        // The number fills the first 8 digits and zeros the other 32, so each filler has a SHA-1
        // of its own too.
        std::snprintf(sha1, sizeof sha1, "%08x%032x", i, 0);
        games += XmlGame("Filler " + std::to_string(i), "32768", crc, sha1);
        // The wanted entry follows 3211 fillers and has 1789 after it, so a lookup that keeps only
        // the first or last entries would miss it.
        if (i == 3210) {
            games += XmlGame("Good Game (World)", "32768", "b5290d32",
                             "685eb38a74a06d96b548326b9e743df752c1fd83");
        }
    }
    dir.Write("big.dat", XmlDat(games));
    for (const char* dat : {"text.dat", "big.dat"}) {
        SCOPED_TRACE(dat);
        const RunResult run = RunCartix(dir, {"V", "game.gb", dat});
        EXPECT_EQ(AfterHashes(run.out), kHeaderRight +
                                            "Verdict                   : Known dump\n"
                                            "Release                   : Good Game (World)\n"
                                            "Listed in                 : " +
                                            std::string(dat) + "\n");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(VerifyTest, Refusals) {
    dir.Write("game.gb", Good().Build());
    dir.Write("text.txt", "not an image");
    const std::string cut = kTestDat.substr(0, kTestDat.size() - 20);
    dir.Write("cut.dat", cut);
    dir.Write("root.dat", "<?xml version=\"1.0\"?>\n<softwarelist>\n</softwarelist>\n");
    dir.Write("nosize.dat", XmlDat("\t<game name=\"A\">\n\t\t<rom name=\"a\" crc=\"00000000\"/>\n"
                                   "\t</game>\n"));
    dir.Write("huge.dat", XmlDat("\t<game name=\"" + std::string(1 << 20, 'x') + "\">" +
                                 "<rom size=\"1\" crc=\"00000000\"/></game>\n"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"V"}, "Error:  File not found!\n"},
        {{"V", "missing.gb"}, "Error:  File not found!\n"},
        {{"V", "text.txt"}, "Error:  File is not a Game Boy ROM image!\n"},
        {{"V", "game.gb", "missing.dat"}, "Error:  DAT file not found!\n"},
        {{"V", "game.gb", "cut.dat"},
         "Error:  DAT file cut.dat is malformed at line 9: an element that is not closed as "
         "opened!\n"},
        {{"V", "game.gb", "root.dat"},
         "Error:  DAT file root.dat is malformed at line 2: a root element other than "
         "datafile!\n"},
        {{"V", "game.gb", "nosize.dat"},
         "Error:  DAT file nosize.dat is malformed at line 5: a rom without a size!\n"},
        {{"V", "game.gb", "huge.dat"},
         "Error:  DAT file huge.dat is malformed at line 4: a name longer than 4096 bytes!\n"},
    };
    for (const auto& c : cases) {
        // With V alone, the last argument would be the command letter, so that case gets a label
        // of its own.
        SCOPED_TRACE(c.args.size() > 1 ? c.args.back() : "no name");
        const RunResult run = RunCartix(dir, c.args);
        // The message has to follow the banner directly: a faulty DAT file is refused without a
        // single line of the report being printed.
        EXPECT_EQ(run.out, BannerText() + c.message);
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
}  // namespace cartix::fixtures
