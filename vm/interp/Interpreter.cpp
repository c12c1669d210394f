#include "vm/interp/Interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "base/memory/GC.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/xml/QNameObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Sampler.h"
#include "vm/core/VerboseOptions.h"
#include "vm/debugger/VMDebugger.h"
#include "vm/exec/AotPropertySites.h"
#include "vm/exec/DomainMemoryOperations.h"
#include "vm/exec/InterpretedCallChecks.h"
#include "vm/exec/Invocation.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/interp/InstructionCache.h"
#include "vm/interp/InterpreterFrameRegion.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/OpcodePrinter.h"
#include "vm/verify/OpcodeTable.h"

namespace Quenvar {

namespace {

// The name an instruction uses: the pool's own, or a copy in `scratch` completed from
// the stack.
const Multiname* completedName(MethodEnv* env, const Multiname* name, Multiname& scratch, Atom*& sp) {
    if (!name->isRuntimeName() && !name->isRuntimeNamespace()) return name;
    scratch = *name;
    sp = resolveRuntimeMultiname(env, scratch, sp);
    return &scratch;
}

// The receiver slot of a call whose `argc` arguments start at `args`: the name's runtime
// parts are taken from below the arguments, which move down over them.
inline Atom* callReceiver(MethodEnv* env, Multiname& name, Atom* args, int32_t argc) {
    if (!name.isRuntimeName() && !name.isRuntimeNamespace()) return args - 1;
    Atom* receiver = resolveRuntimeMultiname(env, name, args - 1);
    if (receiver != args - 1) std::memmove(receiver + 1, args, sizeof(Atom) * size_t(argc));
    return receiver;
}

// True for an integer key that names an element of an array-like object.
bool isIndexKey(Atom key) {
    return isIntegerAtom(key) && atomInteger(key) >= 0 && atomInteger(key) <= 0xFFFFFFFFll;
}

constexpr size_t kStackFrameBytes = 4000;
constexpr int kShownStackValues = 21;

// What every activation of one method in one environment reads alike. An activation of
// a method run in place by the method itself copies it whole from its caller's.
struct ActivationMethod {
    ActivationMethod(MethodEnv* env, MethodInfo* info, AvmCore* core, MethodSignature* ms)
        : env(env),
          info(info),
          core(core),
          toplevel(env->toplevel()),
          pool(info->pool()),
          names(info->pool()->resolvedNames()),
          code(ms->abcCodeStart()),
          signature(ms),
          cache(info->interpreterCache()),
          definitions(env->abcEnv() ? env->abcEnv()->definitionCache() : nullptr),
          returnType(ms->returnTraits()),
          localCount(ms->localCount()),
          maxScope(ms->maxScope()),
          maxStack(ms->maxStack()),
          nothingCaptured(!env->scope() || env->scope()->getSize() == 0),
          builtin(info->isBuiltin()),
          returnsInt(builtinKindOf(returnType) == kBuiltinTypeInt),
          definitionsAnswerFirst(nothingCaptured && definitions) {}
    // A copy of `model`'s, made as one block move: an activation never overlaps another.
    struct CopyOf {
        const ActivationMethod& model;
    };
    explicit ActivationMethod(CopyOf from) {
        std::memcpy(static_cast<void*>(this), &from.model, sizeof(*this));
    }

    MethodEnv* env;
    MethodInfo* info;
    AvmCore* core;
    Toplevel* toplevel;
    PoolObject* pool;
    const ResolvedNameTable* names;
    const uint8_t* code;
    MethodSignature* signature;
    InstructionCache* cache;
    AbcEnv::DefinitionCache* definitions;
    // The block's property-site records, taken at the first property instruction.
    PropertySiteCache* sites = nullptr;
    // The signature's return type (null for any) and frame sizes.
    Traits* returnType;
    int32_t localCount;
    int32_t maxScope;
    int32_t maxStack;
    bool nothingCaptured;
    bool builtin;
    bool returnsInt;
    // Whether the block's definition cache may answer a findproperty before the scopes
    // are searched (see `cachedBlockName`): nothing captured, and a cache to answer.
    bool definitionsAnswerFirst;
};
static_assert(std::is_trivially_copyable_v<ActivationMethod>);

// One activation: what the instructions read, and where a handler resumes.
struct Activation : ActivationMethod {
    Activation(MethodEnv* env, MethodInfo* info, AvmCore* core, MethodSignature* ms, Atom* registers,
               Atom* scopes)
        : ActivationMethod(env, info, core, ms),
          registers(registers),
          scopes(scopes),
          stack(scopes + maxScope) {}
    // Another activation of the method of `caller` runs in place, called by `caller`, with
    // its registers and scopes there: what depends only on the method and its environment
    // is taken from the caller's, the global scope too (with something captured it is the
    // captured chain's first value for the whole activation; with nothing captured a new
    // activation starts without one). Every field is written once.
    Activation(Activation& caller, Atom* registers, Atom* scopes, uintptr_t stackAddress,
               const uint8_t* resumePc, Atom* resumeSp, bool resultDropped)
        : ActivationMethod(CopyOf{caller}),
          registers(registers),
          scopes(scopes),
          stack(scopes + caller.maxScope),
          globalScope(caller.nothingCaptured ? 0 : caller.globalScope),
          region(caller.region),
          stackAddress(stackAddress),
          caller(&caller),
          resumePc(resumePc),
          resumeSp(resumeSp),
          resultDropped(resultDropped),
          coercingEntry(caller.coercingEntry) {}

    Atom* registers;
    Atom* scopes;
    Atom* stack;
    int32_t insnOffset = 0;
    int32_t scopeDepth = 0;
    Atom* withBase = nullptr;
    Atom globalScope = 0;
    MethodFrame methodFrame;
    // A name completed from the stack: always written before it is read, so a new
    // activation leaves it as it finds it.
    union {
        Multiname scratch;
    };
    // Where the outermost activation of this loop keeps the activations it runs in place.
    InterpreterFrameRegion* region = nullptr;
    // The native stack address the stack check counts this activation at.
    uintptr_t stackAddress = 0;
    // For an activation run in place: the caller's activation, where the caller resumes
    // (its position after the call and the operand slot that takes the result), and
    // whether the caller drops the result.
    Activation* caller = nullptr;
    const uint8_t* resumePc = nullptr;
    Atom* resumeSp = nullptr;
    bool resultDropped = false;
    // Whether the method's entry coerces its arguments (set for an activation run in place).
    bool coercingEntry = false;
};

// Empties the scope stack. Most methods have one or two scopes, which two plain stores
// clear faster than a call to memset.
inline void clearScopes(Atom* scopes, int32_t count) {
    if (count <= 2) {
        if (count > 0) scopes[0] = 0;
        if (count > 1) scopes[1] = 0;
        return;
    }
    std::memset(scopes, 0, sizeof(Atom) * size_t(count));
}

// The global scope: the captured chain's first value, else this frame's first scope.
Atom computeGlobalScope(Activation& a) {
    ScopeChain* chain = a.env->scope();
    if (chain && chain->getSize() > 0) return chain->getScope(0);
    return a.scopeDepth > 0 ? a.scopes[0] : 0;
}

// What one nested interpreted call takes of the native stack when it is not run in
// place: the entry, `interpret`'s frame block and activation, and the loop's spills.
// An activation run in place counts this much below its caller in the stack check, so
// a too-deep recursion stops at about the same depth either way.
constexpr uintptr_t kInPlaceFrameCharge = kStackFrameBytes + sizeof(Activation) + 512;

// While an activation run in place calls natively because its region is full: the
// address the next activation on this thread counts at, below that caller's, so the
// outermost activations the call makes go on counting from the caller's depth and a
// recursion whose frames fill regions still meets the stack check at the depth its
// activations count (not afresh in each region). No limit otherwise.
thread_local uintptr_t tStackAddressBelowFullRegion = UINTPTR_MAX;

struct CallBelowFullRegion {
    explicit CallBelowFullRegion(const Activation& caller) : saved(tStackAddressBelowFullRegion) {
        tStackAddressBelowFullRegion = std::min(saved, caller.stackAddress - kInPlaceFrameCharge);
    }
    ~CallBelowFullRegion() { tStackAddressBelowFullRegion = saved; }
    CallBelowFullRegion(const CallBelowFullRegion&) = delete;
    CallBelowFullRegion& operator=(const CallBelowFullRegion&) = delete;
    const uintptr_t saved;
};

// The registers of a new activation: the receiver and the arguments (copied, unless
// the registers start at them), the defaults of the missing optional parameters, then
// undefined; the rest array or arguments object after them. Then the empty scope
// stack. The method frame is entered first, so what these make runs inside the callee.
// `MayTakeRest` is false for a method run in place, which takes neither.
template <bool MayTakeRest>
[[gnu::always_inline]] inline void beginActivation(Activation& a, int32_t argc, Atom* argv) {
    MethodEnv* env = a.env;
    MethodSignature* ms = a.signature;
    if (!a.names) {
        a.pool->buildResolvedNames();
        a.names = a.pool->resolvedNames();
    }
    a.methodFrame.enter(a.core, env);

    const int32_t paramCount = int32_t(ms->paramCount());
    const int32_t localCount = ms->localCount();
    // The common call of a method run in place: every parameter passed, in registers
    // that start at the arguments.
    if (argc < paramCount || a.registers != argv) [[unlikely]] {
        const int32_t passed = argc < paramCount ? argc : paramCount;
        if (a.registers != argv)
            for (int32_t i = 0; i <= passed; ++i) a.registers[i] = argv[i];
        const int32_t firstOptional = paramCount - int32_t(ms->optionalCount());
        for (int32_t r = passed + 1; r <= paramCount; ++r)
            a.registers[r] = r - 1 >= firstOptional ? ms->getDefaultValue(uint32_t(r - 1 - firstOptional))
                                                    : kUndefinedAtom;
    }
    for (int32_t r = paramCount + 1; r < localCount; ++r) a.registers[r] = kUndefinedAtom;
    if constexpr (MayTakeRest) {
        MethodInfo* info = a.info;
        if (info->hasFlag(MethodInfo::kNeedRest))
            a.registers[paramCount + 1] = env->createRest(argv, argc)->toAtom();
        else if (info->hasFlag(MethodInfo::kNeedArguments))
            a.registers[paramCount + 1] = env->createArguments(argv, argc)->toAtom();
    }
    clearScopes(a.scopes, a.maxScope);
}

inline int32_t truncateSaturating(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

inline int32_t indexOf(AvmCore* core, Atom atom) {
    if (isIntegerAtom(atom)) return int32_t(atomInteger(atom));
    if (isDoubleAtom(atom)) return truncateSaturating(atomDouble(atom));
    return core->toInt32(atom);
}

// A u30 operand of two or more bytes, with the number of bytes it takes.
struct LongOperand {
    uint32_t value;
    uint32_t length;
};
[[gnu::noinline]] LongOperand readLongOperand(const uint8_t* position) {
    const uint8_t* end = position;
    const uint32_t value = PoolObject::readU30(end);
    return {value, uint32_t(end - position)};
}

// A u30 operand; most fit in one byte. The long form is read from a copy of the
// position, so the loop's own position never has its address taken and stays in a
// register.
inline uint32_t readOperand(const uint8_t*& pc) {
    if (*pc < 0x80) [[likely]]
        return *pc++;
    const LongOperand operand = readLongOperand(pc);
    pc += operand.length;
    return operand.value;
}

inline int32_t low32(Atom atom) {
    return int32_t(uint32_t(uint64_t(atomInteger(atom))));
}

inline Atom numberResult(AvmCore* core, double value) {
    return core->doubleToAtom(value);
}

inline bool truthOf(Atom atom) {
    if (isBooleanAtom(atom)) return atomBoolean(atom);
    if (isIntegerAtom(atom)) return atomInteger(atom) != 0;
    return AvmCore::toBoolean(atom);
}

// The relational comparisons: two integers or two doubles inline (NaN makes every
// ordered test false), else the core's comparison, whose undefined counts as false.
enum class Relation { Less, LessEqual, Greater, GreaterEqual };
template <class Number>
inline bool ordered(Number x, Number y, Relation relation) {
    switch (relation) {
        case Relation::Less:
            return x < y;
        case Relation::LessEqual:
            return x <= y;
        case Relation::Greater:
            return x > y;
        case Relation::GreaterEqual:
            return x >= y;
    }
    return false;
}
inline bool compareValues(AvmCore* core, Atom a, Atom b, Relation relation) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) return ordered(atomInteger(a), atomInteger(b), relation);
    if (isDoubleAtom(a) && isDoubleAtom(b)) return ordered(atomDouble(a), atomDouble(b), relation);
    switch (relation) {
        case Relation::Less:
            return core->compare(a, b) == kTrueAtom;
        case Relation::LessEqual:
            return core->compare(b, a) == kFalseAtom;
        case Relation::Greater:
            return core->compare(b, a) == kTrueAtom;
        case Relation::GreaterEqual:
            return core->compare(a, b) == kFalseAtom;
    }
    return false;
}

inline bool equalValues(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) return a == b;
    if (isDoubleAtom(a) && isDoubleAtom(b)) return atomDouble(a) == atomDouble(b);
    return core->equals(a, b) == kTrueAtom;
}

