/*
 * Checks the built-in palettes as data: their names and order, their end colours and the shape of
 * the ramps between. Colours are read as 0xRRGGBB, with a top byte that is 0 or 1 and not part of
 * the colour. Some tests look entries up by name through the helper entry, others walk the whole
 * list, so a new palette is also held to the general rules on ends and smoothness.
 */
#include "monitors/thermal/Palettes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korven::monitors::thermal::test {
namespace {

// Looks a palette up by name and returns one colour; i must be 0 to 255. The check is an EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
std::uint32_t entry(std::string_view name, int i) {
    const int p = PaletteIndexOf(name);
    EXPECT_GE(p, 0) << name;
    return PaletteAt(p).colours[static_cast<std::size_t>(i)];
}

// The position in this list is the palette number that callers pass on, so inserting or moving a
// name changes what an existing number selects.
TEST(Palettes, NamesInChoiceOrder) {
    const char* names[] = {"Grayscale",
                           "1234",
                           "Blue",
                           "Fire and Ice #1",
                           "Fire and Ice #2",
                           "Fire and Ice #3",
                           "Fire and Ice #4",
                           "Fire and Ice #5",
                           "Fire and Ice #6",
                           "Fusion",
                           "GF Black Hot #1",
                           "GF Black Hot #2",
                           "GF Black Hot #3",
                           "GF White hot",
                           "Glowbow",
                           "Green",
                           "Ironbow",
                           "Medical",
                           "Rainbow (10 Color Contour)",
                           "Rainbow (10 Color)",
                           "Rainbow (20 Color)",
                           "Rainbow 1",
                           "Rainbow 2",
                           "Rainbow 3",
                           "Red",
                           "Sephia"};
    // Stops the test on a different count, since the loop below would otherwise index past the
    // shorter list.
    ASSERT_EQ(std::size(names), Palettes().size());
    for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(Palettes()[i].name, names[i]);
}

TEST(Palettes, GrayscaleIsTheDiagonal) {
    for (int i = 0; i < 256; ++i) EXPECT_EQ(entry("Grayscale", i), static_cast<std::uint32_t>(i) * 0x010101u) << i;
}

// The shift picks the channel, 16 for red and 8 for green. The ramp ends at 0xFD in entry 254, and
// entry 255 then jumps to white.
TEST(Palettes, RedAndGreenRampOneChannelToFdThenWhite) {
    for (const auto& [name, shift] : {std::pair{"Red", 16}, std::pair{"Green", 8}}) {
        EXPECT_EQ(entry(name, 0), 0u);
        EXPECT_EQ(entry(name, 1), 0u);
        EXPECT_EQ(entry(name, 254), 0xFDu << shift) << name;
        EXPECT_EQ(entry(name, 255), 0xFFFFFFu);
        for (int i = 1; i < 254; ++i) {
            const std::uint32_t c = entry(name, i);
            // The inverted mask keeps everything outside the ramp's channel, the top byte
            // included, so each of those bits has to be 0.
            EXPECT_EQ(c & ~(0xFFu << shift), 0u) << name << " " << i;  // one channel only
            EXPECT_LE((c >> shift) & 0xFFu, (entry(name, i + 1) >> shift) & 0xFFu) << name << " " << i;
        }
    }
}

// The lower half raises blue alone until it is full at entry 127. The upper half keeps blue at
// 0xFF and raises red and green in equal steps toward white. Both halves must rise strictly, so no
// two neighbours within a half may be equal.
TEST(Palettes, BlueRampsBlueThenRedAndGreenTogether) {
    for (int i = 0; i < 128; ++i) {
        const std::uint32_t c = entry("Blue", i);
        EXPECT_EQ(c & 0xFFFF00u, 0u) << i;
        // Entry 0 has no predecessor to compare with.
        if (i > 0) {
            EXPECT_GT(c & 0xFFu, entry("Blue", i - 1) & 0xFFu) << i;
        }
    }
    EXPECT_EQ(entry("Blue", 127), 0x0000FFu);
    for (int i = 128; i < 255; ++i) {
        const std::uint32_t c = entry("Blue", i);
        EXPECT_EQ(c & 0xFFu, 0xFFu) << i;
        EXPECT_EQ((c >> 16) & 0xFFu, (c >> 8) & 0xFFu) << i;
        if (i > 128) {
            EXPECT_GT((c >> 8) & 0xFFu, (entry("Blue", i - 1) >> 8) & 0xFFu) << i;
        }
    }
    EXPECT_EQ(entry("Blue", 255), 0xFFFFFFu);
}

TEST(Palettes, EndsAndMarkers) {
    // These palettes end in a dark blue marker instead of white, with a 1 in the top byte.
    // Combining an entry with the alpha value 0xFF000000 hides that byte, so code that needs it
    // must look at the raw entry.
    const std::set<std::string> markerEnd{"Medical", "Rainbow (10 Color)", "Rainbow (20 Color)"};
    for (const Palette& p : Palettes()) {
        const std::string name(p.name);
        EXPECT_EQ(p.colours[0], 0x000000u) << name;
        if (markerEnd.contains(name)) {
            const std::uint32_t last = p.colours[255];
            EXPECT_EQ(last >> 24, 1u) << name;
            EXPECT_EQ(last & 0xFFFF00u, 0u) << name;  // dark blue: no red, no green, a dim blue
            EXPECT_GT(last & 0xFFu, 0u) << name;
            EXPECT_LE(last & 0xFFu, 0x80u) << name;
        } else {
            EXPECT_EQ(p.colours[255], 0xFFFFFFu) << name;
        }
        for (int i = 0; i < 255; ++i) EXPECT_LE(p.colours[static_cast<std::size_t>(i)] >> 24, 1u);
    }
    // The jump from black to white comes right after entry 0, which is why this palette is also
    // exempt from the smoothness test.
    EXPECT_EQ(entry("GF Black Hot #1", 1), 0xFFFFFFu);
}

TEST(Palettes, ContourPalettesHaveFlatBands) {
    for (const auto& [name, bands] : {std::pair{"Rainbow (10 Color)", 10}, std::pair{"Rainbow (20 Color)", 20}}) {
        std::set<std::uint32_t> distinct;
        // Entries 0 and 255 are left out because the black start and the marker at the end would
        // add to the number of bands.
        for (int i = 1; i < 255; ++i) distinct.insert(entry(name, i));
        EXPECT_EQ(static_cast<int>(distinct.size()), bands) << name;
    }
    // The contour variant draws a black isotherm line at the start of each band above the lowest.
    int lines = 0;
    for (int i = 1; i < 255; ++i) lines += entry("Rainbow (10 Color Contour)", i) == 0 ? 1 : 0;
    // Ten bands have nine borders between them, and each line is a single black entry.
    EXPECT_EQ(lines, 9);
}

// Each colour channel may change by at most 16 between neighbours. The last pair, 254 and 255, is
// included, so a palette that jumps to white at the end must be listed: Red goes from 0xFD0000 to
// 0xFFFFFF, a green step of 255.
TEST(Palettes, SmoothPalettesHaveNoLargeJumps) {
    // A thermal palette ramps: neighbouring entries differ by little (the deliberate steps are listed).
    const std::set<std::string> stepped{"GF Black Hot #1", "GF Black Hot #2", "GF Black Hot #3", "Medical",
                                        "Rainbow (10 Color Contour)", "Rainbow (10 Color)", "Rainbow (20 Color)",
                                        "Red", "Green", "Blue", "Fire and Ice #1", "Fire and Ice #3",
                                        "Fire and Ice #4"};
    for (const Palette& p : Palettes()) {
        if (stepped.contains(std::string(p.name))) continue;
        for (int i = 0; i < 255; ++i) {
            const std::uint32_t a = p.colours[static_cast<std::size_t>(i)], b = p.colours[static_cast<std::size_t>(i + 1)];
            // The shifts 0, 8 and 16 cover blue, green and red; the top byte is not compared.
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
                EXPECT_LE(std::abs(d), 16) << p.name << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace korven::monitors::thermal::test
