// The control tables of the protocol-1 sensors and modules, pinned line by line.
#include "catalogue/ControlTables.h"
#include "catalogue/EditLists.h"
#include "catalogue/EngineeringValue.h"
#include "catalogue/ValueCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace korven;

namespace {

// One value as the table states it: first address, the caption of every row, storage class,
// range, edit type, list and conversion. A hidden line covers "(Reserved)" rows first..last.
struct Line {
    // Address of the value's first byte. A table has one row per byte address, so this is also the
    // index of the value's first row, and the further captions belong to the rows right after it.
    int addr;
    // One caption per byte, so the number of captions is the width of the value: {"Cycle (L)",
    // "Cycle (H)"} at address 8 covers rows 8 and 9. A missing caption makes the value narrower
    // and leaves its last address uncovered, which the coverage count in ExpectTable reports.
    // Hidden lines leave this empty. The views point at string literals, so nothing has to keep
    // the text alive.
    std::vector<std::string_view> captions;
    // Expected on all rows of the value, not only on the first.
    TItemsDest store;
    // Bounds of the whole raw value, not of a single byte. The rows that follow the first one are
    // expected to repeat them: "Sound Detected Time" at 38 states 0..65535 for row 38 and for row
    // 39. A row that differs has to be named in the rowRanges argument of ExpectTable.
    std::int64_t min, max;
    // Like the storage class, this is expected on every row of the value, while the list and the
    // conversion below belong to its first row alone.
    TEditStype edit;
    // The function that returns the list, or nullptr when the value has none. It is called during
    // the check, so the static arrays below need no list to exist while they are initialised. The
    // address of the returned list is what gets compared.
    const TEditList& (*list)();
    // Engineering units per raw step, applied after the offset is subtracted; 0.0 goes with an
    // empty format and means no conversion. Quotients are written out, as in 5.0 / 1023, so that
    // raw 1023 gives 5 volts.
    double gain;
    // printf-like pattern for the converted number together with its unit, where "%%" prints one
    // percent sign. Empty when the value has no conversion.
    std::string_view format;
    // Raw reading that is shown as zero. "Sound Data" in the AXS1 table uses 127 with gain 1.0, so
    // raw 200 is shown as 73 and raw 0 as -127.
    std::int32_t offset;
    // Last address of a hidden run, inclusive. The visible lines leave it out and keep -1. Zero is
    // a valid address, so the test for a hidden line is >= 0 and not a test against zero.
    int hiddenLast = -1;
};

// Makes the line for a run of reserved rows, both ends included: Hidden(6, 10) stands for the five
// rows 6, 7, 8, 9 and 10, and Hidden(34, 34) for one. ExpectTable treats each row of the run as a
// one-byte value of its own, with the same read-only class, range and edit type.
Line Hidden(int first, int last) {
    // The range 0..255 fits one byte, because hidden rows are not merged into wider values. The
    // caption list stays empty; ExpectTable supplies "(Reserved)" itself and must not index the
    // captions of a hidden line.
    Line l{first, {}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0};
    // Set after the initialisation because the list above stops at the offset. This assignment is
    // what turns the line from a visible one without captions into a hidden run.
    l.hiddenLast = last;
    return l;
}

// MemMapAXS1 (54 rows)
const Line kLinesAXS1[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 254, edList, &BaudListP1, 0.0, "", 0},
    {5, {"Return Delay Time"}, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus", 0},
    Hidden(6, 10),
    {11, {"Highest Limit Temperature"}, dsEEP, 10, 99, edUint, nullptr, 1.0, "%fºC", 0},
    {12, {"Lowest Limit Voltage"}, dsEEP, 50, 250, edUint, nullptr, 0.1, "%.1fV", 0},
    {13, {"Highest Limit Voltage"}, dsEEP, 50, 250, edUint, nullptr, 0.1, "%.1fV", 0},
    Hidden(14, 15),
    {16, {"Status Return Level"}, dsEEP, 0, 2, edList, &StatusReturnList, 0.0, "", 0},
    Hidden(17, 19),
    {20, {"IR Obstacle Detect Compare Value"}, dsEEP, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {21, {"Light Detect Compare Value"}, dsEEP, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    Hidden(22, 25),
    {26, {"IR Left Fire Data"}, dsROM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {27, {"IR Center Fire Data"}, dsROM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {28, {"IR Right Fire Data"}, dsROM, 0, 254, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {29, {"Light Left Data"}, dsROM, 0, 254, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {30, {"Light Center Data"}, dsROM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {31, {"Light Right Data"}, dsROM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {32, {"IR Obstacle Detected"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {33, {"Light Detected"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    Hidden(34, 34),
    {35, {"Sound Data"}, dsROM, -127, 128, edUint, nullptr, 1.0, "%.f", 127},
    {36, {"Sound Data Max Hold"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {37, {"Sound Detected Count"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {38, {"Sound Detected Time (L)", "Sound Detected Time (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {40, {"Buzzer Data 0"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {41, {"Buzzer Data 1"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {42, {"Present Voltage"}, dsROM, 0, 255, edUint, nullptr, 0.1, "%.1fV", 0},
    {43, {"Present Temperature"}, dsROM, 0, 255, edUint, nullptr, 1.0, "%.0fºC", 0},
    {44, {"Registered Instruction"}, dsROM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    Hidden(45, 45),
    {46, {"Remocon Arrived"}, dsROM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {47, {"Lock"}, dsRAM, 0, 1, edList, &LockList, 0.0, "", 0},
    {48, {"Remocon RX Data 0", "Remocon RX Data 1"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {50, {"Remocon TX Data 0", "Remocon TX Data 1"}, dsRAM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {52, {"IR Obstacle Detect Compare"}, dsRAM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
    {53, {"Light Detect Compare"}, dsRAM, 0, 255, edUint, nullptr, 100.0 / 255, "%.1f%%", 0},
};
// MemMapIRArray (62 rows)
const Line kLinesIRArray[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 254, edList, &BaudListP1, 0.0, "", 0},
    {5, {"Return Delay Time"}, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus", 0},
    {6, {"IR Threshold1 (L)", "IR Threshold1 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {8, {"IR Threshold2 (L)", "IR Threshold2 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {10, {"IR Threshold3 (L)", "IR Threshold3 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {12, {"IR Threshold4 (L)", "IR Threshold4 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {14, {"IR Threshold5 (L)", "IR Threshold5 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {16, {"Status Return Level"}, dsEEP, 0, 2, edList, &StatusReturnList, 0.0, "", 0},
    {17, {"IR Threshold6 (L)", "IR Threshold6 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    Hidden(19, 19),
    {20, {"IR Threshold7 (L)", "IR Threshold7 (H)"}, dsEEP, 0, 65535, edUint, nullptr, 0.0, "", 0},
    Hidden(22, 23),
    {24, {"IR Fire Data1 (L)", "IR Fire Data1 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {26, {"IR Fire Data2 (L)", "IR Fire Data2 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {28, {"IR Fire Data3 (L)", "IR Fire Data3 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {30, {"IR Fire Data4 (L)", "IR Fire Data4 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {32, {"IR Fire Data5 (L)", "IR Fire Data5 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {34, {"IR Fire Data6 (L)", "IR Fire Data6 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {36, {"IR Fire Data7 (L)", "IR Fire Data7 (H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    Hidden(38, 39),
    {40, {"Buzzer Data 0"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {41, {"Buzzer Data 1"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {42, {"AUTO Threshold"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {43, {"IR Obstacle Detected"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {44, {"Registed Instruction"}, dsROM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    Hidden(45, 46),
    {47, {"Lock"}, dsRAM, 0, 1, edList, &LockList, 0.0, "", 0},
    {48, {"IR Threshold1 (L)", "IR Threshold1 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {50, {"IR Threshold2 (L)", "IR Threshold2 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {52, {"IR Threshold3 (L)", "IR Threshold3 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {54, {"IR Threshold4 (L)", "IR Threshold4 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {56, {"IR Threshold5 (L)", "IR Threshold5 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {58, {"IR Threshold6 (L)", "IR Threshold6 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {60, {"IR Threshold7 (L)", "IR Threshold7 (H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
};
// MemMapSONAR3 (54 rows)
const Line kLinesSONAR3[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 252, edList, &BaudListP1, 0.0, "", 0},
    {5, {"Return Delay Time"}, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus", 0},
    {6, {"Mode"}, dsEEP, 0, 1, edList, &SonarModeList, 0.0, "", 0},
    {7, {"Number of pulse"}, dsEEP, 2, 250, edUint, nullptr, 25.0, "%.fus", 0},
    {8, {"Cycle (L)", "Cycle (H)"}, dsEEP, 200, 8000, edUint, nullptr, 0.016, "%.3fms", 0},
    {10, {"Deadband (L)", "Deadband (H)"}, dsEEP, 0, 8000, edUint, nullptr, 0.016, "%.3fms", 0},
    {12, {"Threshold (L)", "Threshold (H)"}, dsEEP, 0, 1000, edUint, nullptr, 1.0, "%.fcm", 0},
    {14, {"DAC (L)", "DAC (H)"}, dsEEP, 1, 4095, edUint, nullptr, 1.0, "%.fcm/5V", 0},
    {16, {"Detect level (L)", "Detect level (H)"}, dsEEP, 0, 4095, edUint, nullptr, 100.0 / 4095, "%.1f%%", 0},
    {18, {"Sound of speed (L)", "Sound of speed (H)"}, dsEEP, 0, 999, edUint, nullptr, 1.0, "%.fm/s", 0},
    {20, {"Status Return Level"}, dsEEP, 0, 2, edList, &StatusReturnList, 0.0, "", 0},
    Hidden(21, 24),
    {25, {"LED"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    Hidden(26, 26),
    {27, {"Number of pulse"}, dsRAM, 2, 250, edUint, nullptr, 25.0, "%.fus", 0},
    {28, {"Cycle (L)", "Cycle (H)"}, dsRAM, 200, 8000, edUint, nullptr, 0.016, "%.3fms", 0},
    {30, {"Deadband (L)", "Deadband (H)"}, dsRAM, 0, 8000, edUint, nullptr, 0.016, "%.3fms", 0},
    {32, {"Threshold (L)", "Threshold (H)"}, dsRAM, 0, 1000, edUint, nullptr, 1.0, "%.fcm", 0},
    {34, {"DAC (L)", "DAC (H)"}, dsRAM, 1, 4095, edUint, nullptr, 1.0, "%.fcm/5V", 0},
    {36, {"Detect level (L)", "Detect level (H)"}, dsRAM, 0, 4095, edUint, nullptr, 100.0 / 4095, "%.1f%%", 0},
    {38, {"Sound of speed (L)", "Sound of speed (H)"}, dsRAM, 0, 999, edUint, nullptr, 1.0, "%.fm/s", 0},
    Hidden(40, 40),
    {41, {"SCANSW"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {42, {"Distance (L)", "Distance (H)"}, dsROM, 0, 9999, edUint, nullptr, 1.0, "%.fcm", 0},
    {44, {"Detect1 (L)", "Detect1 (H)"}, dsROM, 0, 9999, edUint, nullptr, 0.0, "", 0},
    {46, {"Detect2 (L)", "Detect2 (H)"}, dsROM, 0, 9999, edUint, nullptr, 0.0, "", 0},
    {48, {"Detect3 (L)", "Detect3 (H)"}, dsROM, 0, 9999, edUint, nullptr, 0.0, "", 0},
    {50, {"Detect4 (L)", "Detect4 (H)"}, dsROM, 0, 9999, edUint, nullptr, 0.0, "", 0},
    {52, {"Detect5 (L)", "Detect5 (H)"}, dsROM, 0, 9999, edUint, nullptr, 0.0, "", 0},
};
// MemMapIOBOX1 (51 rows)
const Line kLinesIOBOX1[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 252, edList, &BaudListP1, 0.0, "", 0},
    {5, {"Return Delay Time"}, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus", 0},
    {6, {"PIO0 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    {7, {"PIO1 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    {8, {"PIO2 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    {9, {"PIO3 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    {10, {"PIO4 Config"}, dsEEP, 0, 4, edList, &PioConfigList, 0.0, "", 0},
    {11, {"PIO5 Config"}, dsEEP, 0, 4, edList, &PioConfigList, 0.0, "", 0},
    {12, {"PIO6 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    {13, {"PIO7 Config"}, dsEEP, 0, 3, edList, &PioConfigList, 0.0, "", 0},
    Hidden(14, 15),
    {16, {"Status Return Level"}, dsEEP, 0, 2, edList, &StatusReturnList, 0.0, "", 0},
    Hidden(17, 24),
    {25, {"LED"}, dsRAM, 0, 7, edUint, nullptr, 0.0, "", 0},
    {26, {"AD0 (L)", "AD0 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {28, {"AD1 (L)", "AD1 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {30, {"AD2 (L)", "AD2 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {32, {"AD3 (L)", "AD3 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {34, {"AD4 (L)", "AD4 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {36, {"AD5 (L)", "AD5 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {38, {"AD6 (L)", "AD6 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {40, {"AD7 (L)", "AD7 (H)"}, dsROM, 0, 1023, edUint, nullptr, 5.0 / 1023, "%.2fV", 0},
    {42, {"DIN"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {43, {"DOUT"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {44, {"PushButton"}, dsROM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    Hidden(45, 46),
    {47, {"Lock"}, dsRAM, 0, 1, edList, &LockList, 0.0, "", 0},
    Hidden(48, 48),
    {49, {"Duty4"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {50, {"Duty5"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
};
// MemMapMDRV (126 rows)
const Line kLinesMDRV[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 252, edList, &BaudListP1, 0.0, "", 0},
    {5, {"Return Delay Time"}, dsEEP, 0, 254, edUint, nullptr, 2.0, "%.fus", 0},
    {6, {"Status Return Level"}, dsEEP, 0, 2, edList, &StatusReturnList, 0.0, "", 0},
    {7, {"Bluetooth mode"}, dsEEP, 0, 2, edList, &BluetoothModeList, 0.0, "", 0},
    {8, {"My BD address(5)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {9, {"My BD address(4)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {10, {"My BD address(3)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {11, {"My BD address(2)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {12, {"My BD address(1)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {13, {"My BD address(0)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {14, {"Slave BD address(5)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {15, {"Slave BD address(4)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {16, {"Slave BD address(3)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {17, {"Slave BD address(2)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {18, {"Slave BD address(1)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {19, {"Slave BD address(0)"}, dsEEP, 0, 255, edHex, nullptr, 0.0, "", 0},
    {20, {"Motor power"}, dsROM, 0, 1, edList, &MotorPowerList, 0.0, "", 0},
    {21, {"M1 frequency (default)"}, dsEEP, 1, 250, edUint, nullptr, 1.0, "%.fkHz", 0},
    {22, {"M1 recharge band (default)"}, dsEEP, 0, 100, edUint, nullptr, 1.0, "%.f%%", 0},
    {23, {"M2 frequency (default)"}, dsEEP, 1, 250, edUint, nullptr, 1.0, "%.fkHz", 0},
    {24, {"M2 recharge band (default)"}, dsEEP, 0, 100, edUint, nullptr, 1.0, "%.f%%", 0},
    {25, {"Motor reverse (default)"}, dsEEP, 0, 3, edUint, nullptr, 0.0, "", 0},
    {26, {"GPIO config1(L)", "GPIO config1(H)"}, dsEEP, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {28, {"GPIO config2(L)", "GPIO config2(H)"}, dsEEP, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {30, {"GPIO config3(L)", "GPIO config3(H)"}, dsEEP, 0, 4095, edHex, nullptr, 0.0, "", 0},
    {32, {"Bluetooth Connection"}, dsROM, 0, 1, edList, &ConnectionList, 0.0, "", 0},
    {33, {"LED"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {34, {"GPIO input(L)", "GPIO input(H)"}, dsROM, 0, 2047, edHex, nullptr, 0.0, "", 0},
    {36, {"GPIO output(L)", "GPIO output(H)"}, dsRAM, 0, 2047, edHex, nullptr, 0.0, "", 0},
    {38, {"Musical scale"}, dsRAM, 0, 71, edUint, nullptr, 0.0, "", 0},
    {39, {"Sound length"}, dsRAM, 0, 250, edUint, nullptr, 0.0, "", 0},
    {40, {"Task state"}, dsRAM, 0, 31, edHex, nullptr, 0.0, "", 0},
    {41, {"Push button"}, dsROM, 0, 3, edUint, nullptr, 0.0, "", 0},
    {42, {"DIP switch"}, dsROM, 0, 15, edHex, nullptr, 0.0, "", 0},
    {43, {"SIXAXIS digital1"}, dsROM, 0, 0, edHex, nullptr, 0.0, "", 0},
    {44, {"SIXAXIS digital2"}, dsROM, 0, 0, edHex, nullptr, 0.0, "", 0},
    {45, {"SIXAXIS digital3"}, dsROM, 0, 0, edHex, nullptr, 0.0, "", 0},
    {46, {"SIXAXIS LX"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {47, {"SIXAXIS LY"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {48, {"SIXAXIS RX"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {49, {"SIXAXIS RY"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {50, {"SIXAXIS L2"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {51, {"SIXAXIS R2"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {52, {"SIXAXIS GX(L)", "SIXAXIS GX(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {54, {"SIXAXIS GY(L)", "SIXAXIS GY(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {56, {"SIXAXIS GZ(L)", "SIXAXIS GZ(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {58, {"SIXAXIS GYRO(L)", "SIXAXIS GYRO(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {60, {"ADC0(L)", "ADC0(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {62, {"ADC1(L)", "ADC1(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {64, {"ADC2(L)", "ADC2(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {66, {"ADC3(L)", "ADC3(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {68, {"ADC4(L)", "ADC4(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {70, {"ADC5(L)", "ADC5(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {72, {"ADC6(L)", "ADC6(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {74, {"ADC7(L)", "ADC7(H)"}, dsROM, 0, 0, edUint, nullptr, 0.0, "", 0},
    {76, {"M1 drive mode"}, dsRAM, 0, 2, edList, &MotorDriveModeList, 0.0, "", 0},
    {77, {"M1 PWM frequency"}, dsRAM, 1, 250, edUint, nullptr, 1.0, "%.fkHz", 0},
    {78, {"M1 duty limit(L)", "M1 duty limit(H)"}, dsRAM, 0, 1000, edUint, nullptr, 0.1, "%.1f%%", 0},
    {80, {"M1 recharge band"}, dsRAM, 0, 100, edUint, nullptr, 0.0, "", 0},
    {81, {"Inc/Dec ratio"}, dsRAM, 0, 200, edUint, nullptr, 0.0, "", 0},
    {82, {"M2 drive mode"}, dsRAM, 0, 2, edList, &MotorDriveModeList, 0.0, "", 0},
    {83, {"M2 PWM frequency"}, dsRAM, 1, 250, edUint, nullptr, 1.0, "%.fkHz", 0},
    {84, {"M2 duty limit(L)", "M2 duty limit(H)"}, dsRAM, 0, 1000, edUint, nullptr, 0.1, "%.1f%%", 0},
    {86, {"M2 recharge band"}, dsRAM, 0, 100, edUint, nullptr, 0.0, "", 0},
    {87, {"Motor reverse"}, dsRAM, 0, 3, edUint, nullptr, 0.0, "", 0},
    {88, {"M1 PWM duty(L)", "M1 PWM duty(H)"}, dsRAM, -1000, 1000, edSint, nullptr, 0.1, "%.1f%%", 0},
    {90, {"M2 PWM duty(L)", "M2 PWM duty(H)"}, dsRAM, -1000, 1000, edSint, nullptr, 0.1, "%.1f%%", 0},
    {92, {"Gate"}, dsRAM, 0, 1, edList, &GateList, 0.0, "", 0},
    {93, {"GPIO8 base clock"}, dsRAM, 0, 4, edList, &PwmClockListMDRV, 0.0, "", 0},
    {94, {"GPIO8 PWM cycle(L)", "GPIO8 PWM cycle(H)"}, dsRAM, 1, 65535, edUint, nullptr, 0.0, "", 0},
    {96, {"GPIO8 pulse width/duty(L)", "GPIO8 pulse width/duty(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    Hidden(98, 98),
    {99, {"GPIO9 base clock"}, dsRAM, 0, 4, edList, &PwmClockListMDRV, 0.0, "", 0},
    {100, {"GPIO9 PWM cycle(L)", "GPIO9 PWM cycle(H)"}, dsRAM, 1, 65535, edUint, nullptr, 0.0, "", 0},
    {102, {"GPIO9 pulse width/duty(L)", "GPIO9 pulse width/duty(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    Hidden(104, 104),
    {105, {"GPIO10 base clock"}, dsRAM, 0, 4, edList, &PwmClockListMDRV, 0.0, "", 0},
    {106, {"GPIO10 PWM cycle(L)", "GPIO10 PWM cycle(H)"}, dsRAM, 1, 65535, edUint, nullptr, 0.0, "", 0},
    {108, {"GPIO10 pulse width/duty(L)", "GPIO10 pulse width/duty(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {110, {"TEMP0"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {111, {"TEMP1"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {112, {"TEMP2"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {113, {"TEMP3"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {114, {"TEMP4"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {115, {"TEMP5"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {116, {"TEMP6"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {117, {"TEMP7"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {118, {"TEMP8"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {119, {"TEMP9"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {120, {"TEMP10"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {121, {"TEMP11"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {122, {"TEMP12"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {123, {"TEMP13"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {124, {"TEMP14"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {125, {"TEMP15"}, dsRAM, 0, 255, edHex, nullptr, 0.0, "", 0},
};
// MemMapIOBOX2 (96 rows)
const Line kLinesIOBOX2[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 254, edList, &BaudListP1, 0.0, "", 0},
    {5, {"WriteNVM"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {6, {"LED"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {7, {"Pin Config 0"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {8, {"Pin Config 1"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {9, {"Pin Config 2"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {10, {"Pin Config 3"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {11, {"Pin Config 4"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {12, {"Pin Config 5"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {13, {"Pin Config 6"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {14, {"Pin Config 7"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {15, {"Pin Config 8"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {16, {"Pin Config 9"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {17, {"Pin Config 10"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {18, {"Pin Config 11"}, dsEEP, 0, 20, edList, &PinConfigList, 0.0, "", 0},
    {19, {"Base Clock"}, dsEEP, 0, 10, edList, &BaseClockListIOBOX2, 0.0, "", 0},
    {20, {"PWM Cycle 0(L)", "PWM Cycle 0(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {22, {"PWM Duty 0(L)", "PWM Duty 0(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {24, {"PWM Cycle 1(L)", "PWM Cycle 1(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {26, {"PWM Duty 1(L)", "PWM Duty 1(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {28, {"PWM Cycle 2(L)", "PWM Cycle 2(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {30, {"PWM Duty 2(L)", "PWM Duty 2(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {32, {"PWM Cycle 3(L)", "PWM Cycle 3(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {34, {"PWM Duty 3(L)", "PWM Duty 3(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {36, {"PWM Cycle 4(L)", "PWM Cycle 4(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {38, {"PWM Duty 4(L)", "PWM Duty 4(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {40, {"PWM Cycle 5(L)", "PWM Cycle 5(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {42, {"PWM Duty 5(L)", "PWM Duty 5(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {44, {"Capture 0(L)", "Capture 0(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {46, {"Capture 1(L)", "Capture 1(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {48, {"Capture 2(L)", "Capture 2(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {50, {"Capture 3(L)", "Capture 3(H)"}, dsRAM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {52, {"OUT (L)", "OUT (H)"}, dsRAM, 0, 4095, edHex, nullptr, 0.0, "", 0},
    {54, {"IN (L)", "IN (H)"}, dsROM, 0, 4095, edHex, nullptr, 0.0, "", 0},
    {56, {"ADV 0(L)", "ADV 0(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {58, {"ADV 1(L)", "ADV 1(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {60, {"ADV 2(L)", "ADV 2(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {62, {"ADV 3(L)", "ADV 3(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {64, {"ADV 4(L)", "ADV 4(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {66, {"ADV 5(L)", "ADV 5(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {68, {"ADV 6(L)", "ADV 6(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {70, {"ADV 7(L)", "ADV 7(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {72, {"ADV 8(L)", "ADV 8(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {74, {"ADV 9(L)", "ADV 9(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {76, {"ADV 10(L)", "ADV 10(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {78, {"ADV 11(L)", "ADV 11(H)"}, dsROM, 0, 65535, edUint, nullptr, 0.0, "", 0},
    {80, {"USER 0"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {81, {"USER 1"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {82, {"USER 2"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {83, {"USER 3"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {84, {"USER 4"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {85, {"USER 5"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {86, {"USER 6"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {87, {"USER 7"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {88, {"USER 8"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {89, {"USER 9"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {90, {"USER 10"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {91, {"USER 11"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {92, {"USER 12"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {93, {"USER 13"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {94, {"USER 14"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {95, {"USER 15"}, dsRAM, 0, 255, edUint, nullptr, 0.0, "", 0},
};
// MemMapNAVCUBE (58 rows)
const Line kLinesNAVCUBE[] = {
    {0, {"Model Number (L)", "Model Number (H)"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {2, {"Version of Firmware"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {3, {"ID"}, dsEEP, 0, 253, edUint, nullptr, 0.0, "", 0},
    {4, {"Baudrate"}, dsEEP, 0, 254, edList, &BaudListP1, 0.0, "", 0},
    {5, {"WriteNVM"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {6, {"LED"}, dsRAM, 0, 1, edList, &OnOffList, 0.0, "", 0},
    {7, {"Output mode"}, dsEEP, 0, 1, edList, &OutputModeList, 0.0, "", 0},
    {8, {"Magnet Rate"}, dsEEP, 0, 255, edUint, nullptr, 0.0, "", 0},
    {9, {"Accel Rate"}, dsEEP, 0, 255, edUint, nullptr, 0.0, "", 0},
    {10, {"Gyro Rate"}, dsEEP, 0, 255, edUint, nullptr, 0.0, "", 0},
    {11, {"Q Rate Div"}, dsEEP, 0, 255, edUint, nullptr, 0.0, "", 0},
    {12, {"Accel Range"}, dsEEP, 0, 1, edList, &AccelRangeList, 0.0, "", 0},
    {13, {"(Reserved)"}, dsROM, 0, 255, edHex, nullptr, 0.0, "", 0},
    {14, {"RAMVersion", "RAMVersion"}, dsROM, 0, 65535, edHex, nullptr, 0.0, "", 0},
    {16, {"QX (LL)", "QX (LH)", "QX (HL)", "QX (HH)"}, dsROM, 0, 255, edFloat32, nullptr, 0.0, "", 0},
    {20, {"QY (LL)", "QY (LH)", "QY (HL)", "QY (HH)"}, dsROM, 0, 255, edFloat32, nullptr, 0.0, "", 0},
    {24, {"QZ (LL)", "QZ (LH)", "QZ (HL)", "QZ (HH)"}, dsROM, 0, 255, edFloat32, nullptr, 0.0, "", 0},
    {28, {"QW (LL)", "QW (LH)", "QW (HL)", "QW (HH)"}, dsROM, 0, 255, edFloat32, nullptr, 0.0, "", 0},
    {32, {"Q Timestamp (L)", "Q Timestamp (H)"}, dsROM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {34, {"MX (L)", "MX (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fuT", 0},
    {36, {"MY (L)", "MY (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fuT", 0},
    {38, {"MZ (L)", "MZ (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fuT", 0},
    {40, {"M Timestamp (L)", "M Timestamp (H)"}, dsROM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {42, {"AX (L)", "AX (H)"}, dsROM, 0, 255, edSint, nullptr, 1.0 / 2048, "%.4fG", 0},
    {44, {"AY (L)", "AY (H)"}, dsROM, 0, 255, edSint, nullptr, 1.0 / 2048, "%.4fG", 0},
    {46, {"AZ (L)", "AZ (H)"}, dsROM, 0, 255, edSint, nullptr, 1.0 / 2048, "%.4fG", 0},
    {48, {"A Timestamp (L)", "A Timestamp (H)"}, dsROM, 0, 255, edUint, nullptr, 0.0, "", 0},
    {50, {"GX (L)", "GX (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fdeg/s", 0},
    {52, {"GY (L)", "GY (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fdeg/s", 0},
    {54, {"GZ (L)", "GZ (H)"}, dsROM, 0, 255, edSint, nullptr, 1000.0 / 32768, "%.2fdeg/s", 0},
    {56, {"G Timestamp (L)", "G Timestamp (H)"}, dsROM, 0, 255, edUint, nullptr, 0.0, "", 0},
};

using RowRanges = std::map<int, std::pair<std::int64_t, std::int64_t>>;

// Used for the second and later rows of a multi-byte value. The list, gain, offset and format
// describe the value as a whole and sit on its first row; a copy on a later row would let that
// single byte be shown as if it were the value.
void ExpectNoConversion(const TMemMapInfo& r) {
    EXPECT_EQ(r.DataList, nullptr);
    EXPECT_EQ(r.EUConvGain, 0.0);
    EXPECT_EQ(r.EUConvOffset, 0);
    EXPECT_TRUE(r.EUDispFormat.empty());
    EXPECT_TRUE(r.SetConcrete.empty());
}

// Checks every row of `t` against the lines; `rowRanges` names the rows whose range deviates
// from their value's first row.
void ExpectTable(const TControlTable& t, std::string_view name, int rows, std::span<const Line> lines,
                 const RowRanges& rowRanges = {}) {
    // Adds the table's name to every failure reported below, since the same checks run for seven
    // tables and an address alone would not tell them apart.
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(t.Name, name);
    // The count is passed in separately from the lines, so a table and its expectations cannot
    // both lose their last rows unnoticed. A mismatch ends this helper, because the code below
    // sizes its counters and indexes the rows by this number. It does not end the calling test,
    // which goes on to the next table.
    ASSERT_EQ(t.size(), rows);
    // Counts how many lines claim each address. After the loop each counter has to be exactly 1.
    std::vector<int> seen(static_cast<std::size_t>(rows), 0);
    for (const Line& l : lines) {
        // Separates the two kinds of line. For a hidden one the captions and the width are fixed
        // here, while class, range and edit type still come from the line.
        const bool hidden = l.hiddenLast >= 0;
        // A hidden line has no captions to count, and its rows are single bytes, so its width is 1
        // however long the run is.
        const int width = hidden ? 1 : static_cast<int>(l.captions.size());
        // Inclusive end of the addresses the line covers. QX at 16 with four captions ends at 16 +
        // 4 - 1 = 19; Hidden(17, 24) ends at 24.
        const int last = hidden ? l.hiddenLast : l.addr + width - 1;
        for (int a = l.addr; a <= last; ++a) {
            SCOPED_TRACE("address " + std::to_string(a));
            // Guards both subscripts below. A line that reaches past the table, through a wrong
            // address or one caption too many, stops here instead of reading outside the vectors.
            ASSERT_LT(a, rows);
            ++seen[static_cast<std::size_t>(a)];
            const TMemMapInfo& r = t.Rows[static_cast<std::size_t>(a)];
            // Byte position within the value: 0 on its first row, then 1, 2 and 3. It stays 0
            // across a hidden run, so each reserved row is checked as the first row of its own
            // value.
            const int k = hidden ? 0 : a - l.addr;
            // The caption list is indexed only for visible lines, where k is below its size by the
            // way the last address was computed.
            EXPECT_EQ(r.Caption, hidden ? std::string_view("(Reserved)") : l.captions[static_cast<std::size_t>(k)]);
            // This flag, not the caption, decides whether a row counts as hidden. The NAVCUBE row
            // 13 is captioned "(Reserved)" and yet is visible, so its line is written out in full
            // instead of using Hidden.
            EXPECT_EQ(r.nonsense, hidden);
            // The first row holds the number of rows merged after it, the others hold 0. For a
            // two-byte value this gives 1, 0; for the four-byte QX it gives 3, 0, 0, 0; for a
            // single byte, or any row of a hidden run, 0.
            EXPECT_EQ(r.MargeNext, k == 0 ? width - 1 : 0);
            // This field and the two after it are expected to be empty on every row of these seven
            // tables, so they have no column in the lines.
            EXPECT_EQ(r.realrow, 0);
            EXPECT_EQ(r.ArraySize, 0);
            EXPECT_TRUE(r.MargeCaption.empty());
            EXPECT_EQ(r.ItemsDest, l.store);
            EXPECT_EQ(r.EditType, l.edit);
            // An exception replaces both bounds of that one row. MDRV passes {35, {0, 65535}}: row
            // 34 is checked against the line's 0..2047, row 35 against 0..65535.
            const auto range = rowRanges.contains(a) ? rowRanges.at(a) : std::pair{l.min, l.max};
            EXPECT_EQ(r.MinValue, range.first);
            EXPECT_EQ(r.MaxValue, range.second);
            // From here on the checks concern the value as a whole, so later rows must carry none
            // of it and the loop moves to the next address.
            if (k > 0) {
                ExpectNoConversion(r);
                continue;
            }
            // Compares addresses, not contents: the row must refer to the very list object the
            // function returns. An equal copy of the list would fail. The null test comes first
            // because calling a null function pointer is undefined.
            EXPECT_EQ(r.DataList, l.list ? &l.list() : nullptr);
            // Compared with the small tolerance of EXPECT_DOUBLE_EQ, so a table may compute 100.0
            // / 255 in a slightly different way. For a value without conversion the line holds 0.0
            // and an empty format, so these checks also prove that nothing is converted.
            EXPECT_DOUBLE_EQ(r.EUConvGain, l.gain);
            EXPECT_EQ(r.EUDispFormat, l.format);
            EXPECT_EQ(r.EUConvOffset, l.offset);
            EXPECT_TRUE(r.SetConcrete.empty());
        }
    }
    // Shows that the lines cover the table with neither gap nor overlap. A forgotten Hidden(34,
    // 34) would leave a 0 at address 34, and a one-byte value written with two captions would give
    // a 2 at the next address. Without this count a row that no line mentions would go unchecked.
    for (std::size_t a = 0; a < seen.size(); ++a) EXPECT_EQ(seen[a], 1) << "expectations cover address " << a;
}

// Counts rows, not values, so a visible two-byte value adds 2. The AXS1 table has 54 rows and
// hides 5 + 2 + 3 + 4 + 1 + 1 = 16 of them, which leaves 38.
int VisibleRows(const TControlTable& t) {
    int n = 0;
    for (const TMemMapInfo& r : t.Rows) n += r.nonsense ? 0 : 1;
    return n;
}

// Bounds-checked access for the tests that name an address directly. An address outside the table
// throws std::out_of_range; a negative one does too, since the cast turns it into a huge index.
// The result refers into the table, so the table has to outlive it.
const TMemMapInfo& Row(const TControlTable& t, int address) { return t.Rows.at(static_cast<std::size_t>(address)); }

// The tables that the Invariants test walks. A new module table gets those checks only once it is
// added here; the row-by-row and count tests name their tables themselves and need their own
// entries.
std::vector<const TControlTable*> ModuleTables() {
    return {&MemMapAXS1(), &MemMapIRArray(), &MemMapSONAR3(), &MemMapIOBOX1(),
            &MemMapMDRV(), &MemMapIOBOX2(), &MemMapNAVCUBE()};
}

}  // namespace

// One call per table, with name and row count written out as literals. A failed assertion inside
// ExpectTable returns from that call only, so one broken table does not hide the result of the
// next.
TEST(Protocol1ModuleTables, EveryRowAsStated) {
    ExpectTable(MemMapAXS1(), "MemMapAXS1", 54, kLinesAXS1);
    ExpectTable(MemMapIRArray(), "MemMapIRArray", 62, kLinesIRArray);
    ExpectTable(MemMapSONAR3(), "MemMapSONAR3", 54, kLinesSONAR3);
    ExpectTable(MemMapIOBOX1(), "MemMapIOBOX1", 51, kLinesIOBOX1);
    // The high byte of "GPIO input" keeps the full byte range of its own.
    ExpectTable(MemMapMDRV(), "MemMapMDRV", 126, kLinesMDRV, {{35, {0, 65535}}});
    ExpectTable(MemMapIOBOX2(), "MemMapIOBOX2", 96, kLinesIOBOX2);
    ExpectTable(MemMapNAVCUBE(), "MemMapNAVCUBE", 58, kLinesNAVCUBE);
}

// Pins how many rows stay on screen, independently of the Hidden lines above. If a row were hidden
// in the table and in its expectations by the same mistaken edit, these totals would still
// disagree.
TEST(Protocol1ModuleTables, VisibleRowCounts) {
    const std::pair<const TControlTable*, int> cases[] = {
        {&MemMapAXS1(), 38}, {&MemMapIRArray(), 55}, {&MemMapSONAR3(), 48}, {&MemMapIOBOX1(), 38},
        {&MemMapMDRV(), 124}, {&MemMapIOBOX2(), 96}, {&MemMapNAVCUBE(), 58},
    };
    // An expectation and not an assertion, so all seven counts are reported in one run.
    for (const auto& [t, visible] : cases) EXPECT_EQ(VisibleRows(*t), visible) << t->Name;
    // The one reserved row that stays on screen.
    EXPECT_EQ(Row(MemMapNAVCUBE(), 13).Caption, "(Reserved)");
    // The caption is that of a hidden row, but the flag is off, which is why all 58 NAVCUBE rows
    // are counted as visible above.
    EXPECT_FALSE(Row(MemMapNAVCUBE(), 13).nonsense);
}

// Rules every table keeps, checked without the line expectations above.
TEST(Protocol1ModuleTables, Invariants) {
    // Values whose rows are not captioned by byte suffix: {table, first address}.
    const std::vector<std::pair<std::string_view, int>> deviating = {
        {"MemMapAXS1", 48}, {"MemMapAXS1", 50}, {"MemMapNAVCUBE", 14}};
    // True only if some text precedes the suffix, so a caption of just "(L)" fails. The size test
    // also has to come first: for a caption shorter than the suffix the unsigned subtraction would
    // wrap and substr would throw.
    const auto suffixed = [](std::string_view c, std::string_view suffix) {
        return c.size() > suffix.size() && c.substr(c.size() - suffix.size()) == suffix;
    };
    for (const TControlTable* t : ModuleTables()) {
        SCOPED_TRACE(std::string(t->Name));
        // The shared head of all seven tables: a two-byte model number, then firmware version, ID
        // and baud rate at addresses 0 to 4.
        const char* identity[] = {"Model Number (L)", "Model Number (H)", "Version of Firmware", "ID", "Baudrate"};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(*t, i).Caption, identity[i]);
        // The same list object in each table, even where the permitted range differs: SONAR3,
        // IOBOX1 and MDRV stop at 252, the others at 254.
        EXPECT_EQ(Row(*t, 4).DataList, &BaudListP1());

        // Walks value by value, not row by row; the step is the width of the current value, added
        // at the end of the body. In NAVCUBE the walk goes 14, 16, 20, 24 and so on. A continue
        // placed directly in this loop would skip that step and never end.
        for (int a = 0; a < t->size();) {
            const TMemMapInfo& first = Row(*t, a);
            const int width = first.width();
            SCOPED_TRACE("address " + std::to_string(a));
            // Must stay an assertion: a width of 0 would keep the loop at the same address
            // forever. It also keeps the byte position within the two suffix arrays below, which
            // have two and four entries.
            ASSERT_TRUE(width == 1 || width == 2 || width == 4);
            // A value may not run past the end of the table. This makes the access to its later
            // rows further down valid.
            ASSERT_LE(a + width, t->size());
            // Checking the first row is enough where captions differ only in the suffix, since
            // "(H)" is as long as "(L)", and "(LH)", "(HL)" and "(HH)" are as long as "(LL)".
            EXPECT_LE(first.Caption.size(), kCaptionChars);
            // A hidden row is a one-byte, read-only hex row over the full byte range. A reserved
            // area of several bytes is therefore a series of such rows, and this loop visits each
            // of them separately.
            if (first.nonsense) {
                EXPECT_EQ(first.Caption, "(Reserved)");
                EXPECT_EQ(width, 1);
                EXPECT_EQ(first.ItemsDest, dsROM);
                EXPECT_EQ(first.MinValue, 0);
                EXPECT_EQ(first.MaxValue, 255);
                EXPECT_EQ(first.EditType, edHex);
            }
            if (first.EditType == edList) {
                // Every value the range admits names an item of the list.
                ASSERT_NE(first.DataList, nullptr);
                EXPECT_GE(first.MinValue, 0);
                // The raw value is used as the index into the list, so the upper bound must be
                // below the item count. A range up to 254 needs at least 255 items, and the pin
                // configurations with their range 0..20 need at least 21. Raising a maximum
                // without extending the list fails here.
                EXPECT_LT(first.MaxValue, static_cast<std::int64_t>(first.DataList->size()));
            } else {
                // The opposite rule: a list on a row that is not edited as a list is rejected, so
                // edit type and list have to be changed together.
                EXPECT_EQ(first.DataList, nullptr);
            }
            if (!first.EUDispFormat.empty()) {
                // Tries the format at both ends of the range and asks only that some text comes
                // out. The exact texts are pinned for chosen values in the EngineeringTexts test.
                EXPECT_TRUE(EngineeringText(first, first.MinValue).has_value()) << first.EUDispFormat;
                EXPECT_TRUE(EngineeringText(first, first.MaxValue).has_value()) << first.EUDispFormat;
            }
            const bool ownCaptions =
                std::find(deviating.begin(), deviating.end(), std::pair{t->Name, a}) != deviating.end();
            // Only the first caption is tested here; the later ones are built from it below.
            // Single bytes have no suffix, and the three values listed as deviating are left out.
            if (width > 1 && !ownCaptions) {
                const std::string_view s = width == 2 ? "(L)" : "(LL)";
                EXPECT_TRUE(suffixed(first.Caption, s)) << first.Caption;
            }
            // Starts at 1 because the first row was checked above. The body does not run for
            // single bytes.
            for (int k = 1; k < width; ++k) {
                const TMemMapInfo& r = Row(*t, a + k);
                // Only the first row may announce merged rows. A count on a later row would start
                // a second value inside this one.
                EXPECT_EQ(r.MargeNext, 0);
                // A value is shown or hidden as a whole, never byte by byte.
                EXPECT_EQ(r.nonsense, first.nonsense);
                EXPECT_EQ(r.ItemsDest, first.ItemsDest);
                EXPECT_EQ(r.EditType, first.EditType);
                // The single exception to equal ranges within a value: row 34 of MDRV ends at
                // 2047, while row 35, its high byte, ends at 65535. The other checks still apply
                // to row 35.
                if (!(t->Name == "MemMapMDRV" && a + k == 35)) {
                    EXPECT_EQ(r.MinValue, first.MinValue);
                    EXPECT_EQ(r.MaxValue, first.MaxValue);
                }
                // Looser than ExpectTable, which wants the format of a later row to be empty. Here
                // a repeat of the first row's format would pass as well, but a different one would
                // not.
                EXPECT_TRUE(r.EUDispFormat.empty() || r.EUDispFormat == first.EUDispFormat);
                // Placed after the checks on class, edit type and range, so the values with their
                // own captions are excused from the suffix rule only.
                if (ownCaptions) continue;
                // Ordered by address with the low byte first, so the byte position is the index.
                // Entry 0 is not read, since the loop starts at 1, but it keeps the index equal to
                // the position.
                static const char* const kSuffix2[] = {"(L)", "(H)"};
                static const char* const kSuffix4[] = {"(LL)", "(LH)", "(HL)", "(HH)"};
                const std::string_view want = width == 2 ? kSuffix2[k] : kSuffix4[k];
                // Cuts off the "(L)" or "(LL)" of the first caption, 3 or 4 characters, and keeps
                // a blank before it if there is one. "Cycle (L)" leaves "Cycle " and "GPIO
                // config1(L)" leaves "GPIO config1", so both spellings pass as long as the rows of
                // one value agree.
                const std::string_view base = first.Caption.substr(0, first.Caption.size() - (width == 2 ? 3 : 4));
                // For QX and position 2 this expects "QX " + "(HL)" = "QX (HL)" at row 18. The
                // views are turned into strings first because string_view has no operator+.
                EXPECT_EQ(r.Caption, std::string(base) + std::string(want));
            }
            // Moves to the first row of the next value.
            a += width;
        }
    }
}

// Pins the displayed text for chosen raw values, computed as (raw - offset) * gain and then
// formatted. Raw 8000 in the SONAR3 cycle gives 8000 * 0.016 = "128.000ms"; raw 32767 in the
// NAVCUBE row 50 gives 32767 * 1000 / 32768 = 999.969..., shown as "999.97deg/s".
TEST(Protocol1ModuleTables, EngineeringTexts) {
    struct Case {
        const TControlTable* table;
        int address;
        // The number as the device holds it, before offset and gain. It may lie outside the row's
        // range: the NAVCUBE row 42 states 0..255, yet -2048 has to convert to "-1.0000G", so the
        // conversion does not clamp.
        std::int64_t raw;
        std::string_view text;
    };
    // Covers scaling, offset and sign, mostly at the ends of a scale. Note the two temperature
    // rows of AXS1: the bare "%f" of row 11 must print two decimals, "40.00ºC", where C's printf
    // would print six, and "%.0f" of row 43 prints none.
    const Case cases[] = {
        {&MemMapIOBOX1(), 26, 1023, "5.00V"},
        {&MemMapIOBOX1(), 40, 0, "0.00V"},
        {&MemMapSONAR3(), 8, 200, "3.200ms"},
        {&MemMapSONAR3(), 28, 8000, "128.000ms"},
        {&MemMapSONAR3(), 7, 8, "200us"},
        {&MemMapSONAR3(), 16, 4095, "100.0%"},
        {&MemMapAXS1(), 35, 200, "73"},
        {&MemMapAXS1(), 35, 127, "0"},
        {&MemMapAXS1(), 35, 0, "-127"},
        {&MemMapAXS1(), 26, 255, "100.0%"},
        {&MemMapAXS1(), 11, 40, "40.00ºC"},
        {&MemMapAXS1(), 43, 40, "40ºC"},
        {&MemMapAXS1(), 5, 250, "500us"},
        {&MemMapNAVCUBE(), 42, -2048, "-1.0000G"},
        {&MemMapNAVCUBE(), 50, 32767, "999.97deg/s"},
        {&MemMapNAVCUBE(), 34, -32768, "-1000.00uT"},
        {&MemMapMDRV(), 88, -500, "-50.0%"},
        {&MemMapMDRV(), 90, 1000, "100.0%"},
        {&MemMapMDRV(), 21, 250, "250kHz"},
    };
    for (const Case& c : cases) {
        // Each address in the cases is the first row of its value, because later rows carry no
        // conversion.
        const TMemMapInfo& r = Row(*c.table, c.address);
        EXPECT_EQ(EngineeringText(r, c.raw).value_or("<none>"), c.text) << c.table->Name << " " << r.Caption;
    }
    // Only a value's first row converts.
    EXPECT_FALSE(EngineeringText(Row(MemMapSONAR3(), 9), 1).has_value());
}

TEST(Protocol1ModuleTables, RangesAndLists) {
    // Some modules take baud codes up to 252 only.
    for (const TControlTable* t : {&MemMapSONAR3(), &MemMapIOBOX1(), &MemMapMDRV()}) {
        // An input above the maximum is brought down to the maximum, here from 254 to 252, and the
        // correction is reported as one beep.
        const auto checked = CheckCellValue(Row(*t, 4), 254);
        EXPECT_EQ(checked.value, 252) << t->Name;
        EXPECT_EQ(checked.beeps, 1) << t->Name;
        // The bound itself is allowed: 252 is accepted without a beep, so the limit is inclusive.
        EXPECT_EQ(CheckCellValue(Row(*t, 4), 252).beeps, 0) << t->Name;
    }
    // The counterpart to the loop above: the AXS1 range goes up to 254, so the same code passes
    // without correction.
    EXPECT_EQ(CheckCellValue(Row(MemMapAXS1(), 4), 254).beeps, 0);

    // MDRV game-pad and analogue inputs: read-only with the empty range 0..0.
    for (int a = 43; a <= 75; ++a) {
        // The loop runs over rows, not values, so the high bytes of the two-byte inputs, such as
        // row 53, are checked as well. ExpectTable pins the same rows one by one; this states the
        // rule for the block 43..75.
        EXPECT_EQ(Row(MemMapMDRV(), a).ItemsDest, dsROM) << a;
        EXPECT_EQ(Row(MemMapMDRV(), a).MinValue, 0) << a;
        EXPECT_EQ(Row(MemMapMDRV(), a).MaxValue, 0) << a;
    }
    // The value range of "GPIO input" is that of its first row.
    EXPECT_EQ(CheckCellValue(Row(MemMapMDRV(), 34), 4000).value, 2047);

    // Index 20 is the largest value the pin configuration admits, so this ties the end of the
    // range to the right text. An index without an item would come back as an empty string and
    // fail the comparison.
    EXPECT_EQ(Row(MemMapIOBOX2(), 7).DataList->item(20).value_or(""), "UFUNC");
    // PIO4 admits 4, the PWM entry, whereas PIO3 shares the same list but stops at 3. The list
    // alone therefore does not say what a pin may be set to; the range of its row does.
    EXPECT_EQ(Row(MemMapIOBOX1(), 10).DataList->item(4).value_or(""), "PWM");
    EXPECT_EQ(CheckCellValue(Row(MemMapIOBOX1(), 9), 4).value, 3);  // PIO3 cannot drive PWM
    // Clamping works at the lower end too and keeps the sign: -1200 becomes -1000, which is a duty
    // of -100.0% with the gain of 0.1.
    EXPECT_EQ(CheckCellValue(Row(MemMapMDRV(), 88), -1200).value, -1000);
}

// Checks that a further table can be built from the NAVCUBE lines: take the builder, give it a new
// name and row count, add lines, then build. The lines it started with have to come through
// unchanged.
TEST(Protocol1ModuleTables, NavcubeLinesCanBeDerivedFrom) {
    TableBuilder b = LinesNAVCUBE();
    EXPECT_EQ(b.name(), "MemMapNAVCUBE");
    EXPECT_EQ(b.rows(), 58);
    // The row count grows from 58 to 60 together with the name, which makes room for the two-byte
    // value added at addresses 58 and 59.
    b.rename("Derived", 60);
    // Arguments are first address, width in bytes, caption of the first row, storage class, range
    // and edit type. The new value starts at 58, directly after the last existing row, 57, so no
    // address is claimed twice.
    b.add(58, 2, "Extra (L)", dsRAM, 0, 65535, edUint);
    const auto rows = b.build();
    // An assertion, because the checks below index the rows directly and must not run on a shorter
    // result.
    ASSERT_EQ(rows.size(), 60U);
    // QX covers rows 16 to 19, so its first and last captions show that a four-byte value is still
    // spread over its rows after the rename and the addition.
    EXPECT_EQ(rows[16].Caption, "QX (LL)");
    EXPECT_EQ(rows[19].Caption, "QX (HH)");
    EXPECT_EQ(rows[16].EditType, edFloat32);
}
