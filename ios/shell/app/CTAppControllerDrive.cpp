// The application delegate's drive of the player: its timers, the asynchronous-message
// pump, the first entry into the VM and the memory warning.

#include <cassert>
#include <utility>

#include "base/memory/GC.h"
#include "display/list/DisplayList.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/NSObjectPerform.h"
#include "host/foundation/NSProcessInfo.h"
#include "host/uikit/UIAlertView.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTPlayer.h"
#include "player/core/FrameClock.h"
#include "player/core/PlayerEntry.h"

namespace ios {

namespace {

std::atomic<bool> g_uncompiledScriptAlertShown{false};

}  // namespace

void showUncompiledScriptAlert() {
    if (g_uncompiledScriptAlertShown.exchange(true)) return;
    host::UIAlertView::show({"Uncompiled ActionScript",
                             "Your application is attempting to run uncompiled ActionScript, probably due to "
                             "the use of an embedded SWF. This is unsupported on iOS. See the developer "
                             "documentation for more info.",
                             {"Continue"}});
}

int32_t CTAppController::messageBudget(const CTPlayer& player) {
    return coreplayer::FrameClock::messageBudgetFor(player.rootFramePeriod());
}

std::shared_ptr<host::RunLoopTimer> CTAppController::scheduleTimer(uint32_t milliseconds, bool repeats,
                                                                   void (CTAppController::*action)()) {
    const double seconds = milliseconds / 1000.0;
    std::weak_ptr<CTAppController> self = weak_from_this();
    auto timer = std::make_shared<host::RunLoopTimer>(
        host::RunLoop::now() + seconds, repeats ? seconds : 0, [self, action](host::RunLoopTimer& fired) {
            if (std::shared_ptr<CTAppController> controller = self.lock(); controller && fired.isValid())
                ((*controller).*action)();
        });
    host::RunLoop::current()->addTimer(timer, host::NSDefaultRunLoopMode);
    return timer;
}

void CTAppController::invalidateTimer(std::shared_ptr<host::RunLoopTimer>& timer) {
    if (timer) timer->invalidate();
    timer = nullptr;
}

void CTAppController::startPlayerTimer(uint32_t milliseconds) {
    m_playerTimer = scheduleTimer(milliseconds, true, &CTAppController::_playerTimerAction);
}

void CTAppController::stopPlayerTimer() {
    invalidateTimer(m_playerTimer);
}

// The player timer's tick: a frame, the sockets and the idle message pump. The mixer's
// output runs on its own audio queue, so no sound clock is ticked here.
void CTAppController::_playerTimerAction() {
    CTPlayer* target = player();
    if (!target) return;
    coreplayer::enterPlayer(*target, [&] {
        target->doPlay(true);
        target->serviceSocketOperations();
        target->pumpAsyncMessagesIfIdle(messageBudget(*target));
    });
}

void CTAppController::startRedrawTimer(uint32_t milliseconds) {
    m_redrawTimer = scheduleTimer(milliseconds, false, &CTAppController::redrawTimerAction);
}

void CTAppController::stopRedrawTimer() {
    invalidateTimer(m_redrawTimer);
}

void CTAppController::redrawTimerAction() {
    if (CTPlayer* target = player()) target->displayList.invalidateAll();
}

void CTAppController::notifyASyncMessages() {
    if (m_asyncNotificationPending.exchange(true)) return;
    std::weak_ptr<CTAppController> self = weak_from_this();
    host::performSelectorOnMainThread_withObject_waitUntilDone(
        [self] {
            if (std::shared_ptr<CTAppController> controller = self.lock()) controller->processASyncMessages();
        },
        false);
}

// The flag is cleared as the run gets in, before the first message is taken: a post to
// the emptied queue while the slice runs, or the slice's own call for the rest of an
// overlong queue, then queues the next run instead of meeting a flag that is still set
// and being dropped. A refused entry leaves the flag set, so no further request is
// queued until a run gets in.
void CTAppController::processASyncMessages() {
    CTPlayer* target = player();
    if (!target) return;
    trace("processASyncMessages");
    coreplayer::enterPlayer(*target, [&] {
        m_asyncNotificationPending.store(false);
        target->pumpAsyncMessagesIfIdle(messageBudget(*target));
    });
}

// Scheduled once by the launch, which clears `m_haveEnteredAvm` first.
void CTAppController::enterAVM() {
    assert(!m_haveEnteredAvm && "the VM is entered once, on the run loop's turn after the launch");
    trace("enterAVM");
    CTPlayer* target = player();
    if (CTApplication* application = CTApplication::sharedCTApplication())
        application->setPlatformPlayer(target);
    if (target) {
        std::weak_ptr<CTAppController> self = weak_from_this();
        target->setAsyncMessageNotifier([self] {
            if (std::shared_ptr<CTAppController> controller = self.lock()) controller->notifyASyncMessages();
        });
    }

    const std::vector<std::string> processArguments = host::NSProcessInfo::processInfo().arguments();
    std::vector<std::string> arguments;
    if (m_openQueue && !m_openQueue->empty()) {
        if (!processArguments.empty()) arguments.push_back(processArguments.front());
        arguments.insert(arguments.end(), m_openQueue->begin(), m_openQueue->end());
    } else {
        arguments = processArguments;
    }
    if (arguments.size() >= 2 && arguments[1] == kRegisterForSystemEventsArgument)
        arguments.erase(arguments.begin() + 1);
    m_haveEnteredAvm = true;

    if (target && m_runtime)
        coreplayer::enterPlayer(*target, [&] { readApplicationDescriptor(arguments, *m_runtime); });
    m_openQueue.reset();
    // The start may have ended the player.
    if (CTPlayer* active = player()) {
        trace("setActive");
        coreplayer::enterPlayer(*active, [&] { active->setActive(true); });
    }
}

// The heap keeps its free pages (the launch switched their return off); the
// collection gives the collector's free memory back to the heap.
void CTAppController::applicationDidReceiveMemoryWarning(host::UIApplication& /*application*/) {
    host::NSLog("%s", kMemoryWarningMessage);
    CTPlayer* target = player();
    if (!target) return;
    coreplayer::enterPlayer(*target, [&] {
        if (Zunder::GC* gc = target->heap()) gc->collect();
    });
}

}  // namespace ios
