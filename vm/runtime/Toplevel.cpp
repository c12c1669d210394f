#include "vm/runtime/Toplevel.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "base/memory/GC.h"
#include "vm/abc/BindingCache.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/String.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

Toplevel::Toplevel(AvmCore* core) : m_core(core) {
    Zunder::GC* gc = core->gc;
    m_classToAlias.initialize(gc, 2);
    m_aliases = new (gc) HeapAtomHashtable(gc, 2);
    m_aliasClasses = new (gc) HeapAtomHashtable(gc, 2);
    m_sharedObjects = new (gc) HeapAtomHashtable(gc, 2);
}

Toplevel::~Toplevel() {
    m_classToAlias.destroy();
}

bool Toplevel::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    for (const auto& classObject : m_builtinClasses) gc->traceObjectPointer(classObject);
    gc->traceObjectPointer(m_builtinMainScript);
    gc->traceObjectPointer(m_classManifest);
    gc->traceObjectPointer(m_libraryClassManifest);
    m_classToAlias.gcTrace(gc);
    gc->traceObjectPointer(m_aliases);
    gc->traceObjectPointer(m_aliasClasses);
    gc->traceObjectPointer(m_sharedObjects);
    gc->traceObjectPointer(m_bindingCache);
    return false;
}

ScriptObject* Toplevel::objectPrototype() const {
    ScriptObject* object = objectClass();
    ClassClosure* type = object ? object->asClassClosure() : nullptr;
    return type ? type->prototypePtr() : nullptr;
}

// A builtin class object, made on first use by running its defining script through the
// class manifest. Before the builtins are ready, and while the class's own script runs,
// the answer is null.
ScriptObject* Toplevel::builtinClass(int classId) const {
    assert(classId >= 0 && classId < kBuiltinClassCount);
    if (ScriptObject* made = m_builtinClasses[classId]) return made;
    const uint64_t bit = uint64_t(1) << classId;
    // A class asked for again while its defining script runs does not exist yet.
    if (!m_builtinsReady || !m_classManifest || (m_classesBeingMade & bit)) return nullptr;
    m_classesBeingMade |= bit;
    struct Done {
        uint64_t& set;
        uint64_t bit;
        ~Done() { set &= ~bit; }
    } done{m_classesBeingMade, bit};
    ScriptObject* made = m_classManifest->lazyInitClass(uint32_t(classId));
    m_builtinClasses[classId] = made;
    return made;
}

void Toplevel::setBuiltinScripts(ScriptEnv* mainScript, ClassManifest* manifest) {
    m_builtinMainScript = mainScript;
    m_classManifest = manifest;
}

ScriptObject* Toplevel::builtinGlobal() const {
    ScriptEnv* script = m_builtinMainScript;
    return script ? script->global.get() : nullptr;
}

void Toplevel::setBuiltinClass(int classId, ScriptObject* classObject) {
    assert(classId >= 0 && classId < kBuiltinClassCount);
    m_builtinClasses[classId] = classObject;
}

ScriptObject* Toplevel::builtinPrototype(int classId) const {
    ScriptObject* classObject = builtinClass(classId);
    ClassClosure* closure = classObject ? classObject->asClassClosure() : nullptr;
    return closure ? closure->prototypePtr() : nullptr;
}

// ----- properties

namespace {

// The environment at a method index of the table; a slot that holds none cannot run.
MethodEnv* boundMethodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t index, const Multiname* name) {
    MethodEnv* env = index < vtable->methodCount() ? vtable->methodEnv(index) : nullptr;
    if (!env)
        toplevel->throwError(ErrorId::MethodNotImplemented, toplevel->core()->multinameToErrorString(name));
    return env;
}

bool isXmlOrXmlList(AvmCore* core, Atom value) {
    return core->asXML(value) || core->asXMLList(value);
}

// The key a public simple name has in dynamic tables.
Atom dynamicKey(String* name) {
    if (const Atom index = name->toUInt28Atom()) return index;
    return stringToAtom(name);
}

}  // namespace

