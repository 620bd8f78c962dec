#include "StartOptions.h"

#include <QCommandLineParser>

namespace korven::gui {
namespace {

struct Parser {
    Parser() {
        p.setApplicationDescription("Finds, configures and monitors the devices on a serial bus.");
        p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        p.addOption(help);
        p.addOption(version);
        p.addOption(port);
        p.addOption(baud);
    }
    QCommandLineParser p;
    QCommandLineOption help{{"h", "help"}, "Shows this text."};
    QCommandLineOption version{"version", "Shows the version and the commit it was built from."};
    QCommandLineOption port{"port", "Selects the port NAME (as the port list shows it, or its device path).",
                            "NAME"};
    QCommandLineOption baud{"baud", "Puts RATE (bits per second) into the rate box.", "RATE"};
};

}  // namespace

std::optional<StartOptions> parseStartOptions(const QStringList& arguments, QString& error) {
    Parser parser;
    if (!parser.p.parse(arguments)) {
        error = parser.p.errorText();
        return std::nullopt;
    }
    if (!parser.p.positionalArguments().isEmpty()) {
        error = "Unexpected argument '" + parser.p.positionalArguments().front() + "'.";
        return std::nullopt;
    }
    StartOptions out;
    out.help = parser.p.isSet(parser.help);
    out.version = parser.p.isSet(parser.version);
    if (parser.p.isSet(parser.port)) {
        const QString name = parser.p.value(parser.port).trimmed();
        if (name.isEmpty()) {
            error = "--port needs the name of a port.";
            return std::nullopt;
        }
        out.port = name.toStdString();
    }
    if (parser.p.isSet(parser.baud)) {
        const QString rate = parser.p.value(parser.baud).trimmed();
        bool ok = false;
        const uint v = rate.toUInt(&ok, 10);
        if (!ok || v == 0) {
            error = "--baud needs a rate in bits per second, not '" + rate + "'.";
            return std::nullopt;
        }
        out.baud = QString::number(v).toStdString();
    }
    return out;
}

QString startOptionsUsage() { return Parser().p.helpText(); }

}  // namespace korven::gui
