/*
 * Runs a Loader's load from the script call to the placed content, for a URL, a ByteArray, or the
 * pieces a file promise hands over. The three entry points reset the LoaderInfo, remove the old
 * content and make a new movie through `createMovie`; the bytes flow into that movie, and
 * `finishData` makes the content from its root. `m_loadState` joins the two ends of a load, the
 * stream's and the content's, which may come in either order, and "complete" waits for both.
 * Listeners and scripts run in between and may start or unload something, so code that goes on
 * afterwards compares `movie()` with the pointer it began with. Failures end in `loadFailed` or
 * `failWithSecurityError`, which give the movie up.
 */
#include "api/display/LoaderObject.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/AVM1MovieClass.h"
#include "api/display/AVM1MovieObject.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/LoaderClass.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderStreamLoader.h"
#include "api/display/ScriptCharacters.h"
#include "api/net/ScriptTransferRequest.h"
#include "api/net/URLRequestObject.h"
#include "api/net/VantorNetScript.h"
#include "api/system/ApplicationDomainClass.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/system/SecurityDomainObject.h"
#include "avm1/actions/ActionList.h"
#include "base/geom/CoordinateUnits.h"
#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncManager.h"
#include "display/draw/BitmapDisplay.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/CharacterBitmaps.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "net/security/AccessDecisions.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/bitmaps/ImageDecoding.h"
#include "render/bitmaps/SBitmapCore.h"
#include "storage/file/ScriptObjectHold.h"
#include "text/classic/RichEdit.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
namespace Api = abcblock::Api;
using coreplayer::ScriptPlayer;

// The first script API version whose bytes loads name a refused code import after the
// LoaderContext (3226) rather than after loadBytes (3015).
constexpr int32_t kFirstApiVersionNamingCodeImport = 8;

// The Loader as the movie it loads sees it.
class LoaderObject::MovieSide final : public coreplayer::LoaderInfo {
public:
    explicit MovieSide(LoaderObject& owner) : m_owner(owner) {}
    bool reloadRequested() const override { return m_owner.m_isSwfReload; }
    bool allowsCodeImport() const override { return m_owner.m_allowCodeImport; }
    void refuseCodeImport() override { m_owner.refuseCodeImport(); }
    // The context the loaded movie is tied to: for a bytes load the one `bytesContext` picks by
    // version, for a URL load that of this Loader's creator, whoever called load.
    coreplayer::SecurityContext* securityContext() const override {
        return m_owner.m_isBytesLoad ? m_owner.bytesContext() : m_owner.creatorContext();
    }
    // The code that asked for the load, which need not be the code that created the Loader; the
    // creator stands in until a load has recorded its caller.
    coreplayer::SecurityContext* requesterContext() const override {
        return m_owner.m_loadCaller ? m_owner.m_loadCaller : m_owner.creatorContext();
    }
    bool loadedFromBytes() const override { return m_owner.m_isBytesLoad; }
    // True from the moment a movie exists until `attachContent` has stored the object made from
    // it.
    bool awaitsContent() const override { return m_owner.movie() && !m_owner.m_content; }
    double deblockingFilter() const override { return m_owner.m_deblockingFilter; }
    void dispatchIOError(int32_t errorId) override { m_owner.loadFailed(errorId); }
    void dispatchSecurityError(int32_t errorId, const std::string& first,
                               const std::string& second) override {
        m_owner.failWithSecurityError(errorId, first, second);
    }
    // A PlayerToplevel raises a SecurityError; the plain `throwError` below is for a toplevel of
    // another kind, which has no such method here.
    void throwSecurityError(int32_t errorId) override {
        if (auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(m_owner.toplevel()))
            toplevel->throwSecurityError(errorId);
        m_owner.toplevel()->throwError(errorId);
    }
    void stopLoad() override {}
    void detachContent() override {}
    void handOverContent(ScriptPlayer*, coreplayer::SecurityContext*) override {}
    // The Loader makes its content from the movie's root once the bytes are in.
    void setContent(coreplayer::SObject*) override {}
    void contentReady() override {}

    LoaderObject& owner() const { return m_owner; }

private:
    LoaderObject& m_owner;
};

// Finds the Loader behind the interface a movie holds. The cast answers null for a null side and
// for a LoaderInfo of another class, so callers can pass a movie's `loaderInfo` unchecked.
LoaderObject* LoaderObject::ofMovieSide(const coreplayer::LoaderInfo* side) {
    auto* movieSide = dynamic_cast<const MovieSide*>(side);
    return movieSide ? &movieSide->owner() : nullptr;
}

// The movie side only stores the reference here, so it can be made while the Loader is still being
// built. A Loader without a node gets a Sprite's node of its own.
LoaderObject::LoaderObject(VTable* vtable, ScriptObject* delegate)
    : ContainerObject(vtable, delegate), m_movieSide(new MovieSide(*this)) {
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Sprite));
    ClassClosure* infoClass = apiClass(toplevel(), Api::vantor_display_LoaderInfo::classIndex);
    // Without the class the Loader exists but has no LoaderInfo, which is why the methods below
    // test `get_contentLoaderInfo()` before they dispatch or reset.
    if (!infoClass) return;
    auto* info = static_cast<LoaderInfoObject*>(infoClass->createInstanceProc()(infoClass));
    // As its script constructor would, the dispatcher records the code that made it.
    info->ctor(nullptr);
    // No movie yet and not ready: `createMovie` binds the movie of each load later, while this
    // LoaderInfo stays the same object for the Loader's whole life.
    info->setup(nullptr, this, false);
    m_contentLoaderInfo = info;
}

// The order matters: the stream and the decode job are stopped first, since both can call back
// into this object, then the movie is let go, and only then is the movie side deleted.
LoaderObject::~LoaderObject() {
    if (LoaderStreamLoader* running = m_streamLoader) {
        // Cleared before the detach, so that a `loaderGone` arriving during it matches nothing.
        m_streamLoader = nullptr;
        running->detach();
    }
    cancelImageDecode();
    // Has to come before the movie side is deleted: it takes the pointer to that side out of the
    // movie, which may outlive the Loader and would otherwise keep a dangling one.
    releaseMovie();
    delete m_movieSide;
    m_movieSide = nullptr;
    m_content = nullptr;
    m_contentLoaderInfo = nullptr;
    m_uncaughtErrorEvents = nullptr;
    m_applicationDomain = nullptr;
    m_securityDomain = nullptr;
    m_requestedContentParent = nullptr;
}

// A new counted member that refers to a script object has to be added here as well, or the
// collector does not learn of the reference.
bool LoaderObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_content);
    gc->traceObjectPointer(m_contentLoaderInfo);
    gc->traceObjectPointer(m_uncaughtErrorEvents);
    gc->traceObjectPointer(m_applicationDomain);
    gc->traceObjectPointer(m_securityDomain);
    gc->traceObjectPointer(m_requestedContentParent);
    m_slots.gcTrace(gc);
    return ContainerObject::gcTrace(gc, cursor);
}

