#include "api/display/LoaderObject.h"

#include <algorithm>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderStreamLoader.h"
#include "api/display/ScriptCharacters.h"
#include "api/net/ScriptTransferRequest.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
namespace Api = abcblock::Api;
using coreplayer::ScriptPlayer;

// The Loader as the movie it loads sees it.
class LoaderObject::MovieSide final : public coreplayer::LoaderInfo {
public:
    explicit MovieSide(LoaderObject& owner) : m_owner(owner) {}
    bool reloadRequested() const override { return false; }
    coreplayer::SecurityContext* securityContext() const override {
        return m_owner.m_isBytesLoad ? m_owner.m_bytesCaller : m_owner.creatorContext();
    }
    bool loadedFromBytes() const override { return m_owner.m_isBytesLoad; }
    bool awaitsContent() const override { return m_owner.movie() && !m_owner.m_content; }
    double deblockingFilter() const override { return m_owner.m_deblockingFilter; }
    void dispatchIOError(int32_t errorId) override { m_owner.loadFailed(errorId); }
    void dispatchSecurityError(int32_t errorId, const std::string& first,
                               const std::string& second) override {
        m_owner.failWithSecurityError(errorId, first, second);
    }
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

private:
    LoaderObject& m_owner;
};

LoaderObject::LoaderObject(VTable* vtable, ScriptObject* delegate)
    : ContainerObject(vtable, delegate), m_movieSide(new MovieSide(*this)) {
    if (!sobject()) createNode(scriptCharacter(player(), coreplayer::CharacterType::Sprite));
    ClassClosure* infoClass = apiClass(toplevel(), Api::vantor_display_LoaderInfo::classIndex);
    if (!infoClass) return;
    auto* info = static_cast<LoaderInfoObject*>(infoClass->createInstanceProc()(infoClass));
    info->setup(nullptr, this, false);
    m_contentLoaderInfo = info;
}

LoaderObject::~LoaderObject() {
    if (LoaderStreamLoader* running = m_streamLoader) {
        m_streamLoader = nullptr;
        running->detach();
    }
    releaseMovie();
    delete m_movieSide;
    m_movieSide = nullptr;
    m_content = nullptr;
    m_contentLoaderInfo = nullptr;
}

bool LoaderObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_content);
    gc->traceObjectPointer(m_contentLoaderInfo);
    return ContainerObject::gcTrace(gc, cursor);
}

LoaderInfoObject* LoaderObject::get_contentLoaderInfo() const {
    return static_cast<LoaderInfoObject*>(m_contentLoaderInfo.get());
}

DisplayObject* LoaderObject::content() const {
    return static_cast<DisplayObject*>(m_content.get());
}

ScriptPlayer* LoaderObject::movie() const {
    return m_movieHandle ? m_movieHandle->player : nullptr;
}

coreplayer::SecurityContext* LoaderObject::contentContext() const {
    if (m_isBytesLoad) return m_bytesCaller;
    const ScriptPlayer* loaded = movie();
    return loaded ? loaded->securityContext : nullptr;
}

DisplayObject* LoaderObject::get_content() {
    return content();
}

String* LoaderObject::newString(const std::string& text) {
    return core()->newStringUTF8FromCString(text.c_str());
}

void LoaderObject::releaseMovie() {
    if (ScriptPlayer* loaded = movie())
        if (loaded->loaderInfo == m_movieSide) loaded->setLoaderInfo(nullptr);
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = nullptr;
}

void LoaderObject::checkDecodingPolicy(String* imageDecodingPolicy) {
    if (!imageDecodingPolicy) return;
    AvmCore* vm = core();
    String* interned = vm->internString(imageDecodingPolicy);
    if (interned != vm->internStringLatin1("onDemand") && interned != vm->internStringLatin1("onLoad"))
        toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted,
                                       vm->newConstantStringLatin1("imageDecodingPolicy"));
}

