#pragma once
// The native half of a Loader: it makes the movie that receives a load's bytes, feeds
// it, and shows what the movie brings as its own child (the content), while its
// LoaderInfo (made with the Loader and never replaced) dispatches the load's events.
//
// A URL load runs over the player's transfer (LoaderStreamLoader): "open", "progress"
// for the length and each block, then "init", "httpStatus" (when the stream had one) and
// "complete"; a failure is "httpStatus" and "ioError" 2035 before the stream opened,
// 2036 after, a refused URL or header set "securityError". The URL is checked against
// the caller's sandbox before anything starts (a refusal is raised by `_load`).
//
// A movie's content is its root's script object; an image's is a Bitmap whose BitmapData
// shows the decoded pixels.
//
// A bytes load runs to its end inside `_loadBytes`: "progress" for the length and for
// the bytes, then, once the content exists and was added as the Loader's child, "init"
// and "complete". After "complete" the objects that registered for "allComplete" get it
// with the LoaderInfo as its target. Content that is no movie and no decodable image
// ends in "ioError"
// 2124. Every new load and `_unload` first removes the previous content with
// "unload". Errors of the load's own start (null or empty bytes, a context that a bytes
// load cannot take) are raised; what goes wrong once bytes flow arrives as an event.
//
// A load from a file promise takes its context as a bytes load does and dispatches
// "open"; then each chunk the script half reads from the promise's stream is "progress",
// and once the promise completes or closes the content is made ("init", "complete"). It
// stops a URL load still running.
//
// With the context's imageDecodingPolicy "onLoad", an image's pixels are decoded on the
// player's job thread once its bytes are in; the content stays null and "init" and
// "complete" wait until the decode is done. A new load, unload, close or the Loader's end
// cancels that decode, and nothing of it is reported.
//
// The movie sees the Loader through `coreplayer::LoaderInfo` (`MovieSide`): its loads
// from bytes take the calling code's security context.
//
// A load's LoaderContext decides the rest. Its parameters become the content's (every
// value must be a String). A URL load takes its security domain only from remote code
// and only that code's own (2113; local code 2142). Its allowCodeImport is honoured
// with or without one: a SWF refused its code import ends the load with
// "securityError" 3226 (raised by a bytes load, as 3015 under a script API before
// version 8). Its application domain must
// be of the caller's security domain (2112); content of version 19 and later loads a
// ".swf" path only into the caller's own domain (3747). With checkPolicyFile the
// transfer waits for the policy files' verdict on reading the content's data, otherwise
// that verdict is taken at once. The content goes to requestedContentParent instead of
// the Loader when the parent's content may reach it (else "securityError" 2047); an
// error of the parent's addChild puts it in the Loader with "asyncError" 2195.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApiSlotStorage.h"
#include "api/display/ContainerObject.h"
#include "api/display/LoaderInfo.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class DisplayList;
class ScriptPlayer;
struct ScriptPlayerHandle;
struct SObject;
}  // namespace coreplayer

namespace net {
class URLStreamCallback;
}

namespace render {
class BitmapDecodeJob;
}

namespace storage {
class ScriptObjectHold;
}

namespace Quenvar {

class LoaderInfoObject;
class LoaderStreamLoader;

class LoaderObject : public ContainerObject {
public:
    // loadState values.
    enum LoadState : uint32_t {
        kIdle = 0,
        kStreaming = 1,
        kInitDispatched = 2,
        kStreamEnded = 3,
        // The content's image is decoding on the player's job thread.
        kDecodePending = 4,
    };

    LoaderObject(VTable* vtable, ScriptObject* delegate);
    ~LoaderObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    void _load(ScriptObject* request, bool checkPolicyFile, ScriptObject* applicationDomain,
               ScriptObject* securityDomain, ScriptObject* requestedContentParent, Atom parameters,
               double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);
    void _loadBytes(ScriptObject* bytes, bool checkPolicyFile, ScriptObject* applicationDomain,
                    ScriptObject* securityDomain, ScriptObject* requestedContentParent, Atom parameters,
                    double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy);
    void _unload(bool stop, bool gc);
    // Stops the running URL load (its movie and what arrived stay) or ends a promise's
    // feeding; IOError 2029 without either.
    void _close();
    // A load whose bytes a file promise's stream brings: the start takes the context as
    // a bytes load does and dispatches "open"; each progress call pushes the bytes given
    // (and empties them), and completing or closing ends the data. Only while a promise
    // load feeds do they act.
    void _loadFilePromiseStart(bool checkPolicyFile, ScriptObject* applicationDomain,
                               ScriptObject* securityDomain, ScriptObject* requestedContentParent,
                               Atom parameters, double deblockingFilter, bool allowCodeImport);
    void _promiseLoadProgress(ScriptObject* bytes);
    void _promiseLoadCompleted();
    void _promiseLoadClose();
    // "ioError" with the id's message and no URL; the promise load feeds no more.
    void _dispatchIOErrorEvent(int32_t errorID);
    // Null without content; code that may not reach the content's context gets the
    // SecurityError of the access decision.
    DisplayObject* get_content();
    LoaderInfoObject* get_contentLoaderInfo() const;
    // The dispatcher of the uncaught errors of the Loader's content and what it loads in
    // turn; null until the script half made it on its first read. The value is an
    // UncaughtErrorEvents, as its declared type makes it.
    ScriptObject* _getUncaughtErrorEvents() { return m_uncaughtErrorEvents; }
    void _setUncaughtErrorEvents(ScriptObject* value) { m_uncaughtErrorEvents = value; }
    EventDispatcherObject* uncaughtErrorEvents() const;
    // The context's deblockingFilter when it is a JPEGLoaderContext of code from version
    // 10 on; 0 otherwise and when reading it raises.
    double _getJPEGLoaderContextdeblockingfilter(Atom context);

