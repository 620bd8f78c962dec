/*
 * Turns a device's memory image into the texts of a list row and finds the row's place in the
 * list. The baud code is read from byte 4 or, under generation 3, byte 8, and its meaning depends
 * on generation and model. Rows hold only text, so the insert position parses rate and ID back
 * into numbers.
 */
#include "DeviceList.h"

#include "catalogue/ModelTable.h"
#include "ScanRules.h"
#include "catalogue/selection/Selection.h"
#include "catalogue/servo/ServoFacts.h"

#include <algorithm>
#include <charconv>

namespace korven {
namespace {

std::int64_t number(const std::string& s) {
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    return ec == std::errc() ? v : 0;
}

}  // namespace

std::string DeviceListRateText(int generation, const TDXAXRXMemoryMap& image) {
    if (generation == 2) {
        static constexpr const char* kXL[] = {"9600", "57600", "115200", "1000000"};
        const std::uint8_t b = image[4];
        return b < std::size(kXL) ? kXL[b] : "";
    }
    if (generation == 3) {
        // A model with servo facts uses its own code table, so it must be looked up before the
        // general one.
        if (const ServoModel* servo = FindServoModel(image.ModelNumber())) {
            const auto rate = servo->rateOfCode(image[8]);
            return rate ? std::to_string(*rate) : "";
        }
        static constexpr const char* kPRO[] = {"38400",   "57600",   "115200",  "1000000", "2000000",
                                               "3000000", "4000000", "4500000", "10500000"};
        const std::uint8_t b = image[8];
        return b < std::size(kPRO) ? kPRO[b] : "";
    }
    const std::uint8_t v = image[4];
    if (IsMXSeries(image.ModelNumber())) {
        static constexpr const char* kHigh[] = {"2250000", "2500000", "3000000", "3500000", "4000000"};
        if (v == 255) return "";
        // Codes 250 to 254 index the high rates: 252 gives "3000000".
        if (v >= 250) return kHigh[v - 250];
    }
    return std::to_string(Protocol1Rate(v));
}

DeviceListRow DeviceListRowFromImage(int generation, const TDXAXRXMemoryMap& image) {
    return {std::to_string(generation == 3 ? image[7] : image[3]), std::string(LookupModelName(image.ModelNumber())),
            DeviceListRateText(generation, image)};
}

DeviceListRow ScanListRow(int id, const TDXAXRXMemoryMap& image, std::uint32_t portRate) {
    return {std::to_string(id), std::string(LookupModelName(image.ModelNumber())), std::to_string(portRate)};
}

int DeviceListInsertPosition(const std::vector<DeviceListRow>& rows, const DeviceListRow& row) {
    if (std::find(rows.begin(), rows.end(), row) != rows.end()) return -1;
    const std::int64_t rate = number(row.rate);
    const std::int64_t id = number(row.id);
    // With rows at 1000000 (ID 1) and 57600 (ID 5), a new 57600 row with ID 3 passes over the
    // first, whose rate is higher, and gets index 1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (number(rows[i].rate) <= rate && number(rows[i].id) >= id) return static_cast<int>(i);
    return static_cast<int>(rows.size());
}

}  // namespace korven
