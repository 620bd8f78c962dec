#include "RecordOutput.h"

#include "CheckedOutput.h"
#include "Json.h"
#include "ShownText.h"

#include <sstream>

namespace korven::cli {
namespace {

// Merges several lambdas into one callable, so that std::visit picks the one for the alternative
// held by overload resolution.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types cannot be spelled out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string textOf(const FieldValue& v) {
    return std::visit(Overloaded{
                          [](const std::string& s) { return Shown(s); },
                          [](std::int64_t n) { return std::to_string(n); },
                          [](double d) {
                              const std::string s = JsonNumber(d);
                              return s == "null" ? std::string("-") : s;
                          },
                          [](bool b) { return std::string(b ? "yes" : "no"); },
                          [](std::nullptr_t) { return std::string("-"); },
                          [](const std::vector<std::int64_t>& l) { return IntegerListText(l); },
                      },
                      v);
}

void writeJson(JsonWriter& w, const FieldValue& v) {
    std::visit(Overloaded{
                   [&](const std::string& s) { w.value(std::string_view(s)); },
                   [&](std::int64_t n) { w.value(n); },
                   [&](double d) { w.value(d); },
                   [&](bool b) { w.value(b); },
                   [&](std::nullptr_t) { w.null(); },
                   [&](const std::vector<std::int64_t>& l) {
                       w.beginArray();
                       for (const std::int64_t n : l) w.value(n);
                       w.endArray();
                   },
               },
               v);
}

}  // namespace

std::string IntegerListText(const std::vector<std::int64_t>& values) {
    if (values.empty()) return "-";
    std::string out;
    for (std::size_t i = 0; i < values.size();) {
        // j runs to the last value of a consecutive run. For 1, 2, 3, 7 the first pass stops at j
        // = 2 and adds "1..3", the second adds ",7". Equal or falling neighbours are not joined:
        // 5, 5 gives "5,5".
        std::size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(values[i]);
        if (j > i) out += ".." + std::to_string(values[j]);
        i = j + 1;
    }
    return out;
}

RecordOutput::~RecordOutput() {
    // An exception leaving a destructor would end the program, and a stream can be set to throw on
    // failure.
    try {
        finish();
    } catch (...) {
        // The stream is gone; nothing more can be said.
    }
}

void RecordOutput::write(const Record& record) {
    if (finished_) return;
    CheckOutput();
    if (json_) {
        out_ << (count_ == 0 ? "[\n" : ",\n");
        JsonWriter w(out_);
        w.beginObject();
        for (const Field& f : record) {
            w.key(f.key);
            writeJson(w, f.value);
        }
        w.endObject();
    } else {
        bool first = true;
        for (const Field& f : record) {
            if (!first) out_ << '\t';
            out_ << textOf(f.value);
            first = false;
        }
        out_ << '\n';
    }
    ++count_;
    out_.flush();
}

void RecordOutput::finish() {
    if (finished_) return;
    // Set before the output, so that a throw below does not make the destructor write the bracket
    // again.
    finished_ = true;
    if (!json_) return;
    // Without records nothing has opened the array yet, so both brackets come from here.
    out_ << (count_ == 0 ? "[]\n" : "\n]\n");
    out_.flush();
}

}  // namespace korven::cli
