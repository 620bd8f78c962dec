/*
 * Builds one list of device entries on first use and answers lookups in it by generation and model
 * number. An entry holds plain data, and its member functions turn that into answers: a rate from
 * a code, a table from a source function or from servo facts, factory defaults merged over the
 * caller's. Lookups hand out pointers and references into the list, which stay valid because it
 * never changes once built. Known entries are matched first; one fall-back per generation, with
 * known false, catches the other numbers.
 */
#include "DeviceRegistry.h"

#include "app/util/Rounding.h"
#include "catalogue/ModelTable.h"
#include "catalogue/servo/ServoFacts.h"
#include "catalogue/servo/ServoRows.h"
#include "catalogue/servo/ServoTables.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace korven {
namespace {

// The first firmware version of the X series with the fast group reads.
constexpr std::uint8_t kFastGroupReadsFirmware = 45;

// Generations 1 and 2 keep firmware, ID and rate right after the model number; generation 3 keeps four
// bytes of model information first.
constexpr DeviceIdentity kShortIdentity{0, 2, 3, 4};
// Servos with facts also start from this layout, and their own items then override single
// addresses.
constexpr DeviceIdentity kLongIdentity{0, 6, 7, 8};

// The index is the baud-rate code, so the order is part of the data here and in kProRates.
constexpr std::array<std::uint32_t, 4> kXLRates{9600, 57600, 115200, 1000000};
constexpr std::array<std::uint32_t, 9> kProRates{38400,   57600,   115200,  1000000, 2000000,
                                                 3000000, 4000000, 4500000, 10500000};
// The index is the code minus 250: code 252 gives 3000000.
constexpr std::array<std::uint32_t, 5> kMXHighRates{2250000, 2500000, 3000000, 3500000, 4000000};

// Code 34 gives 2000000 / 35 = 57142.86, rounded to 57143. The code must not be -1, which would
// divide by zero.
std::uint32_t Protocol1Quotient(int code) {
    return static_cast<std::uint32_t>(RoundHalfAway(2000000.0 / (code + 1)));
}

using Mon = MonitorWindow;
using Show = MonitorShow;
using Group = ServoGroup;

// One kind of model: everything but the number.
struct Kind {
    // Null for servos with facts, whose table is found through their number instead.
    const TControlTable& (*source)();
    Mon monitor;
    Show show;
    Group group;
    RateCodes rates;
    bool follows;
    ModeRule mode;
    FactoryIdentity factory;
    std::uint8_t wideBaudTop = 0;
};

// Leaves servo, proHalfRange and both group-read fields at their defaults; Build fills them in
// afterwards where they apply.
DeviceModel Entry(int generation, std::uint16_t number, bool known, const Kind& k) {
    DeviceModel d;
    d.number = number;
    d.known = known;
    d.generation = generation;
    d.identity = generation == 3 ? kLongIdentity : kShortIdentity;
    d.rateCodes = k.rates;
    d.followsRate = k.follows;
    d.modeRule = k.mode;
    d.monitor = k.monitor;
    d.show = k.show;
    d.servoGroup = k.group;
    d.factory = k.factory;
    d.wideBaudTop = k.wideBaudTop;
    d.source = k.source;
    return d;
}

// Build patches some entries through out.back(), which reaches just the last number, so those
// calls pass a single one.
void Add(std::vector<DeviceModel>& out, int generation, std::initializer_list<std::uint16_t> numbers, const Kind& k) {
    for (const std::uint16_t n : numbers) out.push_back(Entry(generation, n, true, k));
}

// The twelve PRO servos and the half range of their position rows.
struct ProServo {
    std::uint16_t number;
    // Raw position limit on either side of zero.
    std::int32_t halfRange;
};
constexpr std::array<ProServo, 12> kProServos{{
    {35072, 2048},   {37896, 144180}, {37928, 144198}, {38152, 144180}, {38176, 103860}, {43288, 131584},
    {46096, 125700}, {46352, 125700}, {51200, 151900}, {53768, 250950}, {54024, 250950}, {54152, 250950},
}};

// Where a servo of the facts keeps its identity: its own items.
DeviceIdentity IdentityFromFacts(const ServoModel& servo) {
    // An item the facts lack leaves its address at the long layout's value.
    DeviceIdentity id = kLongIdentity;
    auto at = [&](std::string_view caption, int& address) {
        if (const ServoItem* item = servo.find(caption)) address = item->address;
    };
    at("Model Number", id.modelAddress);
    at("Firmware Version", id.firmwareAddress);
    at("ID", id.idAddress);
    at("Baud Rate", id.rateAddress);
    return id;
}

// The passes that set the group-read fields run over the entries added so far. The fall-backs are
// appended after them, so they keep groupReads false even in generations 2 and 3.
std::vector<DeviceModel> Build() {
    std::vector<DeviceModel> out;
    const auto port = Show::WhilePortOpen;
    const auto yes = Show::Always;
    const auto never = Show::Never;
    using enum RateCodes;
    using enum ModeRule;

    // Generation 1: servos, sensors and modules.
    Add(out, 1, {10, 24, 28, 64, 113, 116, 117},
        {MemMapAXRXDX, Mon::Servo, port, Group::Protocol1, Protocol1, true, AngleLimits, {1, 57143, 1023, 0}});
    // The inner braces hold ID, baud rate, greatest and least position. This group differs from
    // the one above just in its baud rate.
    Add(out, 1, {12, 18, 300},
        {MemMapAXRXDX, Mon::Servo, port, Group::Protocol1, Protocol1, true, AngleLimits, {1, 1000000, 1023, 0}});
    Add(out, 1, {107}, {MemMapEX106, Mon::Servo, port, Group::EX106, Protocol1, true, AngleLimits, {1, 57143, 4095, 0}});
    // The trailing number is wideBaudTop: 252 admits codes up to 3000000 bit/s, 254 up to 4000000.
    Add(out, 1, {29}, {MemMapMX28, Mon::Servo, port, Group::MultiTurn, Protocol1MX, true, AngleLimitsMX, {1, 57143, 4095, 0}, 252});
    Add(out, 1, {310}, {MemMapMX64, Mon::Servo, port, Group::MultiTurn, Protocol1MX, true, AngleLimitsMX, {1, 57143, 4095, 0}, 254});
    Add(out, 1, {320}, {MemMapMX106, Mon::Servo, port, Group::MultiTurn, Protocol1MX, true, AngleLimitsMX, {1, 57143, 4095, 0}, 254});
    Add(out, 1, {360}, {MemMapMX12W, Mon::Servo, port, Group::MultiTurn, Protocol1MX, true, AngleLimitsMX, {1, 1000000, 4095, 0}, 252});
    // Joint fixes the control mode, so the angle limits in the device's bytes are not consulted.
    Add(out, 1, {16432}, {MemMapServo16432, Mon::Servo, port, Group::TenthDegree, Protocol1, true, Joint, {1, 400000, 3600, 0}});
    Add(out, 1, {16433, 16434}, {MemMapServo16433, Mon::Servo, port, Group::TenthDegree, Protocol1, true, Joint, {1, 400000, 3600, 0}});
    Add(out, 1, {13}, {MemMapAXS1, Mon::AXS1, port, Group::None, Protocol1, false, None, {100, 1000000, 1023, 0}});
    Add(out, 1, {16388}, {MemMapSONAR3, Mon::Ultrasonic, yes, Group::None, Protocol1, false, None, {0, 57143, 65535, 0}});
    Add(out, 1, {16416}, {MemMapIOBOX2, Mon::IoModule, yes, Group::None, Protocol1, true, AngleLimits, {200, 1000000, 65535, 0}});
    Add(out, 1, {20532}, {MemMapNAVCUBE, Mon::Imu, yes, Group::None, Protocol1, true, AngleLimits, {100, 1000000, {}, {}}});
    Add(out, 1, {330}, {MemMapIRArray, Mon::None, never, Group::None, Protocol1, false, None, {100, 1000000, 65535, 0}});
    Add(out, 1, {16389}, {MemMapIOBOX1, Mon::None, never, Group::None, Protocol1, false, None, {200, 1000000, 65535, 0}});
    Add(out, 1, {16400}, {MemMapMDRV, Mon::None, never, Group::None, Protocol1, false, None, {1, 1000000, 65535, 0}});
    // Factory defaults without a table.
    Add(out, 1, {20528, 20529}, {MemMapDefault, Mon::None, never, Group::None, Protocol1, false, None, {1, 2000000, 65535, 0}});

    // Generation 2.
    Add(out, 2, {350}, {MemMapXL320, Mon::Servo, port, Group::XL320, XL, true, NotDerived, {1, 1000000, 1023, 0}});

    // Generation 3: the PRO servos, the Protocol 2.0 servos of the facts, the modules.
    for (const ProServo& p : kProServos) {
        Add(out, 3, {p.number}, {MemMapPRO, Mon::Servo, port, Group::Pro, Pro, true, NotDerived, {1, 57600, {}, {}}});
        out.back().proHalfRange = p.halfRange;
    }
    for (const ServoModel& servo : ServoModels()) {
        // 57600 stands in when the facts give no rate for the factory code.
        const auto baud = static_cast<std::int32_t>(servo.rateOfCode(servo.factoryRateCode).value_or(57600));
        // With a null source, table() depends on servo being set, which happens just below. The
        // facts must list at least one factory ID for front() to be valid.
        Add(out, servo.generation, {servo.number},
            {nullptr, Mon::Servo, port, Group::Protocol2, ServoList, true, NotDerived, {servo.factoryIds.front(), baud, {}, {}}});
        // Keeps the address of the facts, which must therefore outlive the registry.
        out.back().servo = &servo;
        out.back().identity = IdentityFromFacts(servo);
    }
    Add(out, 3, {20533}, {MemMapNAVCUBE2, Mon::Imu, yes, Group::None, Pro, true, NotDerived, {100, 57600, {}, {}}});
    Add(out, 3, {20531}, {MemMapTHERMCAM, Mon::Thermal, yes, Group::None, Pro, true, NotDerived, {200, 1000000, {}, {}}});

    // Group reads: every Protocol 2.0 model, and the MX series among the Protocol 1.0 ones.
    for (DeviceModel& d : out) d.groupReads = d.generation != 1 || d.rateCodes == Protocol1MX;
    // Fast group reads: the X430, X540 and X330 series from firmware 45 on.
    for (DeviceModel& d : out)
        if (d.servo != nullptr && (d.servo->family == "x430" || d.servo->family == "x540" || d.servo->family == "x330"))
            d.fastGroupReadsFrom = kFastGroupReadsFirmware;

    // The fall-back of each generation, for the numbers it does not know.
    out.push_back(Entry(1, 0, false, {MemMapDefault, Mon::None, never, Group::None, Protocol1, false, None, {{}, 57143, 4095, 0}}));
    // The fall-backs of generations 1 and 2 keep the caller's ID and set position limits;
    // generation 3's does the reverse.
    out.push_back(Entry(2, 0, false, {MemMapDefault, Mon::None, never, Group::None, XL, true, NotDerived, {{}, 57600, 4095, 0}}));
    out.push_back(Entry(3, 0, false, {MemMapDefaultPRO, Mon::None, never, Group::None, Pro, true, NotDerived, {1, 57600, {}, {}}}));
    return out;
}

// The static is built once, on the first call, and C++ makes that initialisation thread-safe.
const std::vector<DeviceModel>& Registry() {
    static const std::vector<DeviceModel> registry = Build();
    return registry;
}

int NormaliseGeneration(int g) { return g == 2 || g == 3 ? g : 1; }

}  // namespace

