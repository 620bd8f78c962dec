#pragma once
// The network ports the user added to the window's port list ("rfc2217://HOST:PORT", "tcp://HOST:PORT"),
// remembered in the settings file beside the other keys: section "NETWORK", list "PORTS" (PORTS.Count,
// PORTS.0, PORTS.1, ...). They are listed after the local ports, in the order they were added.

#include "app/settings/IniGT.h"
#include "app/settings/SettingsLocation.h"

#include <string>
#include <string_view>
#include <vector>

namespace korven::ports {

inline constexpr std::string_view kSectionNetwork = "NETWORK";
inline constexpr std::string_view kKeyNetworkPorts = "PORTS";
// At most this many are remembered; the oldest go first.
inline constexpr std::size_t kMaxNetworkPorts = 32;

// The remembered ports: each a well-formed network port name, each once, at most kMaxNetworkPorts. A
// file that cannot be read, or an entry that names no network port, contributes nothing.
std::vector<std::string> ReadNetworkPorts(const TIniGT& ini);

// Writes the list (in one replacement of the file); false when it could not be written.
bool WriteNetworkPorts(TIniGT& ini, const std::vector<std::string>& ports);

// `ports` with `name` added at the end (a name already there moves to the end; the oldest go beyond
// kMaxNetworkPorts), or without it.
std::vector<std::string> WithNetworkPort(std::vector<std::string> ports, const std::string& name);
std::vector<std::string> WithoutNetworkPort(std::vector<std::string> ports, const std::string& name);

// The remembered ports of the user's settings file, for the command-line tool: nothing (and nothing made)
// when there is no settings file.
std::vector<std::string> RememberedNetworkPorts(const TSettingsEnvironment& env = CurrentSettingsEnvironment());

}  // namespace korven::ports
