/*
 * Turns a method's entry in a bytecode block into a runtime record that can be bound, resolved,
 * named and inspected by a debugger. Construction hands the record to the execution manager,
 * binding then fixes what the receiver is, and resolving parses the block into a signature and
 * tells the manager about it. Resolving and later rebuilding share one parser, which finds its
 * earlier decisions in the method's flags, so those flags have to outlive any single signature.
 * Printable names combine the declaring type with the pool's name table, while the debugger calls
 * go through the pool's debug record and fall back to neutral values without one.
 */
#include "vm/methods/MethodInfo.h"

#include <cstring>
#include <limits>

#include "base/vmpi/RandomBlock.h"
#include "vm/abc/NativeMethodEntry.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/QCache.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/VerboseOptions.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/interp/InstructionCache.h"
#include "vm/methods/MethodDebugInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The "parse" verbose option.
constexpr int32_t kArgumentSlotBytes = 8;

// Frame sizes come from unchecked sums of block values: a value outside int32 becomes
// -1, which resolving refuses, instead of wrapping.
int32_t frameValue(int64_t value) {
    // A block value of 4294967295 becomes -1 here, while a small negative difference such as -3
    // passes unchanged; callers therefore test for below zero, not for -1 alone.
    return value >= INT32_MIN && value <= INT32_MAX ? int32_t(value) : -1;
}

// Control does not come back from here, so callers use the checked value straight afterwards. An
// error can only be thrown through a toplevel; a rebuild has none, and then the process stops.
[[noreturn]] void raiseCorrupt(Toplevel* toplevel) {
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(ErrorId::CorruptAbc);
}

String* textOfBuffer(AvmCore* core, const StringBuffer& text) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.length()));
}

}  // namespace

// Whether the method counts as native is decided by kNative in the flag byte, not by the row: the
// row only adds kNativeBinding and kNeedsDxns and withholds kHasRunnableBody.
MethodInfo::MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* infoPos, uint8_t flagByte,
                       const NativeMethodEntry* native)
    : m_pool(pool),
      m_infoPos(infoPos),
      method_id(methodId),
      m_flags(uint64_t(flagByte) | (native ? kNativeBinding | kNeedsDxns : kHasRunnableBody)) {
    // getMethodSignature dereferences this reference without a null check, so it starts as the
    // collector's empty weak reference. The first request then finds nothing and builds the
    // signature.
    m_signatureRef = Zunder::GC::gcOf(this)->emptyWeakRef();
    // Comes last in the constructors because the manager receives this object and may read its
    // flags, pool and declarer.
    initMethodWithExecutionManager(native);
}

// Starts out resolved, so resolveSignature does nothing for it and the manager gets no resolve
// notification; the signature is made on the first getMethodSignature call. The id of -1 keeps it
// out of the debug table.
MethodInfo::MethodInfo(Traits* type)
    : m_pool(type->pool()), method_id(-1), m_flags(kHasRunnableBody | kResolved) {
    m_signatureRef = Zunder::GC::gcOf(this)->emptyWeakRef();
    storeTagged(m_declarer, type, false);
    initMethodWithExecutionManager(nullptr);
}

// Like the other type-bound constructor this sets the declarer but not kBoundToTraits. The
// receiver type is still right, because without an info position the parser asks for the declaring
// type directly.
MethodInfo::MethodInfo(Traits* type, const NativeMethodEntry* native, DirectEntry handler, int32_t methodId)
    : m_pool(type->pool()),
      method_id(methodId),
      m_bodyOrNative(native ? native->thunk : nullptr),
      m_directEntry(handler),
      m_flags((kHasRunnableBody | kResolved | kNative | kCompiledAheadOfTime) & ~uint64_t(kBindingFlag)) {
    m_signatureRef = Zunder::GC::gcOf(this)->emptyWeakRef();
    storeTagged(m_declarer, type, false);
    initMethodWithExecutionManager(native);
}

MethodInfo::~MethodInfo() = default;

