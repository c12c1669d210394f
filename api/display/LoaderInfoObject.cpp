#include "api/display/LoaderInfoObject.h"

#include <optional>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/ObjectClass.h"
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
    coreplayer::ScriptPlayer* movie = getMovie();
    if (!movie) return m_parameters ? m_parameters->toAtom() : kUndefinedAtom;
    ScriptObject* parameters = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    AvmCore* vm = core();
    for (const auto& [name, value] : movie->parameters)
        parameters->setAtomProperty(
            stringToAtom(vm->internString(vm->newStringUTF8FromCString(name.c_str()))),
            stringToAtom(vm->newStringUTF8FromCString(value.c_str())));
    m_parameters = parameters;
    return parameters->toAtom();
}

void LoaderInfoObject::setup(coreplayer::ScriptPlayerHandle* movieHandle, EventDispatcherObject* loader,
                             bool ready) {
    if (movieHandle) movieHandle->retain();
    if (m_movieHandle) m_movieHandle->release();
    m_movieHandle = movieHandle;
    m_loader = loader;
    m_ready = ready;
    m_uncaughtErrorEvents = nullptr;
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
