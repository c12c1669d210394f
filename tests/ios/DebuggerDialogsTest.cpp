// The debugger's connection dialogs over the alert stand-in, answered as a user would
// from run-loop timers while each dialog waits modally, on virtual time: the host prompt,
// the countdown that accepts a connecting debugger at its first tick after it arrives,
// Cancel, the time running out, and a port that cannot be listened on.

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSTimer.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertView.h"
#include "host/uikit/UITextField.h"
#include "ios/shell/debugger/AlertController.h"
#include "ios/shell/debugger/RemoteDebuggingAlert.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "storage/settings/SettingsManager.h"
#include "tests/ios/CTPlayerWorld.h"

namespace ios {
namespace {

// Plays the user against dialogs that block their caller in a modal run-loop wait. Each test
// starts a repeating timer before it makes the blocking call; the timer's block, run from inside
// that wait, finds the newest visible alert and clicks it or connects a socket, which lets the
// call return. The virtual clock lets a sixty-second countdown be checked against exact times.
// What was shown is then taken from the static record of alerts, which taking empties, so a count
// covers the dialogs since the last take. The second fixture follows the same path through the
// player's own operations.
constexpr char kWaitingTitle[] = "Quarn Hesk: Waiting for Connection";

// The expected message holds the number of seconds left, so each second of the countdown gives a
// different string. The tests compare it whole, and tell one tick of the countdown from the next
// by it.
std::string waitingText(int seconds) {
    return "The Hesk application is waiting for the debugger to make a connection. This may take upto " +
           std::to_string(seconds) + " seconds.";
}

class DebuggerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record of shown alerts is static and outlives a test, so it is emptied before the
        // first count.
        host::UIAlertView::takeShownAlerts();
        // The clock members are constructed before SetUp runs, so this start is already virtual
        // time, like the later readings in elapsed().
        start = host::RunLoop::now();
    }
    void TearDown() override {
        // The timer's block may hold references to locals of the test body, which are gone by now,
        // so it is stopped before anything else. It is null when a test ended before it started a
        // timer.
        if (user) user->invalidate();
        // A test that failed midway can leave a dialog open, which the next test would find among
        // the visible alerts. Buttons are counted from 0, so -1 stands for none of them.
        for (const auto& alert : host::UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        host::UIAlertView::takeShownAlerts();
    }

    // Every half second of the waits: `look` at the visible alerts, the newest last.
    void answerWith(std::function<void(const std::vector<std::shared_ptr<host::UIAlertView>>&)> look) {
        // Assigning only replaces the pointer held here. A test that calls this more than once
        // invalidates the earlier timer itself, or two users would answer the next dialog. `look`
        // is copied into the block, but what it captured by reference must live until the timer is
        // invalidated.
        user = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(
            0.5, true, [look](host::NSTimer&) { look(host::UIAlertView::visibleAlerts()); });
    }
    // A loopback port that nothing listens on now.
    static uint16_t freePort() {
        net::AddrInfoList addresses;
        // Binding to port 0 makes the system choose an unused port, which localPort() then
        // reports. The probe never listens, and 0 is returned when no port could be bound.
        const addrinfo* entry = addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST | AI_PASSIVE, AF_INET,
                                                  SOCK_STREAM, IPPROTO_TCP);
        net::ListenSocket probe;
        if (!entry || !probe.bind(*entry)) return 0;
        return probe.localPort();
    }
    // Can be called from a timer block on the thread that will later accept: the kernel completes
    // a loopback connection once the port is listened on, without waiting for accept(). Returns a
    // descriptor the caller must close, or -1, after which the block may try again at its next
    // tick.
    static int connectTo(uint16_t port) {
        net::AddrInfoList addresses;
        const addrinfo* entry = addresses.resolve("127.0.0.1", std::to_string(port).c_str(), AI_NUMERICHOST,
                                                  AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (!entry) return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    double elapsed() const { return host::RunLoop::now() - start; }

    Zunder::VirtualClock clock;
    // Declared after `clock`, which it refers to, so that it is destroyed first and the clock
    // source never outlives its clock.
    Zunder::ScopedClockSource installed{clock};
    std::shared_ptr<host::NSTimer> user;
    double start = 0;
};

TEST_F(DebuggerDialogsTest, TheHostPromptGivesTheTypedTextOrNothingAfterCancel) {
    // Buttons are numbered in the order of their titles, Cancel 0 and OK 1. An empty field
    // accepted with OK gives an empty string, which is distinct from no answer. The Cancel case
    // types an address too, to show that the text is dropped.
    const struct {
        const char* label;
        int64_t button;
        std::u16string typed;
        std::optional<std::string> answer;
    } cases[] = {
        {"OK", 1, u"10.0.0.5", "10.0.0.5"},
        {"OK with an empty field", 1, u"", ""},
        {"Cancel", 0, u"10.0.0.5", std::nullopt},
    };
    for (const auto& each : cases) {
        answerWith([&each](const auto& alerts) {
            if (alerts.empty()) return;
            host::UITextField* field = alerts.back()->textFieldAtIndex(0);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->placeholder(), "IP Address or Hostname");
            EXPECT_EQ(field->keyboardType(), 2);
            EXPECT_EQ(field->autocorrectionType(), host::UITextAutocorrectionTypeNo);
            field->setText(each.typed);
            alerts.back()->clickButtonAtIndex(each.button);
        });
        AlertController prompt;
        EXPECT_EQ(prompt.getIPAddress(), each.answer) << each.label;
        EXPECT_EQ(prompt.buttonState(), each.button == 0 ? AlertController::kCancel : AlertController::kOK);
        // The block refers to this round's `each`, and the next round starts its own timer, so
        // this one has to stop here.
        user->invalidate();
        const std::vector<host::ShownAlert> shown = host::UIAlertView::takeShownAlerts();
        ASSERT_EQ(shown.size(), 1u) << each.label;
        EXPECT_EQ(shown[0], (host::ShownAlert{"Vantor Debugger", "\n\n", {"Cancel", "OK"}}));
        EXPECT_TRUE(host::UIAlertView::visibleAlerts().empty());
    }
}

// A debugger that connects within the first second is accepted at the first tick; the
// countdown shows 60 first.
TEST_F(DebuggerDialogsTest, AConnectingDebuggerIsAcceptedAtTheNextTick) {
    const uint16_t port = freePort();
    ASSERT_NE(port, 0);
    int client = -1;
    answerWith([&](const auto& alerts) {
        // The first tick with a visible dialog connects, at 0.5 seconds. The descriptor then stays
        // at 0 or above, so later ticks do not connect again.
        if (client < 0 && !alerts.empty()) client = connectTo(port);
    });
    RemoteDebuggingAlert alert;
    alert.setHost_andPort(std::string("127.0.0.1"), port);
    const int accepted = alert.acceptConnectionOrTimeOut();
    EXPECT_GE(client, 0);
    ASSERT_GE(accepted, 0);
    // The client connects at 0.5 seconds but the countdown looks for it once a second, so it is
    // accepted at 1.0.
    EXPECT_DOUBLE_EQ(elapsed(), 1.0) << "at the first tick, not at once";
    EXPECT_FALSE(alert.listening()) << "the listening socket is closed";
    const std::vector<host::ShownAlert> shown = host::UIAlertView::takeShownAlerts();
    ASSERT_EQ(shown.size(), 1u) << "no error dialog";
    EXPECT_EQ(shown[0], (host::ShownAlert{kWaitingTitle, waitingText(60), {"Cancel"}}));
    // The accepted descriptor is the client's peer.
    ASSERT_EQ(::send(client, "x", 1, 0), 1);
    char got = 0;
    EXPECT_EQ(::recv(accepted, &got, 1, 0), 1);
    EXPECT_EQ(got, 'x');
    ::close(accepted);
    ::close(client);
}

// Nobody connects: the message counts down once a second, the wait ends when the time is
// up, and the not-connected dialog waits for its Continue.
TEST_F(DebuggerDialogsTest, WhenTheTimeRunsOutTheNotConnectedDialogFollows) {
    const uint16_t port = freePort();
    ASSERT_NE(port, 0);
    std::vector<std::string> messages;
    answerWith([&](const auto& alerts) {
        if (alerts.empty()) return;
        const std::shared_ptr<host::UIAlertView>& shown = alerts.back();
        if (shown->title() == kWaitingTitle) {
            // The user looks twice in each second of the countdown and so can meet the same
            // message again; only a change is recorded.
            if (messages.empty() || messages.back() != shown->message()) messages.push_back(shown->message());
        } else {
            shown->clickButtonAtIndex(0);
        }
    });
    RemoteDebuggingAlert alert;
    alert.setHost_andPort(std::string("127.0.0.1"), port);
    // Returns only after Continue has been clicked on the second dialog, so both dialogs are on
    // record by then.
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    EXPECT_EQ(alert.timeOut(), 0);
    // One message for each value from 60 down to 1, so index 59 holds 60 - 59 = 1 and no message
    // with 0 is seen.
    ASSERT_EQ(messages.size(), 60u);
    EXPECT_EQ(messages[0], waitingText(60));
    EXPECT_EQ(messages[1], waitingText(59));
    EXPECT_EQ(messages[59], waitingText(1));
    // A lower bound, because the second dialog stays open until the user's next look, which adds
    // to the sixty seconds.
    EXPECT_GE(elapsed(), 60.0);
    const std::vector<host::ShownAlert> shown = host::UIAlertView::takeShownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], (host::ShownAlert{"Quarn Hesk", "Unable to connect to the debugger.", {"Continue"}}));
}

