#include "api/net/SharedObjectObject.h"

#include <algorithm>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/SharedObjectClass.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSharedObjects.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void SharedObjectObject::bind(storage::SharedObject* object) {
    m_object = object;
    object->setFace(this);
}

storage::SharedObject* SharedObjectObject::liveObject() const {
    if (!m_object) return nullptr;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    storage::SharedObjectStore* store = playerCore ? playerCore->sharedObjects().store(nullptr) : nullptr;
    return store && store->holds(m_object) ? m_object : nullptr;
}

storage::SharedObject& SharedObjectObject::validObject() {
    storage::SharedObject* object = liveObject();
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectInvalid);
    return *object;
}

Atom SharedObjectObject::get_data() {
    return validObject().data()->toAtom();
}

// A flush that made a folder leaves it as the backup setting wants it.
String* SharedObjectObject::flush(int32_t minDiskSpace) {
    storage::SharedObject& object = validObject();
    auto* objects = static_cast<SharedObjectClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_SharedObject::classIndex));
    const bool preventBackup = objects->get_preventBackupImpl();
    if (object.flush(false, std::max(minDiskSpace, 0)) != storage::FlushResult::Flushed)
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectFlushFailed);
    if (objects->get_preventBackupImpl() != preventBackup) objects->set_preventBackupImpl(preventBackup);
    return core()->internStringLatin1("flushed");
}

void SharedObjectObject::clear() {
    validObject().clear();
}

void SharedObjectObject::close() {
    storage::SharedObject& object = validObject();
    if (object.flags() & storage::kKeptInLocalFile) object.flush();
}

uint32_t SharedObjectObject::get_size() {
    return validObject().size();
}

void SharedObjectObject::setDirty(String* propertyName) {
    if (!propertyName)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("propertyName"));
    validObject().markDirty();
}

// Abstract equality decides: a property holding "1" set to 1 stays as it is, and so
// does an absent one set to null.
void SharedObjectObject::setProperty(String* propertyName, Atom value) {
    if (!propertyName)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("propertyName"));
    storage::SharedObject& object = validObject();
    ScriptObject* data = object.data();
    const Atom name = core()->internString(propertyName)->toAtom();
    if (core()->equals(data->getAtomProperty(name), value) == kTrueAtom) return;
    data->setAtomProperty(name, value);
    object.markDirty();
}

void SharedObjectObject::dispatchStatus(const storage::SharedObjectStatus& status) {
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    const auto member = [&](const char* name, const std::string& text) {
        info->setAtomProperty(
            core()->internStringLatin1(name)->toAtom(),
            core()
                ->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))
                ->toAtom());
    };
    member("code", status.code);
    member("level", status.level);
    if (!status.description.empty()) member("description", status.description);
    if (!status.details.empty()) member("details", status.details);
    dispatchNetStatusEvent(core()->internStringLatin1("netStatus"), false, false, info);
}

uint32_t SharedObjectObject::get_objectEncoding() {
    storage::SharedObject* object = liveObject();
    return object ? object->encoding() : 3;
}

}  // namespace Quenvar
