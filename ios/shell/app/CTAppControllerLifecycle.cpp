// The application delegate's life cycle: resignation and activation, the background
// with its background task, and termination.
//
// Resigning deactivates the player and tells its player-event listeners (code 7, which
// takes the player off screen into the throttle); becoming active again reverses that
// (code 8), ends a background task still held, resumes a player the background paused
// and announces the activation with "activate" and an invoke event without arguments.
// Entering the background keeps the player running while the Info.plist's background
// modes ask for it (audio while a sound plays, location while updates are on) or while
// the application asks to run in the background (a background task, whose expiry
// suspends the player then); otherwise scripts get "suspend" and the player pauses.
//
// Termination runs once. Scripts get "exiting" inside an entry; the timers stop, the
// runtime host is torn down, standard output is flushed and the application's exit ends
// the run with the exit code even when that entry was refused, so a run always ends
// with its code and its trace.
//
// The player's sounds pause and resume with the player (CorePlayer::pauseSound,
// resumeSound); this platform has no text editing session and no compatibility switches
// to end or set on the way, so those steps have nothing to do.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "host/foundation/NSBundle.h"
#include "host/uikit/UIDevice.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/PlayerLifecycleListener.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerEventListeners.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios {

namespace Api = abcblock::Api;

namespace {

constexpr const char* kBackgroundModesKey = "UIBackgroundModes";
constexpr double kFirstVersionFramingOnActivation = 8.0;
constexpr uint32_t kPadRedrawDelayMillis = 250;

const host::PropertyListArray* backgroundModes() {
    const std::shared_ptr<host::NSBundle> bundle = host::NSBundle::mainBundle();
    const host::PropertyListValue* value =
        bundle ? bundle->objectForInfoDictionaryKey(kBackgroundModesKey) : nullptr;
    return value ? value->array() : nullptr;
}

bool isMode(const host::PropertyListValue& entry, const char* mode) {
    return entry.string() && *entry.string() == mode;
}

bool isSoundPlaying(CTPlayer& player) {
    return player.activity.soundCount() > 0;
}

Quenvar::ApplicationObject* applicationObjectOf(HeskRuntime& runtime) {
    if (!runtime.rootToplevel) return nullptr;
    auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
        Quenvar::apiClass(runtime.rootToplevel, Api::vantor_desktop_NativeApplication::classIndex));
    return applicationClass ? applicationClass->singleton() : nullptr;
}

// Runs `work` with the NativeApplication object inside an entry into the player, as
// the runtime's code; what a script throws ends the work.
template <class Work>
coreplayer::EntryOutcome withNativeApplication(HeskRuntime& runtime, CTPlayer& player, Work&& work) {
    Quenvar::AvmCore* core = runtime.core;
    return coreplayer::enterPlayer(player, [&] {
        if (!core) return;
        Quenvar::ExceptionFrame frame(core);
        try {
            Quenvar::MethodFrameScope method(core, runtime.codeContext);
            if (Quenvar::ApplicationObject* application = applicationObjectOf(runtime)) work(*application);
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    });
}

}  // namespace

void CTAppController::dispatchApplicationEvent(const char* type) {
    if (CTPlayer* target = player())
        withNativeApplication(*m_runtime, *target, [&](Quenvar::ApplicationObject& application) {
            application.dispatchPlainEvent(m_runtime->core->internStringLatin1(type));
        });
}

void CTAppController::dispatchPlainInvoke() {
    if (CTPlayer* target = player())
        withNativeApplication(*m_runtime, *target, [&](Quenvar::ApplicationObject& application) {
            Quenvar::ScriptObject* event =
                m_runtime->newInvokeEvent("invoke", false, false, nullptr, nullptr, "");
            if (event) application.dispatchEventFunction(static_cast<Quenvar::EventObject*>(event));
        });
}

void CTAppController::dispatchSuspendEvent() {
    trace("suspend");
    dispatchApplicationEvent("suspend");
}

bool CTAppController::IsAudioAllowedInBackground() {
    CTPlayer* target = player();
    const host::PropertyListArray* modes = backgroundModes();
    if (!target || !modes || !isSoundPlaying(*target)) return false;
    for (const host::PropertyListValue& entry : *modes)
        if (isMode(entry, "audio")) return true;
    return false;
}

void CTAppController::applicationWillResignActive(host::UIApplication& /*application*/) {
    trace("applicationWillResignActive");
    if (m_inResignation) return;
    m_inResignation = true;
    CTPlayer* target = player();
    if (!target) return;
    coreplayer::enterPlayer(*target, [&] {
        stopRedrawTimer();
        PlayerLifecycleListener::tellActivation(*target, false);
        if (!target->waitingForDebugger) target->renderFrame();
        target->handlePlayerEvent(int32_t(coreplayer::PlayerEventCode::WillResignActive));
        target->isActive = false;
    });
}