LoaderInfoObject* LoaderObject::get_contentLoaderInfo() const {
    return static_cast<LoaderInfoObject*>(m_contentLoaderInfo.get());
}

// `createMovie` hands the movie the display list the node has at that time; this passes on a later
// change. Nothing happens without a movie, as the next one reads the list from the node.
void LoaderObject::setMovieDisplayList(coreplayer::DisplayList* list) {
    if (ScriptPlayer* loaded = movie()) loaded->setDisplayList(list);
}

EventDispatcherObject* LoaderObject::uncaughtErrorEvents() const {
    return dynamic_cast<EventDispatcherObject*>(m_uncaughtErrorEvents.get());
}

DisplayObject* LoaderObject::content() const {
    return static_cast<DisplayObject*>(m_content.get());
}

// Null both before a load and when the movie has gone while its handle is still held. Comparing
// the answer with an earlier pointer is how the load steps notice that a listener replaced or
// unloaded their movie.
ScriptPlayer* LoaderObject::movie() const {
    return m_movieHandle ? m_movieHandle->player : nullptr;
}

// A loader of version 12 or later gives the bytes the context of the code that gave
// them; an older one its own.
coreplayer::SecurityContext* LoaderObject::bytesContext() const {
    // For example, a loader of version 11 answers its own context even if other code called
    // loadBytes; one of version 12 answers the caller's, or its own while no caller is recorded. A
    // missing creator context skips the version test and leaves the caller's, or null.
    coreplayer::SecurityContext* loader = creatorContext();
    if (loader && loader->swfVersion < 12) return loader;
    return m_bytesCaller ? m_bytesCaller : loader;
}

// A bytes load has an answer before its movie exists; a URL load takes the context from the movie,
// so it is null until there is a movie with one.
coreplayer::SecurityContext* LoaderObject::contentContext() const {
    if (m_isBytesLoad) return bytesContext();
    const ScriptPlayer* loaded = movie();
    return loaded ? loaded->securityContext : nullptr;
}

// Content is handed out by context: the same context gets it at once, another one only if the
// access decision allows it, with a SecurityError otherwise. A missing context on either side
// gives null, not an error.
DisplayObject* LoaderObject::get_content() {
    DisplayObject* shown = content();
    if (!shown) return nullptr;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    coreplayer::SecurityContext* owner = shown->securityContext();
    if (!caller || !owner) return nullptr;
    if (caller != owner) {
        const uint32_t access =
            net::checkContentAccess(caller, owner, player() ? player()->policyFileManager() : nullptr);
        if (access != net::kAccessAllowed)
            VantorNetScript::throwSecurityErrorForResult(playerToplevel, int32_t(access), "Loader.content",
                                                         caller->url, owner->url);
    }
    return shown;
}

// Reads the filter strength from a JPEGLoaderContext and answers 0 for anything else: no caller, a
// caller below version 10, a value that is no object, or an object of another class.
double LoaderObject::_getJPEGLoaderContextdeblockingfilter(Atom context) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    const coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    if (!caller || caller->swfVersion < 10 || !isObjectAtom(context)) return 0.0;
    ClassClosure* jpegClass = apiClass(toplevel(), Api::vantor_system_JPEGLoaderContext::classIndex);
    if (!jpegClass || !core()->istype(context, jpegClass->ivtable()->traits())) return 0.0;
    // Reading the property can run script code, and an error it throws must not stop the load from
    // starting; it is caught here and counts as 0.
    ExceptionFrame guard(core());
    try {
        const Multiname name(core()->publicNamespace, core()->internStringLatin1("deblockingFilter"));
        return core()->toNumber(toplevel()->getproperty(context, &name, atomObject(context)->vtable()));
    } catch (const ScriptThrow& thrown) {
        guard.beginCatch(thrown);
        return 0.0;
    }
}

// The text goes over as a C string, so it ends at the first zero byte it contains.
String* LoaderObject::newString(const std::string& text) {
    return core()->newStringUTF8FromCString(text.c_str());
}

// The decode's bitmap belongs to the movie, so no decode outlives the Loader's hold on it.
void LoaderObject::releaseMovie() {
    cancelImageDecode();
    // The movie is unhooked only while it still names this Loader's side; if another LoaderInfo
    // has been set in the meantime, that one stays.
    if (ScriptPlayer* loaded = movie())
        if (loaded->loaderInfo == m_movieSide) loaded->setLoaderInfo(nullptr);
    // Balances the `retain` of `createMovie`. Only the Loader's count on the handle is given up
    // here; the movie itself is not destroyed by this method.
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = nullptr;
}

void LoaderObject::checkDecodingPolicy(String* imageDecodingPolicy) {
    // Set before anything can throw, so neither a null policy nor a refused one leaves the value
    // of the previous load behind.
    m_decodeOnLoad = false;
    if (!imageDecodingPolicy) return;
    AvmCore* vm = core();
    // Interned strings are equal exactly when their pointers are, so the comparisons below need no
    // character work. They are case-sensitive: "onLoad" turns decoding on, "onDemand" leaves it
    // off, and "onload" raises the ArgumentError.
    String* interned = vm->internString(imageDecodingPolicy);
    const bool onLoad = interned == vm->internStringLatin1("onLoad");
    if (interned != vm->internStringLatin1("onDemand") && !onLoad)
        toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted,
                                       vm->newConstantStringLatin1("imageDecodingPolicy"));
    m_decodeOnLoad = onLoad;
}

// The image movie's bitmap is defined and its header read here; its pixels are made on
// the job thread, and its first frame, which places it, runs once they are in. Without a
// job thread the content is made at once, as with "onDemand".
bool LoaderObject::startImageDecode() {
    ScriptPlayer* loaded = movie();
    coreplayer::CorePlayer* owner = player();
    if (!m_decodeOnLoad || !loaded || !owner || !(loaded->contentKind & ScriptPlayer::kImageContent))
        return false;
    coreplayer::SCharacter* image = loaded->imageCharacter();
    render::SBitmapCore* bitmap = image ? image->decodedBitmap() : nullptr;
    // A bitmap that already has its pixels needs no job. Each false answer sends `finishData` on
    // to make the content at once.
    if (!bitmap || bitmap->hasBits() || !loaded->characterBitmaps ||
        !owner->asyncMessageOwner.getBackgroundWorkManager())
        return false;
    // Both callbacks capture this Loader: the first runs when the pixels are in, the second when
    // the job goes away without having delivered them.
    render::BitmapDecodeJob* job = loaded->characterBitmaps->decoder.startBackgroundDecode(
        *bitmap, [this](render::SBitmapCore&) { onImageDecoded(); }, [this] { decodeJobGone(); });
    if (!job) return false;
    m_decodeJob = job;
    // Script may drop its last reference to the Loader while the job runs; this hold keeps the
    // object alive for the callbacks, which take it over when they run.
    m_decodeHold = std::make_unique<storage::ScriptObjectHold>(this);
    // Set before the job is queued, because the callbacks act only on a load they find in this
    // state.
    m_loadState = kDecodePending;
    Zunder::AsyncJobThread::enqueueForPlayer(job, &owner->asyncMessageOwner);
    return true;
}

