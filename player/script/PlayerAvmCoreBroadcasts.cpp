#include <cstdint>

#include "api/display/DisplayObject.h"
#include "api/display/FrameLabelObject.h"
#include "api/events/EventDispatcherObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/input/BroadcastListeners.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerAvmCoreInternals.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerCompatibilityFlags.h"
#include "player/script/PlayerConstantStrings.h"
#include "vm/core/String.h"
#include "vm/runtime/CodeContext.h"

namespace coreplayer {

namespace {

Quenvar::EventDispatcherObject* dispatcherOf(Quenvar::ScriptObject* object) {
    return dynamic_cast<Quenvar::EventDispatcherObject*>(object);
}

// Whether each of the two contexts may reach the other. All content this player runs
// is the application's, which may reach any other, so an invalidation always meets a
// registration.
bool contextsMeet(const SecurityContext* /*registration*/, const SecurityContext* /*invalidation*/) {
    return true;
}

}  // namespace

// The snapshot's counts keep every object alive until the walk ends. Each delivery
// builds its event only when the object still listens, and contains its own errors.
template <typename Deliver>
void PlayerAvmCore::forEachInSnapshot(DispatcherRegistry& registry, Deliver&& deliver) {
    if (shuttingDown) return;
    Zunder::RCList<Quenvar::EventDispatcherObject> snapshot(gc, registry.length());
    registry.copyAlive(snapshot);
    for (uint32_t i = 0; i < snapshot.length() && !shuttingDown; ++i) deliver(snapshot.get(i));
}

void PlayerAvmCore::broadcastToSnapshot(DispatcherRegistry& registry, Quenvar::String* type) {
    forEachInSnapshot(
        registry, [type](Quenvar::EventDispatcherObject* object) { object->dispatchEventAtTarget(type); });
}

void PlayerAvmCore::frameBroadcast(DispatcherRegistry& registry, Quenvar::ScriptObject* stage,
                                   uint32_t typeIndex) {
    BroadcastTargetScope target(m_broadcastTarget, stage);
    broadcastToSnapshot(registry, constantString(typeIndex));
}

void PlayerAvmCore::broadcastEnterFrame(Quenvar::ScriptObject* stage) {
    frameBroadcast(m_player->displayList.enterFrameListeners, stage, kEnterFrameString);
}

void PlayerAvmCore::broadcastFrameConstructed(Quenvar::ScriptObject* stage) {
    frameBroadcast(m_player->displayList.frameConstructedListeners, stage, kFrameConstructedString);
}

void PlayerAvmCore::broadcastExitFrame(Quenvar::ScriptObject* stage) {
    frameBroadcast(m_player->displayList.exitFrameListeners, stage, kExitFrameString);
}

// A label fires when its clip's timeline stands on the label's frame; the snapshot
// keeps every label alive for the walk, and each delivery contains its own errors.
void PlayerAvmCore::broadcastFrameLabels(Quenvar::ScriptObject* stage) {
    BroadcastTargetScope target(m_broadcastTarget, stage);
    Quenvar::String* type = constantString(kFrameLabelString);
    forEachInSnapshot(m_player->displayList.frameLabelListeners,
                      [type](Quenvar::EventDispatcherObject* object) {
                          auto* label = dynamic_cast<Quenvar::FrameLabelObject*>(object);
                          if (label && label->isAtOwnersCurrentFrame()) label->dispatchEventAtTarget(type);
                      });
}

bool PlayerAvmCore::isOnStage(Quenvar::ScriptObject* object) {
    if (!object) return false;
    if (object == m_stage) return true;
    auto* displayObject = dynamic_cast<Quenvar::DisplayObject*>(object);
    return displayObject && displayObject->get_stage();
}

void PlayerAvmCore::broadcastRender(DisplayList& list) {
    if (renderBroadcastActive || shuttingDown) return;
    renderBroadcastActive = true;
    Zunder::GCList<RenderListenerEntry> registrations(gc, list.renderListeners.length());
    list.snapshotRenderListeners(registrations);
    if (!list.renderInvalidations.empty()) {
        Quenvar::String* type = constantString(kRenderString);
        for (uint32_t i = 0; i < registrations.length() && !shuttingDown; ++i) {
            RenderListenerEntry* registration = registrations.get(i);
            auto* object = static_cast<Quenvar::ScriptObject*>(registration->listener());
            Quenvar::EventDispatcherObject* dispatcher = dispatcherOf(object);
            if (!dispatcher || !isOnStage(object)) continue;
            for (const SecurityContext* invalidation : list.renderInvalidations) {
                if (!contextsMeet(registration->securityContext, invalidation)) continue;
                dispatcher->dispatchEventAtTarget(type);
                break;
            }
        }
        list.renderInvalidations.clear();
    }
    renderBroadcastActive = false;
}

void PlayerAvmCore::broadcastStageEvent(Quenvar::ScriptObject* target, Quenvar::String* type) {
    if (shuttingDown) return;
    if (Quenvar::EventDispatcherObject* dispatcher = dispatcherOf(target))
        dispatcher->dispatchEventAtTarget(type);
}

void PlayerAvmCore::broadcastResize(Quenvar::ScriptObject* stage) {
    broadcastStageEvent(stage, constantString(kResizeString));
    ScriptPlayer* root = m_player->rootMovie;
    if (stage && root && root->getSwfVersion() >= 12) broadcastRender(m_player->displayList);
}

void PlayerAvmCore::broadcastFullScreen(Quenvar::ScriptObject* stage, bool fullScreen, bool interactive) {
    if (shuttingDown) return;
    if (Quenvar::EventDispatcherObject* dispatcher = dispatcherOf(stage))
        dispatcher->dispatchFullScreenEvent(constantString(kFullScreenString), false, false, fullScreen,
                                            interactive);
}

void PlayerAvmCore::broadcastActivate(bool activate) {
    BroadcastListeners* lists = m_player->broadcastListeners;
    if (!lists) return;
    broadcastToSnapshot(activate ? lists->activateListeners : lists->deactivateListeners,
                        constantString(activate ? kActivateString : kDeactivateString));
}

void PlayerAvmCore::dispatchActivateToObject(Quenvar::ScriptObject* window, bool activate) {
    broadcastStageEvent(window, constantString(activate ? kActivateString : kDeactivateString));
}

void PlayerAvmCore::broadcastThrottle(Quenvar::String* state, double frameRate) {
    const bool resuming = state && state->equals(constantString(kResumeString));
    if (!resuming) resumePending = true;
    BroadcastListeners* lists = m_player->broadcastListeners;
    if (lists && (!resuming || resumePending)) {
        Quenvar::String* type = constantString(kThrottleString);
        forEachInSnapshot(lists->throttleListeners, [&](Quenvar::EventDispatcherObject* object) {
            object->dispatchThrottleEventAtTarget(type, state, frameRate);
        });
    }
    if (resuming) resumePending = false;
}

// Without a debugger, the running code's record decides; code the player runs for
// itself has the core's default record.
bool PlayerAvmCore::allCompleteSwitchOn() const {
    if (debugger) return true;
    const PlayerCompatibilityFlags* flags = PlayerCompatibilityFlags::of(currentCompatibilityFlags());
    return flags && flags->hasPlayerBits(PlayerCompatibilityFlags::kAllCompleteRegistration);
}

bool PlayerAvmCore::mayRegisterForAllComplete() {
    auto* running = dynamic_cast<PlayerCodeContext*>(codeContext());
    const SecurityContext* security = running ? running->securityContext() : nullptr;
    return security && security->sandboxType == SecurityContext::kLocalTrusted && allCompleteSwitchOn();
}

// A snapshot, as the other broadcasts walk: a listener that removes an object during the
// walk does not make the next one miss its event.
void PlayerAvmCore::broadcastAllComplete(Quenvar::ScriptObject* target) {
    BroadcastListeners* lists = m_player->broadcastListeners;
    if (!lists || !allCompleteSwitchOn()) return;
    Quenvar::String* type = constantString(kAllCompleteString);
    forEachInSnapshot(lists->allCompleteListeners, [&](Quenvar::EventDispatcherObject* object) {
        object->dispatchEventAtTarget(type, target);
    });
}

}  // namespace coreplayer
