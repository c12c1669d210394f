#include "api/display/LoaderInfoObject.h"

#include <optional>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderObject.h"
#include "api/net/VantorNetScript.h"
#include "api/system/ApplicationDomainObject.h"
#include "api/system/SandboxBridge.h"
#include "avm1/actions/ActionList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/AccessDecisions.h"
#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {

LoaderInfoObject::LoaderInfoObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

LoaderInfoObject::~LoaderInfoObject() {
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = nullptr;
    m_loader = nullptr;
    m_uncaughtErrorEvents = nullptr;
    m_contextParameters = nullptr;
    m_applicationDomain = nullptr;
    m_bytesCache = nullptr;
}

bool LoaderInfoObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_loader);
    gc->traceObjectPointer(m_uncaughtErrorEvents);
    gc->traceObjectPointer(m_parameters);
    gc->traceObjectPointer(m_contextParameters);
    gc->traceObjectPointer(m_applicationDomain);
    gc->traceObjectPointer(m_bytesCache);
    gc->traceObjectPointer(m_parentSandboxBridge);
    gc->traceObjectPointer(m_childSandboxBridge);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

Atom LoaderInfoObject::_getArgs() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    if (m_contextParameters && owner && owner->getEffectiveSwfVersion() >= 11)
        return m_contextParameters->toAtom();
    if (!m_parameters) {
        const coreplayer::ScriptPlayer* movie = getMovie();
        if (!movie) return kUndefinedAtom;
        ScriptObject* parameters = bodies::newPlainObject(toplevel());
        AvmCore* vm = core();
        for (const auto& [name, value] : movie->parameters)
            parameters->setAtomProperty(
                stringToAtom(vm->internStringUTF8(reinterpret_cast<const uint8_t*>(name.c_str()), -1)),
                stringToAtom(vm->newStringUTF8FromCString(value.c_str())));
        m_parameters = parameters;
    }
    return m_parameters->toAtom();
}

void LoaderInfoObject::setup(coreplayer::ScriptPlayerHandle* movieHandle, EventDispatcherObject* loader,
                             bool ready) {
    if (movieHandle) movieHandle->retain();
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = movieHandle;
    m_loader = loader;
    m_ready = ready;
    m_uncaughtErrorEvents = nullptr;
    m_parameters = nullptr;
    m_parentSandboxBridge = nullptr;
    m_childSandboxBridge = nullptr;
    m_parentBridgeSetter = m_childBridgeSetter = nullptr;
}

void LoaderInfoObject::reset() {
    setMovieHandle(nullptr);
    m_parameters = nullptr;
    m_contextParameters = nullptr;
    m_applicationDomain = nullptr;
    m_bytesCache = nullptr;
    m_childSandboxBridge = nullptr;
    m_childBridgeSetter = nullptr;
    m_ready = false;
    m_width = m_height = m_frameRate = 0;
    m_swfVersion = m_actionScriptVersion = 0;
    m_contentKind = 0;
}

void LoaderInfoObject::setMovieHandle(coreplayer::ScriptPlayerHandle* movieHandle) {
    if (movieHandle) movieHandle->retain();
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = movieHandle;
}

void LoaderInfoObject::dispatchLoadEvent(const char* type) {
    reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1(type)); });
}

void LoaderInfoObject::dispatchLoadProgress(uint32_t bytesLoaded, uint32_t bytesTotal) {
    reportingErrors([&] {
        dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, bytesLoaded, bytesTotal);
    });
}

void LoaderInfoObject::dispatchLoadIOError(int32_t errorId, String* url) {
    reportingErrors(
        [&] { dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, url); });
}

void LoaderInfoObject::dispatchLoadHttpStatus(int32_t status, String* requestUrl, String* finalUrl) {
    reportingErrors([&] {
        dispatchHttpStatus(core()->internStringLatin1("httpStatus"), false, false, status, requestUrl,
                           finalUrl);
    });
}

void LoaderInfoObject::dispatchLoadSecurityError(int32_t errorId, String* first, String* second,
                                                 String* third) {
    reportingErrors([&] { dispatchSecurityErrorEvent(errorId, first, second, third); });
}

void LoaderInfoObject::dispatchLoadAsyncError(int32_t errorId, String* argument, Atom error) {
    reportingErrors([&] {
        dispatchAsyncErrorEvent(core()->internStringLatin1("asyncError"), false, false, errorId, argument,
                                error);
    });
}