void LoaderObject::onImageDecoded() {
    // Moved to a local so the Loader lives until this method returns; `finishData` dispatches
    // events whose listeners may release everything else that refers to it.
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_decodeHold);
    m_decodeJob = nullptr;
    // Another state means the load was given up or replaced while the pixels were being made, and
    // its content is no longer wanted.
    if (m_loadState != kDecodePending) return;
    // Puts the load back where the decode interrupted it, so that `onContentInit` sees an ended
    // stream and goes on to "complete". Passing false keeps `finishData` from trying to start a
    // decode again.
    m_loadState = kStreamEnded;
    finishData(false);
}

// Ends a decode that brought no pixels: the load goes idle without an event and without content.
// The local hold again keeps the Loader until the state is written.
void LoaderObject::decodeJobGone() {
    const std::unique_ptr<storage::ScriptObjectHold> hold = std::move(m_decodeHold);
    m_decodeJob = nullptr;
    if (m_loadState == kDecodePending) m_loadState = kIdle;
}

void LoaderObject::cancelImageDecode() {
    render::BitmapDecodeJob* job = m_decodeJob;
    if (!job) return;
    // The member is cleared first, so a nested call finds no job and returns. The hold is dropped
    // only after `abandon`, since until then the job's callbacks may still need this object.
    m_decodeJob = nullptr;
    job->abandon();
    if (m_loadState == kDecodePending) m_loadState = kIdle;
    m_decodeHold.reset();
}

int32_t LoaderObject::effectiveVersion() const {
    return player() ? player()->getEffectiveSwfVersion() : 0;
}

// From version 11 on a Loader cannot be the requested parent of the content; older players do not
// check, and they also do not use the parent.
void LoaderObject::checkRequestedContentParent(ScriptObject* parent) {
    if (parent && effectiveVersion() >= 11 && dynamic_cast<LoaderObject*>(parent))
        toplevel()->throwIllegalOperationError(
            PlayerErrorId::ParameterCannotBeLoader,
            core()->newConstantStringLatin1("LoaderContext.requestedContentParent"));
}

// Must run after the LoaderInfo's reset, which forgets the context parameters. Before version 11,
// or when the value is no object, nothing is stored and no error is raised.
void LoaderObject::setContextParameters(Atom parameters) {
    if (!isObjectAtom(parameters) || effectiveVersion() < 11) return;
    ScriptObject* object = atomObject(parameters);
    // Walks the enumerable properties; index 0 both starts and ends the walk. All values are
    // checked before the object is stored, so {a: "1", b: 2} raises an error at b and leaves no
    // parameters set.
    for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        if (!isStringAtom(object->nextValue(index)))
            toplevel()->throwIllegalOperationError(
                PlayerErrorId::ParameterNotStringValued,
                core()->newConstantStringLatin1("LoaderContext.parameters"));
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->setContextParameters(object);
}

// A given domain must belong to the same security domain as the caller. A null domain passes here,
// as does a call without a caller.
void LoaderObject::checkApplicationDomain(ScriptObject* domain, const coreplayer::SecurityContext* caller) {
    auto* given = static_cast<ApplicationDomainObject*>(domain);
    if (given && caller && given->securityDomain() != caller->exactDomain)
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(PlayerErrorId::ApplicationDomainDisallowed);
}

// The caller's current domain, as `ApplicationDomain.currentDomain` would make it, and the
// given one must name one security domain, environment and toplevel.
void LoaderObject::checkSingleDomain(ScriptObject* domain) {
    auto* given = static_cast<ApplicationDomainObject*>(domain);
    auto* domainClass = static_cast<ApplicationDomainClass*>(
        apiClass(toplevel(), Api::vantor_system_ApplicationDomain::classIndex));
    // Without a given domain there is nothing to compare, so the load goes on.
    if (!given || !domainClass) return;
    const ApplicationDomainObject* current = domainClass->get_currentDomain();
    if (current->securityDomain() != given->securityDomain() || current->domainEnv() != given->domainEnv() ||
        current->owningToplevel() != given->owningToplevel())
        toplevel()->throwIllegalOperationError(PlayerErrorId::MultipleApplicationDomains);
}

// Looks only at the path, ignoring case: "movies/Intro.SWF?v=2" is cut to "movies/Intro.SWF" and
// matches, while "get?file=a.swf" is cut to "get" and does not. Paths shorter than four characters
// are rejected first, which keeps the `substr` offset from wrapping below zero.
bool LoaderObject::namesSwfFile(const std::string& url) {
    const std::string path = url.substr(0, url.find_first_of("?#"));
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    // The lambda takes an unsigned char because `tolower` is undefined for negative values, which
    // bytes above 127 would be as a signed char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".swf";
}

