// The iOS web view as scripts see it through its client: the events of a load, a
// redirect, a failure and a cancelled load; history and string content; refused file and
// javascript: URLs; the script-evaluation wait, in which no player timer runs; the server
// identity dialog and what a "Continue" approves.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "host/foundation/NSSearchPath.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIAlertController.h"
#include "host/uikit/UIAlertView.h"
#include "host/uikit/UITextField.h"
#include "host/uikit/UIWindow.h"
#include "host/webkit/WKWebView.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTViewClient.h"
#include "ios/views/CTStageWebViewController.h"
#include "ios/views/PlatformWebViewIOS.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "tests/ios/CTPlayerWorld.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace ios {
namespace {

using host::WKNavigationType;

// Records what scripts would receive, one line per event.
class RecordingClient final : public coreplayer::CoreWebViewClient {
public:
    // The answer goes back to the web view: true refuses the navigation and false lets it go on.
    // The event is recorded either way, so a test can see that scripts were asked even when they
    // refused.
    bool onLocationChanging(Quenvar::String* location) override {
        log.push_back("locationChanging " + Quenvar::utf8Copy(location));
        return preventChanges;
    }
    // The location is asked from the view while the event is being delivered, so a logged line
    // also proves that getLocation already gives the new address at that moment.
    void onLocationChange() override { log.push_back("locationChange " + location()); }
    // An id of 0 is logged as 3228, so the log does not tell those two apart. Other ids, such as
    // 3229 for a refused URL, are logged as they come.
    void onError(Quenvar::String* text, int32_t errorId) override {
        log.push_back("error " + std::to_string(errorId == 0 ? 3228 : errorId) + " " +
                      Quenvar::utf8Copy(text));
    }
    void onComplete() override { log.push_back("complete"); }
    void onFocusIn(int32_t direction) override { log.push_back("focusIn " + std::to_string(direction)); }
    void onFocusOut(int32_t direction) override { log.push_back("focusOut " + std::to_string(direction)); }
    Quenvar::StageWebViewObject* getOwner() override { return nullptr; }
    coreplayer::View* getView() override { return nullptr; }

    // A missing location is given as "(null)", so that a failed comparison cannot confuse it with
    // an empty address.
    std::string location() {
        Quenvar::String* text = view ? view->getLocation() : nullptr;
        return text ? Quenvar::utf8Copy(text) : "(null)";
    }
    // Hands over the lines so far and leaves the log empty, so the next check sees only what
    // happened after this call. Tests also call it with the result dropped, to forget the events
    // of their preparation.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    // Not owned. It can be set only after the web view exists, while creating the web view already
    // needs this client's address.
    PlatformWebViewIOS* view = nullptr;
    std::vector<std::string> log;
    bool preventChanges = false;
};

// One player with one web view whose client records. The tests play WebKit's part themselves by
// calling the page's methods, so each test decides which step of a navigation happens and when.
class PlatformWebView : public testing::CTPlayerWorld {
protected:
    void SetUp() override {
        CTPlayerWorld::SetUp();
        player = makePlayer();
        core = player->ensureAvmCore();
        web = PlatformWebViewIOS::createPlatformWebView(core, &client);
        ASSERT_NE(web, nullptr);
        client.view = web;
        // The shown alerts are collected behind a static function, not in the fixture. Taking them
        // here keeps an alert from an earlier test out of the counts of this one.
        host::UIAlertView::takeShownAlerts();
        coreplayer::enterPlayer(*player, [&] {
            coreplayer::ScriptPlayer* movie = coreplayer::ScriptPlayer::create(player);
            // The web view's decision on file URLs depends on the sandboxType of this context.
            // Tests change it through rootContext(), which returns the same object.
            movie->securityContext = &content;
            player->rootMovie = movie;
        });
    }
    // The web view is disposed of while its player still exists, and the root movie lets go of the
    // context, a member of this fixture, before the base class ends the player. The probe starter
    // is set through a static function and may have captured the fixture, so it must not stay
    // behind for the next test.
    void TearDown() override {
        if (web) web->dispose();
        player->rootMovie->securityContext = nullptr;
        CTStageWebViewController::setProbeStarter(nullptr);
        CTPlayerWorld::TearDown();
    }
    Quenvar::String* text(const std::string& value) {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    }
    host::WKWebView& page() { return web->webView(); }
    // WebKit's part in a load the script started: decision, start, commit, finish.
    void playScriptLoad(const std::string& url, WKNavigationType type = host::WKNavigationTypeOther) {
        // A failed ASSERT leaves only this helper, not the test that called it. The load is then
        // neither started nor finished, and the caller goes on to its own checks without the
        // expected events.
        ASSERT_EQ(page().decidePolicy({url, type, true}), host::WKNavigationActionPolicy::Allow);
        page().startProvisionalNavigation();
        page().commitNavigation(url, type);
        // The title is built from the address, so a check of getTitle also tells which page the
        // title belongs to.
        page().finishNavigation("Title of " + url);
    }
    coreplayer::SecurityContext& rootContext() { return content; }