TEST_F(DebuggerDialogsTest, CancelEndsTheWaitWithoutADialog) {
    const uint16_t port = freePort();
    ASSERT_NE(port, 0);
    answerWith([&](const auto& alerts) {
        // Halves are exact in binary, so the fifth look, at 2.5 seconds, is the one that clicks.
        // The countdown has ticked twice by then.
        if (!alerts.empty() && elapsed() >= 2.5) alerts.back()->clickButtonAtIndex(0);
    });
    RemoteDebuggingAlert alert;
    alert.setHost_andPort(std::string("127.0.0.1"), port);
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    // Cancel and running out of time both return -1; the time left over tells them apart.
    EXPECT_GT(alert.timeOut(), 0);
    EXPECT_FALSE(alert.listening());
    EXPECT_EQ(host::UIAlertView::takeShownAlerts().size(), 1u) << "no not-connected dialog";
}

// A port in use gives the listen-error dialog with that port; port 0 means 7936.
TEST_F(DebuggerDialogsTest, APortInUseGivesTheListenErrorDialog) {
    RemoteDebuggingAlert defaults;
    EXPECT_EQ(defaults.setHost_andPort(std::nullopt, 0).port(), 7936);

    net::AddrInfoList addresses;
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST | AI_PASSIVE, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    net::ListenSocket taken;
    // The socket has to stay open and listening through the call below, since that is what makes
    // the port unavailable. The null check comes first because bind() is given the dereferenced
    // entry.
    ASSERT_TRUE(entry && taken.bind(*entry) && taken.listen(1));
    answerWith([](const auto& alerts) {
        if (!alerts.empty()) alerts.back()->clickButtonAtIndex(0);
    });
    RemoteDebuggingAlert alert;
    alert.setHost_andPort(std::string("127.0.0.1"), taken.localPort());
    EXPECT_EQ(alert.acceptConnectionOrTimeOut(), -1);
    const std::vector<host::ShownAlert> shown = host::UIAlertView::takeShownAlerts();
    // The error dialog is the only one: the countdown is never shown when listening fails.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              (host::ShownAlert{"Quarn Hesk: Listening for Port.",
                                "The Hesk application was unable to listen on the port " +
                                    std::to_string(taken.localPort()) + ". Please use another port.",
                                {"Continue"}}));
}

