#include "api/events/UncaughtErrorDispatch.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "base/vmpi/VMList.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerToplevel.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

namespace Api = abcblock::Api;

// The levels of one dispatch: entries 2i and 2i + 1 are level i's LoaderInfo and
// Loader. Level 0's LoaderInfo is the target and stays null here.
class UncaughtErrorChain {
public:
    UncaughtErrorChain(Zunder::GC* gc, LoaderInfoObject* target) : m_target(target), m_holders(gc) {
        EventDispatcherObject* loader = target->getLoader();
        appendLevel(nullptr, loader);
        while (LoaderInfoObject* outer = loaderInfoHolding(loader)) {
            loader = outer->getLoader();
            appendLevel(outer, loader);
        }
    }

    void dispatch(EventObject* event) {
        event->setTarget(m_target);
        if (runCapture(event)) return;
        event->setEventPhase(EventObject::kAtTarget);
        if (offer(m_target, event) || event->propagationStopped()) return;
        runBubbling(event);
    }

private:
    uint32_t levelCount() const { return m_holders.length() / 2; }
    LoaderInfoObject* loaderInfoAt(uint32_t level) const {
        return static_cast<LoaderInfoObject*>(m_holders.get(2 * level));
    }
    EventDispatcherObject* loaderAt(uint32_t level) const { return m_holders.get(2 * level + 1); }

    void appendLevel(LoaderInfoObject* loaderInfo, EventDispatcherObject* loader) {
        m_holders.add(loaderInfo);
        m_holders.add(loader);
    }

    // The LoaderInfo of the loaded movie whose display list holds `loader`. No Loader
    // class exists, so no movie is held by one yet.
    static LoaderInfoObject* loaderInfoHolding(EventDispatcherObject* /*loader*/) { return nullptr; }

    // The uncaught-error dispatcher of a LoaderInfo (a Loader has none before the
    // Loader class exists); null when none was made.
    static EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* holder) {
        auto* loaderInfo = dynamic_cast<LoaderInfoObject*>(holder);
        return loaderInfo ? loaderInfo->uncaughtErrorEvents() : nullptr;
    }

    // Runs the holder's listeners for the event's phase; true when they stopped the
    // dispatch at once.
    static bool offer(EventDispatcherObject* holder, EventObject* event) {
        EventDispatcherObject* events = holder ? uncaughtErrorEventsOf(holder) : nullptr;
        if (!events) return false;
        event->setCurrentTarget(events);
        events->invokeUncaughtErrorListeners(event);
        return event->immediatePropagationStopped();
    }

    // True when the dispatch ended.
    bool runCapture(EventObject* event) {
        event->setEventPhase(EventObject::kCapturing);
        for (uint32_t level = levelCount(); level-- > 0;) {
            if (offer(loaderInfoAt(level), event) || offer(loaderAt(level), event)) return true;
            if (event->propagationStopped()) return true;
        }
        return false;
    }

    void runBubbling(EventObject* event) {
        event->setEventPhase(EventObject::kBubbling);
        for (uint32_t level = 0; level < levelCount(); ++level) {
            if (offer(loaderInfoAt(level), event) || event->propagationStopped()) return;
            if (offer(loaderAt(level), event) || event->propagationStopped()) return;
        }
    }

    LoaderInfoObject* m_target;
    Zunder::RCList<EventDispatcherObject> m_holders;
};

}  // namespace

coreplayer::SecurityContext* EventDispatcherObject::securityContext() const {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(m_creationContext.get());
    return context ? context->securityContext() : nullptr;
}

coreplayer::ScriptPlayer* EventDispatcherObject::creationMovie() const {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(m_creationContext.get());
    return context ? context->movie() : nullptr;
}

void EventDispatcherObject::countUncaughtErrorListener(String* type, int32_t change) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (playerCore && type == playerCore->constantString(coreplayer::kUncaughtErrorConstant))
        playerCore->changeUncaughtErrorListenerCount(change);
}

// The listeners are those of "uncaughtError" whatever the event's type, with no check
// of who may reach the target.
void EventDispatcherObject::invokeUncaughtErrorListeners(EventObject* event) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return;
    invokeListenersOf(playerCore->constantString(coreplayer::kUncaughtErrorConstant), event,
                      ListenerErrors::Dropped);
}

// Nobody listening anywhere leaves the report to be written without an event.
bool EventDispatcherObject::dispatchUnhandledAsUncaughtError(EventObject* event) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (!event || !playerToplevel || !playerCore || !playerCore->hasUncaughtErrorListeners()) return true;
    coreplayer::ScriptPlayer* movie = creationMovie();
    coreplayer::SecurityContext* context = securityContext();
    if (!movie) {
        movie = playerToplevel->getCallerScriptPlayer();
        context = playerToplevel->getCallerSecurityContext();
    }
    return dispatchUncaughtErrorEvent(playerToplevel, context, movie, event->toAtom());
}

// The failing code's context decides which levels it may reach once levels belong to
// other security contexts; a root movie's own level is always reached.
bool dispatchUncaughtErrorEvent(Toplevel* toplevel, coreplayer::SecurityContext* /*failingContext*/,
                                coreplayer::ScriptPlayer* movie, Atom error) {
    LoaderInfoObject* target = rootLoaderInfoOf(movie, toplevel);
    if (!target) return true;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(toplevel->core());
    if (!playerCore) return true;
    String* type = playerCore->constantString(coreplayer::kUncaughtErrorConstant);
    auto* event = dynamic_cast<EventObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, Api::vantor_events_UncaughtErrorEvent::classIndex,
                            {stringToAtom(type), kTrueAtom, kTrueAtom, error}));
    if (!event) return true;
    UncaughtErrorChain chain(Zunder::GC::gcOf(target), target);
    chain.dispatch(event);
    return !event->isDefaultPrevented();
}

}  // namespace Quenvar
