#pragma once
// The constant control tables of every supported model.

#include "MemMapInfo.h"
#include "TableBuilder.h"

#include <string_view>
#include <vector>

namespace korven {

struct TControlTable {
    std::string_view Name;
    std::vector<TMemMapInfo> Rows;

    int size() const { return static_cast<int>(Rows.size()); }
};

// Built once from its lines on first use; constant afterwards.
TControlTable MakeControlTable(const TableBuilder& lines);

// Protocol-1 servos.
const TControlTable& MemMapDefault();
const TControlTable& MemMapAXRXDX();
const TControlTable& MemMapEX106();
const TControlTable& MemMapMX28();
const TControlTable& MemMapMX64();
const TControlTable& MemMapMX106();
const TControlTable& MemMapMX12W();
const TControlTable& MemMapServo16432();
const TControlTable& MemMapServo16433();
// Protocol-1 sensors and modules.
const TControlTable& MemMapAXS1();
const TControlTable& MemMapIRArray();
const TControlTable& MemMapSONAR3();
const TControlTable& MemMapIOBOX1();
const TControlTable& MemMapMDRV();
const TControlTable& MemMapIOBOX2();
const TControlTable& MemMapNAVCUBE();
// Protocol-2 and PRO devices.
const TControlTable& MemMapXL320();
const TControlTable& MemMapDefaultPRO();
const TControlTable& MemMapPRO();
const TControlTable& MemMapNAVCUBE2();
const TControlTable& MemMapTHERMCAM();

// The value lines some tables are derived from.
TableBuilder LinesDefault();
TableBuilder LinesNAVCUBE();
TableBuilder LinesDefaultPRO();

// All 21 tables, in the order above.
std::vector<const TControlTable*> AllControlTables();
const TControlTable* FindControlTable(std::string_view name);

}  // namespace korven
