#include "api/external/ExtensionContextObject.h"

#include <cassert>
#include <vector>

#include "api/external/ExtensionNativeContext.h"
#include "base/memory/GCWeakRef.h"
#include "player/core/CorePlayer.h"
#include "player/extension/ExtensionRecords.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr uint32_t kHandleTableCapacity = 128;

// The contexts whose frames are open on this thread, innermost last.
std::vector<ExtensionContextObject*>& callStack() {
    thread_local std::vector<ExtensionContextObject*> stack;
    return stack;
}

// Values that are valid handles everywhere: they need no table entry to stay alive.
bool isPrimitiveHandle(Atom value) {
    return isUndefinedAtom(value) || isBooleanAtom(value) || isIntegerAtom(value) || isNullAtom(value);
}

}  // namespace

ExtensionContextObject::ExtensionContextObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_actionScriptData),
                              kNullObjectAtom);
}

// The collector may run this while it sweeps, when nothing may be allocated: the context
// finalizer runs inside a frame without a handle table.
ExtensionContextObject::~ExtensionContextObject() {
    if (!m_disposed) {
        if (m_record && m_record->isLoaded()) {
            beginFrame(false);
            m_record->finalizeContext(nativeContext());
            endFrame();
        }
        retireNativeContext();
        m_disposed = true;
    }
    if (m_nativeContext) m_nativeContext->forgetObject();
}

bool ExtensionContextObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceAtom(m_actionScriptData.get());
    gc->traceObjectPointer(m_handles);
    gc->traceObjectPointer(m_weakSelf);
    gc->traceObjectPointer(m_lockedBytes);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void ExtensionContextObject::setActionScriptData(Atom value) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_actionScriptData), value);
}

NXKContext ExtensionContextObject::nativeContext() const {
    return m_contextKey;
}

bool ExtensionContextObject::initialize(coreplayer::ExtensionRecord* record, String* contextType) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* process = player ? player->globals() : nullptr;
    if (!process || !process->asyncManager) return false;
    m_record = record;
    m_weakSelf = core()->gc->getWeakRef(this);
    m_nativeContext =
        new ExtensionNativeContext(*process->asyncManager, &player->asyncMessageOwner, m_weakSelf);
    m_contextKey = static_cast<NXKContext>(m_nativeContext);
    std::string type;
    if (contextType) {
        Utf8StringHolder text(contextType);
        type.assign(text.data, size_t(text.length));
    }
    uint32_t count = 0;
    const NXKNamedFunction* functions = nullptr;
    beginFrame();
    record->initializeContext(reinterpret_cast<const uint8_t*>(type.c_str()), nativeContext(), &count,
                              &functions);
    endFrame();
    for (uint32_t index = 0; functions && index < count; ++index) {
        const NXKNamedFunction& entry = functions[index];
        if (!entry.name) continue;
        m_functions.try_emplace(reinterpret_cast<const char*>(entry.name),
                                Function{entry.function, entry.functionData});
    }
    return true;
}

ExtensionContextObject* ExtensionContextObject::current() {
    const auto& stack = callStack();
    return stack.empty() ? nullptr : stack.back();
}

ExtensionContextObject* ExtensionContextObject::resolve(NXKContext context) {
    if (!context) return nullptr;
    ExtensionContextObject* innermost = current();
    if (innermost && innermost->nativeContext() == context) return innermost;
    if (!ExtensionNativeContext::isLive(context)) return nullptr;
    return static_cast<ExtensionNativeContext*>(context)->object();
}

NXKObject ExtensionContextObject::enter(Atom value) {
    if (isNullAtom(value)) return nullptr;
    if (m_handles) m_handles->add(value, kTrueAtom, toplevel());
    return reinterpret_cast<NXKObject>(uintptr_t(value));
}

bool ExtensionContextObject::isValidHandle(NXKObject handle) {
    const Atom value = valueOf(handle);
    if (isPrimitiveHandle(value)) return true;
    return m_handles && m_handles->contains(value);
}

