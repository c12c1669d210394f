#include "api/display/LoaderInfoObject.h"

#include <optional>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "avm1/actions/ActionList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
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
}

bool LoaderInfoObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_loader);
    gc->traceObjectPointer(m_uncaughtErrorEvents);
    gc->traceObjectPointer(m_parameters);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

Atom LoaderInfoObject::_getArgs() {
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

String* LoaderInfoObject::get_loaderURL() {
    return urlOf(callerContext());
}

String* LoaderInfoObject::get_url() {
    return urlOf(callerContext());
}

bool LoaderInfoObject::get_sameDomain() {
    checkReady();
    return callerContext() != nullptr;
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
    if (m_contentKind != coreplayer::ScriptPlayer::kMovieContent) return nullptr;
    return core()->newConstantStringLatin1("application/x-brindle-vantor");
}

coreplayer::ScriptPlayer* LoaderInfoObject::getMovie() const {
    return m_movieHandle ? m_movieHandle->player : nullptr;
}

EventDispatcherObject* LoaderInfoObject::uncaughtErrorEvents() const {
    return dynamic_cast<EventDispatcherObject*>(m_uncaughtErrorEvents.get());
}

// Made without its constructor, as the engine makes every LoaderInfo, under the
// toplevel's own code context, which the class's defining script runs in.
LoaderInfoObject* rootLoaderInfoOf(coreplayer::ScriptPlayer* movie, Toplevel* toplevel) {
    if (!movie || !toplevel) return nullptr;
    if (auto* kept = static_cast<LoaderInfoObject*>(movie->rootLoaderInfo.get())) return kept;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    std::optional<MethodFrameScope> frame;
    if (playerToplevel) frame.emplace(toplevel->core(), playerToplevel->getCodeContext());
    ClassClosure* loaderInfoClass = apiClass(toplevel, abcblock::Api::vantor_display_LoaderInfo::classIndex);
    if (!loaderInfoClass) return nullptr;
    auto* made = static_cast<LoaderInfoObject*>(loaderInfoClass->createInstanceProc()(loaderInfoClass));
    made->setup(movie->getHandle(), nullptr, false);
    movie->rootLoaderInfo = made;
    return made;
}

}  // namespace Quenvar
