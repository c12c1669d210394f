#include "api/display/LoaderClass.h"

#include <algorithm>

#include "api/display/LoaderObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

LoaderClass::LoaderClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<LoaderObject>) {
    createVanillaPrototype();
}

bool LoaderClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

bool LoaderClass::registerSwfUrl(const std::string& url) {
    const bool seen = std::find(m_loadedSwfUrls.begin(), m_loadedSwfUrls.end(), url) != m_loadedSwfUrls.end();
    m_loadedSwfUrls.push_back(url);
    return seen;
}

}  // namespace Quenvar
