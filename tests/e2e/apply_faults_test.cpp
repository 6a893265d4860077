// A changes its target whole or not at all. Through the fault seam every write, cut and close
// of the target fails in turn, for IPS, BPS and UPS patches that change bytes inside the target,
// grow it, lengthen it by a new length and shorten it: each failure leaves the target byte for
// byte as it was, with the failure's number; when putting it back fails too, the run says that
// the target is damaged. A look at the target's identity, or a read of the patch or the target,
// that fails ends the run before anything is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"
#include "ups_patch.hpp"

namespace cartix::fixtures {
namespace {

const std::string kSuccess = "\nGAME.GB successfully patched!\n";
const std::string kDamaged =
    kIoErrorTrailer + "Error:  Targetfile is damaged, it could not be restored!\n";

Bytes Source(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

struct PatchCase {
    const char* name;
    Bytes target;
    Bytes patch;
};

std::vector<PatchCase> Cases() {
    const Bytes small = Source(0x2000);
    const Bytes large = Source(0x10000);
    Bytes changedLarge = large;
    changedLarge[0x100] = 1;
    changedLarge[0x8000] = 2;
    Bytes grown = small;
    grown[0x10] = 9;
    grown.insert(grown.end(), 0x100, 7);
    const Bytes copier = ImageBuilder().Pattern().CopierHeader().Build();
    const Bytes rom = ImageBuilder().Pattern().Rom();
    return {
        {"IPS inside, three places", large,
         IpsPatch()
             .Record(0x10, {1, 2, 3})
             .Run(0x5000, 0x2000, 0xEE)
             .Record(0xC000, {4, 5})
             .Build()},
        {"IPS growing", small, IpsPatch().Record(0x100, {1}).Record(0x3000, {2, 3}).Build()},
        {"IPS lengthened", small, IpsPatch().Record(0x10, {1}).End().NewLength(0x8000).Build()},
        {"IPS shortened", large, IpsPatch().Record(0x10, {1}).End().NewLength(0x4000).Build()},
        {"BPS inside, two places", large,
         BpsPatch(large)
             .SourceRead(0x100)
             .TargetRead({1, 2, 3})
             .SourceRead(0x8000 - 0x103)
             .TargetRead({4, 5})
             .SourceRead(0x10000 - 0x8002)
             .Build()},
        {"BPS growing", small,
         BpsPatch(small)
             .SourceRead(0x10)
             .TargetRead({9})
             .SourceRead(0x2000 - 0x11)
             .TargetRead(Bytes(0x100, 7))
             .Build()},
        {"BPS shrinking", large, BpsPatch(large).TargetRead({1}).SourceRead(0x1FFF).Build()},
        {"UPS inside, two places", large, UpsPatch(large, changedLarge).Build()},
        {"UPS growing", small, UpsPatch(small, grown).Build()},
        {"UPS shrinking", large, UpsPatch(large, CutTo(changedLarge, 0x2000)).Build()},
        // The ROM part patched, the header's block count changed with its length.
        {"BPS into a copier-form target, growing", copier,
         BpsPatch(rom).SourceRead(0x8000).TargetRead(Bytes(0x2000, 3)).Build()},
    };
}

// Runs A with the fault plan on a fresh game.gb.
RunResult RunA(const TempDir& dir, const PatchCase& c, const std::string& plan) {
    dir.Write("patch", c.patch);
    dir.Write("game.gb", c.target);
    return RunCartixWithFaults(dir, plan, {"A", "patch", "game.gb"});
}

// The close of the target as A opens it for its work, the second opening of its name (the
// first is the check that it exists).
const std::string kTargetClose = "close#1=31/game.gb#2";

TEST(ApplyFaultsTest, EveryFailedWriteCutOrCloseLeavesTheTargetAsItWas) {
    TempDir dir;
    for (const PatchCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // (The copier-form case has a line before the success line.)
        const RunResult run = RunA(dir, c, "");
        ASSERT_TRUE(run.out.ends_with(kSuccess)) << run.out;
        ASSERT_EQ(run.status, 0);
        const Bytes patched = dir.Read("game.gb");
        ASSERT_NE(patched, c.target);
        std::vector<std::string> plans;
        for (const char* call : {"write#", "cut#"}) {
            // Every write and cut in turn, until there is none left to fail.
            for (int n = 1;; ++n) {
                const std::string plan = call + std::to_string(n) + "=31";
                if (RunA(dir, c, plan).status == 0) {
                    EXPECT_EQ(dir.Read("game.gb"), patched);
                    break;
                }
                plans.push_back(plan);
            }
        }
        plans.push_back(kTargetClose);
        // A write that stores part of its bytes, then finds no room: inside the target, just
        // past the end of the small one, and in the tail of a growth.
        for (const std::size_t at : {0x11, 0x5800, 0x2001, 0x2080, 0x3001}) {
            plans.push_back("write@" + std::to_string(at) + "=0");
        }
        for (const std::string& plan : plans) {
            SCOPED_TRACE(plan);
            const RunResult run = RunA(dir, c, plan);
            if (run.status == 0) {
                continue;  // a stored-part fault where this case writes nothing
            }
            EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
            EXPECT_EQ(run.status, plan.starts_with("write@") ? 101 : 31);
            EXPECT_EQ(dir.Read("game.gb"), c.target);
        }
    }
}

// When putting back fails as well (a write of the old bytes, the cut back to the old length,
// the close after putting back), the run says so after the trailer, and ends with the number of
// the first failure.
TEST(ApplyFaultsTest, PutBackThatFailsTooIsDamage) {
    const std::vector<PatchCase> cases = Cases();
    const struct {
        std::size_t patch;
        std::string plan;
    } rows[] = {
        {0, "write#2=31;write#3=5"},  // the second write fails, then the first one's undo
        {4, "write#2=31;write#3=5"},
        {1, "write#2=31;cut#1=5"},  // growth went out; the cut back fails
        {5, "write#2=31;cut#1=5"},
        {3, "cut#1=31;write#2=5"},  // shortening fails; the write before cannot be undone
        {6, "cut#1=31;write#2=5"},
        {0, "close#4=31;close#6=5"},  // put back after a failed close, whose close fails too
        {2, "close#4=31;open#6:rename:other:game.gb"},  // the name is another file by then
        {7, "write#2=31;write#3=5"},
        {8, "write#2=31;cut#1=5"},
        {9, "cut#1=31;write#2=5"},
        {10, "write#2=31;cut#1=5"},  // the header's new block count fails, the tail is out
    };
    for (const auto& row : rows) {
        const PatchCase& c = cases[row.patch];
        SCOPED_TRACE(std::string(c.name) + " " + row.plan);
        TempDir dir;
        dir.Write("other", "another file");
        const RunResult run = RunA(dir, c, row.plan);
        EXPECT_EQ(run.out, BannerText() + kDamaged);
        EXPECT_EQ(run.status, 31);
    }
}

// Which file the patch and the target are, and that the target has not changed since it was
// read, is asked of the system for each: when it cannot tell, the run ends with the failure,
// nothing written, never taking the two for different files.
TEST(ApplyFaultsTest, IdentityThatCannotBeReadRefuses) {
    TempDir dir;
    for (const PatchCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The patch's, the target's at its opening, the target's before the first write.
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            const RunResult run = RunA(dir, c, "identify#" + std::to_string(n) + "=5");
            EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
            EXPECT_EQ(run.status, 5);
            EXPECT_EQ(dir.Read("game.gb"), c.target);
            EXPECT_EQ(dir.Read("patch"), c.patch);
        }
    }
}

// A read that fails or comes up short, of the patch (read whole, once) or of the target (the
// pages an IPS patch changes, the whole target a BPS patch is checked against): the run ends
// with the failure's number, or 100 for a file that ends before its length, before anything is
// written.
TEST(ApplyFaultsTest, AReadThatFailsOrComesUpShortChangesNothing) {
    TempDir dir;
    const struct {
        const char* plan;
        int status;
    } faults[] = {
        {"read#1=5/patch#2", 5},
        {"read@8=0/patch#2", 100},
        {"read#1=31/game.gb#2", 31},
        {"read@17=0/game.gb#2", 100},
    };
    for (const PatchCase& c : Cases()) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(c.name) + " " + fault.plan);
            const RunResult run = RunA(dir, c, fault.plan);
            EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
            EXPECT_EQ(run.status, fault.status);
            EXPECT_EQ(dir.Read("game.gb"), c.target);
            EXPECT_EQ(dir.Read("patch"), c.patch);
        }
    }
}

}  // namespace
}  // namespace cartix::fixtures