inline bool strictlyEqualValues(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) return a == b;
    if (isDoubleAtom(a) && isDoubleAtom(b)) return atomDouble(a) == atomDouble(b);
    return core->strictEquals(a, b) == kTrueAtom;
}

// ----- arithmetic

inline Atom subtractValues(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        const int64_t difference = atomInteger(a) - atomInteger(b);
        if (fitsIntegerAtom(difference)) return integerToAtom(difference);
    }
    const double x = isDoubleAtom(a) ? atomDouble(a) : core->toNumber(a);
    const double y = isDoubleAtom(b) ? atomDouble(b) : core->toNumber(b);
    return numberResult(core, x - y);
}

inline Atom addValues(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b)) {
        const int64_t sum = atomInteger(a) + atomInteger(b);
        if (fitsIntegerAtom(sum)) return integerToAtom(sum);
    } else if (isDoubleAtom(a) && isDoubleAtom(b)) {
        return numberResult(core, atomDouble(a) + atomDouble(b));
    }
    return interpAdd(core, a, b);
}

inline double numberOf(AvmCore* core, Atom atom) {
    if (isDoubleAtom(atom)) return atomDouble(atom);
    if (isIntegerAtom(atom)) return double(atomInteger(atom));
    return core->toNumber(atom);
}

inline Atom moduloValues(AvmCore* core, Atom a, Atom b) {
    if (isIntegerAtom(a) && isIntegerAtom(b) && atomInteger(b) != 0) {
        const int64_t x = atomInteger(a), y = atomInteger(b);
        const int64_t remainder = x - (x / y) * y;
        if (remainder == 0) return kIntegerZeroAtom;
        return integerToAtom(remainder);
    }
    return numberResult(core, std::fmod(numberOf(core, a), numberOf(core, b)));
}

inline Atom negateValue(AvmCore* core, Atom a) {
    if (isIntegerAtom(a) && atomInteger(a) != 0 && fitsIntegerAtom(-atomInteger(a)))
        return integerToAtom(-atomInteger(a));
    return numberResult(core, -numberOf(core, a));
}

// increment and decrement: integers stay integers inside the payload range.
inline Atom stepValue(AvmCore* core, Atom a, int32_t delta) {
    if (isDoubleAtom(a)) return numberResult(core, atomDouble(a) + delta);
    if (isIntegerAtom(a)) {
        const int64_t value = atomInteger(a);
        if (delta > 0 ? value < kIntegerAtomMax : value > -kIntegerAtomMax)
            return integerToAtom(value + delta);
        return numberResult(core, double(value) + delta);
    }
    return core->addIntToAtom(core->numberAtom(a), delta);
}

inline Atom stepInt32(AvmCore* core, Atom a, int32_t delta) {
    if (isIntegerAtom(a)) return intToAtom(int32_t(uint32_t(low32(a)) + uint32_t(delta)));
    if (isDoubleAtom(a))
        return intToAtom(int32_t(uint32_t(truncateSaturating(atomDouble(a))) + uint32_t(delta)));
    return core->addIntToAtomAsInt32(a, delta);
}

inline int32_t int32Of(AvmCore* core, Atom a) {
    if (isIntegerAtom(a)) return low32(a);
    if (isDoubleAtom(a)) return AvmCore::doubleToInt32Fast(atomDouble(a));
    return core->toInt32(a);
}

inline Atom convertToUint(AvmCore* core, Atom a) {
    if (isIndexKey(a)) return a;
    return uintToAtom(uint32_t(core->toInt32(a)));
}

// ----- traces

void traceInstruction(Activation& a, const uint8_t* pc, Atom* sp) {
    dumpInterpreterFrame(a.info, a.code, pc, a.registers, sp, a.scopeDepth, a.scopes, a.maxScope);
}

// A backward branch records `offset` as the current instruction's (its target's, or for
// a switch the byte before its target), then answers the sampler and, outside the
// builtin block, a pending interrupt.
[[gnu::always_inline]] inline void backwardBranch(Activation& a, int32_t offset) {
    a.insnOffset = offset;
    AvmCore* core = a.core;
    core->sampleCheck();
    if (!a.builtin && core->interruptState.load(std::memory_order_relaxed) != AvmCore::kNoInterrupt)
        core->handleInterruptFromCode(&a.methodFrame);
}

inline void checkObject(MethodEnv* env, Atom value) {
    if (isNullOrUndefinedAtom(value)) env->throwNullOrUndefinedError(value);
}

// pushscope and pushwith of `value` at `instruction`: null and undefined raise there; the
// first scope of an activation without a global scope becomes it; the lowest with scope
// of the activation is marked as its `withBase`.
[[gnu::always_inline]] inline void pushScope(Activation& a, Atom value, const uint8_t* instruction,
                                             bool withScope) {
    if (isNullOrUndefinedAtom(value)) [[unlikely]] {
        a.insnOffset = int32_t(instruction - a.code);
        checkObject(a.env, value);
    }
    const int32_t depth = a.scopeDepth;
    if (withScope && !a.withBase) a.withBase = &a.scopes[depth];
    if (depth == 0 && isNullOrUndefinedAtom(a.globalScope)) a.globalScope = value;
    a.scopes[depth] = value;
    a.scopeDepth = depth + 1;
}

Traits* typeAt(Activation& a, uint32_t index) {
    return a.pool->typeFromName(index, a.toplevel, true);
}

// Whether a value needs no conversion to be stored as `type`.
bool fitsType(AvmCore* core, Atom value, Traits* type) {
    if (!type) return true;
    switch (type->builtinType()) {
        case kBuiltinTypeInt:
            return isIntegerAtom(value) && atomInteger(value) == low32(value);
        case kBuiltinTypeUint:
            return isIndexKey(value);
        case kBuiltinTypeNumber:
            return isNumberAtom(value);
        case kBuiltinTypeBoolean:
            return isBooleanAtom(value);
        case kBuiltinTypeString:
            return isStringAtom(value) || value == kNullStringAtom;
        case kBuiltinTypeObject:
            return !isUndefinedAtom(value);
        case kBuiltinTypeVoid:
            return isUndefinedAtom(value);
        default:
            return isObjectAtom(value) && core->istype(value, type);
    }
}

inline Atom coerceValue(Activation& a, Atom value, Traits* type) {
    return fitsType(a.core, value, type) ? value : a.toplevel->coerce(value, type);
}

// ----- property lookups of names without runtime parts

// The length of the method's code: the last field of the body header.
uint32_t codeLengthOf(MethodInfo* method) {
    const uint8_t* header = method->bodyPos();
    for (int field = 0; field < 4; ++field) PoolObject::readU30(header);
    return PoolObject::readU30(header);
}