// The two tagged words are stripped first, since with bit 0 set they are not the address of an
// object. A new collected field has to be added here too, or its object could be freed while in
// use. All is traced in one pass, so the cursor is not needed.
bool MethodInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_signatureRef);
    gc->traceObjectPointer(reinterpret_cast<const void*>(m_declarer & ~kScopeTag));
    gc->traceObjectPointer(reinterpret_cast<const void*>(m_activation & ~kScopeTag));
    gc->traceObjectPointer(m_pool);
    gc->traceObjectPointer(m_exceptions);
    gc->traceObjectPointer(m_methodName);
    gc->traceObjectPointer(m_interpreterCache);
    return false;
}

void MethodInfo::setInterpreterCache(InstructionCache* cache) {
    m_interpreterCache = cache;
}

// The core is found through the collector that owns this object, so the record must live on a
// collected heap; it keeps no core pointer of its own.
AvmCore* MethodInfo::core() const {
    return AvmCore::coreOf(Zunder::GC::gcOf(this));
}

void MethodInfo::initMethodWithExecutionManager(const NativeMethodEntry* native) {
    if (ExecutionService* manager = core()->execMgrInterface) manager->initMethod(this, native);
}

void MethodInfo::notifySignatureResolved(MethodSignature* signature) {
    if (ExecutionService* manager = core()->execMgrInterface) manager->onSignatureResolved(this, signature);
}

// ----- declarer and activation

void MethodInfo::storeTagged(uintptr_t& field, const void* pointer, bool isScope) {
    // The barrier has to see the plain object address, so the tag is added only after the store. A
    // chain at 0x1000 ends up as 0x1001.
    Zunder::GC::writeBarrier(Zunder::GC::gcOf(this), this, &field, pointer);
    // A null scope stays 0 rather than becoming a bare tag, so null and "not set" look the same to
    // the readers.
    if (isScope && pointer) field |= kScopeTag;
}

// The declarer and the activation are each one word: a type, or a scope-type chain
// tagged in bit 0, whose own type is then the answer.
Traits* MethodInfo::traitsOfTagged(uintptr_t word) {
    if (!(word & kScopeTag)) return reinterpret_cast<Traits*>(word);
    const auto* scope = reinterpret_cast<const ScopeTypeChain*>(word & ~kScopeTag);
    return scope ? scope->traits() : nullptr;
}

Traits* MethodInfo::declaringTraits() const {
    return traitsOfTagged(m_declarer);
}

// Null for a method bound to a type, even if that type has a scope chain; capturedScope covers
// both cases.
ScopeTypeChain* MethodInfo::declaringScope() const {
    return (m_declarer & kScopeTag) ? reinterpret_cast<ScopeTypeChain*>(m_declarer & ~kScopeTag) : nullptr;
}

// The scope a method's body sees: a function's own chain, or its declaring type's.
ScopeTypeChain* MethodInfo::capturedScope() const {
    if (ScopeTypeChain* own = declaringScope()) return own;
    Traits* type = declaringTraits();
    return type ? type->declaringScope() : nullptr;
}

bool MethodInfo::isInitializerOf() const {
    const Traits* type = declaringTraits();
    return type && type->init() == this;
}

// Binds the method to the type that declares it; false when another type already has
// it.
bool MethodInfo::makeMethodOf(Traits* type) {
    // Set before the check below, so even a refused binding marks the method, and
    // makeIntoPrototypeFunction will reject it from then on.
    setFlag(kBoundAsMethod);
    // Any declarer counts, be it a scope chain, a type given at construction or the very same type
    // again; the first one stays in place.
    if (m_declarer & ~kScopeTag) {
        AvmCore* core = this->core();
        if (core->verboseFlags & kVerboseParse) {
            core->console.writeCString("WARNING: method ")
                .writeMethod(this)
                .writeCString(" was already bound to ");
            if (Traits* declarer = declaringTraits())
                declarer->print(core->console);
            else
                core->console.writeCString("null");
            core->console.writeCString("\n");
        }
        return false;
    }
    storeTagged(m_declarer, type, false);
    // From here on the parser types parameter 0 as the declaring type instead of Object, so
    // binding must happen before the signature is resolved.
    setFlag(kBoundToTraits);
    return true;
}