// Only a name known at compile time, in at least one namespace, can have a fixed
// binding; TypeError 1008 when it binds ambiguously. A resolved type's answers are
// kept in the binding cache, which answers the same name in the same type again.
Binding Toplevel::getBindingInTraits(Traits* type, const Multiname* name) {
    if (!type || name->isAttribute() || name->isRuntimeNamespace() || name->isRuntimeName() ||
        !name->getName() || name->isAnyNamespace() || name->namespaceCount() == 0)
        return kNoBinding;
    Binding binding = kNoBinding;
    if (m_bindingCache && m_bindingCache->find(type, name, binding)) return binding;
    TraitsBindings* bindings = type->getTraitsBindings();
    if (!bindings) return kNoBinding;
    Traits* declarer = nullptr;
    binding = bindings->findBindingAndDeclarer(*name, declarer);
    if (binding == kAmbiguousBinding)
        throwTypeError(ErrorId::AmbiguousBinding, m_core->multinameToErrorString(name));
    if (type->isResolved()) {
        if (!m_bindingCache) m_bindingCache = BindingCache::create(m_core->gc);
        m_bindingCache->store(type, name, binding);
    }
    return binding;
}

// A primitive has no dynamic properties of its own: a public name is looked up along
// its prototype chain; ReferenceError 1069 when none has it.
Atom Toplevel::getPrimitiveProperty(Atom object, const Multiname* name) {
    ScriptObject* prototype = toPrototype(object);
    if (ScriptObject::isPublicSimpleName(name)) {
        const Atom key = dynamicKey(name->getName());
        Atom value = kUndefinedAtom;
        for (ScriptObject* o = prototype; o; o = o->getDelegate())
            if (o->findDynamicProperty(key, value)) return value;
    }
    throwReferenceError(ErrorId::PropertyNotFound, name, toTraits(object));
}

// Reads a property through its binding in the receiver's type: a slot, a getter, or a
// method as a closure bound to the receiver. Without a binding the object's own
// lookup answers. On XML values a public name reaches the XML property even where a
// method has it.
Atom Toplevel::getproperty(Atom object, const Multiname* name, VTable* vtable) {
    const Binding binding = vtable ? getBindingInTraits(vtable->traits(), name) : kNoBinding;
    switch (bindingKind(binding)) {
        case kBindNone:
            if (!isObjectAtom(object)) return getPrimitiveProperty(object, name);
            return atomObject(object)->getMultinameProperty(name);
        case kBindMethod: {
            if (isXmlOrXmlList(m_core, object) && ScriptObject::isPublicSimpleName(name))
                return atomObject(object)->getMultinameProperty(name);
            // A method read as a value is a closure bound to the object; before the closure
            // class exists, reading one is an error of the running code.
            MethodEnv* env = boundMethodEnvAt(this, vtable, bindingIndex(binding), name);
            MethodClosureClass* closures = MethodClosureClass::of(this);
            if (!closures) throwError(ErrorId::MethodNotImplemented, m_core->methodNameOf(env->method()));
            return closures->create(env, object)->toAtom();
        }
        case kBindVar:
        case kBindConst:
            if (!isObjectAtom(object)) throwReferenceError(ErrorId::PropertyNotFound, name, toTraits(object));
            return atomObject(object)->getSlotAtom(bindingIndex(binding));
        case kBindGetter:
        case kBindGetterSetter: {
            MethodEnv* env = boundMethodEnvAt(this, vtable, bindingIndex(binding), name);
            Atom argv[1] = {object};
            return invokeMethodEnv(this, env, 0, argv);
        }
        case kBindSetter:
            throwReferenceError(ErrorId::ReadOfWriteOnlyProperty, name, vtable->traits());
        default:
            return kUndefinedAtom;
    }
}

