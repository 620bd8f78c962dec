/*
 * Feeds open and close notices from a peer to the policy and checks the action and label it
 * returns along with its two flags. An opening notice for the port active here asks for a close
 * and sets RemotePortCloseAction; portClosing then records in OldPortOpen whether the port was
 * open. A close notice for the same name asks for a reopen only while both flags are set and the
 * port is not active. userClosing ends the hand-over, so a later close notice reopens nothing.
 */
#include <gtest/gtest.h>

#include "bus/sharing/PortSharingPolicy.h"

namespace korven::sharing::test {
namespace {

// Plain numbers rather than an enum, so the table can also pass 2, which must change nothing.
constexpr std::uint32_t kOpening = 0;
constexpr std::uint32_t kClosed = 1;

struct NoticeCase {
    const char* what;
    std::uint32_t kind;
    const char* port;
    // Empty when no port is selected; an empty name in the notice is equal to it but still does
    // not count as a match.
    const char* mine;
    bool active;
    bool oldBefore, remoteBefore;
    TRemoteAction action;
    const char* label;
    // In the rows below an opening notice sets the old flag to the value of active, whatever port
    // it names, while a close notice leaves that flag alone and clears the remote one.
    bool oldAfter, remoteAfter;
};

// A policy already in the given state, reached the way the window reaches it.
PortSharingPolicy PolicyIn(bool oldPortOpen, bool remoteClose) {
    PortSharingPolicy policy;
    if (remoteClose) policy.onNotice(kOpening, "P", "P", true);  // a peer took our port
    // Has to come after the notice, which itself sets the old flag to true. For PolicyIn(false,
    // true) the notice leaves both flags true, and this call turns the old one back to false.
    policy.portClosing(oldPortOpen);
    return policy;
}

TEST(PortSharingPolicy, DecidesEachNoticeAndUpdatesItsFlags) {
    const NoticeCase cases[] = {
        {"peer opens my active port", kOpening, "ttyX", "ttyX", true, false, false, TRemoteAction::raClosePort,
         "[Remote]ttyX Close", true, true},
        {"peer opens another port: only records activity", kOpening, "ttyY", "ttyX", true, false, false,
         TRemoteAction::raNone, "", true, false},
        {"peer opens my port while mine is closed", kOpening, "ttyX", "ttyX", false, true, true,
         TRemoteAction::raNone, "", false, true},
        {"names compare exactly", kOpening, "TTYX", "ttyX", true, false, false, TRemoteAction::raNone, "", true,
         false},
        {"no port selected never matches", kOpening, "", "", true, false, false, TRemoteAction::raNone, "", true,
         false},
        {"peer gives back the port it took", kClosed, "ttyX", "ttyX", false, true, true, TRemoteAction::raOpenPort,
         "[Remote]ttyX Open", true, false},
        {"close of another port clears the hand-over", kClosed, "ttyY", "ttyX", false, true, true,
         TRemoteAction::raNone, "", true, false},
        {"port I closed myself is not reopened", kClosed, "ttyX", "ttyX", false, true, false, TRemoteAction::raNone,
         "", true, false},
        {"port that was not open when asked", kClosed, "ttyX", "ttyX", false, false, true, TRemoteAction::raNone, "",
         false, false},
        {"port already open again", kClosed, "ttyX", "ttyX", true, true, true, TRemoteAction::raNone, "", true,
         false},
        {"other kinds are ignored", 2, "ttyX", "ttyX", true, false, true, TRemoteAction::raNone, "", false, true},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.what);
        PortSharingPolicy policy = PolicyIn(c.oldBefore, c.remoteBefore);
        // Checks the starting state first, so that a wrong helper is not taken for a wrong
        // decision.
        ASSERT_EQ(policy.OldPortOpen(), c.oldBefore);
        ASSERT_EQ(policy.RemotePortCloseAction(), c.remoteBefore);
        const TRemoteDecision decision = policy.onNotice(c.kind, c.port, c.mine, c.active);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.label, c.label);
        EXPECT_EQ(policy.OldPortOpen(), c.oldAfter);
        EXPECT_EQ(policy.RemotePortCloseAction(), c.remoteAfter);
    }
}

// The window's sequences: the close action records activity, the user's close clears the hand-over.
TEST(PortSharingPolicy, UserCloseAndSwitchingPortsNeverReopen) {
    {
        SCOPED_TRACE("user closes the port a peer had asked for and got back");
        PortSharingPolicy policy;
        EXPECT_EQ(policy.onNotice(kOpening, "ttyX", "ttyX", true).action, TRemoteAction::raClosePort);
        policy.portClosing(true);
        EXPECT_EQ(policy.onNotice(kClosed, "ttyX", "ttyX", false).action, TRemoteAction::raOpenPort);
        policy.userClosing();
        // The port was open at this close, so OldPortOpen is true and only the missing hand-over
        // flag prevents a reopen.
        policy.portClosing(true);
        EXPECT_EQ(policy.onNotice(kClosed, "ttyX", "ttyX", false).action, TRemoteAction::raNone);
    }
    {
        SCOPED_TRACE("port taken by a peer, then the user opens another one");
        PortSharingPolicy policy;
        policy.onNotice(kOpening, "ttyX", "ttyX", true);
        policy.portClosing(true);
        // The user opens ttyY meanwhile; then the peer closes ttyX: the names differ, and the hand-over
        // is over, also for a later notice when ttyX is selected again.
        EXPECT_EQ(policy.onNotice(kClosed, "ttyX", "ttyY", true).action, TRemoteAction::raNone);
        EXPECT_FALSE(policy.RemotePortCloseAction());
        EXPECT_EQ(policy.onNotice(kClosed, "ttyX", "ttyX", false).action, TRemoteAction::raNone);
    }
    {
        SCOPED_TRACE("user closes while the hand-over is pending");
        PortSharingPolicy policy;
        policy.onNotice(kOpening, "ttyX", "ttyX", true);
        policy.portClosing(true);
        // Comes after portClosing here and before it in the first sequence; the hand-over ends in
        // either order.
        policy.userClosing();
        EXPECT_EQ(policy.onNotice(kClosed, "ttyX", "ttyX", false).action, TRemoteAction::raNone);
    }
}

}  // namespace
}  // namespace korven::sharing::test
