#include "common/exit.hpp"

#include <gtest/gtest.h>

namespace cartix {
namespace {

// The pending number is the latest failure, which hides the text; the trailer's status is the
// first failure since the last take, the cause.
TEST(IoErrorTest, PendingIsTheLatestAndTheTrailerTakesTheFirst) {
    TakeIoError();
    EXPECT_TRUE(Defer(kNoError));
    EXPECT_FALSE(Defer(kFileNotFound));
    EXPECT_FALSE(Defer(kFileNotOpen));
    EXPECT_TRUE(Defer(kNoError));
    EXPECT_EQ(PendingIoError, kFileNotOpen);
    EXPECT_EQ(TakeFirstIoError(), kFileNotFound);
    EXPECT_EQ(PendingIoError, kNoError);
    EXPECT_EQ(TakeFirstIoError(), kNoError);
}

TEST(IoErrorTest, EveryTakeStartsAFreshFirst) {
    for (const auto take : {&TakeIoError, &TakeFirstIoError}) {
        Defer(kAccessDenied);
        Defer(kShortRead);
        take();
        Defer(kShortWrite);
        Defer(kFileNotOpen);
        EXPECT_EQ(TakeFirstIoError(), kShortWrite);
    }
}

}  // namespace
}  // namespace cartix
