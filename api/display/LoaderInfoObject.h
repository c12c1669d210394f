#pragma once
// The native half of a LoaderInfo: one loaded content as script sees it, a root movie's
// or a Loader's, with its parameters, its bytes, sizes, versions and content type, and
// what its uncaught errors need: the movie, through a counted handle that answers null
// once the movie is gone, the Loader that owns this LoaderInfo (null for a root movie),
// and the `UncaughtErrorEvents` dispatcher, made by the script half on its first read and
// kept here from then on. A Loader's LoaderInfo also dispatches the load's events.
//
// A root movie's LoaderInfo is made on its first use (`rootLoaderInfoOf`) and kept by
// the movie for as long as the movie lives, so every read answers the same object and
// its listeners stay.
//
// What the content is (sizes, versions, frame rate, content type) is read from the movie
// when the LoaderInfo becomes ready (`markReady`) and kept, so it stays once the movie
// is gone. Sizes answer only once ready (2099); the versions and the frame rate only
// once ready and only for a movie (2098 for other content).

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class ScriptPlayer;
struct SecurityContext;
struct ScriptPlayerHandle;
}  // namespace coreplayer

namespace Quenvar {

class DisplayObject;
class Toplevel;

class LoaderInfoObject : public EventDispatcherObject {
public:
    LoaderInfoObject(VTable* vtable, ScriptObject* delegate);
    ~LoaderInfoObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Binds this LoaderInfo to the movie of `movieHandle` (counted; null for none) and
    // its `loader`; the kept UncaughtErrorEvents and parameters are dropped.
    void setup(coreplayer::ScriptPlayerHandle* movieHandle, EventDispatcherObject* loader, bool ready);
    // Every Loader load starts by forgetting what the last one brought: the content's
    // information, readiness and movie. The loader and the dispatchers stay.
    void reset();
    void setMovieHandle(coreplayer::ScriptPlayerHandle* movieHandle);
    // LoaderContext.parameters of the current load (content from version 11 on reads them
    // instead of its movie's), and its application domain; a reset forgets both.
    void setContextParameters(ScriptObject* parameters) { m_contextParameters = parameters; }
    void setApplicationDomain(ScriptObject* domain) { m_applicationDomain = domain; }
    EventDispatcherObject* getLoader() const { return m_loader; }
    // Null once the movie is gone.
    coreplayer::ScriptPlayer* getMovie() const;
    bool isReady() const { return m_ready; }
    // The content is initialised: its information is read from the movie and, with a
    // movie, "init" is dispatched.
    void markReady();
    // The dispatcher of the uncaught errors; null until the script half made it.
    EventDispatcherObject* uncaughtErrorEvents() const;

    // ----- the load's events; a listener's error is reported as uncaught
    void dispatchLoadEvent(const char* type);
    void dispatchLoadProgress(uint32_t bytesLoaded, uint32_t bytesTotal);
    void dispatchLoadIOError(int32_t errorId, String* url);
    // Redirected when the two URLs differ before their queries.
    void dispatchLoadHttpStatus(int32_t status, String* requestUrl, String* finalUrl);
    void dispatchLoadSecurityError(int32_t errorId, String* first, String* second, String* third = nullptr);
    void dispatchLoadAsyncError(int32_t errorId, String* argument, Atom error);

