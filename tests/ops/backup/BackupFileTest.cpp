// The settings file: what a device read becomes, the text written, and the strict reader's refusals.

#include "ops/backup/BackupFile.h"
#include "ops/device/DeviceSession.h"
#include "ops/backup/JsonDocument.h"
#include "app/util/ProductVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace korven::ops::test {
namespace {

// An AX-12 at ID 1 and 1000000 bit/s as Read All would leave it in the snapshot.
DeviceSession ax12() {
    // Generation 1 goes with model 12, the AX-12. Each later number in the tests, such as the
    // image's 50 bytes and the row positions, follows from the control table selected here.
    DeviceSession s(1, false);
    s.selectControlTable(12);
    // The buffer takes its length from the selected table and starts at zero, so an item not set
    // below reads as 0. The test further down pins that length at 50 for this model.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.tableSize()), 0);
    bytes[0] = 12;    // model
    bytes[2] = 24;    // firmware
    bytes[3] = 1;     // ID
    bytes[4] = 1;     // 1000000 bit/s
    bytes[5] = 250;   // return delay
    // Two-byte items lie low byte first: 0xFF at address 8 and 0x03 at address 9 give 0x03FF =
    // 1023.
    bytes[8] = 0xFF;  // CCW angle limit 1023
    bytes[9] = 0x03;
    bytes[16] = 2;    // status return level: all
    bytes[17] = 0x24;
    s.apply(bytes, 0, true);
    return s;
}

BackupFile fileOf(const DeviceSession& s) {
    BackupFile f;
    f.date = "2024-01-02T03:04:05Z";
    f.devices.push_back(SaveDevice(s, 1, 1000000));
    return f;
}

// Changes the first match only, so the text to find must be long enough to hit the intended place.
// A text that is not found is recorded as a failure and the input comes back unchanged, which
// keeps a case from passing on an edit that never happened.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Rows are looked up by item address, not by position. The texts carry the raw value and its
// meaning: 250 in steps of 2 us reads "250 (500us)", and rate value 1 stands for 2000000 / (1 + 1)
// = 1000000 bit/s.
TEST(BackupFile, SavesEveryShownItemAsTheGridShowsItAndReadsItBack) {
    const BackupFile f = fileOf(ax12());
    const SavedDevice& d = f.devices.front();
    EXPECT_EQ(d.model, 12);
    EXPECT_EQ(d.modelName, "AX-12");
    EXPECT_EQ(d.firmware, 24);
    EXPECT_EQ(d.image.size(), 50U);
    // A missing row must end the test here, because the next lines dereference the pointer.
    ASSERT_NE(d.row(4), nullptr);
    EXPECT_EQ(d.row(4)->text, "1 (1000000bps)");
    EXPECT_EQ(d.row(5)->text, "250 (500us)");
    EXPECT_EQ(d.row(5)->storage, dsEEP);
    EXPECT_EQ(d.row(7), nullptr) << "the high byte of an item is not an item of its own";
    EXPECT_EQ(d.row(10), nullptr) << "hidden rows are not saved";

    const std::string text = FormatBackupFile(f);
    // Members in a fixed order and one row per line, so that two saves of a bus diff line by line.
    EXPECT_LT(text.find("\"version\""), text.find("\"date\""));
    EXPECT_LT(text.find("\"date\""), text.find("\"protocol\""));
    // The searched text includes the line breaks and the indent on both sides, so it matches only
    // when the row fills a line of its own.
    EXPECT_NE(text.find("\n        {\"address\": 5, \"caption\": \"Return Delay Time\", \"class\": \"EEPROM\", "
                        "\"text\": \"250 (500us)\"},\n"),
              std::string::npos)
        << text;
    // Comparing text with text covers every field the format writes, without comparing the
    // structures member by member.
    EXPECT_EQ(FormatBackupFile(ParseBackupFile(text)), text);

    // A file written by hand may name an item as users do, without the byte suffix and in any case; it
    // reads as the grid's caption.
    const std::string byHand = replaced(text, "\"CW Angle Limit (L)\"", "\"cw angle limit\"");
    EXPECT_EQ(FormatBackupFile(ParseBackupFile(byHand)), text);
}

TEST(BackupFile, NamesItsWriterAndReadsFilesWrittenBeforeWritersWereNamed) {
    BackupFile f = NewBackupFile(1);
    // The expected text is built from the product version at run time, so a new version number
    // does not break the test.
    EXPECT_EQ(f.writer, "Korven Configurator " + std::string(ProductVersionText()));
    f.devices.push_back(SaveDevice(ax12(), 1, 1000000));
    const std::string text = FormatBackupFile(f);
    // A text that is not found gives npos, the largest value, so this comparison also fails when
    // the writer does not directly follow the version.
    EXPECT_LT(text.find("\"version\": 1,\n  \"writer\": \"Korven Configurator "), text.find("\"date\"")) << text;
    EXPECT_EQ(ParseBackupFile(text).writer, f.writer);

    // A file of an earlier build has no writer: it loads, and is written again without one.
    const std::string old = FormatBackupFile(fileOf(ax12()));
    // Guards the premise: if the helper's file had a writer, the checks below would say nothing
    // about files without one.
    ASSERT_EQ(old.find("writer"), std::string::npos);
    const BackupFile read = ParseBackupFile(old);
    EXPECT_EQ(read.writer, "");
    EXPECT_EQ(FormatBackupFile(read), old);

    try {
        // Puts a number where a string belongs. The refusal has to name the field, so that someone
        // editing the file by hand finds the place.
        ParseBackupFile(replaced(text, "\"writer\": \"Korven Configurator " + std::string(ProductVersionText()) + "\"",
                                 "\"writer\": 3"));
        ADD_FAILURE() << "a writer that is no text was accepted";
    } catch (const BackupFileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"writer\""), std::string::npos) << e.what();
    }
}

