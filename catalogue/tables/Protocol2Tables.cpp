// Control tables of the protocol-2 servo (XL-320) and of the generation-3 devices: the PRO servos,
// the NAVCUBE2 inertial module, the THERMCAM thermal camera and the generation-3 fall-back table.
#include "catalogue/ControlTables.h"

#include <string>

namespace korven {

namespace {

// Rows go in by ascending address, and hidden rows fill the gaps, so each byte from 0 to 52 is
// covered once. The second builder argument is the table size: the last row starts at 51 and takes
// two bytes, which gives 53. A row added at the end has to raise it.
TableBuilder LinesXL320() {
    TableBuilder b("MemMapXL320", 53);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 252, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).in(TSetConcrete{{0, 3}}).withList(BaudListXL());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    // The factor spreads the raw range over 300 degrees: raw 1023 shows as 300.00º and raw 512 as
    // 150.15º. Goal and present position use the same factor, so they can be compared with these
    // limits.
    b.add(6, 2, "CW Angle Limit (L)", dsEEP, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    b.add(8, 2, "CCW Angle Limit (L)", dsEEP, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    b.hidden(10);
    b.add(11, 1, "Control Mode", dsEEP, 1, 2, edList).in(TSetConcrete{{1, 2}}).withList(XLControlModeList());
    b.add(12, 1, "Limit Temperature", dsEEP, 10, 99, edUint).conv(1.0, "%fºC");
    b.add(13, 1, "Lowest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(14, 1, "Highest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(15, 2, "Max Torque (L)", dsEEP, 0, 1023, edUint).conv(100.0 / 1023, "%.1f%%");
    b.add(17, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(18, 1, "Alarm Shutdwon", dsEEP, 0, 255, edHex);
    b.hidden(19, 23);
    b.add(24, 1, "Torque Enable", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(25, 1, "LED", dsRAM, 0, 7, edUint);
    b.add(26, 1, "D Gain", dsRAM, 0, 254, edUint);
    b.add(27, 1, "I Gain", dsRAM, 0, 254, edUint);
    b.add(28, 1, "P Gain", dsRAM, 0, 254, edUint);
    b.hidden(29);
    b.add(30, 2, "Goal Position (L)", dsRAM, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    // Velocity carries its direction in the sign, so the raw range is symmetric where position
    // starts at 0. At 0.114 rpm a step, raw 1023 shows as 116.62rpm and -100 as -11.40rpm.
    b.add(32, 2, "Goal Velocity (L)", dsRAM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.hidden(34);
    b.add(35, 2, "Goal Torque (L)", dsRAM, 0, 1023, edUint);
    // Measured values are dsROM although they sit among dsRAM rows. The storage class is set row
    // by row and cannot be worked out from the address.
    b.add(37, 2, "Present Position (L)", dsROM, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    b.add(39, 2, "Present Speed (L)", dsROM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.add(41, 2, "Present Load (L)", dsROM, -1023, 1023, edSInt11).conv(100.0 / 1023, "%.1f%%");
    b.hidden(43, 44);
    b.add(45, 1, "Present Voltage", dsROM, 0, 255, edUint).conv(0.1, "%.1fV");
    b.add(46, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fºC");
    b.add(47, 1, "Registed Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(48);
    b.add(49, 1, "Moving", dsROM, 0, 1, edList).withList(OnOffList());
    b.add(50, 1, "Hardware Error Status", dsROM, 0, 255, edHex);
    b.add(51, 2, "Punch (L)", dsRAM, 0, 1023, edUint);
    return b;
}

// The 9 identity rows every generation-3 table starts with.
void AddIdentityPRO(TableBuilder& b) {
    // Fills addresses 0 to 8 of the caller's builder, 2 + 4 + 1 + 1 + 1 bytes, so the caller's own
    // rows have to begin at 9.
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 4, "Model Information (LL)", dsROM, 0, 4294967295LL, edHex);
    b.add(6, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(7, 1, "ID", dsEEP, 0, 252, edUint);
    b.add(8, 1, "Baudrate", dsEEP, 0, 5, edList).withList(BaudListPRO());
}

// Row limits need 64-bit values because the tables mix signed 32-bit ranges with unsigned ones up
// to 4294967295, which a 32-bit int cannot hold.
constexpr std::int64_t kInt32Min = -2147483648LL;
constexpr std::int64_t kInt32Max = 2147483647LL;

TableBuilder LinesPRO() {
    TableBuilder b("MemMapPRO", 894);
    AddIdentityPRO(b);
    b.add(9, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    b.hidden(10);
    b.add(11, 1, "Operating Mode", dsEEP, 0, 4, edList).withList(OperatingModeList());
    b.hidden(12);
    b.add(13, 4, "Homing offse (LL)", dsEEP, kInt32Min, kInt32Max, edSint);
    b.add(17, 4, "Moving threshold (LL)", dsEEP, 0, kInt32Max, edUint);
    b.add(21, 1, "Temperature Limit", dsEEP, 0, 100, edUint).conv(1.0, "%f.0ºC");
    b.add(22, 2, "MAX Voltage Limit (L)", dsEEP, 0, 400, edUint).conv(0.1, "%.1fV").repeatConv();
    b.add(24, 2, "MIN Voltage Limit (L)", dsEEP, 0, 400, edUint).conv(0.1, "%.1fV").repeatConv();
    b.add(26, 4, "Acceleration Limit (LL)", dsEEP, 0, kInt32Max, edUint);
    b.add(30, 2, "Torque limit (L)", dsEEP, 0, 32767, edUint);
    b.add(32, 4, "Velocity Limit (LL)", dsEEP, 0, kInt32Max, edUint);
    // The position rows get the scale of the selected model when the table is chosen.
    b.add(36, 4, "Max Position Limit (LL)", dsEEP, kInt32Min, kInt32Max, edSint).conv(1.0, "%.3fº");
    b.add(40, 4, "Min Position Limit (LL)", dsEEP, kInt32Min, kInt32Max, edSint).conv(1.0, "%.3fº");
    b.add(44, 1, "External Port Mode 1", dsEEP, 0, 3, edList).withList(ExternalPortModeList());
    b.add(45, 1, "External Port Mode 2", dsEEP, 0, 3, edList).withList(ExternalPortModeList());
    b.add(46, 1, "External Port Mode 3", dsEEP, 0, 3, edList).withList(ExternalPortModeList());
    b.add(47, 1, "External Port Mode 4", dsEEP, 0, 3, edList).withList(ExternalPortModeList());
    b.add(48, 1, "Shutdown", dsEEP, 0, 255, edHex);
    // Indirect addressing: 256 address words and 256 data bytes, never shown in the grid.
    for (int n = 1; n <= 256; ++n)
        b.addHidden(49 + 2 * (n - 1), 2, "Indirect Address " + std::to_string(n) + " (L)", dsEEP, 0, 65535, edHex);
    // The last address word, n = 256, starts at 49 + 2 * 255 = 559 and ends at 560, so the next
    // free byte is 561.
    b.hidden(561);
    b.add(562, 1, "Torque Enable", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(563, 1, "LED RED", dsRAM, 0, 255, edUint);
    b.add(564, 1, "LED GREEN", dsRAM, 0, 255, edUint);
    b.add(565, 1, "LED BLUE", dsRAM, 0, 255, edUint);
    b.hidden(566, 585);
    b.add(586, 2, "Velocity I Gain (L)", dsRAM, 0, 32767, edUint);
    b.add(588, 2, "Velocity P Gain (L)", dsRAM, 0, 32767, edUint);
    b.hidden(590, 593);
    b.add(594, 2, "Position P Gain (L)", dsRAM, 0, 32767, edUint);
    // Goal and present position stop at 251000 either way, while the two limit rows above accept
    // the full signed 32-bit range. The factor 1.0 leaves the raw number unchanged until a model's
    // scale takes its place.
    b.add(596, 4, "Goal Position (LL)", dsRAM, -251000, 251000, edSint).conv(1.0, "%.3fº");
    b.add(600, 4, "Goal Velocity (LL)", dsRAM, kInt32Min, kInt32Max, edSint);
    b.add(604, 2, "Goal Torque (L)", dsRAM, -32768, 32767, edSint);
    b.add(606, 4, "Goal Acceleration (LL)", dsRAM, kInt32Min, kInt32Max, edSint);
    b.add(610, 1, "Moving", dsROM, 0, 1, edList).withList(OnOffList());
    b.add(611, 4, "Present Position (LL)", dsROM, -251000, 251000, edSint).conv(1.0, "%.3fº");
    b.add(615, 4, "Present Velocity (LL)", dsROM, kInt32Min, kInt32Max, edSint);
    b.hidden(619, 620);
    b.add(621, 2, "Present Current (L)", dsROM, -32768, 32767, edSint);
    b.add(623, 2, "Present Input Voltage (L)", dsROM, 0, 65535, edUint).conv(0.1, "%.1fV");
    b.add(625, 1, "Present Temperature", dsROM, 0, 255, edSint).conv(1.0, "%.0fºC");
    b.add(626, 2, "External Port Data 1 (L)", dsRAM, 0, 32767, edUint);
    b.add(628, 2, "External Port Data 2 (L)", dsRAM, 0, 32767, edUint);
    b.add(630, 2, "External Port Data 3 (L)", dsRAM, 0, 32767, edUint);
    b.add(632, 2, "External Port Data 4 (L)", dsRAM, 0, 32767, edUint);
    // Names count from 1 but the block starts at 634, hence n - 1: byte 256 lands on 889, just
    // below the row at 890.
    for (int n = 1; n <= 256; ++n)
        b.addHidden(634 + (n - 1), 1, "Indirect Data " + std::to_string(n), dsRAM, 0, 255, edHex);
    b.add(890, 1, "Registed Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.add(891, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(892, 2, "Hardware error status (L)", dsROM, 0, 65535, edHex);
    return b;
}

// Starts from the nine identity bytes and gives the builder its own name and size. Source
// addresses 5 to 57 move up by 4 to become 9 to 61, which joins the identity without a gap and
// fills the 62 bytes.
TableBuilder LinesNAVCUBE2() {
    TableBuilder b = LinesDefaultPRO();
    b.rename("MemMapNAVCUBE2", 62);
    // Everything after the identity is the NAVCUBE's, four addresses further up.
    b.copyRange(LinesNAVCUBE(), 5, 57, 4);
    return b;
}

TableBuilder LinesTHERMCAM() {
    // The size is 24 bytes of identity, switches and readings plus 4800 pixels of 2 bytes: 24 +
    // 9600 = 9624. A different pixel count has to change both this number and the loop bound.
    TableBuilder b("MemMapTHERMCAM", 9624);
    AddIdentityPRO(b);
    b.add(9, 1, "WriteNVM", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(10, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(11, 1, "AGC", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(12, 1, "FFCN", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(13, 1, "SYNC", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(14, 1, "ONE SHOT", dsRAM, 0, 1, edList).withList(OnOffList());
    b.reserved(15);
    b.add(16, 4, "Uptime (LL)", dsROM, 0, 4294967295LL, edUint);
    b.add(20, 2, "AUX Temp (L)", dsROM, -32768, 32767, edSint);
    b.add(22, 2, "FPA Temp (L)", dsROM, -32768, 32767, edSint);
    // The thermal image: 4800 signed 16-bit pixels.
    for (int k = 0; k < 4800; ++k) b.add(24 + 2 * k, 2, "Data (L)", dsROM, -32768, 32767, edSint);
    return b;
}

}  // namespace

// Returns a fresh builder on each call, so LinesNAVCUBE2 can rename and extend its own without
// touching the fall-back table.
TableBuilder LinesDefaultPRO() {
    TableBuilder b("MemMapDefaultPRO", 9);
    AddIdentityPRO(b);
    return b;
}

// The local static is built on the first call and lives until the program ends; later calls return
// the same object. C++ makes sure that concurrent first calls build it only once. The accessors
// below work the same way.
const TControlTable& MemMapXL320() {
    static const TControlTable t = MakeControlTable(LinesXL320());
    return t;
}

const TControlTable& MemMapDefaultPRO() {
    static const TControlTable t = MakeControlTable(LinesDefaultPRO());
    return t;
}

// One const table serves every caller, so a model's position scale has to go into a copy and not
// into this object.
const TControlTable& MemMapPRO() {
    static const TControlTable t = MakeControlTable(LinesPRO());
    return t;
}

const TControlTable& MemMapNAVCUBE2() {
    static const TControlTable t = MakeControlTable(LinesNAVCUBE2());
    return t;
}

// Building on first use spares a run that never calls this the cost of creating 4800 pixel rows.
const TControlTable& MemMapTHERMCAM() {
    static const TControlTable t = MakeControlTable(LinesTHERMCAM());
    return t;
}

}  // namespace korven
