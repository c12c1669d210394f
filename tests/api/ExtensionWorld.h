#pragma once
// A player's script world whose process has native extensions registered: contexts are
// made through the script class ExtensionContext, and their status events arrive when
// the player delivers its messages.

#include <memory>
#include <string>
#include <vector>

#include "base/net/ASyncManager.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "tests/api/PlayerStageWorld.h"

namespace Quenvar {

class ExtensionWorld : public PlayerStageWorld<> {
public:
    void SetUp() override {
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        globals.extensions = std::make_unique<coreplayer::ExtensionTable>();
        PlayerStageWorld::SetUp();
    }
    void beforeStage() override { player->attachGlobals(globals); }

    void registerExtension(const char* id, const coreplayer::ExtensionEntryPoint* entryPoints,
                           const char* initializer, const char* finalizer) {
        globals.extensions->add(std::make_unique<coreplayer::LinkedExtensionLibrary>(
            id, "", initializer, finalizer, entryPoints, false));
    }
    Atom contextClass() { return definition("ExtensionContext", "vantor.external"); }
    Atom createContext(const char* id, const char* type) {
        const Atom context = call(contextClass(), "createExtensionContext", {text(id), text(type)});
        if (isObjectAtom(context) && atomObject(context))
            call(context, "addEventListener", {text("status"), listeners->listener("describer")});
        return context;
    }
    // The descriptions of the status events delivered so far; the log is cleared.
    std::vector<std::string> deliveredStatus() {
        player->pumpAsyncMessagesIfIdle(1000);
        std::vector<std::string> status;
        for (const std::string& event : ListenerLog::ofThisThread().descriptions) status.push_back(event);
        ListenerLog::ofThisThread().descriptions.clear();
        return status;
    }
    static std::string statusEvent(const std::string& code, const std::string& level) {
        return "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"" + code +
               "\" level=\"" + level + "\"]";
    }

    coreplayer::CoreGlobals globals;
};

}  // namespace Quenvar