TEST(BackupFile, RefusesWhatItCannotUseNamingTheDeviceAndTheField) {
    // Each case starts from this one accepted text and makes one change, so the refusal can be put
    // down to that change.
    const std::string good = FormatBackupFile(fileOf(ax12()));
    const std::string device = "device 1 (AX-12 at 1000000 bit/s)";
    // Both where and why must appear in the message; the first field only labels a failure.
    // Checking both keeps a case from passing because the reader stumbled over something else.
    struct Case {
        const char* what;
        std::string text;
        std::string where;  // expected in the message
        std::string why;
    };
    const std::string lastImageLine = "\"0000ff0300020000000000000000000000\"";
    // The index in rows[n] counts saved rows from 0, not addresses. The rows start at addresses 0,
    // 2, 3, 4, 5 and 6, so the ID is rows[2], the return delay rows[4] and the CW limit rows[5].
    // The image is hex text with two digits a byte: it begins 0c 00 18 01 01 for model 12,
    // firmware 24, ID 1 and rate value 1, and cutting two digits leaves 49 of the 50 bytes.
    const std::vector<Case> cases{
        {"wrong version", replaced(good, "\"version\": 1", "\"version\": 2"), "\"version\"", "version 2"},
        {"unknown model", replaced(good, "\"model\": 12", "\"model\": 999"), "\"model\"", "unknown to the catalogue"},
        {"model of another generation", replaced(good, "\"model\": 12", "\"model\": 350"), "\"model\"",
         "unknown to the catalogue"},
        {"image too short", replaced(good, "\"0000", "\"00"), device + ", field \"image\"", "holds 49 bytes"},
        {"image not hex", replaced(good, "\"0c00", "\"zz00"), device + ", field \"image[0]\"", "'zz'"},
        {"image of another ID", replaced(good, "\"0c00180101", "\"0c00180201"), device + ", field \"image\"",
         "ID byte"},
        {"unparsable text", replaced(good, "\"250 (500us)\"", "\"fast\""), device + ", field \"rows[4].text\"",
         "\"fast\" is not a value of Return Delay Time"},
        {"list text that is no entry", replaced(good, "\"2 (all)\"", "\"all\""), device, "is not a value of"},
        {"caption changed", replaced(good, "\"Return Delay Time\"", "\"Return Delay\""),
         device + ", field \"rows[4].caption\"", "not the caption of address 5"},
        {"caption of another item", replaced(good, "\"CW Angle Limit (L)\"", "\"CCW Angle Limit\""),
         device + ", field \"rows[5].caption\"", "not the caption of address 6 (\"CW Angle Limit (L)\")"},
        {"storage class changed", replaced(good, "\"Return Delay Time\", \"class\": \"EEPROM\"",
                                           "\"Return Delay Time\", \"class\": \"RAM\""),
         device + ", field \"rows[4].class\"", "not the storage class"},
        {"address inside an item", replaced(good, "\"address\": 6,", "\"address\": 7,"),
         device + ", field \"rows[5].address\"", "starts no shown item"},
        {"unknown field", replaced(good, "\"firmware\": 24,", "\"firmware\": 24, \"speed\": 1,"), device, "\"speed\""},
        {"model name of another model", replaced(good, "\"AX-12\"", "\"AX-18\""), device + ", field \"modelName\"",
         "not the name of model 12"},
        {"not JSON", good.substr(0, good.size() / 2), "not a settings file", "line "},
        {"duplicate key", replaced(good, "\"protocol\": 1,", "\"protocol\": 1, \"protocol\": 1,"), "not a settings file",
         "appears twice"},
        {"invalid UTF-8", replaced(good, "Return Delay Time", "Return Delay \xff"), "not a settings file", "UTF-8"},
        // Every row's text must be what the image holds: a restore writes the texts.
        {"row text other than the image", replaced(good, "\"250 (500us)\"", "\"10 (20us)\""),
         device + ", field \"rows[4].text\"", "not what the image holds for Return Delay Time (\"250 (500us)\")"},
        {"ID text other than the image", replaced(good, "\"caption\": \"ID\", \"class\": \"EEPROM\", \"text\": \"1\"",
                                                  "\"caption\": \"ID\", \"class\": \"EEPROM\", \"text\": \"9\""),
         device + ", field \"rows[2].text\"", "not what the image holds for ID"},
        {"rate the port cannot take", replaced(good, "\"rate\": 1000000", "\"rate\": 1"), "field \"rate\"",
         "outside 200..10500000"},
        {"no device", good.substr(0, good.find("\"devices\": [")) + "\"devices\": []\n}\n", "field \"devices\"",
         "holds no device"},
    };
    for (const Case& c : cases) {
        try {
            ParseBackupFile(c.text);
            // Does not end the loop, so one accepted text does not hide the cases after it.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const BackupFileError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.where), std::string::npos) << c.what << ": " << m;
            EXPECT_NE(m.find(c.why), std::string::npos) << c.what << ": " << m;
        }
    }
}

