#include "CliTestSupport.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <atomic>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace korven::cli::test {
namespace {

std::string uniqueBusName() {
    static std::atomic<int> counter{0};
    return "cli-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

ProcessResult RunCli(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    std::vector<std::string> argv{std::string(KORVEN_BIN_DIR) + "/korven-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, timeout);
}

DemoBus::DemoBus()
    : name_(uniqueBusName()),
      process_({std::string(KORVEN_BIN_DIR) + "/korven-vbus", "--demo", "--name", name_}) {
    const auto link = process_.readLine(std::chrono::seconds(20));
    const auto pty = process_.readLine(std::chrono::seconds(5));
    if (link && pty) {
        link_ = *link;
        pty_ = *pty;
    }
}

std::optional<QJsonArray> ParseJsonArray(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return doc.array();
}

std::optional<QJsonObject> ParseJsonObject(const std::string& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

std::string Str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString().toStdString(); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

std::vector<std::string> Said(const std::string& text) {
    static const std::regex kLine(R"(^ *\d+\.\d{6} (->|<-|!!) (\S+) +(.*?)(  \d+\.\d{3} ms)?$)");
    std::vector<std::string> out;
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, kLine)) out.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    return out;
}

}  // namespace korven::cli::test