    // ----- what the loaded movie and its LoaderInfo read
    DisplayObject* content() const;
    coreplayer::ScriptPlayer* movie() const;
    // The context of the code that made the Loader.
    coreplayer::SecurityContext* creatorContext() const { return securityContext(); }
    // The loaded content's context: the movie's own, or for a load from bytes
    // `bytesContext`; null before anything is known.
    coreplayer::SecurityContext* contentContext() const;
    // The context bytes loaded by this Loader take: the Loader's own, or from version 12
    // of the Loader's content on that of the code that gave the bytes.
    coreplayer::SecurityContext* bytesContext() const;
    uint32_t loadState() const { return m_loadState; }
    // The bytes the current load brought so far, as they arrived.
    const std::vector<uint8_t>& receivedBytes() const { return m_receivedBytes; }
    // The access decision on reading the content's data: 0 not decided yet, 1 allowed,
    // another access result code refused.
    uint32_t contentAccess() const { return m_contentAccess; }
    // The Loader whose movie side `side` is, or null.
    static LoaderObject* ofMovieSide(const coreplayer::LoaderInfo* side);

    // The Loader's node now draws into `list`: the movie it loads (while it lives)
    // belongs to that display list from then on.
    void setMovieDisplayList(coreplayer::DisplayList* list);
    void displayListChanged(coreplayer::DisplayList* list) override { setMovieDisplayList(list); }

    // ----- what the stream loader tells
    // The stream loader has gone.
    void loaderGone(const net::URLStreamCallback* loader);
    void streamOpened();
    void streamSized(int64_t length);
    void streamData(const uint8_t* bytes, int32_t count);
    void streamCompleted();
    void streamFailed(bool opened);
    void streamRefused(int32_t errorId, const std::string& callerUrl, const std::string& url);
    // The stream's HTTP status and its requested and final URLs, kept for "httpStatus".
    void takeStreamStatus(LoaderStreamLoader& loader);
    // The policy files' verdict on reading the content's data, asked for with
    // checkPolicyFile.
    void policyCheckDone(bool allowed);

private:
    class MovieSide;