// Writes through the binding: a var slot or a setter; methods, constants and getters
// refuse with ReferenceError (1037, 1074). Without a binding the object's own store
// decides. On XML values a public name reaches the XML property even where a method
// has it.
void Toplevel::setproperty(Atom object, const Multiname* name, Atom value, VTable* vtable) {
    const Binding binding = vtable ? getBindingInTraits(vtable->traits(), name) : kNoBinding;
    switch (bindingKind(binding)) {
        case kBindNone:
            if (!isObjectAtom(object))
                throwReferenceError(ErrorId::CannotCreateProperty, name, toTraits(object));
            atomObject(object)->setMultinameProperty(name, value);
            return;
        case kBindMethod:
            if (isXmlOrXmlList(m_core, object) && ScriptObject::isPublicSimpleName(name)) {
                atomObject(object)->setMultinameProperty(name, value);
                return;
            }
            throwReferenceError(ErrorId::CannotAssignToMethod, name, vtable->traits());
        case kBindVar:
            if (!isObjectAtom(object))
                throwReferenceError(ErrorId::CannotCreateProperty, name, toTraits(object));
            atomObject(object)->setSlotAtom(bindingIndex(binding), value);
            return;
        case kBindConst:
        case kBindGetter:
            throwReferenceError(ErrorId::WriteToReadOnlyProperty, name, vtable->traits());
        case kBindSetter:
        case kBindGetterSetter: {
            MethodEnv* env = boundMethodEnvAt(this, vtable, bindingIndex(binding) + 1, name);
            Atom argv[2] = {object, value};
            invokeMethodEnv(this, env, 1, argv);
            return;
        }
        default:
            return;
    }
}

// The table a value's properties are found through: an object's own, or for a
// primitive the instance table of its builtin class; null for null and undefined.
VTable* Toplevel::primitiveVTable(Atom atom) {
    int classId = kNamespaceClass;
    switch (atomKind(atom)) {
        case kAtomTagString:
            classId = kStringClass;
            break;
        case kAtomTagBoolean:
            classId = kBooleanClass;
            break;
        case kAtomTagInteger:
        case kAtomTagDouble:
            classId = kNumberClass;
            break;
        default:
            break;
    }
    if (isNullOrUndefinedAtom(atom)) return nullptr;
    ScriptObject* classObject = builtinClass(classId);
    return classObject ? classObject->vtable()->ivtable() : nullptr;
}

Atom Toplevel::getPublicProperty(Atom object, String* name) {
    const Multiname publicName(m_core->publicNamespace, m_core->internString(name));
    return getproperty(object, &publicName, toVTable(object));
}

void Toplevel::setPublicProperty(Atom object, String* name, Atom value) {
    const Multiname publicName(m_core->publicNamespace, m_core->internString(name));
    setproperty(object, &publicName, value, toVTable(object));
}

// A name with a fixed binding is there; otherwise a public name is looked for along
// the object's chain, or a primitive's prototype chain.
bool Toplevel::hasproperty(Atom object, const Multiname* name, VTable* vtable) {
    const Binding binding = vtable ? getBindingInTraits(vtable->traits(), name) : kNoBinding;
    if (binding != kNoBinding) return bindingKind(binding) != BindingKind(4);
    if (!ScriptObject::isPublicSimpleName(name)) return false;
    ScriptObject* start = isObjectAtom(object) ? atomObject(object) : toPrototype(object);
    for (ScriptObject* o = start; o; o = o->getDelegate())
        if (o->hasMultinameProperty(name)) return true;
    return false;
}

Atom Toplevel::callproperty(Atom base, const Multiname* name, int argc, Atom* argv, VTable* vtable) {
    const Binding binding = getBindingInTraits(vtable ? vtable->traits() : nullptr, name);
    return Quenvar::callproperty(this, base, name, argc, argv, vtable, binding);
}

// The in operator. A dictionary is asked for an object key as it is and its delegates
// for the key's string form; an index asks the uint form; any other name is interned
// and looked for as a public fixed property, then along the chain.
Atom Toplevel::in(Atom name, Atom object) {
    if (m_core->isDictionary(object) && isObjectAtom(name)) {
        ScriptObject* dictionary = atomObject(object);
        if (dictionary->hasAtomProperty(name)) return kTrueAtom;
        const Atom key = stringToAtom(m_core->internAtom(name));
        for (ScriptObject* o = dictionary->getDelegate(); o; o = o->getDelegate())
            if (o->hasAtomProperty(key)) return kTrueAtom;
        return kFalseAtom;
    }
    if (isIntegerAtom(name)) {
        const int64_t index = atomInteger(name);
        if (index >= 0 && index <= int64_t(0xFFFFFFFF)) {
            ScriptObject* target = isObjectAtom(object) ? atomObject(object) : toPrototype(object);
            return boolToAtom(target && target->hasUintProperty(uint32_t(index)));
        }
    }
    String* interned = m_core->internAtom(name);
    Traits* type = toTraits(object);
    if (TraitsBindings* bindings = type ? type->getTraitsBindings() : nullptr)
        if (bindings->findBinding(interned, m_core->publicNamespace) != kNoBinding) return kTrueAtom;
    const Atom key = stringToAtom(interned);
    ScriptObject* start = isObjectAtom(object) ? atomObject(object) : toPrototype(object);
    for (ScriptObject* o = start; o; o = o->getDelegate())
        if (o->hasAtomProperty(key)) return kTrueAtom;
    return kFalseAtom;
}

