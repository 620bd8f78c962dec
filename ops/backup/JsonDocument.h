#pragma once
// A JSON value that keeps its members in the order they were added, a pretty writer that keeps that order
// (so a saved file diffs well line by line), and a strict reader that names the line and column of a fault.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korven::ops {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;
    static JsonValue boolean(bool b);
    static JsonValue integer(std::int64_t n);
    static JsonValue numberLiteral(std::string literal);  // a literal the reader has checked
    static JsonValue string(std::string text);
    static JsonValue array();
    static JsonValue object();

    Kind kind() const { return kind_; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isString() const { return kind_ == Kind::String; }

    // A number written without fraction or exponent that fits 64 bits; nothing otherwise.
    std::optional<std::int64_t> asInteger() const;
    const std::string& text() const { return text_; }  // String: the text; Number: the literal
    bool flag() const { return flag_; }

    // Array elements, or object members in order.
    const std::vector<JsonValue>& elements() const { return elements_; }
    const std::vector<Member>& members() const { return members_; }
    const JsonValue* find(std::string_view key) const;

    JsonValue& push(JsonValue v);                     // array
    JsonValue& set(std::string key, JsonValue v);     // object; appends
    // Written on one line however deep it is (rows of a table read better that way).
    JsonValue& oneLine() {
        oneLine_ = true;
        return *this;
    }

    // Pretty text: two-space indent, one member or element per line, except one-line values.
    std::string write() const;

private:
    void writeTo(std::string& out, int indent, bool compact) const;

    Kind kind_ = Kind::Null;
    bool flag_ = false;
    bool oneLine_ = false;
    std::string text_;
    std::vector<JsonValue> elements_;
    std::vector<Member> members_;
};

// A text that is not one JSON value; the message names the line and column.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses exactly one JSON value (surrounding white space allowed). Refuses bytes that are not UTF-8,
// duplicate keys in one object, nesting deeper than 64 and anything after the value.
JsonValue ParseJson(std::string_view text);

// The JSON string literal of a text, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace korven::ops
