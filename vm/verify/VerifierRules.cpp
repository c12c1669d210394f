// The rule of every instruction: operand and type checks, the new static types of the
// stack, scope and register entries, and what the code writer is told to emit.

#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/DomainMgr.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/CodeWriter.h"
#include "vm/verify/OpcodeTable.h"
#include "vm/verify/Verifier.h"

namespace Quenvar {

namespace {

// The limit lets the rules cast an operand to int32_t and still add the receiver and the runtime
// name parts. The largest accepted value is 1073741823, so op.b + 1 + 2 is 1073741826, well inside
// the signed range, and 2 * op.a in the newobject rule also still fits.
constexpr uint32_t kRuleOperandLimit = uint32_t(1) << 30;
// The class types' entries of the core's builtin table, after the 25 instance types.
constexpr int kIntClassEntry = 28;
constexpr int kUintClassEntry = 29;
constexpr int kStringClassEntry = 30;
constexpr int kNumberClassEntry = 31;
constexpr int kBooleanClassEntry = 32;

}  // namespace

// Kinds count from 1 while the core's table counts from 0, so kind 1 reads entry 0. A kind of 0
// would wrap the unsigned subtraction; callers must pass a real kind, not the 0 that applyRule
// uses as "no type".
Traits* Verifier::builtin(uint32_t kind) const {
    return core->builtinTraits[kind - 1];
}

// A null Traits pointer stands for the untyped value in the frame state and counts as not numeric.
// Callers can therefore pass an entry's type without testing it first.
bool Verifier::isNumeric(Traits* type) const {
    if (!type) return false;
    const uint32_t kind = type->builtinType();
    return kind == kBuiltinTypeInt || kind == kBuiltinTypeUint || kind == kBuiltinTypeNumber;
}

// The value types here are int, uint, Number and Boolean, which have no null value. That is why
// callers pass this result as the notNull flag when they push a call or property result: a
// value-type result needs no later null check, while an untyped or reference result does.
bool Verifier::isValueType(Traits* type) const {
    return type && (isNumeric(type) || type->builtinType() == kBuiltinTypeBoolean);
}

// ----- decoding

// Operands in the encodings of the format; an instruction that ends past the code is
// 1012, an operand of 2^30 or more (but pushshort's) 1107.
void Verifier::decode(const uint8_t* pc, Operands& out) {
    // `end` is one past the last code byte, and the byte reader below tests against it before each
    // read. All multi-byte readers are built on that one reader, so an operand cut off by the end
    // of the code fails before memory past it is touched.
    const uint8_t* end = code_pos + code_length;
    const uint8_t* position = pc + 1;
    out.opcode = *pc;
    auto byte = [&]() -> uint32_t {
        if (position >= end) verifyFailed(ErrorId::LastInstructionExceedsCodeSize);
        return *position++;
    };
    // Variable-length integer: seven bits a byte, low group first, with the top bit set while more
    // bytes follow. Bytes AC 02 give 0x2C + (2 << 7) = 300. The fifth byte, at shift 28, gives
    // only its low four bits and ends the number whatever its top bit says, so the value stays
    // within 32 bits.
    auto u30 = [&](bool limited) -> uint32_t {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint32_t b = byte();
            value |= (shift == 28 ? b & 0x0F : b & 0x7F) << shift;
            if (!(b & 0x80) || shift == 28) break;
        }
        if (limited && value >= kRuleOperandLimit) toplevel->throwVerifyError(ErrorId::CorruptAbc);
        return value;
    };
    // Little-endian and signed: only the third byte is sign-extended, and its copies fill the
    // upper half. Bytes FE FF FF give 0x0000FFFE | 0xFFFF0000, which is -2. The bytes are read by
    // separate initializers in one declaration, which run from left to right; reading them inside
    // a single expression would leave their order open.
    auto s24 = [&]() -> int32_t {
        const uint32_t b0 = byte(), b1 = byte(), b2 = byte();
        return int32_t(b0 | (b1 << 8) | (uint32_t(int8_t(b2)) << 16));
    };
    const uint8_t opcode = out.opcode;
    const int count = opcodeTable[opcode].operandCount;
    // These opcodes are decoded by hand because their operands are raw bytes, signed 24-bit
    // offsets or a mix, which the operand count in the table does not tell. The other opcodes take
    // zero, one or two variable-length integers as the table says.
    if (opcode == OP_pushbyte) {
        out.byte = byte();
    } else if (opcode == OP_debug) {
        out.byte = byte();
        out.a = u30(true);
        out.b = byte();
        u30(true);
    } else if (opcode == OP_getscopeobject) {
        out.a = byte();
    } else if (opcode == OP_pushshort) {
        out.a = u30(false);
    } else if (opcode >= OP_ifnlt && opcode <= OP_ifstrictne) {
        out.offset = s24();
    } else if (opcode == OP_lookupswitch) {
        out.offset = s24();
        out.a = u30(true);
        // The bound is inclusive, so the table has op.a + 1 entries: a count of 2 means three
        // cases. Their values are dropped here, but reading them proves that the whole table lies
        // inside the code, which lets the lookupswitch rule read it again without bounds checks.
        // It also leaves `position` at the next instruction.
        for (uint64_t i = 0; i <= uint64_t(out.a); ++i) s24();
    } else {
        if (count >= 1) out.a = u30(true);
        if (count >= 2) out.b = u30(true);
    }
    out.next = position;
}

// ----- shared checks

void Verifier::needs(int32_t take, int32_t room) {
    // A rule has to call this before it peeks or pops, since the accesses that follow rely on the
    // depth proved here. `take` is what the instruction removes and `room` what it leaves. With a
    // limit of 4 and a depth of 4, needs(2, 1) passes with a new depth of 3, while needs(1, 2)
    // asks for 5 and fails.
    if (state->stackDepth < take) verifyFailed(ErrorId::StackUnderflow);
    if (int64_t(state->stackDepth) - take + room > ms->maxStack()) verifyFailed(ErrorId::StackOverflow);
}

void Verifier::checkRegister(uint32_t index) {
    // Comparing in 64 bits keeps a large unsigned index from turning negative and slipping under
    // the register count. Register indices are also frame indices, so an index that passes here
    // may go straight to value(), setType() or coerceTo().
    if (int64_t(index) >= ms->localCount()) verifyFailed(ErrorId::InvalidRegister, core->uintToString(index));
}

void Verifier::checkStringIndex(uint32_t index) {
    // Entry 0 of the constant pools is rejected as well as anything from the count upward, so the
    // valid indices are 1 to count - 1.
    if (index == 0 || index >= pool->stringCount)
        verifyFailed(ErrorId::CpoolIndexOutOfRange, core->uintToString(index),
                     core->uintToString(pool->stringCount));
}

void Verifier::checkNameIndex(uint32_t index, Multiname& name) {
    const uint32_t count = pool->multinameCount();
    if (index == 0 || index >= count)
        verifyFailed(ErrorId::CpoolIndexOutOfRange, core->uintToString(index), core->uintToString(count));
    // The caller gets its own copy of the resolved name, which the rules then query for runtime
    // parts, attributes and namespaces. The assignment is reached only with an index inside the
    // table.
    name = pool->resolvedNames()->at(index);
}

// Counts the stack entries a name takes at run time: 0 for a fully static name, 1 when either the
// name or the namespace is supplied by the stack, 2 when both are. The rules add this to their
// operand counts to find the object below those entries.
static int32_t runtimePartsOf(const Multiname& name) {
    return (name.isRuntimeName() ? 1 : 0) + (name.isRuntimeNamespace() ? 1 : 0);
}

// The runtime parts lie on the stack below the `above` operands that follow them: a
// runtime namespace must be a Namespace, a qualified runtime name a String.
void Verifier::checkRuntimeParts(const Multiname& name, int32_t above) {
    // `depth` counts from the top of the stack. For a call with two arguments and a name with both
    // parts at run time, `above` is 2, so the name is looked at in peek(2) and the namespace in
    // peek(3). The caller must already have proved that depth with needs().
    int32_t depth = above;
    if (name.isRuntimeName()) {
        Traits* type = state->peek(depth).traits;
        if (name.isRuntimeNamespace() && type != builtin(kBuiltinTypeString))
            verifyFailed(ErrorId::IllegalOperandType, core->traitsToErrorString(type),
                         core->traitsToErrorString(builtin(kBuiltinTypeString)));
        ++depth;
    }
    if (name.isRuntimeNamespace()) {
        Traits* type = state->peek(depth).traits;
        if (type != builtin(kBuiltinTypeNamespace))
            verifyFailed(ErrorId::IllegalOperandType, core->traitsToErrorString(type),
                         core->traitsToErrorString(builtin(kBuiltinTypeNamespace)));
    }
}

void Verifier::checkAttributeCombination(const Multiname& name, uint8_t opcode) {
    if (name.isAttribute())
        verifyFailed(ErrorId::IllegalOpcodeMultinameCombination,
                     core->newStringLatin1(opcodeTable[opcode].name), core->multinameToErrorString(&name));
}