// Whether the class's or function's prototype is on the value's prototype chain;
// TypeError 1040 when the right side is neither a class nor a function.
Atom Toplevel:: instanceof (Atom value, Atom type) {
    ScriptObject* right = isObjectAtom(type) ? atomObject(type) : nullptr;
    ClassClosure* classObject = right ? right->asClassClosure() : nullptr;
    if (!right || (!classObject && !isFunctionObject(right)))
        throwTypeError(ErrorId::InstanceofNeedsClassOrFunction);
    if (isNullAtom(value)) return kFalseAtom;
    ScriptObject* chain = toPrototype(value);
    ScriptObject* prototype = nullptr;
    if (classObject) {
        prototype = classObject->prototypePtr();
    } else {
        const Atom found = right->getAtomProperty(stringToAtom(m_core->internStringLatin1("prototype")));
        prototype = isObjectAtom(found) ? atomObject(found) : nullptr;
    }
    // Without a prototype nothing is an instance.
    if (!prototype) return kFalseAtom;
    for (ScriptObject* o = chain; o; o = o->getDelegate())
        if (o == prototype) return kTrueAtom;
    return kFalseAtom;
}

// ----- types

ScriptObject* Toplevel::toPrototype(Atom atom) {
    if (isNullAtom(atom)) throwTypeError(ErrorId::NullObjectReference);
    if (isUndefinedAtom(atom)) throwTypeError(ErrorId::UndefinedTerm);
    switch (atomKind(atom)) {
        case kAtomTagObject:
            return atomObject(atom)->getDelegate();
        case kAtomTagString:
            return builtinPrototype(kStringClass);
        case kAtomTagBoolean:
            return builtinPrototype(kBooleanClass);
        case kAtomTagInteger:
        case kAtomTagDouble:
            return builtinPrototype(kNumberClass);
        default:
            return builtinPrototype(kNamespaceClass);
    }
}

// The type of a value; null and undefined raise TypeError 1009 or 1010 (a VerifyError
// while TypeError does not exist yet).
Traits* Toplevel::toTraits(Atom atom) {
    if (isNullOrUndefinedAtom(atom)) {
        // While the builtin classes are being made there is no TypeError yet.
        if (!builtinClass(kTypeErrorClass)) throwVerifyError(ErrorId::CorruptAbc);
        throwTypeError(isNullAtom(atom) ? ErrorId::NullObjectReference : ErrorId::UndefinedTerm);
    }
    switch (atomKind(atom)) {
        case kAtomTagObject:
            return atomObject(atom)->traits();
        case kAtomTagString:
            return m_core->builtinTraits[kBuiltinTypeString - 1];
        case kAtomTagNamespace:
            return m_core->builtinTraits[kBuiltinTypeNamespace - 1];
        case kAtomTagBoolean:
            return m_core->builtinTraits[kBuiltinTypeBoolean - 1];
        default:
            return m_core->builtinTraits[kBuiltinTypeNumber - 1];
    }
}

Traits* Toplevel::toClassITraits(Atom atom) {
    if (isNullAtom(atom)) throwTypeError(ErrorId::NullObjectReference);
    if (isUndefinedAtom(atom)) throwTypeError(ErrorId::UndefinedTerm);
    ClassClosure* classObject = isObjectAtom(atom) ? atomObject(atom)->asClassClosure() : nullptr;
    if (!classObject) throwTypeError(ErrorId::OperatorNeedsClass);
    return classObject->traits()->instanceTraits();
}

// A u30 read from bytes the parser has checked; a value of 2^30 or more is corrupt.
uint32_t Toplevel::readU30(const uint8_t*& position) {
    uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const uint8_t byte = *position++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    if (value >= (uint64_t(1) << 30)) throwVerifyError(ErrorId::CorruptAbc);
    return uint32_t(value);
}

