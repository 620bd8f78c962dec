/*
 * Maps a protocol generation and model number to a control table, a monitor window, factory
 * defaults and a port rate. SelectControlTable copies the chosen source table into a working table
 * and fits its rows to the model, so the shared tables stay as they are. When device bytes arrive,
 * FollowDevice reads ID, rate and mode out of the image and may adjust rows of that copy. Model
 * numbers are judged per generation: 29 gets an MX table under generation 1 but a default one
 * under generation 2.
 */
#include "Selection.h"

#include "app/util/Rounding.h"
#include "catalogue/servo/ServoFacts.h"
#include "catalogue/servo/ServoRows.h"
#include "catalogue/servo/ServoTables.h"

#include <algorithm>
#include <array>

namespace korven {
namespace {

// The position rows of a PRO model run from -halfRange to halfRange, and SelectControlTable sets
// their gain to 180 / halfRange: for 2048 that is 0.087890625.
struct ProScale {
    std::uint16_t model;
    std::int32_t halfRange;
};

constexpr std::array<ProScale, 12> kProScale{{
    {35072, 2048},
    {37896, 144180},
    {37928, 144198},
    {38152, 144180},
    {38176, 103860},
    {43288, 131584},
    {46096, 125700},
    {46352, 125700},
    {51200, 151900},
    {53768, 250950},
    {54024, 250950},
    {54152, 250950},
}};

constexpr std::array<std::uint16_t, 10> kAXRXDX{10, 12, 18, 24, 28, 64, 113, 116, 117, 300};

bool oneOf(std::uint16_t m, std::initializer_list<std::uint16_t> set) {
    return std::find(set.begin(), set.end(), m) != set.end();
}

// Any other number, such as 0 or 7, acts as 1; the switches below handle that case after their
// default branch.
int normaliseGeneration(int g) { return g == 2 || g == 3 ? g : 1; }

}  // namespace

bool IsProServo(std::uint16_t model) { return ProPositionHalfRange(model).has_value(); }

std::optional<std::int32_t> ProPositionHalfRange(std::uint16_t model) {
    for (const auto& p : kProScale)
        if (p.model == model) return p.halfRange;
    return std::nullopt;
}

bool IsMXSeries(std::uint16_t model) { return oneOf(model, {29, 310, 320, 360}); }

// The table pointer refers to a shared table, not a copy, and is compared by address further down.
// Generation 3 tries PRO first, then the servo catalogue, then single numbers. An unknown model
// still gets a default table, so callers dereference the pointer without a null test.
TableSelection SelectionFor(int generation, std::uint16_t m) {
    using enum MonitorWindow;
    const auto port = MonitorShow::WhilePortOpen;
    const auto yes = MonitorShow::Always;
    const auto never = MonitorShow::Never;
    switch (normaliseGeneration(generation)) {
        case 2:
            if (m == 350) return {&MemMapXL320(), Servo, port};
            return {&MemMapDefault(), None, never};
        case 3:
            if (IsProServo(m)) return {&MemMapPRO(), Servo, port};
            if (const TControlTable* servo = ServoControlTable(m)) return {servo, Servo, port};
            if (m == 20533) return {&MemMapNAVCUBE2(), Imu, yes};
            if (m == 20531) return {&MemMapTHERMCAM(), Thermal, yes};
            return {&MemMapDefaultPRO(), None, never};
        default:
            break;
    }
    if (std::find(kAXRXDX.begin(), kAXRXDX.end(), m) != kAXRXDX.end()) return {&MemMapAXRXDX(), Servo, port};
    switch (m) {
        case 107: return {&MemMapEX106(), Servo, port};
        case 29: return {&MemMapMX28(), Servo, port};
        case 310: return {&MemMapMX64(), Servo, port};
        case 320: return {&MemMapMX106(), Servo, port};
        case 360: return {&MemMapMX12W(), Servo, port};
        case 16432: return {&MemMapServo16432(), Servo, port};
        case 16433:
        case 16434: return {&MemMapServo16433(), Servo, port};
        case 13: return {&MemMapAXS1(), AXS1, port};
        case 16388: return {&MemMapSONAR3(), Ultrasonic, yes};
        case 16416: return {&MemMapIOBOX2(), IoModule, yes};
        case 20532: return {&MemMapNAVCUBE(), Imu, yes};
        case 330: return {&MemMapIRArray(), None, never};
        case 16389: return {&MemMapIOBOX1(), None, never};
        case 16400: return {&MemMapMDRV(), None, never};
        default: return {&MemMapDefault(), None, never};
    }
}

const TControlTable& SourceTableFor(int generation, std::uint16_t model) {
    return *SelectionFor(generation, model).table;
}

// A field that a branch does not set keeps the value passed in. An unknown generation-1 or
// generation-2 model keeps its ID but still gets a rate and position limits.
TFactoryDefault FactoryDefaultsFor(int generation, std::uint16_t m, TFactoryDefault fd) {
    auto set = [&](std::int32_t id, std::int32_t baud, std::int32_t maxPos, std::int32_t minPos) {
        fd.ID = id;
        fd.Baud = baud;
        fd.MaxPositionLimit = maxPos;
        fd.MinPositionLimit = minPos;
    };
    switch (normaliseGeneration(generation)) {
        case 2:
            if (m == 350)
                set(1, 1000000, 1023, 0);
            else
                set(fd.ID, 57600, 4095, 0);
            return fd;
        case 3:
            if (m == 20531) {
                fd.ID = 200;
                fd.Baud = 1000000;
            } else if (m == 20533) {
                fd.ID = 100;
                fd.Baud = 57600;
            } else if (const ServoModel* servo = FindServoModel(m)) {
                // parseIds never returns an empty list, so front() is valid; of several factory
                // IDs the first counts. A code without a readable rate falls back to 57600.
                fd.ID = servo->factoryIds.front();
                fd.Baud = static_cast<std::int32_t>(servo->rateOfCode(servo->factoryRateCode).value_or(57600));
            } else {
                // PRO servos and any other generation-3 model; the position limits are not used here.
                fd.ID = 1;
                fd.Baud = 57600;
            }
            return fd;
        default:
            break;
    }
    if (oneOf(m, {10, 24, 28, 64, 113, 116, 117}))
        set(1, 57143, 1023, 0);
    else if (oneOf(m, {12, 18, 300}))
        set(1, 1000000, 1023, 0);
    else if (m == 13)
        set(100, 1000000, 1023, 0);
    else if (oneOf(m, {29, 107, 310, 320}))
        set(1, 57143, 4095, 0);
    else if (m == 360)
        set(1, 1000000, 4095, 0);
    else if (m == 330)
        set(100, 1000000, 65535, 0);
    else if (m == 16388)
        set(0, 57143, 65535, 0);
    else if (oneOf(m, {16389, 16416}))
        set(200, 1000000, 65535, 0);
    else if (m == 16400)
        set(1, 1000000, 65535, 0);
    else if (oneOf(m, {16432, 16433, 16434}))
        set(1, 400000, 3600, 0);
    else if (oneOf(m, {20528, 20529}))
        set(1, 2000000, 65535, 0);
    else if (m == 20532) {
        fd.ID = 100;
        fd.Baud = 1000000;
    } else
        set(fd.ID, 57143, 4095, 0);
    return fd;
}

namespace {

// Holds the same numbers that the generation-1 branches of FactoryDefaultsFor name. A model added
// there must be added here too, or WhoAreYou returns 0 for it.
bool knownGeneration1(std::uint16_t m) {
    return oneOf(m, {10, 24, 28, 64, 113, 116, 117, 12, 18, 300, 13, 29, 107, 310, 320, 360, 330, 16388, 16389,
                     16416, 16400, 16432, 16433, 16434, 20528, 20529, 20532});
}

}  // namespace

std::uint16_t WhoAreYou(int generation, const TDXAXRXMemoryMap& image, TFactoryDefault& fd) {
    const std::uint16_t m = image.ModelNumber();
    const int g = normaliseGeneration(generation);
    // fd is updated even when the model turns out unknown and 0 is returned.
    fd = FactoryDefaultsFor(g, m, fd);
    if (g == 1) return knownGeneration1(m) ? m : 0;
    if (g == 2) return m == 350 ? m : 0;
    return m;
}

WorkingTable SelectControlTable(int generation, std::uint16_t model, bool over3m) {
    WorkingTable w;
    w.deviceType = model;
    w.generation = normaliseGeneration(generation);
    w.selection = SelectionFor(w.generation, model);
    w.rows = w.selection.table->Rows;
    auto& rows = w.rows;

    if (w.generation == 3) {
        // Both model and table must match, as the four addresses are tied to the PRO table. Model
        // 46096, for example, gets -125700 to 125700 in those rows.
        if (auto a = ProPositionHalfRange(model); a && w.selection.table == &MemMapPRO()) {
            for (std::size_t addr : {36U, 40U, 596U, 611U}) {
                if (addr >= rows.size()) continue;
                rows[addr].MinValue = -*a;
                rows[addr].MaxValue = *a;
                rows[addr].EUConvGain = 180.0 / *a;
            }
        }
    } else if (w.generation == 1 && over3m && rows.size() > 4) {
        // The upper codes line up with FollowRate, where 252 stands for 3000000 and 254 for
        // 4000000.
        if (model == 29 || model == 360) rows[4].SetConcrete = TSetConcrete{{0, 252}};
        if (model == 310 || model == 320) rows[4].SetConcrete = TSetConcrete{{0, 254}};
    }

    MapGridRows(w);
    return w;
}

// Limits 0 and 1023 give mdJoint. Equal limits other than 0 or 4095, or a first limit above the
// second, such as 2000 and 1000, give mdnone.
TDXCtrlMode CtrlModeFromAngleLimits(const TDXAXRXMemoryMap& image) {
    const unsigned cw = image.word(6);
    const unsigned ccw = image.word(8);
    if (cw == 0 && ccw == 0) return mdWheel;
    if (cw == 4095 && ccw == 4095) return mdMultiTurn;
    if (cw < ccw) return mdJoint;
    return mdnone;
}

// mdnone returns early, so the rows keep whatever an earlier call set. Both bytes of a position
// get the same range, which goes below zero for mdMultiTurn.
void AdjustMXPositionRows(std::vector<TMemMapInfo>& rows, TDXCtrlMode mode, const TFactoryDefault& fd) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    if (mode == mdJoint || mode == mdWheel) {
        lo = fd.MinPositionLimit;
        hi = fd.MaxPositionLimit;
    } else if (mode == mdMultiTurn) {
        lo = -28672;
        hi = 28672;
    } else {
        return;
    }
    for (const int a : kMXPositionAddresses) {
        const auto addr = static_cast<std::size_t>(a);
        if (addr >= rows.size()) continue;
        rows[addr].EditType = edSint;
        rows[addr].MinValue = lo;
        rows[addr].MaxValue = hi;
    }
}

