/*
 * Builds, writes and reads JSON values. The factories make a value of one kind, push and set fill
 * it, and write walks the tree recursively into one string. ParseJson runs a recursive-descent
 * parser with a single position over the text and builds its tree through the same factories; the
 * first fault throws JsonSyntaxError, so no partial tree comes back. Numbers stay as their literal
 * text throughout and are converted only when asInteger is called.
 */
#include "ops/backup/JsonDocument.h"

#include "app/settings/Utf8.h"

#include <charconv>
#include <unordered_set>

namespace korven::ops {

JsonValue JsonValue::boolean(bool b) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.flag_ = b;
    return v;
}

JsonValue JsonValue::integer(std::int64_t n) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.text_ = std::to_string(n);
    return v;
}

JsonValue JsonValue::numberLiteral(std::string literal) {
    JsonValue v;
    v.kind_ = Kind::Number;
    // The literal is not checked here and is written out as it stands, so the caller must pass a
    // valid JSON number.
    v.text_ = std::move(literal);
    return v;
}

JsonValue JsonValue::string(std::string text) {
    JsonValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

JsonValue JsonValue::array() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

std::optional<std::int64_t> JsonValue::asInteger() const {
    // The test is on the spelling, not the value: 1.0 and 1e3 give nothing although both are
    // whole.
    if (kind_ != Kind::Number || text_.find_first_of(".eE") != std::string::npos) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), n);
    // from_chars reports a number beyond 64 bits as an error, and the end test refuses a literal
    // with anything after its digits.
    if (ec != std::errc() || end != text_.data() + text_.size()) return std::nullopt;
    return n;
}

// A linear search that returns the first match, or null when the key is absent or the value is not
// an object. The pointer lasts until the members change.
const JsonValue* JsonValue::find(std::string_view key) const {
    for (const Member& m : members_)
        if (m.first == key) return &m.second;
    return nullptr;
}

JsonValue& JsonValue::push(JsonValue v) {
    // The returned reference may dangle after the next push, since the vector can reallocate; the
    // same holds for set.
    elements_.push_back(std::move(v));
    return elements_.back();
}

JsonValue& JsonValue::set(std::string key, JsonValue v) {
    // Duplicates are not checked: a key set twice is written twice, and find sees the first one.
    members_.emplace_back(std::move(key), std::move(v));
    return members_.back().second;
}

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run of characters copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable in the output.
        // 0x7F is escaped as well, though JSON does not demand it.
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
        // Flushes the plain run before the escape and starts the next run after this character.
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xFU];
        }
    }
    out.append(text, plain);
    out += '"';
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

std::string JsonValue::write() const {
    std::string out;
    out.reserve(4096);
    writeTo(out, 0, false);
    out += '\n';
    return out;
}

void JsonValue::writeTo(std::string& out, int indent, bool compact) const {
    // Once a value is marked one-line, everything inside it is compact too, because the flag is
    // passed down.
    compact = compact || oneLine_;
    // In compact mode this adds nothing, which is why the separators below then carry their own
    // space. Otherwise level 2 gives a line break and four spaces.
    const auto newline = [&](int level) {
        if (compact) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (kind_) {
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += flag_ ? "true" : "false"; return;
        case Kind::Number: out += text_; return;
        case Kind::String: appendQuoted(out, text_); return;
        case Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < elements_.size(); ++i) {
                if (i > 0) out += compact ? ", " : ",";
                newline(indent + 1);
                elements_[i].writeTo(out, indent + 1, compact);
            }
            // An empty array stays [] on one line; an empty object is treated likewise as {}.
            if (!elements_.empty()) newline(indent);
            out += ']';
            return;
        case Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i > 0) out += compact ? ", " : ",";
                newline(indent + 1);
                appendQuoted(out, members_[i].first);
                out += ": ";
                members_[i].second.writeTo(out, indent + 1, compact);
            }
            if (!members_.empty()) newline(indent);
            out += '}';
            return;
    }
}