// ----- coercion

// The numeric, Boolean, String and Object types convert; null and undefined become
// null (undefined for void); any other value must already be of the type (TypeError
// 1034).
Atom Toplevel::coerce(Atom value, Traits* type) {
    AvmCore* core = m_core;
    switch (type->builtinType()) {
        case kBuiltinTypeInt:
            return intToAtom(core->toInt32(value));
        case kBuiltinTypeUint:
            return uintToAtom(uint32_t(core->toInt32(value)));
        case kBuiltinTypeNumber:
            return core->numberAtom(value);
        case kBuiltinTypeBoolean:
            return boolToAtom(AvmCore::toBoolean(value));
        case kBuiltinTypeObject:
            return isUndefinedAtom(value) ? kNullObjectAtom : value;
        case kBuiltinTypeString:
            return isNullOrUndefinedAtom(value) ? kNullStringAtom
                                                : stringToAtom(core->convertToString(value));
        default:
            break;
    }
    if (isNullOrUndefinedAtom(value))
        return type->builtinType() == kBuiltinTypeVoid ? kUndefinedAtom : kNullObjectAtom;
    Traits* own = nullptr;
    switch (atomKind(value)) {
        case kAtomTagObject:
            own = atomObject(value)->traits();
            break;
        case kAtomTagString:
            own = core->builtinTraits[kBuiltinTypeString - 1];
            break;
        case kAtomTagNamespace:
            own = core->builtinTraits[kBuiltinTypeNamespace - 1];
            break;
        case kAtomTagBoolean:
            own = core->builtinTraits[kBuiltinTypeBoolean - 1];
            break;
        case kAtomTagInteger:
            own = core->builtinTraits[kBuiltinTypeInt - 1];
            break;
        default:
            own = core->builtinTraits[kBuiltinTypeNumber - 1];
            break;
    }
    if (own && own->subtypeOf(type)) return value;
    throwTypeError(ErrorId::TypeCoercionFailed, core->atomToErrorString(value),
                   core->traitsToErrorString(type));
}

// ----- E4X names

Namespace* Toplevel::defaultXmlNamespace() {
    Namespace* ns = m_core->dxns();
    if (!ns) throwTypeError(ErrorId::NoDefaultNamespace);
    return ns;
}

// The name an E4X operation looks for: a qualified name keeps its namespace; an
// unqualified one gets the default XML namespace added to its set unless it holds it
// already; "*" stays any name and a leading "@" makes an attribute name.
void Toplevel::coerceE4XMultiname(const Multiname* name, Multiname& out) {
    out = Multiname();
    if (name->isAnyNamespace() || name->namespaceCount() == 0) {
        // Any namespace stays any namespace.
    } else if (name->isQName()) {
        out.setNamespace(name->getNamespace());
        out.setQName(true);
    } else {
        Namespace* dxns = defaultXmlNamespace();
        const uint32_t count = name->namespaceCount();
        bool present = false;
        for (uint32_t i = 0; i < count && !present; ++i) {
            const Namespace* ns = name->getNamespace(i);
            present =
                ns && ns->getPrefix() == dxns->getPrefix() && ns->getUriAndKind() == dxns->getUriAndKind();
        }
        if (present && count < 2) {
            out.setNamespace(name->getNamespace(0));
            out.setQName(true);
        } else if (present) {
            out.setNamespaceSet(name->getNamespaceSet());
        } else {
            NamespaceSet* set = NamespaceSet::create(m_core->gc, count + 1);
            for (uint32_t i = 0; i < count; ++i) set->setNsAt(i, name->getNamespace(i));
            set->setNsAt(count, dxns);
            out.setNamespaceSet(set);
        }
    }
    out.setAttribute(name->isAttribute());
    String* local = name->isRuntimeName() ? nullptr : name->getName();
    if (!local || local->equalsLatin1("*")) return;
    if (local->length() > 0 && local->charAt(0) == '@' && !name->isAttribute()) {
        out.setAttribute(true);
        if (local->equalsLatin1("@*")) return;
        local = m_core->internSubstring(local, 1, local->length());
    }
    out.setName(local);
}

// ----- raising

