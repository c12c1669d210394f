#include "api/events/UncaughtErrorDispatch.h"

#include <algorithm>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "base/vmpi/VMList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/AccessDecisions.h"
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
    UncaughtErrorChain(Zunder::GC* gc, LoaderInfoObject* target, coreplayer::SecurityContext* failingContext,
                       Toplevel* toplevel)
        : m_target(target), m_holders(gc), m_failingContext(failingContext) {
        auto* loader = dynamic_cast<LoaderObject*>(target->getLoader());
        appendLevel(nullptr, loader);
        // A Loader that script moved into the content it loaded would lead back to a
        // level already met: the chain ends there.
        std::vector<const LoaderInfoObject*> met{target};
        while (LoaderInfoObject* outer = loaderInfoHolding(loader, toplevel)) {
            if (std::find(met.begin(), met.end(), outer) != met.end()) break;
            met.push_back(outer);
            loader = dynamic_cast<LoaderObject*>(outer->getLoader());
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

    void appendLevel(LoaderInfoObject* loaderInfo, LoaderObject* loader) {
        m_holders.add(reachable(loaderInfo));
        m_holders.add(reachable(loader));
    }

    // The holder, or null when its content may not reach the failing code's.
    EventDispatcherObject* reachable(EventDispatcherObject* holder) const {
        if (!holder || !m_failingContext) return holder;
        coreplayer::SecurityContext* own = holder->securityContext();
        return !own || net::canAccess(own, m_failingContext) ? holder : nullptr;
    }

    // The LoaderInfo of the movie that holds `loader`: that of the nearest movie root at
    // or above the Loader's node; null without a Loader or such a root.
    static LoaderInfoObject* loaderInfoHolding(LoaderObject* loader, Toplevel* toplevel) {
        for (coreplayer::SObject* at = loader ? loader->sobject() : nullptr; at; at = at->parent) {
            coreplayer::ScriptThread* thread = at->timeline;
            if (thread && thread->isMainTimeline() && thread->rootObject == at)
                return rootLoaderInfoOf(thread->movie.get(), toplevel);
        }
        return nullptr;
    }

    // The uncaught-error dispatcher of a LoaderInfo or a Loader; null when none was made.
    static EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* holder) {
        if (auto* loaderInfo = dynamic_cast<LoaderInfoObject*>(holder))
            return loaderInfo->uncaughtErrorEvents();
        if (auto* loader = dynamic_cast<LoaderObject*>(holder)) return loader->uncaughtErrorEvents();
        return nullptr;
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
    coreplayer::SecurityContext* m_failingContext;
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

bool dispatchUncaughtErrorEvent(Toplevel* toplevel, coreplayer::SecurityContext* failingContext,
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
    UncaughtErrorChain chain(Zunder::GC::gcOf(target), target, failingContext, toplevel);
    chain.dispatch(event);
    return !event->isDefaultPrevented();
}

}  // namespace Quenvar