// The security domain counts only for remote code and only as its own. The caller's
// allowCodeImport counts with or without one: a movie with code whose import the caller
// refused ends its load with "securityError" 3226.
void LoaderObject::_load(ScriptObject* requestObject, bool checkPolicyFile, ScriptObject* applicationDomain,
                         ScriptObject* securityDomain, ScriptObject* requestedContentParent, Atom parameters,
                         double deblockingFilter, bool allowCodeImport, String* imageDecodingPolicy) {
    if (!requestObject)
        toplevel()->throwTypeError(PlayerErrorId::NullParameter, core()->newConstantStringLatin1("request"));
    auto* request = static_cast<URLRequestObject*>(requestObject);
    if (request->digest()) toplevel()->throwIOError(PlayerErrorId::DigestNotSupported);
    cancelImageDecode();
    // This check and the next raise their errors before the LoaderInfo is reset and the old
    // content removed, so a refused policy name or parent leaves what is shown in place.
    checkDecodingPolicy(imageDecodingPolicy);
    checkRequestedContentParent(requestedContentParent);
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    setContextParameters(parameters);
    // Dispatches "unload" for the old content, so script can run here, after the LoaderInfo has
    // already been reset.
    removeContent();
    cancelStream();
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    coreplayer::CorePlayer* owner = player();
    if (!caller || !owner) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    // A relative request URL is resolved against the URL of the calling code, not that of the
    // Loader's creator.
    const net::UrlResolution base(caller->url);
    const net::UrlResolution resolved(request->urlForLoad(), &base);
    const std::string url = resolved.url();
    checkScriptLoadUrl(playerToplevel, *owner, *caller, url, net::UrlAccessMode::ContentLoad, "Loader.load");
    m_isBytesLoad = false;
    m_loadCaller = caller;
    m_allowCodeImport = allowCodeImport;
    m_securityDomain = nullptr;
    m_applicationDomain = nullptr;
    // Cleared for each load; left set, it would make `loadFailed` swallow the IOError of this one.
    m_securityErrorReported = false;
    checkApplicationDomain(applicationDomain, caller);
    if (auto* given = static_cast<SecurityDomainObject*>(securityDomain)) {
        if (caller->sandboxType != coreplayer::SecurityContext::kRemote)
            playerToplevel->throwSecurityError(PlayerErrorId::LocalSecurityDomainRefused,
                                               newString(caller->url), newString(url));
        if (given->domain() != caller->exactDomain)
            playerToplevel->throwSecurityError(PlayerErrorId::SecurityDomainDisallowed);
        m_securityDomain = given;
    }
    m_isSwfReload = false;
    // From version 19 on a URL whose path ends in ".swf" is registered with the Loader class, and
    // the movie reads the answer through `reloadRequested`. Such a load also has to stay within
    // one application domain, which is checked before the URL is registered.
    if (effectiveVersion() >= 19 && namesSwfFile(url)) {
        checkSingleDomain(applicationDomain);
        if (auto* loaderClass =
                dynamic_cast<LoaderClass*>(apiClass(toplevel(), Api::vantor_display_Loader::classIndex)))
            m_isSwfReload = loaderClass->registerSwfUrl(url);
    }
    m_applicationDomain = applicationDomain;
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->setApplicationDomain(applicationDomain);
    // A URL load has no bytes caller; clearing it keeps that of an earlier loadBytes from staying
    // on.
    m_bytesCaller = nullptr;
    ScriptPlayer* loaded = createMovie(url);
    if (!loaded) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    m_requestedContentParent = effectiveVersion() > 10 ? requestedContentParent : nullptr;
    // Negative means no status yet, and `dispatchHttpStatus` sends nothing while it is so.
    m_httpStatus = -1;
    m_requestUrlText.clear();
    m_finalUrlText.clear();
    m_streamLoader = LoaderStreamLoader::open(*owner, *this, url,
                                              scriptTransferRequest(*request, *owner, resolved, caller),
                                              caller, !checkPolicyFile);
    if (!m_streamLoader) {
        // The movie was made before the stream, so it has to be given up here before the error
        // leaves the method.
        releaseMovie();
        toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    }
    m_loadState = kStreaming;
    m_bytesLoaded = m_bytesTotal = 0;
    m_deblockingFilter = deblockingFilter;
    m_requestUrl = url;
    // Comes last because with checkPolicyFile it takes the operation's id from the stream opened
    // above.
    decideContentAccess(checkPolicyFile, *caller, url);
}

// With checkPolicyFile the transfer waits for the policy files' verdict on the content's
// data; the verdict finds the load through its stream's id, so one for a load that has
// gone does nothing. Without it the verdict is what the files answer now.
void LoaderObject::decideContentAccess(bool checkPolicyFile, const coreplayer::SecurityContext& caller,
                                       const std::string& url) {
    auto check = std::make_unique<net::UrlPolicyCheck>();
    check->requesterUrl = caller.url;
    check->requesterSandbox = caller.sandboxType;
    check->targetUrl = url;
    net::PolicyFileManager* manager = player() ? player()->policyFileManager() : nullptr;
    // Without a policy file manager the immediate verdict is that a policy file is required; the
    // transfer itself goes on either way.
    if (!checkPolicyFile) {
        m_contentAccess = manager ? net::VantorSecurity::checkRequestNow(std::move(check), *manager)
                                  : uint32_t(net::kAccessPolicyFileRequired);
        return;
    }
    m_contentAccess = 0;
    net::URLStream* stream = m_streamLoader->stream();
    Zunder::ASyncManager& operations = stream->registry();
    const int64_t operationId = stream->id();
    // Captures the registry and the id instead of this Loader, since the verdict may come after
    // the load or the Loader is gone. A stream found under the id must also have a
    // LoaderStreamLoader as its callback before it is told.
    check->callback = [&operations, operationId](bool allowed) {
        auto* running = static_cast<net::URLStream*>(operations.findById(operationId));
        auto* loader = running ? dynamic_cast<LoaderStreamLoader*>(running->callback()) : nullptr;
        if (loader) loader->policyCheckDone(allowed);
    };
    // With nobody to ask, the same callback runs at once with a refusal, so the waiting transfer
    // still gets an answer.
    if (!manager) return check->callback(false);
    net::VantorSecurity::checkRequest(std::move(check), *manager);
}

void LoaderObject::policyCheckDone(bool allowed) {
    m_contentAccess = allowed ? net::kAccessAllowed : net::kAccessNoPolicyFileGranted;
}

void LoaderObject::cancelStream() {
    LoaderStreamLoader* running = m_streamLoader;
    if (!running) return;
    // Status and URLs are copied out while the stream is still reachable; `dispatchHttpStatus` can
    // then report them after `m_streamLoader` has been cleared.
    takeStreamStatus(*running);
    m_streamLoader = nullptr;
    running->detach();
}

// Compared by identity, so a loader of an earlier load that goes late does not clear the pointer
// to the current one.
void LoaderObject::loaderGone(const net::URLStreamCallback* loader) {
    if (m_streamLoader == loader) m_streamLoader = nullptr;
}

void LoaderObject::takeStreamStatus(LoaderStreamLoader& loader) {
    net::URLStream* stream = loader.stream();
    if (!stream) return;
    m_httpStatus = stream->httpStatus;
    m_requestUrlText = stream->url();
    m_finalUrlText = stream->currentUrl();
}

// Takes fresh values while a stream loader is attached and otherwise uses those kept by the last
// `takeStreamStatus`.
void LoaderObject::dispatchHttpStatus() {
    if (m_streamLoader) takeStreamStatus(*m_streamLoader);
    if (m_httpStatus < 0) return;
    if (LoaderInfoObject* info = get_contentLoaderInfo())
        info->dispatchLoadHttpStatus(m_httpStatus, newString(m_requestUrlText), newString(m_finalUrlText));
}

void LoaderObject::streamOpened() {
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadEvent("open");
}

void LoaderObject::streamSized(int64_t length) {
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    // Script sees 32-bit sizes, so a larger length is capped: 5000000000 is reported as
    // 4294967295.
    m_bytesTotal = uint32_t(std::min<int64_t>(length, UINT32_MAX));
    loaded->setBytesTotal(m_bytesTotal);
    dispatchProgress();
}

