#pragma once
// The main window's side of port sharing: what to do when a peer announces that it is about to open a
// port (kind 0) or has closed one (kind 1), and the two flags that remember a port given up for a peer.
// Widget-free: the window feeds in its selected port and whether the port is active, and carries out
// the returned action by executing its own port actions.

#include <cstdint>
#include <string>
#include <string_view>

namespace korven {

class TSendData;

enum class TPortNoticeKind : std::uint32_t { pnOpening = 0, pnClosed = 1 };

enum class TRemoteAction {
    raNone,       // nothing to do
    raClosePort,  // execute the port-close action, then show the label
    raOpenPort    // execute the port-open action, then show the label
};

struct TRemoteDecision {
    TRemoteAction action = TRemoteAction::raNone;
    std::string label;  // "[Remote]" + port + " Close" / " Open"; empty for raNone
};

class PortSharingPolicy {
public:
    // A notice from a peer: `kind` and `port` as received, `mine` the first column of this instance's
    // selected port entry (empty when none is selected), `portActive` whether this instance's port is
    // open. Updates the flags and says what the window must do.
    TRemoteDecision onNotice(std::uint32_t kind, std::string_view port, std::string_view mine, bool portActive);

    // The window's port-close steps record whether the port was still active as they close it.
    void portClosing(bool portActive) { oldPortOpen_ = portActive; }
    // The user closed the port with the button: a port the user closed is never reopened for a peer.
    void userClosing() { remotePortCloseAction_ = false; }

    [[nodiscard]] bool OldPortOpen() const { return oldPortOpen_; }
    [[nodiscard]] bool RemotePortCloseAction() const { return remotePortCloseAction_; }

    // Announces `port` to the channel: the handler of `channel` is detached meanwhile so that this
    // instance does not act on its own notice (or on a peer's notice that arrives while it sends), and
    // reattached whatever happens. Returns SendData's result. An open notice must be followed by the
    // caller's 300 ms wait (see WaitKeepingEventLoop), which gives a holder time to let the port go.
    static bool sendNotice(TSendData& channel, TPortNoticeKind kind, std::string_view port);

private:
    bool oldPortOpen_ = false;
    bool remotePortCloseAction_ = false;
};

}  // namespace korven
