/*
 * Gathers pointers to the control tables in one list and finds a table by scanning that list for
 * its exact name. Listing calls every accessor, so the first lookup also builds each table not yet
 * built.
 */
#include "ControlTables.h"

namespace korven {

std::vector<const TControlTable*> AllControlTables() {
    return {&MemMapDefault(),  &MemMapAXRXDX(),    &MemMapEX106(),      &MemMapMX28(),      &MemMapMX64(),
            &MemMapMX106(),    &MemMapMX12W(),     &MemMapServo16432(), &MemMapServo16433(), &MemMapAXS1(),
            &MemMapIRArray(),  &MemMapSONAR3(),    &MemMapIOBOX1(),     &MemMapMDRV(),      &MemMapIOBOX2(),
            &MemMapNAVCUBE(),  &MemMapXL320(),     &MemMapDefaultPRO(), &MemMapPRO(),       &MemMapNAVCUBE2(),
            &MemMapTHERMCAM()};
}

const TControlTable* FindControlTable(std::string_view name) {
    for (const TControlTable* t : AllControlTables())
        if (t->Name == name) return t;
    // An unknown name is an ordinary result, so the caller has to check for null.
    return nullptr;
}

}  // namespace korven