// Takes one piece of data, from the network or from a file promise. Pieces that arrive without a
// movie are dropped and not counted.
void LoaderObject::streamData(const uint8_t* bytes, int32_t count) {
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    m_receivedBytes.insert(m_receivedBytes.end(), bytes, bytes + count);
    loaded->onStreamData(bytes, count);
    // Parsing the piece can end the load, for instance through `refuseCodeImport`, which releases
    // the movie. The count and the progress event would then belong to no load or to a different
    // one.
    if (movie() != loaded) return;
    // Added in 64 bits and capped, so the count cannot wrap: 4294967290 plus 10 gives 4294967295
    // instead of 4.
    m_bytesLoaded = uint32_t(std::min<uint64_t>(uint64_t(m_bytesLoaded) + uint32_t(count), UINT32_MAX));
    dispatchProgress();
}

// Closes the movie's data, for a URL load and for a file promise alike. `onStreamComplete` then
// either finishes a load whose content is already initialised or marks the stream as ended.
void LoaderObject::streamCompleted() {
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    loaded->onStreamComplete();
    loaded->onLoadDone(true, player() ? player()->getEffectiveSwfVersion() : 0);
    onStreamComplete();
    // The state is still `kStreamEnded` only if the content has yet to be made. After "complete"
    // it is idle, and a listener may have replaced the movie, so both are checked.
    if (movie() == loaded && m_loadState == kStreamEnded) finishData();
}

// A stream that opened and then broke off is a load that never completed; one that never opened is
// reported as a URL not found.
void LoaderObject::streamFailed(bool opened) {
    loadFailed(opened ? PlayerErrorId::LoadNeverCompleted : PlayerErrorId::UrlNotFound);
}

void LoaderObject::streamRefused(int32_t errorId, const std::string& callerUrl, const std::string& url) {
    // Sent here because `failWithSecurityError` does not send the HTTP status itself.
    dispatchHttpStatus();
    failWithSecurityError(errorId, callerUrl, url);
}

// Makes the content, unless a background decode starts first; in that case `onImageDecoded` comes
// back here with false once the pixels are ready. Content that cannot be made ends the load with
// an unknown content type.
void LoaderObject::finishData(bool mayDecodeFirst) {
    if (mayDecodeFirst && startImageDecode()) return;
    if (!attachContent()) {
        loadFailed(PlayerErrorId::UnknownContentType);
        return;
    }
    onContentInit();
}

// The script half passes the context's fields; a bytes load takes no security domain,
// no policy file check, and its content runs with the caller's context, in a domain of
// the caller's security domain.
void LoaderObject::_loadBytes(ScriptObject* bytes, bool checkPolicyFile, ScriptObject* applicationDomain,
                              ScriptObject* securityDomain, ScriptObject* requestedContentParent,
                              Atom parameters, double deblockingFilter, bool allowCodeImport,
                              String* imageDecodingPolicy) {
    LoaderInfoObject* info = get_contentLoaderInfo();
    // In contrast to `_load`, the reset comes before the argument checks, so a null or shareable
    // ByteArray raises its error with the LoaderInfo already emptied.
    if (info) info->reset();
    setContextParameters(parameters);
    m_bytesLoaded = m_bytesTotal = 0;
    if (!bytes)
        toplevel()->throwTypeError(PlayerErrorId::NullParameter, core()->newConstantStringLatin1("bytes"));
    auto* byteArray = static_cast<ByteArrayObject*>(bytes);
    if (byteArray->get_shareable()) toplevel()->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
    cancelImageDecode();
    checkDecodingPolicy(imageDecodingPolicy);
    removeContent();
    cancelStream();
    // Read only after `removeContent`, whose "unload" listeners may have changed the ByteArray.
    const uint32_t length = byteArray->get_length();
    if (length == 0) toplevel()->throwArgumentError(PlayerErrorId::LoadBytesEmpty);
    checkRequestedContentParent(requestedContentParent);
    const uint8_t* head = byteArray->byteArray().readableArray();
    // Recognises a movie by the signatures FWS, CWS and ZWS followed by a non-zero version byte.
    // The length test comes first so that the four bytes can be read. An image fails the test and
    // skips the single-domain check.
    const bool sniffedSwf = length >= 4 && (head[0] == 'F' || head[0] == 'C' || head[0] == 'Z') &&
                            head[1] == 'W' && head[2] == 'S' && head[3] != 0;
    if (sniffedSwf && effectiveVersion() >= 19) checkSingleDomain(applicationDomain);
    ScriptPlayer* loaded =
        setupBytesLoad(checkPolicyFile, applicationDomain, securityDomain, allowCodeImport, deblockingFilter);
    if (!loaded) return;
    m_contentAccess = net::kAccessAllowed;
    m_requestedContentParent = effectiveVersion() >= 11 ? requestedContentParent : nullptr;
    const int32_t version = player() ? player()->getEffectiveSwfVersion() : 0;
    // The bytes are copied first: a listener may change the ByteArray while they flow.
    const std::vector<uint8_t> data(byteArray->byteArray().readableArray(),
                                    byteArray->byteArray().readableArray() + length);
    loaded->setBytesTotal(length);
    m_bytesTotal = length;
    // A first progress event with 0 bytes of the full length, sent before any byte reaches the
    // movie; the second one below reports length of length.
    dispatchProgress();
    if (movie() != loaded) return;
    // Has to follow `setupBytesLoad`, because `createMovie` clears the received bytes.
    m_receivedBytes = data;
    loaded->onStreamData(data.data(), int32_t(data.size()));
    m_bytesLoaded = length;
    dispatchProgress();
    if (movie() != loaded) return;
    loaded->onStreamComplete();
    loaded->onLoadDone(true, version);
    onStreamComplete();
    if (movie() == loaded && m_loadState == kStreamEnded) finishData();
}

// The checks and fields that loadBytes and a file promise share. It ends by making the movie and
// answers null when there is no player or the root cannot be placed.
ScriptPlayer* LoaderObject::setupBytesLoad(bool checkPolicyFile, ScriptObject* applicationDomain,
                                           ScriptObject* securityDomain, bool allowCodeImport,
                                           double deblockingFilter) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    m_isBytesLoad = true;
    m_allowCodeImport = allowCodeImport;
    m_deblockingFilter = deblockingFilter;
    if (securityDomain)
        toplevel()->throwIllegalOperationError(
            PlayerErrorId::ParameterMustBeNull,
            core()->newConstantStringLatin1("LoaderContext.securityDomain"));
    if (checkPolicyFile)
        toplevel()->throwIllegalOperationError(
            PlayerErrorId::ParameterMustBeFalse,
            core()->newConstantStringLatin1("LoaderContext.checkPolicyFile"));
    if (!applicationDomain) toplevel()->throwArgumentError(ErrorId::NullArgument);
    const coreplayer::SecurityContext* domainContent =
        static_cast<ApplicationDomainObject*>(applicationDomain)->contentContext();
    // A domain that has no content yet has no context to compare and is accepted; `attachContent`
    // ties it to the first content loaded into it.
    if (domainContent && caller && domainContent->exactDomain != caller->exactDomain)
        playerToplevel->throwSecurityError(PlayerErrorId::ApplicationDomainDisallowed);
    m_applicationDomain = applicationDomain;
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->setApplicationDomain(applicationDomain);
    m_securityErrorReported = false;
    m_securityDomain = nullptr;
    m_isSwfReload = false;
    m_bytesCaller = caller;
    m_loadCaller = caller;
    // Bytes have no URL of their own: an empty text makes `loadFailed` report none, and the movie
    // takes the caller's URL.
    m_requestUrl.clear();
    return createMovie(caller ? caller->url : std::string());
}