void LoaderInfoObject::markReady() {
    m_ready = true;
    if (!getMovie()) return;
    readContentInfo();
    dispatchPlainEvent(core()->newConstantStringLatin1("init"));
}

// A movie's width and height are its frame's right and bottom edges in whole pixels:
// the left and top edges are not taken off.
void LoaderInfoObject::readContentInfo() {
    using coreplayer::ScriptPlayer;
    const ScriptPlayer* movie = getMovie();
    if (!movie) return;
    if (movie->contentKind & ScriptPlayer::kImageContent) {
        auto* loader = dynamic_cast<LoaderObject*>(m_loader.get());
        if (!loader) return;
        m_contentKind = movie->contentKind;
        if (DisplayObject* content = loader->content()) {
            m_width = content->get_width();
            m_height = content->get_height();
        }
        return;
    }
    if (movie->contentKind != ScriptPlayer::kMovieContent) return;
    m_contentKind = movie->contentKind;
    m_swfVersion = movie->headerBytes[3] ? movie->headerBytes[3] : uint32_t(movie->getSwfVersion());
    m_actionScriptVersion = (movie->fileAttributes & ScriptPlayer::kScript3) ? 3 : 2;
    m_width = double(movie->frameRect.xmax / 20);
    m_height = double(movie->frameRect.ymax / 20);
    m_frameRate = movie->frameRate;
}

void LoaderInfoObject::checkReady() {
    if (!m_ready) toplevel()->throwError(coreplayer::PlayerErrorId::NotSufficientlyLoaded);
}

void LoaderInfoObject::checkSwfInfoAvailable() {
    checkReady();
    if (m_contentKind != coreplayer::ScriptPlayer::kMovieContent)
        toplevel()->throwError(coreplayer::PlayerErrorId::NotASwfFile);
}

coreplayer::SecurityContext* LoaderInfoObject::callerContext() const {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    return playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
}

String* LoaderInfoObject::urlOf(const coreplayer::SecurityContext* context) {
    return context ? core()->newStringUTF8FromCString(context->url.c_str()) : nullptr;
}

coreplayer::SecurityContext* LoaderInfoObject::loaderSideContext() const {
    auto* loader = dynamic_cast<LoaderObject*>(m_loader.get());
    return loader ? loader->creatorContext() : callerContext();
}

coreplayer::SecurityContext* LoaderInfoObject::contentSideContext() const {
    auto* loader = dynamic_cast<LoaderObject*>(m_loader.get());
    if (!loader) return callerContext();
    DisplayObject* content = loader->content();
    return content ? content->securityContext() : loader->contentContext();
}

String* LoaderInfoObject::get_loaderURL() {
    return urlOf(loaderSideContext());
}

String* LoaderInfoObject::get_url() {
    return urlOf(contentSideContext());
}

bool LoaderInfoObject::get_sameDomain() {
    checkReady();
    const coreplayer::SecurityContext* loading = loaderSideContext();
    const coreplayer::SecurityContext* loaded = contentSideContext();
    if (!loading || !loaded) return false;
    return loading == loaded || (loading->exactDomain && loading->exactDomain == loaded->exactDomain);
}

bool LoaderInfoObject::get_childAllowsParent() {
    checkReady();
    const coreplayer::SecurityContext* loading = loaderSideContext();
    const coreplayer::SecurityContext* loaded = contentSideContext();
    if (!loading || !loaded) return false;
    if (loading == loaded) return true;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    return net::checkContentAccess(loading, loaded, owner ? owner->policyFileManager() : nullptr) == 1;
}

bool LoaderInfoObject::get_parentAllowsChild() {
    checkReady();
    const coreplayer::SecurityContext* loading = loaderSideContext();
    const coreplayer::SecurityContext* loaded = contentSideContext();
    return loading && loaded && net::canAccess(loaded, loading);
}

void LoaderInfoObject::checkReadyForOldContent() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    if (owner && owner->getEffectiveSwfVersion() <= 9) checkReady();
}

