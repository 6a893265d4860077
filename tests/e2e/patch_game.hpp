#pragma once

#include <gtest/gtest.h>

#include <string>

#include "image_builder.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"

namespace cartix::fixtures {

// Writes `patch` as `patchName` and `target` as game.gb in `dir`, applies the patch with A and
// checks the success line, the status and that the patch stays as it was; returns what game.gb
// holds then.
inline Bytes ApplyPatchToGame(const TempDir& dir, const std::string& patchName, const Bytes& patch,
                              const Bytes& target) {
    dir.Write(patchName, patch);
    dir.Write("game.gb", target);
    const RunResult run = RunCartix(dir, {"A", patchName, "game.gb"});
    EXPECT_EQ(run.out, BannerText() + "\nGAME.GB successfully patched!\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read(patchName), patch);
    return dir.Read("game.gb");
}

// Writes `patch` as `patchName` and `target` as game.gb in `dir`, applies the patch with A and
// checks that it refuses with `text` after the title, status 1, and that no file in `dir`
// changed.
inline void ExpectPatchRefused(const TempDir& dir, const std::string& patchName, const Bytes& patch,
                               const Bytes& target, const std::string& text) {
    dir.Write(patchName, patch);
    dir.Write("game.gb", target);
    const Snapshot before = TakeSnapshot(dir);
    const RunResult run = RunCartix(dir, {"A", patchName, "game.gb"});
    EXPECT_EQ(run.out, BannerText() + text);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(TakeSnapshot(dir), before);
}

}  // namespace cartix::fixtures