void LoaderObject::_loadFilePromiseStart(bool checkPolicyFile, ScriptObject* applicationDomain,
                                         ScriptObject* securityDomain, ScriptObject* requestedContentParent,
                                         Atom parameters, double deblockingFilter, bool allowCodeImport) {
    cancelImageDecode();
    m_decodeOnLoad = false;
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    setContextParameters(parameters);
    m_bytesLoaded = m_bytesTotal = 0;
    removeContent();
    // A URL load still running would feed its bytes into the promise's movie.
    cancelStream();
    checkRequestedContentParent(requestedContentParent);
    // Cleared until the setup has succeeded, so when it raises an error, later pieces of the
    // promise are ignored.
    m_promiseLoading = false;
    if (!setupBytesLoad(checkPolicyFile, applicationDomain, securityDomain, allowCodeImport,
                        deblockingFilter))
        return;
    m_contentAccess = net::kAccessAllowed;
    m_promiseLoading = true;
    m_requestedContentParent = effectiveVersion() >= 11 ? requestedContentParent : nullptr;
    // "open" goes out last, when the movie and the flag are set, so a listener that already
    // delivers data finds the load ready for it.
    streamOpened();
}

// The bytes are copied before they flow, since a listener of "progress" may change the
// ByteArray; the array is emptied once they are in.
void LoaderObject::_promiseLoadProgress(ScriptObject* bytes) {
    if (!bytes)
        toplevel()->throwTypeError(PlayerErrorId::NullParameter, core()->newConstantStringLatin1("bytes"));
    auto* byteArray = static_cast<ByteArrayObject*>(bytes);
    const uint32_t length = byteArray->get_length();
    // Pieces outside a running promise load, and empty ones, are ignored, and the array is left as
    // it is.
    if (!m_promiseLoading || length == 0) return;
    // The caller is taken anew with each piece, so `bytesContext` follows the code that delivered
    // the latest bytes.
    if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()))
        m_bytesCaller = playerToplevel->getCallerSecurityContext();
    const uint8_t* start = byteArray->byteArray().readableArray();
    const std::vector<uint8_t> data(start, start + length);
    // Emptied before the copy flows on, so that whatever a "progress" listener writes into the
    // array is not wiped.
    byteArray->clear();
    streamData(data.data(), int32_t(data.size()));
}

void LoaderObject::_promiseLoadCompleted() {
    endPromiseData();
}

void LoaderObject::_promiseLoadClose() {
    endPromiseData();
}

void LoaderObject::endPromiseData() {
    if (!m_promiseLoading) return;
    // Cleared first, so a close after completion, or a call made by a listener during
    // `streamCompleted`, does nothing.
    m_promiseLoading = false;
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    // A promise does not tell its size ahead, so the total becomes what arrived: pieces of 100 and
    // 50 bytes end as 150 of 150.
    m_bytesTotal = m_bytesLoaded;
    loaded->setBytesTotal(m_bytesLoaded);
    streamCompleted();
}

void LoaderObject::_dispatchIOErrorEvent(int32_t errorID) {
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadIOError(errorID, nullptr);
    m_promiseLoading = false;
}

// Drops the content and the movie along with the received bytes. With the movie gone, data that a
// stream still delivers is discarded by `streamData`.
void LoaderObject::_unload(bool stop, bool gc) {
    cancelImageDecode();
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    removeContent(stop, gc);
    m_loadState = kIdle;
    releaseMovie();
    m_receivedBytes.clear();
    m_promiseLoading = false;
}

// Stops the transfer but does not remove content that is already there. With neither a stream nor
// a promise running it raises the stream error.
void LoaderObject::_close() {
    cancelImageDecode();
    if (!m_streamLoader && !m_promiseLoading) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    cancelStream();
    m_promiseLoading = false;
}

// Makes the empty movie that a load fills, with a root node that has no parent. The load's kind
// and its security domain must be set before the call, because the security mode is derived from
// them here.
ScriptPlayer* LoaderObject::createMovie(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return nullptr;
    releaseMovie();
    m_receivedBytes.clear();
    ScriptPlayer* made = ScriptPlayer::create(owner);
    made->url = url;
    made->hasLoader = true;
    // Mode 2 is a bytes load, which wins over the others, 1 a URL load with a security domain
    // given, and 0 a URL load without one.
    made->securityMode = m_isBytesLoad ? 2 : (m_securityDomain ? 1 : 0);
    made->setLoaderInfo(m_movieSide);
    made->setDisplayList(sobject() ? sobject()->getDisplayList() : nullptr);
    coreplayer::SCharacter* character = made->createCharacter(coreplayer::CharacterId::ScriptCreatedClip);
    // `stopContentTree` recognises the root of a loaded movie by this type.
    character->type = coreplayer::CharacterType::LoadedContentHolder;
    coreplayer::PlaceInfo place;
    place.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    place.character = character;
    place.matrix.setIdentity(owner);
    coreplayer::SObject* root = owner->placeObject(nullptr, place);
    if (!root) {
        made->destroy(false);
        return nullptr;
    }
    made->rootObject = root;
    made->flags |= coreplayer::ScriptThread::kOwnsDisplayObject;
    root->setTimeline(made);
    m_movieHandle = made->getHandle();
    // The Loader's own count on the handle, which `releaseMovie` gives back.
    m_movieHandle->retain();
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->setMovieHandle(m_movieHandle);
    return made;
}

// An image's movie places its decoded pixels on its root; the content is a Bitmap whose
// BitmapData shows those same pixels. Null when the movie placed none.
DisplayObject* LoaderObject::imageContent(ScriptPlayer& loaded) {
    // Takes the first child of the root that displays a bitmap and ignores any further ones.
    for (coreplayer::SObject* node = loaded.rootObject->firstChild; node; node = node->nextSibling) {
        coreplayer::SCharacter* character = node->character;
        if (!character || !character->bitmapDisplay) continue;
        Toplevel* top = toplevel();
        BitmapDataObject* pixels =
            BitmapDataObject::createForCore(top, character->bitmapDisplay->sharedCore());
        return static_cast<DisplayObject*>(constructBlockClass(
            top, ClassBlock::Api, Api::vantor_display_Bitmap::classIndex, {pixels->toAtom()}));
    }
    return nullptr;
}

