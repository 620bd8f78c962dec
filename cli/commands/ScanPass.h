#pragma once
// The bus scan of the command line, shared by 'scan' and 'backup': which IDs and rates it covers (--ids,
// --rates, --baud, or the generation's sweep) and one pass at one rate.

#include "cli/BusConnection.h"
#include "cli/CommandLine.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korven::cli {

// "0-30,100": IDs 0..253, ascending, each once. A usage error naming --ids for anything else.
std::vector<int> ParseIdList(std::string_view text);
// "1000000,57143": rates in bit/s (200..10500000), in the order given, each once.
std::vector<std::uint32_t> ParseRateList(std::string_view text);

struct ScanFound {
    int id;
    std::string model;  // model name, "Unknown", or "???" when the identification read failed
    std::uint32_t rate;
    std::uint16_t modelNumber;  // 0 when the identification read failed
};

struct ScanScope {
    std::vector<int> ids;                // the IDs pinged, ascending
    std::vector<std::uint32_t> rates;    // one pass each, in order; empty: the generation's sweep
    bool advanced = false;
    bool over3m = false;
};

// --ids, --rates (or --baud) and --adv of a command; --baud and --rates together are a usage error.
ScanScope ScanScopeOption(const Invocation& inv);

// The rate the port opens at before the first pass.
std::uint32_t ScanFirstRate(int generation, const ScanScope& scope);

// Told the rate and the ID before each ping (the ID is -1 before a multi-device ping).
using ScanProgress = std::function<void(std::uint32_t rate, int id)>;
// Told of an ID whose ping or identification got a damaged reply (wrong checksum, broken off, malformed):
// something answers there, but it cannot be listed.
using ScanDamaged = std::function<void(std::uint32_t rate, int id, std::uint16_t status)>;

// Told of a device that answered whose model belongs to the other Protocol 2.0 generation, `generation`
// (it is listed by the wrong layout, or not at all).
using ScanOtherGeneration = std::function<void(const ScanFound& device, int generation)>;

// Runs every pass of the scope on an open port; `found` gets each device listed, as it is found.
void ScanBus(BusConnection& conn, const ScanScope& scope, const std::function<void(const ScanFound&)>& found,
             const ScanProgress& progress = {}, const ScanDamaged& damaged = {},
             const ScanOtherGeneration& other = {});

// A progress line on `err` that rewrites itself ("scanning 57600 bit/s, ID 17"), for a terminal; clear()
// removes it before anything else is printed there.
class ScanProgressLine {
public:
    explicit ScanProgressLine(std::ostream& err) : err_(err) {}
    void show(std::uint32_t rate, int id);
    void clear();

private:
    std::ostream& err_;
    std::size_t width_ = 0;
};

}  // namespace korven::cli