// A builtin error class that cannot be found means the world was not built; the
// process ends.
void Toplevel::throwBuiltinError(int classId, int errorId, String* a1, String* a2, String* a3) {
    ScriptObject* errorClass = builtinClass(classId);
    if (!errorClass) {
        std::fprintf(stderr, "Toplevel: no class object for builtin class %d to raise error %d\n", classId,
                     errorId);
        std::abort();
    }
    m_core->throwErrorV(errorClass, errorId, a1, a2, a3);
}

void Toplevel::throwError(int errorId) {
    throwBuiltinError(kErrorClass, errorId, nullptr, nullptr, nullptr);
}

void Toplevel::throwError(int errorId, String* a1) {
    throwBuiltinError(kErrorClass, errorId, a1, nullptr, nullptr);
}

void Toplevel::throwNotAFunction() {
    throwTypeError(ErrorId::NotAFunction, m_core->valueString);
}

void Toplevel::throwTypeError(int errorId, String* a1, String* a2, String* a3) {
    throwBuiltinError(kTypeErrorClass, errorId, a1, a2, a3);
}

void Toplevel::throwTypeErrorWithName(int errorId, const char* name) {
    const Multiname publicName(m_core->publicNamespace, m_core->internStringLatin1(name));
    throwTypeError(errorId, m_core->multinameToErrorString(&publicName));
}

void Toplevel::throwNullArgumentError(const char* parameterName) {
    throwTypeError(ErrorId::NullPointer, m_core->internStringLatin1(parameterName));
}

void Toplevel::throwReferenceError(int errorId, const Multiname* name, const Traits* type) {
    throwBuiltinError(kReferenceErrorClass, errorId, m_core->multinameToErrorString(name),
                      m_core->traitsToErrorString(type), nullptr);
}

void Toplevel::throwReferenceError(int errorId, String* name, const Traits* type) {
    const Multiname publicName(m_core->publicNamespace, name);
    String* typeText = type ? m_core->traitsToErrorString(type) : nullptr;
    throwBuiltinError(kReferenceErrorClass, errorId, m_core->multinameToErrorString(&publicName), typeText,
                      nullptr);
}

void Toplevel::throwRangeError(int errorId, String* a1, String* a2, String* a3) {
    throwBuiltinError(kRangeErrorClass, errorId, a1, a2, a3);
}

void Toplevel::throwArgumentError(int errorId, String* a1, String* a2) {
    throwBuiltinError(kArgumentErrorClass, errorId, a1, a2, nullptr);
}

void Toplevel::throwArgumentError(int errorId, const char* utf8Text) {
    throwBuiltinError(kArgumentErrorClass, errorId, m_core->newStringUTF8FromCString(utf8Text), nullptr,
                      nullptr);
}

void Toplevel::throwURIError(int errorId, String* a1) {
    throwBuiltinError(kURIErrorClass, errorId, a1, nullptr, nullptr);
}

void Toplevel::throwSyntaxError(int errorId) {
    throwBuiltinError(kSyntaxErrorClass, errorId, nullptr, nullptr, nullptr);
}

// A core that only verifies reports the first failure on its console and exits.
void Toplevel::throwVerifyError(int errorId, String* a1, String* a2, String* a3) {
    if (m_core->verifyOnly) {
        String* message = m_core->formatErrorMessageV(errorId, a1, a2, a3);
        m_core->console.writeCString("VERIFY FAILED: ").writeString(message).writeChar('\n');
        std::exit(1);
    }
    throwBuiltinError(kVerifyErrorClass, errorId, a1, a2, a3);
}

void Toplevel::throwMemoryError(int errorId) {
    throwBuiltinError(kMemoryErrorClass, errorId, nullptr, nullptr, nullptr);
}

void Toplevel::throwIOError(int errorId, String* a1) {
    throwBuiltinError(kIOErrorClass, errorId, a1, nullptr, nullptr);
}

void Toplevel::throwEOFError(int errorId) {
    throwBuiltinError(kEOFErrorClass, errorId, nullptr, nullptr, nullptr);
}

void Toplevel::throwIllegalOperationError(int errorId, String* a1) {
    throwBuiltinError(kIllegalOperationErrorClass, errorId, a1, nullptr, nullptr);
}

}  // namespace Quenvar