    // A clock a test installs for itself: it outlives TearDown, which ends the player whose
    // script watchdog thread waits on the installed clock.
    std::optional<Zunder::VirtualClock> virtualClock;
    // Declared after virtualClock and so destroyed before it: the clock it refers to is still
    // there when this scope ends.
    std::optional<Zunder::ScopedClockSource> installedClock;
    CTPlayer* player = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
    PlatformWebViewIOS* web = nullptr;
    // The web view is given this member's address, so it has to live at least until TearDown
    // disposes of the web view.
    RecordingClient client;
    // What the root movie's content runs with.
    coreplayer::SecurityContext content;
};

// A load that the script asked for is not offered back to it: the log has no locationChanging
// line. The location stays at about:blank after loadURL and changes only with the steps that
// playScriptLoad plays.
TEST_F(PlatformWebView, AScriptLoadReportsTheNewLocationThenComplete) {
    web->loadURL(text("http://example.test/a.html"));
    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_EQ(page().loads()[0].url, "http://example.test/a.html");
    EXPECT_EQ(client.location(), "about:blank");  // nothing shown yet
    playScriptLoad("http://example.test/a.html");
    EXPECT_EQ(client.take(),
              (std::vector<std::string>{"locationChange http://example.test/a.html", "complete"}));
    EXPECT_EQ(Quenvar::utf8Copy(web->getTitle()), "Title of http://example.test/a.html");
}

// The decision for c.html comes after the navigation to b.html has started and has the type Other,
// yet scripts are asked again. A script that accepted the link can therefore still refuse the
// place it redirects to.
TEST_F(PlatformWebView, ALinkAsksScriptsFirstAndARedirectReportsItsTarget) {
    web->loadURL(text("http://example.test/a.html"));
    playScriptLoad("http://example.test/a.html");
    client.take();
    // A link: scripts are asked; the redirect's own decision is asked again.
    ASSERT_EQ(page().decidePolicy({"http://example.test/b.html", host::WKNavigationTypeLinkActivated, true}),
              host::WKNavigationActionPolicy::Allow);
    page().startProvisionalNavigation();
    ASSERT_EQ(page().decidePolicy({"http://other.test/c.html", host::WKNavigationTypeOther, true}),
              host::WKNavigationActionPolicy::Allow);
    // Only the committed address is reported as the new location. b.html was asked about but was
    // never shown, so it gets no locationChange line.
    page().commitNavigation("http://other.test/c.html");
    page().finishNavigation("C");
    EXPECT_EQ(client.take(),
              (std::vector<std::string>{"locationChanging http://example.test/b.html",
                                        "locationChanging http://other.test/c.html",
                                        "locationChange http://other.test/c.html", "complete"}));
}

// After the refusal no start, commit or failure is played, and the only event is the question
// itself. The location must still be a.html, so a question may not change it in advance.
TEST_F(PlatformWebView, APreventedLinkCancelsTheLoadAndKeepsTheOldLocation) {
    web->loadURL(text("http://example.test/a.html"));
    playScriptLoad("http://example.test/a.html");
    client.take();
    client.preventChanges = true;
    EXPECT_EQ(page().decidePolicy({"http://example.test/b.html", host::WKNavigationTypeLinkActivated, true}),
              host::WKNavigationActionPolicy::Cancel);
    EXPECT_EQ(client.take(), std::vector<std::string>{"locationChanging http://example.test/b.html"});
    EXPECT_EQ(client.location(), "http://example.test/a.html");
    // A change of the fragment only is not offered to scripts.
    client.preventChanges = false;
    // Puts a.html in place again and drops its events, so that the link below differs from the
    // current page only by "#part". It is allowed with an empty log, where the link to b.html was
    // asked about.
    web->loadURL(text("http://example.test/a.html"));
    playScriptLoad("http://example.test/a.html");
    client.take();
    EXPECT_EQ(
        page().decidePolicy({"http://example.test/a.html#part", host::WKNavigationTypeLinkActivated, true}),
        host::WKNavigationActionPolicy::Allow);
    EXPECT_TRUE(client.take().empty());
}

// Whether scripts hear of a failure depends on its domain and code and, for a cancellation, on
// what had been committed. A cancelled load gives "error 3228 It failed." once a.html is the
// current location, and nothing before that.
TEST_F(PlatformWebView, FailuresAreReportedOnlyWhenTheyMatter) {
    struct Case {
        const char* name;
        const char* domain;
        int code;
        // The failing URL is a.html in every case. What this flag changes is whether a.html was
        // committed before the failure.
        bool ofTheRequestedURL;
        bool reported;
    };
    const Case cases[] = {
        {"a failed load", host::NSURLErrorDomain, host::NSURLErrorCannotFindHost, false, true},
        {"a cancelled load of another URL", host::NSURLErrorDomain, host::NSURLErrorCancelled, false, false},
        {"a cancelled load of the requested URL", host::NSURLErrorDomain, host::NSURLErrorCancelled, true,
         true},
        {"an interrupted frame load", host::WebKitErrorDomain, 102, true, false},
    };
    for (const Case& c : cases) {
        // The cases share one web view, so each begins with a new request and its own decision
        // instead of relying on what the case before left.
        web->loadURL(text("http://example.test/a.html"));
        ASSERT_EQ(page().decidePolicy({"http://example.test/a.html", host::WKNavigationTypeOther, true}),
                  host::WKNavigationActionPolicy::Allow);
        page().startProvisionalNavigation();
        if (c.ofTheRequestedURL) page().commitNavigation("http://example.test/a.html");
        // Comes after the optional commit, whose locationChange line would otherwise be compared
        // with the expected error.
        client.take();
        page().failProvisionalNavigation({c.domain, c.code, "It failed.", "http://example.test/a.html"});
        const std::vector<std::string> expected =
            c.reported ? std::vector<std::string>{"error 3228 It failed."} : std::vector<std::string>{};
        EXPECT_EQ(client.take(), expected) << c.name;
        if (c.reported) {
            EXPECT_EQ(Quenvar::utf8Copy(web->getTitle()), "") << c.name;
        }
    }
}

// Two navigations are started, so two have to finish. After the first finish one is still running
// and no "complete" is sent; the second finish brings the number to 0 and sends it once.
TEST_F(PlatformWebView, CompleteWaitsForTheLastRunningNavigation) {
    web->loadURL(text("http://example.test/a.html"));
    page().decidePolicy({"http://example.test/a.html", host::WKNavigationTypeOther, true});
    page().startProvisionalNavigation();
    page().decidePolicy({"http://example.test/frame.html", host::WKNavigationTypeOther, true});
    page().startProvisionalNavigation();
    page().commitNavigation("http://example.test/a.html");
    page().finishNavigation("A");
    // The frame's own navigation is offered to scripts like any other.
    EXPECT_EQ(client.take(), (std::vector<std::string>{"locationChanging http://example.test/frame.html",
                                                       "locationChange http://example.test/a.html"}));
    page().finishNavigation("A");
    EXPECT_EQ(client.take(), std::vector<std::string>{"complete"});
}

// Two loads leave /1 and /2 in the list with the second one current, so back is possible and
// forward is not. After one step back it is the other way round.
TEST_F(PlatformWebView, HistoryMovesThroughTheBackForwardList) {
    for (const char* url : {"http://example.test/1", "http://example.test/2"}) {
        web->loadURL(text(url));
        playScriptLoad(url);
    }
    client.take();
    EXPECT_TRUE(web->isHistoryBackEnabled());
    EXPECT_FALSE(web->isHistoryForwardEnabled());
    web->historyBack();
    // historyBack only asks the page to go back. The test then moves the list itself and plays the
    // load as a BackForward navigation, which is reported with locationChange and complete but
    // without asking scripts first.
    ASSERT_EQ(page().loads().back().kind, host::WKWebView::Load::GoBack);
    page().moveInHistory(-1);
    playScriptLoad("http://example.test/1", host::WKNavigationTypeBackForward);
    EXPECT_EQ(client.take(), (std::vector<std::string>{"locationChange http://example.test/1", "complete"}));
    EXPECT_FALSE(web->isHistoryBackEnabled());
    EXPECT_TRUE(web->isHistoryForwardEnabled());
}

// Each text gets an address of its own, under which the view can find the text again. Without
// distinct addresses the history could not tell the first text from the second.
TEST_F(PlatformWebView, EachStringHasItsOwnBaseURLAndHistoryReloadsItsContent) {
    web->loadString(text("<p>first</p>"), text("text/html"));
    web->loadString(text("<p>second</p>"), text("text/html"));
    ASSERT_EQ(page().loads().size(), 2u);
    const std::string firstBase = page().loads()[0].url, secondBase = page().loads()[1].url;
    EXPECT_NE(firstBase, secondBase);
    EXPECT_EQ(client.location(), "<p>second</p>");  // the content, until the load completes
    playScriptLoad(secondBase);
    client.take();
    // Going back to the first base URL loads its registered content again.
    EXPECT_EQ(page().decidePolicy({firstBase, host::WKNavigationTypeBackForward, true}),
              host::WKNavigationActionPolicy::Cancel);
    // The Cancel above is not a refusal: the view stops the navigation to the base URL and starts
    // its own load of the text in its place, with the same base URL, so the page keeps its
    // address.
    ASSERT_EQ(page().loads().back().kind, host::WKWebView::Load::HTMLString);
    EXPECT_EQ(page().loads().back().content, "<p>first</p>");
    EXPECT_EQ(page().loads().back().url, firstBase);
}

// A file loads only for the kApplication sandbox and only if its path, once resolved, lies under
// the home directory. "/../../etc/passwd" after the home directory is refused although the text
// begins with an allowed path. The scheme is compared without regard to case, as "HTTPS:" shows.
TEST_F(PlatformWebView, LoadsThatAreNotAllowedAreRefusedWithTheUnsupportedURLError) {
    const std::string home = host::NSHomeDirectory();
    struct Case {
        std::string url;
        int sandbox;
        bool loads;
    };
    const Case cases[] = {
        {home + "/Documents/page one.html", coreplayer::SecurityContext::kApplication, true},
        {"file://" + home + "/Documents/page%20one.html", coreplayer::SecurityContext::kApplication, true},
        {"/etc/passwd", coreplayer::SecurityContext::kApplication, false},
        {"file://" + home + "/../../etc/passwd", coreplayer::SecurityContext::kApplication, false},
        {home + "/Documents/page one.html", coreplayer::SecurityContext::kRemote, false},
        {"javascript:alert(1)", coreplayer::SecurityContext::kRemote, false},
        {"tel:5551234", coreplayer::SecurityContext::kApplication, false},
        {"app-storage:/x.html", coreplayer::SecurityContext::kApplication, false},
        {"HTTPS://example.test/", coreplayer::SecurityContext::kApplication, true},
    };
    for (const Case& c : cases) {
        rootContext().sandboxType = c.sandbox;
        // The list of loads grows over all the cases, so each one compares with the length it
        // found.
        const size_t before = page().loads().size();
        client.take();
        web->loadURL(text(c.url));
        if (c.loads) {
            EXPECT_EQ(page().loads().size(), before + 1) << c.url;
            // An accepted load is silent at this point: its events belong to the navigation steps,
            // which this test does not play. A refused one reports its error within loadURL and
            // never reaches the page.
            EXPECT_TRUE(client.log.empty()) << c.url;
        } else {
            EXPECT_EQ(page().loads().size(), before) << c.url;
            EXPECT_EQ(client.take(),
                      std::vector<std::string>{"error 3229 The protocol is not supported.: " + c.url})
                << c.url;
        }
    }
    const std::string fileURL = page().loads()[0].url;
    EXPECT_EQ(page().loads()[1].url, fileURL);
    EXPECT_EQ(fileURL.rfind("file://", 0), 0u);
    rootContext().sandboxType = coreplayer::SecurityContext::kApplication;
}

// The timer is due after 0.01 s and the script's reply takes 0.05 s, so the timer falls due in the
// middle of the evaluation. loadURL returns only when the evaluation is over, and the order
// "evaluated", "timer" shows that its wait held the timer back.
TEST_F(PlatformWebView, APlayerTimerDueDuringAScriptEvaluationWaitsUntilItIsOver) {
    virtualClock.emplace();
    installedClock.emplace(*virtualClock);
    host::RunLoop* loop = host::RunLoop::current();
    std::vector<std::string> order;
    auto timer = std::make_shared<host::RunLoopTimer>(host::RunLoop::now() + 0.01, 0,
                                                      [&](host::RunLoopTimer&) { order.push_back("timer"); });
    // The common modes matter here: the timer is not held back for being tied to a single mode,
    // but because the wait does not run it.
    loop->addTimer(timer, host::NSRunLoopCommonModes);
    page().setScriptReply(std::string("42"), std::nullopt, 0.05);
    web->loadURL(text("javascript:document.title"));
    order.push_back("evaluated");
    ASSERT_EQ(page().evaluatedScripts(), std::vector<std::string>{"javascript:document.title"});
    // The timer is already overdue, so a short turn of the loop is enough to run it.
    loop->runUntil(host::RunLoop::now() + 0.001);
    EXPECT_EQ(order, (std::vector<std::string>{"evaluated", "timer"}));
    EXPECT_FALSE(web->scriptNavigationPending());
}

// Adds the server's certificate to the fixture. The probe starter notes the URL and returns null
// instead of a connection, so a test ends the probe itself by calling the controller's connection
// method. The starter captures this fixture, and the base TearDown clears it.
class ServerIdentity : public PlatformWebView {
protected:
    void SetUp() override {
        PlatformWebView::SetUp();
        CTStageWebViewController::setProbeStarter(
            [this](const host::NSURLRequest& request, CTStageWebViewController&) {
                probes.push_back(request.URL());
                return nullptr;
            });
    }
    // The certificate is a mere name here: two challenges present the same certificate when the
    // names are equal. Each call makes a new SecTrust, so an approval cannot depend on its being
    // the same object.
    static host::WKAuthenticationChallenge challenge(
        const std::string& hostName, const std::string& certificate, host::SecTrustResultType result,
        const char* method = host::NSURLAuthenticationMethodServerTrust) {
        return {host::NSURLProtectionSpace(hostName, 443, "https", "", method), 0,
                std::make_shared<host::SecTrust>(hostName, certificate, result)};
    }
    // A challenge left without an answer counts as a failure, but the test goes on with a default
    // answer instead of reading an empty optional.
    host::WKChallengeAnswer answer(const host::WKAuthenticationChallenge& given) {
        std::optional<host::WKChallengeAnswer> answered = page().receiveChallenge(given);
        EXPECT_TRUE(answered.has_value());
        return answered.value_or(host::WKChallengeAnswer{});
    }
    // Both parts are needed: an answer that names a credential without having one for the trust
    // does not count, and neither does default handling.
    static bool passes(const host::WKChallengeAnswer& given) {
        return given.disposition == host::NSURLSessionAuthChallengeUseCredential && given.credentialForTrust;
    }
    std::vector<std::string> probes;
};

TEST_F(ServerIdentity, AnUntrustedCertificateShowsTheDialogAndTheFailureReachesScriptsAfterTheProbe) {
    // kSecTrustResultUnspecified is the usual result for a valid chain about which the user has
    // set nothing, so the server passes and no dialog is shown.
    EXPECT_TRUE(passes(answer(challenge("good.test", "cert-good", host::kSecTrustResultUnspecified))));
    EXPECT_TRUE(host::UIAlertView::takeShownAlerts().empty());

    web->loadURL(text("https://self.test/"));
    page().decidePolicy({"https://self.test/", host::WKNavigationTypeOther, true});
    page().startProvisionalNavigation();
    // The challenge is answered at once, while the dialog is still up, and the answer does not let
    // the server pass. A later "Continue" therefore cannot change this answer; it counts for
    // challenges that come afterwards.
    EXPECT_FALSE(
        passes(answer(challenge("self.test", "cert-1", host::kSecTrustResultRecoverableTrustFailure))));
    const std::vector<host::ShownAlert> alerts = host::UIAlertView::takeShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Cannot Verify Server Identity");
    EXPECT_EQ(alerts[0].buttonTitles, (std::vector<std::string>{"Cancel", "Continue"}));
    EXPECT_NE(alerts[0].message.find("\"self.test\""), std::string::npos);
    client.take();
    page().failProvisionalNavigation({host::NSURLErrorDomain, host::NSURLErrorServerCertificateUntrusted,
                                      "Untrusted.", "https://self.test/"});
    // The failure is held back: the controller first starts a probe of the same URL, and scripts
    // hear nothing until that has ended.
    EXPECT_TRUE(client.take().empty());
    EXPECT_EQ(probes, std::vector<std::string>{"https://self.test/"});
    // The probe fails too: an unstarted connection stands for it.
    const std::shared_ptr<host::NSURLConnection> probe =
        host::NSURLConnection::connectionWithRequest_delegate_startImmediately(
            host::NSURLRequest("https://self.test/"), &web->controller(), false);
    // The probe's own error is empty. The text that reaches scripts is "Untrusted.", so the view
    // has kept the first failure and reports that one.
    web->controller().connection_didFailWithError(*probe, {});
    EXPECT_EQ(client.take(), std::vector<std::string>{"error 3228 Untrusted."});
}

// An approval belongs to a pair of host and certificate. After self.test with cert-1 is approved,
// another certificate of that host and the same certificate on another host both bring the dialog
// back. The host is compared without regard to case, so SELF.test passes.
TEST_F(ServerIdentity, ContinueApprovesOnlyThatCertificateOfThatHost) {
    EXPECT_FALSE(
        passes(answer(challenge("self.test", "cert-1", host::kSecTrustResultRecoverableTrustFailure))));
    ASSERT_TRUE(web->controller().isCertificateDialogShowing());
    // The buttons are "Cancel" and "Continue" in that order, so index 1 is the approval.
    web->controller().alertView_clickedButtonAtIndex(1);
    EXPECT_FALSE(web->controller().isCertificateDialogShowing());
    host::UIAlertView::takeShownAlerts();

    struct Case {
        const char* hostName;
        const char* certificate;
        bool passes;
    };
    for (const Case& c : {Case{"self.test", "cert-1", true}, Case{"SELF.test", "cert-1", true},
                          Case{"self.test", "cert-2", false}, Case{"other.test", "cert-1", false}}) {
        // A refused case leaves its dialog showing. Closing it first lets each case begin without
        // one, so that the alert counted below is its own.
        web->controller().cancelInvalidCertificateDialog();
        const bool passed = passes(
            answer(challenge(c.hostName, c.certificate, host::kSecTrustResultRecoverableTrustFailure)));
        EXPECT_EQ(passed, c.passes) << c.hostName << " " << c.certificate;
        EXPECT_EQ(host::UIAlertView::takeShownAlerts().size(), c.passes ? 0u : 1u) << c.hostName;
    }
}

// Cancel is not remembered: the same certificate of the same host is refused again with a new
// dialog.
TEST_F(ServerIdentity, CancelLeavesTheServerUntrustedAndOtherChallengesGetDefaultHandling) {
    answer(challenge("self.test", "cert-1", host::kSecTrustResultRecoverableTrustFailure));
    web->controller().alertView_clickedButtonAtIndex(0);
    host::UIAlertView::takeShownAlerts();
    EXPECT_FALSE(
        passes(answer(challenge("self.test", "cert-1", host::kSecTrustResultRecoverableTrustFailure))));
    EXPECT_EQ(host::UIAlertView::takeShownAlerts().size(), 1u);
    web->controller().cancelInvalidCertificateDialog();

    // Only server trust is decided by the controller. A challenge for a name and password is left
    // to the system's default handling and shows no alert.
    const host::WKChallengeAnswer basic = answer(
        challenge("self.test", "", host::kSecTrustResultInvalid, host::NSURLAuthenticationMethodHTTPBasic));
    EXPECT_EQ(basic.disposition, host::NSURLSessionAuthChallengePerformDefaultHandling);
    EXPECT_TRUE(host::UIAlertView::takeShownAlerts().empty());

    // The trust result alone would speak for the server, but a challenge that has already failed
    // once is cancelled. The failure count outweighs the trust result, which keeps one bad answer
    // from being repeated without end.
    host::WKAuthenticationChallenge retried = challenge("self.test", "cert-1", host::kSecTrustResultProceed);
    retried.previousFailureCount = 1;
    EXPECT_EQ(answer(retried).disposition, host::NSURLSessionAuthChallengeCancelAuthenticationChallenge);
}

TEST_F(ServerIdentity, TheDialogGoesWhenTheApplicationEntersTheBackground) {
    answer(challenge("self.test", "cert-1", host::kSecTrustResultDeny));
    ASSERT_TRUE(web->controller().isCertificateDialogShowing());
    // The test only posts the notification and calls nothing on the controller, so the controller
    // must be listening for it by itself.
    host::NSNotificationCenter::defaultCenter().postNotificationName_object(
        "UIApplicationDidEnterBackgroundNotification", nullptr);
    EXPECT_FALSE(web->controller().isCertificateDialogShowing());
}

// An alert reports back at once, while the confirm and text panels keep their callbacks until the
// user chooses. Here button 0 accepts and button 1 declines, the reverse of the certificate
// dialog, where 0 is "Cancel".
TEST_F(PlatformWebView, ThePagesPanelsAnswerWithTheUsersChoice) {
    web->loadURL(text("https://example.test/page"));
    playScriptLoad("https://example.test/page");
    bool alerted = false;
    page().runAlertPanel("Hello", [&] { alerted = true; });
    EXPECT_TRUE(alerted);  // at once, without waiting for the user
    EXPECT_EQ(host::UIAlertView::takeShownAlerts(), (std::vector<host::ShownAlert>{{"", "Hello", {"OK"}}}));

    std::vector<std::string> answers;
    page().runConfirmPanel("Sure?", [&](bool yes) { answers.push_back(yes ? "yes" : "no"); });
    page().runTextInputPanel("Name?", "Ann", [&](const std::optional<std::string>& typed) {
        answers.push_back(typed ? *typed : "(cancelled)");
    });
    std::vector<std::shared_ptr<host::UIAlertController>> panels = host::UIAlertController::takePresented();
    ASSERT_EQ(panels.size(), 2u);
    // The title is the page's scheme and host without the path "/page", which tells the user which
    // site is asking.
    EXPECT_EQ(panels[0]->title(), "https://example.test");
    EXPECT_EQ(panels[0]->message(), "Sure?");
    panels[0]->choose(1);
    // The field is changed before the panel is answered. "Bea" arrives instead of the proposed
    // "Ann", so the field is read at the time of the choice.
    panels[1]->textFields().front() = "Bea";
    panels[1]->choose(0);
    EXPECT_EQ(answers, (std::vector<std::string>{"no", "Bea"}));
}

// Both alerts send their presses to the same controller method, so the index cannot tell them
// apart. The first press is used up by the page's alert. If it were taken for the dialog's, index
// 1 would approve a certificate the user had not been asked about at that moment.
TEST_F(PlatformWebView, WhileAnAlertShowsTheFirstPressIsTheAlertsDismissal) {
    host::WKAuthenticationChallenge untrusted{
        host::NSURLProtectionSpace("self.test", 443, "https", "", host::NSURLAuthenticationMethodServerTrust),
        0, std::make_shared<host::SecTrust>("self.test", "cert-1", host::kSecTrustResultDeny)};
    page().receiveChallenge(untrusted);
    page().runAlertPanel("Hello", [] {});
    host::UIAlertView::takeShownAlerts();
    web->controller().alertView_clickedButtonAtIndex(1);
    EXPECT_TRUE(web->controller().isCertificateDialogShowing());  // no certificate choice was made
    web->controller().alertView_clickedButtonAtIndex(1);
    EXPECT_FALSE(web->controller().isCertificateDialogShowing());
}

// Only a change is reported: inside, inside, outside, outside gives two events, not four. The
// second report of each kind finds the state already set.
TEST_F(PlatformWebView, TouchesGiveOneFocusInAndOneFocusOut) {
    for (bool inside : {true, true, false, false}) web->controller().pointInsideWebView(inside);
    EXPECT_EQ(client.take(), (std::vector<std::string>{"focusIn 1", "focusOut 1"}));
}

// The stage view's hit test tells the page where a touch went: a page 100 x 50 points at
// (40, 60) of a stage view that sits at (10, 20) of its window.
TEST_F(PlatformWebView, TheStageViewsHitTestGivesThePageItsFocusAndItsTapPointInTheWindow) {
    auto window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {480, 640}});
    auto stage = std::make_shared<CTStageView>(host::CGRect{{10, 20}, {320, 480}}, nullptr);
    window->addSubview(stage);
    page().setFrame({{40, 60}, {100, 50}});
    page().setBounds({{0, 0}, {100, 50}});
    // Shares the ownership the page already has. A new shared_ptr made from the reference would
    // delete the page a second time.
    stage->addSubview(page().shared_from_this());
    struct Touch {
        host::CGPoint point;  // in the stage view
        host::CGPoint tap;    // in the window; (0, 0) outside the page
        std::vector<std::string> heard;
    };
    // The page covers x from 40 up to but not including 140, and y from 60 up to but not including
    // 110, so (139, 109) is its last whole point. The tap is the touch plus the stage view's
    // origin: (50, 70) + (10, 20) = (60, 90).
    const Touch touches[] = {
        {{50, 70}, {60, 90}, {"focusIn 1"}},
        {{139, 109}, {149, 129}, {}},
        {{140, 70}, {0, 0}, {"focusOut 1"}},  // the page's right edge is outside
        {{39, 60}, {0, 0}, {}},
    };
    for (const Touch& touch : touches) {
        const std::shared_ptr<host::UIView> hit = stage->hitTest_withEvent(touch.point, nullptr);
        // A touch outside the page sets the tap point back to (0, 0), so the place of an earlier
        // tap does not remain.
        EXPECT_EQ(web->tapPoint(), touch.tap) << touch.point.x << ", " << touch.point.y;
        EXPECT_EQ(client.take(), touch.heard) << touch.point.x << ", " << touch.point.y;
        // What is hit is UIView's answer: the page inside it, the stage view elsewhere.
        EXPECT_EQ(hit.get(),
                  touch.tap == host::CGPoint{} ? static_cast<host::UIView*>(stage.get()) : &page());
    }
    // A view of another tag is not the stage's web view and hears nothing.
    page().setTag(1);
    // The last touch was outside, so with its former tag the page would report "focusIn 1" here,
    // as it did for the first touch.
    stage->hitTest_withEvent({50, 70}, nullptr);
    EXPECT_TRUE(client.take().empty());
    // The page lives until TearDown, while the window and the stage view are local to this test,
    // so it is taken out of them before they go.
    page().removeFromSuperview();
}

