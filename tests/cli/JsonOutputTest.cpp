// The tool's JSON writer and text lists, checked against Qt's JSON parser as an independent reader.

#include "cli/Json.h"
#include "cli/RecordOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace korven::cli::test {
namespace {

// The text a JSON string literal stands for, read by Qt; nothing when the literal is not valid JSON.
std::optional<std::string> decode(const std::string& literal) {
    QJsonParseError error{};
    // The literal is wrapped in an array because the document parser is meant for an object or
    // array at the top level.
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + literal + "]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || !doc.array().at(0).isString()) return std::nullopt;
    return doc.array().at(0).toString().toStdString();
}

TEST(JsonString, ValidTextSurvivesARoundTrip) {
    // The explicit length 12 keeps the text behind the embedded NUL; without it the string would
    // end after "nul ".
    const std::vector<std::string> texts{"", "plain", "quote \" and backslash \\", "tab\tnew\nline\rfeed\f\b",
                                std::string("nul \0 inside", 12), "\x01\x1f\x7f", "150.15\xC2\xBA", "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80", "%.2f%%"};
    for (const std::string& s : texts) {
        const auto back = decode(JsonString(s));
        ASSERT_TRUE(back.has_value()) << JsonString(s);
        EXPECT_EQ(*back, s);
    }
}

TEST(JsonString, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string decoded;
    };
    // One replacement character is expected per invalid byte here, not per sequence. ED A0 80
    // would encode the surrogate U+D800 and gives three; F4 90 80 80 would be U+110000, just past
    // the last code point, and gives four. Valid text around them is kept.
    for (const Case& c : std::initializer_list<Case>{Case{"\xff", fffd}, Case{"a\xC2", "a" + fffd}, Case{"\xC0\xAF", fffd + fffd},
                          Case{"\xED\xA0\x80", fffd + fffd + fffd}, Case{"\xF4\x90\x80\x80x", fffd + fffd + fffd + fffd + "x"},
                          Case{"\x80ok", fffd + "ok"}}) {
        const auto back = decode(JsonString(c.in));
        ASSERT_TRUE(back.has_value()) << JsonString(c.in);
        EXPECT_EQ(*back, c.decoded);
    }
}

TEST(JsonNumber, ShortestTextReadsBackExactly) {
    // Equality is exact on purpose, down to 5e-324, the smallest positive double. JSON has no
    // notation for infinity or NaN, hence the null below.
    for (const double d : {0.0, 1.0, -2.5, 0.1, 180.0 / 250950.0, 300.0 / 1023.0, 1e300, 5e-324})
        EXPECT_EQ(std::strtod(JsonNumber(d).c_str(), nullptr), d) << JsonNumber(d);
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(JsonNumber(std::nan("")), "null");
}

// No comma may follow a key, and after the inner array closes the outer object must still know
// that it needs one before "list".
TEST(JsonWriter, PlacesCommasByNesting) {
    std::ostringstream out;
    JsonWriter w(out);
    w.beginObject();
    w.key("a");
    w.value(std::int64_t{-1});
    w.key("set");
    w.beginArray();
    w.value(1);
    w.value(2);
    w.endArray();
    w.key("list");
    w.null();
    w.key("t");
    w.value(true);
    w.endObject();
    EXPECT_EQ(out.str(), R"({"a":-1,"set":[1,2],"list":null,"t":true})");
}

TEST(RecordOutput, JsonIsAnArrayAlsoWhenEmptyOrCutShort) {
    std::ostringstream empty;
    RecordOutput(empty, true).finish();
    EXPECT_EQ(empty.str(), "[]\n");

    std::ostringstream cut;
    {
        // The inner block matters: the closing bracket is written when out is destroyed, so the
        // text is complete only after the block ends.
        RecordOutput out(cut, true);
        out.write({{"id", std::int64_t{1}}, {"model", std::string("AX-12")}});
        out.write({{"id", std::int64_t{2}}, {"model", std::string("AX-18")}});
        // Left without finish(), as when a command fails half-way.
    }
    EXPECT_EQ(cut.str(), "[\n{\"id\":1,\"model\":\"AX-12\"},\n{\"id\":2,\"model\":\"AX-18\"}\n]\n");
}

// Two neighbours already count as a run, and an empty list prints a dash so that the field is not
// blank.
TEST(IntegerListText, JoinsRuns) {
    EXPECT_EQ(IntegerListText({}), "-");
    EXPECT_EQ(IntegerListText({7}), "7");
    EXPECT_EQ(IntegerListText({1, 2}), "1..2");
    EXPECT_EQ(IntegerListText({1, 3, 4, 6}), "1,3..4,6");
    std::vector<std::int64_t> mx;
    for (int v = 0; v <= 249; ++v) mx.push_back(v);
    // 250 and 251 are absent, so 252 must start a new entry and not extend the run.
    mx.push_back(252);
    EXPECT_EQ(IntegerListText(mx), "0..249,252");
}

}  // namespace
}  // namespace korven::cli::test
