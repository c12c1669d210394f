// The player's tick: the slices `doPlay` runs, the frame advance, the render slice with
// its tuning and statistics, the automatic quality, the frame timer and modal periods,
// message delivery and what pausing asks of the player.
//
// With a telemetry session each tick serves it first (the agent's frame metrics among
// it); without one that is a single test. The debugger's client is served before a
// tick's frame work, which waits while the player is held. Devices and connections are
// polled on every tick, due or not.

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "api/display/shader/ShaderJobManager.h"
#include "api/media/CameraInstanceManager.h"
#include "api/ui/GameInputManager.h"
#include "avm1/natives/ClipLoadRecord.h"
#include "base/geom/CoordinateUnits.h"
#include "base/memory/GCHeap.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/threads/LifeEventsLog.h"
#include "display/list/DisplayList.h"
#include "display/list/DisplayListManager.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "media/microphone/MicrophoneInstance.h"
#include "net/security/PolicyFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerDebugger.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerList.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/LogFiles.h"
#include "player/input/PointerInput.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

namespace {

constexpr int32_t kHeapSampleIntervalMs = 1000;
constexpr int32_t kSummaryIntervalMs = 10000;
constexpr int32_t kTuningIntervalMs = 500;
constexpr int32_t kFirstModernSwfVersion = 6;
constexpr int32_t kFirstBackgroundApiVersion = 32;
constexpr int kPeriodicReport = 2;
constexpr int kFinalReport = 1;

}  // namespace

double CorePlayer::rootFramePeriod() const {
    return rootMovie ? rootMovie->framePeriod : 1;
}

void CorePlayer::attachGlobals(CoreGlobals& processGlobals) {
    m_globalsReference.lendWithoutReference(&processGlobals);
    securityContexts.setLocalTrust(&processGlobals);
    securityContexts.setSettingsSiteUrl(processGlobals.settingsSiteUrl);
    makeMessageQueue();
}

void CorePlayer::makeMessageQueue() {
    CoreGlobals* processGlobals = globals();
    if (!processGlobals || !processGlobals->asyncManager || messageQueue) return;
    AsyncMessageQueue::Hooks hooks{
        [this](Zunder::NetworkASyncMessageImpl& message, Zunder::NetworkASync& operation) {
            return enterPlayer(*this, [&] { message.handle(&operation); }) != EntryOutcome::ShutdownRan;
        },
        [this] { wakeMainThread(); }};
    messageQueue =
        std::make_unique<AsyncMessageQueue>(*processGlobals->asyncManager, asyncMessageOwner, hooks);
}

bool CorePlayer::statisticsEnabled() const {
    return globals() && (globals()->enableFileLogging & kStatisticsLogBit);
}

// The tick enters the player as every outside call does. The slices run unless the
// application is in the background with its display context put away; without stage
// views no display context is ever put away. A player that scripts destroyed during
// the tick has left the player list, and its depth is not touched. A closed player's
// emptied root movie stays until the destructor, so a tick after `close` does nothing.
void CorePlayer::doPlay(bool advance) {
    enterPlayer(*this, [this, advance] {
        if (closing || checkResourceLimitStop()) return;
        if (m_telemetrySession) serviceTelemetry();
        updateSounds();
        PlayerList* players = globals() ? globals()->playerList.get() : nullptr;
        ++frameDepth;
        const bool displayContextPutAway = false;  // a view's display context is never put away
        // The debugger's client is served first; the frame's work waits while the client
        // has not answered or the player is held.
        CorePlayerDebugger* debugging = m_debugger.get();
        const bool debuggerWaits =
            debugging && (debugging->debugger().poll() || scriptsSuspended || debugging->actions().busy());
        if (!debuggerWaits &&
            (isApplicationActive() || (apiVersion >= kFirstBackgroundApiVersion && canRunInBackground()) ||
             !displayContextPutAway)) {
            // A GPU render interface would hear here that a frame begins.
            if (runEnterFrameSlice()) {
                const bool due = doPerFrameWork(advance);
                if (due) advanceFrame();
                renderFrame();
                if (due) adjustAutoQuality();
                if (debugging) debugging->debugger().afterFrame();
            }
        }
        if (!players || players->contains(this)) --frameDepth;
    });
}

