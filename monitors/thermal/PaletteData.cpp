// The colour stops of the viewer's 26 palettes. Index 0 is the coldest colour, 255 the hottest; most
// palettes run from black to white so that the ends of the range stay recognisable.

#include "monitors/thermal/PaletteDefinition.h"

#include <array>

namespace korven::monitors::thermal {
namespace {

// The last entry of some contour palettes is a dark blue marker whose top byte is 1.
constexpr std::uint32_t kMarker = 0x01000080;

// Two stops 255 entries apart, so entry i has the value i in each channel.
constexpr ColourStop kGrayscale[] = {{0, 0x000000}, {255, 0xFFFFFF}};
// Stops lie 51 entries apart, so a channel going from 0 to 255 moves by 5 per entry. Entry 77, 26
// past blue, has green 130 and blue 125.
constexpr ColourStop k1234[] = {{0, 0x000000}, {51, 0x0000FF}, {102, 0x00FF00}, {153, 0xFFFF00}, {204, 0xFF0000},
                                {255, 0xFFFFFF}};
// Blue rises by about 2 per entry up to 127, then stays full while red and green climb together
// towards white.
constexpr ColourStop kBlue[] = {{0, 0x000000}, {127, 0x0000FF}, {128, 0x0202FF}, {254, 0xFDFDFF}, {255, 0xFFFFFF}};
// Stops at neighbouring entries, 127 and 128, leave no ramp between them: dark blue turns to dark
// red in one step at the middle of the range.
constexpr ColourStop kFireIce1[] = {{0, 0x000000},   {40, 0x0000A0},  {90, 0x00C0FF},  {127, 0x002040},
                                    {128, 0x400000}, {170, 0xE00000}, {220, 0xFFB000}, {255, 0xFFFFFF}};
// A single light grey stop at 128 joins the cold and warm halves, so the middle has no hard edge.
constexpr ColourStop kFireIce2[] = {{0, 0x000000},   {50, 0x0020C0},  {100, 0x80E0FF}, {128, 0xE0E0E0},
                                    {156, 0xFFD080}, {206, 0xE03000}, {240, 0xFFE060}, {255, 0xFFFFFF}};
// Has a hard edge between 127 and 128, both sides being dark.
constexpr ColourStop kFireIce3[] = {{0, 0x000000},   {45, 0x300080},  {95, 0x4080FF},  {127, 0x101030},
                                    {128, 0x301000}, {180, 0xFF4000}, {225, 0xFFD040}, {255, 0xFFFFFF}};
constexpr ColourStop kFireIce4[] = {{0, 0x000000},   {45, 0x004050},  {95, 0x00E0C0},  {127, 0x003020},
                                    {128, 0x200010}, {180, 0xE00040}, {225, 0xFF9060}, {255, 0xFFFFFF}};
// The halves are joined by a dark ramp from 100 to 155 instead of an edge; entry 127 comes out as
// the near-grey 0x1F2021.
constexpr ColourStop kFireIce5[] = {{0, 0x000000},   {40, 0x0000FF},  {80, 0x00FFFF},  {100, 0x003040},
                                    {155, 0x401000}, {175, 0xFF0000}, {215, 0xFFFF00}, {255, 0xFFFFFF}};
// Passes through mid grey, 0x808080, at 128, with muted blues below and browns above.
constexpr ColourStop kFireIce6[] = {{0, 0x000000},   {64, 0x203080},  {110, 0x80B0E0}, {128, 0x808080},
                                    {146, 0xE0A070}, {192, 0xC03010}, {240, 0xFFE0A0}, {255, 0xFFFFFF}};
constexpr ColourStop kFusion[] = {{0, 0x000000},   {40, 0x200050},  {90, 0x8000A0}, {140, 0xE02060},
                                  {185, 0xFF7000}, {225, 0xFFD000}, {255, 0xFFFFFF}};
// Black hot: the hottest is darkest; entry 0 stays black below the range.
constexpr ColourStop kBlackHot1[] = {{0, 0x000000}, {1, 0xFFFFFF}, {254, 0x000000}, {255, 0xFFFFFF}};
// Falls from near white to near black over 1..254 with red above green above blue, a warm tint.
// Entries 0 and 255 stand apart from that ramp.
constexpr ColourStop kBlackHot2[] = {{0, 0x000000}, {1, 0xF8F4EC}, {128, 0x807868}, {254, 0x080400}, {255, 0xFFFFFF}};
// Grey darkens up to 216; the jump at 217 sets off the hottest 38 inner entries, 217..254, in red
// to orange.
constexpr ColourStop kBlackHot3[] = {{0, 0x000000},   {1, 0xFFFFFF},   {216, 0x303030},
                                     {217, 0xC00000}, {254, 0xFF4000}, {255, 0xFFFFFF}};
// Flatter at both ends than in the middle: 20 levels over the first 40 entries, about 1.2 per
// entry from 40 to 216, then 20 levels over the last 39.
constexpr ColourStop kWhiteHot[] = {{0, 0x000000}, {40, 0x141414}, {128, 0x808080}, {216, 0xEBEBEB}, {255, 0xFFFFFF}};
// The channels come in one after another: red from the start, green above 85, blue above 210.
constexpr ColourStop kGlowbow[] = {{0, 0x000000}, {85, 0xC00000}, {150, 0xFF6000}, {210, 0xFFD000}, {255, 0xFFFFFF}};
// Starting the ramp at entry 1 gives exactly one level per entry: entry i has green i - 1, up to
// 253 at 254.
constexpr ColourStop kGreen[] = {{0, 0x000000}, {1, 0x000000}, {254, 0x00FD00}, {255, 0xFFFFFF}};
constexpr ColourStop kIronbow[] = {{0, 0x000000},   {30, 0x10004A},  {70, 0x5A0090},  {110, 0xA00C90},
                                   {150, 0xE0300C}, {190, 0xF88000}, {225, 0xFFD040}, {255, 0xFFFFFF}};
// White sits at 254, so the marker takes the last entry alone; neighbouring stops have no entries
// between them to blend its top byte into.
constexpr ColourStop kMedical[] = {{0, 0x000000},   {40, 0x000080},  {80, 0x0000FF},  {110, 0x00C0FF},
                                   {140, 0x00FF40}, {170, 0xFFFF00}, {200, 0xFF8000}, {230, 0xFF0000},
                                   {254, 0xFFFFFF}, {255, kMarker}};
// Differs from kRainbowBands in the last entry alone, which is white here.
constexpr ColourStop kRainbowContour[] = {{0, 0x000000},   {1, 0x400080},   {40, 0x0000FF},  {80, 0x00FFFF},
                                          {120, 0x00FF00}, {160, 0xFFFF00}, {200, 0xFF8000}, {240, 0xFF0000},
                                          {254, 0xFFC0C0}, {255, 0xFFFFFF}};
// Shared by the 10 and the 20 colour palette; the band count in kSpecs makes the difference. Inner
// stops serve as a ramp to sample and may not appear themselves: with 10 bands the top one takes
// entry 242, 0xFF1B1B, not the colour at 254.
constexpr ColourStop kRainbowBands[] = {{0, 0x000000},   {1, 0x400080},   {40, 0x0000FF},  {80, 0x00FFFF},
                                        {120, 0x00FF00}, {160, 0xFFFF00}, {200, 0xFF8000}, {240, 0xFF0000},
                                        {254, 0xFFC0C0}, {255, kMarker}};
constexpr ColourStop kRainbow1[] = {{0, 0x000000},   {36, 0x8000FF},  {72, 0x0000FF},  {108, 0x00FFFF},
                                    {144, 0x00FF00}, {180, 0xFFFF00}, {216, 0xFF0000}, {255, 0xFFFFFF}};
constexpr ColourStop kRainbow2[] = {{0, 0x000000},   {42, 0x0000C0},  {85, 0x00A0FF},  {128, 0x00E000},
                                    {170, 0xFFF000}, {212, 0xFF2000}, {232, 0xFF00C0}, {255, 0xFFFFFF}};
// Stops every 32 entries, the last ramp being one entry shorter because the table ends at 255.
constexpr ColourStop kRainbow3[] = {{0, 0x000000},   {32, 0x200060},  {64, 0x0040FF},  {96, 0x00C0FF},
                                    {128, 0x00FF80}, {160, 0xC0FF00}, {192, 0xFFC000}, {224, 0xFF3000},
                                    {255, 0xFFFFFF}};
// The counterpart of kGreen in the red channel, one level per entry from 1 to 254.
constexpr ColourStop kRed[] = {{0, 0x000000}, {1, 0x000000}, {254, 0xFD0000}, {255, 0xFFFFFF}};
constexpr ColourStop kSephia[] = {{0, 0x000000}, {64, 0x3C2814}, {128, 0x8C6A44}, {192, 0xD0B48C}, {255, 0xFFFFFF}};

// The row number is the palette index that the window's list and PaletteAt use, so inserting or
// moving a row changes what a given index shows. Rows without a band count keep the smooth ramp.
// The size must stay equal to kPaletteCount.
constexpr std::array<PaletteDefinition, 26> kSpecs{{
    {"Grayscale", kGrayscale},
    {"1234", k1234},
    {"Blue", kBlue},
    {"Fire and Ice #1", kFireIce1},
    {"Fire and Ice #2", kFireIce2},
    {"Fire and Ice #3", kFireIce3},
    {"Fire and Ice #4", kFireIce4},
    {"Fire and Ice #5", kFireIce5},
    {"Fire and Ice #6", kFireIce6},
    {"Fusion", kFusion},
    {"GF Black Hot #1", kBlackHot1},
    {"GF Black Hot #2", kBlackHot2},
    {"GF Black Hot #3", kBlackHot3},
    {"GF White hot", kWhiteHot},
    {"Glowbow", kGlowbow},
    {"Green", kGreen},
    {"Ironbow", kIronbow},
    {"Medical", kMedical},
    {"Rainbow (10 Color Contour)", kRainbowContour, 10, true},
    {"Rainbow (10 Color)", kRainbowBands, 10},
    {"Rainbow (20 Color)", kRainbowBands, 20},
    {"Rainbow 1", kRainbow1},
    {"Rainbow 2", kRainbow2},
    {"Rainbow 3", kRainbow3},
    {"Red", kRed},
    {"Sephia", kSephia},
}};

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const PaletteDefinition> paletteDefinitions() { return kSpecs; }

}  // namespace korven::monitors::thermal
