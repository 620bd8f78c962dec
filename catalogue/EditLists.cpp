/*
 * Builds the edit lists that turn a raw value into text by its position. Two baud rate lists are
 * computed from the protocol 1 divisor formula and the others are fixed texts expanded from one
 * macro. Each list is a function-local static: it is built once, on the first call, even with
 * several threads, and its address then stays good until the process ends. Table rows can
 * therefore hold plain pointers to the lists.
 */
#include "EditLists.h"

#include "app/util/Rounding.h"

#include <initializer_list>

namespace korven {
namespace {

// The items are copied, but the name is kept as a view, so it has to outlive the list. The macro
// below passes a string literal, which does.
TEditList make(std::string_view name, std::initializer_list<const char*> items) {
    TEditList l{name, {}};
    l.items.reserve(items.size());
    for (const char* s : items) l.items.emplace_back(s);
    return l;
}

// The divisor is code + 1, so code 0 is the fastest rate, 2000000bps. Code 1 gives 1000000bps, and
// code 34 gives 2000000 / 35 = 57142.86, shown as 57143bps.
std::string protocol1Rate(int code) {
    return std::to_string(RoundHalfAway(2000000.0 / (code + 1))) + "bps";
}

}  // namespace

const TEditList& BaudListP1() {
    static const TEditList l = [] {
        // Codes 0 to 254 make 255 items, so raw value 255 has no text.
        TEditList r{"BaudListP1", {}};
        for (int n = 0; n <= 254; ++n) r.items.push_back(protocol1Rate(n));
        return r;
    }();
    return l;
}

const TEditList& BaudListMX() {
    static const TEditList l = [] {
        TEditList r{"BaudListMX", {}};
        // The formula must fill exactly indexes 0 to 249, because the five fixed rates appended
        // next are found by position: 250 is 2250000bps and 254 is 4000000bps.
        for (int n = 0; n <= 249; ++n) r.items.push_back(protocol1Rate(n));
        for (const char* s : {"2250000bps", "2500000bps", "3000000bps", "3500000bps", "4000000bps"})
            r.items.emplace_back(s);
        return r;
    }();
    return l;
}

// Defines one accessor; #fn makes the list's name the same text as its function's name. The order
// of the texts is the raw value, so a text inserted in the middle shifts the meaning of those
// after it.
#define KORVEN_LIST(fn, ...)                              \
    const TEditList& fn() {                               \
        static const TEditList l = make(#fn, {__VA_ARGS__}); \
        return l;                                         \
    }

KORVEN_LIST(BaudListXL, "9600bps", "57600bps", "115200bps", "1000000bps")
KORVEN_LIST(BaudListPRO, "38400bps", "57600bps", "115200bps", "1000000bps", "2000000bps", "3000000bps",
            "4000000bps", "4500000bps", "10500000bps")
KORVEN_LIST(OnOffList, "off", "on")
KORVEN_LIST(LockList, "unlock", "lock")
KORVEN_LIST(StatusReturnList, "nothing", "only read inst.", "all")
KORVEN_LIST(DriveModeList, "Master:Normal", "Master:Reverse", "Slave:Normal", "Slave:Reverse")
KORVEN_LIST(XLControlModeList, "NON", "Wheel Mode", "Join Mode")
KORVEN_LIST(OperatingModeList, "Torque", "Velocity", "Reserved", "Position", "Ex Position")
KORVEN_LIST(ExternalPortModeList, "Analog input", "Output (Pushpull)", "Input (PullUp)", "Output (OpenDrain)")
KORVEN_LIST(SonarModeList, "Interrupt", "Analog")
KORVEN_LIST(PioConfigList, "DIN", "DIN(PULLUP)", "DOUT", "AIN", "PWM")
KORVEN_LIST(BluetoothModeList, "off", "master", "slave", "sixaxis")
KORVEN_LIST(MotorPowerList, "not apply", "apply")
KORVEN_LIST(ConnectionList, "disconnect", "connect")
KORVEN_LIST(MotorDriveModeList, "break", "sign/magnitude", "Lock anti-phase")
KORVEN_LIST(GateList, "disable", "enable")
KORVEN_LIST(PwmClockListMDRV, "24M", "6M", "1.5M", "375k", "46.875k")
KORVEN_LIST(PinConfigList, "DIN", "DIN(PU)", "DIN(PD)", "DOUT", "DOUT(OC)", "AIN", "PWM0", "PWM1", "PWM2", "PWM3",
            "PWM4", "PWM5", "MPW0", "MPW1", "MPW2", "MPW3", "MPC0", "MPC1", "MPC2", "MPC3", "UFUNC")
KORVEN_LIST(BaseClockListIOBOX2, "64M", "32M", "16M", "8M", "4M", "2M", "1M", "500k", "250k", "125k", "62.5k")
KORVEN_LIST(EnableControlList, "free", "on", "brake")
KORVEN_LIST(HeatingLevelList, "17.7k 2u", "17.7k6u", "14k 6u", "8k 2u")
KORVEN_LIST(OutputModeList, "Quaternion", "HPR")
KORVEN_LIST(AccelRangeList, "2G", "4G")

#undef KORVEN_LIST

std::vector<const TEditList*> AllEditLists() {
    // This list is kept by hand: a list defined above but not entered here works through its own
    // accessor and is missing from any search over all lists.
    return {&BaudListP1(),        &BaudListMX(),         &BaudListXL(),        &BaudListPRO(),
            &OnOffList(),         &LockList(),           &StatusReturnList(),  &DriveModeList(),
            &XLControlModeList(), &OperatingModeList(),  &ExternalPortModeList(), &SonarModeList(),
            &PioConfigList(),     &BluetoothModeList(),  &MotorPowerList(),    &ConnectionList(),
            &MotorDriveModeList(), &GateList(),          &PwmClockListMDRV(),  &PinConfigList(),
            &BaseClockListIOBOX2(), &EnableControlList(), &HeatingLevelList(), &OutputModeList(),
            &AccelRangeList()};
}

}  // namespace korven
