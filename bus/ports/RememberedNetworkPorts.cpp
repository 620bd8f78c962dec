/*
 * Keeps the list of network ports in the settings file, oldest first. Reading filters what is
 * stored, since the file may hold malformed or repeated names; WithNetworkPort and
 * WithoutNetworkPort change only the copy they are given, so a change lasts only once
 * WriteNetworkPorts has stored the result.
 */
#include "RememberedNetworkPorts.h"

#include "PortNames.h"

#include <algorithm>
#include <system_error>

namespace korven::ports {

namespace {

bool Remembered(const std::string& name) { return IsNetworkPortName(name) && PortNameProblem(name).empty(); }

}  // namespace

std::vector<std::string> ReadNetworkPorts(const TIniGT& ini) {
    std::vector<std::string> stored;
    try {
        ini.ReadList(kSectionNetwork, kKeyNetworkPorts, stored);
    } catch (...) {
        return {};  // an unreadable list is no list
    }
    std::vector<std::string> ports;
    for (const std::string& name : stored)
        if (Remembered(name) && std::find(ports.begin(), ports.end(), name) == ports.end()) ports.push_back(name);
    // The newest are at the end, so the excess goes from the front: of 34 ports the first 2 are
    // dropped.
    if (ports.size() > kMaxNetworkPorts) ports.erase(ports.begin(), ports.end() - kMaxNetworkPorts);
    return ports;
}

bool WriteNetworkPorts(TIniGT& ini, const std::vector<std::string>& ports) {
    try {
        ini.WriteList(kSectionNetwork, kKeyNetworkPorts, ports);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> WithNetworkPort(std::vector<std::string> ports, const std::string& name) {
    ports = WithoutNetworkPort(std::move(ports), name);
    // A name that is not a well-formed network port is not added, and the list comes back without
    // it.
    if (!Remembered(name)) return ports;
    ports.push_back(name);
    if (ports.size() > kMaxNetworkPorts) ports.erase(ports.begin(), ports.end() - kMaxNetworkPorts);
    return ports;
}

std::vector<std::string> WithoutNetworkPort(std::vector<std::string> ports, const std::string& name) {
    ports.erase(std::remove(ports.begin(), ports.end(), name), ports.end());
    return ports;
}

std::vector<std::string> RememberedNetworkPorts(const TSettingsEnvironment& env) {
    const auto file = ExistingUserSettingsFile(env);
    if (!file) return {};
    TIniGT ini;
    ini.setFileName(file->string());
    ini.setFence(fnNone);
    ini.loaded();
    return ReadNetworkPorts(ini);
}

}  // namespace korven::ports