void CTAppController::applicationDidBecomeActive(host::UIApplication& application) {
    trace("applicationDidBecomeActive");
    if (CTAppDescriptor::activeDescriptor().pushNotificationEnabled())
        application.setApplicationIconBadgeNumber(0);
    if (std::strtod(host::UIDevice::currentDevice().systemVersion().c_str(), nullptr) >=
        kFirstVersionFramingOnActivation)
        frameContentWindow();
    if (!m_inResignation) return;
    m_inResignation = false;
    CTPlayer* target = player();
    if (!target) return;
    coreplayer::enterPlayer(*target, [&] {
        target->isActive = true;
        target->handlePlayerEvent(int32_t(coreplayer::PlayerEventCode::DidBecomeActive));
        if (m_bgTask != kBackgroundTaskInvalid) {
            application.endBackgroundTask(m_bgTask);
            m_bgTask = kBackgroundTaskInvalid;
        }
        if (m_playerWasPaused) {
            target->resume();
            m_playerWasPaused = false;
        }
        trace("setActive");
        PlayerLifecycleListener::tellActivation(*target, true);
        trace("invoke");
        dispatchPlainInvoke();
        if (std::shared_ptr<CTStandaloneViewController> standalone = controller())
            standalone->setAppDidBecomeActive(true);
        if (host::UIDevice::currentDevice().machine().starts_with("iPad3"))
            startRedrawTimer(kPadRedrawDelayMillis);
    });
}

void CTAppController::applicationWillEnterForeground(host::UIApplication& application) {
    trace("applicationWillEnterForeground");
    applicationDidBecomeActive(application);
}

void CTAppController::applicationDidEnterBackground(host::UIApplication& application) {
    applicationWillResignActive(application);
    trace("applicationDidEnterBackground");
    CTPlayer* target = player();
    if (!target) return;
    coreplayer::enterPlayer(*target, [&] {
        if (CTAppDescriptor::activeDescriptor().exitsOnSuspend()) return;
        if (const host::PropertyListArray* modes = backgroundModes())
            for (const host::PropertyListValue& entry : *modes) {
                if (isMode(entry, "audio") && isSoundPlaying(*target)) return;
                if (isMode(entry, "location") && isLocationUpdateEnabled()) return;
            }
        if (target->executeInBackground) {
            std::weak_ptr<CTAppController> self = weak_from_this();
            trace("beginBackgroundTask");
            m_bgTask = application.beginBackgroundTaskWithExpirationHandler([self] {
                if (std::shared_ptr<CTAppController> controller = self.lock())
                    controller->endBackgroundTask();
            });
            return;
        }
        dispatchSuspendEvent();
        m_playerWasPaused = true;
        target->pause();
    });
}

// The suspend event's dispatch guards itself; the pause enters the player as every
// call from the platform does.
void CTAppController::endBackgroundTask() {
    trace("endBackgroundTask");
    dispatchSuspendEvent();
    m_playerWasPaused = true;
    if (CTPlayer* target = player()) coreplayer::enterPlayer(*target, [&] { target->pause(); });
    host::UIApplication::sharedApplication().endBackgroundTask(m_bgTask);
    m_bgTask = kBackgroundTaskInvalid;
}

void CTAppController::releaseStageViewPlayer() {
    const std::shared_ptr<CTStandaloneViewController> standalone = controller();
    CTStandaloneView* container = standalone ? standalone->container() : nullptr;
    if (!container) return;
    if (auto* stage = dynamic_cast<CTStageView*>(container->stageUIView().get())) {
        stage->_stopAnimation();
        stage->setPlayer(nullptr);
    }
}

// The platform window has no close of its own here, so the window stays until the
// runtime host's teardown. The exit stand-in returns, so standard output is flushed
// rather than closed: the caller still writes after it.
void CTAppController::applicationWillTerminate(host::UIApplication& application) {
    trace("applicationWillTerminate");
    if (m_terminationHandled) return;
    m_terminationHandled = true;
    if (!m_autoExited) {
        m_autoExited = true;
        setInSystemInitiatedExitSequence(true);
        if (CTPlayer* target = player()) {
            trace("exiting");
            const coreplayer::EntryOutcome outcome =
                withNativeApplication(*m_runtime, *target, [&](Quenvar::ApplicationObject& application) {
                    application.set_autoExit(false);
                    application.dispatchPlainEvent(m_runtime->core->internStringLatin1("exiting"));
                });
            if (outcome != coreplayer::EntryOutcome::Ran) trace("exiting refused");
        }
    }
    stopPlayerTimer();
    stopRedrawTimer();
    releaseStageViewPlayer();
    HeskRuntime::tearDownOnce();
    m_runtime = nullptr;
    std::fflush(stdout);
    trace("exit " + std::to_string(m_exitCode));
    application.exit(m_exitCode);
}

}  // namespace ios
