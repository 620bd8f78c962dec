// When the selected device counts as not answering, since when, and what ends it.
#include "ops/device/AnswerWatch.h"

#include <gtest/gtest.h>

namespace korven::ops {
namespace {

using namespace std::chrono_literals;

const AnswerWatch::Device ax12{1, 1000000, "AX-12"};
const AnswerWatch::Clock::time_point t0{};

TEST(AnswerWatch, SilentAfterFailuresInARowSinceTheFirst) {
    AnswerWatch w;
    EXPECT_FALSE(w.failed(ax12, 1, false, t0));
    EXPECT_FALSE(w.failed(ax12, 2, false, t0 + 1s));
    EXPECT_FALSE(w.silent());
    EXPECT_TRUE(w.failed(ax12, AnswerWatch::kFailuresBeforeSilent, false, t0 + 2s));
    EXPECT_EQ(w.since(), t0);
    EXPECT_FALSE(w.failed(ax12, 4, false, t0 + 3s));  // already told
    EXPECT_EQ(w.text().rfind("ID 1 (AX-12) not answering since ", 0), 0U) << w.text();
    EXPECT_EQ(w.longText().rfind("ID 1 (AX-12) at 1000000 bit/s not answering since ", 0), 0U) << w.longText();

    // Another device, or the same ID at another rate, answering ends nothing; the device itself does.
    EXPECT_FALSE(w.answered(2, 1000000));
    EXPECT_FALSE(w.answered(1, 57143));
    EXPECT_TRUE(w.silent());
    EXPECT_TRUE(w.answered(1, 1000000));
    EXPECT_FALSE(w.silent());
    EXPECT_EQ(w.text(), "");
}

TEST(AnswerWatch, GivingUpOrANewStreak) {
    AnswerWatch w;
    EXPECT_TRUE(w.failed(ax12, 1, true, t0));  // the worker gave up at once (the port went)
    w.reset();
    EXPECT_FALSE(w.silent());
    // A streak that the device broke by answering starts again from its own first failure.
    w.failed(ax12, 1, false, t0);
    w.failed(ax12, 2, false, t0 + 1s);
    w.answered(1, 1000000);
    w.failed(ax12, 1, false, t0 + 10s);
    w.failed(ax12, 2, false, t0 + 11s);
    EXPECT_TRUE(w.failed(ax12, 3, false, t0 + 12s));
    EXPECT_EQ(w.since(), t0 + 10s);
}

}  // namespace
}  // namespace korven::ops
