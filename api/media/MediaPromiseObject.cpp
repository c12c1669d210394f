/*
 * Holds the three strings and the stream object stored by setSource, which replaces all four
 * together, so a null argument clears that field. The getters hand back whatever was stored last.
 */
#include "api/media/MediaPromiseObject.h"

#include "base/memory/GC.h"
#include "vm/core/String.h"

namespace Quenvar {

MediaPromiseObject::MediaPromiseObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

MediaPromiseObject::~MediaPromiseObject() {
    m_relativePath = nullptr;
    m_mediaType = nullptr;
    m_uri = nullptr;
    m_mediaStreamObject = nullptr;
}

// Each reference held here must be reported to the collector, the slots included, before the base
// class traces its own; a new counted member needs a line here too.
bool MediaPromiseObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_relativePath);
    gc->traceObjectPointer(m_mediaType);
    gc->traceObjectPointer(m_uri);
    gc->traceObjectPointer(m_mediaStreamObject);
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void MediaPromiseObject::setSource(String* uri, String* mediaType, String* relativePath,
                                   ScriptObject* stream) {
    m_uri = uri;
    m_mediaType = mediaType;
    m_relativePath = relativePath;
    m_mediaStreamObject = stream;
}

}  // namespace Quenvar