// Messages are delivered before the movie may play, so a paused or modal player also
// holds its messages back.
bool CorePlayer::runEnterFrameSlice() {
    if (isPaused() || modalDepth > 0 || enterFrameSuspended) return false;
    if (messageQueue) messageQueue->deliver(FrameClock::messageBudgetFor(rootFramePeriod()));
    if (globals() && globals()->asyncManager) globals()->asyncManager->removeFinished(&asyncMessageOwner);
    if (!movieLoaded) return false;
    if (scriptDepth != 0) {
        if (!isPaused()) doPerFrameWork(true);
        return false;
    }
    purgePendingCaches();
    return true;
}

// The native frame listeners hear every tick's frame work, the devices and connections
// are polled and the stage view polls its Stage3D (whose pending Context3D request
// completes there), due or not; the remote shared objects are served by the frame
// advance. A frame is due by the
// streaming sound that drives the movie when one plays, else by the frame clock's grid;
// content of version 6 or later has its queued actions emptied on every way out after
// the decision.
bool CorePlayer::doPerFrameWork(bool advance) {
    if (checkResourceLimitStop()) return false;
    callFrameListeners();
    forgetStaleClick(getTimer());
    frameClock.beginFrameWork(getTimer(), isPaused());
    pollDevicesAndServices();
    if (View* view = displayList.view.get()) view->pollStage3D();
    FrameClock::StreamPosition position{};
    syncStreamTimeline = isPaused() ? nullptr : findStreamSyncTimeline(position);
    const bool due = syncStreamTimeline ? frameClock.decideByStream(
                                              position, getEffectiveSwfVersion() >= kFirstModernSwfVersion,
                                              rootFramePeriod())
                                        : frameClock.isFrameDueByTimer(advance);
    // Between frames by the timer the fast interval timers fire; finished sounds would call back.
    if (!syncStreamTimeline && !due) intervalManager.fireFastTimers();
    if (getEffectiveSwfVersion() >= kFirstModernSwfVersion) doActions(0);
    return due;
}

void CorePlayer::pollDevicesAndServices() {
    if (m_cameras) m_cameras->updateAll();
    if (shaderJobs) shaderJobs->poll();
    if (m_microphones) m_microphones->processFrame();
    mediaComponents.pollAll();
    doNetworkStep();
}

// A click whose object has been collected stays remembered until the next click
// replaces it, as the pointer dispatch also forgets it only on a live object.
void CorePlayer::forgetStaleClick(int32_t now) {
    PointerInput* state = pointerInput;
    if (!state || !state->remembersClick() || !state->hoverObjectRef.get()) return;
    if (now - state->hoverObjectTime >= PointerInput::kClickMemoryMs) state->forgetClick();
}

void CorePlayer::scrollPressedTextField() {
    SObject* field = displayList.liveFocusedTextField();
    textclassic::RichEdit* edit = field ? field->richEdit() : nullptr;
    if (!edit || !edit->pressStarted) return;
    const int32_t scrollV = edit->scrollV;
    const int32_t scrollH = edit->scrollH;
    edit->autoScrollDrag();
    if (edit->scrollV != scrollV || edit->scrollH != scrollH) field->setDirty(SObject::kDirty);
}

// Ages the glyph caches, then plays every due frame: the timelines advance, "enterFrame" goes to the scripts,
// the per-frame hook and the interval timers run, the queued actions are emptied (the priority list's ahead
// of the frame list's) and then the VM core's queued step runs. A resource limit hit inside a frame ends the
// advance before the actions. Without a VM core no broadcast and no queued step runs. The queued URL requests
// are dispatched once the due frames have played, the policy files they ask for are fetched at once, and the
// objects under a resting pointer are tested again. Clip loads that completed hear "onLoadInit" after the
// actions of the frame that played their movie's first frame.
bool CorePlayer::advanceFrame() {
    tuneRenderInterval();
    ageGlyphCaches();
    frameClock.beginFrameAdvance(rootFramePeriod());
    while (frameClock.takeDueFrame()) {
        advanceTimelines();
        scrollPressedTextField();
        if (m_avmCore) m_avmCore->broadcastEnterFrame(m_avmCore->stage());
        perFrameHook();
        if (m_gameInputManager) m_gameInputManager->update();
        intervalManager.fireDueTimers();
        if (resourceLimitHit) return true;
        ActionList::prependAll(*frameActionList, *priorityActionList);
        doActions(0);
        sendClipLoadInits();
        if (m_avmCore) {
            m_avmCore->executeQueued();
            m_avmCore->tickSharedObjects();
        }
    }
    doUrlRequests(false);
    if (m_policyFiles) m_policyFiles->pump();
    retestPointerTargets();
    return true;
}