// What the lookup of `name`, the name of the current instruction, found in `type`:
// the toplevel's answer (which raises an ambiguous binding), kept in the method's
// instruction cache for a resolved type.
[[gnu::noinline]] InstructionCache::Answer lookUpAtInstruction(Activation& a, Traits* type,
                                                               const Multiname* name) {
    const uint32_t offset = uint32_t(a.insnOffset);
    const Binding binding = a.toplevel->getBindingInTraits(type, name);
    if (!type || !type->isResolved()) {
        InstructionCache::Answer unkept;
        unkept.binding = binding;
        return unkept;
    }
    // A nested activation of the same method may have made the table meanwhile.
    if (!a.cache) a.cache = a.info->interpreterCache();
    if (!a.cache) {
        a.cache = InstructionCache::create(a.core->gc, codeLengthOf(a.info));
        a.info->setInterpreterCache(a.cache);
    }
    return a.cache->store(offset, type, binding);
}

// The same answer from the cache when the instruction met this type before.
inline InstructionCache::Answer bindingAtInstruction(Activation& a, Traits* type, const Multiname* name) {
    if (a.cache)
        if (const InstructionCache::Answer* kept = a.cache->find(uint32_t(a.insnOffset), type)) return *kept;
    return lookUpAtInstruction(a, type, name);
}

inline void* slotIn(ScriptObject* object, const InstructionCache::Answer& found) {
    return reinterpret_cast<char*>(object) + found.slotOffset;
}

// The record of the block's name `index`; null when the method runs outside a block
// environment. The block has a record for every name its verified code can name.
[[gnu::noinline]] PropertySite* takeSiteRecords(Activation& a, uint32_t index) {
    AbcEnv* abcEnv = a.env->abcEnv();
    if (!abcEnv) return nullptr;
    a.sites = abcEnv->propertySites();
    return index < a.sites->count() ? a.sites->site(index) : nullptr;
}

inline PropertySite* siteOf(Activation& a, uint32_t index) {
    return a.sites ? a.sites->site(index) : takeSiteRecords(a, index);
}

// The kept answer of the current instruction for the type of `target`, else null.
inline const InstructionCache::Answer* keptAnswer(Activation& a, ScriptObject* target) {
    return a.cache ? a.cache->find(uint32_t(a.insnOffset), target->vtable()->traits()) : nullptr;
}

// An atom or int slot of a kept layout, read in place; false for every other answer.
inline bool readSlotInPlace(const InstructionCache::Answer& found, ScriptObject* target, Atom& value) {
    if (!found.slotOffset || !isSlotBinding(found.binding)) return false;
    if (found.slotKind == kSlotInt) {
        value = intToAtom(*static_cast<int32_t*>(slotIn(target, found)));
        return true;
    }
    if (found.slotKind != kSlotAtom) return false;
    value = *static_cast<Atom*>(slotIn(target, found));
    return true;
}

// A var slot of a kept layout written in place: an int slot takes an int value within 32
// bits; false, with nothing stored, for every other answer or value.
inline bool writeSlotInPlace(const InstructionCache::Answer& found, ScriptObject* target, Atom value) {
    if (!found.slotOffset || bindingKind(found.binding) != kBindVar || found.slotKind != kSlotInt ||
        !isIntegerAtom(value) || atomInteger(value) != low32(value))
        return false;
    *static_cast<int32_t*>(slotIn(target, found)) = low32(value);
    return true;
}

// getproperty on an object that neither the name's site record nor a kept slot answers:
// without a binding, the object's own lookup straight from the binding (after which the
// record may take the object's type); a slot through its storage; everything else
// through the toplevel's read.
[[gnu::noinline]] Atom readObjectProperty(Activation& a, Atom object, PropertySite* site,
                                          const Multiname* name) {
    ScriptObject* target = atomObject(object);
    VTable* vtable = target->vtable();
    const InstructionCache::Answer found = bindingAtInstruction(a, vtable->traits(), name);
    if (found.binding == kNoBinding) {
        const Atom value = target->getMultinameProperty(name);
        if (site) fillSiteOfUnboundName(site, object);
        return value;
    }
    Atom value;
    if (readSlotInPlace(found, target, value)) return value;
    if (isSlotBinding(found.binding)) return target->getSlotAtom(bindingIndex(found.binding));
    return a.toplevel->getproperty(object, name, vtable);
}

// getproperty of the block's name `index`: a dynamic object's own table through the
// name's site record when the record holds the object's type, an atom or int slot that
// the instruction kept for the object's type, else the full lookup.
[[gnu::always_inline]] inline Atom readProperty(Activation& a, Atom object, uint32_t index,
                                                const Multiname* name) {
    if (!isObjectAtom(object)) return a.toplevel->getproperty(object, name, a.toplevel->toVTable(object));
    PropertySite* site = siteOf(a, index);
    Atom value;
    if (site && readThroughSite(site, object, value)) return value;
    ScriptObject* target = atomObject(object);
    if (const InstructionCache::Answer* kept = keptAnswer(a, target))
        if (readSlotInPlace(*kept, target, value)) return value;
    return readObjectProperty(a, object, site, name);
}

// setproperty on an object that neither the name's site record nor a kept int slot
// answers: without a binding, the object's own store straight from the binding (after
// which the record may take the object's type); a var slot through its storage and
// conversions; everything else (and every refusal) through the toplevel's write.
[[gnu::noinline]] void writeObjectProperty(Activation& a, Atom object, PropertySite* site,
                                           const Multiname* name, Atom value) {
    ScriptObject* target = atomObject(object);
    VTable* vtable = target->vtable();
    const InstructionCache::Answer found = bindingAtInstruction(a, vtable->traits(), name);
    if (found.binding == kNoBinding) {
        target->setMultinameProperty(name, value);
        if (site) fillSiteOfUnboundName(site, object);
        return;
    }
    if (writeSlotInPlace(found, target, value)) return;
    if (bindingKind(found.binding) == kBindVar)
        return target->setSlotAtom(bindingIndex(found.binding), value);
    a.toplevel->setproperty(object, name, value, vtable);
}

// setproperty of the block's name `index`: a dynamic object's own table through the
// name's site record when the record holds the object's type, an int slot that the
// instruction kept for the object's type, else the full store.
[[gnu::always_inline]] inline void writeProperty(Activation& a, Atom object, uint32_t index,
                                                 const Multiname* name, Atom value) {
    if (!isObjectAtom(object))
        return a.toplevel->setproperty(object, name, value, a.toplevel->toVTable(object));
    PropertySite* site = siteOf(a, index);
    if (site && writeThroughSite(site, object, value)) return;
    ScriptObject* target = atomObject(object);
    if (const InstructionCache::Answer* kept = keptAnswer(a, target))
        if (writeSlotInPlace(*kept, target, value)) return;
    writeObjectProperty(a, object, site, name, value);
}

// The environment of the method of the receiver's type that `binding` names, or null
// for another binding or a method without one.
inline MethodEnv* boundMethodEnv(VTable* vtable, Binding binding) {
    if (!isMethodBinding(binding) || !vtable || bindingIndex(binding) >= vtable->methodCount())
        return nullptr;
    return vtable->methodEnv(bindingIndex(binding));
}

// callproperty with the binding found: a method of the receiver's type is called
// straight through its environment's atom entry, which makes the callee's own checks.
// Every other binding, and a method with no environment or entry, goes through the
// shared callproperty, which raises what each case must.
inline Atom callBoundProperty(Toplevel* toplevel, Atom base, const Multiname* name, int32_t argc, Atom* argv,
                              VTable* vtable, Binding binding) {
    if (MethodEnv* callee = boundMethodEnv(vtable, binding))
        if (const MethodInfo::AtomEntry entry = callee->method()->atomEntry) {
            argv[0] = base;
            return entry(callee, argc, argv);
        }
    return callproperty(toplevel, base, name, argc, argv, vtable, binding);
}

// What a method run in place needs of its caller's region: the activation, then the
// registers (unless they start at the arguments), the scope stack and the operand
// stack. The receiver and the arguments stay where they are as the callee's first
// registers when the caller's operand stack has room above them for all of its
// registers (the caller's values there are dead: the result replaces the receiver).
inline size_t inPlaceFrameBytes(const Activation& caller, const Atom* argv, int32_t localCount,
                                int32_t maxScope, int32_t maxStack, bool& registersInPlace) {
    registersInPlace = argv + localCount <= caller.stack + caller.maxStack;
    const size_t frameAtoms = size_t(registersInPlace ? 0 : localCount) + size_t(maxScope) + size_t(maxStack);
    return sizeof(Activation) + frameAtoms * sizeof(Atom);
}

// Where an in-place callee's activation goes: the room taken from the caller's region,
// and in it (or in the caller's operands) its registers and scopes.
struct InPlaceFrame {
    void* room;
    Atom* registers;
    Atom* scopes;
};

// The steps of an in-place call of either kind before its activation is built: room in
// the caller's region for the callee's activation and its frame of `localCount`
// registers, `maxScope` scopes and `maxStack` operands; the receiver stored, the
// arguments checked against `ms` (and coerced for a coercing entry) and the native stack
// checked. False, with `regionFull` set, when the region has no room.
[[gnu::always_inline]] inline bool takeInPlaceFrame(Activation& caller, MethodEnv* callee,
                                                    MethodSignature* ms, bool coercing, int32_t localCount,
                                                    int32_t maxScope, int32_t maxStack, Atom base,
                                                    int32_t argc, Atom* argv, uintptr_t stackAddress,
                                                    bool& regionFull, InPlaceFrame& frame) {
    bool registersInPlace;
    const size_t bytes = inPlaceFrameBytes(caller, argv, localCount, maxScope, maxStack, registersInPlace);
    void* room = caller.region->take(bytes);
    if (!room) [[unlikely]] {
        regionFull = true;
        return false;
    }
    argv[0] = base;
    checkArgumentCountAgainst(callee, ms, argc);
    if (coercing) coerceArguments(callee, ms, argc, argv);
    AvmCore* core = caller.core;
    if (stackAddress < core->stackLimit) [[unlikely]]
        core->handleStackOverflow(callee);
    Atom* block = reinterpret_cast<Atom*>(static_cast<char*>(room) + sizeof(Activation));
    frame.room = room;
    frame.registers = registersInPlace ? argv : block;
    frame.scopes = registersInPlace ? block : block + localCount;
    return true;
}

