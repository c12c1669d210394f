#pragma once
// A player's script world with the Game Center extension registered as "gamecenter.ext"
// over the service of the platform's game service stand-in, and the gamecenter.ext block
// loaded as a movie's code: a "gameCenterController" context is made, and script runs in
// the movie's code context.

#include <chrono>
#include <string>

#include "GameCenterExtCode.h"
#include "api/external/ExtensionContextObject.h"
#include "game/LinkedExtensions.h"
#include "game/gamecenter/native/GameCenterExtension.h"
#include "game/gamecenter/native/GameCenterServicePlatform.h"
#include "game/gamecenter/native/PendingEventData.h"
#include "host/gamekit/GameKit.h"
#include "tests/api/ExtensionWorld.h"
#include "tests/api/MovieCodeContext.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

// 2026-12-20 10:00:00 UTC.
inline constexpr std::chrono::seconds kInviteTime{1797760800};

class GameCenterWorld : public ExtensionWorld {
public:
    void SetUp() override {
        ExtensionWorld::SetUp();
        host::GKService::shared().reset();
        game::installGameCenterPlatform(&platform);
        registerExtension("gamecenter.ext", game::kLinkedExtensionEntryPoints, "gameCenterExtInitializer",
                          "gameCenterExtFinalizer");
        context = movieCodeContext(*this, *player, 30, nullptr);
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        const auto& record = abcblock::GameCenterExt::record;
        auto* code = new (core->gc) CodeBuffer(record.abc, size_t(record.abcLength));
        BlockNatives noNatives(core, nullptr, &record, 0, 0);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), context, core->getDefaultApiVersion(),
                                &noNatives);
        controller = keep(createContext("gamecenter.ext", "gameCenterController"));
    }
    // The device the player reports, set before the stage is made.
    void beforeStage() override {
        ExtensionWorld::beforeStage();
        player->deviceProfile = profile;
    }
    void TearDown() override {
        host::GKService::shared().waitUntilIdle();
        game::installGameCenterPlatform(nullptr);
        ExtensionWorld::TearDown();
        // The world's extension is gone with its data.
        game::destroyProcessEventData();
        host::GKService::shared().reset();
    }
    NXKContext nativeContext() {
        return static_cast<ExtensionContextObject*>(atomObject(controller))->nativeContext();
    }
    void park(const std::string& code, game::EventDatum datum) {
        game::processEventData()->park(nativeContext(), code, "OK", std::move(datum));
    }
    Atom fetch(const std::string& code) {
        MethodFrameScope frame(core, context);
        return keep(call(controller, "call", {text("getEventData"), text(code.c_str()), text("OK")}));
    }

    coreplayer::DeviceProfile profile;
    game::GameCenterServicePlatform platform{
        [] { return std::chrono::system_clock::time_point(kInviteTime); }};
    coreplayer::PlayerCodeContext* context = nullptr;
    Atom controller = 0;
};

}  // namespace Quenvar