void Verifier::coerceTo(int32_t frameIndex, Traits* type) {
    // The writer is called while the entry still has its old type, so it can see what it converts
    // from; only then is the new type recorded. The notNull flag is left alone, and rules that
    // know more set it themselves. The index covers the whole frame, so registers and stack
    // entries are coerced in the same way.
    coder->emitCoerce(state, uint32_t(frameIndex), type);
    state->value(frameIndex).traits = type;
}

void Verifier::checkNotNull(int32_t frameIndex) {
    FrameValue& value = state->value(frameIndex);
    // The check is emitted only for an entry not yet known to be non-null. Setting the flag
    // afterwards spares later checks on the same entry, and a copy made by dup or getlocal carries
    // the flag along.
    if (!value.notNull) coder->emitNullCheck(state, uint32_t(frameIndex));
    value.notNull = 1;
}

Traits* Verifier::resolveType(uint32_t index) {
    const uint32_t count = pool->multinameCount();
    if (index == 0 || index >= count)
        verifyFailed(ErrorId::CpoolIndexOutOfRange, core->uintToString(index), core->uintToString(count));
    return pool->typeFromName(index, toplevel, true);
}

Traits* Verifier::baseTypeForSuper() {
    Traits* declarer = info->declaringTraits();
    // Super instructions need a declaring type that itself has a base. A method without a
    // declaring type, or one whose type is a root, fails here, so callers can use the returned
    // pointer without a test.
    Traits* base = declarer ? declarer->base() : nullptr;
    if (!base) verifyFailed(ErrorId::IllegalSuperExpression, core->methodToErrorString(info));
    return base;
}

// The type must be of this method's block, and so must every base that has slots.
void Verifier::checkEarlySlotAccess(Traits* type) {
    // Slot numbers written into the bytecode hold only if the layout is known to the same block,
    // so a null type or one from another pool is refused. The walk up the bases ends at the first
    // base without bindings or slots and turns illegal at the first slotted base from another
    // pool.
    bool legal = type && type->pool() == pool;
    for (Traits* base = type ? type->base() : nullptr; legal && base; base = base->base()) {
        TraitsBindings* bindings = base->getTraitsBindings();
        if (!bindings || bindings->slotCount() == 0) break;
        legal = base->pool() == pool;
    }
    if (!legal) verifyFailed(ErrorId::IllegalEarlyBinding, core->traitsToErrorString(type));
}

// Slot operands count from 1.
Traits* Verifier::readSlotType(Traits* type, uint32_t slot) {
    checkEarlySlotAccess(type);
    // The type is resolved before its bindings are read. Slot 0 has to be refused before the
    // subtraction below, which would otherwise wrap: operand 1 reads slotType(0), and with a count
    // of 3 the operands 1 to 3 are legal and 4 fails.
    type->resolve(toplevel);
    TraitsBindings* bindings = type->getTraitsBindings();
    const uint32_t count = bindings ? bindings->slotCount() : 0;
    if (slot == 0 || slot > count)
        verifyFailed(ErrorId::SlotExceedsCount, core->uintToString(slot), core->uintToString(count),
                     core->traitsToErrorString(type));
    return bindings->slotType(slot - 1);
}

// Arguments from the last to the first are coerced to their parameter types, then the
// receiver to its own; a count outside what the callee takes is 1063.
void Verifier::checkCallArguments(MethodInfo* callee, int32_t argc, int32_t receiverIndex) {
    callee->resolveSignature(toplevel);
    MethodSignature* signature = callee->getMethodSignature();
    // The parameter count leaves out the receiver, whose type is parameter 0. With one required
    // and two declared parameters, argc may be 1 or 2, and 3 only if the signature allows extra
    // arguments.
    const int32_t paramCount = int32_t(signature->paramCount());
    if (argc < int32_t(signature->requiredParamCount()) ||
        (argc > paramCount && !signature->allowExtraArgs()))
        verifyFailed(ErrorId::ArgumentCountMismatch, core->methodToErrorString(callee),
                     core->uintToString(signature->requiredParamCount()), core->intToString(argc));
    // The arguments must lie directly above the receiver with no runtime name parts between them,
    // since argument i is found at receiverIndex + i. With two parameters and three arguments, the
    // third is coerced to the untyped value (null type), then the second and first to their
    // parameter types.
    for (int32_t i = argc; i >= 1; --i)
        coerceTo(receiverIndex + i, i <= paramCount ? signature->paramTraits(uint32_t(i)) : nullptr);
    coerceTo(receiverIndex, signature->paramTraits(0));
}

// ----- lookups by scope and by binding

// A name found statically becomes a scope or outer-scope read, a definition lookup or
// the global scope; anything else stays a dynamic lookup.
void Verifier::findPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, bool strict) {
    Multiname name = pool->resolvedNames()->at(nameIndex);
    Traits* objectType = builtin(kBuiltinTypeObject);
    // Fallback when nothing is known statically: the original lookup is emitted and the result is
    // typed as Object and marked non-null. Every successful path of this method pushes exactly one
    // entry, so callers must remove any runtime name parts before calling it.
    auto dynamic = [&]() {
        coder->emitOp1(state, pc, opcode, nameIndex, objectType);
        state->push(objectType, true);
    };
    if (runtimePartsOf(name) || name.isAttribute() || !name.getName() ||
        (!name.isNamespaceSet() && !name.getNamespace()))
        return dynamic();
    ScopeTypeChain* outer = declaringScopeChain();
    const uint32_t outerSize = outer ? outer->size() : 0;
    // Without outer scopes, local scope 0 holds the global object. It is left out of this search
    // because the script lookup further down handles globals. With a scope depth of 3 and no outer
    // scopes, entries 2 and 1 are searched; with outer scopes, entry 0 is searched too.
    const int32_t lowest = outerSize == 0 ? 1 : 0;
    for (int32_t i = state->scopeDepth - 1; i >= lowest; --i) {
        const FrameValue& scope = state->scopeValue(i);
        if (scope.traits && toplevel->getBindingInTraits(scope.traits, &name) != kNoBinding) {
            coder->emitOp1(state, pc, OP_getscopeobject, uint32_t(i), scope.traits);
            state->push(scope.traits, true);
            return;
        }
        // Inner scopes come first, and a with scope whose static type lacks the name stops the
        // search. The object there may still have the property at run time, so binding to anything
        // further out would skip it; the whole lookup stays dynamic instead.
        if (scope.isWith) return dynamic();
    }
    // The outer chain is searched from its innermost entry down to 1. Entry 0 is the global scope
    // and is left to the script lookup, which also finds definitions of other scripts. With scopes
    // stop the search here for the same reason as in the local scopes.
    for (int32_t i = int32_t(outerSize) - 1; i >= 1; --i) {
        Traits* type = outer->getScopeTraitsAt(uint32_t(i));
        if (type && toplevel->getBindingInTraits(type, &name) != kNoBinding) {
            coder->emitOp1(state, pc, OP_getouterscope, uint32_t(i), type);
            state->push(type, true);
            return;
        }
        if (outer->getScopeIsWithAt(uint32_t(i))) return dynamic();
    }
    MethodInfo* script = core->domainMgr.findScriptInPoolByMultiname(pool, name);
    if (script && !DomainMgr::isAmbiguous(script)) {
        Traits* scriptType = script->declaringTraits();
        if (!scriptType) verifyFailed(ErrorId::CorruptAbc);
        // When the defining script is this very method, its global object is already at hand, so
        // it is read from outer scope 0 if there is an outer chain, or else from the method's own
        // global scope. Any other script goes through a definition lookup.
        if (script != info)
            coder->emitOp1(state, pc, OP_finddef, nameIndex, scriptType);
        else if (outerSize != 0)
            coder->emitOp1(state, pc, OP_getouterscope, 0, scriptType);
        else
            coder->emit(state, pc, OP_getglobalscope, scriptType);
        state->push(scriptType, true);
        return;
    }
    coder->emitOp1(state, pc, strict ? OP_findpropglobalstrict : OP_findpropglobal, nameIndex, objectType);
    state->push(objectType, true);
}

