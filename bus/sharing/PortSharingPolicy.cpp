/*
 * Decides from a peer's notices when to give up the selected port and when to take it back, and
 * sends this instance's own notices. An opening notice for our open port sets both flags and asks
 * for a close; the matching closed notice asks for a reopen only if both are still set.
 */
#include "PortSharingPolicy.h"

#include <utility>

#include "SendData.h"
#include "bus/ports/PortEventText.h"

namespace korven {

TRemoteDecision PortSharingPolicy::onNotice(std::uint32_t kind, std::string_view port, std::string_view mine,
                                            bool portActive) {
    // With no port selected there is nothing of ours a notice could be about.
    const bool aboutMine = !mine.empty() && port == mine;
    TRemoteDecision decision;
    if (kind == static_cast<std::uint32_t>(TPortNoticeKind::pnOpening)) {
        // Recorded for opening notices about other ports too.
        oldPortOpen_ = portActive;
        if (aboutMine && portActive) {
            remotePortCloseAction_ = true;
            decision = {TRemoteAction::raClosePort, ports::RemotePortText(mine, false)};
        }
    } else if (kind == static_cast<std::uint32_t>(TPortNoticeKind::pnClosed)) {
        if (aboutMine && !portActive && oldPortOpen_ && remotePortCloseAction_)
            decision = {TRemoteAction::raOpenPort, ports::RemotePortText(mine, true)};
        // Cleared on each closed notice, so giving up the port once leads to at most one
        // reopening.
        remotePortCloseAction_ = false;
    }
    return decision;
}

bool PortSharingPolicy::sendNotice(TSendData& channel, TPortNoticeKind kind, std::string_view port) {
    // Restores the handler on every way out, exceptions included.
    struct TReattach {
        TSendData& channel;
        TSendData::TMessageHandler handler;
        ~TReattach() { channel.setOnMessage(std::move(handler)); }
    } reattach{channel, channel.OnMessage()};
    // Must come after `reattach` has kept the handler and before SendData, which delivers to our
    // own handler directly.
    channel.setOnMessage({});
    channel.setDataKind(static_cast<std::uint32_t>(kind));
    channel.setStr(port);
    return channel.SendData();
}

}  // namespace korven