    // A new movie for this Loader, its root placed with no parent, its handle given to
    // the LoaderInfo.
    coreplayer::ScriptPlayer* createMovie(const std::string& url);
    // The movie's first frame, the content made from its root and added as this Loader's
    // child; false, with nothing made, when the movie has no content to show.
    bool attachContent();
    DisplayObject* imageContent(coreplayer::ScriptPlayer& loaded);
    DisplayObject* legacyContent(coreplayer::ScriptPlayer& loaded);
    // "unload" when there was content; the content leaves the Loader. With `stop` the
    // content's tree is stopped deeply first (`stopContentTree`), with `gc` as well a
    // collection is asked for.
    void removeContent(bool stop = false, bool gc = false);
    // Depth first over the tree: each node's cache is freed and its timeline stopped; each
    // movie met for the first time loses its interval timers and script Timers, its
    // sounds, its listeners on the stage, its broadcast registrations, its NetConnections,
    // and the URL loads and sockets its code started (closed without events).
    void stopContentTree(coreplayer::SObject* node, coreplayer::ScriptPlayer* current);
    void stopMovie(coreplayer::ScriptPlayer* loaded);
    void onStreamComplete();
    void onContentInit();
    void loadFailed(int32_t errorId);
    void failWithSecurityError(int32_t errorId, const std::string& first, const std::string& second);
    void dispatchProgress();
    void releaseMovie();
    // Ends the running URL load, its status kept.
    void cancelStream();
    // What a load from bytes and a promise load take of their context: no security
    // domain (2114), no policy file check (2115), a domain (1507) of the caller's
    // security domain (2112); then the movie that receives the bytes, null when none
    // could be made.
    coreplayer::ScriptPlayer* setupBytesLoad(bool checkPolicyFile, ScriptObject* applicationDomain,
                                             ScriptObject* securityDomain, bool allowCodeImport,
                                             double deblockingFilter);
    // The promise's data has ended: the movie learns its length and that its stream is
    // done, and the content is made.
    void endPromiseData();
    // The start shared by both loads: the policy is checked and kept for the load.
    void checkDecodingPolicy(String* imageDecodingPolicy);
    // With the policy "onLoad", an image's pixels are made on the player's job thread
    // before its content exists: true when that decode started (loadState 4).
    bool startImageDecode();
    // The decode is done: the content is made and initialised ("init", "httpStatus",
    // "complete"), or the load fails as one whose image cannot be read.
    void onImageDecoded();
    // The job thread dropped the decode without doing it (it stopped).
    void decodeJobGone();
    // A pending decode is cancelled and reports nothing; the load it belonged to is over.
    void cancelImageDecode();
    // The data is in: the content is made and initialised, or the load fails; with
    // `mayDecodeFirst` an "onLoad" image is decoded first.
    void finishData(bool mayDecodeFirst = true);
    // "httpStatus" with the last stream's status, when it had one.
    void dispatchHttpStatus();
    // ----- the LoaderContext's checks
    void checkRequestedContentParent(ScriptObject* parent);
    void setContextParameters(Atom parameters);
    // The domain's security domain record is the caller's (2112).
    void checkApplicationDomain(ScriptObject* domain, const coreplayer::SecurityContext* caller);
    // The domain is the caller's current one (3747).
    void checkSingleDomain(ScriptObject* domain);
    // Whether the URL's path (before any query or fragment) names a ".swf" file.
    static bool namesSwfFile(const std::string& url);
    // Adds the content where the context asked for it: see the header paragraph.
    void placeContent(DisplayObject* made);
    void decideContentAccess(bool checkPolicyFile, const coreplayer::SecurityContext& caller,
                             const std::string& url);
    // The content's code may not be imported: the load ends as the movie refused it.
    void refuseCodeImport();
    int32_t effectiveVersion() const;
    String* newString(const std::string& text);

public:
    // The script half's fields (the promise load's stream, dispatcher, chunk buffer and
    // state), where the block's native-class row places them.
    abcblock::Api::vantor_display_Loader::instance::Slots m_slots{};

private:
    uint32_t m_loadState = kIdle;
    bool m_isBytesLoad = false;
    bool m_promiseLoading = false;
    bool m_allowCodeImport = true;
    bool m_securityErrorReported = false;
    bool m_isSwfReload = false;
    // The load's imageDecodingPolicy is "onLoad".
    bool m_decodeOnLoad = false;
    uint32_t m_contentAccess = 0;
    double m_deblockingFilter = 0;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
    Zunder::RCMember<ScriptObject> m_content;
    Zunder::RCMember<ScriptObject> m_contentLoaderInfo;
    Zunder::RCMember<ScriptObject> m_uncaughtErrorEvents;
    Zunder::RCMember<ScriptObject> m_applicationDomain;
    Zunder::RCMember<ScriptObject> m_securityDomain;
    Zunder::RCMember<ScriptObject> m_requestedContentParent;
    coreplayer::ScriptPlayerHandle* m_movieHandle = nullptr;
    // The context of the code that gave the bytes; the player's table owns it.
    coreplayer::SecurityContext* m_bytesCaller = nullptr;
    // The context of the code that asked for the current load.
    coreplayer::SecurityContext* m_loadCaller = nullptr;
    MovieSide* m_movieSide = nullptr;
    LoaderStreamLoader* m_streamLoader = nullptr;
    int32_t m_httpStatus = -1;
    // The URL the current URL load asked for (empty for a bytes load), and the texts
    // of the stream's requested and final URLs.
    std::string m_requestUrl;
    std::string m_requestUrlText;
    std::string m_finalUrlText;
    std::vector<uint8_t> m_receivedBytes;
    // The pending image decode, and the hold that keeps this Loader alive until it ends.
    render::BitmapDecodeJob* m_decodeJob = nullptr;
    std::unique_ptr<storage::ScriptObjectHold> m_decodeHold;
    // gcTrace names m_content, m_contentLoaderInfo, m_uncaughtErrorEvents, m_applicationDomain,
    // m_securityDomain, m_requestedContentParent and m_slots; the handle and the movie side
    // are plain memory.
};

}  // namespace Quenvar
