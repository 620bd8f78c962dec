// Control tables of the protocol-1 sensors and modules: AX-S1, IR ARRAY, SONAR3, IOBOX1,
// MDRV-A/MDRV-B, IOBOX2 and NAVCUBE.
#include "ControlTables.h"

namespace korven {

namespace {

// Model number, firmware version, ID and the baud-rate code every module starts with.
void AddIdentity(TableBuilder& b, std::int64_t maxBaud) {
    b.add(0, 2, "Model Number (L)", dsROM, 0, 65535, edHex);
    b.add(2, 1, "Version of Firmware", dsROM, 0, 255, edHex);
    b.add(3, 1, "ID", dsEEP, 0, 253, edUint);
    b.add(4, 1, "Baudrate", dsEEP, 0, maxBaud, edList).withList(BaudListP1());
}

}  // namespace

TableBuilder LinesNAVCUBE() {
    TableBuilder b("MemMapNAVCUBE", 58);
    AddIdentity(b, 254);
    b.add(5, 1, "WriteNVM", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(6, 1, "LED", dsRAM, 0, 1, edList).withList(OnOffList());
    b.add(7, 1, "Output mode", dsEEP, 0, 1, edList).withList(OutputModeList());
    b.add(8, 1, "Magnet Rate", dsEEP, 0, 255, edUint);
    b.add(9, 1, "Accel Rate", dsEEP, 0, 255, edUint);
    b.add(10, 1, "Gyro Rate", dsEEP, 0, 255, edUint);
    b.add(11, 1, "Q Rate Div", dsEEP, 0, 255, edUint);
    b.add(12, 1, "Accel Range", dsEEP, 0, 1, edList).withList(AccelRangeList());
    b.reserved(13);
    b.add(14, 2, "RAMVersion", dsROM, 0, 65535, edHex).captions({"RAMVersion", "RAMVersion"});
    // Orientation quaternion; measured values are read-only, so their stored range never applies.
    b.add(16, 4, "QX (LL)", dsROM, 0, 255, edFloat32);
    b.add(20, 4, "QY (LL)", dsROM, 0, 255, edFloat32);
    b.add(24, 4, "QZ (LL)", dsROM, 0, 255, edFloat32);
    b.add(28, 4, "QW (LL)", dsROM, 0, 255, edFloat32);
    b.add(32, 2, "Q Timestamp (L)", dsROM, 0, 255, edUint);
    b.add(34, 2, "MX (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(36, 2, "MY (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(38, 2, "MZ (L)", dsROM, 0, 255, edSint).conv(1000.0 / 32768, "%.2fuT");
    b.add(40, 2, "M Timestamp (L)", dsROM, 0, 255, edUint);
    b.add(42, 2, "AX (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(44, 2, "AY (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(46, 2, "AZ (L)", dsROM, 0, 255, edSint).conv(1.0 / 2048, "%.4fG");
    b.add(48, 2, "A Timestamp (L)", dsROM, 0, 255, edUint);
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
