// Control tables of the protocol-1 servos and the protocol-1/2 fall-back table.
#include "ControlTables.h"

namespace korven {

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

}  // namespace korven