// A method used as a function closure is bound to a scope instead of a type; one that
// is already some type's method cannot be one.
void MethodInfo::makeIntoPrototypeFunction(Toplevel* toplevel, ScopeTypeChain* scope) {
    if (m_flags & kBoundAsMethod) raiseCorrupt(toplevel);
    // Set before resolving because the parser reads it to decide whether missing arguments become
    // undefined.
    setFlag(kPrototypeFunction);
    // Resolved before the declarer changes, so the receiver type is Object.
    resolveSignature(toplevel);
    // Overwrites any earlier chain. kBoundToTraits stays clear, so a signature rebuilt later still
    // has Object as its receiver, although the declarer is now the function's chain.
    storeTagged(m_declarer, scope, true);
}

Traits* MethodInfo::activationTraits() const {
    return traitsOfTagged(m_activation);
}

ScopeTypeChain* MethodInfo::activationScope() const {
    if (m_activation & kScopeTag) return reinterpret_cast<ScopeTypeChain*>(m_activation & ~kScopeTag);
    Traits* type = activationTraits();
    return type ? type->declaringScope() : nullptr;
}

void MethodInfo::setActivationTraits(Traits* type) {
    storeTagged(m_activation, type, false);
}

void MethodInfo::setActivationScope(ScopeTypeChain* scope) {
    storeTagged(m_activation, scope, true);
}

// ----- signature

// The method holds its signature weakly; the core's signature cache keeps the recent
// ones alive, and a collected one is built again on demand.
void MethodInfo::cacheSignature(MethodSignature* signature) {
    // Without a signature cache nothing here keeps the signature alive, so callers that need it
    // for longer must hold it where the collector sees it.
    AvmCore* core = this->core();
    m_signatureRef = core->gc->getWeakRef(signature);
    if (core->signatureCache) core->signatureCache->add(signature);
}

// Skips the frame size check and the manager notification, which belong to the one-time resolve.
// Replacing the weak reference lets later requests share this signature until it is collected in
// turn.
MethodSignature* MethodInfo::rebuildMethodSignature() {
    MethodSignature* signature = buildMethodSignature(nullptr);
    cacheSignature(signature);
    return signature;
}

// Builds the signature with checks, once. Frame sizes out of range are corrupt, and a
// method whose receiver is an interface has no body to run.
void MethodInfo::resolveSignature(Toplevel* toplevel) {
    // A build that throws leaves kResolved clear, so a later call tries again from the start.
    if (m_flags & kResolved) return;
    MethodSignature* signature = buildMethodSignature(toplevel);
    // Native methods are exempt, since their sizes are not read from a body in the block.
    if (!isNative() && (signature->frame_size < 0 || signature->local_count < 0 || signature->max_scope < 0))
        raiseCorrupt(toplevel);
    if (Traits* receiver = signature->paramTraits(0); receiver && receiver->isInterface())
        clearFlag(kHasRunnableBody);
    // Flag and cache are both settled before the manager is told, so a manager that asks this
    // method for its signature gets this one and does not start another build.
    setFlag(kResolved);
    cacheSignature(signature);
    notifySignatureResolved(signature);
}