// The binding of the name in the object's static type decides the result; a slot
// read becomes getslot.
void Verifier::getPropertyRule(const uint8_t* pc, uint32_t nameIndex, const Multiname& name, int32_t taken,
                               int32_t objectIndex) {
    Traits* objectType = state->value(objectIndex).traits;
    // An untyped object gives no binding, and so does a property the type does not declare. Both
    // fall through to the late-bound getproperty at the end with a null result type.
    const Binding binding = objectType ? toplevel->getBindingInTraits(objectType, &name) : kNoBinding;
    Traits* result = nullptr;
    bool notNull = false;
    if (isSlotBinding(binding)) {
        TraitsBindings* bindings = objectType->getTraitsBindings();
        result = bindings->slotType(bindingIndex(binding));
        // Slots are pushed as nullable by default, as they can still hold null when read. The
        // exception is a slot named as the Math or Number class on a type from the builtin pool,
        // which is taken as non-null so that calls such as those on Math need no null check.
        notNull = objectType->pool() == core->builtinPool && name.getName() &&
                  (name.getName() == core->mathClassString || name.getName() == core->numberClassString);
        // This two-operand form passes the slot index counted from 0 together with the frame index
        // of the object. The one-operand getslot emitted by applyRule passes the encoded operand
        // counted from 1 instead, so a writer must tell the two forms apart.
        coder->emitOp2(state, pc, OP_getslot, bindingIndex(binding), uint32_t(objectIndex), result);
        state->pop(taken);
        state->push(result, notNull);
        return;
    }
    if (hasGetter(binding)) {
        MethodInfo* getter = objectType->getTraitsBindings()->method(bindingIndex(binding));
        // A getter is a call without arguments, so this only checks that it requires none and
        // coerces the object to the receiver type. The getproperty instruction itself is still
        // emitted; the getter serves to supply the result type.
        checkCallArguments(getter, 0, objectIndex);
        result = getter->getMethodSignature()->returnTraits();
    } else if (binding == kNoBinding && objectType && name.isRuntimeName() && !name.isRuntimeNamespace() &&
               name.containsAnyPublicNamespace() && isNumeric(state->peek().traits)) {
        // Reading an undeclared name with a numeric runtime value from a typed vector is an
        // element access, so the element type is known. An int vector indexed by a Number gives
        // int, which isValueType then marks non-null. Other objects leave the result untyped.
        switch (objectType->builtinType()) {
            case kBuiltinTypeVectorInt:
                result = builtin(kBuiltinTypeInt);
                break;
            case kBuiltinTypeVectorUint:
                result = builtin(kBuiltinTypeUint);
                break;
            case kBuiltinTypeVectorDouble:
                result = builtin(kBuiltinTypeNumber);
                break;
            default:
                break;
        }
    }
    coder->emitOp2(state, pc, OP_getproperty, nameIndex, uint32_t(taken), result);
    // The pop covers the object and its runtime name parts, so `taken` must agree with objectIndex
    // as the caller computed it. The getlex path passes 1 and the entry that findPropertyRule has
    // just pushed.
    state->pop(taken);
    state->push(result, isValueType(result));
}

void Verifier::setPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, const Multiname& name,
                               int32_t runtimeParts) {
    const int32_t valueIndex = state->sp();
    // The stack from the top down is the value, the runtime name parts and the object. With sp at
    // 9 and two runtime parts, the value is entry 9, the parts are 8 and 7, and the object is 6.
    const int32_t objectIndex = valueIndex - 1 - runtimeParts;
    checkNotNull(objectIndex);
    Traits* objectType = state->value(objectIndex).traits;
    Binding binding = kNoBinding;
    Traits* declarer = nullptr;
    if (objectType && opcode == OP_initproperty && !runtimePartsOf(name) && !name.isAttribute()) {
        objectType->resolve(toplevel);
        if (TraitsBindings* bindings = objectType->getTraitsBindings()) {
            // Only initproperty with a fully static name asks for the declaring type as well,
            // because a constant may be written solely by the initializer of the type that
            // declares it. In the other lookup `declarer` stays null, and the constant test
            // further down then fails.
            binding = bindings->findBindingAndDeclarer(name, declarer);
            if (binding == kAmbiguousBinding)
                toplevel->throwTypeError(ErrorId::AmbiguousBinding, core->multinameToErrorString(&name));
        }
    } else if (objectType) {
        binding = toplevel->getBindingInTraits(objectType, &name);
    }
    const int32_t taken = 2 + runtimeParts;
    if (hasSetter(binding)) {
        // An accessor pair has two neighbouring method indices with the getter at the binding's
        // own index, so the setter is one above it. A setter at binding index 4 is therefore
        // method 5.
        MethodInfo* setter = objectType->getTraitsBindings()->method(bindingIndex(binding) + 1);
        // The value and the object are arguments of a call with one argument; the object
        // sits below the runtime parts, so the value is coerced on its own.
        setter->resolveSignature(toplevel);
        MethodSignature* signature = setter->getMethodSignature();
        if (signature->requiredParamCount() > 1 ||
            (signature->paramCount() < 1 && !signature->allowExtraArgs()))
            verifyFailed(ErrorId::ArgumentCountMismatch, core->methodToErrorString(setter),
                         core->uintToString(signature->requiredParamCount()), core->intToString(1));
        coerceTo(valueIndex, signature->paramCount() >= 1 ? signature->paramTraits(1) : nullptr);
        coerceTo(objectIndex, signature->paramTraits(0));
        coder->emitOp2(state, pc, opcode, nameIndex, uint32_t(taken), signature->returnTraits());
    } else if (bindingKind(binding) == kBindVar ||
               (bindingKind(binding) == kBindConst && opcode == OP_initproperty && declarer &&
                declarer->init() == info)) {
        Traits* slotType = objectType->getTraitsBindings()->slotType(bindingIndex(binding));
        coerceTo(valueIndex, slotType);
        coder->emitOp2(state, pc, OP_setslot, bindingIndex(binding), uint32_t(objectIndex), slotType);
    } else {
        if (objectType && name.isRuntimeName() && !name.isRuntimeNamespace() &&
            name.containsAnyPublicNamespace() && isNumeric(state->peek(1).traits)) {
            // A numeric index into a typed vector fixes the element type, so the value is
            // converted before the late-bound store. The index is read with peek(1) because the
            // value to be stored lies on top of it, whereas in the getter rule the index itself is
            // on top.
            switch (objectType->builtinType()) {
                case kBuiltinTypeVectorInt:
                    coerceTo(valueIndex, builtin(kBuiltinTypeInt));
                    break;
                case kBuiltinTypeVectorUint:
                    coerceTo(valueIndex, builtin(kBuiltinTypeUint));
                    break;
                case kBuiltinTypeVectorDouble:
                    coerceTo(valueIndex, builtin(kBuiltinTypeNumber));
                    break;
                default:
                    break;
            }
        }
        Traits* bound = objectType && binding != kNoBinding
                            ? objectType->getTraitsBindings()->typeOfBinding(binding)
                            : nullptr;
        coder->emitOp2(state, pc, opcode, nameIndex, uint32_t(taken), bound);
    }
    // All three forms above end here, and none pushes a result. Slot and setter stores also remove
    // the value, the object and any runtime parts in this one place.
    state->pop(taken);
}

// A method of the Math class or of a String may have a variant named "_" + its name,
// found by that name in any namespace of the receiver's type and its bases. The
// variant is called instead when it is a method that fits the call: for Math, exactly
// argc parameters and numeric arguments; for String, argc within its counts and each
// argument of its parameter's exact type.
Binding Verifier::preferredVariant(Traits* receiverType, const Multiname& name, uint32_t argc,
                                   int32_t receiverIndex, Binding binding) {
    Traits* instanceType = receiverType->instanceTraits();
    // For a call on the Math class the receiver is the class object, so the test goes through its
    // instance type; for a String the receiver's own type is tested. instanceTraits() may be null,
    // which simply means the receiver is not a class of interest.
    const bool onMath = instanceType && instanceType->builtinType() == kBuiltinTypeMath;
    const bool onString = receiverType->builtinType() == kBuiltinTypeString;
    if ((!onMath && !onString) || !name.getName()) return binding;
    TraitsBindings* bindings = receiverType->getTraitsBindings();
    String* variantName =
        core->internString(core->concatStrings(core->internStringLatin1("_"), name.getName()));
    const Binding variant = bindings->findBindingByName(variantName);
    if (!isMethodBinding(variant)) return binding;
    MethodInfo* callee = bindings->method(bindingIndex(variant));
    callee->resolveSignature(toplevel);
    MethodSignature* signature = callee->getMethodSignature();
    // Entries are read from just above the receiver, so this too relies on there being no runtime
    // name parts. Testing i against the parameter count first keeps a surplus String argument from
    // asking for a parameter type that does not exist. For Math, a call with two int arguments
    // fits a two-parameter variant, while an untyped argument keeps the ordinary method.
    for (uint32_t i = 1; i <= argc; ++i) {
        Traits* argumentType = state->value(receiverIndex + int32_t(i)).traits;
        const bool fits = onMath ? isNumeric(argumentType)
                                 : i <= signature->paramCount() && argumentType == signature->paramTraits(i);
        if (!fits) return binding;
    }
    const bool countFits = onMath
                               ? argc == signature->paramCount()
                               : argc >= signature->requiredParamCount() && argc <= signature->paramCount();
    return countFits ? variant : binding;
}