// The model number takes two bytes and the other fields one: the short layout ends at 5, the long
// one at 9.
int DeviceIdentity::end() const {
    return std::max({modelAddress + 2, firmwareAddress + 1, idAddress + 1, rateAddress + 1});
}

std::string_view DeviceModel::name() const { return known ? LookupModelName(number) : std::string_view("Unknown"); }

// The result of ServoControlTable is dereferenced unchecked, so it must know the number of each
// servo entry.
const TControlTable& DeviceModel::table() const { return servo != nullptr ? *ServoControlTable(number) : source(); }

// The range check comes first because the code is then used as an unsigned array index.
std::optional<std::uint32_t> DeviceModel::rateOfCode(int code) const {
    if (code < 0 || code > 255) return std::nullopt;
    const auto i = static_cast<std::size_t>(code);
    switch (rateCodes) {
        case RateCodes::Protocol1: return Protocol1Quotient(code);
        case RateCodes::Protocol1MX:
            // Code 249 still gives 2000000 / 250 = 8000; from 250 on the list replaces the
            // quotient.
            if (code <= 249) return Protocol1Quotient(code);
            if (code <= 254) return kMXHighRates[i - 250];
            return std::nullopt;
        case RateCodes::XL: return i < kXLRates.size() ? std::optional(kXLRates[i]) : std::nullopt;
        case RateCodes::Pro: return i < kProRates.size() ? std::optional(kProRates[i]) : std::nullopt;
        case RateCodes::ServoList: return servo != nullptr ? servo->rateOfCode(code) : std::nullopt;
    }
    // Reached just when rateCodes holds none of the listed values, since each case returns.
    return std::nullopt;
}

