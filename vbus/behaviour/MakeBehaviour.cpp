// Which behaviour a model gets, and the behaviour of devices without live values.

#include "Behaviour.h"

#include "catalogue/registry/DeviceRegistry.h"
#include "catalogue/servo/ServoFacts.h"

#include <string_view>

namespace korven::vbus {
namespace {

// Devices whose registers only change when written. Where a table keeps RAM copies of EEPROM settings
// (the IR ARRAY's thresholds), they are refreshed at power-up.
class Quiet final : public Behaviour {
public:
    void powerUp(DeviceMemory& m) override {
        if (m.table().Name != "MemMapIRArray") return;
        constexpr int kEep[7] = {6, 8, 10, 12, 14, 17, 20};
        for (int i = 0; i < 7; ++i) m.setU16(48 + 2 * i, m.u16(kEep[i]));
    }
    void tick(DeviceMemory& /*m*/, double /*t*/, double /*dt*/) override {}
};

}  // namespace

std::unique_ptr<Behaviour> MakeQuiet() { return std::make_unique<Quiet>(); }

std::unique_ptr<Behaviour> MakeBehaviour(int generation, std::uint16_t model, const DeviceMemory& memory,
                                         std::uint32_t seed) {
    const std::string_view table = memory.table().Name;
    if (const ServoModel* servo = ServoFactsOf(generation, model); servo != nullptr && memory.size() >= servo->tableSize())
        return MakeProfileServo(model, seed);
    if (table == "MemMapAXRXDX" || table == "MemMapEX106" || table == "MemMapMX28" || table == "MemMapMX64" ||
        table == "MemMapMX106" || table == "MemMapMX12W" || table == "MemMapXL320")
        return MakeProtocol1Servo(generation, model, seed);
    if (table == "MemMapServo16432" || table == "MemMapServo16433") return MakeServoModule(seed);
    if (table == "MemMapPRO") return MakeProServo(model, seed);
    if (table == "MemMapAXS1") return MakeAXS1(seed);
    if (table == "MemMapSONAR3") return MakeSonar(seed);
    if (table == "MemMapIOBOX2") return MakeIoBox2(seed);
    if (table == "MemMapNAVCUBE") return MakeImu(0);
    if (table == "MemMapNAVCUBE2") return MakeImu(4);
    if (table == "MemMapTHERMCAM") return MakeThermalCamera(seed);
    return MakeQuiet();
}

}  // namespace korven::vbus
