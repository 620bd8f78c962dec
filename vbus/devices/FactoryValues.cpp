#include "FactoryValues.h"

#include "BaudCodes.h"
#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/selection/Selection.h"
#include "catalogue/servo/ServoFacts.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include <string_view>

namespace korven::vbus {

namespace {

bool Is(const DeviceMemory& m, std::string_view tableName) { return m.table().Name == tableName; }

// AX, RX and DX series (10-bit positions over 300 degrees).
void AXRXDXValues(DeviceMemory& m, std::uint16_t model) {
    const bool highVoltage = model == 64 || model == 28 || model == 24 || model == 117;
    m.setU8(5, 250);                    // Return Delay Time: 500 us
    m.setU16(6, 0);                     // CW Angle Limit
    m.setU16(8, 1023);                  // CCW Angle Limit
    m.setU8(11, highVoltage ? 80 : 70); // Highest Limit Temperature
    m.setU8(12, 60);                    // Lowest Limit Voltage 6.0 V
    m.setU8(13, highVoltage ? 160 : 140);
    m.setU16(14, 1023);                 // Max Torque
    m.setU8(16, 2);                     // Status Return Level: all
    m.setU8(17, 0x24);                  // Alarm LED: overload, overheat
    m.setU8(18, 0x24);                  // Alarm Shutdown
    m.setU16(20, 352);                  // Down Calibration (factory trim)
    m.setU16(22, 966);                  // Up Calibration
    m.setU8(26, 1);                     // compliance margins
    m.setU8(27, 1);
    m.setU8(28, 32);                    // compliance slopes
    m.setU8(29, 32);
    m.setU16(34, 1023);                 // Torque Limit = Max Torque
    m.setU16(36, 512);                  // Present Position: centre
    m.setU16(48, 32);                   // Punch
}

// EX-106+: the AX table with 12-bit positions over 250.92 degrees and a current sensor.
void EX106Values(DeviceMemory& m) {
    AXRXDXValues(m, 107);
    m.setU16(8, 4095);
    m.setU8(10, 0);                     // Drive Mode: master, normal
    m.setU8(11, 80);
    m.setU8(13, 160);
    m.setU16(36, 2048);
    m.setU16(56, 512);                  // Sensed Current: 512 = 0 mA
}

// MX series (12-bit positions over 360 degrees, PID gains).
void MXValues(DeviceMemory& m, std::uint16_t model) {
    m.setU8(5, 250);
    m.setU16(6, 0);
    m.setU16(8, 4095);
    m.setU8(11, 80);
    m.setU8(12, 60);
    m.setU8(13, 160);
    m.setU16(14, 1023);
    m.setU8(16, 2);
    m.setU8(17, 0x24);
    m.setU8(18, 0x24);
    if (model == 360) {                 // MX-12W keeps calibration rows where the others have offsets
        m.setU16(20, 0);
        m.setU16(22, 4095);
    } else {
        m.setU16(20, 0);                // Multi Turn Offset
        m.setU8(22, 1);                 // Resolution Divider
    }
    m.setU8(26, 0);                     // D, I, P gains
    m.setU8(27, 0);
    m.setU8(28, model == 360 ? 8 : 32);
    m.setU16(34, 1023);
    m.setU16(36, 2048);
    m.setU16(48, 0);                    // Punch
    if (model != 360) m.setU16(68, 2048);  // Current: 2048 = 0 mA
}

// Servo modules 16432..16434 (positions in 0.1 degree, CCW limit first).
void ServoModuleValues(DeviceMemory& m, bool advanced) {
    m.setU16(6, 3600);                  // CCW Angle Limit
    m.setU16(8, 0);                     // CW Angle Limit
    m.setU8(10, 60);                    // alarm voltages 6.0 .. 9.0 V
    m.setU8(11, 90);
    m.setU8(12, 0);                     // alarm temperatures
    m.setU8(13, 80);
    m.setU16(14, 1000);                 // alarm duties 100 %
    m.setU16(16, 1000);
    m.setU16(18, 3000);                 // Stall Timer
    m.setU8(21, 0);                     // Enable Control: free
    m.setU8(22, 32);                    // P, I, D
    m.setU8(23, 0);
    m.setU8(24, 0);
    m.setU16(26, 1000);                 // duty limits
    m.setU16(28, 1000);
    m.setU8(30, 5);                     // compliance margins 0.5 degree
    m.setU8(31, 5);
    m.setU8(32, 10);
    m.setU8(33, 10);
    m.setU16(40, 1800);                 // Present Position: 180.0 degrees
    m.setU16(52, 2048);                 // Raw Position Value
    m.setU32(68, 0x00A3'5C01);          // Serial No.
    // Calibration points: the raw value at 20, 30, 90, 180, 270, 330, 340 degrees (or seven equally
    // spaced points for the advanced modules, with their angles in 0.01 degree).
    constexpr int kDegrees[7] = {20, 30, 90, 180, 270, 330, 340};
    for (int i = 0; i < 7; ++i) {
        const int degrees = advanced ? i * 60 : kDegrees[i];
        m.setU16(54 + 2 * i, static_cast<std::uint16_t>(degrees * 4095 / 360));
        if (advanced) m.setU16(72 + 2 * i, static_cast<std::uint16_t>(degrees * 100));
    }
}

void XL320Values(DeviceMemory& m) {
    m.setU8(5, 250);
    m.setU16(6, 0);
    m.setU16(8, 1023);
    m.setU8(11, 2);                     // Control Mode: joint
    m.setU8(12, 65);                    // Limit Temperature
    m.setU8(13, 60);                    // 6.0 .. 9.0 V
    m.setU8(14, 90);
    m.setU16(15, 1023);                 // Max Torque
    m.setU8(17, 2);                     // Status Return Level
    m.setU8(18, 3);                     // Alarm Shutdown: overload, overheat
    m.setU8(28, 32);                    // P Gain
    m.setU16(35, 1023);                 // Goal Torque
    m.setU16(37, 512);                  // Present Position: centre
    m.setU16(51, 32);                   // Punch
}

void PROValues(DeviceMemory& m, std::uint16_t model) {
    const std::int32_t half = DeviceOf(3, model).proHalfRange.value_or(250950);
    m.setU32(2, 0);                     // Model Information
    m.setU8(9, 250);                    // Return Delay Time
    m.setU8(11, 3);                     // Operating Mode: position
    m.setS32(13, 0);                    // Homing offset
    m.setU32(17, 50);                   // Moving threshold
    m.setU8(21, 80);                    // Temperature Limit
    m.setU16(22, 400);                  // 40.0 V
    m.setU16(24, 150);                  // 15.0 V
    m.setU32(26, 1000);                 // Acceleration Limit
    m.setU16(30, 620);                  // Torque limit
    m.setU32(32, 17000);                // Velocity Limit
    m.setS32(36, half);                 // Max Position Limit
    m.setS32(40, -half);                // Min Position Limit
    m.setU8(48, 0x3A);                  // Shutdown: overload, electrical shock, encoder, overheat
    m.setU16(586, 16);                  // Velocity I Gain
    m.setU16(588, 256);                 // Velocity P Gain
    m.setU16(594, 32);                  // Position P Gain
    m.setU8(891, 2);                    // Status Return Level
}

void AXS1Values(DeviceMemory& m) {
    m.setU8(5, 250);
    m.setU8(11, 85);
    m.setU8(12, 60);
    m.setU8(13, 140);
    m.setU8(16, 2);
    m.setU8(20, 32);                    // IR Obstacle Detect Compare Value
    m.setU8(21, 32);                    // Light Detect Compare Value
    m.setU8(35, 127);                   // Sound Data: silence
}

void IRArrayValues(DeviceMemory& m) {
    m.setU8(5, 250);
    for (int a : {6, 8, 10, 12, 14, 17, 20}) m.setU16(a, 512);  // IR thresholds
    m.setU8(16, 2);
}

void SONAR3Values(DeviceMemory& m) {
    m.setU8(5, 250);
    m.setU8(6, 0);                      // Mode: interrupt
    m.setU8(7, 8);                      // 8 pulses (200 us)
    m.setU16(8, 3125);                  // Cycle 50 ms
    m.setU16(10, 500);                  // Deadband 8 ms
    m.setU16(12, 300);                  // Threshold 300 cm
    m.setU16(14, 1000);                 // DAC
    m.setU16(16, 512);                  // Detect level
    m.setU16(18, 340);                  // Sound of speed, m/s
    m.setU8(20, 2);
    m.setU8(41, 1);                     // SCANSW on
}

void IOBOX1Values(DeviceMemory& m) {
    m.setU8(5, 250);
    for (int a = 6; a <= 13; ++a) m.setU8(a, a < 10 ? 3 : 0);  // PIO0..3 analogue, PIO4..7 digital in
    m.setU8(16, 2);
}

void MDRVValues(DeviceMemory& m) {
    m.setU8(5, 250);
    m.setU8(6, 2);                      // Status Return Level
    constexpr std::uint8_t kAddress[6] = {0x00, 0x1B, 0xDC, 0x0F, 0x35, 0x7A};
    for (int i = 0; i < 6; ++i) m.setU8(8 + i, kAddress[i]);  // My BD address(5..0)
    m.setU8(20, 1);                     // Motor power applied
    for (int a : {21, 23}) m.setU8(a, 20);  // default PWM 20 kHz
    for (int a : {22, 24}) m.setU8(a, 50);
    for (int base : {76, 82}) {
        m.setU8(base, 1);               // drive mode: sign/magnitude
        m.setU8(base + 1, 20);          // 20 kHz
        m.setU16(base + 2, 1000);       // duty limit 100 %
        m.setU8(base + 4, 50);          // recharge band
    }
    m.setU8(81, 10);                    // Inc/Dec ratio
    for (int a : {94, 100, 106}) m.setU16(a, 1);  // PWM cycles (1 is the lowest allowed)
}

void IOBOX2Values(DeviceMemory& m) {
    // Pins 0..3 analogue inputs, 4..7 digital inputs with pull-up, 8..11 digital outputs.
    for (int pin = 0; pin < 12; ++pin) m.setU8(7 + pin, pin < 4 ? 5 : pin < 8 ? 1 : 3);
    m.setU8(19, 0);                     // Base Clock 64 MHz
}

void IMUValues(DeviceMemory& m, int shift) {
    m.setU8(7 + shift, 0);              // Output mode: quaternion
    m.setU8(8 + shift, 10);             // Magnet Rate
    m.setU8(9 + shift, 100);            // Accel Rate
    m.setU8(10 + shift, 100);           // Gyro Rate
    m.setU8(11 + shift, 1);             // Q Rate Div
    m.setU8(12 + shift, 0);             // Accel Range 2G
    m.setU16(14 + shift, 0x0102);       // RAMVersion
    m.setF32(28 + shift, 1.0F);         // QW: identity attitude
}

// The servos of catalogue/servo: every item's documented factory value; an item without one whose range
// leaves out 0 (XM335-T323's Indirect Address 4..25) the nearest value of its range; the present position
// rests midway between the factory position limits.
void ServoItemValues(DeviceMemory& m, const ServoModel& servo) {
    const auto put = [&m](const ServoItem& item, std::int64_t value) {
        const auto raw = static_cast<std::uint64_t>(value);
        for (int i = 0; i < item.size; ++i) m.setU8(item.address + i, static_cast<std::uint8_t>(raw >> (8 * i)));
    };
    for (const ServoItem& item : servo.items) {
        if (item.initial) put(item, *item.initial);
        else if (item.min && *item.min > 0) put(item, *item.min);
        else if (item.max && *item.max < 0) put(item, *item.max);
    }
    const ServoItem* present = servo.find("Present Position");
    const ServoItem* lo = servo.find("Min Position Limit");
    const ServoItem* hi = servo.find("Max Position Limit");
    if (present != nullptr && lo != nullptr && hi != nullptr && lo->initial && hi->initial)
        put(*present, (*lo->initial + *hi->initial + 1) / 2);
}

// The supply a servo is made for: of the usual 5, 7.4, 12 and 24 V, the one nearest the middle of its
// factory voltage limits.
int ServoSupplyTenths(const ServoModel& servo) {
    const ServoItem* lo = servo.find("Min Voltage Limit");
    const ServoItem* hi = servo.find("Max Voltage Limit");
    if (lo == nullptr || hi == nullptr || !lo->initial || !hi->initial) return 120;
    const std::int64_t middle = (*lo->initial + *hi->initial) / 2;
    constexpr std::array<int, 4> kSupplies{50, 74, 120, 240};
    int best = kSupplies[0];
    for (const int supply : kSupplies)
        if (std::llabs(supply - middle) < std::llabs(best - middle)) best = supply;
    return best;
}

const ServoModel* ServoOf(int generation, std::uint16_t model) { return ServoFactsOf(generation, model); }

void THERMCAMValues(DeviceMemory& m) {
    m.setS16(20, 2950);                 // AUX Temp 29.50
    m.setS16(22, 3010);                 // FPA Temp 30.10
}

}  // namespace

int FactoryId(int generation, std::uint16_t model) { return FactoryDefaultsFor(generation, model).ID; }

int FactoryBaudCode(int generation, std::uint16_t model) {
    const auto baud = static_cast<std::uint32_t>(FactoryDefaultsFor(generation, model).Baud);
    return BaudCodeForRate(generation, model, baud).value_or(1);
}

std::uint8_t FirmwareVersion(int generation, std::uint16_t model) {
    if (generation == 3) {
        if (DeviceOf(3, model).proHalfRange) return 19;
        if (ServoOf(generation, model) != nullptr) return 46;
        if (model == 20531) return 3;
        if (model == 20533) return 2;
        return 1;
    }
    if (generation == 2) return model == 350 ? 27 : 1;
    switch (model) {
    case 12: return 24;
    case 300: return 31;
    case 18: return 16;
    case 10: case 24: case 28: case 64: return 30;
    case 113: case 116: case 117: return 20;
    case 107: return 17;
    case 29: case 310: case 320: case 360: return 36;
    case 13: return 24;
    case 330: return 10;
    case 16388: return 3;
    case 16389: return 2;
    case 16416: return 5;
    case 16400: return 2;
    case 20532: return 12;
    default: return 1;
    }
}

int NominalVoltageTenths(int generation, std::uint16_t model) {
    if (const ServoModel* servo = ServoOf(generation, model)) return ServoSupplyTenths(*servo);
    if (generation == 3) return 240;
    if (generation == 2) return 74;
    switch (model) {
    case 64: case 107: return 185;
    case 16432: case 16433: case 16434: return 74;
    default: return 120;
    }
}

void ApplyFactoryValues(DeviceMemory& m, int generation, std::uint16_t model) {
    const DeviceIdentity layout = DeviceOf(generation, model).identity;
    m.setU16(0, model);
    m.setU8(layout.firmwareAddress, FirmwareVersion(generation, model));
    m.setU8(layout.idAddress, static_cast<std::uint8_t>(FactoryId(generation, model)));
    m.setU8(layout.rateAddress, static_cast<std::uint8_t>(FactoryBaudCode(generation, model)));

    if (Is(m, "MemMapAXRXDX")) AXRXDXValues(m, model);
    else if (Is(m, "MemMapEX106")) EX106Values(m);
    else if (Is(m, "MemMapMX28") || Is(m, "MemMapMX64") || Is(m, "MemMapMX106") || Is(m, "MemMapMX12W"))
        MXValues(m, model);
    else if (Is(m, "MemMapServo16432")) ServoModuleValues(m, false);
    else if (Is(m, "MemMapServo16433")) ServoModuleValues(m, true);
    else if (Is(m, "MemMapXL320")) XL320Values(m);
    else if (Is(m, "MemMapPRO")) PROValues(m, model);
    else if (Is(m, "MemMapAXS1")) AXS1Values(m);
    else if (Is(m, "MemMapIRArray")) IRArrayValues(m);
    else if (Is(m, "MemMapSONAR3")) SONAR3Values(m);
    else if (Is(m, "MemMapIOBOX1")) IOBOX1Values(m);
    else if (Is(m, "MemMapMDRV")) MDRVValues(m);
    else if (Is(m, "MemMapIOBOX2")) IOBOX2Values(m);
    else if (Is(m, "MemMapNAVCUBE")) IMUValues(m, 0);
    else if (Is(m, "MemMapNAVCUBE2")) IMUValues(m, 4);
    else if (Is(m, "MemMapTHERMCAM")) THERMCAMValues(m);
    else if (const ServoModel* servo = ServoOf(generation, model); servo != nullptr && m.size() >= servo->tableSize())
        ServoItemValues(m, *servo);

    // Where the model reports its supply voltage, start at the nominal value.
    const int volts = NominalVoltageTenths(generation, model);
    if (auto a = m.find("Present Voltage")) m.setU8(*a, static_cast<std::uint8_t>(volts));
    if (auto a = m.find("Present Input Voltage (L)")) m.setU16(*a, static_cast<std::uint16_t>(volts));
    if (auto a = m.find("Present Temperature")) m.setU8(*a, 32);
}

}  // namespace korven::vbus
