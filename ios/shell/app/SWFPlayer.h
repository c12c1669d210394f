#pragma once
// The platform application object: it owns the process-wide platform globals and the
// platform player they make. One per process, made on first request
// (`SWFPlayer::getInstance`; the debug flag counts only then) and deleted by the
// runtime host's teardown, after which a request makes a new one.
//
// The globals (`CTGlobals`) are the player core's process globals with this platform's
// player factory; they are initialised before the player is made and shut down after it
// is gone. The player makes a collector of its own, which is the runtime's.

#include "ios/shell/player/CTPlayer.h"
#include "player/globals/CoreGlobals.h"

namespace host {
class UIApplication;
}

namespace ios {

struct CTGlobals {
    // Initialises the globals with the platform player's factory.
    explicit CTGlobals(CTPlayerEnvironment environment = {});
    ~CTGlobals();
    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    coreplayer::CoreGlobals globals;
};

class SWFPlayerBase {
public:
    explicit SWFPlayerBase(CTPlayerEnvironment environment) : globals(std::move(environment)) {}
    virtual ~SWFPlayerBase() = default;

    Zunder::GC* gc = nullptr;
    CTGlobals globals;
};

class SWFPlayer : public SWFPlayerBase {
public:
    static SWFPlayer* getInstance(bool debugMode);
    // The instance, or null while there is none.
    static SWFPlayer* existingInstance();
    // Where the next instance's player takes its GL contexts and descriptor from (EGL and
    // the active descriptor by default); read when the instance is made.
    static void setPlayerEnvironment(CTPlayerEnvironment environment);

    ~SWFPlayer() override;
    virtual CTPlayer* getPlayer() { return player; }
    virtual CTGlobals& getGlobals() { return globals; }
    virtual void stopPlayer();
    // Gives up the player without deleting it: its pending shutdown deleted it.
    void forgetPlayer() { player = nullptr; }

    bool debugMode = false;
    CTPlayer* player = nullptr;
    host::UIApplication* application = nullptr;

private:
    explicit SWFPlayer(bool debugMode, CTPlayerEnvironment environment);
};

}  // namespace ios
