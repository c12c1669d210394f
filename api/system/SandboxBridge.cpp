#include "api/system/SandboxBridge.h"

#include <cstring>
#include <optional>
#include <vector>

#include "ApiCallsPackage.vantor.system.h"
#include "api/ApiClassLookup.h"
#include "api/system/SecurityClass.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/amf/Amf3Reader.h"
#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The bytes of one duplication, written in the source domain.
class BridgeWriter final : public Amf3Writer {
public:
    explicit BridgeWriter(Toplevel* toplevel) : Amf3Writer(toplevel) {}
    void write(const void* buffer, uint32_t count) override {
        const auto* begin = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), begin, begin + count);
    }
    std::vector<uint8_t> bytes;
};

// The same bytes read back in the destination domain; never past their end.
class BridgeReader final : public Amf3Reader {
public:
    BridgeReader(Toplevel* toplevel, const std::vector<uint8_t>& bytes)
        : Amf3Reader(toplevel), m_bytes(bytes) {}
    uint32_t available() override { return uint32_t(m_bytes.size() - m_position); }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
};

// Code of the toplevel's own domain runs while it writes or reads, so class aliases
// resolve in that domain.
class DomainScope {
public:
    explicit DomainScope(Toplevel* toplevel) {
        if (auto* player = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel))
            if (player->getCodeContext()) m_frame.emplace(toplevel->core(), player->getCodeContext());
    }

private:
    std::optional<MethodFrameScope> m_frame;
};

bool isFunctionValue(Atom value) {
    return isObjectAtom(value) && dynamic_cast<FunctionObject*>(atomObject(value)) != nullptr;
}

ClassClosure* builtinClassOf(Toplevel* toplevel, int classId) {
    return dynamic_cast<ClassClosure*>(toplevel->builtinClass(classId));
}

// The builtin class (Error or RegExp) the value is an instance of in `from`, by id; -1
// for none.
int rebuiltClassOf(Atom value, Toplevel* from) {
    if (!isObjectAtom(value)) return -1;
    for (int classId : {Toplevel::kErrorClass, Toplevel::kRegExpClass}) {
        ClassClosure* type = builtinClassOf(from, classId);
        if (type && from->core()->istype(value, type->ivtable()->traits())) return classId;
    }
    return -1;
}

// A new Error or RegExp of `to` carrying the enumerable properties of the plain copy.
Atom rebuildObject(int classId, Atom copy, Toplevel* to) {
    ClassClosure* type = builtinClassOf(to, classId);
    if (!type) return copy;
    Atom receiver[1] = {kNullObjectAtom};
    const Atom made = type->construct(0, receiver);
    if (!isObjectAtom(copy)) return made;
    ScriptObject* source = atomObject(copy);
    AvmCore* core = to->core();
    for (int index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
        String* name = core->internString(core->convertToString(source->nextName(index)));
        to->setPublicProperty(made, name, source->nextValue(index));
    }
    return made;
}

// Runs `body`; a script error it throws is copied from `from` into `to` and thrown
// there. Errors script handlers never catch pass unchanged.
template <class Body>
Atom guarded(Toplevel* from, Toplevel* to, Body&& body) {
    AvmCore* core = from->core();
    ExceptionFrame frame(core);
    try {
        return body();
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        Exception* caught = core->currentException;
        if (!caught || (caught->flags & Exception::kUncatchable)) core->throwException(caught);
        core->throwException(duplicateException(caught, from, to));
    }
}

Traits* bridgeTraits(AvmCore* core, uint32_t size) {
    Traits* type = Traits::create(core, nullptr, uint16_t(size), uint16_t(size), Traits::kInstanceRole);
    type->setTraitsBindings(TraitsBindings::create(core->gc, type, nullptr, 0));
    type->setInstanceLayout(size, 0);
    type->setFlag(Traits::kFinal, true);
    return type;
}

// A table of a type of its own (no base, no slots, the object's size), bound to the
// requesting toplevel.
VTable* bridgeVTable(Toplevel* requesting, uint32_t size) {
    AvmCore* core = requesting->core();
    return core->newVTable(bridgeTraits(core, size), nullptr, requesting);
}

// The function read through a proxy, or offered among copied values, as a proxy
// function of the destination, made by the destination's own Security class with the
// two sides' Object classes standing for their toplevels: arguments go to the source,
// the result to the destination. A proxy that cannot be made gives null; only an error
// no script handler may catch passes.
Atom wrapFunction(Atom function, Atom receiver, Toplevel* from, Toplevel* to) {
    AvmCore* core = to->core();
    ExceptionFrame frame(core);
    try {
        auto* security =
            dynamic_cast<SecurityClass*>(apiClass(to, abcblock::Api::vantor_system_Security::classIndex));
        if (!security) return kNullObjectAtom;
        ScriptObject* made =
            abcblock::Api::vantor_system_Security::statics::call_private_createSandboxBridgeProxyFunction(
                security, function, receiver, from->objectClass()->toAtom(), to->objectClass()->toAtom());
        return made && isFunctionValue(made->toAtom()) ? made->toAtom() : kNullObjectAtom;
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        Exception* caught = core->currentException;
        if (caught && (caught->flags & Exception::kUncatchable)) core->throwException(caught);
        return kNullObjectAtom;
    }
}

}  // namespace