// The activation of a method call that the loop runs in place of the native call, or
// null when the call goes natively. In place runs a method of the receiver's type that
// has an interpreter entry, whose signature is resolved, that has no exception handlers
// and takes no rest array or arguments object, while no interpreter trace is on and the
// caller's region has room. The callee then meets what its entry and `interpret` would
// do, in the same order: the count check, the coercions (for a coercing entry), the
// stack check, then its frame; a raise leaves the caller as the native call would.
// The caller resumes at `resumePc` with the result in `*resumeSp`, or dropped.
//
// A method run in place that calls itself met the method's conditions already: its
// signature, frame sizes and entry kind are the caller's, so the callee's activation is
// the caller's method part and a few fields of its own.
[[gnu::always_inline]] inline Activation* enterInPlace(Activation& caller, Atom base, VTable* vtable,
                                                       Binding binding, int32_t argc, Atom* argv,
                                                       const uint8_t* resumePc, bool resultDropped,
                                                       bool& regionFull) {
    MethodEnv* callee = boundMethodEnv(vtable, binding);
    if (!callee) return nullptr;
    AvmCore* core = caller.core;
    // A debugger sees every activation on its call stack.
    if ((core->verboseFlags & kVerboseInterp) != 0 || core->debugger) return nullptr;
    const uintptr_t stackAddress = caller.stackAddress - kInPlaceFrameCharge;
    InPlaceFrame frame;
    if (callee == caller.env && caller.caller) [[likely]] {
        if (!takeInPlaceFrame(caller, callee, caller.signature, caller.coercingEntry, caller.localCount,
                              caller.maxScope, caller.maxStack, base, argc, argv, stackAddress, regionFull,
                              frame)) [[unlikely]]
            return nullptr;
        Activation* a = new (frame.room)
            Activation(caller, frame.registers, frame.scopes, stackAddress, resumePc, argv, resultDropped);
        beginActivation<false>(*a, argc, argv);
        return a;
    }

    MethodInfo* info = callee->method();
    const MethodInfo::AtomEntry entry = info->atomEntry;
    if (entry != &interpreterEntryCoerced && entry != &interpreterEntry) return nullptr;
    if (!info->isResolved() || info->exceptions() || info->hasFlag(MethodInfo::kNeedRest) ||
        info->hasFlag(MethodInfo::kNeedArguments))
        return nullptr;
    const bool coercing = entry == &interpreterEntryCoerced;
    MethodSignature* ms = info->getMethodSignature();
    if (!takeInPlaceFrame(caller, callee, ms, coercing, ms->localCount(), ms->maxScope(), ms->maxStack(),
                          base, argc, argv, stackAddress, regionFull, frame))
        return nullptr;
    Activation* a = new (frame.room) Activation(callee, info, core, ms, frame.registers, frame.scopes);
    // A callee of the caller's block reads the block's site records the caller took.
    if (caller.sites && a->env->abcEnv() == caller.env->abcEnv()) a->sites = caller.sites;
    a->region = caller.region;
    a->stackAddress = stackAddress;
    a->caller = &caller;
    a->resumePc = resumePc;
    a->resumeSp = argv;
    a->resultDropped = resultDropped;
    a->coercingEntry = coercing;
    beginActivation<false>(*a, argc, argv);
    a->globalScope = computeGlobalScope(*a);
    return a;
}

// The native call of a method that the caller's full region has no room to run in place.
[[gnu::noinline]] Atom callBelowFullRegion(Activation& caller, Atom base, const Multiname* name, int32_t argc,
                                           Atom* argv, VTable* vtable, Binding binding) {
    CallBelowFullRegion below(caller);
    return callBoundProperty(caller.toplevel, base, name, argc, argv, vtable, binding);
}

// findproperty of the block's name `index`. Without a with scope, with nothing captured
// and at most one scope of this frame, no scope before the global can hold a name, so
// the block's definition cache answers first once it holds the name, as the full lookup
// would after its scope search. A name with runtime parts, or an attribute name, is not
// cached: one test of the name's flag word rules out all three.
inline ScriptObject* cachedBlockName(Activation& a, uint32_t index, const Multiname& name) {
    constexpr uint32_t kNotCachedFlags =
        Multiname::kRuntimeName | Multiname::kRuntimeNamespace | Multiname::kAttribute;
    if (a.scopeDepth <= 1 && !a.withBase && a.definitionsAnswerFirst &&
        (name.getFlags() & kNotCachedFlags) == 0)
        return a.definitions->get(index);
    return nullptr;
}
inline Atom findBlockName(Activation& a, uint32_t index, const Multiname& name, bool strict) {
    if (ScriptObject* defining = cachedBlockName(a, index, name)) return defining->toAtom();
    return a.env->findpropertyOfBlockName(a.env->scope(), a.scopes, a.scopeDepth, index, strict, a.withBase);
}

// The address of each opcode's code in the interpreter loop.
struct DispatchTable {
    const void* at[256];
};

// ----- the dispatch macros of the interpreter loop
//
// The loop dispatches by threaded code rather than by a switch: every input opcode's code
// starts at a label whose address the dispatch table holds, and ends in a jump of its own
// through the table to the next instruction's label. A switch would send every
// instruction through its one shared indirect jump, which the processor predicts badly;
// with a jump per instruction it learns which instruction tends to follow which. The
// macros below are the loop's vocabulary; they name its locals (`a`, `core`, `pc`,
// `sp`, `registers`, `dispatch`) and its `Traced` parameter, and serve `run`
// alone. A body that several opcodes share reads its own opcode at its entry, from the
// byte before `pc`, so no opcode stays live from one instruction to the next.
//
// CASE(op) opens the code of `op`: the label the table points at. Several labels may
// stand before one body, which follows in braces. A body ends in NEXT, or leaves the
// loop (a return, a throw) or jumps on its own; it never runs on into the code after it.
//
// RAISING(op) is CASE for an instruction that can raise, call out or consult the
// instruction cache: on entry it stores the offset of the current instruction, which
// the handler search and the cache read. A pure stack, register or branch instruction
// opens with CASE and stores nothing, since nothing can read the offset before the next
// store.
//
// NEXT ends an instruction: in the traced loop it traces the instruction that follows,
// then reads that instruction's opcode and jumps to its label through the table.
//
// BRANCH_IF(condition) reads a branch's 24-bit offset and, when the condition holds,
// takes it; a backward branch stores its target's offset and answers an interrupt first.
// U30() reads a variable-length operand. TAKE_ACTIVATION() reads the current
// activation's registers again once the loop has gone into a callee it runs in place
// or back to the caller.
#define TAKE_ACTIVATION()         \
    do {                          \
        registers = a->registers; \
    } while (0)
#define U30() readOperand(pc)
#define BRANCH_IF(condition)                                                    \
    do {                                                                        \
        const int32_t offset = readS24(pc);                                     \
        if (condition) {                                                        \
            if (offset < 0) backwardBranch(*a, int32_t(pc - a->code) + offset); \
            pc += offset;                                                       \
        }                                                                       \
    } while (0)
// COMPARE_AND_BRANCH(holds, relation) pops two operands and takes the branch when their
// relation's truth is `holds`. Two integers compare inline; any other pair goes through
// the full comparison, which can call out, so it stores the instruction's offset first.
#define COMPARE_AND_BRANCH(holds, relation)                              \
    do {                                                                 \
        const Atom b = *sp--, x = *sp--;                                 \
        bool related;                                                    \
        if (isIntegerAtom(x) && isIntegerAtom(b)) [[likely]] {           \
            related = ordered(atomInteger(x), atomInteger(b), relation); \
        } else {                                                         \
            a->insnOffset = int32_t(pc - 1 - a->code);                   \
            related = compareValues(core, x, b, relation);               \
        }                                                                \
        BRANCH_IF(related == (holds));                                   \
    } while (0)
#define CASE(op) op##_at:
#define RAISING(op) CASE(op) a->insnOffset = int32_t(pc - 1 - a->code);
#define NEXT                                                \
    do {                                                    \
        if constexpr (Traced) traceInstruction(*a, pc, sp); \
        const uint8_t next = *pc++;                         \
        goto* dispatch.at[next];                            \
    } while (0)

