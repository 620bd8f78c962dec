// What the help says of --json holds for the output, and text taken from a file reaches the terminal
// with its control characters escaped. Real processes against korven-vbus.

#include "CliTestSupport.h"

#include "tests/support/TempDir.h"
#include "tests/support/VirtualBusProcess.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace korven::cli::test {
namespace {

using testsupport::VirtualBusProcess;

bool IsObjectPerLine(const std::string& text) {
    const auto lines = Lines(text);
    if (lines.empty()) return false;
    for (const std::string& line : lines)
        if (!QJsonDocument::fromJson(QByteArray::fromStdString(line)).isObject()) return false;
    return true;
}

// Each command's help names the form its --json output has, and the output has that form.
TEST(HelpAndOutput, JsonFormIsAsEachCommandsHelpSays) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    const std::vector<std::vector<std::string>> runs = {
        {"discover", "--port", bus.ptyPath(), "--protocols", "1", "--rates", "1000000", "--ids", "0-2", "--json"},
        {"read", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000", "--id", "1", "--offset", kTestOffset,
         "--json"},
        {"scan", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000", "--ids", "0-2", "--json"},
        {"table", "--protocol", "1", "12", "--json"},
    };
    for (const auto& args : runs) {
        const ProcessResult help = RunCli({"help", args[0]});
        ASSERT_EQ(help.exitCode, 0);
        const bool perLine = help.out.find("--json prints one JSON object per line") != std::string::npos;
        const bool array = help.out.find("--json prints one JSON array of objects") != std::string::npos;
        EXPECT_NE(perLine, array) << help.out;
        const ProcessResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << "\n" << r.err;
        EXPECT_EQ(IsObjectPerLine(r.out), perLine) << args[0] << "\n" << r.out;
        EXPECT_EQ(ParseJsonArray(r.out).has_value(), array) << args[0] << "\n" << r.out;
    }
}

// A settings file whose model name holds ESC and BEL: the message names it with both escaped.
TEST(HelpAndOutput, ControlCharactersFromAFileAreEscapedInMessages) {
    VirtualBusProcess bus(VirtualBusProcess::deviceArgs({"12:1:1:1"}));
    ASSERT_TRUE(bus.started());
    testsupport::TempDir dir;
    const std::string file = (dir / "saved.json").string();
    const ProcessResult saved = RunCli({"backup", "--port", bus.ptyPath(), "--protocol", "1", "--baud", "1000000",
                                        "--id", "1", "--offset", kTestOffset, "--out", file});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    std::string text = testsupport::ReadText(file);
    const std::string name = "\"modelName\": \"AX-12\"";
    const auto at = text.find(name);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, name.size(), "\"modelName\": \"AX-12\\u001b]0;owned\\u0007\"");
    testsupport::WriteText(file, text);

    const ProcessResult r = RunCli({"diff", "--port", bus.ptyPath(), "--offset", kTestOffset, file});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("AX-12\\x1B]0;owned\\x07"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace korven::cli::test
