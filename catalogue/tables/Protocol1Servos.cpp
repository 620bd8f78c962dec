// Control tables of the protocol-1 servos and the protocol-1/2 fall-back table.
#include "catalogue/ControlTables.h"

namespace korven {

// Builds the tables of the protocol-1 servos, plus a five-byte fall-back with just the
// identification and baud registers that the servo tables also begin with. AXRXDX, MX28 and 16432
// are written out in full. The others start from the builder of one of these, rename it with their
// own size and add lines again at addresses already in use. They depend on a later line taking the
// place of the earlier one, so the overrides must come after the base call. Each MemMap accessor
// builds its table once, on the first call, and returns a reference to it.
TableBuilder LinesDefault() {
    TableBuilder b("MemMapDefault", 5);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    return b;
}

const TControlTable& MemMapDefault() {
    static const TControlTable t = MakeControlTable(LinesDefault());
    return t;
}

namespace {

// AX, RX and DX series: positions 0..1023 over 300 degrees.
TableBuilder LinesAXRXDX() {
    // The size 50 comes from the two-byte punch register at 48. The EX-106+ table starts from
    // these lines and has to raise it.
    TableBuilder b("MemMapAXRXDX", 50);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    // Raw 1023 shows as 300.00º and raw 512 as 150.15º. The goal and present positions use the
    // same factor, so the limits compare directly with them.
    b.add(6, 2, "CW Angle Limit (L)", dsEEP, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    b.add(8, 2, "CCW Angle Limit (L)", dsEEP, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    // The byte is hidden here, and LinesEX106 later puts its drive mode at this address.
    b.hidden(10);
    b.add(11, 1, "Highest Limit Temperature", dsEEP, 10, 99, edUint).conv(1.0, "%fºC");
    b.add(12, 1, "Lowest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(13, 1, "Highest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    // Max torque is shown as a percentage, with 1023 as 100.0%, while the torque limit at 34 has
    // the same raw range but no conversion.
    b.add(14, 2, "Max Torque (L)", dsEEP, 0, 1023, edUint).conv(100.0 / 1023, "%.1f%%");
    b.add(16, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(17, 1, "Alarm LED", dsEEP, 0, 255, edHex);
    b.add(18, 1, "Alarm Shutdwon", dsEEP, 0, 255, edHex);
    b.hidden(19);
    b.add(20, 2, "Down Calibration (L)", dsROM, 0, 65535, edUint);
    b.add(22, 2, "Up Calibration (L)", dsROM, 0, 65535, edUint);
    b.add(24, 1, "Torque Enable", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(25, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(26, 1, "CW Compliance Margin", dsRAM, 0, 255, edUint);
    b.add(27, 1, "CCW Compliance Margin", dsRAM, 0, 255, edUint);
    b.add(28, 1, "CW Compliance Slope", dsRAM, 0, 254, edUint);
    b.add(29, 1, "CCW Compliance Slope", dsRAM, 0, 254, edUint);
    b.add(30, 2, "Goal Position (L)", dsRAM, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    // Speed uses the 11-bit signed editor, not the plain edSint, and its range is the same in both
    // directions. Raw 1023 shows as 116.62rpm and -500 as -57.00rpm.
    b.add(32, 2, "Moving Speed (L)", dsRAM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.add(34, 2, "Torque Limit (L)", dsRAM, 0, 1023, edUint);
    b.add(36, 2, "Present Position (L)", dsROM, 0, 1023, edUint).conv(300.0 / 1023, "%.2fº");
    b.add(38, 2, "Present Speed (L)", dsROM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.add(40, 2, "Present Load (L)", dsROM, -1023, 1023, edSInt11).conv(100.0 / 1023, "%.1f%%");
    b.add(42, 1, "Present Voltage", dsROM, 0, 255, edUint).conv(0.1, "%.1fV");
    b.add(43, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fºC");
    b.add(44, 1, "Registed Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(45);
    b.add(46, 1, "Moving", dsROM, 0, 1, edList).withList(OnOffList());
    b.add(47, 1, "Lock", dsRAM, 0, 1, edList).withList(LockList());
    b.add(48, 2, "Punch (L)", dsRAM, 0, 1023, edUint);
    return b;
}

// EX-106+: the AX/RX/DX layout with 4095 steps over 250.92 degrees, a drive mode and a current sensor.
TableBuilder LinesEX106() {
    // The base function returns a new builder by value on each call, so the changes below do not
    // reach the AX/RX/DX table.
    TableBuilder b = LinesAXRXDX();
    // The size grows from 50 to 58 to make room for addresses 50 to 57, which the base layout does
    // not have.
    b.rename("MemMapEX106", 58);
    // Raw 4095 shows as 250.92º and 2048 as 125.49º. The two limits, the goal position and the
    // present position are all replaced, because one left on the 1023-step scale would no longer
    // match the rest.
    b.add(6, 2, "CW Angle Limit (L)", dsEEP, 0, 4095, edUint).conv(250.92 / 4095, "%.2fº");
    b.add(8, 2, "CCW Angle Limit (L)", dsEEP, 0, 4095, edUint).conv(250.92 / 4095, "%.2fº");
    b.add(10, 1, "Drive Mode", dsEEP, 0, 3, edList).withList(DriveModeList());
    b.add(30, 2, "Goal Position (L)", dsRAM, 0, 4095, edUint).conv(250.92 / 4095, "%.2fº");
    b.add(36, 2, "Present Position (L)", dsROM, 0, 4095, edUint).conv(250.92 / 4095, "%.2fº");
    // Fills the gap between the end of the inherited punch register at 49 and the current sensor
    // at 56.
    b.hidden(50, 55);
    // The offset 512 is the zero point: raw 512 shows as 0mA, 612 as 1000mA, and lower values come
    // out negative.
    b.add(56, 2, "Sensed Current (L)", dsROM, 0, 65535, edUint).conv(10.0, "%.0fmA", 512);
    return b;
}

// MX series: 4095 steps over 360 degrees, PID gains, multi-turn offset and the MX baud codes.
TableBuilder LinesMX28() {
    TableBuilder b("MemMapMX28", 74);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    // The set narrows the range: codes 0 to 249 and the single code 252 are in it, so 250, 251,
    // 253 and 254 are left out although the range runs to 254.
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListMX()).in(TSetConcrete{{0, 249}, {252, 252}});
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    b.add(6, 2, "CW Angle Limit (L)", dsEEP, 0, 4095, edUint).conv(360.0 / 4095, "%.2fº");
    b.add(8, 2, "CCW Angle Limit (L)", dsEEP, 0, 4095, edUint).conv(360.0 / 4095, "%.2fº");
    b.hidden(10);
    b.add(11, 1, "Highest Limit Temperature", dsEEP, 10, 99, edUint).conv(1.0, "%fºC");
    b.add(12, 1, "Lowest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(13, 1, "Highest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(14, 2, "Max Torque (L)", dsEEP, 0, 1023, edUint).conv(100.0 / 1023, "%.1f%%");
    b.add(16, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(17, 1, "Alarm LED", dsEEP, 0, 255, edHex);
    b.add(18, 1, "Alarm Shutdwon", dsEEP, 0, 255, edHex);
    b.hidden(19);
    // 24576 is six times 4096, so the offset reaches six turns either way. It is shown in raw
    // steps, without conversion to degrees.
    b.add(20, 2, "Multi Turn Offset (L)", dsEEP, -24576, 24576, edSint);
    // The lowest value is 1, since a divider of 0 would have no meaning.
    b.add(22, 1, "Resolution Divider", dsEEP, 1, 4, edUint);
    b.hidden(23);
    b.add(24, 1, "Torque Enable", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(25, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    // The gains are stored in the order D, I, P. Servo 16432 stores them as P, I, D, so gain
    // addresses cannot be carried over by position.
    b.add(26, 1, "D Gain", dsRAM, 0, 254, edUint);
    b.add(27, 1, "I Gain", dsRAM, 0, 254, edUint);
    b.add(28, 1, "P Gain", dsRAM, 0, 254, edUint);
    b.hidden(29);
    b.add(30, 2, "Goal Position (L)", dsRAM, 0, 4095, edUint).conv(360.0 / 4095, "%.2fº");
    b.add(32, 2, "Moving Speed (L)", dsRAM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.add(34, 2, "Torque Limit (L)", dsRAM, 0, 1023, edUint);
    b.add(36, 2, "Present Position (L)", dsROM, 0, 4095, edUint).conv(360.0 / 4095, "%.2fº");
    b.add(38, 2, "Present Speed (L)", dsROM, -1023, 1023, edSInt11).conv(0.114, "%.2frpm");
    b.add(40, 2, "Present Load (L)", dsROM, -1023, 1023, edSInt11).conv(100.0 / 1023, "%.1f%%");
    b.add(42, 1, "Present Voltage", dsROM, 0, 255, edUint).conv(0.1, "%.1fV");
    b.add(43, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fºC");
    b.add(44, 1, "Registed Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(45);
    b.add(46, 1, "Moving", dsROM, 0, 1, edList).withList(OnOffList());
    b.add(47, 1, "Lock", dsRAM, 0, 1, edList).withList(LockList());
    b.add(48, 2, "Punch (L)", dsRAM, 0, 1023, edUint);
    b.hidden(50, 55);
    // This reading is signed and has no offset, so raw 0 is 0mA and -100 is -1000mA. The EX-106+
    // table reads the same address as unsigned with a zero point of 512.
    b.add(56, 2, "Sensed Current (L)", dsROM, 0, 65535, edSint).conv(10.0, "%.0fmA");
    b.hidden(58, 67);
    // Zero current is at raw 2048, the middle of the 12-bit range. Raw 2148 shows as 450mA and raw
    // 1948 as -450mA.
    b.add(68, 2, "Current (L)", dsROM, 0, 4095, edUint).conv(4.5, "%.0fmA", 2048);
    // These three bytes are hidden in the base and are exactly the ones AddMXTorqueControl fills
    // for MX-64 and MX-106.
    b.hidden(70, 72);
    b.add(73, 1, "Goal Acceleration", dsRAM, 0, 254, edUint).conv(8.583, "%.1fdeg/sec²");
    return b;
}

// The torque-control registers of MX-64 and MX-106 (addresses 70 to 72).
void AddMXTorqueControl(TableBuilder& b) {
    // The builder is changed in place, so this must run after LinesMX28 has laid down the hidden
    // bytes these two lines replace.
    b.add(70, 1, "Torque Control Mode Enable", dsRAM, 0, 1, edList).withList(OnOffList());
    // This word starts at an odd address and covers 71 and 72, ending just before the goal
    // acceleration at 73.
    b.add(71, 2, "Goal Torque(L)", dsRAM, -1023, 1023, edSInt11);
}

TableBuilder LinesMX64() {
    TableBuilder b = LinesMX28();
    b.rename("MemMapMX64", 74);
    // Only the unit text differs from the inherited line; address, range and factor are the same.
    b.add(43, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fC");
    AddMXTorqueControl(b);
    return b;
}

TableBuilder LinesMX106() {
    TableBuilder b = LinesMX28();
    b.rename("MemMapMX106", 74);
    // Takes over address 10, which the MX-28 layout hides. The MX-64 table leaves it hidden.
    b.add(10, 1, "Drive Mode", dsEEP, 0, 3, edList).withList(DriveModeList());
    AddMXTorqueControl(b);
    return b;
}

// MX-12W: calibration words in place of the multi-turn registers, no current sensing.
TableBuilder LinesMX12W() {
    TableBuilder b = LinesMX28();
    b.rename("MemMapMX12W", 74);
    b.add(20, 2, "Down Calibration (L)", dsROM, 0, 65535, edUint);
    // This word covers 22 and 23, so it replaces both the one-byte resolution divider and the
    // hidden byte after it.
    b.add(22, 2, "Up Calibration (L)", dsROM, 0, 65535, edUint);
    // The factor is slightly larger than the inherited 0.114: raw 1023 shows as 116.96rpm here and
    // as 116.62rpm on the MX-28.
    b.add(32, 2, "Moving Speed (L)", dsRAM, -1023, 1023, edSInt11).conv(117.07 / 1024, "%.2frpm");
    // Hiding 56 to 57 and 68 to 69 removes both current readings and joins the hidden ranges
    // around them, so everything from 50 to 72 is hidden. The size stays 74 because the
    // acceleration at 73 remains.
    b.hidden(56, 57);
    b.hidden(68, 69);
    // 1090.0 / 127 is about 8.5827, close to the inherited 8.583. The two differ only near the
    // top: raw 254 gives 2180.0 here and 2180.1 there.
    b.add(73, 1, "Goal Acceleration", dsRAM, 0, 254, edUint).conv(1090.0 / 127, "%.1fdeg/sec²");
    return b;
}

// Servo module 16432: positions in tenths of a degree, CCW limit first.
TableBuilder LinesServo16432() {
    TableBuilder b("MemMapServo16432", 72);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    // dsRAM and dsEEP lines are mixed throughout this table, so the memory class has to be read
    // from each line and cannot be told from the address.
    b.add(5, 1, "WriteNVM", dsRAM, 0, 1, edList).withList(OnOffList());
    // The CCW value comes first only for the angle limits. The alarm duty, duty limit, compliance
    // margin and slope pairs further down all put CW first.
    b.add(6, 2, "CCW Angle Limit (L)", dsEEP, 0, 3600, edUint).conv(0.1, "%.1fº");
    b.add(8, 2, "CW Angle Limit (L)", dsEEP, 0, 3600, edUint).conv(0.1, "%.1fº");
    b.add(10, 1, "Lowest Alarm Voltage", dsEEP, 50, 160, edUint).conv(0.1, "%.1fV");
    b.add(11, 1, "Highest Alarm Voltage", dsEEP, 50, 160, edUint).conv(0.1, "%.1fV");
    b.add(12, 1, "Lowest Alarm Temperature", dsEEP, 0, 100, edUint).conv(1.0, "%.0fºC");
    b.add(13, 1, "Highest Alarm Temperature", dsEEP, 0, 100, edUint).conv(1.0, "%.0fºC");
    b.add(14, 2, "CW Alarm Duty (L)", dsEEP, 0, 1000, edUint).conv(0.1, "%.1f%%");
    b.add(16, 2, "CCW Alarm Duty (L)", dsEEP, 0, 1000, edUint).conv(0.1, "%.1f%%");
    // The limit 60000 does not fit a signed 16-bit word, so this register needs the unsigned
    // editor.
    b.add(18, 2, "Stall Timer (L)", dsEEP, 0, 60000, edUint).conv(1.0, "%.0fms");
    b.add(20, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(21, 1, "Enable Control", dsRAM, 0, 2, edList).withList(EnableControlList());
    b.add(22, 1, "P Gain", dsEEP, 0, 254, edUint);
    b.add(23, 1, "I Gain", dsEEP, 0, 254, edUint);
    b.add(24, 1, "D Gain", dsEEP, 0, 254, edUint);
    b.add(25, 1, "Heating Control Level", dsEEP, 0, 3, edList).withList(HeatingLevelList());
    b.add(26, 2, "CW Duty Limit (L)", dsEEP, 0, 1000, edUint).conv(0.1, "%.1f%%");
    b.add(28, 2, "CCW Duty Limit (L)", dsEEP, 0, 1000, edUint).conv(0.1, "%.1f%%");
    b.add(30, 1, "CW Compliance Margin", dsEEP, 0, 254, edUint).conv(0.1, "%.1fº");
    b.add(31, 1, "CCW Compliance Margin", dsEEP, 0, 254, edUint).conv(0.1, "%.1fº");
    b.add(32, 1, "CW Compliance Slope", dsEEP, 0, 254, edUint).conv(1.0, "%.0fº");
    b.add(33, 1, "CCW Compliance Slope", dsEEP, 0, 254, edUint).conv(1.0, "%.0fº");
    // Raw 1800 shows as 180.0º. The range ends at a full turn of 3600, so position values here
    // must not be mixed with the 1023-step or 4095-step servos.
    b.add(34, 2, "Goal Position (L)", dsRAM, 0, 3600, edUint).conv(0.1, "%.1fº");
    b.add(36, 2, "Transition Time (L)", dsRAM, 0, 60000, edUint).conv(1.0, "%.0fms");
    b.add(38, 2, "Torque FF (L)", dsRAM, -1000, 1000, edSint).conv(0.1, "%.1f%%");
    b.add(40, 2, "Present Position (L)", dsROM, 0, 3600, edUint).conv(0.1, "%.1fº");
    b.add(42, 2, "Present Speed (L)", dsROM, -3600, 3600, edSint).conv(0.1, "%.2fº/ms");
    b.add(44, 2, "Present Load (L)", dsROM, -1000, 1000, edSint).conv(0.1, "%.1f%%");
    b.add(46, 1, "Present Voltage", dsROM, 0, 255, edUint).conv(0.1, "%.1fV");
    b.add(47, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fºC");
    b.add(48, 2, "Present Stall Timer (L)", dsROM, 0, 65535, edUint).conv(1.0, "%.0fms");
    b.add(50, 1, "KeepAlive Timeout", dsEEP, 0, 254, edUint).conv(1.0, "%.0fs");
    b.add(51, 1, "Compliance Offset", dsEEP, 0, 254, edUint).conv(0.1, "%.1f%%");
    b.add(52, 2, "Raw Position Value (L)", dsROM, 0, 4095, edUint);
    b.add(54, 2, "PosCalibration  20 (L)", dsEEP, 0, 4095, edSint);
    b.add(56, 2, "PosCalibration  30 (L)", dsEEP, 0, 4095, edSint);
    b.add(58, 2, "PosCalibration  90 (L)", dsEEP, 0, 4095, edSint);
    b.add(60, 2, "PosCalibration 180 (L)", dsEEP, 0, 4095, edSint);
    b.add(62, 2, "PosCalibration 270 (L)", dsEEP, 0, 4095, edSint);
    b.add(64, 2, "PosCalibration 330 (L)", dsEEP, 0, 4095, edSint);
    b.add(66, 2, "PosCalibration 340 (L)", dsEEP, 0, 4095, edSint);
    // The upper limit is 2^32 - 1, the full range of four bytes, which is too large for a 32-bit
    // signed integer.
    b.add(68, 4, "Serial No. (LL)", dsEEP, 0, 4294967295LL, edHex);
    return b;
}

// Servo modules 16433 and 16434: ADV and DEG calibration points in place of the position
// calibration of 16432, and an option byte after the serial number.
TableBuilder LinesServo16433() {
    TableBuilder b = LinesServo16432();
    // The size grows from 72 to 87 for the seven DEG words at 72 to 85 and the option byte at 86.
    b.rename("MemMapServo16433", 87);
    b.add(52, 2, "Raw Position Value (L)", dsROM, 0, 4095, edUint);
    // ADV point n is at 54 + 2n and DEG point n at 72 + 2n, so point 3 uses 60 and 78. The ADV
    // lines also change the editor of these addresses from signed to unsigned.
    b.add(54, 2, "ADVCalibration 0 (L)", dsEEP, 0, 4095, edUint);
    b.add(56, 2, "ADVCalibration 1 (L)", dsEEP, 0, 4095, edUint);
    b.add(58, 2, "ADVCalibration 2 (L)", dsEEP, 0, 4095, edUint);
    b.add(60, 2, "ADVCalibration 3 (L)", dsEEP, 0, 4095, edUint);
    b.add(62, 2, "ADVCalibration 4 (L)", dsEEP, 0, 4095, edUint);
    b.add(64, 2, "ADVCalibration 5 (L)", dsEEP, 0, 4095, edUint);
    b.add(66, 2, "ADVCalibration 6 (L)", dsEEP, 0, 4095, edUint);
    // This line and the raw position at 52 repeat the base unchanged, so an edit to either in
    // LinesServo16432 must be made here too.
    b.add(68, 4, "Serial No. (LL)", dsEEP, 0, 4294967295LL, edHex);
    // 36000 is above the signed 16-bit maximum of 32767, so the editor must stay unsigned. There
    // is no conversion, so the raw number is shown.
    b.add(72, 2, "DEGCalibration 0 (L)", dsEEP, 0, 36000, edUint);
    b.add(74, 2, "DEGCalibration 1 (L)", dsEEP, 0, 36000, edUint);
    b.add(76, 2, "DEGCalibration 2 (L)", dsEEP, 0, 36000, edUint);
    b.add(78, 2, "DEGCalibration 3 (L)", dsEEP, 0, 36000, edUint);
    b.add(80, 2, "DEGCalibration 4 (L)", dsEEP, 0, 36000, edUint);
    b.add(82, 2, "DEGCalibration 5 (L)", dsEEP, 0, 36000, edUint);
    b.add(84, 2, "DEGCalibration 6 (L)", dsEEP, 0, 36000, edUint);
    b.add(86, 1, "Option Byte", dsEEP, 0, 255, edHex);
    return b;
}

}  // namespace

// The line builders above are in an unnamed namespace, so code in other source files reaches these
// tables through the accessors.
const TControlTable& MemMapAXRXDX() {
    static const TControlTable t = MakeControlTable(LinesAXRXDX());
    return t;
}

const TControlTable& MemMapEX106() {
    static const TControlTable t = MakeControlTable(LinesEX106());
    return t;
}

const TControlTable& MemMapMX28() {
    static const TControlTable t = MakeControlTable(LinesMX28());
    return t;
}

const TControlTable& MemMapMX64() {
    static const TControlTable t = MakeControlTable(LinesMX64());
    return t;
}

const TControlTable& MemMapMX106() {
    static const TControlTable t = MakeControlTable(LinesMX106());
    return t;
}

const TControlTable& MemMapMX12W() {
    static const TControlTable t = MakeControlTable(LinesMX12W());
    return t;
}

const TControlTable& MemMapServo16432() {
    static const TControlTable t = MakeControlTable(LinesServo16432());
    return t;
}

const TControlTable& MemMapServo16433() {
    static const TControlTable t = MakeControlTable(LinesServo16433());
    return t;
}

}  // namespace korven