// A movie whose scripts are of the older generation is an AVM1Movie over its root.
DisplayObject* LoaderObject::legacyContent(ScriptPlayer& loaded) {
    // A root that already has its script object keeps it, so one root does not get two AVM1Movie
    // objects.
    if (DisplayObject* existing = loaded.rootObject->getScriptObject()) return existing;
    auto* movieClass =
        static_cast<AVM1MovieClass*>(apiClass(toplevel(), Api::vantor_display_AVM1Movie::classIndex));
    return movieClass ? movieClass->createForNode(loaded.rootObject) : nullptr;
}

namespace {

// A Loader that shows an image of a text field's HTML is a child of the field's node:
// the field takes the content's size for an image the tag gave none, and scales the
// Loader to the size it gave.
void tellTextFieldOfContent(coreplayer::SObject* node, const ScriptPlayer& loaded) {
    coreplayer::SObject* fieldNode = node ? node->parent.get() : nullptr;
    textclassic::RichEdit* field = fieldNode ? fieldNode->richEdit() : nullptr;
    if (!field || field->imageTags().empty() || !loaded.frameHeaderKnown) return;
    const Zunder::SRECT frame = loaded.frameRect;
    // The frame is in twips and the field wants whole pixels: with 20 twips to a pixel, an xmin of
    // 0 and an xmax of 11000 give 550, and a fraction is dropped. Widening to 64 bits keeps the
    // subtraction from overflowing at extreme coordinates.
    field->onImageLoaded(*node, int32_t((int64_t(frame.xmax) - frame.xmin) / coreplayer::kTwipsPerPixel),
                         int32_t((int64_t(frame.ymax) - frame.ymin) / coreplayer::kTwipsPerPixel));
}

}  // namespace

// A movie shows its first frame, an image the frame written around it; the content is
// the root's script object, the movie's own class's when its code binds one to the
// root, a MovieClip otherwise, or the AVM1Movie of a movie of the older generation.
bool LoaderObject::attachContent() {
    ScriptPlayer* loaded = movie();
    if (!loaded || !loaded->rootObject) return false;
    const bool known = loaded->contentKind == ScriptPlayer::kMovieContent ||
                       (loaded->contentKind & ScriptPlayer::kImageContent);
    if (!known || !loaded->keepsArrivedData() || loaded->framesLoaded < 0) return false;
    // Shows the first frame, which puts an image's bitmap on the root, where `imageContent` looks
    // for it. The movie is checked again afterwards, as it may have gone in this step.
    loaded->seekFrame(0, false);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    ClassClosure* fallback = apiClass(toplevel(), Api::vantor_display_MovieClip::classIndex);
    if (!playerCore || !fallback || movie() != loaded || !loaded->rootObject) return false;
    const bool image = loaded->contentKind & ScriptPlayer::kImageContent;
    DisplayObject* made = image           ? imageContent(*loaded)
                          : loaded->isAS3 ? playerCore->constructLoadedRoot(loaded->rootObject, fallback)
                                          : legacyContent(*loaded);
    // Constructing the content can run the movie's own code, which may unload it; an object made
    // for a movie that is no longer current is discarded.
    if (!made || movie() != loaded) return false;
    if (loaded->securityContext) made->setSecurityContext(loaded->securityContext);
    // An image's movie may have no context of its own. Its content then gets a media context for
    // its URL, without which `get_content` would answer null.
    if (!made->securityContext() && image && player())
        made->setSecurityContext(
            player()->securityContexts.getMediaContext(loaded->url, loaded->getSwfVersion()));
    // The first content loaded into a domain gives it its context, and later bytes loads that name
    // this domain are checked against it.
    if (auto* domain = static_cast<ApplicationDomainObject*>(m_applicationDomain.get()))
        if (!domain->contentContext()) domain->setContentContext(made->securityContext());
    removeContent();
    m_content = made;
    placeContent(made);
    tellTextFieldOfContent(sobject(), *loaded);
    return true;
}

// The parent's own addChild runs (a script subclass's override included) under the
// running code, or the code of the movie that owns this Loader's node when none runs.
void LoaderObject::placeContent(DisplayObject* made) {
    auto* parent = static_cast<DisplayObject*>(m_requestedContentParent.get());
    if (!parent || effectiveVersion() < 11) {
        // The qualified call goes straight to ContainerObject's version, past an override in the
        // Loader or in a script subclass.
        ContainerObject::addChild(made);
        return;
    }
    LoaderInfoObject* info = get_contentLoaderInfo();
    // A script error of placing the content leaves it with this Loader and reports the
    // error as an asynchronous one.
    auto placeAfterError = [&](ExceptionFrame& guard, const ScriptThrow& thrown) {
        guard.beginCatch(thrown);
        // Only content that has no parent is added here: if the requested parent took it before
        // its addChild threw, it stays there.
        if (made->sobject() && !made->sobject()->parent) ContainerObject::addChild(made);
        if (info)
            info->dispatchLoadAsyncError(
                PlayerErrorId::LoaderCallThrew, core()->newConstantStringLatin1("addChild"),
                core()->currentException ? core()->currentException->atom : kUndefinedAtom);
    };
    if (dynamic_cast<AVM1MovieObject*>(made)) {
        ExceptionFrame guard(core());
        try {
            // Content of the older generation may not go to another parent. The error is raised
            // and caught on the spot so that a real exception object exists for the asynchronous
            // error event.
            toplevel()->throwArgumentError(PlayerErrorId::LegacyContentMoveRefused);
        } catch (const ScriptThrow& thrown) {
            placeAfterError(guard, thrown);
        }
        return;
    }
    coreplayer::SecurityContext* parentContext = parent->securityContext();
    coreplayer::SecurityContext* contentContext = made->securityContext();
    if (!parentContext || !contentContext) return;
    // The requested parent must be allowed to reach the content. If it is not, the content stays
    // with this Loader and a "securityError" names both URLs.
    if (parentContext != contentContext &&
        net::checkContentAccess(parentContext, contentContext,
                                player() ? player()->policyFileManager() : nullptr) != net::kAccessAllowed) {
        ContainerObject::addChild(made);
        if (info)
            info->dispatchLoadSecurityError(
                PlayerErrorId::SecuritySandboxViolation,
                core()->newConstantStringLatin1("LoaderContext.requestedContentParent"),
                newString(parentContext->url), newString(contentContext->url));
        return;
    }
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    std::optional<MethodFrameScope> frame;
    // A load that ends from the network has no script running, and the call below needs a code
    // context. The optional keeps the pushed frame alive until the method returns; without an
    // owning movie's context the call is not made.
    if (!core()->codeContext()) {
        ScriptPlayer* owning = sobject() && sobject()->timeline ? sobject()->timeline->movie.get() : nullptr;
        coreplayer::PlayerToplevel* owningToplevel =
            playerCore && owning ? playerCore->playerToplevelForMovie(owning) : nullptr;
        coreplayer::PlayerCodeContext* code = owningToplevel ? owningToplevel->getCodeContext() : nullptr;
        if (!code) return;
        frame.emplace(core(), code);
    }
    ExceptionFrame guard(core());
    try {
        const Multiname name(core()->publicNamespace, core()->internStringLatin1("addChild"));
        // The first atom is the receiver and the second the argument, so the count passed below is
        // 1.
        Atom arguments[] = {parent->toAtom(), made->toAtom()};
        toplevel()->callproperty(parent->toAtom(), &name, 1, arguments, parent->vtable());
    } catch (const ScriptThrow& thrown) {
        placeAfterError(guard, thrown);
    }
}

