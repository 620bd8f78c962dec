// korven-cli thermal: its picture options, and snapshots of the demo bus's THERMCAM (generation 3, ID 200,
// 1000000 bit/s) read back with Qt's image reader.

#include "CliTestSupport.h"

#include "cli/commands/ThermalOptions.h"
#include "monitors/thermal/Palettes.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korven::cli::test {
namespace {

using monitors::thermal::Kernel;
using monitors::thermal::PaletteAt;

// Palettes are returned as an index. Names count only when whole, so "Rainbow" alone is refused
// although "Rainbow (10 Color)" is accepted. Read as a number, "1234" would be out of range, since
// 26 is already past the last palette; the result 1 can only come from its name.
TEST(ThermalOptions, ChoicesByNameOrNumber) {
    EXPECT_EQ(cli::ParsePaletteChoice("1234"), 1);  // a name before a number
    EXPECT_EQ(cli::ParsePaletteChoice("ironbow"), 16);
    EXPECT_EQ(cli::ParsePaletteChoice("Rainbow (10 Color)"), 19);
    EXPECT_EQ(cli::ParsePaletteChoice("25"), 25);
    EXPECT_FALSE(cli::ParsePaletteChoice("26"));
    EXPECT_FALSE(cli::ParsePaletteChoice("Rainbow"));
    EXPECT_EQ(cli::ParseResamplerChoice("mitchell"), Kernel::Mitchell);
    EXPECT_EQ(cli::ParseResamplerChoice("2"), Kernel::Spline);
    EXPECT_FALSE(cli::ParseResamplerChoice("5"));

    // The separator may be a capital X, and both sides must be present and positive. The ASSERT
    // protects the dereferences of the optional that follow.
    const auto size = cli::ParsePictureSize("640X480");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 640);
    EXPECT_EQ(size->height, 480);
    for (const char* bad : {"640", "0x480", "640x", "x480", "8193x1", "-4x4"}) EXPECT_FALSE(cli::ParsePictureSize(bad)) << bad;

    // The ends keep the order they were typed in: 9000:7000 is neither sorted nor refused. Both
    // must be present and fit 16 bits, so 65536 is one too many.
    EXPECT_EQ(cli::ParseValueRange("7000:9000"), (monitors::thermal::ValueRange{7000, 9000}));
    EXPECT_EQ(cli::ParseValueRange("9000:7000"), (monitors::thermal::ValueRange{9000, 7000}));
    for (const char* bad : {"7000", "7000:", ":1", "0:65536", "-1:5"}) EXPECT_FALSE(cli::ParseValueRange(bad)) << bad;
}

// GoogleTest builds a new fixture for each test, so each has its own demo bus and its own folder,
// and a picture left by one test cannot satisfy another.
class CliThermal : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a bus that did not start is
    // reported as such and not as a series of tool errors.
    void SetUp() override {
        ASSERT_TRUE(bus_.ready()) << "korven-vbus did not start";
        ASSERT_TRUE(dir_.isValid());
    }
    // The port must stay at index 2, because FailuresOfBusAndFile replaces it there. Extra options
    // go at the end and leave the fixed positions alone.
    std::vector<std::string> thermal(int generation, int rate, int id, const std::string& file,
                                     std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"thermal", "--port", bus_.pty(), "--protocol", std::to_string(generation),
                                      "--baud", std::to_string(rate), "--offset", kTestOffset, "--id",
                                      std::to_string(id), "--out", file};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Only composes the name and creates nothing, so a test can tell whether the tool wrote the
    // file.
    std::string path(const char* name) const { return dir_.filePath(QLatin1String(name)).toStdString(); }

    DemoBus bus_;
    QTemporaryDir dir_;
};

