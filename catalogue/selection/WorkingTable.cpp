/*
 * Numbers the visible rows of a working table from 1 and records for each its address and how many
 * rows its value spans.
 */
#include "Selection.h"

namespace korven {

void MapGridRows(WorkingTable& table) {
    table.gridAddress.clear();
    table.gridSpan.clear();
    table.gridAddress.reserve(table.rows.size() + 1);
    table.gridSpan.reserve(table.rows.size() + 1);
    table.gridAddress.push_back(-1);
    table.gridSpan.push_back(1);
    int covered = 0;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        TMemMapInfo& r = table.rows[i];
        if (r.nonsense) {
            r.realrow = -1;
            continue;
        }
        r.realrow = static_cast<std::int16_t>(table.gridAddress.size());
        table.gridAddress.push_back(static_cast<int>(i));
        // With MargeNext 3 the spans run 4, 0, 0, 0; a hidden row in between leaves the count
        // untouched.
        if (covered > 0) {
            table.gridSpan.push_back(0);
            --covered;
        } else {
            table.gridSpan.push_back(static_cast<std::int16_t>(r.MargeNext + 1));
            covered = r.MargeNext;
        }
    }
}

}  // namespace korven
