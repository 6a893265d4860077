#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "held_lock.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

using Kind = HeldLock::Kind;

// Another program holds a lock on the file a command works on while it runs. C, F and A lock
// their target for writing, so any lock of another program stops them; S, H, D and P lock
// their inputs for reading, beside other readers, so only a lock for writing stops them. A command
// that is stopped says so and changes nothing: no file in the folder is written or created.
TEST(FileLocksTest, ALockOfAnotherProgramStopsTheCommandsItConflictsWith) {
    TempDir dir;
    const Bytes image = ImageBuilder().Title("LOCKED").Build();  // both checksums corrupt
    dir.Write("game.gb", image);
    dir.Write("game.smc", ImageBuilder().CopierHeader().Build());
    dir.Write("patch.ips", IpsPatch().Record(0x150, {1, 2, 3}).End().Build());
    dir.Write("patch.bps", BpsPatch(image).TargetRead({1, 2}).SourceRead(image.size() - 2).Build());
    const std::string target =
        BannerText() + "\nError:  Targetfile is in use by another program!\n";
    const std::string input = BannerText() + "\nError:  Inputfile is in use by another program!\n";

    const struct {
        std::vector<std::string> args;
        std::string locked;
        bool sharedStops;  // a shared lock stops it too, not only an exclusive one
        const std::string& refusal;
        std::string success;  // how a run that is not stopped ends
    } cases[] = {
        {{"C", "game.gb"}, "game.gb", true, target, ""},
        {{"F", "game.gb"}, "game.gb", true, target, ""},
        {{"A", "patch.ips", "game.gb"}, "game.gb", true, target, ""},
        {{"A", "patch.bps", "game.gb"}, "game.gb", true, target, ""},
        {{"S", "game.smc", "out.bin"}, "game.smc", false, input, "Header successfully removed!\n"},
        {{"H", "game.gb", "out.gb"}, "game.gb", false, input, "Header successfully added!\n"},
        {{"D", "game.gb", "out.hex"}, "game.gb", false, input, ""},
        {{"P", "game.smc", "game.gb", "out.bps"},
         "game.gb",
         false,
         input,
         " successfully created!\n"},
    };
    for (const auto& c : cases) {
        for (const Kind kind : {Kind::Shared, Kind::Exclusive}) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] +
                         (kind == Kind::Shared ? ", shared lock" : ", exclusive lock"));
            const Snapshot before = TakeSnapshot(dir);
            RunResult run;
            {
                const HeldLock lock(dir / c.locked, kind);
                run = RunCartix(dir, c.args, {.input = "Y"});
            }
            if (kind == Kind::Exclusive || c.sharedStops) {
                EXPECT_EQ(run.out, c.refusal);
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(TakeSnapshot(dir), before);
                continue;
            }
            // A reader beside another reader: the output is written.
            EXPECT_EQ(run.status, 0) << run.out;
            EXPECT_TRUE(run.out.ends_with(c.success)) << run.out;
            EXPECT_TRUE(dir.Exists(c.args.back()));
            EXPECT_EQ(dir.Read(c.locked), before.at(c.locked));
        }
    }
}

// Another program may hold a file open for itself on Windows, letting others only read it. C
// and F check the image, but after the answer Y cannot open it for writing: the same refusal,
// the image unchanged; A (IPS), which opens its target for writing at once, is refused so too.
// H and D, which only read, work beside it.
TEST(FileLocksTest, AnOpeningThatLetsNoOneWriteStopsOnlyTheWritersOnWindows) {
    if (!kOnWindows) {
        GTEST_SKIP() << "share modes are Windows's";
    }
    TempDir dir;
    dir.Write("game.gb", ImageBuilder().Title("SHARED").Build());  // both checksums corrupt
    dir.Write("patch.ips", IpsPatch().Record(0x150, {1, 2, 3}).End().Build());
    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"C", "game.gb"}, true},
        {{"F", "game.gb"}, true},
        {{"A", "patch.ips", "game.gb"}, true},
        {{"H", "game.gb", "out.gb"}, false},
        {{"D", "game.gb", "out.hex"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Bytes image = dir.Read("game.gb");
        RunResult run;
        {
            const HeldLock held(dir / "game.gb", HeldLock::Kind::DenyWrite);
            run = RunCartix(dir, c.args, {.input = "Y"});
        }
        if (c.refused) {
            EXPECT_TRUE(run.out.ends_with("\nError:  Targetfile is in use by another program!\n"))
                << run.out;
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(run.status, 0) << run.out;
        }
        EXPECT_EQ(dir.Read("game.gb"), image);
    }
}

}  // namespace
}  // namespace cartix::fixtures