// The loop of one activation from `pc` with the operand stack top at `sp`; returns the
// method's result. One instance per trace state, so an untraced loop never tests it.
//
// The untraced loop runs the activations of the interpreted methods its call
// instructions call by name in place (`enterInPlace`): `a` is then the callee's, and its
// return goes back to the caller's activation and position. A throw leaves the loop
// from any of them; the outermost activation's handlers, the only ones among them, take
// it at the outermost call.
template <bool Traced>
Atom run(Activation& outermost, const uint8_t* pc, Atom* sp) {
    Activation* a = &outermost;
    AvmCore* const core = a->core;
    // The current activation's registers, read again when the loop goes into a callee it
    // runs in place and back to the caller. The rest of the activation, its
    // scopes too, is read through `a` where an instruction needs it.
    Atom* registers;
    TAKE_ACTIVATION();

    // Filled once with the label of every input opcode of OpcodeTable.inc; every byte that
    // verified code never holds leads to the stop.
    static DispatchTable dispatch;
    [[maybe_unused]] static const bool dispatchFilled = ({
        for (const void*& entry : dispatch.at) entry = &&not_an_instruction;
#define VM_OPCODE(code, name, kind, operandCount, canThrow, stackEffect) VM_DISPATCH_ENTRY_##kind(name)
#define VM_DISPATCH_ENTRY_Input(name) dispatch.at[OP_##name] = &&OP_##name##_at;
#define VM_DISPATCH_ENTRY_Emitted(name)
#define VM_DISPATCH_ENTRY_Reserved(name)
#include "vm/verify/OpcodeTable.inc"
#undef VM_DISPATCH_ENTRY_Reserved
#undef VM_DISPATCH_ENTRY_Emitted
#undef VM_DISPATCH_ENTRY_Input
#undef VM_OPCODE
        true;
    });

    NEXT;

    CASE(OP_bkpt)
    CASE(OP_nop)
    CASE(OP_label)
    CASE(OP_coerce_a)
    CASE(OP_timestamp) {
        NEXT;
    }
    CASE(OP_debug) {
        pc += 1;
        U30();
        pc += 1;
        U30();
        NEXT;
    }
    CASE(OP_bkptline) {
        U30();
        NEXT;
    }
    RAISING(OP_debugline) {
        const uint32_t line = U30();
        if (VMDebugger* debugger = core->debugger) [[unlikely]]
            debugger->onLine(int32_t(line));
        NEXT;
    }
    CASE(OP_debugfile) {
        const uint32_t index = U30();
        if (VMDebugger* debugger = core->debugger) [[unlikely]]
            debugger->onFile(a->pool->getString(index));
        NEXT;
    }
    RAISING(OP_throw) {
        core->throwAtom(*sp);
    }
    RAISING(OP_getsuper) {
        Multiname name = a->names->at(U30());
        sp = resolveRuntimeMultiname(a->env, name, sp);
        checkObject(a->env, *sp);
        *sp = a->env->getsuper(*sp, &name);
        NEXT;
    }
    RAISING(OP_setsuper) {
        Multiname name = a->names->at(U30());
        const Atom value = *sp--;
        sp = resolveRuntimeMultiname(a->env, name, sp);
        checkObject(a->env, *sp);
        a->env->setsuper(*sp, &name, value);
        --sp;
        NEXT;
    }
    RAISING(OP_dxns) {
        core->setDxns(&a->methodFrame, a->pool->getString(U30()));
        NEXT;
    }
    RAISING(OP_dxnslate) {
        core->setDxnsAtom(&a->methodFrame, *sp--);
        NEXT;
    }
    CASE(OP_kill) {
        registers[U30()] = kUndefinedAtom;
        NEXT;
    }
    CASE(OP_ifnlt) {
        COMPARE_AND_BRANCH(false, Relation::Less);
        NEXT;
    }
    CASE(OP_ifnle) {
        COMPARE_AND_BRANCH(false, Relation::LessEqual);
        NEXT;
    }
    CASE(OP_ifngt) {
        COMPARE_AND_BRANCH(false, Relation::Greater);
        NEXT;
    }
    CASE(OP_ifnge) {
        COMPARE_AND_BRANCH(false, Relation::GreaterEqual);
        NEXT;
    }
    CASE(OP_iflt) {
        COMPARE_AND_BRANCH(true, Relation::Less);
        NEXT;
    }
    CASE(OP_ifle) {
        COMPARE_AND_BRANCH(true, Relation::LessEqual);
        NEXT;
    }
    CASE(OP_ifgt) {
        COMPARE_AND_BRANCH(true, Relation::Greater);
        NEXT;
    }
    CASE(OP_ifge) {
        COMPARE_AND_BRANCH(true, Relation::GreaterEqual);
        NEXT;
    }
    RAISING(OP_ifeq) {
        const Atom b = *sp--, x = *sp--;
        BRANCH_IF(equalValues(core, x, b));
        NEXT;
    }
    RAISING(OP_ifne) {
        const Atom b = *sp--, x = *sp--;
        BRANCH_IF(!equalValues(core, x, b));
        NEXT;
    }
    RAISING(OP_ifstricteq) {
        const Atom b = *sp--, x = *sp--;
        BRANCH_IF(strictlyEqualValues(core, x, b));
        NEXT;
    }
    RAISING(OP_ifstrictne) {
        const Atom b = *sp--, x = *sp--;
        BRANCH_IF(!strictlyEqualValues(core, x, b));
        NEXT;
    }
    CASE(OP_jump) {
        BRANCH_IF(true);
        NEXT;
    }
    CASE(OP_iftrue) {
        const Atom x = *sp--;
        BRANCH_IF(truthOf(x));
        NEXT;
    }
    CASE(OP_iffalse) {
        const Atom x = *sp--;
        BRANCH_IF(!truthOf(x));
        NEXT;
    }
    RAISING(OP_lookupswitch) {
        const uint8_t* base = pc - 1;
        int32_t offset = readS24(pc);
        const uint32_t caseCount = U30();
        const Atom value = *sp--;
        const int32_t index = isIntegerAtom(value) ? low32(value) : truncateSaturating(numberOf(core, value));
        if (uint32_t(index) <= caseCount) {
            pc += 3 * size_t(index);
            offset = readS24(pc);
        }
        if (offset <= 0) backwardBranch(*a, int32_t(base - a->code) + offset - 1);
        pc = base + offset;
        NEXT;
    }
    CASE(OP_pushwith) {
        pushScope(*a, *sp--, pc - 1, true);
        NEXT;
    }
    CASE(OP_pushscope) {
        pushScope(*a, *sp--, pc - 1, false);
        NEXT;
    }
    CASE(OP_popscope) {
        a->scopes[--a->scopeDepth] = 0;
        if (a->scopeDepth == 0 && (!a->env->scope() || a->env->scope()->getSize() == 0)) a->globalScope = 0;
        if (a->withBase && a->withBase >= &a->scopes[a->scopeDepth]) a->withBase = nullptr;
        NEXT;
    }
    RAISING(OP_nextname) {
        const int32_t i = indexOf(core, *sp--);
        *sp = a->env->nextname(*sp, i);
        NEXT;
    }
    RAISING(OP_nextvalue) {
        const int32_t i = indexOf(core, *sp--);
        *sp = a->env->nextvalue(*sp, i);
        NEXT;
    }
    RAISING(OP_hasnext) {
        const int32_t i = indexOf(core, *sp--);
        *sp = intToAtom(a->env->nextnameindex(*sp, i));
        NEXT;
    }
    RAISING(OP_hasnext2) {
        const uint32_t objectRegister = U30();
        const uint32_t indexRegister = U30();
        int32_t index = indexOf(core, registers[indexRegister]);
        const bool more = a->env->hasnext2(registers[objectRegister], index);
        registers[indexRegister] = intToAtom(index);
        *++sp = boolToAtom(more);
        NEXT;
    }
    CASE(OP_pushnull) {
        *++sp = kNullObjectAtom;
        NEXT;
    }
    CASE(OP_pushundefined) {
        *++sp = kUndefinedAtom;
        NEXT;
    }
    CASE(OP_pushbyte) {
        *++sp = intToAtom(int8_t(*pc++));
        NEXT;
    }
    CASE(OP_pushshort) {
        *++sp = intToAtom(int16_t(uint16_t(U30())));
        NEXT;
    }
    CASE(OP_pushtrue) {
        *++sp = kTrueAtom;
        NEXT;
    }
    CASE(OP_pushfalse) {
        *++sp = kFalseAtom;
        NEXT;
    }
    CASE(OP_pushnan) {
        *++sp = core->nanAtom;
        NEXT;
    }
    CASE(OP_pop) {
        --sp;
        NEXT;
    }
    CASE(OP_dup) {
        sp[1] = sp[0];
        ++sp;
        NEXT;
    }
    CASE(OP_swap) {
        const Atom top = sp[0];
        sp[0] = sp[-1];
        sp[-1] = top;
        NEXT;
    }
    RAISING(OP_pushstring) {
        *++sp = stringToAtom(a->pool->getString(U30()));
        NEXT;
    }
    CASE(OP_pushint) {
        *++sp = intToAtom(a->pool->intConstants.get(U30()));
        NEXT;
    }
    CASE(OP_pushuint) {
        *++sp = uintToAtom(a->pool->uintConstants.get(U30()));
        NEXT;
    }
    CASE(OP_pushdouble) {
        *++sp = reinterpret_cast<Atom>(a->pool->doubleConstants.get(U30())) | kAtomTagDouble;
        NEXT;
    }
    RAISING(OP_pushnamespace) {
        *++sp = namespaceToAtom(a->pool->namespaceAt(U30()));
        NEXT;
    }
    RAISING(OP_li8) {
        *sp = memLoad8(a->env, *sp);
        NEXT;
    }
    RAISING(OP_li16) {
        *sp = memLoad16(a->env, *sp);
        NEXT;
    }
    RAISING(OP_li32) {
        *sp = memLoad32(a->env, *sp);
        NEXT;
    }
    RAISING(OP_lf32) {
        *sp = memLoadFloat32(a->env, *sp);
        NEXT;
    }
    RAISING(OP_lf64) {
        *sp = memLoadFloat64(a->env, *sp);
        NEXT;
    }
    RAISING(OP_si8) {
        memStore8(a->env, sp[-1], sp[0]);
        sp -= 2;
        NEXT;
    }
    RAISING(OP_si16) {
        memStore16(a->env, sp[-1], sp[0]);
        sp -= 2;
        NEXT;
    }
    RAISING(OP_si32) {
        memStore32(a->env, sp[-1], sp[0]);
        sp -= 2;
        NEXT;
    }
    RAISING(OP_sf32) {
        memStoreFloat32(a->env, sp[-1], sp[0]);
        sp -= 2;
        NEXT;
    }
    RAISING(OP_sf64) {
        memStoreFloat64(a->env, sp[-1], sp[0]);
        sp -= 2;
        NEXT;
    }
    RAISING(OP_newfunction) {
        MethodInfo* method = a->pool->methods.get(U30());
        *++sp = a->env->newfunction(method, a->scopes)->toAtom();
        NEXT;
    }
    RAISING(OP_call) {
        const int32_t argc = int32_t(U30());
        sp -= argc + 1;
        const Atom function = *sp;
        if (!isObjectAtom(function)) a->toplevel->throwNotAFunction();
        *sp = atomObject(function)->call(argc, sp + 1);
        NEXT;
    }
    RAISING(OP_construct) {
        const int32_t argc = int32_t(U30());
        sp -= argc;
        const Atom constructor = *sp;
        if (!isObjectAtom(constructor)) a->toplevel->throwTypeError(ErrorId::InstantiationOfNonConstructor);
        *sp = atomObject(constructor)->construct(argc, sp);
        NEXT;
    }
    RAISING(OP_callmethod) {
        const uint32_t dispatchIndex = U30();
        const int32_t argc = int32_t(U30());
        sp -= argc;
        VTable* vtable = a->toplevel->toVTable(*sp);
        MethodEnv* callee = vtable->methodEnv(dispatchIndex - 1);
        *sp = callee->method()->atomEntry(callee, argc, sp);
        NEXT;
    }
    RAISING(OP_callstatic) {
        MethodEnv* callee = a->env->abcEnv()->methodEnv(U30());
        const int32_t argc = int32_t(U30());
        sp -= argc;
        checkObject(a->env, *sp);
        *sp = invokeMethodEnv(a->toplevel, callee, argc, sp);
        NEXT;
    }
    CASE(OP_callsuper)
    RAISING(OP_callsupervoid) {
        const uint8_t opcode = pc[-1];
        Multiname name = a->names->at(U30());
        const int32_t argc = int32_t(U30());
        Atom* args = sp - argc + 1;
        Atom* receiver = callReceiver(a->env, name, args, argc);
        checkObject(a->env, *receiver);
        const Atom result = a->env->callsuper(&name, argc, receiver);
        sp = receiver;
        if (opcode == OP_callsuper)
            *sp = result;
        else
            --sp;
        NEXT;
    }
    CASE(OP_callproperty)
    CASE(OP_callproplex)
    RAISING(OP_callpropvoid) {
        const uint8_t opcode = pc[-1];
        // A name without runtime parts is the pool's own; another is completed in the
        // activation's scratch name.
        const Multiname* name = &a->names->at(U30());
        const bool fixedName = !name->isRuntimeName() && !name->isRuntimeNamespace();
        const int32_t argc = int32_t(U30());
        Atom* args = sp - argc + 1;
        Atom* receiver = args - 1;
        if (!fixedName) [[unlikely]] {
            a->scratch = *name;
            receiver = callReceiver(a->env, a->scratch, args, argc);
            name = &a->scratch;
        }
        const Atom base = *receiver;
        if (opcode == OP_callproplex) *receiver = kNullObjectAtom;
        VTable* vtable = a->toplevel->toVTable(base);
        const Binding binding =
            fixedName && vtable ? bindingAtInstruction(*a, vtable->traits(), name).binding
                                : a->toplevel->getBindingInTraits(vtable ? vtable->traits() : nullptr, name);
        bool regionFull = false;
        if constexpr (!Traced) {
            if (Activation* callee = enterInPlace(*a, base, vtable, binding, argc, receiver, pc,
                                                  opcode == OP_callpropvoid, regionFull)) {
                a = callee;
                TAKE_ACTIVATION();
                pc = a->code;
                sp = a->stack - 1;
                NEXT;
            }
        }
        const Atom result = regionFull
                                ? callBelowFullRegion(*a, base, name, argc, receiver, vtable, binding)
                                : callBoundProperty(a->toplevel, base, name, argc, receiver, vtable, binding);
        sp = receiver;
        if (opcode == OP_callpropvoid)
            --sp;
        else
            *sp = result;
        NEXT;
    }
    CASE(OP_returnvoid)
    CASE(OP_returnvalue) {
        const uint8_t opcode = pc[-1];
        Atom result = opcode == OP_returnvalue ? *sp : kUndefinedAtom;
        // An int result in range is returned as it is; any other conversion can raise.
        if (Traits* returnType = a->returnType)
            if (!(a->returnsInt && isIntegerAtom(result) && atomInteger(result) == low32(result))) {
                a->insnOffset = int32_t(pc - 1 - a->code);
                result = coerceValue(*a, result, returnType);
            }
        if constexpr (!Traced) {
            // An activation run in place goes back to its caller's.
            if (Activation* callee = a; callee->caller) {
                callee->methodFrame.exit(core);
                a = callee->caller;
                pc = callee->resumePc;
                sp = callee->resumeSp;
                const bool dropped = callee->resultDropped;
                a->region->giveBack(callee);
                TAKE_ACTIVATION();
                if (dropped)
                    --sp;
                else
                    *sp = result;
                NEXT;
            }
        }
        return result;
    }
    RAISING(OP_constructsuper) {
        const int32_t argc = int32_t(U30());
        sp -= argc;
        checkObject(a->env, *sp);
        VTable* base = a->env->vtable()->base();
        if (base && base->init()) invokeMethodEnv(a->toplevel, base->init(), argc, sp);
        --sp;
        NEXT;
    }
    RAISING(OP_constructprop) {
        Multiname name = a->names->at(U30());
        const int32_t argc = int32_t(U30());
        Atom* args = sp - argc + 1;
        Atom* receiver = callReceiver(a->env, name, args, argc);
        *receiver = constructprop(a->toplevel, &name, argc, receiver, a->toplevel->toVTable(*receiver));
        sp = receiver;
        NEXT;
    }
    RAISING(OP_sxi1) {
        *sp = signExtend1(core, *sp);
        NEXT;
    }
    RAISING(OP_sxi8) {
        *sp = signExtend8(core, *sp);
        NEXT;
    }
    RAISING(OP_sxi16) {
        *sp = signExtend16(core, *sp);
        NEXT;
    }
    RAISING(OP_applytype) {
        const int32_t argc = int32_t(U30());
        sp -= argc;
        *sp = applytype(a->env, *sp, argc, sp);
        NEXT;
    }
    RAISING(OP_newobject) {
        const int32_t pairs = int32_t(U30());
        ScriptObject* object = a->env->newobject(sp, pairs);
        sp -= 2 * pairs - 1;
        *sp = object->toAtom();
        NEXT;
    }
    RAISING(OP_newarray) {
        const uint32_t count = U30();
        ArrayClass* arrays = ArrayClass::of(a->toplevel);
        sp -= int32_t(count) - 1;
        *sp = arrays->newArrayFromValues(sp, count)->toAtom();
        NEXT;
    }
    RAISING(OP_newactivation) {
        *++sp = a->env->createActivation()->toAtom();
        NEXT;
    }
    RAISING(OP_newclass) {
        Traits* classType = a->pool->classTraits.get(U30());
        Atom base = *sp;
        if (!isNullAtom(base) && !(isObjectAtom(base) && atomObject(base)->asClassClosure()))
            base = a->toplevel->coerce(base, core->builtinTraits[kBuiltinTypeClass - 1]);
        ClassClosure* baseClass = isObjectAtom(base) ? atomObject(base)->asClassClosure() : nullptr;
        *sp = a->env->newclass(classType, baseClass, a->env->scope(), a->scopes)->toAtom();
        NEXT;
    }
    RAISING(OP_getdescendants) {
        Multiname name = a->names->at(U30());
        sp = resolveRuntimeMultiname(a->env, name, sp);
        *sp = a->env->getdescendants(*sp, &name);
        NEXT;
    }
    RAISING(OP_newcatch) {
        *++sp = a->env->newcatch(a->info->exceptions()->handler(U30()).scopeTraits)->toAtom();
        NEXT;
    }
    CASE(OP_findpropstrict)
    CASE(OP_findproperty) {
        const uint8_t opcode = pc[-1];
        // A name the block's definition cache answers raises nothing; every other lookup
        // can, at this instruction's offset.
        const uint8_t* const instruction = pc - 1;
        const uint32_t index = U30();
        const Multiname& name = a->names->at(index);
        const bool fixedName = !name.isRuntimeName() && !name.isRuntimeNamespace();
        if (ScriptObject* defining = cachedBlockName(*a, index, name)) {
            *++sp = defining->toAtom();
            NEXT;
        }
        a->insnOffset = int32_t(instruction - a->code);
        const bool strict = opcode == OP_findpropstrict;
        if (fixedName) {
            *++sp = a->env->findpropertyOfBlockName(a->env->scope(), a->scopes, a->scopeDepth, index, strict,
                                                    a->withBase);
            NEXT;
        }
        Multiname completed = name;
        sp = resolveRuntimeMultiname(a->env, completed, sp);
        *++sp =
            a->env->findproperty(a->env->scope(), a->scopes, a->scopeDepth, &completed, strict, a->withBase);
        NEXT;
    }
    RAISING(OP_finddef) {
        const uint32_t index = U30();
        *++sp = finddefCached(definitionCacheSlot(a->env->abcEnv(), index), &a->methodFrame)->toAtom();
        NEXT;
    }
    RAISING(OP_getlex) {
        const uint32_t index = U30();
        const Multiname& name = a->names->at(index);
        const Atom object = findBlockName(*a, index, name, true);
        *++sp = readProperty(*a, object, index, &name);
        NEXT;
    }
    RAISING(OP_getproperty) {
        const uint32_t index = U30();
        const Multiname* name = &a->names->at(index);
        if (name->isRuntimeName() && !name->isRuntimeNamespace()) {
            const Atom key = sp[0], object = sp[-1];
            if (isObjectAtom(object)) {
                if (isIndexKey(key)) {
                    *--sp = atomObject(object)->getUintProperty(uint32_t(atomInteger(key)));
                    NEXT;
                }
                if (isObjectAtom(key) && core->isDictionary(object)) {
                    *--sp = atomObject(object)->getAtomProperty(key);
                    NEXT;
                }
            }
        }
        if (!name->isRuntimeName() && !name->isRuntimeNamespace()) {
            *sp = readProperty(*a, *sp, index, name);
            NEXT;
        }
        name = completedName(a->env, name, a->scratch, sp);
        *sp = a->toplevel->getproperty(*sp, name, a->toplevel->toVTable(*sp));
        NEXT;
    }
    CASE(OP_setproperty)
    RAISING(OP_initproperty) {
        const uint8_t opcode = pc[-1];
        const uint32_t index = U30();
        const Multiname* name = &a->names->at(index);
        const Atom value = *sp--;
        if (opcode == OP_setproperty && name->isRuntimeName() && !name->isRuntimeNamespace()) {
            const Atom key = sp[0], object = sp[-1];
            if (isObjectAtom(object)) {
                if (isIndexKey(key)) {
                    atomObject(object)->setUintProperty(uint32_t(atomInteger(key)), value);
                    sp -= 2;
                    NEXT;
                }
                if (isObjectAtom(key) && core->isDictionary(object)) {
                    atomObject(object)->setAtomProperty(key, value);
                    sp -= 2;
                    NEXT;
                }
            }
        }
        const bool fixedName = !name->isRuntimeName() && !name->isRuntimeNamespace();
        name = completedName(a->env, name, a->scratch, sp);
        const Atom object = *sp--;
        if (opcode == OP_setproperty && fixedName)
            writeProperty(*a, object, index, name, value);
        else if (opcode == OP_setproperty)
            a->toplevel->setproperty(object, name, value, a->toplevel->toVTable(object));
        else
            a->env->initproperty(object, name, value, toVTable(a->env, object));
        NEXT;
    }
    CASE(OP_getlocal) {
        *++sp = registers[U30()];
        NEXT;
    }
    CASE(OP_setlocal) {
        registers[U30()] = *sp--;
        NEXT;
    }
    CASE(OP_getglobalscope) {
        *++sp = a->globalScope;
        NEXT;
    }
    CASE(OP_getscopeobject) {
        *++sp = a->scopes[*pc++];
        NEXT;
    }
    RAISING(OP_getouterscope) {
        *++sp = a->env->scope()->getScope(U30());
        NEXT;
    }
    RAISING(OP_deleteproperty) {
        const Multiname* name = &a->names->at(U30());
        if (name->isRuntimeName() && !name->isRuntimeNamespace()) {
            const Atom key = sp[0], object = sp[-1];
            if (isObjectAtom(object) && isIndexKey(key)) {
                *--sp = boolToAtom(atomObject(object)->delUintProperty(uint32_t(atomInteger(key))));
                NEXT;
            }
            if (isObjectAtom(object) && isObjectAtom(key) && core->isDictionary(object)) {
                *--sp = boolToAtom(atomObject(object)->deleteAtomProperty(key));
                NEXT;
            }
            if (core->asXMLList(key))
                a->toplevel->throwTypeError(ErrorId::DeleteNotSupportedOnType,
                                            core->traitsToErrorString(a->toplevel->toTraits(key)));
        }
        name = completedName(a->env, name, a->scratch, sp);
        *sp = a->env->delproperty(*sp, name);
        NEXT;
    }
    RAISING(OP_getslot) {
        const uint32_t slot = U30();
        checkObject(a->env, *sp);
        *sp = atomObject(*sp)->getSlotAtom(slot - 1);
        NEXT;
    }
    RAISING(OP_setslot) {
        const uint32_t slot = U30();
        const Atom value = *sp--;
        checkObject(a->env, *sp);
        atomObject(*sp--)->setSlotAtom(slot - 1, value);
        NEXT;
    }
    RAISING(OP_getglobalslot) {
        *++sp = atomObject(a->globalScope)->getSlotAtom(U30() - 1);
        NEXT;
    }
    RAISING(OP_setglobalslot) {
        atomObject(a->globalScope)->setSlotAtom(U30() - 1, *sp--);
        NEXT;
    }
    RAISING(OP_convert_s) {
        *sp = stringToAtom(core->convertToString(*sp));
        NEXT;
    }
    RAISING(OP_esc_xelem) {
        *sp = stringToAtom(core->toXMLString(*sp));
        NEXT;
    }
    RAISING(OP_esc_xattr) {
        *sp = stringToAtom(core->escapeAttributeValue(*sp));
        NEXT;
    }
    CASE(OP_convert_i)
    RAISING(OP_coerce_i) {
        *sp = isIntegerAtom(*sp) ? intToAtom(low32(*sp)) : intToAtom(core->toInt32(*sp));
        NEXT;
    }
    CASE(OP_convert_u)
    RAISING(OP_coerce_u) {
        *sp = convertToUint(core, *sp);
        NEXT;
    }
    CASE(OP_convert_d)
    RAISING(OP_coerce_d) {
        if (!isNumberAtom(*sp)) *sp = core->numberAtom(*sp);
        NEXT;
    }
    CASE(OP_convert_b)
    CASE(OP_coerce_b) {
        *sp = boolToAtom(truthOf(*sp));
        NEXT;
    }
    RAISING(OP_convert_o) {
        checkObject(a->env, *sp);
        NEXT;
    }
    RAISING(OP_checkfilter) {
        a->env->checkfilter(*sp);
        NEXT;
    }
    RAISING(OP_coerce) {
        Traits* type = typeAt(*a, U30());
        if (type) *sp = coerceValue(*a, *sp, type);
        NEXT;
    }
    RAISING(OP_coerce_s) {
        *sp = isNullOrUndefinedAtom(*sp) ? kNullStringAtom : stringToAtom(core->convertToString(*sp));
        NEXT;
    }
    CASE(OP_coerce_o) {
        if (isUndefinedAtom(*sp)) *sp = kNullObjectAtom;
        NEXT;
    }
    RAISING(OP_astype) {
        Traits* type = typeAt(*a, U30());
        if (!core->istype(*sp, type)) *sp = kNullObjectAtom;
        NEXT;
    }
    RAISING(OP_astypelate) {
        Traits* type = a->toplevel->toClassITraits(*sp--);
        if (!core->istype(*sp, type)) *sp = kNullObjectAtom;
        NEXT;
    }
    RAISING(OP_negate) {
        *sp = negateValue(core, *sp);
        NEXT;
    }
    RAISING(OP_increment) {
        *sp = stepValue(core, *sp, 1);
        NEXT;
    }
    RAISING(OP_decrement) {
        *sp = stepValue(core, *sp, -1);
        NEXT;
    }
    RAISING(OP_inclocal) {
        Atom& r = registers[U30()];
        r = stepValue(core, r, 1);
        NEXT;
    }
    RAISING(OP_declocal) {
        Atom& r = registers[U30()];
        r = stepValue(core, r, -1);
        NEXT;
    }
    RAISING(OP_typeof) {
        *sp = stringToAtom(core->typeOf(*sp));
        NEXT;
    }
    CASE(OP_not) {
        *sp = boolToAtom(!truthOf(*sp));
        NEXT;
    }
    RAISING(OP_bitnot) {
        *sp = intToAtom(~int32Of(core, *sp));
        NEXT;
    }
    RAISING(OP_add) {
        const Atom b = *sp--;
        *sp = addValues(core, *sp, b);
        NEXT;
    }
    RAISING(OP_subtract) {
        const Atom b = *sp--;
        *sp = subtractValues(core, *sp, b);
        NEXT;
    }
    RAISING(OP_multiply) {
        const Atom b = *sp--;
        *sp = numberResult(core, numberOf(core, *sp) * numberOf(core, b));
        NEXT;
    }
    RAISING(OP_divide) {
        const Atom b = *sp--;
        *sp = numberResult(core, numberOf(core, *sp) / numberOf(core, b));
        NEXT;
    }
    RAISING(OP_modulo) {
        const Atom b = *sp--;
        *sp = moduloValues(core, *sp, b);
        NEXT;
    }
    RAISING(OP_lshift) {
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32_t(uint32_t(int32Of(core, *sp)) << (b & 31)));
        NEXT;
    }
    RAISING(OP_rshift) {
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32Of(core, *sp) >> (b & 31));
        NEXT;
    }
    RAISING(OP_urshift) {
        const int32_t b = int32Of(core, *sp--);
        *sp = uintToAtom(uint32_t(int32Of(core, *sp)) >> (b & 31));
        NEXT;
    }
    RAISING(OP_bitand) {
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32Of(core, *sp) & b);
        NEXT;
    }
    RAISING(OP_bitor) {
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32Of(core, *sp) | b);
        NEXT;
    }
    RAISING(OP_bitxor) {
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32Of(core, *sp) ^ b);
        NEXT;
    }
    RAISING(OP_equals) {
        const Atom b = *sp--;
        *sp = boolToAtom(equalValues(core, *sp, b));
        NEXT;
    }
    RAISING(OP_strictequals) {
        const Atom b = *sp--;
        *sp = boolToAtom(strictlyEqualValues(core, *sp, b));
        NEXT;
    }
    RAISING(OP_lessthan) {
        const Atom b = *sp--;
        *sp = boolToAtom(compareValues(core, *sp, b, Relation::Less));
        NEXT;
    }
    RAISING(OP_lessequals) {
        const Atom b = *sp--;
        *sp = boolToAtom(compareValues(core, *sp, b, Relation::LessEqual));
        NEXT;
    }
    RAISING(OP_greaterthan) {
        const Atom b = *sp--;
        *sp = boolToAtom(compareValues(core, *sp, b, Relation::Greater));
        NEXT;
    }
    RAISING(OP_greaterequals) {
        const Atom b = *sp--;
        *sp = boolToAtom(compareValues(core, *sp, b, Relation::GreaterEqual));
        NEXT;
    }
    RAISING(OP_instanceof) {
        const Atom type = *sp--;
        *sp = a->toplevel->instanceof (*sp, type);
        NEXT;
    }
    RAISING(OP_istype) {
        Traits* type = typeAt(*a, U30());
        *sp = boolToAtom(core->istype(*sp, type));
        NEXT;
    }
    RAISING(OP_istypelate) {
        Traits* type = a->toplevel->toClassITraits(*sp--);
        *sp = boolToAtom(core->istype(*sp, type));
        NEXT;
    }
    RAISING(OP_in) {
        const Atom object = *sp--;
        *sp = a->toplevel->in(*sp, object);
        NEXT;
    }
    CASE(OP_increment_i) {
        if (isIntegerAtom(*sp)) [[likely]] {
            *sp = intToAtom(int32_t(uint32_t(low32(*sp)) + 1u));
            NEXT;
        }
        a->insnOffset = int32_t(pc - 1 - a->code);
        *sp = stepInt32(core, *sp, 1);
        NEXT;
    }
    CASE(OP_decrement_i) {
        if (isIntegerAtom(*sp)) [[likely]] {
            *sp = intToAtom(int32_t(uint32_t(low32(*sp)) - 1u));
            NEXT;
        }
        a->insnOffset = int32_t(pc - 1 - a->code);
        *sp = stepInt32(core, *sp, -1);
        NEXT;
    }
    CASE(OP_inclocal_i) {
        const uint8_t* const instruction = pc - 1;
        Atom& r = registers[U30()];
        if (isIntegerAtom(r)) [[likely]] {
            r = intToAtom(int32_t(uint32_t(low32(r)) + 1u));
            NEXT;
        }
        a->insnOffset = int32_t(instruction - a->code);
        r = stepInt32(core, r, 1);
        NEXT;
    }
    RAISING(OP_declocal_i) {
        Atom& r = registers[U30()];
        r = stepInt32(core, r, -1);
        NEXT;
    }
    RAISING(OP_negate_i) {
        *sp = intToAtom(int32_t(0u - uint32_t(int32Of(core, *sp))));
        NEXT;
    }
    CASE(OP_add_i) {
        if (isIntegerAtom(sp[0]) && isIntegerAtom(sp[-1])) [[likely]] {
            const int32_t b = low32(*sp--);
            *sp = intToAtom(int32_t(uint32_t(low32(*sp)) + uint32_t(b)));
            NEXT;
        }
        a->insnOffset = int32_t(pc - 1 - a->code);
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32_t(uint32_t(int32Of(core, *sp)) + uint32_t(b)));
        NEXT;
    }
    CASE(OP_subtract_i) {
        if (isIntegerAtom(sp[0]) && isIntegerAtom(sp[-1])) [[likely]] {
            const int32_t b = low32(*sp--);
            *sp = intToAtom(int32_t(uint32_t(low32(*sp)) - uint32_t(b)));
            NEXT;
        }
        a->insnOffset = int32_t(pc - 1 - a->code);
        const int32_t b = int32Of(core, *sp--);
        *sp = intToAtom(int32_t(uint32_t(int32Of(core, *sp)) - uint32_t(b)));
        NEXT;
    }
    RAISING(OP_multiply_i) {
        const int32_t b = core->toInt32(*sp--);
        *sp = intToAtom(int32_t(uint32_t(core->toInt32(*sp)) * uint32_t(b)));
        NEXT;
    }
    CASE(OP_getlocal0) {
        *++sp = registers[0];
        NEXT;
    }
    CASE(OP_getlocal1) {
        *++sp = registers[1];
        NEXT;
    }
    CASE(OP_getlocal2) {
        *++sp = registers[2];
        NEXT;
    }
    CASE(OP_getlocal3) {
        *++sp = registers[3];
        NEXT;
    }
    CASE(OP_setlocal0) {
        registers[0] = *sp--;
        NEXT;
    }
    CASE(OP_setlocal1) {
        registers[1] = *sp--;
        NEXT;
    }
    CASE(OP_setlocal2) {
        registers[2] = *sp--;
        NEXT;
    }
    CASE(OP_setlocal3) {
        registers[3] = *sp--;
        NEXT;
    }
