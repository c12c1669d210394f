/*
 * Keeps a counted reference to the script object: setting replaces it, and destruction lets it go.
 */
#include "base/platform/PlatformMenuObject.h"

namespace Zunder {

PlatformMenuObject::~PlatformMenuObject() {
    m_scriptObject = nullptr;
}

RCObject* PlatformMenuObject::getScriptObject() const {
    return m_scriptObject;
}

void PlatformMenuObject::setScriptObject(RCObject* scriptObject) {
    m_scriptObject = scriptObject;
}

}  // namespace Zunder