void LoaderInfoObject::checkAccess(coreplayer::SecurityContext* caller, coreplayer::SecurityContext* target,
                                   const char* api) {
    if (caller == target) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    const uint32_t access =
        net::checkContentAccess(caller, target, owner ? owner->policyFileManager() : nullptr);
    if (access != net::kAccessAllowed)
        VantorNetScript::throwSecurityErrorForResult(dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()),
                                                     int32_t(access), api, caller->url, target->url);
}

ScriptObject* LoaderInfoObject::get_loader() {
    checkReadyForOldContent();
    coreplayer::SecurityContext* caller = callerContext();
    coreplayer::SecurityContext* loading = loaderSideContext();
    if (!caller || !loading) return nullptr;
    checkAccess(caller, loading, "LoaderInfo.loader");
    return m_loader.get();
}

DisplayObject* LoaderInfoObject::get_content() {
    checkReadyForOldContent();
    coreplayer::SecurityContext* caller = callerContext();
    coreplayer::SecurityContext* loaded = contentSideContext();
    if (!caller || !loaded) return nullptr;
    checkAccess(caller, loaded, "LoaderInfo.content");
    if (auto* loader = dynamic_cast<LoaderObject*>(m_loader.get())) return loader->content();
    const coreplayer::ScriptPlayer* movie = getMovie();
    if (!movie || !movie->rootObject) return nullptr;
    return movie->rootObject->scriptObject.get();
}

ScriptObject* LoaderInfoObject::get_bytes() {
    if (!getMovie()) return nullptr;
    auto* loader = dynamic_cast<LoaderObject*>(m_loader.get());
    if (!loader) return nullptr;
    if (loader->contentAccess() != net::kAccessAllowed) {
        dispatchLoadSecurityError(coreplayer::PlayerErrorId::LoadedDataNotAccessible, get_loaderURL(),
                                  get_url(), core()->emptyString);
        return nullptr;
    }
    if (!m_bytesCache) m_bytesCache = ByteArrayObject::create(toplevel());
    auto* cache = static_cast<ByteArrayObject*>(m_bytesCache.get());
    const std::vector<uint8_t>& received = loader->receivedBytes();
    if (cache->get_length() != received.size()) {
        cache->byteArray().setLength(0);
        cache->byteArray().setPosition(0);
        if (!received.empty()) cache->byteArray().write(received.data(), uint32_t(received.size()));
        cache->byteArray().setPosition(0);
    }
    return cache;
}

ScriptObject* LoaderInfoObject::get_applicationDomain() {
    auto* domain = static_cast<ApplicationDomainObject*>(m_applicationDomain.get());
    coreplayer::SecurityContext* caller = callerContext();
    if (!domain || !caller || !domain->contentContext()) return nullptr;
    if (!net::canAccess(caller, domain->contentContext()))
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(coreplayer::PlayerErrorId::ApplicationDomainNotAccessible, urlOf(caller),
                                 urlOf(domain->contentContext()));
    return domain;
}

uint32_t LoaderInfoObject::get_bytesLoaded() {
    const coreplayer::ScriptPlayer* movie = getMovie();
    return movie && movie->bytesReceived > 0 ? uint32_t(movie->bytesReceived) : 0;
}

uint32_t LoaderInfoObject::get_bytesTotal() {
    const coreplayer::ScriptPlayer* movie = getMovie();
    return movie && int32_t(movie->bytesTotal) > 0 ? movie->bytesTotal : 0;
}

uint32_t LoaderInfoObject::get_swfVersion() {
    checkSwfInfoAvailable();
    return m_swfVersion;
}

uint32_t LoaderInfoObject::get_actionScriptVersion() {
    checkSwfInfoAvailable();
    return m_actionScriptVersion;
}

double LoaderInfoObject::get_frameRate() {
    checkSwfInfoAvailable();
    return m_frameRate;
}

int32_t LoaderInfoObject::get_width() {
    checkReady();
    return int32_t(m_width);
}

int32_t LoaderInfoObject::get_height() {
    checkReady();
    return int32_t(m_height);
}

String* LoaderInfoObject::get_contentType() {
    using coreplayer::ScriptPlayer;
    switch (m_contentKind) {
        case ScriptPlayer::kMovieContent:
            return core()->newConstantStringLatin1("application/x-brindle-vantor");
        case ScriptPlayer::kJpegContent:
            return core()->newConstantStringLatin1("image/jpeg");
        case ScriptPlayer::kPngContent:
            return core()->newConstantStringLatin1("image/png");
        case ScriptPlayer::kGifContent:
            return core()->newConstantStringLatin1("image/gif");
        case ScriptPlayer::kJpegXrContent:
            return core()->newConstantStringLatin1("image/jpegxr");
        case ScriptPlayer::kTextureContent:
            return core()->newConstantStringLatin1("image/zqt");
        default:
            return nullptr;
    }
}

