#include "storage/file/ScriptObjectHold.h"

#include "vm/core/AvmCore.h"
#include "vm/runtime/ScriptObject.h"

namespace storage {

ScriptObjectHold::ScriptObjectHold(Quenvar::ScriptObject* object)
    : Zunder::GCRoot(object->core()->gc, this, sizeof(*this)), m_object(object) {}

ScriptObjectHold::~ScriptObjectHold() {
    m_object = nullptr;
}

}  // namespace storage
