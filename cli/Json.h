#pragma once
// A small streaming JSON writer: compact output, commas placed by nesting, strings escaped.

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korven::cli {

// The JSON string literal of a text, quotes included. Quote, backslash and control characters are
// escaped; valid UTF-8 passes through; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
// The JSON number of a double in its shortest round-trip form; "null" when it is not finite.
std::string JsonNumber(double value);

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void beginArray();
    void endArray();
    void beginObject();
    void endObject();
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(double number);
    void value(bool flag);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void value(T number) {
        separate();
        out_ << +number;
    }
    void null();

private:
    void separate();  // a comma before every element but the first of its container

    std::ostream& out_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool afterKey_ = false;
};

}  // namespace korven::cli
