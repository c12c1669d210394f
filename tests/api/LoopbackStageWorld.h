#pragma once
// A script world over a player whose platform streams are the shell's, for loads from
// loopback servers: content code of a sandbox and version, requests and headers, the
// described load events as short lines, and turning the run loop with a deadline.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "host/foundation/RunLoop.h"
#include "ios/shell/net/CocoaURLStreamProvider.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/LoopbackHttpServer.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// A player whose platform streams are the shell's; application URLs name files under
// `appRoot`.
class LoopbackPlayer final : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    net::URLStream* createURLStream(net::URLStreamCallback& client, const std::string& url) override {
        if (!globals() || !globals()->asyncManager) return nullptr;
        return new ios::CocoaURLStreamProvider(*globals()->asyncManager, &asyncMessageOwner, &client, url,
                                               [this](const std::string& text) -> std::optional<std::string> {
                                                   if (text.rfind("app:/", 0) != 0) return std::nullopt;
                                                   return appRoot + "/" + text.substr(5);
                                               });
    }
    coreplayer::ApplicationRuntime* applicationRuntime() override { return runtime; }
    std::string appRoot;
    coreplayer::ApplicationRuntime* runtime = nullptr;
};

// Redirects pass; policy checks wait for the test's verdict unless `allowAtOnce`.
class PendingAccess final : public net::UrlStreamAccess {
public:
    RedirectAnswer mayRedirect(const net::URLStream&, const std::string&) override {
        return RedirectAnswer::Allowed;
    }
    void startPolicyCheck(const net::StreamPolicyRequest& check, Verdict verdict) override {
        checks.push_back(check);
        if (allowAtOnce)
            verdict(true);
        else
            verdicts.push_back(std::move(verdict));
    }
    bool allowAtOnce = false;
    std::vector<net::StreamPolicyRequest> checks;
    std::vector<Verdict> verdicts;
};

class LoopbackStageWorld : public PlayerStageWorld<LoopbackPlayer> {
protected:
    using Events = std::vector<std::string>;

    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override { player->attachGlobals(globals); }

    // Code of content of `sandbox` and `version`.
    coreplayer::PlayerCodeContext* content(int32_t sandbox, int32_t version = 30) {
        coreplayer::SecurityContext* security = player->securityContexts.getContextInSandbox(
            "file:///content/v" + std::to_string(version) + "-" + std::to_string(sandbox) + ".swf", version,
            true, sandbox);
        return movieCodeContext(*this, *player, version, security);
    }
    Atom newRequest(const std::string& url) {
        return keep(construct(definition("URLRequest", "vantor.net"), {text(url.c_str())}));
    }
    Atom newHeader(const char* name, const char* value) {
        return keep(construct(definition("URLRequestHeader", "vantor.net"), {text(name), text(value)}));
    }
    Atom headerList(Atom header) {
        const Atom list = keep(construct(definition("Array")));
        call(list, "push", {header});
        return list;
    }
    // The events described since the last call: each type with its status, counters,
    // error id and headers; the log is cleared.
    Events events() {
        Events shown;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) {
            const size_t type = event.find("type=\"") + 6;
            std::string line = event.substr(type, event.find('"', type) - type);
            for (const char* field : {"status=", "bytesLoaded=", "bytesTotal=", "errorID="})
                if (const size_t at = event.find(field); at != std::string::npos)
                    line += " " + event.substr(at, event.find_first_of(" ]", at) - at);
            shown.push_back(line);
            if (const size_t at = event.find(" headers:"); at != std::string::npos)
                lastHeaders = event.substr(at + 9);
            if (const size_t at = event.find("responseURL=\""); at != std::string::npos)
                lastResponseUrl = event.substr(at + 13, event.find('"', at + 13) - at - 13);
        }
        ListenerLog::ofThisThread().descriptions.clear();
        return shown;
    }
    static bool endsLoad(const std::string& event) {
        return event.rfind("complete", 0) == 0 || event.rfind("ioError", 0) == 0 ||
               event.rfind("securityError", 0) == 0;
    }
    // Turns the run loop and delivers the player's messages until `done` or the deadline.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kDeadline));
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
            player->pumpAsyncMessagesIfIdle(100);
        }
        return done();
    }
    void runFor(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        runUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }
    // Runs until an event ends the load; the events it saw, the ending one last.
    Events runLoad() {
        Events seen;
        runUntil([&] {
            for (const std::string& event : events()) seen.push_back(event);
            return !seen.empty() && endsLoad(seen.back());
        });
        return seen;
    }
    void verdict(PendingAccess& access, size_t check, bool allowed) { access.verdicts.at(check)(allowed); }
    void useAccess(PendingAccess& access) { player->urlStreamAccess = &access; }
    void TearDown() override {
        player->urlStreamAccess = nullptr;
        PlayerStageWorld::TearDown();
    }
    static std::string withLength(const std::string& body, const char* event) {
        const std::string size = std::to_string(body.size());
        return std::string(event) + " bytesLoaded=" + size + " bytesTotal=" + size;
    }

    coreplayer::CoreGlobals globals;
    std::string lastHeaders;
    std::string lastResponseUrl;
};

}  // namespace Quenvar