not_an_instruction:
    // Verified code holds no other opcode.
    Zunder::immediateStop();
}

#undef NEXT
#undef RAISING
#undef CASE
#undef BRANCH_IF
#undef COMPARE_AND_BRANCH
#undef U30
#undef TAKE_ACTIVATION

}  // namespace

// ----- entry

Atom interpret(MethodEnv* env, int32_t argc, Atom* argv, MethodSignature* ms) {
    MethodInfo* info = env->method();
    AvmCore* core = env->core();
    // The method rules are consulted only while the category is on at all.
    const bool traced = (core->verboseFlags & kVerboseInterp) != 0 && core->isVerbose(kVerboseInterp, info);
    if (traced) core->console.writeCString("interp ").writeString(info->getMethodName()).writeCString("\n");
    AvmCore::checkStackInInterpreter(core, env);
    const uintptr_t belowFullRegion = tStackAddressBelowFullRegion;
    if (belowFullRegion < core->stackLimit) [[unlikely]]
        core->handleStackOverflow(env);

    // The frame block: registers, scope stack, operand stack.
    const int32_t localCount = ms->localCount();
    const int32_t maxScope = ms->maxScope();
    const size_t frameAtoms = size_t(localCount) + size_t(maxScope) + size_t(ms->maxStack());
    Atom stackBlock[kStackFrameBytes / sizeof(Atom)];
    Zunder::GC::ScratchMarker marker;
    Atom* block = frameAtoms * sizeof(Atom) <= kStackFrameBytes
                      ? stackBlock
                      : static_cast<Atom*>(core->gc->pushScratch(frameAtoms * sizeof(Atom), marker));

    // The activations this one runs in place start in what its frame block leaves over.
    Atom* const lentRoom = block == stackBlock ? stackBlock + frameAtoms : stackBlock;
    InterpreterFrameRegion region(core->gc, lentRoom,
                                  sizeof(stackBlock) - size_t(lentRoom - stackBlock) * sizeof(Atom));
    Activation a(env, info, core, ms, block, block + localCount);
    a.region = &region;
    a.stackAddress = std::min(reinterpret_cast<uintptr_t>(&a), belowFullRegion);
    auto loop = [traced](Activation& activation, const uint8_t* pc, Atom* sp) {
        return traced ? run<true>(activation, pc, sp) : run<false>(activation, pc, sp);
    };
    beginActivation<true>(a, argc, argv);
    a.globalScope = computeGlobalScope(a);
    // With a debugger, the activation is an entry of its call stack.
    std::optional<CallStackNode> debugEntry;
    if (core->debugger) [[unlikely]] {
        debugEntry.emplace(env, a.registers, nullptr, &a.scopeDepth);
        env->debugEnter(argv, &*debugEntry, nullptr);
    }

    Atom result;
    if (!info->exceptions()) {
        result = loop(a, a.code, a.stack - 1);
    } else {
        // A throw inside the activation resumes at the handler that covers the current
        // instruction, with nothing of the scope stack left and the thrown value alone
        // on the operand stack; with no such handler it goes on to the callers. A throw
        // in an activation run in place reaches here too: those have no handlers, and
        // this one's current instruction is the call.
        const uint8_t* pc = a.code;
        Atom* sp = a.stack - 1;
        for (;;) {
            ExceptionFrame frame(core);
            try {
                result = loop(a, pc, sp);
                break;
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                // The activations run in place above this one have ended.
                region.giveBackAll();
                Exception* exception = core->currentException;
                int32_t index = -1;
                const ExceptionHandler* handler =
                    core->findExceptionHandlerOrRethrow(info, a.insnOffset, exception, &index);
                clearScopes(a.scopes, maxScope);
                a.scopeDepth = 0;
                a.withBase = nullptr;
                a.globalScope = computeGlobalScope(a);
                sp = a.stack;
                *sp = exception->atom;
                pc = a.code + handler->target;
            }
        }
    }
    if (traced) core->console.writeCString("exit ").writeString(info->getMethodName()).writeCString("\n");
    if (debugEntry) [[unlikely]]
        env->debugExit(&*debugEntry);
    a.methodFrame.exit(core);
    return result;
}

