#include "api/system/FilePromiseWrapperObject.h"

namespace Quenvar {

FilePromiseWrapperObject::FilePromiseWrapperObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate) {}

bool FilePromiseWrapperObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

void FilePromiseWrapperObject::nativeInitMethodClosures(ScriptObject*, ScriptObject*, ScriptObject*,
                                                        ScriptObject*, ScriptObject*) {}
void FilePromiseWrapperObject::nativeOnDataSourceEvent(String*) {}
void FilePromiseWrapperObject::nativeOnDataSourceProgress(int32_t, int32_t) {}
void FilePromiseWrapperObject::nativeOnDataSourceIOError(String*, int32_t, ScriptObject*) {}
void FilePromiseWrapperObject::nativeOnDataSourceSecurityError(String*, int32_t, ScriptObject*) {}
void FilePromiseWrapperObject::nativeOnHTTPStatus(int32_t, ScriptObject*) {}

}  // namespace Quenvar