// A tap into the page hides the engine's keyboard: a field of the stage view gives the
// keyboard up, unless the tap lands on the keyboard or the page's own keyboard is up.
TEST_F(PlatformWebView, ATapIntoThePageEndsTheTextEditingOfTheStageView) {
    auto window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
    auto stage = std::make_shared<CTStageView>(host::CGRect{{0, 0}, {320, 480}}, nullptr);
    window->addSubview(stage);
    page().setFrame({{0, 100}, {320, 200}});
    page().setBounds({{0, 0}, {320, 200}});
    stage->addSubview(page().shared_from_this());
    auto field = std::make_shared<host::UITextField>(host::CGRect{{0, 0}, {100, 30}});
    stage->addSubview(field);
    auto elsewhere = std::make_shared<host::UITextField>(host::CGRect{{0, 0}, {100, 30}});
    window->addSubview(elsewhere);
    // Unlike the test above, this one gives the stage view a player, whose View has a client that
    // leads back to the stage view.
    coreplayer::View* playerView = coreplayer::View::create(player, &player->displayList);
    player->displayList.view = playerView;
    playerView->setClient(std::make_unique<CTViewClient>(playerView, stage.get(), player));
    stage->setPlayer(player);

    ASSERT_TRUE(field->becomeFirstResponder());
    // The page covers y from 100 to 300, so a touch at y 50 leaves the field its keyboard and one
    // at y 150 takes it away.
    stage->hitTest_withEvent({10, 50}, nullptr);  // above the page
    EXPECT_TRUE(field->isFirstResponder());
    stage->hitTest_withEvent({10, 150}, nullptr);
    EXPECT_FALSE(field->isFirstResponder());
    // A field outside the stage view is not the stage's to end.
    ASSERT_TRUE(elsewhere->becomeFirstResponder());
    stage->hitTest_withEvent({10, 150}, nullptr);
    EXPECT_TRUE(elsewhere->isFirstResponder());
    elsewhere->resignFirstResponder();

    stage->setPlayer(nullptr);
    page().removeFromSuperview();
}

// The second argument lists the characters to leave alone. With "%#" the # stays and only the
// spaces become %20; the % in the list also keeps escapes already present from being escaped
// again.
TEST_F(PlatformWebView, EscapingKeepsTheAskedCharactersAndSendsAUnicodeHostInAscii) {
    EXPECT_EQ(PlatformWebViewIOS::escapeURLString("http://example.test/a b#c d", "%#"),
              "http://example.test/a%20b#c%20d");
    // The literal is split because a hex escape takes in every hex digit that follows it, and the
    // c of "cher" is one. The host comes out in its ASCII form for domain names, not with percent
    // escapes.
    EXPECT_EQ(PlatformWebViewIOS::escapeURLString("http://b\xC3\xBC"
                                                  "cher.test/",
                                                  "#"),
              "http://xn--bcher-kva.test/");
}

}  // namespace
}  // namespace ios
