#pragma once
// The application's command line: `korven-configurator [--port NAME] [--baud RATE]` (or `--help`,
// `--version`). Port and rate are for the session they start; the window stores them at close as it
// stores the user's own choice.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace korven::gui {

struct StartOptions {
    bool help = false;
    bool version = false;
    std::optional<std::string> port;  // a port list name ("ttyUSB0", "demo") or a device path
    std::optional<std::string> baud;  // a rate in bits per second
};

// `arguments` as the application has them (the program first, Qt's own options already taken out).
// Nothing, with a plain-language `error`, when they are wrong.
std::optional<StartOptions> parseStartOptions(const QStringList& arguments, QString& error);

QString startOptionsUsage();

}  // namespace korven::gui