    // ----- natives
    // The load's context parameters for a player of version 11 and later; otherwise the
    // movie's parameters (its query's variables, then the host's), built from the movie on
    // the first call with one and kept: the object the script half copies; undefined
    // while none was built and there is no movie.
    Atom _getArgs();
    // The value is an UncaughtErrorEvents, as its declared type makes it.
    ScriptObject* _getUncaughtErrorEvents() { return m_uncaughtErrorEvents; }
    void _setUncaughtErrorEvents(ScriptObject* value) { m_uncaughtErrorEvents = value; }
    // The loading side is the Loader's creator, the loaded side its content; without a
    // loader both are the calling code's context. The URLs are those sides' URLs (null
    // without one); once ready, the two sides are of one domain when both exist and
    // share their domain.
    String* get_loaderURL();
    String* get_url();
    bool get_sameDomain();
    // Once ready: whether the loading side may reach the content (one context, or the
    // content's access decision allows it); false when a side is missing.
    bool get_childAllowsParent();
    // Once ready: whether the content may reach the loading side; false when a side is
    // missing.
    bool get_parentAllowsChild();
    // The Loader and the content, for code that may reach them (else the SecurityError of
    // the access decision); null when a side is missing. Content of version 9 and before
    // asks for readiness first (2099).
    ScriptObject* get_loader();
    DisplayObject* get_content();
    // The bytes the load brought, one ByteArray kept and grown as they arrive; null
    // without a movie. A Loader whose content's data the access decision refused
    // dispatches "securityError" 2121 instead and answers null.
    ScriptObject* get_bytes();
    // The domain of the loaded code; null without one or without its content's context;
    // code that may not reach that context gets SecurityError 2119.
    ScriptObject* get_applicationDomain();
    // The movie's received bytes and its total length (negative as 0); 0 without a movie.
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    uint32_t get_swfVersion();
    uint32_t get_actionScriptVersion();
    double get_frameRate();
    int32_t get_width();
    int32_t get_height();
    // Null until the content's kind is known.
    String* get_contentType();
    // The objects the loading side (parent) and the loaded side (child) offer each other:
    // null when unset, the object itself to the context that set it, and to anyone else
    // a sandbox-bridge proxy for the running code's toplevel. The parent side may set
    // its bridge when it may reach the loader's creator, the child side when it may reach
    // the content's context (else SecurityError 3206); null clears, an object is stored,
    // anything else is ArgumentError 2004.
    Atom get_parentSandboxBridge();
    void set_parentSandboxBridge(Atom value);
    Atom get_childSandboxBridge();
    void set_childSandboxBridge(Atom value);

private:
    void readContentInfo();
    Atom bridgeFor(ScriptObject* bridge, const coreplayer::SecurityContext* setter);
    void storeBridge(Zunder::RCMember<ScriptObject>& bridge, coreplayer::SecurityContext*& setter, Atom value,
                     coreplayer::SecurityContext* caller);
    // SecurityError 3206 naming the caller's URL and the property.
    [[noreturn]] void refuseBridge(const coreplayer::SecurityContext* caller, const char* property);
    coreplayer::SecurityContext* callerContext() const;
    coreplayer::SecurityContext* loaderSideContext() const;
    coreplayer::SecurityContext* contentSideContext() const;
    String* urlOf(const coreplayer::SecurityContext* context);
    void checkReady();
    void checkSwfInfoAvailable();
    // Readiness for the loader and content getters: only content of version 9 and before
    // asks for it.
    void checkReadyForOldContent();
    // Raises the access decision's SecurityError when the caller may not reach `target`.
    void checkAccess(coreplayer::SecurityContext* caller, coreplayer::SecurityContext* target,
                     const char* api);

    coreplayer::ScriptPlayerHandle* m_movieHandle = nullptr;
    Zunder::RCMember<EventDispatcherObject> m_loader;
    Zunder::RCMember<ScriptObject> m_uncaughtErrorEvents;
    Zunder::RCMember<ScriptObject> m_parameters;
    Zunder::RCMember<ScriptObject> m_contextParameters;
    Zunder::RCMember<ScriptObject> m_applicationDomain;
    Zunder::RCMember<ScriptObject> m_bytesCache;
    Zunder::RCMember<ScriptObject> m_parentSandboxBridge;
    Zunder::RCMember<ScriptObject> m_childSandboxBridge;
    // The contexts that set the bridges; the player's context table owns them.
    coreplayer::SecurityContext* m_parentBridgeSetter = nullptr;
    coreplayer::SecurityContext* m_childBridgeSetter = nullptr;
    bool m_ready = false;
    double m_width = 0;
    double m_height = 0;
    double m_frameRate = 0;
    uint32_t m_swfVersion = 0;
    uint32_t m_actionScriptVersion = 0;
    // A movie's `contentKind`, 0 until known.
    uint32_t m_contentKind = 0;
    // gcTrace names the members; the handle is plain memory.
};

// The LoaderInfo of a root movie, made with `toplevel`'s LoaderInfo class on the first
// call (for the movie, without a loader, not ready) and the same object from then on;
// null without a movie or while the toplevel has no library. May raise the errors of
// the class's defining script.
LoaderInfoObject* rootLoaderInfoOf(coreplayer::ScriptPlayer* movie, Toplevel* toplevel);

}  // namespace Quenvar