void LoaderObject::removeContent(bool stop, bool gc) {
    DisplayObject* old = content();
    if (!old) return;
    // Cleared before "unload" is dispatched, so a listener already sees no content and a nested
    // removal returns at once.
    m_content = nullptr;
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadEvent("unload");
    if (stop && old->sobject()) {
        stopContentTree(old->sobject(), nullptr);
        // Only asks for a collection, and only when the content is also being stopped; nothing is
        // collected inside this call.
        if (gc) core()->gc->policy().collectionRequested = true;
    }
    // Content that sits under another parent, such as a requested one, is not taken out of that
    // parent.
    if (old->sobject() && sobject() && old->sobject()->parent == sobject()) ContainerObject::removeChild(old);
}

// The loaded-content holder names its own movie; any other node belongs to the movie met
// above it, or to its timeline's when none was.
void LoaderObject::stopContentTree(coreplayer::SObject* node, ScriptPlayer* current) {
    node->freeCache();
    coreplayer::ScriptThread* timeline = node->timeline.get();
    if (timeline) timeline->stop();
    ScriptPlayer* owning = timeline ? timeline->movie.get() : nullptr;
    const bool holder =
        node->character && node->character->type == coreplayer::CharacterType::LoadedContentHolder;
    // Below the root of movie A a plain clip counts as A's, and a nested holder switches to its
    // own movie B. `current` is passed by value, so B applies to that subtree only and the
    // siblings still count as A's.
    ScriptPlayer* nodeMovie = holder ? owning : (current ? current : owning);
    if (nodeMovie && nodeMovie != current) {
        stopMovie(nodeMovie);
        current = nodeMovie;
    }
    for (coreplayer::SObject* child = node->firstChild; child; child = child->nextSibling)
        stopContentTree(child, current);
}

// Ends what a movie keeps running outside the display list: the player's hold on it, its listeners
// on the stage and its open network operations.
void LoaderObject::stopMovie(ScriptPlayer* loaded) {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return;
    owner->releaseMovie(loaded);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (auto* stage = playerCore ? dynamic_cast<EventDispatcherObject*>(playerCore->stage()) : nullptr)
        stage->removeMovieListeners(loaded);
    // The network work of the movie's code: its URL loads (URLStream, URLLoader, Loader,
    // Sound, NetStream) and its sockets.
    if (coreplayer::CoreGlobals* process = owner->globals(); process && process->asyncManager)
        process->asyncManager->closeOperationsOf(loaded, true);
}

// A bytes load's stream ends before its content is made; a URL load's may end after.
void LoaderObject::onStreamComplete() {
    if (m_loadState != kInitDispatched) {
        m_loadState = kStreamEnded;
        return;
    }
    // The load is idle before the last events go out, so a listener of "complete" can start the
    // next load without its state being overwritten here.
    m_loadState = kIdle;
    dispatchHttpStatus();
    m_requestedContentParent = nullptr;
    LoaderInfoObject* info = get_contentLoaderInfo();
    if (!info) return;
    info->dispatchLoadEvent("complete");
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->broadcastAllComplete(info);
}

void LoaderObject::onContentInit() {
    // Dispatches "init", whose listeners may unload. The state is therefore read afterwards:
    // `_unload` sets it to idle, neither branch applies, and no "complete" follows.
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->markReady();
    if (m_loadState == kStreamEnded) {
        // Marks the content's half as done, so that `onStreamComplete` now takes its second path
        // and dispatches "complete". While the stream is still running only the mark is set, and
        // the stream's end does the rest.
        m_loadState = kInitDispatched;
        onStreamComplete();
    } else if (m_loadState == kStreaming) {
        m_loadState = kInitDispatched;
    }
}

void LoaderObject::dispatchProgress() {
    if (LoaderInfoObject* info = get_contentLoaderInfo())
        info->dispatchLoadProgress(m_bytesLoaded, m_bytesTotal);
}

void LoaderObject::loadFailed(int32_t errorId) {
    m_loadState = kIdle;
    // A load reports one failure: after a security error the IOError that may follow is left out,
    // and the flag is cleared again for the next load.
    if (!m_securityErrorReported) {
        dispatchHttpStatus();
        if (LoaderInfoObject* info = get_contentLoaderInfo())
            info->dispatchLoadIOError(errorId, m_requestUrl.empty() ? nullptr : newString(m_requestUrl));
    }
    m_securityErrorReported = false;
    m_requestedContentParent = nullptr;
    releaseMovie();
}

void LoaderObject::failWithSecurityError(int32_t errorId, const std::string& first,
                                         const std::string& second) {
    m_loadState = kIdle;
    m_securityErrorReported = true;
    m_requestedContentParent = nullptr;
    // Released before the event, which comes last, so a listener can start a new load without its
    // movie being released here.
    releaseMovie();
    if (LoaderInfoObject* info = get_contentLoaderInfo())
        info->dispatchLoadSecurityError(errorId, newString(first), newString(second));
}

// A bytes load raises the refusal to its caller; a URL load ends with the event, its
// transfer stopped.
void LoaderObject::refuseCodeImport() {
    if (m_isBytesLoad) {
        // Both fields are set before the throw because nothing after it runs; the flag keeps a
        // later `loadFailed` from adding an IOError to the refusal.
        m_loadState = kIdle;
        m_securityErrorReported = true;
        // Players of a script API before version 8 name the refusal after loadBytes.
        const bool olderApi = player() && player()->apiVersion < kFirstApiVersionNamingCodeImport;
        // With script API version 7 the error names loadBytes; from version 8 on it names the
        // refused code import.
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(olderApi ? PlayerErrorId::LoadBytesCodeRefused
                                          : PlayerErrorId::CodeImportRefused);
    }
    cancelStream();
    failWithSecurityError(PlayerErrorId::CodeImportRefused, {}, {});
}

}  // namespace Quenvar
