// Each bus library exports its seventeen prefixed entries and the extra SetTrace with C linkage, and
// nothing else.

#include "VarnelBinding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

using korven::buslib::test::VarnelBinding;

std::set<std::string> DefinedDynamicSymbols(const std::string& file) {
    std::set<std::string> names;
    const std::string cmd = "nm -D --defined-only --format=posix '" + file + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        names.insert(s.substr(0, s.find(' ')));
    }
    return names;
}

TEST(BusLibraryExports, ExactlyTheSeventeenEntriesAndTheExtraOnes) {
    const char* ops[] = {VARNEL_OPERATION_NAMES};
    static_assert(sizeof ops / sizeof ops[0] == VARNEL_OPERATION_COUNT);
    static_assert(VARNEL_OPERATION_COUNT == 17);
    const char* extra[] = {VARNEL_EXTRA_NAMES};
    for (int gen : {1, 2, 3}) {
        SCOPED_TRACE(gen);
        std::set<std::string> expected;
        for (const char* op : ops) expected.insert(VarnelBinding::PrefixOf(gen) + op);
        for (const char* op : extra) expected.insert(VarnelBinding::PrefixOf(gen) + op);
        EXPECT_EQ(DefinedDynamicSymbols(VarnelBinding::FileOf(gen)), expected);
        // And every one resolves through the dynamic loader.
        EXPECT_NO_THROW(VarnelBinding binding(gen));
    }
    EXPECT_NE(VarnelBinding::FileOf(1).find("/varnel_x64.so"), std::string::npos);
    EXPECT_NE(VarnelBinding::FileOf(2).find("/varnel2_x64.so"), std::string::npos);
    EXPECT_NE(VarnelBinding::FileOf(3).find("/varnel2p_x64.so"), std::string::npos);
}

TEST(BusLibraryExports, AllThreeLoadTogether) {
    // Each library keeps its own handles: a handle of one is unknown to the others.
    VarnelBinding g1(1), g2(2), g3(3);
    std::uint16_t st = 0;
    EXPECT_EQ(g2.Ping(0x0100000000000001ULL, 1, &st), 0);
    EXPECT_EQ(st, VARNEL_STATUS_BAD_HANDLE);
}

}  // namespace