// Counts upwards, so the lowest code wins. A code without a rate yields an empty optional, which
// never equals a rate. The match is exact: with Protocol1 codes 57143 finds 34, but 57142 finds
// nothing.
std::optional<std::uint8_t> DeviceModel::codeOfRate(std::uint32_t rate) const {
    // Byte 255 is no device's code: the baud-rate lists end at 254.
    for (int code = 0; code <= 254; ++code)
        if (rateOfCode(code) == rate) return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

// An MX model has no rate for code 255, so it is taken as 2000000 / 256 = 7812.5, rounded to 7813.
std::uint32_t DeviceModel::admittedRate(int code) const {
    if (auto rate = rateOfCode(code)) return *rate;
    return generation == 1 ? Protocol1Quotient(code) : 1000000;
}

// Works on a copy of the caller's defaults. The baud rate is always replaced, the other three
// fields just where the model sets them.
TFactoryDefault DeviceModel::factoryDefaults(TFactoryDefault fd) const {
    fd.ID = factory.id.value_or(fd.ID);
    fd.Baud = factory.baud;
    fd.MaxPositionLimit = factory.maxPosition.value_or(fd.MaxPositionLimit);
    fd.MinPositionLimit = factory.minPosition.value_or(fd.MinPositionLimit);
    return fd;
}

// Servos with facts are answered from those facts alone. For the others the table is searched for
// the exact caption, and the row index is the address because a table has one row per byte.
std::optional<int> DeviceModel::torqueEnableAddress() const {
    if (servo != nullptr) {
        if (const ServoItem* torque = ServoTorqueItem(*servo)) return torque->address;
        return std::nullopt;
    }
    const TControlTable& t = table();
    for (int address = 0; address < t.size(); ++address)
        if (t.Rows[static_cast<std::size_t>(address)].Caption == "Torque Enable") return address;
    return std::nullopt;
}

std::span<const DeviceModel> DeviceModels() { return Registry(); }

std::vector<std::uint32_t> GenerationRates(int generation) {
    const int g = NormaliseGeneration(generation);
    std::vector<std::uint32_t> rates;
    for (const DeviceModel& d : Registry()) {
        if (!d.known || d.generation != g) continue;
        for (int code = 0; code <= 254; ++code)
            if (const auto rate = d.rateOfCode(code)) rates.push_back(*rate);
    }
    // Models share many rates, and unique drops only neighbouring duplicates, so the list must be
    // sorted first.
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

// Requiring known keeps number 0 from matching a fall-back entry.
const DeviceModel* FindDevice(int generation, std::uint16_t model) {
    const int g = NormaliseGeneration(generation);
    for (const DeviceModel& d : Registry())
        if (d.known && d.generation == g && d.number == model) return &d;
    return nullptr;
}

const DeviceModel& DeviceOf(int generation, std::uint16_t model) {
    if (const DeviceModel* d = FindDevice(generation, model)) return *d;
    const int g = NormaliseGeneration(generation);
    const auto& all = Registry();
    // Dereferenced without a check: this relies on Build adding a fall-back for each of the three
    // generations.
    return *std::find_if(all.begin(), all.end(), [&](const DeviceModel& d) { return !d.known && d.generation == g; });
}

// Null covers two cases: an unknown number, and a known model that has no facts.
const ServoModel* ServoFactsOf(int generation, std::uint16_t model) {
    const DeviceModel* d = FindDevice(generation, model);
    return d != nullptr ? d->servo : nullptr;
}

// Any version other than 1 is treated as 2.0. A number known to both later generations resolves to
// generation 2.
const DeviceModel* DeviceHeardAs(int version, std::uint16_t model) {
    if (version == 1) return &DeviceOf(1, model);
    if (const DeviceModel* d = FindDevice(2, model)) return d;
    return FindDevice(3, model);
}

}  // namespace korven