std::optional<std::uint32_t> FollowRate(int generation, std::uint16_t model, std::uint8_t code) {
    static constexpr std::array<std::uint32_t, 4> kXL{9600, 57600, 115200, 1000000};
    static constexpr std::array<std::uint32_t, 9> kPRO{38400,   57600,   115200,  1000000, 2000000,
                                                       3000000, 4000000, 4500000, 10500000};
    static constexpr std::array<std::uint32_t, 5> kMXHigh{2250000, 2500000, 3000000, 3500000, 4000000};
    // Code 34 gives 2000000 / 35 = 57142.86, rounded to 57143, the rate FactoryDefaultsFor uses. b
    // + 1 is computed as int, so code 255 divides by 256 and not by zero.
    auto p1 = [](std::uint8_t b) { return static_cast<std::uint32_t>(RoundHalfAway(2000000.0 / (b + 1))); };
    switch (normaliseGeneration(generation)) {
        case 2:
            if (code < kXL.size()) return kXL[code];
            return std::nullopt;
        case 3:
            // A servo model of catalogue/servo follows its own rate list (code 0 = 9600).
            if (const ServoModel* servo = FindServoModel(model)) return servo->rateOfCode(code);
            // A catalogue servo has already returned by now, even when its code has no rate, so
            // this list never stands in for its own.
            if (code < kPRO.size()) return kPRO[code];
            return std::nullopt;
        default:
            break;
    }
    if (IsMXSeries(model)) {
        // Codes up to 249 use the division (249 gives 8000), 250 to 254 index the table from
        // 2250000 up, and 255 has no rate.
        if (code <= 249) return p1(code);
        if (code <= 254) return kMXHigh[static_cast<std::size_t>(code - 250)];
        return std::nullopt;
    }
    if (oneOf(model, {10, 12, 18, 24, 28, 64, 107, 113, 116, 117, 300, 16416, 20532, 16432, 16433, 16434}))
        return p1(code);
    return std::nullopt;
}