// ----- duplication

Toplevel* runningToplevel(Toplevel* own) {
    DomainEnv* domainEnv = own->getCallerDomainEnv();
    Toplevel* running = domainEnv ? domainEnv->toplevel() : nullptr;
    return running ? running : own;
}

void duplicateValues(uint32_t count, const Atom* values, Toplevel* from, Toplevel* to, Atom* out,
                     Atom receiver) {
    BridgeWriter writer(from);
    {
        DomainScope scope(from);
        for (uint32_t i = 0; i < count; ++i)
            if (!isFunctionValue(values[i])) writer.writeValue(values[i]);
    }
    BridgeReader reader(to, writer.bytes);
    DomainScope scope(to);
    for (uint32_t i = 0; i < count; ++i) {
        const Atom value = values[i];
        if (isFunctionValue(value)) {
            out[i] = wrapFunction(value, receiver, from, to);
            continue;
        }
        const int rebuilt = rebuiltClassOf(value, from);
        const Atom copy = reader.readValue();
        out[i] = rebuilt < 0 ? copy : rebuildObject(rebuilt, copy, to);
    }
}

Atom duplicateValue(Atom value, Toplevel* from, Toplevel* to, Atom receiver) {
    Atom copy = kUndefinedAtom;
    duplicateValues(1, &value, from, to, &copy, receiver);
    return copy;
}

Exception* duplicateException(Exception* caught, Toplevel* from, Toplevel* to) {
    const Atom copy = duplicateValue(caught ? caught->atom : kUndefinedAtom, from, to);
    return Exception::create(to->core(), copy);
}

// ----- the object proxy

SandboxBridgeObject::SandboxBridgeObject(VTable* vtable, ScriptObject* target)
    : ScriptObject(vtable, nullptr) {
    m_target = target;
}

SandboxBridgeObject* SandboxBridgeObject::create(Toplevel* requesting, ScriptObject* offered) {
    VTable* vtable = bridgeVTable(requesting, sizeof(SandboxBridgeObject));
    return new (requesting->core()->gc, 0) SandboxBridgeObject(vtable, offered);
}

SandboxBridgeObject::~SandboxBridgeObject() {
    m_target = nullptr;
}

bool SandboxBridgeObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_target);
    return ScriptObject::gcTrace(gc, cursor);
}

Atom SandboxBridgeObject::getAtomProperty(Atom name) {
    Multiname multiname(core()->findPublicNamespace(), core()->internString(core()->convertToString(name)));
    return getMultinameProperty(&multiname);
}

bool SandboxBridgeObject::hasAtomProperty(Atom name) {
    Multiname multiname(core()->findPublicNamespace(), core()->internString(core()->convertToString(name)));
    return hasMultinameProperty(&multiname);
}

bool SandboxBridgeObject::hasMultinameProperty(const Multiname* name) {
    Toplevel* targetToplevel = m_target->toplevel();
    return targetToplevel->hasproperty(m_target->toAtom(), name, m_target->vtable());
}

Atom SandboxBridgeObject::getMultinameProperty(const Multiname* name) {
    Toplevel* running = toplevel();
    Toplevel* targetToplevel = m_target->toplevel();
    const Atom targetAtom = m_target->toAtom();
    return guarded(targetToplevel, running, [&] {
        const Atom value = targetToplevel->getproperty(targetAtom, name, m_target->vtable());
        return duplicateValue(value, targetToplevel, running, targetAtom);
    });
}

Atom SandboxBridgeObject::nextValue(int index) {
    Toplevel* running = toplevel();
    Toplevel* targetToplevel = m_target->toplevel();
    const Atom targetAtom = m_target->toAtom();
    return guarded(targetToplevel, running, [&] {
        return duplicateValue(m_target->nextValue(index), targetToplevel, running, targetAtom);
    });
}

Atom SandboxBridgeObject::callProperty(const Multiname* name, int argc, Atom* argv) {
    const uint32_t count = uint32_t(argc < 0 ? 0 : argc) + 1;
    BridgeValueBuffer buffer(core()->gc, count);
    Atom* copies = buffer.values();
    Toplevel* running = toplevel();
    Toplevel* targetToplevel = m_target->toplevel();
    const Atom targetAtom = m_target->toAtom();
    // The receiver is the proxy itself; the target runs as its own receiver.
    duplicateValues(count - 1, argv + 1, running, targetToplevel, copies + 1);
    copies[0] = targetAtom;
    return guarded(targetToplevel, running, [&] {
        const Atom result =
            targetToplevel->callproperty(targetAtom, name, int(count - 1), copies, m_target->vtable());
        return duplicateValue(result, targetToplevel, running, targetAtom);
    });
}

}  // namespace Quenvar