// The pointer rests over the main display list, the only one that takes pointer input
// here. Its state is known once the pointer has been seen; where the player shows no
// cursor (a touch screen) only while a finger is down. A tracked press is left to the
// press, a hidden window to its return, and a pointer over a link or selectable text to
// its next move.
void CorePlayer::retestPointerTargets() {
    View* view = displayList.view.get();
    if (!view || pressTracked || displayList.textCursorState != DisplayList::kNoText) return;
    if (Window* own = displayList.window.get(); own && !own->visible) return;
    const bool showsCursor = !m_avmCore || supportsCursor();
    if (showsCursor ? mouseButtonState < kButtonUp : mouseButtonState != kButtonDown) return;
    view->updateButtonPoint(mousePosition, mouseButtonState != kButtonUp);
    dispatchMouseEvent(&displayList, kMouseRetest, mousePosition.x, mousePosition.y, 0, nullptr);
}

// A render closer to the last one than the skip interval is skipped and counted. The
// script time is measured up to the render slice, whether it renders or not.
void CorePlayer::renderFrame() {
    flushBoundVariables();
    renderStartTime = getTimer();
    const int32_t sinceLastRender = renderStartTime - lastRenderTime;
    if (sinceLastRender < 0) return;
    if (sinceLastRender < renderSkipInterval) {
        frameClock.countSkippedRender();
    } else {
        lastRenderTime = renderStartTime;
        renderViews();
        renderTimeAverage.addSample(getTimer() - renderStartTime);
    }
    const int32_t frameStartTime = frameClock.frameStartTime();
    scriptTimeAverage.addSample(renderStartTime - frameStartTime);
    if (!statisticsEnabled()) return;
    if (statsStartTime == 0) statsStartTime = getTimer();
    totalRenderMs += getTimer() - renderStartTime;
    totalScriptMs += renderStartTime - frameStartTime;
    if (frameStartTime - lastHeapSample > kHeapSampleIntervalMs) {
        if (const Zunder::GCHeap* heap = Zunder::GCHeap::instance())
            peakHeapBytes = std::max(peakHeapBytes, heap->usedPages() * Zunder::kPageSize);
        lastHeapSample = frameStartTime;
    }
    if (frameStartTime - lastSummaryTime > kSummaryIntervalMs) {
        reportPerformance(kPeriodicReport);
        lastSummaryTime = frameStartTime;
    }
}

// A list shown in a view renders through the view, which paints into its display
// context and presents it; a list without one draws into the compositor it was given.
void CorePlayer::renderViews() {
    auto renderList = [](DisplayList& list) {
        if (View* view = list.view)
            view->render();
        else if (list.compositor)
            list.render();
    };
    renderList(displayList);
    DisplayListIterator lists(displayListManager, false);
    while (DisplayList* list = lists.next()) renderList(*list);
}

// The tuning models eight frames that render n times, 8S + nR, and looks for the fewest
// renders whose frames still meet the target frame time, stopping where one render
// alone would take longer than the per-render limit. It skips renders only when that
// saves more than two frame times over eight frames, and otherwise only moves back
// towards rendering every frame. The settings: `adaptRateMinRender` is the per-render
// limit, `adaptRateTrigger` the frame time that starts tuning and `adaptRateMax` the
// floor of the target frame time.
void CorePlayer::tuneRenderInterval() {
    if (!globals() || !globals()->adaptRateEnable) {
        renderSkipInterval = 0;
        return;
    }
    const int32_t frameStartTime = frameClock.frameStartTime();
    frameTimeAverage.addSample(frameStartTime - frameClock.lastFrameStart());
    if (frameClock.framesDue() >= 2) {
        renderSkipInterval = 0;
        renderDivisor = 8;
        return;
    }
    if (frameStartTime <= nextTuningTime) return;
    nextTuningTime = frameStartTime + kTuningIntervalMs;
    const int32_t frameTime = frameTimeAverage.average();
    const int32_t target = std::max(int32_t(std::llrint(rootFramePeriod())), globals()->adaptRateMax);
    if (renderSkipInterval == 0 && frameTime <= globals()->adaptRateTrigger) return;
    const int32_t renderTime = renderTimeAverage.average();
    const int32_t scriptTime = scriptTimeAverage.average();
    const int32_t eightScripts = scriptTime == 0 ? 8 : 8 * scriptTime;
    int32_t renders = 8;
    int32_t total = eightScripts + renders * renderTime;
    while (total / renders < globals()->adaptRateMinRender && renders > 1 &&
           (total - renderTime) / 8 >= target) {
        --renders;
        total = eightScripts + renders * renderTime;
    }
    if (renders < 8 && renderTime > 0 && 8 * frameTime - total > 2 * frameTime) {
        renderSkipInterval = total / renders;
    } else if (renders > renderDivisor) {
        renderSkipInterval = renders == 8 ? 0 : total / renders;
    }
    renderDivisor = int16_t(renders);
}