// Reads the parameter and return types, the defaults and the frame sizes from the
// block. A prototype function with untyped parameters and no declared defaults takes
// any number of arguments, the missing ones undefined. A method without a definition in
// the block (a synthesized initializer) takes no arguments and returns void.
MethodSignature* MethodInfo::buildMethodSignature(Toplevel* toplevel) {
    // The entry is read strictly in sequence: parameter count, return type, parameter types, name,
    // flag byte, then the defaults. Each read advances the position, so even unused values must be
    // consumed or everything after them is misread.
    AvmCore* core = this->core();
    Zunder::GC* gc = core->gc;
    PoolObject* pool = m_pool;
    const uint8_t* position = m_infoPos;
    const uint32_t paramCount = position ? PoolObject::readU30(position) : 0;
    // The number of defaults is only known after the types, so a method with kHasOptional gets
    // room for one default per parameter, the largest count accepted below.
    MethodSignature* signature =
        MethodSignature::create(gc, paramCount, (m_flags & kHasOptional) ? paramCount : 0);
    Traits* returnType;
    uint32_t untypedCount = 0;
    if (!position) {
        // The table of built-in types has no entry for code 0, so codes are shifted down by one.
        returnType = core->builtinTraits[kBuiltinTypeVoid - 1];
        signature->setParamTraits(0, declaringTraits());
        // With no body to replace them, these sizes give a frame of 0 + 1 + 2 = 3 and a rest
        // offset of 8, the receiver's slot alone.
        signature->max_stack = 2;
        signature->local_count = 1;
        signature->max_scope = 0;
    } else {
        returnType = pool->typeFromName(PoolObject::readU30(position), toplevel, true);
        signature->setParamTraits(
            0, (m_flags & kBoundToTraits) ? declaringTraits() : core->builtinTraits[kBuiltinTypeObject - 1]);
        // Slot 0 belongs to the receiver, so declared parameters run from 1 to paramCount. A null
        // type stands for an untyped parameter.
        for (uint32_t i = 1; i <= paramCount; ++i) {
            Traits* type = pool->typeFromName(PoolObject::readU30(position), toplevel, false);
            signature->setParamTraits(i, type);
            if (!type) ++untypedCount;
        }
        PoolObject::readU30(position);  // name
        ++position;                     // flag byte
    }
    signature->setReturnTraits(returnType);
    // Holds for a method without parameters as well, since 0 equals 0.
    if (untypedCount == paramCount) setFlag(kAllParamsUntyped);

    // Decided only while resolving. A rebuild has no toplevel and skips this, but the flags set
    // here persist: kHasOptional makes the first allocation large enough and kUndefinedDefaults
    // fills in the same defaults.
    if (toplevel && (m_flags & kPrototypeFunction)) {
        if (paramCount == 0) {
            setFlag(kIgnoreRest);
        } else if (untypedCount == paramCount && !returnType && !(m_flags & kHasOptional)) {
            setFlag(kHasOptional | kIgnoreRest | kUndefinedDefaults);
            // The first signature was made without room for defaults because kHasOptional was
            // clear, so a larger one replaces it. The receiver and parameter types are copied, and
            // the frame sizes are filled in further down.
            MethodSignature* fresh = MethodSignature::create(gc, paramCount, paramCount);
            fresh->setReturnTraits(returnType);
            for (uint32_t i = 0; i <= paramCount; ++i) fresh->setParamTraits(i, signature->paramTraits(i));
            signature = fresh;
        }
    }

    // Must be tested before kHasOptional, which is set as well in this case. The block holds no
    // defaults for such a method, so reading them would run into whatever follows its entry.
    if (m_flags & kUndefinedDefaults) {
        signature->optional_count = paramCount;
        for (uint32_t i = 0; i < paramCount; ++i) signature->setDefaultValue(i, kUndefinedAtom);
    } else if ((m_flags & kHasOptional) && position) {
        const uint32_t optionalCount = PoolObject::readU30(position);
        // More defaults than parameters would be stored past the signature.
        if (optionalCount > paramCount) raiseCorrupt(toplevel);
        signature->optional_count = optionalCount;
        for (uint32_t i = 0; i < optionalCount; ++i) {
            const uint32_t valueIndex = PoolObject::readU30(position);
            const uint8_t valueKind = *position++;
            // Defaults belong to the last parameters. With 5 parameters and 2 defaults, i = 0
            // gives parameter 4 and i = 1 gives parameter 5.
            Traits* type = signature->paramTraits(paramCount - optionalCount + i + 1);
            signature->setDefaultValue(i, pool->defaultValueOf(toplevel, valueIndex, valueKind, type));
        }
    }

    if (!isNative() && bodyPos()) {
        const uint8_t* body = bodyPos();
        const uint32_t maxStack = PoolObject::readU30(body);
        const uint32_t localCount = PoolObject::readU30(body);
        const uint32_t initScopeDepth = PoolObject::readU30(body);
        const uint32_t maxScopeDepth = PoolObject::readU30(body);
        // Read only to step over it, so that codeStart points at the first instruction.
        PoolObject::readU30(body);  // code length
        signature->max_stack = frameValue(maxStack);
        signature->local_count = frameValue(localCount);
        // Subtracted in 64 bits so that an initial depth above the maximum shows up as negative: 2
        // - 5 gives -3, which resolving refuses, where unsigned arithmetic would give a huge
        // count. A valid 9 - 5 leaves 4 scope slots.
        signature->max_scope = frameValue(int64_t(maxScopeDepth) - int64_t(initScopeDepth));
        signature->codeStart = body;
    }

    const bool sizesKnown =
        signature->max_stack >= 0 && signature->local_count >= 0 && signature->max_scope >= 0;
    // Scopes, locals and operand stack add up to the frame: 4 + 3 + 10 gives 17. A single bad size
    // makes the total -1, so that it cannot be hidden by larger neighbours.
    signature->frame_size =
        sizesKnown ? frameValue(int64_t(signature->max_scope) + signature->local_count + signature->max_stack)
                   : -1;
    // Extra arguments start behind the receiver and the declared parameters: with 2 parameters
    // that is 8 + 8 * 2 = 24 bytes.
    signature->rest_offset = frameValue(kArgumentSlotBytes + int64_t(kArgumentSlotBytes) * paramCount);
    signature->m_isNative = isNative();
    // Read after the prototype function step, which may just have set kIgnoreRest.
    signature->m_allowExtraArgs = m_flags & (kNeedArguments | kNeedRest | kIgnoreRest);
    signature->summarizeArguments();
    return signature;
}

