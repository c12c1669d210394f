/*
 * Builds the process globals with the iOS factories and services, then has them create the one
 * platform player. `getInstance` makes the instance from the stored environment, and the
 * destructor undoes the construction in reverse: the player in the body, the globals afterwards as
 * a base class member.
 */
#include "ios/shell/app/SWFPlayer.h"

#include <memory>

#include "host/uikit/UIApplication.h"
#include "ios/devices/CTAccelerometerEventSource.h"
#include "ios/devices/IOSPlatformCameraManager.h"
#include "ios/shell/audio/IosSoundOutput.h"

namespace ios {

namespace {

SWFPlayer* g_instance = nullptr;

// The stored environment is copied into each new instance, not used up, so it also serves an
// instance made after a teardown.
CTPlayerEnvironment& nextEnvironment() {
    static CTPlayerEnvironment environment;
    return environment;
}

}  // namespace

CTGlobals::CTGlobals(CTPlayerEnvironment environment) {
    globals.playerFactory = CTPlayer::factory(std::move(environment));
    globals.soundOutputFactory = [](coreplayer::SoundMixBuffers& mixer) {
        return std::make_unique<IosSoundOutput>(mixer);
    };
    globals.setDeviceServices(std::make_unique<PlatformDeviceServicesIOS>(&globals));
    globals.setCameraManager(std::make_unique<IOSPlatformCameraManager>());
    // Factories, device services and camera manager are installed before `init`.
    globals.init();
}

CTGlobals::~CTGlobals() {
    globals.shutdown();
}

SWFPlayer* SWFPlayer::getInstance(bool debugMode) {
    if (!g_instance) g_instance = new SWFPlayer(debugMode, nextEnvironment());
    return g_instance;
}

SWFPlayer* SWFPlayer::existingInstance() {
    return g_instance;
}

void SWFPlayer::setPlayerEnvironment(CTPlayerEnvironment environment) {
    nextEnvironment() = std::move(environment);
}

SWFPlayer::SWFPlayer(bool debugMode, CTPlayerEnvironment environment)
    : SWFPlayerBase(std::move(environment)), debugMode(debugMode) {
    player = static_cast<CTPlayer*>(globals.globals.createPlayer(nullptr, nullptr));
    // If no player was made, `gc` stays null as well.
    if (player) gc = player->heap();
    application = &host::UIApplication::sharedApplication();
}

// The player goes before the globals it holds a reference on.
SWFPlayer::~SWFPlayer() {
    delete player;
    player = nullptr;
    application = nullptr;
    if (g_instance == this) g_instance = nullptr;
}

void SWFPlayer::stopPlayer() {
    if (player) player->stopTimers();
}

}  // namespace ios