// The counters are never reset, so the quality follows the proportions over the whole
// life: down from HIGH to LOW once more than a third of the counted frames were slow,
// up to MEDIUM once more than a third were fast. The view layout a change asks for
// waits for the stage views.
void CorePlayer::adjustAutoQuality() {
    if (!autoQuality) return;
    const int32_t elapsed = getTimer() - frameClock.frameStartTime();
    const double interval = rootFramePeriod();
    if (elapsed > interval || frameClock.framesDue() > 1)
        ++slowFrames;
    else if (elapsed < std::llrint(interval * 0.25))
        ++fastFrames;
    const int32_t counted = countedFrames++;
    if (counted > 3 && qualityHoldFrames > 10) {
        if (qualityLevel == 2 && countedFrames < 3 * slowFrames) {
            qualityLevel = 0;
            qualityHoldFrames = 0;
        } else if (qualityLevel != 2 && countedFrames < 3 * fastFrames) {
            qualityLevel = 1;
            qualityHoldFrames = 0;
        }
    }
    ++qualityHoldFrames;
}

// The average frame rate is rounded to two decimals.
void CorePlayer::writePerformanceSummary() {
    const int32_t elapsed = frameClock.frameStartTime() - statsStartTime;
    const double averageRate = std::floor((frameClock.framesPlayed() * 1000.0 / elapsed + 0.005) * 100) / 100;
    const bool headerKnown = rootMovie && rootMovie->frameHeaderKnown;
    const int32_t width =
        headerKnown ? twipsToWholePixels(rootMovie->frameRect.xmax - rootMovie->frameRect.xmin) : 0;
    const int32_t height =
        headerKnown ? twipsToWholePixels(rootMovie->frameRect.ymax - rootMovie->frameRect.ymin) : 0;
    char line[2048];
    std::snprintf(line, sizeof line,
                  "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,"
                  "script=%d,render=%d,url=\"%s\"\r\n",
                  getEffectiveSwfVersion(), "cpu", rootMovie && rootMovie->isAS3 ? 3 : 2, width, height,
                  rootMovie ? rootMovie->frameRate : 0.0, averageRate, elapsed, frameClock.framesPlayed(),
                  frameClock.framesSkipped(), int32_t(peakHeapBytes / 1024), totalScriptMs, totalRenderMs,
                  rootMovie ? rootMovie->url.c_str() : "");
    writeDiagnosticLog(kStatisticsLog, line);
}

void CorePlayer::pumpAsyncMessagesIfIdle(int32_t budget) {
    if (frameDepth <= 0 && messageQueue) messageQueue->deliver(budget);
}

// A message that arrives before the per-process state gave the player a queue, or after
// `close` dropped it, has no operation to be delivered for.
void CorePlayer::postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) {
    if (messageQueue)
        messageQueue->post(message);
    else
        delete message;
}

void CorePlayer::purgeAsyncMessages() {
    if (messageQueue) messageQueue->purge();
}

bool CorePlayer::startFrameTimer() {
    const bool started =
        frameClock.startFrameTimer(*this, frameTimerEnabled(), rootFramePeriod(), getTimer());
    lastRenderTime = 0;
    return started;
}

void CorePlayer::stopFrameTimer() {
    frameClock.stopFrameTimer(*this);
}

