// Every control table as `korven-cli table` prints it, against a reviewed golden text per model in
// tests/catalogue/golden. Captions, widths, ranges and classes are what the user sees and what the device
// receives, so an edit of any of them (a rename that touches a string literal too) shows up here.
// After a deliberate change, or for a new model: scripts/update-catalogue-goldens.sh, then review the diff.

#include "catalogue/servo/ServoFacts.h"
#include "catalogue/ModelTable.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace korven::catalogue::test {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    int generation;
    std::string model;  // the tool's MODEL argument
    std::string file;   // golden file name without ".txt"
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << "table --protocol " << c.generation << ' ' << c.model << " (" << c.file << ".txt)";
}

// Letters, digits, '-' and '+' stay; anything else (blank, '/') becomes '_'.
std::string fileStem(std::string_view name) {
    std::string stem(name);
    for (char& c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '+') c = '_';
    return stem;
}

std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    for (const TDXModelEntry& m : DXModelTable())
        cases.push_back({m.Protocol, std::to_string(m.ModelNumber), fileStem(m.Name)});
    // Tables no row of the model table reaches: the servo modules and the fall-back of generation 3.
    cases.push_back({1, "16432", "servo-module-16432"});
    cases.push_back({1, "16433", "servo-module-16433"});
    cases.push_back({1, "16434", "servo-module-16434"});
    cases.push_back({3, "0", "Unknown-generation-3"});
    // The Protocol 2.0 servo models of the servo facts.
    for (const ServoModel& m : ServoModels())
        cases.push_back({m.generation, std::to_string(m.number), fileStem(m.name)});
    return cases;
}

fs::path goldenDir() { return fs::path(KORVEN_GOLDEN_DIR); }

bool updating() {
    const char* v = std::getenv("KORVEN_UPDATE_GOLDENS");
    return v != nullptr && std::string(v) == "1";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CatalogueGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CatalogueGolden, TableMatchesReviewedText) {
    const GoldenCase& c = GetParam();
    const auto result = testsupport::RunProcess(
        {std::string(KORVEN_BIN_DIR) + "/korven-cli", "table", "--protocol", std::to_string(c.generation), c.model},
        std::chrono::seconds(60));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path golden = goldenDir() / (c.file + ".txt");

    if (updating()) {
        std::ofstream(golden, std::ios::binary) << result.out;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "No golden text " << golden << " for model " << c.model
                    << ": run scripts/update-catalogue-goldens.sh and review what it writes.";
    std::ostringstream text;
    text << in.rdbuf();
    const std::string expected = text.str();
    if (result.out == expected) return;

    // Name the first row that differs; the whole text of a 9624-row table helps nobody.
    const auto want = lines(expected);
    const auto got = lines(result.out);
    const std::size_t n = std::min(want.size(), got.size());
    for (std::size_t i = 0; i < n; ++i)
        if (want[i] != got[i]) FAIL() << golden << " line " << i + 1 << "\n want: " << want[i] << "\n  got: " << got[i];
    FAIL() << golden << ": " << want.size() << " lines reviewed, the tool prints " << got.size();
}

INSTANTIATE_TEST_SUITE_P(EveryModel, CatalogueGolden, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) {
                             std::string name = param.param.file;
                             std::replace_if(name.begin(), name.end(),
                                             [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                             return name;
                         });

// A golden text no case reads any more (a model renamed or dropped) would stop guarding anything.
TEST(CatalogueGoldenFiles, EveryFileBelongsToAModel) {
    std::set<std::string> expected;
    for (const GoldenCase& c : goldenCases()) expected.insert(c.file + ".txt");
    for (const auto& entry : fs::directory_iterator(goldenDir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".txt") continue;
        EXPECT_TRUE(expected.contains(name)) << name << " belongs to no model of the model table";
    }
}

}  // namespace
}  // namespace korven::catalogue::test