// A method binding becomes a call by dispatch index; a global class slot of a value
// type called with one argument becomes the conversion.
void Verifier::callPropertyRule(const uint8_t* pc, uint8_t opcode, uint32_t nameIndex, uint32_t argc,
                                const Multiname& name, int32_t runtimeParts) {
    const int32_t receiverIndex = state->sp() - int32_t(argc) - runtimeParts;
    checkNotNull(receiverIndex);
    Traits* receiverType = state->value(receiverIndex).traits;
    // A name with runtime parts is never bound early. This is what allows the paths below to
    // assume that the arguments sit directly on top of the receiver, as checkCallArguments and
    // preferredVariant require.
    Binding binding =
        receiverType && !runtimeParts ? toplevel->getBindingInTraits(receiverType, &name) : kNoBinding;
    const int32_t taken = int32_t(argc) + 1 + runtimeParts;
    if (isMethodBinding(binding))
        binding = preferredVariant(receiverType, name, argc, receiverIndex, binding);
    if (isMethodBinding(binding)) {
        MethodInfo* callee = receiverType->getTraitsBindings()->method(bindingIndex(binding));
        callee->resolveSignature(toplevel);
        MethodSignature* signature = callee->getMethodSignature();
        // The count is tested here before checkCallArguments, which would reject the method
        // outright. A mismatch is instead left to the late-bound call at the end, so the error, if
        // the call is ever reached, arises at run time.
        const bool acceptable = int32_t(argc) >= int32_t(signature->requiredParamCount()) &&
                                (argc <= signature->paramCount() || signature->allowExtraArgs());
        if (acceptable) {
            checkCallArguments(callee, int32_t(argc), receiverIndex);
            Traits* result = signature->returnTraits();
            // The index of a method in an interface says nothing about its place in the
            // implementing class, so an interface call keeps its opcode and passes dispatch index
            // 0. A class call becomes callmethod with the binding's own index.
            if (receiverType->isInterface())
                coder->emitCall(state, pc, opcode, callee, 0, argc, result);
            else
                coder->emitCall(state, pc, OP_callmethod, callee, bindingIndex(binding), argc, result);
            state->pop(taken);
            // The emitted call leaves a result even for the void form, so a pop is emitted to
            // discard it. In the tracked state nothing has been pushed, and both sides end at the
            // same depth.
            if (opcode == OP_callpropvoid)
                coder->emit(state, pc, OP_pop, nullptr);
            else
                state->push(result, isValueType(result));
            return;
        }
    }
    // Calling a class with one argument, as in int(x), is a conversion and not a real call. A slot
    // binding also implies that there are no runtime name parts, so the stack holds just the
    // receiver and the argument.
    if (isSlotBinding(binding) && argc == 1) {
        Traits* slotType = receiverType->getTraitsBindings()->slotType(bindingIndex(binding));
        struct Conversion {
            int entry;
            uint8_t opcode;
            uint32_t kind;
        };
        static const Conversion kConversions[] = {
            {kIntClassEntry, OP_convert_i, kBuiltinTypeInt},
            {kUintClassEntry, OP_convert_u, kBuiltinTypeUint},
            {kNumberClassEntry, OP_convert_d, kBuiltinTypeNumber},
            {kBooleanClassEntry, OP_convert_b, kBuiltinTypeBoolean},
            {kStringClassEntry, OP_convert_s, kBuiltinTypeString},
        };
        Traits* result = nullptr;
        for (const Conversion& conversion : kConversions) {
            // These entries are direct positions in the builtin table, while builtin() subtracts 1
            // from the kind it is given. The two numberings must not be mixed. At most one row
            // matches, since each row compares against a different table entry.
            if (slotType && slotType == core->builtinTraits[conversion.entry]) {
                result = builtin(conversion.kind);
                coder->emit(state, pc, conversion.opcode, result);
            }
        }
        // A class with an instance type and no closure creator of its own is treated as a plain
        // cast, so the call becomes a coerce to the instance type. The operand 0 is not a name
        // index here; the target type is passed alongside it.
        if (!result && slotType && slotType->instanceTraits() && !slotType->createClassClosure()) {
            result = slotType->instanceTraits();
            coder->emitOp1(state, pc, OP_coerce, 0, result);
        }
        if (result) {
            // The argument is copied before the pop because its notNull flag is needed afterwards.
            // A cast to a reference type keeps whatever was known about null, and a conversion to
            // a value type is non-null in any case.
            const FrameValue argument = state->peek();
            state->pop(taken);
            if (opcode == OP_callpropvoid) {
                coder->emit(state, pc, OP_pop, nullptr);
                coder->emit(state, pc, OP_pop, nullptr);
            } else {
                // The converted argument lies above the receiver, so the nip removes the one entry
                // beneath the top. The void form has no use for either and pops twice.
                coder->emitNip(state, pc, 1);
                state->push(result, argument.notNull || isValueType(result));
            }
            return;
        }
    }
    coder->emitOp2(state, pc, opcode, nameIndex, argc, nullptr);
    state->pop(taken);
    if (opcode != OP_callpropvoid) state->push(nullptr, false);
}

// ----- the rules

