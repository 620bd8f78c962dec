/*
 * Checks small helpers for text replacement, rounding and version strings, mostly through tables
 * of input and exact result. The last test ties the version helpers to the version the build was
 * configured with.
 */
#include "app/util/FileVersion.h"
#include "app/util/ReplaceAll.h"
#include "app/util/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace korven;

TEST(ReplaceAll, Cases) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    // In "aaa" the first two letters become "b" and the search goes on behind them, so the single
    // "a" left over stays: "ba".
    const Case cases[] = {
        {"COM3", "COM", "", "3"},
        {"COMCOM12COM", "COM", "", "12"},
        {"Com3", "COM", "", "Com3"},          // case-sensitive
        {"aaa", "aa", "b", "ba"},              // non-overlapping, left to right
        {"aa", "a", "aa", "aaaa"},             // replacement holding the pattern is not searched again
        {"abc", "", "x", "abc"},               // empty pattern: unchanged
        {"", "a", "b", ""},
        {"a|b||c", "|", " ", "a b  c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(RoundHalfAway, Cases) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Halves go away from zero, so -2.5 gives -3. Values beyond the range of int64 stop at its
    // limits and NaN gives 0, since converting such doubles directly is undefined in C++.
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},   {0.5, 1},      {-0.5, -1},  {1.49, 1},   {2.5, 3},  {-2.5, -3},
        {-1.49, -1}, {4999.5, 5000}, {1e30, kMax}, {-1e30, kMin}, {std::nan(""), 0},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(RoundHalfAway(x), expected) << x;
}

TEST(FileVersionPart, SplitsTrimsAndBounds) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    // Parts count from 0, and an index below 0 or above 3 gives an empty string, as does a missing
    // part. The cut to 10 characters turns 12345678901234 into 1234567890.
    const Case cases[] = {
        {"2.4.0.0", 0, "2"},
        {"2.4.0.0", 1, "4"},
        {"2.4.0.0", 3, "0"},
        {" 1 . 22 .3", 1, "22"},           // parts trimmed
        {"1.2", 2, ""},                    // absent part
        {"1.2.3.4.5", 4, ""},              // at most four parts
        {"12345678901234.5", 0, "1234567890"},  // at most 10 characters a part
        {"  9.1  ", 1, "1"},               // whole text trimmed
        {"1..3", 1, ""},
        {"", 0, ""},
        {"2.4.0.0", -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileVersionPart(c.text, c.n), c.expected) << c.text << " part " << c.n;
}

TEST(FileVersionPart, CaptionAndBuildVersion) {
    EXPECT_EQ(VersionedCaption("Korven Configurator", "2.4.0.0"), "Korven Configurator Ver.2.4.0.0");
    // The caption has four parts whatever the text holds: the two missing ones are empty but keep
    // their dots.
    EXPECT_EQ(VersionedCaption("K", "3.1"), "K Ver.3.1..");
    // The version text comes from the project version the build was configured with.
    EXPECT_EQ(AppVersionText(), KORVEN_PROJECT_VERSION);
    // The overload without a text reads its parts from the build's own version.
    EXPECT_EQ(FileVersionPart(0), FileVersionPart(KORVEN_PROJECT_VERSION, 0));
    EXPECT_EQ(FileVersionPart(3), FileVersionPart(KORVEN_PROJECT_VERSION, 3));
}