// ----- names

String* MethodInfo::numberedName() {
    AvmCore* core = this->core();
    return core->concatStrings(core->newConstantStringLatin1("MethodInfo-"),
                               core->uintToString(uint32_t(method_id)));
}

// Null means the pool has no name at all, and callers then fall back to the number; an empty name
// is reported as anonymous instead.
String* MethodInfo::poolName() {
    String* name = m_pool ? m_pool->methodNameOf(uint32_t(method_id)) : nullptr;
    if (name && name->isEmpty()) return core()->anonymousString;
    return name;
}

// "Type/name" for a method bound to a type, the block's name (or "MethodInfo-" and the
// number) otherwise. While the sampler samples, a name is kept once made.
String* MethodInfo::getMethodName(bool includeAllNamespaces) {
    // A kept name is returned as it was first made or seeded, whatever includeAllNamespaces asks
    // for this time.
    if (m_methodName) return m_methodName;
    AvmCore* core = this->core();
    if (!(m_declarer & ~kScopeTag)) {
        if (core->methodNames)
            if (String* name = poolName()) return name;
        return numberedName();
    }
    String* name = getMethodNameWithTraits(declaringTraits(), includeAllNamespaces);
    // Only names of bound methods are kept. Those of unbound methods return earlier, so a later
    // binding still changes what is printed.
    if (core->sampler && core->sampler->sampling) m_methodName = name;
    return name;
}

// The type's qualified name (or a vector alias) and the method's: "cinit" and "$init"
// for class and script initializers, "/get " and "/set " for accessors.
String* MethodInfo::getMethodNameWithTraits(Traits* type, bool includeAllNamespaces) {
    AvmCore* core = this->core();
    if (!core->methodNames) return numberedName();
    String* name = poolName();
    // A scope chain can be the declarer and yet have no type, in which case the plain name is
    // used.
    if (!type) return name ? name : numberedName();

    StringBuffer text(core);
    if (type->name()) Multiname::printQualified(text, type->ns(), type->name(), false, !includeAllNamespaces);
    if (core->vectorAliasNames) {
        static const struct {
            const char* typeName;
            const char* alias;
        } kVectorAliases[] = {{"Vector.<Number>", "Vector$double"},
                              {"Vector.<int>", "Vector$int"},
                              {"Vector.<uint>", "Vector$uint"},
                              {"Vector.<*>", "Vector$object"}};
        // The alias takes the place of the whole type text, so a method push of Vector.<int>
        // prints as "Vector$int/push". The comparison is exact, so a type printed with a namespace
        // prefix keeps its normal name.
        for (const auto& vector : kVectorAliases) {
            if (std::strcmp(text.c_str(), vector.typeName) != 0) continue;
            StringBuffer alias(core);
            alias.writeCString(vector.alias);
            return finishNameWithTraits(core, alias, type, name);
        }
    }
    return finishNameWithTraits(core, text, type, name);
}