TEST(BackupFile, IsWrittenAndReadBackOrRefusedWithThePath) {
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("korven-backup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "bus.json";
    const BackupFile f = fileOf(ax12());
    WriteBackupFile(path, f);
    EXPECT_EQ(FormatBackupFile(ReadBackupFile(path)), FormatBackupFile(f));

    // A folder that is not there: a clear refusal naming the path.
    try {
        WriteBackupFile(dir / "no-such-folder" / "bus.json", f);
        ADD_FAILURE();
    } catch (const BackupFileError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadBackupFile(dir / "missing.json"), BackupFileError);
    // A folder exists but cannot be read as a file. The refusal must carry the system's own reason
    // and not pass it off as an empty or malformed document.
    try {
        ReadBackupFile(dir);
        ADD_FAILURE();
    } catch (const BackupFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }

    // A document the reader would refuse is never written: the old file stays.
    BackupFile twice = f;
    // The same ID at the same rate now occurs twice, which the reader does not accept.
    twice.devices.push_back(f.devices.front());
    // Taken from the disk before the attempt, so the later comparison shows whether the refused
    // write touched the file.
    const std::string before = FormatBackupFile(ReadBackupFile(path));
    try {
        WriteBackupFile(path, twice);
        ADD_FAILURE() << "a file with one device twice was written";
    } catch (const BackupFileError& e) {
        EXPECT_NE(std::string(e.what()).find("would not read back"), std::string::npos) << e.what();
    }
    EXPECT_EQ(FormatBackupFile(ReadBackupFile(path)), before);
    // One entry means that neither the successful write nor the refused ones left a temporary file
    // beside bus.json.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST(JsonDocument, KeepsTextsAndNumbersAndNamesWhereASyntaxErrorIs) {
    const JsonValue v = ParseJson("{\"a\": \"x\\u00e9\\ud83d\\ude00\\n\", \"b\": -12, \"c\": 1.5, \"d\": [true, null]}");
    EXPECT_EQ(v.find("a")->text(), "x\xc3\xa9\xf0\x9f\x98\x80\n");
    EXPECT_EQ(v.find("b")->asInteger(), -12);
    // A fraction yields no integer at all; it is not cut down to 1.
    EXPECT_FALSE(v.find("c")->asInteger().has_value());
    // A quote, a backslash and a control character need escaping when written, and must come back
    // unchanged.
    EXPECT_EQ(ParseJson(JsonValue::string("q\"\\\x01").write()).text(), "q\"\\\x01");
    // In order: a leading zero, a trailing comma, a missing colon, half a surrogate pair, text
    // after the document, a raw tab inside a string and a minus without digits.
    for (const char* bad : {"{\"a\": 01}", "[1,]", "{\"a\" 1}", "\"\\ud800\"", "[1] 2", "\"a\tb\"", "-"}) {
        EXPECT_THROW(ParseJson(bad), JsonSyntaxError) << bad;
    }
    // Many keys in one object: each checked once against the others (the figures: BM_ParseJsonKeys).
    std::string many = "{";
    // Comparing each key with every earlier one would take about 150000 * 150000 / 2, or 11
    // billion, comparisons, so a slow duplicate check shows here as a very long run.
    for (int i = 0; i < 150000; ++i) many += "\"k" + std::to_string(i) + "\": 1, ";
    EXPECT_EQ(ParseJson(many + "\"last\": 2}").members().size(), 150001U);
    // The repeated key stands some 150000 members after its first use, so a check against
    // neighbours alone would miss it.
    EXPECT_THROW(ParseJson(many + "\"k77\": 2}"), JsonSyntaxError);
    try {
        ParseJson("{\n  \"a\": tru\n}");
        ADD_FAILURE();
    } catch (const JsonSyntaxError& e) {
        // Both counts start at 1. On the second line two blanks, "a", the colon and a blank fill
        // columns 1 to 7, so column 8 is where the bad word begins, not where it breaks off.
        EXPECT_NE(std::string(e.what()).find("line 2, column 8"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace korven::ops::test