// Call this after the bytes are in the image; start and count only say which ones are new. ID and
// rate are reported just when their own address is covered, so a generation-1 block starting at 5
// leaves both empty.
DeviceFollowUp FollowDevice(int generation, WorkingTable& table, const TDXAXRXMemoryMap& image, int start,
                            int count, TFactoryDefault& fd) {
    DeviceFollowUp out;
    auto covers = [&](int a) { return start <= a && a <= start + count - 1; };
    const int g = normaliseGeneration(generation);
    if (g == 2 || g == 3) {
        const int idAddr = g == 2 ? 3 : 7;
        const int baudAddr = g == 2 ? 4 : 8;
        if (covers(idAddr)) out.targetId = image[static_cast<std::size_t>(idAddr)];
        if (covers(baudAddr))
            out.rate = FollowRate(g, table.deviceType, image[static_cast<std::size_t>(baudAddr)]);
        // A servo model's bound items follow the device's current values, once the image holds that device.
        if (const ServoModel* servo = g == 3 ? FindServoModel(table.deviceType) : nullptr;
            servo && image.ModelNumber() == servo->number && table.selection.table == ServoControlTable(servo->number))
            out.unitChangedAddresses = AdjustServoRows(
                table.rows, *servo,
                std::span<const std::uint8_t>(image.bytes.data(), static_cast<std::size_t>(servo->tableSize())));
        return out;
    }
    if (covers(3)) out.targetId = image[3];
    // The model is read afresh from the image, not from table.deviceType. The call also refreshes
    // fd, which must happen before AdjustMXPositionRows takes its limits from it. An unknown model
    // becomes 0 and ends with mdnone and no rate.
    const std::uint16_t m = WhoAreYou(1, image, fd);
    if (covers(4)) out.rate = FollowRate(1, m, image[4]);
    if (IsMXSeries(m)) {
        const TDXCtrlMode mode = CtrlModeFromAngleLimits(image);
        out.ctrlMode = mode;
        if (mode != mdnone) {
            AdjustMXPositionRows(table.rows, mode, fd);
            out.rowsAdjusted = true;
        }
    } else if (oneOf(m, {10, 12, 18, 24, 28, 64, 107, 113, 116, 117, 300, 16416, 20532})) {
        out.ctrlMode = CtrlModeFromAngleLimits(image);
    } else if (oneOf(m, {16432, 16433, 16434})) {
        out.ctrlMode = mdJoint;
    } else {
        out.ctrlMode = mdnone;
    }
    return out;
}

}  // namespace korven