coreplayer::ScriptPlayer* LoaderInfoObject::getMovie() const {
    return m_movieHandle ? m_movieHandle->player : nullptr;
}

EventDispatcherObject* LoaderInfoObject::uncaughtErrorEvents() const {
    return dynamic_cast<EventDispatcherObject*>(m_uncaughtErrorEvents.get());
}

// Made without its constructor, as the engine makes every LoaderInfo, under the
// toplevel's own code context, which the class's defining script runs in; as a
// dispatcher it belongs to that code.
LoaderInfoObject* rootLoaderInfoOf(coreplayer::ScriptPlayer* movie, Toplevel* toplevel) {
    if (!movie || !toplevel) return nullptr;
    if (LoaderObject* loader = LoaderObject::ofMovieSide(movie->loaderInfo))
        return loader->get_contentLoaderInfo();
    if (auto* kept = static_cast<LoaderInfoObject*>(movie->rootLoaderInfo.get())) return kept;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    std::optional<MethodFrameScope> frame;
    if (playerToplevel) frame.emplace(toplevel->core(), playerToplevel->getCodeContext());
    ClassClosure* loaderInfoClass = apiClass(toplevel, abcblock::Api::vantor_display_LoaderInfo::classIndex);
    if (!loaderInfoClass) return nullptr;
    auto* made = static_cast<LoaderInfoObject*>(loaderInfoClass->createInstanceProc()(loaderInfoClass));
    made->ctor(nullptr);
    made->setup(movie->getHandle(), nullptr, false);
    movie->rootLoaderInfo = made;
    return made;
}

// ----- sandbox bridges

Atom LoaderInfoObject::bridgeFor(ScriptObject* bridge, const coreplayer::SecurityContext* setter) {
    if (!bridge) return kNullObjectAtom;
    if (callerContext() == setter) return bridge->toAtom();
    return SandboxBridgeObject::create(runningToplevel(toplevel()), bridge)->toAtom();
}

void LoaderInfoObject::storeBridge(Zunder::RCMember<ScriptObject>& bridge,
                                   coreplayer::SecurityContext*& setter, Atom value,
                                   coreplayer::SecurityContext* caller) {
    if (value == kNullObjectAtom) {
        bridge = nullptr;
    } else if (isObjectAtom(value)) {
        bridge = atomObject(value);
    } else {
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    }
    setter = caller;
}

Atom LoaderInfoObject::get_parentSandboxBridge() {
    return bridgeFor(m_parentSandboxBridge, m_parentBridgeSetter);
}

Atom LoaderInfoObject::get_childSandboxBridge() {
    return bridgeFor(m_childSandboxBridge, m_childBridgeSetter);
}

void LoaderInfoObject::set_parentSandboxBridge(Atom value) {
    coreplayer::SecurityContext* caller = callerContext();
    auto* loader = dynamic_cast<LoaderObject*>(m_loader.get());
    coreplayer::SecurityContext* creator = loader ? loader->creatorContext() : nullptr;
    if (!caller || !creator || !net::canAccess(caller, creator)) refuseBridge(caller, "parentSandboxBridge");
    storeBridge(m_parentSandboxBridge, m_parentBridgeSetter, value, caller);
}

void LoaderInfoObject::set_childSandboxBridge(Atom value) {
    coreplayer::SecurityContext* caller = callerContext();
    coreplayer::SecurityContext* content = contentSideContext();
    if (!caller || !content || !net::canAccess(caller, content)) refuseBridge(caller, "childSandboxBridge");
    storeBridge(m_childSandboxBridge, m_childBridgeSetter, value, caller);
}

void LoaderInfoObject::refuseBridge(const coreplayer::SecurityContext* caller, const char* property) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (!playerToplevel) toplevel()->throwError(ErrorId::InvalidParam);
    playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::LoaderInfoPropertySetDenied, urlOf(caller),
                                       core()->internStringLatin1(property));
}

}  // namespace Quenvar