// Without a security domain the content's code is always imported: the argument counts
// only with one, which is not built yet.
void LoaderObject::_load(ScriptObject* requestObject, bool /*checkPolicyFile*/,
                         ScriptObject* /*applicationDomain*/, ScriptObject* /*securityDomain*/,
                         ScriptObject* /*requestedContentParent*/, Atom /*parameters*/,
                         double deblockingFilter, bool /*allowCodeImport*/, String* imageDecodingPolicy) {
    if (!requestObject)
        toplevel()->throwTypeError(PlayerErrorId::NullParameter, core()->newConstantStringLatin1("request"));
    auto* request = static_cast<URLRequestObject*>(requestObject);
    if (request->digest()) toplevel()->throwIOError(PlayerErrorId::DigestNotSupported);
    checkDecodingPolicy(imageDecodingPolicy);
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    removeContent();
    cancelStream();
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    coreplayer::CorePlayer* owner = player();
    if (!caller || !owner) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    const net::UrlResolution base(caller->url);
    const net::UrlResolution resolved(request->urlForLoad(), &base);
    const std::string url = resolved.url();
    checkScriptLoadUrl(playerToplevel, *owner, *caller, url, net::UrlAccessMode::ContentLoad, "Loader.load");
    m_isBytesLoad = false;
    m_allowCodeImport = true;
    m_securityErrorReported = false;
    m_bytesCaller = nullptr;
    ScriptPlayer* loaded = createMovie(url);
    if (!loaded) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    m_httpStatus = -1;
    m_requestUrlText.clear();
    m_finalUrlText.clear();
    m_streamLoader = LoaderStreamLoader::open(
        *owner, *this, url, scriptTransferRequest(*request, *owner, resolved, caller), caller);
    if (!m_streamLoader) {
        releaseMovie();
        toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    }
    m_loadState = kStreaming;
    m_bytesLoaded = m_bytesTotal = 0;
    m_deblockingFilter = deblockingFilter;
    m_requestUrl = url;
}

void LoaderObject::cancelStream() {
    LoaderStreamLoader* running = m_streamLoader;
    if (!running) return;
    takeStreamStatus(*running);
    m_streamLoader = nullptr;
    running->detach();
}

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
    m_bytesTotal = uint32_t(std::min<int64_t>(length, UINT32_MAX));
    loaded->setBytesTotal(m_bytesTotal);
    dispatchProgress();
}

void LoaderObject::streamData(const uint8_t* bytes, int32_t count) {
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    loaded->onStreamData(bytes, count);
    m_bytesLoaded = uint32_t(std::min<uint64_t>(uint64_t(m_bytesLoaded) + uint32_t(count), UINT32_MAX));
    dispatchProgress();
}

void LoaderObject::streamCompleted() {
    ScriptPlayer* loaded = movie();
    if (!loaded) return;
    loaded->onStreamComplete();
    loaded->onLoadDone(true, player() ? player()->getEffectiveSwfVersion() : 0);
    onStreamComplete();
    if (movie() == loaded && m_loadState == kStreamEnded) finishData();
}

void LoaderObject::streamFailed(bool opened) {
    loadFailed(opened ? PlayerErrorId::LoadNeverCompleted : PlayerErrorId::UrlNotFound);
}

void LoaderObject::streamRefused(int32_t errorId, const std::string& callerUrl, const std::string& url) {
    dispatchHttpStatus();
    failWithSecurityError(errorId, callerUrl, url);
}

void LoaderObject::finishData() {
    if (!attachContent()) {
        loadFailed(PlayerErrorId::UnknownContentType);
        return;
    }
    onContentInit();
}

// The script half passes the context's fields; a bytes load takes no security domain,
// no policy file check, and its content runs with the caller's context.
void LoaderObject::_loadBytes(ScriptObject* bytes, bool checkPolicyFile, ScriptObject* /*applicationDomain*/,
                              ScriptObject* securityDomain, ScriptObject* /*requestedContentParent*/,
                              Atom /*parameters*/, double deblockingFilter, bool allowCodeImport,
                              String* imageDecodingPolicy) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    LoaderInfoObject* info = get_contentLoaderInfo();
    if (info) info->reset();
    m_bytesLoaded = m_bytesTotal = 0;
    if (!bytes)
        toplevel()->throwTypeError(PlayerErrorId::NullParameter, core()->newConstantStringLatin1("bytes"));
    auto* byteArray = static_cast<ByteArrayObject*>(bytes);
    if (byteArray->get_shareable()) toplevel()->throwArgumentError(ErrorId::SharedByteArrayNotAccepted);
    checkDecodingPolicy(imageDecodingPolicy);
    removeContent();
    cancelStream();
    const uint32_t length = byteArray->get_length();
    if (length == 0) toplevel()->throwArgumentError(PlayerErrorId::LoadBytesEmpty);
    if (securityDomain)
        toplevel()->throwIllegalOperationError(
            PlayerErrorId::ParameterMustBeNull,
            core()->newConstantStringLatin1("LoaderContext.securityDomain"));
    if (checkPolicyFile)
        toplevel()->throwIllegalOperationError(
            PlayerErrorId::ParameterMustBeFalse,
            core()->newConstantStringLatin1("LoaderContext.checkPolicyFile"));
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    m_isBytesLoad = true;
    m_allowCodeImport = allowCodeImport;
    m_deblockingFilter = deblockingFilter;
    m_securityErrorReported = false;
    m_bytesCaller = caller;
    m_requestUrl.clear();
    ScriptPlayer* loaded = createMovie(caller ? caller->url : std::string());
    if (!loaded) return;
    const int32_t version = player() ? player()->getEffectiveSwfVersion() : 0;
    // The bytes are copied first: a listener may change the ByteArray while they flow.
    const std::vector<uint8_t> data(byteArray->byteArray().readableArray(),
                                    byteArray->byteArray().readableArray() + length);
    loaded->setBytesTotal(length);
    m_bytesTotal = length;
    dispatchProgress();
    if (movie() != loaded) return;
    loaded->onStreamData(data.data(), int32_t(data.size()));
    m_bytesLoaded = length;
    dispatchProgress();
    if (movie() != loaded) return;
    loaded->onStreamComplete();
    loaded->onLoadDone(true, version);
    onStreamComplete();
    if (movie() == loaded && m_loadState == kStreamEnded) finishData();
}