namespace {

// Bounds the recursion of the reader, so deeply nested input ends in a syntax error and not in a
// stack overflow. The outermost value has depth 0, so 64 containers may enclose a value.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    JsonValue document() {
        JsonValue v = value(0);
        skipSpace();
        // The position must have reached the end, or a second value after the first would be
        // dropped silently.
        if (pos_ != text_.size()) fail("unexpected text after the end of the document");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        int column = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw JsonSyntaxError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what);
    }

    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Moves on only when the whole word matches; otherwise the position stays, so alternatives can
    // be tried in turn. At the end of the text the view is empty and no word matches.
    bool take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    JsonValue value(int depth) {
        if (depth > kMaxDepth) fail("nesting too deep");
        skipSpace();
        if (pos_ >= text_.size()) fail("unexpected end of the document");
        const char c = text_[pos_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return JsonValue::string(string());
        // What follows the word is not checked here: in truex the x is left over and refused by
        // the caller, which expects a separator, a closing bracket or the end.
        if (take("true")) return JsonValue::boolean(true);
        if (take("false")) return JsonValue::boolean(false);
        if (take("null")) return JsonValue();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("expected a value");
    }

    JsonValue object(int depth) {
        JsonValue v = JsonValue::object();
        // Steps over the opening brace that value has already seen.
        ++pos_;
        skipSpace();
        if (take("}")) return v;
        std::unordered_set<std::string> keys;  // a hashed set: the check stays linear in the number of keys
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a key in quotes");
            const std::size_t keyAt = pos_;
            std::string key = string();
            if (!keys.insert(key).second) {
                // Goes back to the opening quote of the repeated key, so the message points at the
                // key and not behind it.
                pos_ = keyAt;
                fail("the key \"" + key + "\" appears twice in one object");
            }
            skipSpace();
            if (!take(":")) fail("expected ':' after a key");
            v.set(std::move(key), value(depth + 1));
            skipSpace();
            if (take("}")) return v;
            // After a comma the loop demands another key, so a trailing comma is refused.
            if (!take(",")) fail("expected ',' or '}'");
        }
    }

    JsonValue array(int depth) {
        JsonValue v = JsonValue::array();
        ++pos_;
        skipSpace();
        if (take("]")) return v;
        for (;;) {
            v.push(value(depth + 1));
            skipSpace();
            if (take("]")) return v;
            // A trailing comma is refused here too: the next round finds the closing bracket where
            // value expects a value.
            if (!take(",")) fail("expected ',' or ']'");
        }
    }

    JsonValue number() {
        const std::size_t start = pos_;
        const auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        take("-");
        // A leading 0 must stand alone before any fraction or exponent: 0.5 passes, 05 fails.
        if (take("0")) {
            if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') fail("a number starts with 0");
        } else if (digits() == 0) {
            fail("expected digits");
        }
        if (take(".") && digits() == 0) fail("expected digits after '.'");
        if (take("e") || take("E")) {
            // The sign of the exponent is optional, and at most one is taken, so e+-5 fails for
            // want of digits.
            if (!take("+")) take("-");
            if (digits() == 0) fail("expected digits in the exponent");
        }
        // Keeping the source text means that writing the value back gives the same digits, however
        // long the number is.
        return JsonValue::numberLiteral(std::string(text_.substr(start, pos_ - start)));
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop can read without testing for the end.
        if (pos_ + 4 > text_.size()) fail("expected four hexadecimal digits");
        unsigned u = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            // Each digit shifts the earlier ones up by four bits: 00e9 yields 0xE9.
            u <<= 4;
            if (h >= '0' && h <= '9') u |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') u |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') u |= static_cast<unsigned>(h - 'A' + 10);
            else fail("expected four hexadecimal digits");
        }
        return u;
    }

    // Expects a code point that is no surrogate and at most 0x10FFFF, which the escape handling
    // ensures. 0xE9 takes two bytes: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Called with the position on the opening quote; returns the decoded text with the position
    // behind the closing one.
    std::string string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("a text in quotes is not closed");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) fail("a control character inside a text in quotes");
            if (c >= 0x80) {
                // A sequence is copied whole, and a length of 0 marks malformed bytes.
                const std::size_t n = utf8::SequenceLength(text_.substr(pos_));
                if (n == 0) fail("bytes that are not UTF-8");
                out.append(text_.substr(pos_, n));
                pos_ += n;
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) fail("a text in quotes is not closed");
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    // Code points above 0xFFFF come as two escapes, high then low. D83D and DE00
                    // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Either half without the other
                    // is refused, since it has no valid UTF-8 form.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!take("\\u")) fail("a lone surrogate escape");
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("a lone surrogate escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("a lone surrogate escape");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: fail("an unknown escape");
            }
        }
    }

    // A view, not a copy: the text must outlive the parser. The values built from it own their
    // strings.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text) { return Parser(text).document(); }

}  // namespace korven::ops