Atom* resolveRuntimeMultiname(MethodEnv* env, Multiname& multiname, Atom* stackTop) {
    AvmCore* core = env->core();
    if (multiname.isRuntimeName()) {
        const Atom name = *stackTop--;
        if (ScriptObject* qname = core->asQName(name)) {
            // The QName's own name, namespace and flags; an attribute name stays one.
            // Flags that still ask for a runtime namespace drop the value below.
            const bool attribute = multiname.isAttribute();
            multiname = static_cast<QNameObject*>(qname)->multiname();
            if (attribute) multiname.setAttribute(true);
            if (!multiname.isRuntimeNamespace()) return stackTop;
            multiname.setRuntimeNamespace(false);
            return stackTop - 1;
        }
        multiname.setName(core->internAtom(name));
        multiname.setRuntimeName(false);
    }
    if (multiname.isRuntimeNamespace()) {
        Namespace* ns = env->internRtns(*stackTop--);
        multiname.setNamespace(ns);
        multiname.setRuntimeNamespace(false);
    }
    return stackTop;
}

Traits* resolveTypeName(const Multiname& multiname, PoolObject* pool, Toplevel* toplevel, AvmCore* core) {
    bool ambiguous = false;
    Traits* type = pool->findTraitsByMultiname(multiname, ambiguous);
    if (type && multiname.isParameterizedType()) {
        AvmCore::checkStack(core, nullptr);
        Traits* parameter = pool->typeFromName(multiname.getTypeParameter(), toplevel, false);
        type = pool->vectorTypeOf(toplevel, type, parameter);
    }
    return ambiguous ? nullptr : type;
}