uint8_t* ExtensionContextObject::allocateForFrame(size_t size) {
    assert(!m_frameAllocations.empty());
    auto& blocks = m_frameAllocations.back();
    blocks.push_back(std::make_unique<uint8_t[]>(size));
    return blocks.back().get();
}

bool ExtensionContextObject::holdsBytes(Atom byteArray) {
    return m_lockedBytes && m_lockedBytes->contains(byteArray);
}

bool ExtensionContextObject::lockBytes(Atom byteArray) {
    if (holdsBytes(byteArray)) return false;
    if (!m_lockedBytes) m_lockedBytes = new (core()->gc) HeapAtomHashtable(core()->gc, 2);
    m_lockedBytes->add(byteArray, kTrueAtom, toplevel());
    ++m_lockedByteArrays;
    return true;
}

bool ExtensionContextObject::unlockBytes(Atom byteArray) {
    if (!holdsBytes(byteArray)) return false;
    m_lockedBytes->remove(byteArray);
    --m_lockedByteArrays;
    return true;
}

void ExtensionContextObject::beginFrame(bool withHandles) {
    if (m_frameDepth == 0 && withHandles)
        m_handles = new (core()->gc) HeapAtomHashtable(core()->gc, kHandleTableCapacity);
    ++m_frameDepth;
    m_frameAllocations.emplace_back();
    callStack().push_back(this);
}

void ExtensionContextObject::endFrame() {
    assert(m_frameDepth > 0 && !callStack().empty() && callStack().back() == this);
    if (--m_frameDepth == 0) m_handles = nullptr;
    m_frameAllocations.pop_back();
    callStack().pop_back();
}

Atom ExtensionContextObject::_call(String* functionName, ScriptObject* argumentArray) {
    if (m_disposed)
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::ExtensionContextDisposed);
    std::string name;
    if (functionName) {
        Utf8StringHolder text(functionName);
        name.assign(text.data, size_t(text.length));
    }
    auto found = m_functions.find(name);
    if (found == m_functions.end())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::ExtensionMethodMissing,
                                       functionName ? functionName : core()->newStringLatin1("null"));
    const Function function = found->second;
    beginFrame();
    NXKObject result = nullptr;
    bool resultValid = true;
    {
        struct FrameEnd {
            ExtensionContextObject* context;
            ~FrameEnd() { context->endFrame(); }
        } frameEnd{this};
        auto* arguments = dynamic_cast<ArrayObject*>(argumentArray);
        const uint32_t count = arguments ? arguments->getLength() : 0;
        std::vector<NXKObject> handles(count);
        for (uint32_t index = 0; index < count; ++index)
            handles[index] = enter(arguments->getUintProperty(index));
        result = function.function(nativeContext(), function.data, count, handles.data());
        resultValid = isValidHandle(result);
    }
    if (holdsLockedResources())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::ExtensionInvalidState);
    if (!resultValid)
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::ExtensionInvalidValue);
    return result ? valueOf(result) : kNullObjectAtom;
}

void ExtensionContextObject::dispose() {
    if (m_disposed) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (m_record && m_record->isLoaded() && !(player && player->closing)) {
        beginFrame();
        m_record->finalizeContext(nativeContext());
        endFrame();
    }
    retireNativeContext();
    m_disposed = true;
}

// The registry deletes a retired native context when it likes, so it is forgotten here.
void ExtensionContextObject::retireNativeContext() {
    if (!m_nativeContext) return;
    m_nativeContext->forgetObject();
    m_nativeContext->retire();
    m_nativeContext = nullptr;
}

void ExtensionContextObject::deliverStatus(const std::string& code, const std::string& level) {
    AvmCore* vm = core();
    dispatchStatusEvent(
        vm->internStringLatin1("status"), false, false,
        vm->newStringUTF8(reinterpret_cast<const uint8_t*>(code.data()), int32_t(code.size())),
        vm->newStringUTF8(reinterpret_cast<const uint8_t*>(level.data()), int32_t(level.size())));
}

}  // namespace Quenvar