// Render tuning starts at rest with the clock.
void CorePlayer::startMovieClock() {
    if (frameClock.movieStarted() || !startFrameTimer()) return;
    frameClock.startMovieClock(getTimer(), rootFramePeriod());
    lastRenderTime = getTimer();
    nextTuningTime = frameClock.lastFrameStart() + kTuningIntervalMs;
    renderDivisor = 8;
    renderSkipInterval = 0;
}

// The VM core's script-timeout clock stands still through the modal period: time a
// sheet is up does not count against the script that opened it.
void CorePlayer::beginModal() {
    if (modalDepth == 0 && avmCore()) {
        avmCore()->pauseScriptTimeout();
        frameClock.stopFrameTimer(*this);
    }
    ++modalDepth;
}

void CorePlayer::endModal() {
    if (--modalDepth == 0 && avmCore()) {
        startFrameTimer();
        avmCore()->resumeScriptTimeout();
    }
}

// Held scripts do not run, so their time does not count either.
void CorePlayer::setScriptsSuspended(bool suspended) {
    if (suspended == scriptsSuspended) return;
    scriptsSuspended = suspended;
    if (!avmCore()) return;
    if (suspended)
        avmCore()->pauseScriptTimeout();
    else
        avmCore()->resumeScriptTimeout();
}

// Throttle events reach scripts through the VM core's broadcasts; without a core no
// script listens.
void CorePlayer::broadcastThrottleEvent(ThrottleState state, double frameRate) {
    if (!m_avmCore) return;
    const std::string_view name = throttleStateName(state);
    m_avmCore->broadcastThrottle(m_avmCore->internStringLatin1(name.data(), int32_t(name.size())), frameRate);
}

// A low-memory report asked for it: the caches go, and so do the free pages they leave.
void CorePlayer::purgePendingCaches() {
    if (!cachePurgePending) return;
    purgeGraphicsCaches();
    cachePurgePending = false;
    if (Zunder::GCHeap* pageHeap = Zunder::GCHeap::instance()) pageHeap->decommit();
}

// The playing state ends before the summary is written, so a summary the report
// triggers again finds the movie stopped. The counters are zeroed whether or not a
// movie played.
void CorePlayer::stopPlayback() {
    if (frameClock.movieStarted()) {
        purgePendingCaches();
        stopFrameTimer();
        frameClock.stopMovieClock();
        if (statisticsEnabled()) reportPerformance(kFinalReport);
        NewScriptThreadListIterator timelines(scriptThreads);
        while (ScriptThread* timeline = timelines.next()) timeline->stopStreamSound();
        stopAllSounds();
    }
    statsStartTime = 0;
    peakHeapBytes = 0;
    lastHeapSample = 0;
    lastSummaryTime = 0;
    totalRenderMs = 0;
    totalScriptMs = 0;
    frameClock.resetFrameCounts();
}

// A step asked for from inside script waits for the script's own way out to empty the
// queues and repaint.
void CorePlayer::gotoRootFrame(int32_t frame) {
    if (!rootMovie) return;
    rootMovie->gotoFrame(frame);
    if (scriptDepth != 0) return;
    doActions(0);
    if (View* view = displayList.view.get()) view->invalidateDirtyRects();
}

// Every line goes to its log file in Documents/Logs when the process-wide state enables
// that log. A life-events line also goes to the thread layer's sink, unless that sink
// is the same file's.
void CorePlayer::writeDiagnosticLog(int index, const std::string& line) {
    if (index == kLifeEventsLog && !(globals() && globals()->ownsLifeEventsLog()))
        Zunder::writeLifeEvent("%s", line.c_str());
    if (globals() && index >= 0 && uint32_t(index) < kDiagnosticLogCount)
        globals()->writeDiagnosticLog(DiagnosticLog(index), "%s", line.c_str());
}

std::string CorePlayer::rootMovieUrl() {
    return rootMovie ? rootMovie->url : std::string();
}

double CorePlayer::rootFrameRate() {
    return rootMovie ? rootMovie->frameRate : 0;
}

void CorePlayer::sendClipLoadInits() {
    if (completedClipLoads.empty()) return;
    std::vector<std::shared_ptr<avm1::ClipLoadRecord>> due;
    due.swap(completedClipLoads);
    for (const std::shared_ptr<avm1::ClipLoadRecord>& record : due) record->sendLoadInit();
}

}  // namespace coreplayer