TEST_F(CliThermal, DefaultSnapshotIsTheFrameStretchedOverItself) {
    const std::string file = path("frame.bmp");
    const ProcessResult r = RunCli(thermal(3, 1000000, 200, file, {"--json"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = ParseJsonArray(r.out);
    // The size check makes at(0) below valid.
    ASSERT_TRUE(json && json->size() == 1) << r.out;
    const QJsonObject o = json->at(0).toObject();
    EXPECT_EQ(Str(o, "file"), file);
    EXPECT_EQ(o.value("width").toInt(), 80);
    EXPECT_EQ(o.value("height").toInt(), 60);
    const int lo = o.value("min").toInt(), hi = o.value("max").toInt();
    EXPECT_GT(lo, 7000);
    EXPECT_GT(hi, lo + 500);  // the warm region stands out of the background
    EXPECT_NEAR(o.value("aux").toDouble(), 29.5, 1.0);
    EXPECT_NEAR(o.value("fpa").toDouble(), 30.1, 1.0);

    QImageReader reader(QString::fromStdString(file));
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(img.size(), QSize(80, 60));
    // Over its own range the frame reaches both ends of "1234": black at the coldest, white at the hottest.
    const auto& palette = PaletteAt(1).colours;
    // Each flag stays set once its colour has been seen, so the result does not depend on where in
    // the frame the extremes lie.
    bool coldest = false, hottest = false;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            // pixel() returns ARGB, with alpha 0xFF for an opaque picture. The mask leaves the 24
            // colour bits that are compared with the palette entries.
            const QRgb c = img.pixel(x, y) & 0xFFFFFFu;
            coldest = coldest || c == palette[0];
            hottest = hottest || c == palette[255];
        }
    }
    EXPECT_TRUE(coldest);
    EXPECT_TRUE(hottest);
}

TEST_F(CliThermal, SizeResamplerPaletteAndFixedRange) {
    const std::string file = path("big.bmp");
    const ProcessResult r = RunCli(thermal(3, 1000000, 200, file,
                                           {"--size", "320x200", "--resampler", "lanczos", "--palette", "Grayscale",
                                            "--range", "0:65535"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without --json the result is a text line. Its fields 3 and 4 repeat the range asked for, not
    // the lowest and highest value found in the frame.
    const auto f = Fields(Lines(r.out).at(0));
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[1], "320");
    EXPECT_EQ(f[2], "200");
    EXPECT_EQ(f[3], "0");
    EXPECT_EQ(f[4], "65535");
    const QImage img(QString::fromStdString(file));
    ASSERT_EQ(img.size(), QSize(320, 200));
    // Raw values near 8000 of 65535 land at grey index (8000 * 256) / 65535 = 31 or so.
    const int g = qGray(img.pixel(0, 0));
    // Grey 25 to 40 corresponds to raw values of about 6400 to 10500, which leaves room for
    // variation in the background.
    EXPECT_GE(g, 25);
    EXPECT_LE(g, 40);
    EXPECT_EQ(qRed(img.pixel(0, 0)), qBlue(img.pixel(0, 0)));
}

TEST_F(CliThermal, RefusesDevicesWithoutAThermalImage) {
    const std::string file = path("none.bmp");
    const ProcessResult navcube2 = RunCli(thermal(3, 57600, 100, file));
    EXPECT_EQ(navcube2.exitCode, 2);
    EXPECT_NE(navcube2.err.find("no thermal image"), std::string::npos) << navcube2.err;
    // The same camera under generation 2 gets the short default table, without image rows.
    EXPECT_EQ(RunCli(thermal(2, 1000000, 200, file)).exitCode, 2);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    // Port, generation, speed and ID are those of the successful snapshots, so the unknown palette
    // name is the only reason left for a refusal.
    EXPECT_EQ(RunCli(thermal(3, 1000000, 200, file, {"--palette", "Plasma"})).exitCode, 2);
}

TEST_F(CliThermal, FailuresOfBusAndFile) {
    EXPECT_EQ(RunCli(thermal(3, 1000000, 201, path("x.bmp"))).exitCode, 1);  // nobody answers
    // A missing folder is a file error (exit 2, one line with the system's reason), found before the bus is
    // touched: a port that does not exist is never reached.
    std::vector<std::string> args = thermal(3, 1000000, 200, "/nonexistent-folder/x.bmp");
    // Index 2 is the value after "--port". If the port were opened first, the error would be about
    // the port, so the message naming the picture file proves the order.
    args[2] = "/dev/no-such-port";
    const ProcessResult unwritable = RunCli(args);
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("Cannot write /nonexistent-folder/x.bmp"), std::string::npos) << unwritable.err;
    EXPECT_NE(unwritable.err.find("No such file or directory"), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.err.find("Try"), std::string::npos) << unwritable.err;
}

// A disk that fills up half-way (the file size limit stands in for it): the old picture stays whole.
TEST_F(CliThermal, AWriteThatFailsHalfWayLeavesTheOldPicture) {
    const std::string file = path("old.bmp");
    {
        // The inner scope closes the file, which flushes the text to disk before the tool runs.
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    // The limit is 4 blocks, 2 or 4 KiB depending on the shell, well below the 14454 bytes of a
    // full picture. Ignoring XFSZ survives exec, so the write fails with an error instead of
    // killing the tool. "$0" receives the tool's path and "$@" the arguments appended below.
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" \"$@\"",
                                  std::string(KORVEN_BIN_DIR) + "/korven-cli"};
    for (const std::string& a : thermal(3, 1000000, 200, file)) argv.push_back(a);
    const ProcessResult r = testsupport::RunProcess(argv, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    QFile old(QString::fromStdString(file));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old picture"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"old.bmp"}) << "no temporary file is left";

    // Through a link the picture it points at is replaced; the link stays.
    const std::string target = path("target.bmp");
    // The target does not exist yet, so the link dangles until the run writes the picture through
    // it.
    ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(path("link.bmp"))));
    EXPECT_EQ(RunCli(thermal(3, 1000000, 200, path("link.bmp"))).exitCode, 0);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path("link.bmp"))).isSymLink());
    // 54 bytes of BMP headers plus 80 * 60 pixels of 3 bytes make 14454. A row is 240 bytes, a
    // multiple of 4, so it needs no padding.
    EXPECT_EQ(QFileInfo(QString::fromStdString(target)).size(), 14454);
}

}  // namespace
}  // namespace korven::cli::test
