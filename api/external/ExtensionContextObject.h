#pragma once
// The native half of an ExtensionContext: the extension record it belongs to, the
// functions the extension's context initializer registered (the first entry of a name
// wins), the extension's own data pointer, the script value it keeps for the extension,
// and the call frames inside which extension code runs.
//
// Frames: a frame opens before a native function, the context initializer or the
// context finalizer runs and closes after it returns; they nest when script code that an
// extension started calls into a context again. While any frame of a context is open
// the context has a handle table, which holds every non-primitive value handed to the
// extension, so `isValidHandle` answers whether a handle may be used now; the table goes
// when the outermost frame closes, and with it every handle of the call. The thread's
// extension call stack names the context of each open frame, innermost last; only the
// innermost context is the current one.
//
// The native context is the extension's `NXKContext`: a registered native context is
// live; `dispose` runs the context finalizer once and retires it, after which status
// events posted for it are refused.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "api/external/NXK.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/SlotStorage.h"

namespace Zunder {
class GCWeakRef;
}

namespace coreplayer {
class ExtensionRecord;
}

namespace Quenvar {

class ExtensionNativeContext;
class HeapAtomHashtable;

class ExtensionContextObject : public EventDispatcherObject {
public:
    ExtensionContextObject(VTable* vtable, ScriptObject* delegate);
    ~ExtensionContextObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // ArgumentError 3500 naming a function the context does not have, IllegalOperationError
    // 3501 once disposed, 3502 for a result that is no handle of this call, 3503 when the
    // call left a bitmap or byte array locked.
    Atom _call(String* functionName, ScriptObject* arguments);
    void dispose();
    bool _disposed() const { return m_disposed; }
    Atom getActionScriptData() const { return m_actionScriptData.get(); }
    void setActionScriptData(Atom value);

    // Registers the functions of the context type; false when the native context could
    // not be made (no registry of asynchronous operations).
    bool initialize(coreplayer::ExtensionRecord* record, String* contextType);

    // ----- what the extension interface uses
    // The innermost context with a frame open on the calling thread, or null.
    static ExtensionContextObject* current();
    // The context a native context names: the current one, else a registered live one.
    static ExtensionContextObject* resolve(NXKContext context);
    // Enters a non-primitive value into the handle table; answers its handle.
    NXKObject enter(Atom value);
    bool isValidHandle(NXKObject handle);
    static Atom valueOf(NXKObject handle) {
        return handle ? Atom(reinterpret_cast<uintptr_t>(handle)) : kNullObjectAtom;
    }
    // A block freed when the innermost frame closes.
    uint8_t* allocateForFrame(size_t size);
    bool holdsLockedResources() const { return m_lockedByteArrays > 0; }
    // False when the value is locked already (lock) or is not locked (unlock).
    bool lockBytes(Atom byteArray);
    bool unlockBytes(Atom byteArray);
    bool holdsBytes(Atom byteArray);
    void* nativeData() const { return m_nativeData; }
    void setNativeData(void* data) { m_nativeData = data; }
    NXKContext nativeContext() const;
    void nativeContextGone() { m_nativeContext = nullptr; }
    // Dispatches a "status" event with the code and level.
    void deliverStatus(const std::string& code, const std::string& level);

private:
    struct Function {
        NXKFunction function;
        void* data;
    };
    // Opens and closes a frame on the calling thread; `withHandles` false opens one
    // that allocates nothing (the collector's teardown).
    void beginFrame(bool withHandles = true);
    void endFrame();
    void retireNativeContext();

    coreplayer::ExtensionRecord* m_record = nullptr;
    bool m_disposed = false;
    void* m_nativeData = nullptr;
    AtomMember m_actionScriptData;
    std::map<std::string, Function> m_functions;
    uint32_t m_frameDepth = 0;
    Zunder::GCMember<HeapAtomHashtable> m_handles;
    Zunder::GCMember<Zunder::GCWeakRef> m_weakSelf;
    // The byte arrays this context holds locked; m_lockedByteArrays counts them.
    Zunder::GCMember<HeapAtomHashtable> m_lockedBytes;
    ExtensionNativeContext* m_nativeContext = nullptr;
    // The `NXKContext` the extension knows, kept as an identity after the native context
    // is gone (the player's registry may delete it first), so that the context finalizer
    // still finds its native data; it is never dereferenced.
    NXKContext m_contextKey = nullptr;
    std::vector<std::vector<std::unique_ptr<uint8_t[]>>> m_frameAllocations;
    uint32_t m_lockedByteArrays = 0;
    // gcTrace names m_actionScriptData, m_handles, m_weakSelf and m_lockedBytes.
};

}  // namespace Quenvar
