#pragma once
// Platform players made by the process globals for a test: the test's application
// bundle and device (ShellDeviceFixture), GL contexts offered only for the APIs the
// test names (through EGL), and a stage view that records what the player tells it.

#include <memory>
#include <set>
#include <vector>

#include "ios/shell/player/CTGLContextSource.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/view/CTStageViewLink.h"
#include "player/core/PlayerEntry.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tests/player/ConfiguredProcess.h"

namespace ios::testing {

// EGL's contexts of the offered APIs only; every API asked is recorded.
class OfferedAPIs final : public CTGLContextSource {
public:
    explicit OfferedAPIs(std::set<host::EAGLRenderingAPI> offered) : m_offered(std::move(offered)) {}
    std::shared_ptr<host::EAGLContext> contextWithAPI(host::EAGLRenderingAPI api,
                                                      host::EAGLSharegroup* sharegroup) override {
        asked.push_back(api);
        if (!m_offered.count(api)) return nullptr;
        return host::EAGLContext::initWithAPI_sharegroup(api, sharegroup);
    }
    std::vector<host::EAGLRenderingAPI> asked;

private:
    std::set<host::EAGLRenderingAPI> m_offered;
};

class RecordingStageView final : public CTStageViewLink {
public:
    host::CGSize contentSize() const override { return content; }
    void setContentSize(host::CGSize size) override {
        content = size;
        contentSizes.push_back(size);
    }
    host::CGRect bounds() const override { return viewBounds; }
    bool isFullScreen() const override { return fullScreen; }
    void didLoad() override { ++didLoads; }

    host::CGSize content;
    std::vector<host::CGSize> contentSizes;
    host::CGRect viewBounds;
    bool fullScreen = false;
    int didLoads = 0;
};

inline bool eglOffersContexts() {
    return host::EAGLContext::initWithAPI(host::kEAGLRenderingAPIOpenGLES2) != nullptr;
}

class CTPlayerWorld : public ShellDeviceFixture {
protected:
    // A player made by the globals over the installed bundle's descriptor.
    template <class Player = CTPlayer>
    Player* makePlayer(std::set<host::EAGLRenderingAPI> offered = {}) {
        m_descriptor = std::make_unique<CTAppDescriptor>();
        contexts = std::make_shared<OfferedAPIs>(std::move(offered));
        CTPlayerEnvironment environment{contexts, m_descriptor.get()};
        m_globals.globals.playerFactory = [environment](const coreplayer::PlayerCreation& creation) {
            return new Player(creation, environment);
        };
        auto* player = static_cast<Player*>(m_globals.globals.createPlayer(nullptr, nullptr));
        m_players.push_back(player);
        return player;
    }
    // The way a platform ends a player: its shutdown runs at its next entry.
    void end(CTPlayer* player) {
        std::erase(m_players, player);
        player->requestShutdown();
        coreplayer::enterPlayer(*player, [] {});
    }
    void TearDown() override {
        while (!m_players.empty()) end(m_players.back());
        host::EAGLContext::setCurrentContext(nullptr);
        ShellDeviceFixture::TearDown();
    }

    std::shared_ptr<OfferedAPIs> contexts;
    coreplayer::CoreGlobals& processGlobals() { return m_globals.globals; }

private:
    coreplayer::Globals m_globals;
    std::unique_ptr<CTAppDescriptor> m_descriptor;
    std::vector<CTPlayer*> m_players;
};

}  // namespace ios::testing
