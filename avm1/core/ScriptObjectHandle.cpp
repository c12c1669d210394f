/*
 * Finds an object through a weak reference first and, once that no longer gives a usable object,
 * through the target path taken at construction; whichever is found then passes the same access
 * check.
 */
#include "avm1/core/ScriptObjectHandle.h"

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"

namespace avm1 {

ScriptObjectHandle::ScriptObjectHandle(ScriptObject* object)
    : m_player(object->player()), m_target(object), m_path(m_player->newDottedTargetPath(object)) {}

ScriptObjectHandle::~ScriptObjectHandle() {
    Zunder::systemFree(m_path);
}

ScriptObject* ScriptObjectHandle::getObject(bool skipSecurityCheck) const {
    ScriptObject* object = m_target.get();
    // A released object counts as gone, even while its memory still exists.
    if (!object || object->isReleased()) {
        object = m_path && findByPath ? m_player->findObjectByPath(m_path) : nullptr;
        if (!object) return nullptr;
    }
    if (!skipSecurityCheck && !object->isAccessibleToRunningCode()) return nullptr;
    return object;
}

}  // namespace avm1