String* MethodInfo::finishNameWithTraits(AvmCore* core, StringBuffer& text, Traits* type, String* name) {
    // Tested before the name, so an initializer needs no entry in the name table. For roles other
    // than class and script nothing is appended, and the type's name alone stands for the
    // initializer.
    if (type->init() == this) {
        if (type->role() == Traits::kClassRole)
            text.writeCString("cinit");
        else if (type->role() == Traits::kScriptRole)
            text.writeCString("$init");
        return textOfBuffer(core, text);
    }
    // The type text gathered so far is dropped here; the number identifies the method by itself.
    if (!name) return numberedName();
    // A getter width of type Box gives "Box/get width", a plain method gives "Box/width".
    text.writeCString(isGetter() ? "/get " : isSetter() ? "/set " : "/").writeString(name);
    return textOfBuffer(core, text);
}

// An estimate for the heap's samplers: the record, its parameters and its code.
uint32_t MethodInfo::bytesUsed() {
    const MethodDebugInfo* debugInfo = getMethodDebugInfo();
    // With 2 parameters and 40 bytes of code this is 32 + 112 + 40 = 184. Asking for the signature
    // may rebuild it, so this call can allocate on the collected heap.
    return 16 * getMethodSignature()->paramCount() + 112 + (debugInfo ? uint32_t(debugInfo->codeSize()) : 0);
}

// ----- debugger

MethodDebugInfo* MethodInfo::getMethodDebugInfo() const {
    // The sign is checked before the cast, since an id of -1 would otherwise turn into a very
    // large index. Every debugger accessor below relies on this null result.
    if (!m_pool || method_id < 0 || uint32_t(method_id) >= m_pool->methodDebugInfos.length()) return nullptr;
    return m_pool->methodDebugInfos.get(uint32_t(method_id));
}

AbcDebugInfo* MethodInfo::debugBlock() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->block() : nullptr;
}

void MethodInfo::setDebugBlock(AbcDebugInfo* block) {
    if (MethodDebugInfo* info = getMethodDebugInfo()) info->setBlock(block);
}

int32_t MethodInfo::firstSourceLine() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->firstSourceLine() : 0;
}

int32_t MethodInfo::lastSourceLine() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->lastSourceLine() : 0;
}

int32_t MethodInfo::offsetOfFirstLine() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->offsetOfFirstLine() : 0;
}

int32_t MethodInfo::localCount() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->localCount() : 0;
}

int32_t MethodInfo::scopeCount() const {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->scopeCount() : 0;
}

// Without a debug record the update is dropped silently, as it is in setRegName and setDebugBlock.
void MethodInfo::updateSourceLines(int32_t line, int32_t offset) {
    if (MethodDebugInfo* info = getMethodDebugInfo()) info->updateSourceLines(line, offset);
}

void MethodInfo::setRegName(int32_t index, String* name) {
    if (MethodDebugInfo* info = getMethodDebugInfo()) info->setRegName(index, name);
}

String* MethodInfo::getArgName(int32_t index) {
    const MethodDebugInfo* info = getMethodDebugInfo();
    return info ? info->regName(index) : core()->emptyString;
}

