#pragma once
// The native half of a FilePromiseWrapper: where a platform that lets files be dragged
// out or written on demand would take a script's file promise, its bound methods and its
// data source's events. This platform has no such consumer, so every native keeps nothing
// and does nothing; the wrapper's script half still opens, reads and closes the promise.

#include "ApiSlotStorage.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class FilePromiseWrapperObject : public ScriptObject {
public:
    FilePromiseWrapperObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    void nativeInitMethodClosures(ScriptObject* open, ScriptObject* close, ScriptObject* reportError,
                                  ScriptObject* relativePath, ScriptObject* isAsync);
    void nativeOnDataSourceEvent(String* type);
    void nativeOnDataSourceProgress(int32_t bytesLoaded, int32_t bytesTotal);
    void nativeOnDataSourceIOError(String* text, int32_t errorID, ScriptObject* event);
    void nativeOnDataSourceSecurityError(String* text, int32_t errorID, ScriptObject* event);
    void nativeOnHTTPStatus(int32_t status, ScriptObject* event);

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_desktop_FilePromiseWrapper::instance::Slots m_slots{};
    // gcTrace names m_slots.
};

}  // namespace Quenvar
