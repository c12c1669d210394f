#include "api/display/LoaderObject.h"

#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderInfoObject.h"
#include "api/display/ScriptCharacters.h"
#include "avm1/actions/ActionList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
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
    if (imageDecodingPolicy) {
        AvmCore* vm = core();
        String* interned = vm->internString(imageDecodingPolicy);
        if (interned != vm->internStringLatin1("onDemand") && interned != vm->internStringLatin1("onLoad"))
            toplevel()->throwArgumentError(ErrorId::ParameterNotAccepted,
                                           vm->newConstantStringLatin1("imageDecodingPolicy"));
    }
    removeContent();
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
    if (movie() != loaded || m_loadState != kStreamEnded) return;
    if (!attachContent()) {
        loadFailed(PlayerErrorId::UnknownContentType);
        return;
    }
    onContentInit();
}

void LoaderObject::_unload(bool /*stop*/, bool /*gc*/) {
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->reset();
    removeContent();
    m_loadState = kIdle;
    releaseMovie();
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
    if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadEvent("complete");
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
    if (!m_securityErrorReported)
        if (LoaderInfoObject* info = get_contentLoaderInfo()) info->dispatchLoadIOError(errorId, nullptr);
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