void dumpInterpreterFrame(MethodInfo* method, const uint8_t* codeStart, const uint8_t* instruction,
                          const Atom* registers, const Atom* stackTop, int32_t scopeDepth,
                          const Atom* scopeBase, int32_t maxScopeDepth) {
    PoolObject* pool = method->pool();
    PrintWriter& out = pool->core->console;
    MethodSignature* ms = method->getMethodSignature();
    out.writeCString("                          [");
    for (int32_t i = 0; i < ms->localCount(); ++i) {
        if (i) out.writeChar(' ');
        out.writeAtom(registers[i]);
    }
    out.writeCString("] {");
    for (int32_t i = 0; i < scopeDepth; ++i) {
        if (i) out.writeChar(' ');
        out.writeAtom(scopeBase[i]);
    }
    out.writeCString("} (");
    const Atom* bottom = scopeBase + maxScopeDepth;
    const int64_t depth = stackTop - bottom + 1;
    int64_t first = 0;
    if (depth > kShownStackValues) {
        first = depth - kShownStackValues;
        out.writeCString("...").writeInt64(first).writeCString(": ");
    }
    for (int64_t i = first; i < depth; ++i) {
        if (i != first) out.writeChar(' ');
        out.writeAtom(bottom[i]);
    }
    out.writeCString(")\n  ");
    out.writeInt(int32_t(instruction - codeStart)).writeChar(':');
    const uint8_t* codeEnd = codeStart + codeLengthOf(method);
    formatOpcode(out, instruction, codeEnd, *instruction, int32_t(instruction - codeStart), pool);
    out.writeChar('\n');
}

}  // namespace Quenvar