// The platform player's two debugger operations are the dialogs: the host the user
// enters is kept as the "debuggerMachine" setting, and the player is marked as waiting
// for its debugger while the countdown runs.
class CTPlayerDebuggerDialogsTest : public testing::CTPlayerWorld {
protected:
    void TearDown() override {
        // The block uses the player and locals of the test, so the timer stops before the base
        // class takes its world down.
        if (user) user->invalidate();
        host::UIAlertView::takeShownAlerts();
        CTPlayerWorld::TearDown();
    }
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed{clock};
    std::shared_ptr<host::NSTimer> user;
};

TEST_F(CTPlayerDebuggerDialogsTest, TheHostIsKeptAndTheWaitMarksThePlayerAsWaiting) {
    CTPlayer* player = makePlayer();
    // Cancel has to come first: it shows that nothing is stored, and the setting still reads
    // "undefined". After OK the typed host would already be there.
    for (const int64_t button : {0, 1}) {
        user =
            host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.5, true, [button](host::NSTimer&) {
                const auto alerts = host::UIAlertView::visibleAlerts();
                if (alerts.empty()) return;
                alerts.back()->textFieldAtIndex(0)->setText(u"10.1.2.3");
                alerts.back()->clickButtonAtIndex(button);
            });
        const std::optional<std::string> answer = player->askDebuggerHost();
        user->invalidate();
        EXPECT_EQ(answer, button == 1 ? std::optional<std::string>("10.1.2.3") : std::nullopt);
        EXPECT_EQ(player->settings().getStringSetting("debuggerMachine"),
                  button == 1 ? "10.1.2.3" : "undefined");
    }

    net::AddrInfoList addresses;
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST | AI_PASSIVE, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    uint16_t port = 0;
    {
        // The inner scope closes the probe, so that the player can listen on the port it found.
        net::ListenSocket probe;
        ASSERT_TRUE(entry && probe.bind(*entry));
        port = probe.localPort();
    }
    int client = -1;
    bool waitingSeen = false;
    user = host::NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.5, true, [&](host::NSTimer&) {
        // The flag is set only while listenForDebugger() is waiting and is false again once it
        // returns, so it is sampled from inside the wait and remembered.
        waitingSeen = waitingSeen || player->waitingForDebugger;
        if (client >= 0 || host::UIAlertView::visibleAlerts().empty()) return;
        net::AddrInfoList target;
        const addrinfo* to = target.resolve("127.0.0.1", std::to_string(port).c_str(), AI_NUMERICHOST,
                                            AF_INET, SOCK_STREAM, IPPROTO_TCP);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (to && client >= 0 && ::connect(client, to->ai_addr, to->ai_addrlen) != 0) {
            ::close(client);
            client = -1;
        }
    });
    const int accepted = player->listenForDebugger("127.0.0.1", port);
    EXPECT_GE(accepted, 0);
    EXPECT_TRUE(waitingSeen);
    EXPECT_FALSE(player->waitingForDebugger);
    if (accepted >= 0) ::close(accepted);
    if (client >= 0) ::close(client);
}

}  // namespace
}  // namespace ios