bool Verifier::applyRule(const uint8_t* pc, const Operands& op) {
    const uint8_t opcode = op.opcode;
    // `s` is the live frame state that the helper methods also change through `state`. Indices
    // such as s->sp() therefore have to be taken again after a helper has pushed or popped.
    FrameState* s = state;
    Traits* const intType = builtin(kBuiltinTypeInt);
    Traits* const uintType = builtin(kBuiltinTypeUint);
    Traits* const numberType = builtin(kBuiltinTypeNumber);
    Traits* const booleanType = builtin(kBuiltinTypeBoolean);
    Traits* const stringType = builtin(kBuiltinTypeString);
    Traits* const objectType = builtin(kBuiltinTypeObject);
    // Branch offsets count from the end of the instruction. A jump at offset 10 is four bytes
    // long, so with an operand of 6 it lands at 20. Only lookupswitch counts from its own first
    // byte and bypasses this helper.
    auto branch = [&](int32_t offset) { checkTarget(pc, op.next + offset); };
    auto pushResult = [&](Traits* type) { s->push(type, isValueType(type)); };
    auto name = [&](Multiname& into) {
        checkNameIndex(op.a, into);
        return runtimePartsOf(into);
    };
    auto requireExact = [&](Traits* found, Traits* required) {
        if (found != required)
            verifyFailed(ErrorId::IllegalOperandType, core->traitsToErrorString(found),
                         core->traitsToErrorString(required));
    };
    // The operand is converted in place and the entry keeps its notNull flag. Rules whose result
    // is certainly a number or int set the flag themselves afterwards; binary below replaces both
    // operands with a fresh non-null entry.
    auto unary = [&](Traits* result) {
        needs(1, 1);
        coerceTo(s->sp(), result);
        coder->emit(s, pc, opcode, result);
    };
    auto binary = [&](Traits* operands, Traits* result) {
        needs(2, 1);
        // Both operands are coerced, the deeper one first, while they are still on the stack. The
        // operand type and the result type are separate because they can differ: urshift takes two
        // ints and gives a uint.
        coerceTo(s->sp() - 1, operands);
        coerceTo(s->sp(), operands);
        coder->emit(s, pc, opcode, result);
        s->pop(2);
        s->push(result, true);
    };
    switch (opcode) {
        case OP_bkpt:
        case OP_nop:
        case OP_bkptline:
        case OP_timestamp:
            coder->emit(s, pc, OP_nop, nullptr);
            return false;
        case OP_label:
        case OP_debugline:
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            return false;
        case OP_debugfile:
            checkStringIndex(op.a);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            return false;
        case OP_debug:
            // The index names a string only when the leading byte is 1. For other values it is
            // passed over without a check.
            if (op.byte == 1) checkStringIndex(op.a);
            coder->emit(s, pc, opcode, nullptr);
            return false;
        case OP_dxns:
            if (!info->hasFlag(MethodInfo::kSetDxns))
                verifyFailed(ErrorId::CannotSetDefaultXmlNamespace, core->methodToErrorString(info));
            checkStringIndex(op.a);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            return false;
        case OP_dxnslate:
            needs(1, 0);
            if (!info->hasFlag(MethodInfo::kSetDxns))
                verifyFailed(ErrorId::CannotSetDefaultXmlNamespace, core->methodToErrorString(info));
            coder->emit(s, pc, opcode, nullptr);
            s->pop();
            return false;
        case OP_kill:
            checkRegister(op.a);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            // The register loses its type and its notNull flag, so code after the kill must treat
            // its content as unknown.
            s->setType(int32_t(op.a), nullptr, false);
            return false;
        case OP_throw:
            needs(1, 0);
            coder->emit(s, pc, opcode, nullptr);
            s->pop();
            // Returning true tells the caller that control does not run on into the next
            // instruction. The branches with a condition return false, because the state after
            // them also flows into the code that follows.
            return true;
        case OP_ifnlt:
        case OP_ifnle:
        case OP_ifngt:
        case OP_ifnge:
        case OP_ifeq:
        case OP_ifne:
        case OP_iflt:
        case OP_ifle:
        case OP_ifgt:
        case OP_ifge:
        case OP_ifstricteq:
        case OP_ifstrictne:
            needs(2, 0);
            coder->emitOp1(s, pc, opcode, uint32_t(op.offset), nullptr);
            // The operands are popped before the target is checked, since the state merged into
            // the target must be the one that holds after the branch. Merging first would give the
            // target two entries too many, and the depth would disagree with other edges into it.
            s->pop(2);
            branch(op.offset);
            return false;
        case OP_iftrue:
        case OP_iffalse:
            needs(1, 0);
            coerceTo(s->sp(), booleanType);
            coder->emitOp1(s, pc, opcode, uint32_t(op.offset), nullptr);
            s->pop();
            branch(op.offset);
            return false;
        case OP_jump:
            coder->emitOp1(s, pc, opcode, uint32_t(op.offset), nullptr);
            branch(op.offset);
            return true;
        case OP_lookupswitch: {
            needs(1, 0);
            requireExact(s->peek().traits, intType);
            coder->emit(s, pc, opcode, nullptr);
            s->pop();
            // The default target comes first and then op.a + 1 cases, so a count of 2 gives four
            // targets in all. Offsets are relative to the instruction's own first byte, not to its
            // end.
            checkTarget(pc, pc + op.offset);
            // The opcode and the default offset take 1 + 3 bytes, so the case count starts at pc +
            // 4. Reading it again just moves `cases` on to the first table entry.
            const uint8_t* cases = pc + 4;
            PoolObject::readU30(cases);
            for (uint64_t i = 0; i <= uint64_t(op.a); ++i) checkTarget(pc, pc + readS24(cases));
            return true;
        }
        case OP_pushwith:
        case OP_pushscope: {
            needs(1, 0);
            if (s->scopeDepth >= ms->maxScope()) verifyFailed(ErrorId::ScopeStackOverflow);
            if (opcode == OP_pushscope) {
                // The declaring chain can list more types than it has outer scopes; the extra
                // entries give the types expected of the scopes that the method itself pushes.
                // With two outer scopes and none pushed yet, the position is 2, and it is checked
                // only when fullSize() is 3 or more. This keeps code compiled against those scope
                // types valid, so a subtype is accepted and a null type is not.
                ScopeTypeChain* outer = declaringScopeChain();
                const uint32_t position = (outer ? outer->size() : 0) + uint32_t(s->scopeDepth);
                if (outer && position < outer->fullSize() && outer->getScopeTraitsAt(position)) {
                    Traits* required = outer->getScopeTraitsAt(position);
                    Traits* found = s->peek().traits;
                    if (!found || !found->subtypeOf(required))
                        verifyFailed(ErrorId::IllegalOperandType, core->traitsToErrorString(found),
                                     core->traitsToErrorString(required));
                }
            }
            checkNotNull(s->sp());
            // The scope entry's frame index is computed before the pop and passed to the writer,
            // which needs to know where the value goes. The stack entry is then moved there, and
            // the depth grows only once the entry is filled.
            const int32_t frameIndex = s->scopeBase + s->scopeDepth;
            coder->emitOp1(s, pc, opcode, uint32_t(frameIndex), nullptr);
            const FrameValue value = s->popValue();
            const bool isWith = opcode == OP_pushwith;
            // withBase keeps the lowest with scope on the scope stack, and -1 means there is none.
            // Further with scopes inside it leave it unchanged.
            if (isWith && s->withBase == -1) s->withBase = s->scopeDepth;
            s->setType(frameIndex, value.traits, true, isWith);
            ++s->scopeDepth;
            return false;
        }
        case OP_popscope:
            if (s->scopeDepth == 0) verifyFailed(ErrorId::ScopeStackUnderflow);
            coder->emit(s, pc, opcode, nullptr);
            --s->scopeDepth;
            // The mark is cleared once the with scope it points at has been popped. With withBase
            // at 1, popping from depth 3 to 2 keeps it, and popping on to depth 1 resets it to -1.
            if (s->withBase >= s->scopeDepth) s->withBase = -1;
            return false;
        case OP_nextname:
        case OP_nextvalue:
        case OP_hasnext:
            needs(2, 1);
            requireExact(s->peek().traits, intType);
            coder->emit(s, pc, opcode, nullptr);
            s->pop(2);
            if (opcode == OP_hasnext)
                s->push(intType, true);
            else
                s->push(nullptr, false);
            return false;
        case OP_hasnext2:
            needs(0, 1);
            checkRegister(op.a);
            checkRegister(op.b);
            // One register holds the object and the other the int index, and the instruction
            // updates both, so sharing one register cannot be typed. The object register becomes
            // untyped afterwards because the iteration may move on to another object; the index
            // register keeps its int type.
            if (op.a == op.b) verifyFailed(ErrorId::HasNext2NeedsDistinctRegisters);
            requireExact(s->value(int32_t(op.b)).traits, intType);
            coder->emitOp2(s, pc, opcode, op.a, op.b, nullptr);
            s->setType(int32_t(op.a), nullptr, false);
            s->push(booleanType, true);
            return false;
        case OP_pushnull:
            needs(0, 1);
            // For null and undefined the entry is pushed before the writer is called, and no type
            // is passed to it. The writer has to read the type from the top of the state, unlike
            // with the other constants, whose type is an argument.
            s->push(builtin(kBuiltinTypeNull), false);
            coder->emit(s, pc, opcode, nullptr);
            return false;
        case OP_pushundefined:
            needs(0, 1);
            s->push(builtin(kBuiltinTypeVoid), false);
            coder->emit(s, pc, opcode, nullptr);
            return false;
        case OP_pushbyte:
        case OP_pushshort:
            needs(0, 1);
            coder->emitOp1(s, pc, opcode, opcode == OP_pushbyte ? op.byte : op.a, intType);
            s->push(intType, true);
            return false;
        case OP_pushtrue:
        case OP_pushfalse:
            needs(0, 1);
            coder->emit(s, pc, opcode, booleanType);
            s->push(booleanType, true);
            return false;
        case OP_pushnan:
            needs(0, 1);
            coder->emit(s, pc, opcode, numberType);
            s->push(numberType, true);
            return false;
        case OP_pushstring:
            needs(0, 1);
            checkStringIndex(op.a);
            coder->emitOp1(s, pc, opcode, op.a, stringType);
            // A string constant counts as non-null only if the pool really has a string at that
            // index, which matters to the add rule below.
            s->push(stringType, pool->getString(op.a) != nullptr);
            return false;
        case OP_pushint:
        case OP_pushuint:
        case OP_pushdouble: {
            needs(0, 1);
            const uint32_t count = opcode == OP_pushint    ? pool->intCount
                                   : opcode == OP_pushuint ? pool->uintCount
                                                           : pool->doubleCount;
            if (op.a == 0 || op.a >= count)
                verifyFailed(ErrorId::CpoolIndexOutOfRange, core->uintToString(op.a),
                             core->uintToString(count));
            Traits* type = opcode == OP_pushint ? intType : opcode == OP_pushuint ? uintType : numberType;
            coder->emitOp1(s, pc, opcode, op.a, type);
            s->push(type, true);
            return false;
        }
        case OP_pushnamespace:
            needs(0, 1);
            if (op.a == 0 || op.a >= pool->namespaceCount)
                verifyFailed(ErrorId::CpoolIndexOutOfRange, core->uintToString(op.a),
                             core->uintToString(pool->namespaceCount));
            coder->emitOp1(s, pc, opcode, op.a, builtin(kBuiltinTypeNamespace));
            s->push(builtin(kBuiltinTypeNamespace), pool->namespaceAt(op.a) != nullptr);
            return false;
        case OP_pop:
            needs(1, 0);
            coder->emit(s, pc, opcode, nullptr);
            s->pop();
            return false;
        case OP_dup: {
            // One entry is taken and two are left, so this asks for one free place. The copy
            // carries the type and flags of the top entry with it.
            needs(1, 2);
            coder->emit(s, pc, opcode, nullptr);
            const FrameValue top = s->peek();
            s->push(top);
            return false;
        }
        case OP_swap: {
            needs(2, 2);
            coder->emit(s, pc, opcode, nullptr);
            const FrameValue top = s->peek();
            s->peek() = s->peek(1);
            s->peek(1) = top;
            return false;
        }
        case OP_getlocal:
        case OP_getlocal0:
        case OP_getlocal1:
        case OP_getlocal2:
        case OP_getlocal3: {
            const uint32_t reg = opcode == OP_getlocal ? op.a : uint32_t(opcode - OP_getlocal0);
            checkRegister(reg);
            needs(0, 1);
            coder->emitOp1(s, pc, OP_getlocal, reg, nullptr);
            s->push(s->value(int32_t(reg)));
            return false;
        }
        case OP_setlocal:
        case OP_setlocal0:
        case OP_setlocal1:
        case OP_setlocal2:
        case OP_setlocal3: {
            const uint32_t reg = opcode == OP_setlocal ? op.a : uint32_t(opcode - OP_setlocal0);
            needs(1, 0);
            checkRegister(reg);
            coder->emitOp1(s, pc, OP_setlocal, reg, nullptr);
            FrameValue value = s->popValue();
            // The with mark belongs to scope entries only, and the scope rules read it. A register
            // holds a plain value, so the mark is cleared.
            value.isWith = 0;
            s->value(int32_t(reg)) = value;
            return false;
        }
        case OP_li8:
        case OP_li16: {
            needs(1, 1);
            coerceTo(s->sp(), intType);
            // A load followed at once by the matching sign extension is emitted as the
            // sign-extending load. The sign extension is not skipped: it is still decoded and
            // verified as the next instruction. At the end of the code the follower is taken as 0,
            // so no byte past the end is read.
            const uint8_t follower = op.next < code_pos + code_length ? *op.next : 0;
            uint32_t emitted = opcode;
            if (opcode == OP_li8 && follower == OP_sxi8) emitted = OP_lix8;
            if (opcode == OP_li16 && follower == OP_sxi16) emitted = OP_lix16;
            coder->emit(s, pc, emitted, intType);
            s->pop();
            s->push(intType, true);
            return false;
        }
        case OP_li32:
        case OP_lf32:
        case OP_lf64: {
            needs(1, 1);
            coerceTo(s->sp(), intType);
            Traits* result = opcode == OP_li32 ? intType : numberType;
            coder->emit(s, pc, opcode, result);
            s->pop();
            s->push(result, true);
            return false;
        }
        case OP_si8:
        case OP_si16:
        case OP_si32:
        case OP_sf32:
        case OP_sf64:
            needs(2, 0);
            // The address is on top and the value beneath it. Integer stores take an int value and
            // the two float stores a Number, but the address is coerced to int for all five.
            coerceTo(s->sp() - 1, opcode == OP_sf32 || opcode == OP_sf64 ? numberType : intType);
            coerceTo(s->sp(), intType);
            coder->emit(s, pc, opcode, nullptr);
            s->pop(2);
            return false;
        case OP_sxi1:
        case OP_sxi8:
        case OP_sxi16:
            unary(intType);
            s->peek() = {intType, 1, 0};
            return false;
        case OP_newfunction: {
            needs(0, 1);
            if (op.a >= pool->methods.length())
                verifyFailed(ErrorId::MethodInfoExceedsCount, core->uintToString(op.a),
                             core->uintToString(pool->methods.length()));
            Traits* functionType = builtin(kBuiltinTypeFunction);
            coder->emitOp1(s, pc, opcode, op.a, functionType);
            s->push(functionType, true);
            return false;
        }
        case OP_call:
            needs(int32_t(op.a) + 2, 1);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            s->pop(int32_t(op.a) + 2);
            s->push(nullptr, false);
            return false;
        case OP_construct: {
            needs(int32_t(op.a) + 1, 1);
            // The constructor lies below its arguments: with two arguments it is peek(2). If its
            // static type is a class, the instance type becomes the result type; otherwise the
            // result is untyped but still non-null, as construction yields an object.
            Traits* ctorType = s->peek(int32_t(op.a)).traits;
            Traits* result = ctorType ? ctorType->instanceTraits() : nullptr;
            coder->emitOp1(s, pc, opcode, op.a, result);
            s->pop(int32_t(op.a) + 1);
            s->push(result, true);
            return false;
        }
        case OP_callmethod: {
            // Dispatch indices written directly in the bytecode are not accepted. Whatever the
            // receiver's type, this case ends in an error; callmethod reaches the writer only
            // through callPropertyRule, which derives the index from a binding.
            if (op.a == 0) verifyFailed(ErrorId::DispIdZero);
            needs(int32_t(op.b) + 1, 1);
            Traits* receiverType = s->peek(int32_t(op.b)).traits;
            if (receiverType)
                verifyFailed(ErrorId::IllegalEarlyBinding, core->traitsToErrorString(receiverType));
            verifyFailed(ErrorId::CorruptAbc);
        }
        case OP_callstatic: {
            // The bounds test comes first so that methodEnv and methods.get see only valid
            // indices. The call also needs an environment in which the method already has its own
            // entry.
            if (op.a >= pool->methods.length() || !abcEnv || !abcEnv->methodEnv(op.a))
                verifyFailed(ErrorId::CorruptAbc);
            MethodInfo* callee = pool->methods.get(op.a);
            needs(int32_t(op.b) + 1, 1);
            callee->resolveSignature(toplevel);
            // A callee without a receiver type is not bound to any type, so there would be nothing
            // to coerce the receiver to.
            if (!callee->getMethodSignature()->paramTraits(0))
                verifyFailed(ErrorId::DirectCallOfUnboundFunction, core->methodToErrorString(callee),
                             core->methodToErrorString(info));
            const int32_t receiverIndex = s->sp() - int32_t(op.b);
            checkNotNull(receiverIndex);
            checkCallArguments(callee, int32_t(op.b), receiverIndex);
            Traits* result = callee->getMethodSignature()->returnTraits();
            coder->emitCall(s, pc, opcode, callee, op.a, op.b, result);
            s->pop(int32_t(op.b) + 1);
            pushResult(result);
            return false;
        }
        case OP_callsuper:
        case OP_callsupervoid: {
            Multiname n;
            const int32_t r = name(n);
            needs(int32_t(op.b) + 1 + r, 1);
            checkAttributeCombination(n, opcode);
            // The runtime name parts lie between the receiver and the top along with the
            // arguments. With sp at 8, two arguments and one runtime part, the receiver is entry
            // 5.
            const int32_t receiverIndex = s->sp() - int32_t(op.b) - r;
            Traits* base = baseTypeForSuper();
            coerceTo(receiverIndex, base);
            const Binding binding = toplevel->getBindingInTraits(base, &n);
            Traits* result = nullptr;
            // The binding is used only to learn the return type. If it is not a method the result
            // stays untyped and the instruction is emitted unchanged, with the base type passed
            // along so that the writer knows where the lookup starts.
            if (isMethodBinding(binding)) {
                MethodInfo* callee = base->getTraitsBindings()->method(bindingIndex(binding));
                if (!callee) verifyFailed(ErrorId::CorruptAbc);
                callee->resolveSignature(toplevel);
                result = callee->getMethodSignature()->returnTraits();
            }
            checkNotNull(receiverIndex);
            coder->emitOp2(s, pc, opcode, op.a, op.b, base);
            s->pop(int32_t(op.b) + 1 + r);
            if (opcode == OP_callsuper) pushResult(result);
            return false;
        }
        case OP_getsuper: {
            Multiname n;
            const int32_t r = name(n);
            needs(1 + r, 1);
            checkAttributeCombination(n, opcode);
            const int32_t receiverIndex = s->sp() - r;
            Traits* base = baseTypeForSuper();
            coerceTo(receiverIndex, base);
            checkNotNull(receiverIndex);
            coder->emitOp2(s, pc, opcode, op.a, uint32_t(1 + r), base);
            const Binding binding = toplevel->getBindingInTraits(base, &n);
            Traits* result = nullptr;
            // The result type comes from the slot or from the getter's signature; other bindings
            // leave it untyped. The null check and the instruction have been emitted by then, so
            // this part affects only what is pushed.
            if (isSlotBinding(binding)) {
                result = base->getTraitsBindings()->slotType(bindingIndex(binding));
            } else if (hasGetter(binding)) {
                MethodInfo* getter = base->getTraitsBindings()->method(bindingIndex(binding));
                getter->resolveSignature(toplevel);
                result = getter->getMethodSignature()->returnTraits();
            }
            s->pop(1 + r);
            pushResult(result);
            return false;
        }
        case OP_setsuper: {
            Multiname n;
            const int32_t r = name(n);
            needs(2 + r, 0);
            checkAttributeCombination(n, opcode);
            const int32_t receiverIndex = s->sp() - 1 - r;
            Traits* base = baseTypeForSuper();
            coerceTo(receiverIndex, base);
            checkNotNull(receiverIndex);
            coder->emitOp2(s, pc, opcode, op.a, uint32_t(2 + r), base);
            s->pop(2 + r);
            return false;
        }
        case OP_callproperty:
        case OP_callproplex:
        case OP_callpropvoid: {
            Multiname n;
            const int32_t r = name(n);
            needs(int32_t(op.b) + 1 + r, 1);
            checkAttributeCombination(n, opcode);
            checkRuntimeParts(n, int32_t(op.b));
            callPropertyRule(pc, opcode, op.a, op.b, n, r);
            return false;
        }
        case OP_returnvoid:
            coder->emit(s, pc, opcode, nullptr);
            return true;
        case OP_returnvalue:
            needs(1, 0);
            // The value is coerced to the declared return type before the return is emitted, so
            // callers that push returnTraits() as their result type can rely on it.
            coerceTo(s->sp(), ms->returnTraits());
            coder->emit(s, pc, opcode, nullptr);
            s->pop();
            return true;
        case OP_constructsuper: {
            needs(int32_t(op.a) + 1, 0);
            const int32_t receiverIndex = s->sp() - int32_t(op.a);
            Traits* base = baseTypeForSuper();
            coerceTo(receiverIndex, base);
            // The base type has to be resolved before its initializer is asked for. A base without
            // one skips the argument check and takes the arguments as they are.
            base->resolve(toplevel);
            if (MethodInfo* init = base->init()) {
                init->resolveSignature(toplevel);
                checkCallArguments(init, int32_t(op.a), receiverIndex);
            }
            checkNotNull(receiverIndex);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            s->pop(int32_t(op.a) + 1);
            return false;
        }
        case OP_constructprop: {
            Multiname n;
            const int32_t r = name(n);
            needs(int32_t(op.b) + 1 + r, 1);
            checkAttributeCombination(n, opcode);
            const int32_t objectIndex = s->sp() - int32_t(op.b) - r;
            Traits* object = s->value(objectIndex).traits;
            // The class is looked up only for a static name on a typed object. When a slot holds
            // it, the slot's type is the class and its instance type is the result; without that
            // knowledge the result is pushed untyped and nullable.
            const Binding binding = object && !r ? toplevel->getBindingInTraits(object, &n) : kNoBinding;
            Traits* classType = isSlotBinding(binding)
                                    ? object->getTraitsBindings()->slotType(bindingIndex(binding))
                                    : nullptr;
            Traits* result = classType ? classType->instanceTraits() : nullptr;
            checkNotNull(objectIndex);
            coder->emitOp2(s, pc, opcode, op.a, op.b, result);
            s->pop(int32_t(op.b) + 1 + r);
            s->push(result, result != nullptr);
            return false;
        }
        case OP_applytype:
            needs(int32_t(op.a) + 1, 1);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            s->pop(int32_t(op.a) + 1);
            s->push(nullptr, true);
            return false;
        case OP_newobject:
            needs(int32_t(2 * uint64_t(op.a) > uint64_t(INT32_MAX) ? INT32_MAX : 2 * op.a), 1);
            // Properties lie on the stack as name and value pairs with the value on top. The names
            // are therefore at odd depths: peek(1) for the last pair, peek(3) for the one before.
            // They must already have the exact String type, as no coercion is emitted.
            for (uint32_t i = 0; i < op.a; ++i) requireExact(s->peek(int32_t(2 * i + 1)).traits, stringType);
            coder->emitOp1(s, pc, opcode, op.a, objectType);
            s->pop(int32_t(2 * op.a));
            s->push(objectType, true);
            return false;
        case OP_newarray:
            needs(int32_t(op.a), 1);
            coder->emitOp1(s, pc, opcode, op.a, builtin(kBuiltinTypeArray));
            s->pop(int32_t(op.a));
            s->push(builtin(kBuiltinTypeArray), true);
            return false;
        case OP_newactivation: {
            needs(0, 1);
            if (!info->hasFlag(MethodInfo::kNeedActivation)) verifyFailed(ErrorId::NewActivationWithoutFlag);
            Traits* activation = info->activationTraits();
            if (activation) activation->resolve(toplevel);
            coder->emit(s, pc, opcode, activation);
            s->push(activation, true);
            return false;
        }
        case OP_newclass: {
            needs(1, 1);
            if (op.a >= pool->classTraits.length())
                verifyFailed(ErrorId::ClassInfoExceedsCount, core->uintToString(op.a),
                             core->uintToString(pool->classTraits.length()));
            Traits* classType = pool->classTraits.get(op.a);
            // The base class comes in on the stack and is coerced to Class; it is then replaced by
            // the new class object, typed by the pool's class entry.
            coerceTo(s->sp(), builtin(kBuiltinTypeClass));
            coder->emitOp1(s, pc, opcode, op.a, classType);
            s->pop();
            s->push(classType, true);
            return false;
        }
        case OP_getdescendants: {
            Multiname n;
            const int32_t r = name(n);
            needs(1 + r, 1);
            checkNotNull(s->sp() - r);
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            s->pop(1 + r);
            s->push(nullptr, false);
            return false;
        }
        case OP_newcatch: {
            needs(0, 1);
            ExceptionHandlerTable* table = info->exceptions();
            if (!table || op.a >= table->count()) verifyFailed(ErrorId::CorruptAbc);
            Traits* scopeTraits = table->handler(op.a).scopeTraits;
            coder->emitOp1(s, pc, opcode, op.a, scopeTraits);
            s->push(scopeTraits, true);
            return false;
        }
        case OP_findpropstrict:
        case OP_findproperty:
        case OP_getlex: {
            ScopeTypeChain* outer = declaringScopeChain();
            // A name lookup needs at least one scope, local or outer. The later fallbacks of
            // findPropertyRule rely on this, as they read the global scope.
            if (s->scopeDepth == 0 && (!outer || outer->size() == 0))
                verifyFailed(ErrorId::FindPropertyAtScopeDepthZero);
            Multiname n;
            const int32_t r = name(n);
            needs(r, 1);
            if (opcode == OP_getlex) {
                if (r)
                    verifyFailed(ErrorId::IllegalOpcodeMultinameCombination,
                                 core->newStringLatin1(opcodeTable[opcode].name),
                                 core->multinameToErrorString(&n));
                // getlex is a strict find followed by a read. The find pushes the object, which is
                // then the only entry that the read takes, hence 1 and the new s->sp(). Runtime
                // parts are refused above because they would have been used up by the find.
                findPropertyRule(pc, OP_findpropstrict, op.a, true);
                getPropertyRule(pc, op.a, n, 1, s->sp());
            } else {
                checkRuntimeParts(n, 0);
                // The runtime parts leave the state before the lookup because findPropertyRule
                // only pushes the object it finds. Their types had to be checked while they were
                // still there.
                s->pop(r);
                findPropertyRule(pc, opcode, op.a, opcode == OP_findpropstrict);
            }
            return false;
        }
        case OP_finddef: {
            Multiname n;
            const int32_t r = name(n);
            needs(r, 1);
            if (r || n.isAttribute() || !n.getName() || n.isNamespaceSet() || !n.getNamespace())
                verifyFailed(ErrorId::IllegalOpcodeMultinameCombination,
                             core->newStringLatin1(opcodeTable[opcode].name),
                             core->multinameToErrorString(&n));
            MethodInfo* script = core->domainMgr.findScriptInPoolByMultiname(pool, n);
            Traits* result = objectType;
            // A definition that is not found or is ambiguous is still emitted, typed as Object,
            // and so left to be settled at run time.
            if (script && !DomainMgr::isAmbiguous(script)) {
                result = script->declaringTraits();
                if (!result) verifyFailed(ErrorId::CorruptAbc);
            }
            coder->emitOp1(s, pc, opcode, op.a, result);
            s->push(result, true);
            return false;
        }
        case OP_getproperty: {
            Multiname n;
            const int32_t r = name(n);
            needs(1 + r, 1);
            checkRuntimeParts(n, 0);
            getPropertyRule(pc, op.a, n, 1 + r, s->sp() - r);
            return false;
        }
        case OP_setproperty:
        case OP_initproperty: {
            Multiname n;
            const int32_t r = name(n);
            needs(2 + r, 0);
            checkRuntimeParts(n, 1);
            setPropertyRule(pc, opcode, op.a, n, r);
            return false;
        }
        case OP_getglobalscope: {
            needs(0, 1);
            ScopeTypeChain* outer = declaringScopeChain();
            coder->emit(s, pc, opcode, nullptr);
            // The global object is the outermost scope: entry 0 of the outer chain if that chain
            // has entries, otherwise the first scope the method pushed itself. Without either
            // there is no global scope to return.
            if (outer && outer->size() > 0) {
                s->push(outer->getScopeTraitsAt(0), true);
            } else {
                if (s->scopeDepth == 0)
                    verifyFailed(ErrorId::GetScopeObjectOutOfBounds, core->intToString(0));
                s->push(s->scopeValue(0).traits, true);
            }
            return false;
        }
        case OP_getscopeobject: {
            needs(0, 1);
            if (int64_t(op.a) >= s->scopeDepth)
                verifyFailed(ErrorId::GetScopeObjectOutOfBounds, core->uintToString(op.a));
            coder->emitOp1(s, pc, opcode, op.a, nullptr);
            FrameValue value = s->scopeValue(int32_t(op.a));
            // The object is used as a plain value from here on, so the with mark of its scope
            // entry is not copied to the stack.
            value.isWith = 0;
            s->push(value);
            return false;
        }
        case OP_getouterscope: {
            needs(0, 1);
            ScopeTypeChain* outer = declaringScopeChain();
            if (!outer || op.a >= outer->size())
                toplevel->throwVerifyError(ErrorId::GetScopeObjectOutOfBounds, core->uintToString(op.a));
            Traits* type = outer->getScopeTraitsAt(op.a);
            coder->emitOp1(s, pc, opcode, op.a, type);
            s->push(type, true);
            return false;
        }
        case OP_deleteproperty: {
            Multiname n;
            const int32_t r = name(n);
            needs(1 + r, 1);
            checkNotNull(s->sp() - r);
            coder->emitOp1(s, pc, opcode, op.a, booleanType);
            s->pop(1 + r);
            s->push(booleanType, true);
            return false;
        }
        case OP_getslot: {
            needs(1, 1);
            // The slot's type comes from the object's static type, so it is looked up while the
            // object is still on top. The result is nullable, since a typed slot may still hold
            // null.
            Traits* slotType = readSlotType(s->peek().traits, op.a);
            checkNotNull(s->sp());
            coder->emitOp1(s, pc, opcode, op.a, slotType);
            s->pop();
            s->push(slotType, false);
            return false;
        }
        case OP_setslot: {
            needs(2, 0);
            // The object lies under the value, so its type is taken from peek(1), the value is
            // coerced to the slot's type, and the null check goes to s->sp() - 1.
            Traits* slotType = readSlotType(s->peek(1).traits, op.a);
            coerceTo(s->sp(), slotType);
            checkNotNull(s->sp() - 1);
            coder->emitOp1(s, pc, opcode, op.a, slotType);
            s->pop(2);
            return false;
        }
        case OP_getglobalslot:
        case OP_setglobalslot: {
            ScopeTypeChain* outer = declaringScopeChain();
            Traits* global = nullptr;
            if (outer && outer->size() > 0)
                global = outer->getScopeTraitsAt(0);
            else if (s->scopeDepth > 0)
                global = s->scopeValue(0).traits;
            else if (opcode == OP_setglobalslot)
                verifyFailed(ErrorId::GlobalSlotWithoutGlobalScope);
            else
                verifyFailed(ErrorId::GetScopeObjectOutOfBounds, core->intToString(0));
            if (opcode == OP_getglobalslot) {
                needs(0, 1);
                Traits* slotType = readSlotType(global, op.a);
                // The operand is passed on counted from 0, so slot 1 is emitted as 0. The
                // subtraction cannot wrap because readSlotType has already refused 0.
                coder->emitOp1(s, pc, opcode, op.a - 1, slotType);
                s->push(slotType, false);
            } else {
                needs(1, 0);
                Traits* slotType = readSlotType(global, op.a);
                coerceTo(s->sp(), slotType);
                coder->emitOp1(s, pc, opcode, op.a - 1, slotType);
                s->pop();
            }
            return false;
        }
        case OP_convert_s:
        case OP_esc_xelem:
        case OP_esc_xattr:
        case OP_typeof:
            needs(1, 1);
            coder->emit(s, pc, opcode, stringType);
            s->peek() = {stringType, 1, 0};
            return false;
        case OP_convert_i:
        case OP_coerce_i:
        case OP_convert_u:
        case OP_coerce_u:
        case OP_convert_d:
        case OP_coerce_d:
        case OP_convert_b:
        case OP_coerce_b:
        case OP_coerce_s:
        case OP_coerce_o: {
            needs(1, 1);
            Traits* result = opcode == OP_convert_i || opcode == OP_coerce_i   ? intType
                             : opcode == OP_convert_u || opcode == OP_coerce_u ? uintType
                             : opcode == OP_convert_d || opcode == OP_coerce_d ? numberType
                             : opcode == OP_convert_b || opcode == OP_coerce_b ? booleanType
                             : opcode == OP_coerce_s                           ? stringType
                                                                               : objectType;
            coder->emit(s, pc, opcode, result);
            // Only the type changes and the notNull flag keeps its value, unlike in the string
            // conversions above, which store a whole new non-null entry. coerce_s in particular
            // can let null through, so it must not claim a non-null String.
            s->peek().traits = result;
            return false;
        }
        case OP_convert_o:
        case OP_checkfilter:
            needs(1, 1);
            checkNotNull(s->sp());
            coder->emit(s, pc, opcode, nullptr);
            return false;
        case OP_coerce: {
            needs(1, 1);
            Traits* type = resolveType(op.a);
            coder->emitOp1(s, pc, opcode, op.a, type);
            s->peek().traits = type;
            return false;
        }
        case OP_coerce_a:
            needs(1, 1);
            coder->emit(s, pc, opcode, nullptr);
            s->peek().traits = nullptr;
            return false;
        case OP_astype: {
            needs(1, 1);
            Traits* type = resolveType(op.a);
            Traits* found = s->peek().traits;
            // If the static type already fits, the test cannot change the value, so nothing is
            // emitted and the entry keeps its more exact type and its notNull flag.
            if (found && type && found->subtypeOf(type)) return false;
            coder->emitOp1(s, pc, opcode, op.a, type);
            const uint32_t kind = type ? type->builtinType() : 0;
            // A failed test yields null, which an int, uint, Number or Boolean entry cannot hold.
            // The result for such a type is tracked as Object; for other types it keeps the type.
            // In both cases it is nullable.
            const bool boxed = isValueType(type) || kind == kBuiltinTypeObject || kind == kBuiltinTypeVoid;
            s->peek() = {boxed ? objectType : type, 0, 0};
            return false;
        }
        case OP_astypelate: {
            needs(2, 1);
            // The class to test against is on top, so the value is the entry below it. Its
            // instance type gives the result, widened to Object for value types as in the astype
            // rule; an untyped class gives an untyped result.
            Traits* classType = s->peek().traits;
            Traits* result = classType ? classType->instanceTraits() : nullptr;
            if (result) {
                const uint32_t kind = result->builtinType();
                if (isValueType(result) || kind == kBuiltinTypeObject || kind == kBuiltinTypeVoid)
                    result = objectType;
            }
            coder->emit(s, pc, opcode, result);
            s->pop(2);
            s->push(result, false);
            return false;
        }
        case OP_negate:
        case OP_increment:
        case OP_decrement:
            unary(numberType);
            return false;
        case OP_inclocal:
        case OP_declocal:
            checkRegister(op.a);
            coerceTo(int32_t(op.a), numberType);
            coder->emitOp1(s, pc, opcode, op.a, numberType);
            return false;
        case OP_not:
            needs(1, 1);
            coerceTo(s->sp(), booleanType);
            coder->emit(s, pc, opcode, booleanType);
            s->peek() = {booleanType, 1, 0};
            return false;
        case OP_bitnot:
        case OP_increment_i:
        case OP_decrement_i:
        case OP_negate_i:
            unary(intType);
            s->peek().notNull = 1;
            return false;
        case OP_inclocal_i:
        case OP_declocal_i:
            checkRegister(op.a);
            coerceTo(int32_t(op.a), intType);
            coder->emitOp1(s, pc, opcode, op.a, intType);
            return false;
        case OP_add: {
            needs(2, 1);
            const FrameValue a = s->peek(1);
            const FrameValue b = s->peek();
            Traits* result;
            // A String entry that may be null does not prove concatenation, since null plus a
            // number is a numeric sum. Only a non-null String on either side makes the result
            // String. Two numeric operands give Number even when both are int, and everything else
            // is typed as Object.
            if ((a.traits == stringType && a.notNull) || (b.traits == stringType && b.notNull))
                result = stringType;
            else if (isNumeric(a.traits) && isNumeric(b.traits))
                result = numberType;
            else
                result = objectType;
            coder->emit(s, pc, opcode, result);
            s->pop(2);
            s->push(result, true);
            return false;
        }
        case OP_subtract:
        case OP_multiply:
        case OP_divide:
        case OP_modulo:
            binary(numberType, numberType);
            return false;
        case OP_lshift:
        case OP_rshift:
        case OP_bitand:
        case OP_bitor:
        case OP_bitxor:
        case OP_add_i:
        case OP_subtract_i:
        case OP_multiply_i:
            binary(intType, intType);
            return false;
        case OP_urshift:
            binary(intType, uintType);
            return false;
        case OP_equals:
        case OP_strictequals:
        case OP_instanceof:
        case OP_istypelate:
        case OP_in:
            needs(2, 1);
            // Of these five only `in` needs its right operand, the object being searched, to be
            // non-null; the others accept null on either side without an emitted check.
            if (opcode == OP_in) checkNotNull(s->sp());
            coder->emit(s, pc, opcode, booleanType);
            s->pop(2);
            s->push(booleanType, true);
            return false;
        case OP_lessthan:
        case OP_lessequals:
        case OP_greaterthan:
        case OP_greaterequals: {
            needs(2, 1);
            Traits* a = s->peek(1).traits;
            Traits* b = s->peek().traits;
            // If exactly one side is numeric, the other is converted to Number first, so an int
            // compared with a String becomes a numeric comparison. Two numeric or two non-numeric
            // operands stay as they are, and so does a pair with an untyped side.
            if (a && b && isNumeric(a) != isNumeric(b))
                coerceTo(isNumeric(a) ? s->sp() : s->sp() - 1, numberType);
            coder->emit(s, pc, opcode, booleanType);
            s->pop(2);
            s->push(booleanType, true);
            return false;
        }
        case OP_istype:
            needs(1, 1);
            // The result type is not needed, but the call refuses a bad name index or an unknown
            // type before the instruction reaches the writer.
            resolveType(op.a);
            coder->emitOp1(s, pc, opcode, op.a, booleanType);
            s->peek() = {booleanType, 1, 0};
            return false;
        default:
            verifyFailed(ErrorId::IllegalOpcode, core->methodToErrorString(info), core->intToString(opcode),
                         offsetText(pc));
    }
}

}  // namespace Quenvar