String* MethodInfo::getLocalName(int32_t index) {
    const MethodDebugInfo* info = getMethodDebugInfo();
    if (!info) return core()->emptyString;
    // Locals are numbered after the parameters: with 2 parameters, index 1 asks for register 3.
    // The signature may be rebuilt to learn the count.
    return info->regName(int32_t(getMethodSignature()->paramCount()) + index);
}

// Copies frame words to atoms. In an unboxed frame each word is in the storage kind its
// local has (pointers without tags, 32-bit integers, Booleans and doubles), and is
// boxed by that kind.
void MethodInfo::boxLocals(const uint64_t* frame, int32_t framePosition, const uint8_t* storageKinds,
                           Atom* atoms, int32_t atomPosition, int32_t count) {
    AvmCore* core = this->core();
    for (int32_t i = 0; i < count; ++i) {
        // The kinds are looked up by frame position, not by i, so a copy starting in the middle of
        // a frame needs the kinds of the whole frame.
        const int32_t from = framePosition + i;
        const uint64_t word = frame[from];
        Atom& to = atoms[atomPosition + i];
        if (!(m_flags & kUnboxedFrame)) {
            to = Atom(word);
            continue;
        }
        switch (storageKinds[from]) {
            case 1:
                // Adding the tag with a bitwise or works because the frame stores the pointer with
                // its tag bits clear.
                to = Atom(word) | kAtomTagString;
                break;
            case 2:
                to = Atom(word) | kAtomTagNamespace;
                break;
            case 3:
                to = Atom(word) | kAtomTagObject;
                break;
            case 4:
                // Only the low 32 bits count. 0xFFFFFFFF is -1 as this kind and 4294967295 as the
                // unsigned kind below.
                to = intToAtom(int32_t(uint32_t(word)));
                break;
            case 5:
                to = uintToAtom(uint32_t(word));
                break;
            case 6:
                // The upper half of the word is ignored, since a Boolean occupies 32 bits and the
                // rest of the slot need not be zero.
                to = uint32_t(word) ? kTrueAtom : kFalseAtom;
                break;
            case 7: {
                double value;
                // The slot holds the bits of the double, so they are copied; a cast would convert
                // the integer value instead.
                std::memcpy(&value, &word, sizeof value);
                to = core->doubleToAtom(value);
                break;
            }
            default:
                to = Atom(word);
                break;
        }
    }
}

// The way back: each atom is stored in its local's storage kind.
void MethodInfo::unboxLocals(const Atom* atoms, int32_t atomPosition, const uint8_t* storageKinds,
                             uint64_t* frame, int32_t framePosition, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t to = framePosition + i;
        const Atom atom = atoms[atomPosition + i];
        if (!(m_flags & kUnboxedFrame)) {
            frame[to] = atom;
            continue;
        }
        // Atoms are converted to the kind the slot already has, because the running code goes on
        // reading the slot that way; the slot's kind never changes here.
        switch (storageKinds[to]) {
            case 1:
            case 2:
            case 3:
                frame[to] = atom & ~kAtomTagMask;
                break;
            case 4:
            case 5: {
                // Signed and unsigned slots share this path because they differ only in how the
                // bits are read later. An atom that is no number is stored as 0.
                const int32_t value = isIntegerAtom(atom)
                                          ? int32_t(atomInteger(atom))
                                          : AvmCore::doubleToInt32(isDoubleAtom(atom) ? atomDouble(atom) : 0);
                // Going through uint32_t clears the upper half of the slot: -1 is stored as
                // 0x00000000FFFFFFFF, not as 64 one bits.
                frame[to] = uint32_t(value);
                break;
            }
            case 6:
                frame[to] = atomBoolean(atom) ? 1 : 0;
                break;
            case 7: {
                // Only number atoms point at a double; anything else reads as NaN.
                const double value = isIntegerAtom(atom)  ? double(atomInteger(atom))
                                     : isDoubleAtom(atom) ? atomDouble(atom)
                                                          : std::numeric_limits<double>::quiet_NaN();
                std::memcpy(&frame[to], &value, sizeof value);
                break;
            }
            default:
                frame[to] = atom;
                break;
        }
    }
}

}  // namespace Quenvar
