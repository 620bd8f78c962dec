// Control tables of the protocol-1 sensors and modules: AX-S1, IR ARRAY, SONAR3, IOBOX1,
// MDRV-A/MDRV-B, IOBOX2 and NAVCUBE.
#include "catalogue/ControlTables.h"

namespace korven {

// Describes, byte by byte, the control tables of seven sensor and module devices and hands each
// one out as a shared constant. A Lines function fills a TableBuilder with address, byte count,
// caption, memory class, range and editor, and attaches a value list or display conversion where
// one is needed. The matching MemMap function passes that builder to MakeControlTable inside a
// function-local static and returns a reference to the result. The lines run in ascending address
// order without gaps, with hidden or reserved entries filling the bytes between registers, and the
// size given to the builder is the last address plus one.
TableBuilder LinesAXS1() {
    // The size follows from the last line, one byte at address 53, so the table covers 0 to 53.
    // Adding a register beyond that means raising the size as well.
    TableBuilder b("MemMapAXS1", 54);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    // 253 is the highest ID a single device can hold, since protocol 1 uses 254 as the broadcast
    // ID.
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    // BaudListP1 is shared with the other tables here, but the upper limit is not: this table
    // allows codes up to 254, while SONAR3, IOBOX1 and MDRV stop at 252. Check the limit per
    // device when copying this line.
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    // One raw step is 2 us, so raw 250 shows as 500us. The empty precision in %.f means zero
    // decimals to printf.
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    // Both ends are included: 6 to 10 fills the five bytes between the delay at 5 and the
    // temperature limit at 11.
    b.hidden(6, 10);
    b.add(11, 1, "Highest Limit Temperature", dsEEP, 10, 99, edUint).conv(1.0, "%fºC");
    // Voltages are stored in tenths of a volt and the range is given in raw units, so 50 to 250
    // stands for 5.0V to 25.0V.
    b.add(12, 1, "Lowest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.add(13, 1, "Highest Limit Voltage", dsEEP, 50, 250, edUint).conv(0.1, "%.1fV");
    b.hidden(14, 15);
    b.add(16, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.hidden(17, 19);
    // The constant is written 100.0 so that the division is done in floating point; 100 / 255 in
    // integers would give 0. Raw 128 shows as 50.2%, and %% prints a single percent sign.
    b.add(20, 1, "IR Obstacle Detect Compare Value", dsEEP, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(21, 1, "Light Detect Compare Value", dsEEP, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.hidden(22, 25);
    b.add(26, 1, "IR Left Fire Data", dsROM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(27, 1, "IR Center Fire Data", dsROM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(28, 1, "IR Right Fire Data", dsROM, 0, 254, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(29, 1, "Light Left Data", dsROM, 0, 254, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(30, 1, "Light Center Data", dsROM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(31, 1, "Light Right Data", dsROM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(32, 1, "IR Obstacle Detected", dsROM, 0, 255, edHex);
    b.add(33, 1, "Light Detected", dsROM, 0, 255, edHex);
    b.hidden(34);
    // The microphone level rests at raw 127, shown as 0.
    b.add(35, 1, "Sound Data", dsROM, -127, 128, edUint).conv(1.0, "%.f", 127);
    b.add(36, 1, "Sound Data Max Hold", dsRAM, 0, 255, edUint);
    b.add(37, 1, "Sound Detected Count", dsRAM, 0, 255, edUint);
    b.add(38, 2, "Sound Detected Time (L)", dsRAM, 0, 65535, edUint);
    b.add(40, 1, "Buzzer Data 0", dsRAM, 0, 255, edUint);
    b.add(41, 1, "Buzzer Data 1", dsRAM, 0, 255, edUint);
    b.add(42, 1, "Present Voltage", dsROM, 0, 255, edUint).conv(0.1, "%.1fV");
    b.add(43, 1, "Present Temperature", dsROM, 0, 255, edUint).conv(1.0, "%.0fºC");
    b.add(44, 1, "Registered Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(45);
    b.add(46, 1, "Remocon Arrived", dsROM, 0, 255, edUint);
    b.add(47, 1, "Lock", dsRAM, 0, 1, edList).withList(LockList());
    // One caption is given per byte, because these bytes are numbered 0 and 1 instead of being the
    // (L) half of a word.
    b.add(48, 2, "Remocon RX Data 0", dsROM, 0, 65535, edHex).captions({"Remocon RX Data 0", "Remocon RX Data 1"});
    b.add(50, 2, "Remocon TX Data 0", dsRAM, 0, 65535, edHex).captions({"Remocon TX Data 0", "Remocon TX Data 1"});
    // Addresses 52 and 53 are the dsRAM counterparts of the dsEEP compare values at 20 and 21.
    // They use the same factor, so equal raw values read as equal percentages in both places.
    b.add(52, 1, "IR Obstacle Detect Compare", dsRAM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    b.add(53, 1, "Light Detect Compare", dsRAM, 0, 255, edUint).conv(100.0 / 255, "%.1f%%");
    return b;
}

// The static is built on the first call, and C++ makes concurrent first callers wait for that one
// build. Later calls return the same object, so callers may keep the reference for as long as the
// program runs normally.
const TControlTable& MemMapAXS1() {
    static const TControlTable t = MakeControlTable(LinesAXS1());
    return t;
}

// The seven thresholds appear twice under identical captions, first as dsEEP words between 6 and
// 21 and again as dsRAM words from 48 on. Only the address and memory class tell them apart, so a
// caption is not a unique key in this table.
TableBuilder LinesIRArray() {
    TableBuilder b("MemMapIRArray", 62);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    b.add(6, 2, "IR Threshold1 (L)", dsEEP, 0, 65535, edUint);
    b.add(8, 2, "IR Threshold2 (L)", dsEEP, 0, 65535, edUint);
    b.add(10, 2, "IR Threshold3 (L)", dsEEP, 0, 65535, edUint);
    b.add(12, 2, "IR Threshold4 (L)", dsEEP, 0, 65535, edUint);
    b.add(14, 2, "IR Threshold5 (L)", dsEEP, 0, 65535, edUint);
    // This register sits at 16, as it does in the AX-S1 table, and splits the run of thresholds.
    // The first five fill 6 to 15, the sixth starts at the odd address 17 and the seventh at 20,
    // so these addresses cannot be computed with a fixed step.
    b.add(16, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(17, 2, "IR Threshold6 (L)", dsEEP, 0, 65535, edUint);
    b.hidden(19);
    b.add(20, 2, "IR Threshold7 (L)", dsEEP, 0, 65535, edUint);
    b.hidden(22, 23);
    // The readings are evenly spaced: number n is at 22 + 2n, which puts the first at 24 and the
    // seventh at 36.
    b.add(24, 2, "IR Fire Data1 (L)", dsROM, 0, 65535, edUint);
    b.add(26, 2, "IR Fire Data2 (L)", dsROM, 0, 65535, edUint);
    b.add(28, 2, "IR Fire Data3 (L)", dsROM, 0, 65535, edUint);
    b.add(30, 2, "IR Fire Data4 (L)", dsROM, 0, 65535, edUint);
    b.add(32, 2, "IR Fire Data5 (L)", dsROM, 0, 65535, edUint);
    b.add(34, 2, "IR Fire Data6 (L)", dsROM, 0, 65535, edUint);
    b.add(36, 2, "IR Fire Data7 (L)", dsROM, 0, 65535, edUint);
    b.hidden(38, 39);
    b.add(40, 1, "Buzzer Data 0", dsRAM, 0, 255, edUint);
    b.add(41, 1, "Buzzer Data 1", dsRAM, 0, 255, edUint);
    b.add(42, 1, "AUTO Threshold", dsRAM, 0, 255, edUint);
    b.add(43, 1, "IR Obstacle Detected", dsROM, 0, 255, edHex);
    b.add(44, 1, "Registed Instruction", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(45, 46);
    b.add(47, 1, "Lock", dsRAM, 0, 1, edList).withList(LockList());
    // Unlike the dsEEP set, these words have no gaps: threshold n is at 46 + 2n, so the seventh is
    // at 60 and ends the table at 61.
    b.add(48, 2, "IR Threshold1 (L)", dsRAM, 0, 65535, edUint);
    b.add(50, 2, "IR Threshold2 (L)", dsRAM, 0, 65535, edUint);
    b.add(52, 2, "IR Threshold3 (L)", dsRAM, 0, 65535, edUint);
    b.add(54, 2, "IR Threshold4 (L)", dsRAM, 0, 65535, edUint);
    b.add(56, 2, "IR Threshold5 (L)", dsRAM, 0, 65535, edUint);
    b.add(58, 2, "IR Threshold6 (L)", dsRAM, 0, 65535, edUint);
    b.add(60, 2, "IR Threshold7 (L)", dsRAM, 0, 65535, edUint);
    return b;
}

// A table is not built until its own accessor is first called, because each accessor holds a
// separate static.
const TControlTable& MemMapIRArray() {
    static const TControlTable t = MakeControlTable(LinesIRArray());
    return t;
}

// The measurement settings are listed twice, and each dsRAM line lies exactly 20 above its dsEEP
// line, for example the cycle at 8 and 28. Range, factor and format have to be changed in both
// lines together, or the same raw value would read differently in the two places.
TableBuilder LinesSONAR3() {
    TableBuilder b("MemMapSONAR3", 54);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 252, edList).withList(BaudListP1());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    b.add(6, 1, "Mode", dsEEP, 0, 1, edList).withList(SonarModeList());
    // One raw step is 25 us, so the limits 2 and 250 stand for 50us and 6250us.
    b.add(7, 1, "Number of pulse", dsEEP, 2, 250, edUint).conv(25.0, "%.fus");
    // One raw step is 0.016 ms, so 200 to 8000 spans 3.200ms to 128.000ms. Three decimals are
    // needed for a single step to be visible.
    b.add(8, 2, "Cycle (L)", dsEEP, 200, 8000, edUint).conv(0.016, "%.3fms");
    b.add(10, 2, "Deadband (L)", dsEEP, 0, 8000, edUint).conv(0.016, "%.3fms");
    b.add(12, 2, "Threshold (L)", dsEEP, 0, 1000, edUint).conv(1.0, "%.fcm");
    // The lowest value is 1, whereas the deadband, the threshold and the detect level may be 0.
    b.add(14, 2, "DAC (L)", dsEEP, 1, 4095, edUint).conv(1.0, "%.fcm/5V");
    // The word is scaled against a 12-bit maximum: 4095 shows as 100.0% and 2048 as 50.0%.
    b.add(16, 2, "Detect level (L)", dsEEP, 0, 4095, edUint).conv(100.0 / 4095, "%.1f%%");
    b.add(18, 2, "Sound of speed (L)", dsEEP, 0, 999, edUint).conv(1.0, "%.fm/s");
    // The status return level is at 20 here, because address 16 holds the detect level. Its
    // address therefore has to come from the table and cannot be assumed from another device.
    b.add(20, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.hidden(21, 24);
    b.add(25, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.hidden(26);
    // Working copies of the measurement settings at 7..19.
    b.add(27, 1, "Number of pulse", dsRAM, 2, 250, edUint).conv(25.0, "%.fus");
    b.add(28, 2, "Cycle (L)", dsRAM, 200, 8000, edUint).conv(0.016, "%.3fms");
    b.add(30, 2, "Deadband (L)", dsRAM, 0, 8000, edUint).conv(0.016, "%.3fms");
    b.add(32, 2, "Threshold (L)", dsRAM, 0, 1000, edUint).conv(1.0, "%.fcm");
    b.add(34, 2, "DAC (L)", dsRAM, 1, 4095, edUint).conv(1.0, "%.fcm/5V");
    b.add(36, 2, "Detect level (L)", dsRAM, 0, 4095, edUint).conv(100.0 / 4095, "%.1f%%");
    b.add(38, 2, "Sound of speed (L)", dsRAM, 0, 999, edUint).conv(1.0, "%.fm/s");
    b.hidden(40);
    b.add(41, 1, "SCANSW", dsRAM, 0, 1, edList).withList(OnOffList());
    // The measured words from here to the end are capped at 9999, not at the 65535 that two bytes
    // could hold.
    b.add(42, 2, "Distance (L)", dsROM, 0, 9999, edUint).conv(1.0, "%.fcm");
    b.add(44, 2, "Detect1 (L)", dsROM, 0, 9999, edUint);
    b.add(46, 2, "Detect2 (L)", dsROM, 0, 9999, edUint);
    b.add(48, 2, "Detect3 (L)", dsROM, 0, 9999, edUint);
    b.add(50, 2, "Detect4 (L)", dsROM, 0, 9999, edUint);
    b.add(52, 2, "Detect5 (L)", dsROM, 0, 9999, edUint);
    return b;
}

const TControlTable& MemMapSONAR3() {
    static const TControlTable t = MakeControlTable(LinesSONAR3());
    return t;
}

// The repeated registers follow their index: the configuration of PIO n is at 6 + n and the
// reading AD n at 26 + 2n. For n = 5 that gives addresses 11 and 36.
TableBuilder LinesIOBOX1() {
    TableBuilder b("MemMapIOBOX1", 51);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 252, edList).withList(BaudListP1());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    // The eight pins share PioConfigList, so the list alone does not tell them apart. The upper
    // limit does: 3 here leaves out code 4, which the lines at 10 and 11 accept.
    b.add(6, 1, "PIO0 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    b.add(7, 1, "PIO1 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    b.add(8, 1, "PIO2 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    b.add(9, 1, "PIO3 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    // Only PIO4 and PIO5 can drive PWM.
    b.add(10, 1, "PIO4 Config", dsEEP, 0, 4, edList).withList(PioConfigList());
    b.add(11, 1, "PIO5 Config", dsEEP, 0, 4, edList).withList(PioConfigList());
    b.add(12, 1, "PIO6 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    b.add(13, 1, "PIO7 Config", dsEEP, 0, 3, edList).withList(PioConfigList());
    b.hidden(14, 15);
    b.add(16, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.hidden(17, 24);
    // The range 0 to 7 covers three bits, so the value is edited as a number and not through the
    // on/off list that single-LED devices use.
    b.add(25, 1, "LED", dsRAM, 0, 7, edUint);
    // Raw 1023 shows as 5.00V and 512 as 2.50V. One step is about 0.005 V, so with two decimals
    // neighbouring raw values can show the same text.
    b.add(26, 2, "AD0 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(28, 2, "AD1 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(30, 2, "AD2 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(32, 2, "AD3 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(34, 2, "AD4 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(36, 2, "AD5 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(38, 2, "AD6 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(40, 2, "AD7 (L)", dsROM, 0, 1023, edUint).conv(5.0 / 1023, "%.2fV");
    b.add(42, 1, "DIN", dsROM, 0, 255, edHex);
    b.add(43, 1, "DOUT", dsRAM, 0, 255, edHex);
    b.add(44, 1, "PushButton", dsROM, 0, 1, edList).withList(OnOffList());
    b.hidden(45, 46);
    b.add(47, 1, "Lock", dsRAM, 0, 1, edList).withList(LockList());
    b.hidden(48);
    // These two bytes belong with the configuration lines at 10 and 11, the ones that accept code
    // 4. They have no conversion, so the duty is shown as the raw 0 to 255.
    b.add(49, 1, "Duty4", dsRAM, 0, 255, edUint);
    b.add(50, 1, "Duty5", dsRAM, 0, 255, edUint);
    return b;
}

const TControlTable& MemMapIOBOX1() {
    static const TControlTable t = MakeControlTable(LinesIOBOX1());
    return t;
}

// One table serves both MDRV variants. The motor defaults at 21 to 25 are dsEEP and have dsRAM
// counterparts at 77, 80, 83, 86 and 87. The distance between the two grows from 56 to 62, so no
// fixed offset leads from a default to its working value.
TableBuilder LinesMDRV() {
    TableBuilder b("MemMapMDRV", 126);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 252, edList).withList(BaudListP1());
    b.add(5, 1, "Return Delay Time", dsEEP, 0, 254, edUint).conv(2.0, "%.fus");
    // The status return level is at 6 in this table, since address 16 falls inside the slave
    // address.
    b.add(6, 1, "Status Return Level", dsEEP, 0, 2, edList).withList(StatusReturnList());
    b.add(7, 1, "Bluetooth mode", dsEEP, 0, 2, edList).withList(BluetoothModeList());
    // Bluetooth device addresses, most significant byte first.
    b.add(8, 1, "My BD address(5)", dsROM, 0, 255, edHex);
    b.add(9, 1, "My BD address(4)", dsROM, 0, 255, edHex);
    b.add(10, 1, "My BD address(3)", dsROM, 0, 255, edHex);
    b.add(11, 1, "My BD address(2)", dsROM, 0, 255, edHex);
    b.add(12, 1, "My BD address(1)", dsROM, 0, 255, edHex);
    b.add(13, 1, "My BD address(0)", dsROM, 0, 255, edHex);
    // Byte k of the slave address is at 19 - k, so byte 5 is at 14 and byte 0 at 19. This is the
    // reverse of the two-byte registers, whose (L) half comes first. These bytes are dsEEP, while
    // the device's own address above is dsROM.
    b.add(14, 1, "Slave BD address(5)", dsEEP, 0, 255, edHex);
    b.add(15, 1, "Slave BD address(4)", dsEEP, 0, 255, edHex);
    b.add(16, 1, "Slave BD address(3)", dsEEP, 0, 255, edHex);
    b.add(17, 1, "Slave BD address(2)", dsEEP, 0, 255, edHex);
    b.add(18, 1, "Slave BD address(1)", dsEEP, 0, 255, edHex);
    b.add(19, 1, "Slave BD address(0)", dsEEP, 0, 255, edHex);
    b.add(20, 1, "Motor power", dsROM, 0, 1, edList).withList(MotorPowerList());
    b.add(21, 1, "M1 frequency (default)", dsEEP, 1, 250, edUint).conv(1.0, "%.fkHz");
    b.add(22, 1, "M1 recharge band (default)", dsEEP, 0, 100, edUint).conv(1.0, "%.f%%");
    b.add(23, 1, "M2 frequency (default)", dsEEP, 1, 250, edUint).conv(1.0, "%.fkHz");
    b.add(24, 1, "M2 recharge band (default)", dsEEP, 0, 100, edUint).conv(1.0, "%.f%%");
    b.add(25, 1, "Motor reverse (default)", dsEEP, 0, 3, edUint);
    b.add(26, 2, "GPIO config1(L)", dsEEP, 0, 65535, edHex);
    b.add(28, 2, "GPIO config2(L)", dsEEP, 0, 65535, edHex);
    // The third configuration word stops at 4095 and so uses 12 bits, while the two before it use
    // all 16.
    b.add(30, 2, "GPIO config3(L)", dsEEP, 0, 4095, edHex);
    b.add(32, 1, "Bluetooth Connection", dsROM, 0, 1, edList).withList(ConnectionList());
    b.add(33, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    // The high byte of the input word keeps the full byte range; the value itself is 11 bits.
    b.add(34, 2, "GPIO input(L)", dsROM, 0, 2047, edHex).rowRange(1, 0, 65535);
    b.add(36, 2, "GPIO output(L)", dsRAM, 0, 2047, edHex);
    b.add(38, 1, "Musical scale", dsRAM, 0, 71, edUint);
    b.add(39, 1, "Sound length", dsRAM, 0, 250, edUint);
    b.add(40, 1, "Task state", dsRAM, 0, 31, edHex);
    b.add(41, 1, "Push button", dsROM, 0, 3, edUint);
    b.add(42, 1, "DIP switch", dsROM, 0, 15, edHex);
    // Game-pad and analogue inputs: read-only, range 0..0.
    b.add(43, 1, "SIXAXIS digital1", dsROM, 0, 0, edHex);
    b.add(44, 1, "SIXAXIS digital2", dsROM, 0, 0, edHex);
    b.add(45, 1, "SIXAXIS digital3", dsROM, 0, 0, edHex);
    b.add(46, 1, "SIXAXIS LX", dsROM, 0, 0, edUint);
    b.add(47, 1, "SIXAXIS LY", dsROM, 0, 0, edUint);
    b.add(48, 1, "SIXAXIS RX", dsROM, 0, 0, edUint);
    b.add(49, 1, "SIXAXIS RY", dsROM, 0, 0, edUint);
    b.add(50, 1, "SIXAXIS L2", dsROM, 0, 0, edUint);
    b.add(51, 1, "SIXAXIS R2", dsROM, 0, 0, edUint);
    b.add(52, 2, "SIXAXIS GX(L)", dsROM, 0, 0, edUint);
    b.add(54, 2, "SIXAXIS GY(L)", dsROM, 0, 0, edUint);
    b.add(56, 2, "SIXAXIS GZ(L)", dsROM, 0, 0, edUint);
    b.add(58, 2, "SIXAXIS GYRO(L)", dsROM, 0, 0, edUint);
    b.add(60, 2, "ADC0(L)", dsROM, 0, 0, edUint);
    b.add(62, 2, "ADC1(L)", dsROM, 0, 0, edUint);
    b.add(64, 2, "ADC2(L)", dsROM, 0, 0, edUint);
    b.add(66, 2, "ADC3(L)", dsROM, 0, 0, edUint);
    b.add(68, 2, "ADC4(L)", dsROM, 0, 0, edUint);
    b.add(70, 2, "ADC5(L)", dsROM, 0, 0, edUint);
    b.add(72, 2, "ADC6(L)", dsROM, 0, 0, edUint);
    b.add(74, 2, "ADC7(L)", dsROM, 0, 0, edUint);
    // The M1 registers at 76 to 80 repeat for M2 at 82 to 86, six addresses higher. The Inc/Dec
    // ratio at 81 lies between the blocks and exists once for both motors.
    b.add(76, 1, "M1 drive mode", dsRAM, 0, 2, edList).withList(MotorDriveModeList());
    b.add(77, 1, "M1 PWM frequency", dsRAM, 1, 250, edUint).conv(1.0, "%.fkHz");
    // The limit is in tenths of a percent, the same scale as the PWM duty at 88 and 90, so the raw
    // numbers compare directly: 1000 is 100.0% in both.
    b.add(78, 2, "M1 duty limit(L)", dsRAM, 0, 1000, edUint).conv(0.1, "%.1f%%");
    b.add(80, 1, "M1 recharge band", dsRAM, 0, 100, edUint);
    b.add(81, 1, "Inc/Dec ratio", dsRAM, 0, 200, edUint);
    b.add(82, 1, "M2 drive mode", dsRAM, 0, 2, edList).withList(MotorDriveModeList());
    b.add(83, 1, "M2 PWM frequency", dsRAM, 1, 250, edUint).conv(1.0, "%.fkHz");
    b.add(84, 2, "M2 duty limit(L)", dsRAM, 0, 1000, edUint).conv(0.1, "%.1f%%");
    b.add(86, 1, "M2 recharge band", dsRAM, 0, 100, edUint);
    b.add(87, 1, "Motor reverse", dsRAM, 0, 3, edUint);
    // The duty carries a sign, so it needs the signed editor. A duty of -250 shows as -25.0%; read
    // as an unsigned word, the same two's complement bits would be 65286.
    b.add(88, 2, "M1 PWM duty(L)", dsRAM, -1000, 1000, edSint).conv(0.1, "%.1f%%");
    b.add(90, 2, "M2 PWM duty(L)", dsRAM, -1000, 1000, edSint).conv(0.1, "%.1f%%");
    b.add(92, 1, "Gate", dsRAM, 0, 1, edList).withList(GateList());
    // Clock, cycle and pulse width form a five-byte block that repeats every six addresses, at 93,
    // 99 and 105. A hidden byte follows the first two blocks, but the third runs straight into
    // TEMP0 at 110.
    b.add(93, 1, "GPIO8 base clock", dsRAM, 0, 4, edList).withList(PwmClockListMDRV());
    // The cycle starts at 1 while the pulse width may be 0: a width of zero is a valid duty, but a
    // cycle of zero would leave no period to divide.
    b.add(94, 2, "GPIO8 PWM cycle(L)", dsRAM, 1, 65535, edUint);
    b.add(96, 2, "GPIO8 pulse width/duty(L)", dsRAM, 0, 65535, edUint);
    b.hidden(98);
    b.add(99, 1, "GPIO9 base clock", dsRAM, 0, 4, edList).withList(PwmClockListMDRV());
    b.add(100, 2, "GPIO9 PWM cycle(L)", dsRAM, 1, 65535, edUint);
    b.add(102, 2, "GPIO9 pulse width/duty(L)", dsRAM, 0, 65535, edUint);
    b.hidden(104);
    b.add(105, 1, "GPIO10 base clock", dsRAM, 0, 4, edList).withList(PwmClockListMDRV());
    b.add(106, 2, "GPIO10 PWM cycle(L)", dsRAM, 1, 65535, edUint);
    b.add(108, 2, "GPIO10 pulse width/duty(L)", dsRAM, 0, 65535, edUint);
    // TEMP n is at 110 + n. The last one, at 125, fixes the size of 126 given to the builder.
    b.add(110, 1, "TEMP0", dsRAM, 0, 255, edHex);
    b.add(111, 1, "TEMP1", dsRAM, 0, 255, edHex);
    b.add(112, 1, "TEMP2", dsRAM, 0, 255, edHex);
    b.add(113, 1, "TEMP3", dsRAM, 0, 255, edHex);
    b.add(114, 1, "TEMP4", dsRAM, 0, 255, edHex);
    b.add(115, 1, "TEMP5", dsRAM, 0, 255, edHex);
    b.add(116, 1, "TEMP6", dsRAM, 0, 255, edHex);
    b.add(117, 1, "TEMP7", dsRAM, 0, 255, edHex);
    b.add(118, 1, "TEMP8", dsRAM, 0, 255, edHex);
    b.add(119, 1, "TEMP9", dsRAM, 0, 255, edHex);
    b.add(120, 1, "TEMP10", dsRAM, 0, 255, edHex);
    b.add(121, 1, "TEMP11", dsRAM, 0, 255, edHex);
    b.add(122, 1, "TEMP12", dsRAM, 0, 255, edHex);
    b.add(123, 1, "TEMP13", dsRAM, 0, 255, edHex);
    b.add(124, 1, "TEMP14", dsRAM, 0, 255, edHex);
    b.add(125, 1, "TEMP15", dsRAM, 0, 255, edHex);
    return b;
}

const TControlTable& MemMapMDRV() {
    static const TControlTable t = MakeControlTable(LinesMDRV());
    return t;
}

// The table is laid out for twelve pins: the configuration of pin n is at 7 + n, the reading ADV n
// is at 56 + 2n, and the OUT and IN words hold twelve bits. A change in the number of pins would
// touch all of these groups and move the addresses after them.
TableBuilder LinesIOBOX2() {
    TableBuilder b("MemMapIOBOX2", 96);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    // Address 5 is a dsRAM switch here and in the NAVCUBE table, while the other tables in this
    // group keep the return delay there. Code that writes address 5 must know which table applies.
    b.add(5, 1, "WriteNVM", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(6, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(7, 1, "Pin Config 0", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(8, 1, "Pin Config 1", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(9, 1, "Pin Config 2", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(10, 1, "Pin Config 3", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(11, 1, "Pin Config 4", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(12, 1, "Pin Config 5", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(13, 1, "Pin Config 6", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(14, 1, "Pin Config 7", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(15, 1, "Pin Config 8", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(16, 1, "Pin Config 9", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(17, 1, "Pin Config 10", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(18, 1, "Pin Config 11", dsEEP, 0, 20, edList).withList(PinConfigList());
    b.add(19, 1, "Base Clock", dsEEP, 0, 10, edList).withList(BaseClockListIOBOX2());
    // Each PWM channel takes four bytes, with the cycle at 20 + 4n and the duty at 22 + 4n.
    // Channel 5 is therefore at 40 and 42, directly before the capture words.
    b.add(20, 2, "PWM Cycle 0(L)", dsRAM, 0, 65535, edUint);
    b.add(22, 2, "PWM Duty 0(L)", dsRAM, 0, 65535, edUint);
    b.add(24, 2, "PWM Cycle 1(L)", dsRAM, 0, 65535, edUint);
    b.add(26, 2, "PWM Duty 1(L)", dsRAM, 0, 65535, edUint);
    b.add(28, 2, "PWM Cycle 2(L)", dsRAM, 0, 65535, edUint);
    b.add(30, 2, "PWM Duty 2(L)", dsRAM, 0, 65535, edUint);
    b.add(32, 2, "PWM Cycle 3(L)", dsRAM, 0, 65535, edUint);
    b.add(34, 2, "PWM Duty 3(L)", dsRAM, 0, 65535, edUint);
    b.add(36, 2, "PWM Cycle 4(L)", dsRAM, 0, 65535, edUint);
    b.add(38, 2, "PWM Duty 4(L)", dsRAM, 0, 65535, edUint);
    b.add(40, 2, "PWM Cycle 5(L)", dsRAM, 0, 65535, edUint);
    b.add(42, 2, "PWM Duty 5(L)", dsRAM, 0, 65535, edUint);
    b.add(44, 2, "Capture 0(L)", dsRAM, 0, 65535, edUint);
    b.add(46, 2, "Capture 1(L)", dsRAM, 0, 65535, edUint);
    b.add(48, 2, "Capture 2(L)", dsRAM, 0, 65535, edUint);
    b.add(50, 2, "Capture 3(L)", dsRAM, 0, 65535, edUint);
    // 4095 is 0xFFF, twelve set bits. OUT is dsRAM and can be written, while IN next to it is
    // dsROM.
    b.add(52, 2, "OUT (L)", dsRAM, 0, 4095, edHex);
    b.add(54, 2, "IN (L)", dsROM, 0, 4095, edHex);
    // The readings have no conversion and accept the full word range, so they appear as raw counts
    // and not as volts like those of IOBOX1.
    b.add(56, 2, "ADV 0(L)", dsROM, 0, 65535, edUint);
    b.add(58, 2, "ADV 1(L)", dsROM, 0, 65535, edUint);
    b.add(60, 2, "ADV 2(L)", dsROM, 0, 65535, edUint);
    b.add(62, 2, "ADV 3(L)", dsROM, 0, 65535, edUint);
    b.add(64, 2, "ADV 4(L)", dsROM, 0, 65535, edUint);
    b.add(66, 2, "ADV 5(L)", dsROM, 0, 65535, edUint);
    b.add(68, 2, "ADV 6(L)", dsROM, 0, 65535, edUint);
    b.add(70, 2, "ADV 7(L)", dsROM, 0, 65535, edUint);
    b.add(72, 2, "ADV 8(L)", dsROM, 0, 65535, edUint);
    b.add(74, 2, "ADV 9(L)", dsROM, 0, 65535, edUint);
    b.add(76, 2, "ADV 10(L)", dsROM, 0, 65535, edUint);
    b.add(78, 2, "ADV 11(L)", dsROM, 0, 65535, edUint);
    // USER n is at 80 + n, and USER 15 at 95 ends the table.
    b.add(80, 1, "USER 0", dsRAM, 0, 255, edUint);
    b.add(81, 1, "USER 1", dsRAM, 0, 255, edUint);
    b.add(82, 1, "USER 2", dsRAM, 0, 255, edUint);
    b.add(83, 1, "USER 3", dsRAM, 0, 255, edUint);
    b.add(84, 1, "USER 4", dsRAM, 0, 255, edUint);
    b.add(85, 1, "USER 5", dsRAM, 0, 255, edUint);
    b.add(86, 1, "USER 6", dsRAM, 0, 255, edUint);
    b.add(87, 1, "USER 7", dsRAM, 0, 255, edUint);
    b.add(88, 1, "USER 8", dsRAM, 0, 255, edUint);
    b.add(89, 1, "USER 9", dsRAM, 0, 255, edUint);
    b.add(90, 1, "USER 10", dsRAM, 0, 255, edUint);
    b.add(91, 1, "USER 11", dsRAM, 0, 255, edUint);
    b.add(92, 1, "USER 12", dsRAM, 0, 255, edUint);
    b.add(93, 1, "USER 13", dsRAM, 0, 255, edUint);
    b.add(94, 1, "USER 14", dsRAM, 0, 255, edUint);
    b.add(95, 1, "USER 15", dsRAM, 0, 255, edUint);
    return b;
}

const TControlTable& MemMapIOBOX2() {
    static const TControlTable t = MakeControlTable(LinesIOBOX2());
    return t;
}

// The measurements are grouped so that each set is followed by its own timestamp. The quaternion
// takes four 4-byte floats at 16 to 31 and its timestamp at 32. The M, A and G groups then take
// eight bytes each, three signed words and a timestamp, starting at 34, 42 and 50.
TableBuilder LinesNAVCUBE() {
    TableBuilder b("MemMapNAVCUBE", 58);
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, 254, edList).withList(BaudListP1());
    b.add(5, 1, "WriteNVM", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(6, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(7, 1, "Output mode", dsEEP, 0, 1, edList).withList(OutputModeList());
    b.add(8, 1, "Magnet Rate", dsEEP, 0, 255, edUint);
    b.add(9, 1, "Accel Rate", dsEEP, 0, 255, edUint);
    b.add(10, 1, "Gyro Rate", dsEEP, 0, 255, edUint);
    b.add(11, 1, "Q Rate Div", dsEEP, 0, 255, edUint);
    b.add(12, 1, "Accel Range", dsEEP, 0, 1, edList).withList(AccelRangeList());
    // This single byte keeps the table free of gaps, so that the two-byte version can start at the
    // even address 14.
    b.reserved(13);
    // Both bytes get the same caption on purpose, so neither row is marked as a low or high half.
    b.add(14, 2, "RAMVersion", dsROM, 0, 65535, edHex).captions({"RAMVersion", "RAMVersion"});
    // Orientation quaternion; measured values are read-only, so their stored range never applies.
    b.add(16, 4, "QX (LL)", dsROM, 0, 255, edFloat32);
    b.add(20, 4, "QY (LL)", dsROM, 0, 255, edFloat32);
    b.add(24, 4, "QZ (LL)", dsROM, 0, 255, edFloat32);
    b.add(28, 4, "QW (LL)", dsROM, 0, 255, edFloat32);
    b.add(32, 2, "Q Timestamp (L)", dsROM, 0, 255, edUint);
    // The divisor 32768 is the magnitude of a signed 16-bit word, so full scale is 1000 uT and raw
    // 16384 shows as 500.00uT. The signed editor is needed because field components can be
    // negative.
    b.add(34, 2, "MX (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(36, 2, "MY (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(38, 2, "MZ (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(40, 2, "M Timestamp (L)", dsROM, 0, 255, edUint);
    // 2048 counts make 1 G, so raw -1024 shows as -0.5000G. One count is about 0.0005 G, which is
    // why four decimals are printed.
    b.add(42, 2, "AX (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(44, 2, "AY (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(46, 2, "AZ (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(48, 2, "A Timestamp (L)", dsROM, 0, 255, edUint);
    // The factor is the same as for the magnetic field and only the unit differs: raw -8192 shows
    // as -250.00deg/s.
    b.add(50, 2, "GX (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fdeg/s");
    b.add(52, 2, "GY (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fdeg/s");
    b.add(54, 2, "GZ (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fdeg/s");
    b.add(56, 2, "G Timestamp (L)", dsROM, 0, 255, edUint);
    return b;
}

const TControlTable& MemMapNAVCUBE() {
    static const TControlTable t = MakeControlTable(LinesNAVCUBE());
    return t;
}

}  // namespace korven