void LoaderObject::_unload(bool /*stop*/, bool /*gc*/) {
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    removeContent();
    m_loadState = kIdle;
    releaseMovie();
}

void LoaderObject::_close() {
    if (!m_streamLoader) toplevel()->throwIOError(PlayerErrorId::StreamNotOpen);
    cancelStream();
}

ScriptPlayer* LoaderObject::createMovie(const std::string& url) {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return nullptr;
    releaseMovie();
    ScriptPlayer* made = ScriptPlayer::create(owner);
    made->url = url;
    made->hasLoader = true;
    made->securityMode = m_isBytesLoad ? 2 : 0;
    made->setLoaderInfo(m_movieSide);
    coreplayer::SCharacter* character = made->createCharacter(coreplayer::CharacterId::ScriptCreatedClip);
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
    m_movieHandle->retain();
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->setMovieHandle(m_movieHandle);
    return made;
}

// A movie shows its first frame, an image the frame written around it; the content is
// the root's script object, the movie's own class's when its code binds one to the
// root, a MovieClip otherwise.
bool LoaderObject::attachContent() {
    ScriptPlayer* loaded = movie();
    if (!loaded || !loaded->rootObject) return false;
    const bool known = loaded->contentKind == ScriptPlayer::kMovieContent ||
                       (loaded->contentKind & ScriptPlayer::kImageContent);
    if (!known || !loaded->keepsArrivedData() || loaded->framesLoaded < 0) return false;
    loaded->seekFrame(0, false);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    ClassClosure* fallback = apiClass(toplevel(), Api::vantor_display_MovieClip::classIndex);
    if (!playerCore || !fallback || movie() != loaded || !loaded->rootObject) return false;
    DisplayObject* made = playerCore->constructLoadedRoot(loaded->rootObject, fallback);
    if (!made || movie() != loaded) return false;
    if (loaded->securityContext) made->setSecurityContext(loaded->securityContext);
    removeContent();
    m_content = made;
    ContainerObject::addChild(made);
    return true;
}

void LoaderObject::removeContent() {
    DisplayObject* old = content();
    if (!old) return;
    m_content = nullptr;
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadEvent("unload");
    if (old->sobject() && sobject() && old->sobject()->parent == sobject()) ContainerObject::removeChild(old);
}

// A bytes load's stream ends before its content is made; a URL load's may end after.
void LoaderObject::onStreamComplete() {
    if (m_loadState != kInitDispatched) {
        m_loadState = kStreamEnded;
        return;
    }
    m_loadState = kIdle;
    dispatchHttpStatus();
    LoaderInfoObject* info = get_contentLoaderInfo();
    if (!info) return;
    info->dispatchLoadEvent("complete");
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core()))
        playerCore->broadcastAllComplete(info);
}

void LoaderObject::onContentInit() {
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->markReady();
    if (m_loadState == kStreamEnded) {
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
    if (!m_securityErrorReported) {
        dispatchHttpStatus();
        if (LoaderInfoObject* info = get_contentLoaderInfo())
            info->dispatchLoadIOError(errorId, m_requestUrl.empty() ? nullptr : newString(m_requestUrl));
    }
    m_securityErrorReported = false;
    releaseMovie();
}

void LoaderObject::failWithSecurityError(int32_t errorId, const std::string& first,
                                         const std::string& second) {
    m_loadState = kIdle;
    m_securityErrorReported = true;
    if (LoaderInfoObject* info = get_contentLoaderInfo())
        info->dispatchLoadSecurityError(errorId, newString(first), newString(second));
}

}  // namespace Quenvar
