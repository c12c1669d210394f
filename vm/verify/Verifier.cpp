/*
 * Type-checks a method's bytecode by abstract interpretation and streams the checked instructions
 * to a code writer. The first pass follows control flow through a worklist: each edge copies or
 * merges the working state into the target's block state, and a block whose state changed is
 * checked again. The second pass walks the finished block states in code order and emits each
 * block once. `state` is the working frame that verifyBlock changes, `blockStates` is kept sorted
 * by position, and `emitPass` stops edges from altering block states in the second pass. Failures
 * inside the passes mostly go through verifyFailed, which can first replay the method with a
 * trace.
 */
#include "vm/verify/Verifier.h"

#include <algorithm>
#include <string>

#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/VerboseOptions.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/CallStackNode.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ExceptionHandlerTable.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/Toplevel.h"
#include "vm/verify/CodeWriter.h"
#include "vm/verify/OpcodePrinter.h"
#include "vm/verify/OpcodeTable.h"
#include "vm/verify/ScopeTypeWriter.h"

namespace Quenvar {

namespace {

// Numbers checked against this limit stay below 2^30, so they fit an int32_t without turning
// negative.
constexpr uint32_t kOperandLimit = uint32_t(1) << 30;
constexpr int64_t kFrameLimit = int64_t(1) << 27;
// In pools of this version a handler entry ends after its type index; reading a name index there
// would shift all later entries.
constexpr uint32_t kVersionWithoutHandlerNames = (46u << 16) | 15u;
constexpr int kLabelColumn = 23;
constexpr int kShownStackEntries = 20;

}  // namespace

Verifier::Verifier(MethodInfo* info, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv, bool verbose)
    : info(info),
      ms(ms),
      pool(info->pool()),
      toplevel(toplevel),
      abcEnv(abcEnv),
      core(info->pool()->core),
      verbose(verbose || info->pool()->core->isVerbose(kVerboseVerify, info)) {
    // The handler parser looks up catch names in this table by index, so it must exist before
    // verify runs.
    pool->buildResolvedNames();
}

Verifier::~Verifier() {
    // The block states outlive the first pass because the second one starts from them, so they are
    // released only here.
    for (const BlockEntry& entry : blockStates) delete entry.state;
    delete state;
}

bool Verifier::hasBlockStateAt(const uint8_t* position) const {
    return blockStateAt(position) != nullptr;
}

FrameState* Verifier::blockStateAt(const uint8_t* position) const {
    // Binary search relies on the ascending order that newBlockState keeps. A position between two
    // blocks, or past the last, gives null.
    auto found = std::lower_bound(blockStates.begin(), blockStates.end(), position,
                                  [](const BlockEntry& entry, const uint8_t* pc) { return entry.pc < pc; });
    return found != blockStates.end() && found->pc == position ? found->state : nullptr;
}

ScopeTypeChain* Verifier::declaringScopeChain() const {
    return info->capturedScope();
}

// ----- the two passes

void Verifier::verify(CodeWriter* writer) {
    // Named for the sampler only: an entry on the call stack changes how traces are taken.
    CallStackNode node(core, core->sampler ? core->internConstantStringLatin1("[verify]") : nullptr);
    // Without a body there is no header to read, so this check comes before both passes.
    if (!info->bodyPos())
        toplevel->throwVerifyError(ErrorId::MethodNotImplemented, core->methodToErrorString(info));
    if (!info->declaringTraits() && !info->declaringScope())
        toplevel->throwVerifyError(ErrorId::MethodNotYetReferenced);

    // First pass: type check into a writer that does nothing.
    if (verbose) core->console.writeCString("\ntypecheck ").writeMethod(info).writeCString("\n");
    CodeWriter nothing;
    emitPass = 0;
    coder = &nothing;
    readBodyHeader();
    checkFrameSizes();
    parseExceptionHandlers();
    makeInitialState();
    if (verbose) {
        dumpScopeChain("outer-scope", declaringScopeChain());
        dumpState(nullptr, state);
    }
    coder->emitPrologue(state, code_pos, this);
    // A leading label can be the target of a loop, so it needs a block state of its own. Passing
    // the position before it as the source makes this a forward edge, which records the initial
    // state and queues the block. Other methods start straight from the working state.
    if (code_length > 0 && code_pos[0] == OP_label)
        checkTarget(code_pos - 1, code_pos);
    else
        verifyBlock(code_pos);
    while (worklist) {
        // The block is unlinked and its flag cleared before it is checked, so that a loop back to
        // its own start can queue it again.
        FrameState* blockState = worklist;
        worklist = blockState->next;
        blockState->next = nullptr;
        blockState->inWorklist = 0;
        loadBlockState(blockState);
        verifyBlock(blockState->pc);
    }
    coder->emitEpilogue(state);
    delete state;
    state = nullptr;

    // Second pass: every reachable block once, in code order, from its first-pass state.
    ScopeTypeWriter scopeTypes(writer, info, toplevel, this);
    coder = &scopeTypes;
    if (verbose) core->console.writeCString("\nverify ").writeMethod(info).writeCString("\n");
    // From here on checkTarget returns at once, so the merged states stay as they are and no entry
    // is inserted while the loop below walks the list.
    emitPass = 1;
    readBodyHeader();
    checkFrameSizes();
    makeInitialState();
    coder->emitPrologue(state, code_pos, this);
    const uint8_t* blockEnd = code_pos;
    // Without a state at the first instruction, the entry block is missing from the list and is
    // emitted from the initial state here.
    if (!hasBlockStateAt(code_pos)) blockEnd = verifyBlock(code_pos);
    for (const BlockEntry& entry : blockStates) {
        loadBlockState(entry.state);
        // A block that starts before the previous one ended lies inside an instruction. If an
        // instruction covers 10 to 13 and a branch targets 12, the previous block ends at 14 or
        // later and 12 is rejected. Gaps between blocks are unreachable code and are skipped.
        if (entry.pc < blockEnd) verifyFailed(ErrorId::InvalidBranchTarget);
        blockEnd = verifyBlock(entry.pc);
    }
    state->pc = code_pos + code_length;
    coder->emitEpilogue(state);
}

void Verifier::readBodyHeader() {
    // The four sizes are read only to get past them, as the signature supplies their values. What
    // follows the length is the first code byte.
    const uint8_t* position = info->bodyPos();
    PoolObject::readU30(position);  // max_stack
    PoolObject::readU30(position);  // local_count
    PoolObject::readU30(position);  // init_scope_depth
    PoolObject::readU30(position);  // max_scope_depth
    code_length = int32_t(PoolObject::readU30(position));
    code_pos = position;
}

void Verifier::checkFrameSizes() {
    // Must run before makeInitialState, which allocates a frame of these sizes. The separate
    // limits keep each size in int32_t range, and the total must stay below 2^27 entries.
    const int64_t limit = int64_t(kOperandLimit);
    if (ms->maxStack() >= limit || ms->localCount() >= limit || ms->maxScope() >= limit ||
        ms->frameSize() >= kFrameLimit)
        toplevel->throwVerifyError(ErrorId::CorruptAbc);
}

// Reads the handler list after the code once, into the method's table; a method that
// has its table already only recomputes the range the handlers cover.
void Verifier::parseExceptionHandlers() {
    if (info->exceptions()) {
        computeTryRange();
        return;
    }
    // The handler list begins directly after the last code byte, so readBodyHeader must have run.
    const uint8_t* position = code_pos + code_length;
    auto readChecked = [&]() {
        const uint32_t value = PoolObject::readU30(position);
        if (value >= kOperandLimit) toplevel->throwVerifyError(ErrorId::CorruptAbc);
        return value;
    };
    const uint32_t count = readChecked();
    if (count == 0) return;
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(core->gc, count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t from = int32_t(readChecked());
        const int32_t to = int32_t(readChecked());
        const int32_t target = int32_t(readChecked());
        // Kept from before the read, because createCatchType takes the position of the type index
        // and not its value.
        const uint8_t* typePosition = position;
        const uint32_t typeIndex = readChecked();
        // Type index 0 leaves a null type, the any type.
        Traits* type = typeIndex ? resolveType(typeIndex) : nullptr;
        uint32_t nameIndex = 0;
        if (pool->version != kVersionWithoutHandlerNames) nameIndex = readChecked();
        Multiname name;
        if (nameIndex != 0) {
            if (nameIndex >= pool->multinameCount()) toplevel->throwVerifyError(ErrorId::CorruptAbc);
            name = pool->resolvedNames()->at(nameIndex);
            // A catch variable needs a fixed name in exactly one namespace; attributes, names
            // completed at run time and namespace sets are refused.
            if (name.isAttribute() || name.isRuntimeName() || name.isRuntimeNamespace() || !name.getName() ||
                name.isNamespaceSet() || !name.getNamespace())
                toplevel->throwVerifyError(ErrorId::CorruptAbc);
        }
        if (verbose) {
            core->console.writeCString("            exception[").writeUint(i).writeCString("] from=");
            core->console.writeInt(from)
                .writeCString(" to=")
                .writeInt(to)
                .writeCString(" target=")
                .writeInt(target);
            core->console.writeCString(" type=").writeTraits(type).writeCString(" name=");
            if (nameIndex)
                core->console.writeMultiname(&name);
            else
                core->console.writeCString("(none)");
            core->console.writeCString("\n");
        }
        // Requires 0 <= from <= to <= target < code length. In 20 bytes of code, from 4, to 10,
        // target 10 passes, while target 8 fails because it lies inside the range. The trace above
        // comes first, so it shows the offending entry.
        if (from < 0 || to < from || target < to || target >= code_length)
            verifyFailed(ErrorId::IllegalExceptionHandlerOffsets);
        Traits* scopeTraits = nameIndex
                                  ? Traits::createCatchType(toplevel, pool, declaringScopeChain(),
                                                            typePosition, name.getName(), name.getNamespace())
                                  : builtin(kBuiltinTypeObject);
        table->setHandler(i, type, scopeTraits, from, to, target);
    }
    // Stored only once all entries have passed. A failure midway leaves the method without a
    // table, and the next verification, including the verbose replay, parses the list afresh.
    info->setExceptions(table);
    computeTryRange();
}

void Verifier::computeTryRange() {
    ExceptionHandlerTable* table = info->exceptions();
    // Takes the lowest start and the highest end as a quick filter for verifyBlock. Ranges 4 to 10
    // and 20 to 30 give 4 to 30; offset 15 passes the filter, and takeExceptionEdges then finds no
    // handler for it.
    tryFrom = tryTo = nullptr;
    for (uint32_t i = 0; table && i < table->count(); ++i) {
        const ExceptionHandler& handler = table->handler(i);
        if (!tryFrom || code_pos + handler.from < tryFrom) tryFrom = code_pos + handler.from;
        if (!tryTo || code_pos + handler.to > tryTo) tryTo = code_pos + handler.to;
    }
}

void Verifier::makeInitialState() {
    const int32_t paramCount = int32_t(ms->paramCount());
    // Register 0 comes before the parameters, so two parameters need at least three registers.
    if (ms->localCount() <= paramCount) toplevel->throwVerifyError(ErrorId::CorruptAbc);
    if (!info->isInitializerOf() && !declaringScopeChain())
        verifyFailed(ErrorId::VerifyWithUnknownScope, core->methodToErrorString(info));
    // Each pass starts from a fresh frame. Registers not set below stay zeroed, which is the any
    // type, and both stacks start empty.
    delete state;
    state = new FrameState(info, ms->localCount(), ms->maxScope(), ms->maxStack());
    state->pc = code_pos;
    // Only register 0 is known not to be null on entry; a parameter may hold null as far as its
    // type allows.
    for (int32_t i = 0; i <= paramCount; ++i) state->setType(i, ms->paramTraits(uint32_t(i)), i == 0);
    // The arguments or rest array takes the register after the last parameter, so with two
    // parameters it is register 3 and four registers are needed.
    if (info->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) {
        if (paramCount + 1 >= ms->localCount())
            verifyFailed(ErrorId::InvalidRegister, core->intToString(paramCount + 1));
        state->setType(paramCount + 1, builtin(kBuiltinTypeArray), true);
    }
}

void Verifier::loadBlockState(FrameState* blockState) {
    // Works on a copy, since checking the block changes the frame while the block state must keep
    // what its incoming edges merged.
    state->copyFrom(blockState);
    state->pc = blockState->pc;
    if (verbose) {
        dumpState(blockLabel("B", blockState->pc).c_str(), state);
    }
    coder->emitBlockStart(state);
}

// ----- blocks and edges

const uint8_t* Verifier::verifyBlock(const uint8_t* start) {
    const uint8_t savedBackwards = state->targetOfBackwardsBranch;
    state->targetOfBackwardsBranch = 0;
    state->targetOfExceptionBranch = 0;
    // Checks instructions from `start` until one ends the block or another block begins, and
    // returns the position where the block stopped.
    const uint8_t* end = code_pos + code_length;
    for (const uint8_t* pc = start; pc < end;) {
        coder->emitInstructionStart(state, pc);
        const uint8_t opcode = *pc;
        // Comes before decoding, since an illegal opcode has no operand layout to decode by.
        if (!isInputOpcode(opcode))
            verifyFailed(ErrorId::IllegalOpcode, core->methodToErrorString(info), core->intToString(opcode),
                         offsetText(pc));
        state->pc = pc;
        // Reaching a label or another block's start ends this block, and the fall-through counts
        // as an edge. With `pc - 1` as its source it is a forward edge. The test against `start`
        // lets a block that opens with a label get past its own first instruction.
        if (pc != start && (opcode == OP_label || hasBlockStateAt(pc))) {
            checkTarget(pc - 1, pc);
            return pc;
        }
        // Exception edges are taken before the instruction's rule runs, so the handler receives
        // the registers as they were when the instruction began.
        if (tryFrom && pc >= tryFrom && pc < tryTo &&
            (opcodeTable[opcode].canThrow || (pc == start && savedBackwards)))
            takeExceptionEdges(pc);
        Operands op;
        decode(pc, op);
        if (verbose) printInstruction(pc);
        // The rule updates the working state and reports whether control stops here, in which case
        // nothing falls through to `op.next`.
        const bool endsBlock = applyRule(pc, op);
        coder->emitInstructionDone(state, pc, opcode);
        if (verbose) dumpState(nullptr, state);
        if (endsBlock) return op.next;
        pc = op.next;
    }
    // Reached when the code runs out before an instruction ends the block, and also when the code
    // is empty.
    verifyFailed(ErrorId::CodeFallsOffMethodEnd);
}

// Every handler whose range holds `pc` receives an edge with an empty scope stack and
// the caught value alone on the operand stack.
void Verifier::takeExceptionEdges(const uint8_t* pc) {
    ExceptionHandlerTable* table = info->exceptions();
    const int32_t offset = int32_t(pc - code_pos);
    for (uint32_t i = 0; i < table->count(); ++i) {
        const ExceptionHandler& handler = table->handler(i);
        // The range includes `from` and excludes `to`: a handler for 4 to 10 covers offsets 4
        // through 9.
        if (offset < handler.from || offset >= handler.to) continue;
        const int32_t scopeDepth = state->scopeDepth;
        const int32_t stackDepth = state->stackDepth;
        const int32_t withBase = state->withBase;
        // The push below overwrites the lowest stack entry, so that entry and the depths are set
        // aside and put back before the next handler and before the instruction's own rule.
        const FrameValue savedBottom =
            state->stackBase < state->frameSize ? state->stackValue(0) : FrameValue{};
        state->scopeDepth = 0;
        state->withBase = -1;
        state->stackDepth = 0;
        Traits* type = handler.type;
        // A value type cannot hold null, so only then is the caught value marked not null.
        state->push(type, isValueType(type));
        checkTarget(pc, code_pos + handler.target, true);
        state->scopeDepth = scopeDepth;
        state->stackDepth = stackDepth;
        state->withBase = withBase;
        if (state->stackBase < state->frameSize) state->stackValue(0) = savedBottom;
    }
}

FrameState* Verifier::newBlockState(const uint8_t* target) {
    auto* made = new FrameState(info, ms->localCount(), ms->maxScope(), ms->maxStack());
    made->pc = target;
    // Inserting in position order keeps the binary searches valid and gives the second pass its
    // code order. The entries may move, but the worklist links the states themselves, which stay
    // where they are.
    auto position =
        std::lower_bound(blockStates.begin(), blockStates.end(), target,
                         [](const BlockEntry& entry, const uint8_t* pc) { return entry.pc < pc; });
    blockStates.insert(position, BlockEntry{target, made});
    return made;
}

void Verifier::checkTarget(const uint8_t* current, const uint8_t* target, bool exceptionEdge) {
    // In the first pass, records that control can go from `current` to `target` with the working
    // state; in the second the edges are already settled.
    if (emitPass) return;
    const uint8_t* end = code_pos + code_length;
    if (target < code_pos || target >= end) verifyFailed(ErrorId::InvalidBranchTarget);
    FrameState* targetState = blockStateAt(target);
    // A backward branch, or one to itself, must land on a known block start or a label. Anywhere
    // else the code was already checked as the middle of a block, without a state to merge into.
    if (target <= current && !targetState && *target != OP_label) verifyFailed(ErrorId::InvalidBranchTarget);
    bool changed;
    if (!targetState) {
        if (target > current) {
            // A block that now ends earlier, at the new target, is verified again.
            auto below =
                std::lower_bound(blockStates.begin(), blockStates.end(), target,
                                 [](const BlockEntry& entry, const uint8_t* pc) { return entry.pc < pc; });
            if (below != blockStates.begin()) {
                FrameState* earlier = (below - 1)->state;
                // The nearest block below may already have run through the new target. If a block
                // at 20 ran on to 60 and a branch at 5 now targets 40, the block at 20 is queued
                // again so that it stops at 40 and merges its state there. A block starting at or
                // before `current` needs no queuing, as it is still being checked.
                if (earlier->pc > current && earlier->pc < target && !earlier->inWorklist) {
                    if (verbose) {
                        printSeparator();
                        core->console.writeCString("RE-QUEUE B").writeInt(int32_t(earlier->pc - code_pos));
                        core->console.writeCString(":\n");
                    }
                    earlier->next = worklist;
                    earlier->inWorklist = 1;
                    worklist = earlier;
                }
            }
        }
        targetState = newBlockState(target);
        // The first edge to a block defines its state outright; later edges can only merge into
        // it.
        targetState->copyFrom(state);
        changed = true;
        if (verbose) {
            printSeparator();
            dumpState(blockLabel("MERGE FIRST B", target).c_str(), targetState);
            printSeparator();
        }
    } else {
        changed = mergeInto(current, targetState);
    }
    // A first backward edge counts as a change even when the merge altered no type, and so does a
    // first exception edge below.
    if (target <= current && !targetState->targetOfBackwardsBranch) {
        targetState->targetOfBackwardsBranch = 1;
        changed = true;
    }
    if (exceptionEdge && !targetState->targetOfExceptionBranch) {
        targetState->targetOfExceptionBranch = 1;
        changed = true;
    }
    // A state has a single link, so one that is already queued must not be linked again; its
    // merged state is read when it is taken off the list.
    if (changed && !targetState->inWorklist) addToWorklist(targetState);
}

// Queued in ascending code order, so a method that flows forward is checked in one
// sweep.
void Verifier::addToWorklist(FrameState* blockState) {
    // Walking the links rather than the states lets the head be replaced like any other place.
    // Adding 25 to a list of 10 and 40 gives 10, 25, 40.
    FrameState** link = &worklist;
    while (*link && (*link)->pc < blockState->pc) link = &(*link)->next;
    blockState->next = *link;
    *link = blockState;
    blockState->inWorklist = 1;
}

bool Verifier::mergeInto(const uint8_t* current, FrameState* target) {
    if (verbose) {
        printSeparator();
        dumpState(blockLabel("MERGE CURRENT ", current).c_str(), state);
        dumpState(blockLabel("MERGE TARGET B", target->pc).c_str(), target);
    }
    // Paths that meet must agree on both depths, since entries are merged slot by slot. The result
    // tells the caller whether the target's state changed and its block has to be checked again.
    if (state->stackDepth != target->stackDepth)
        verifyFailed(ErrorId::StackDepthUnbalanced, core->intToString(state->stackDepth),
                     core->intToString(target->stackDepth));
    if (state->scopeDepth != target->scopeDepth)
        verifyFailed(ErrorId::ScopeDepthUnbalanced, core->intToString(state->scopeDepth),
                     core->intToString(target->scopeDepth));
    bool changed = false;
    auto mergeValue = [&](int32_t index) {
        FrameValue& into = target->value(index);
        const FrameValue& from = state->value(index);
        // A with scope and an ordinary scope have no common form, so a mismatch fails instead of
        // widening.
        if (into.isWith != from.isWith)
            verifyFailed(ErrorId::CannotBeReconciled, core->traitsToErrorString(into.traits),
                         core->traitsToErrorString(from.traits));
        Traits* merged = commonBase(into.traits, from.traits);
        // The merged value is known not to be null only if it is so on both paths.
        const uint8_t notNull = into.notNull && from.notNull;
        if (merged != into.traits || notNull != into.notNull) changed = true;
        into.traits = merged;
        into.notNull = notNull;
    };
    // Merges all registers, but only the scope and stack entries in use; slots above the depths
    // hold leftovers that must not cause a change.
    for (int32_t i = 0; i < state->scopeBase; ++i) mergeValue(i);
    for (int32_t i = 0; i < state->scopeDepth; ++i) mergeValue(state->scopeBase + i);
    for (int32_t i = 0; i < state->stackDepth; ++i) mergeValue(state->stackBase + i);
    if (verbose) {
        dumpState(blockLabel("AFTER MERGE B", target->pc).c_str(), target);
        printSeparator();
    }
    return changed;
}

// The nearest type on both base chains, found by marking one chain. The null type joins
// any type that holds null; the value types and Object do not take null's side.
Traits* Verifier::commonBase(Traits* a, Traits* b) {
    if (a == b) return a;
    // The any type absorbs whatever it meets.
    if (!a || !b) return nullptr;
    Traits* nullType = builtin(kBuiltinTypeNull);
    auto holdsNull = [&](Traits* type) {
        switch (type->builtinType()) {
            case kBuiltinTypeBoolean:
            case kBuiltinTypeInt:
            case kBuiltinTypeNumber:
            case kBuiltinTypeObject:
            case kBuiltinTypeUint:
            case kBuiltinTypeVoid:
                return false;
            default:
                return true;
        }
    };
    // Null joined with a class gives that class. Null joined with int or Object is not settled
    // here and goes on to the search along the base chains.
    if (a == nullType && holdsNull(b)) return b;
    if (b == nullType && holdsNull(a)) return a;
    // Interfaces are not searched along base chains; two different types of which one is an
    // interface become the any type.
    if (a->isInterface() || b->isInterface()) return nullptr;
    for (Traits* t = a; t; t = t->base()) t->setFlag(Traits::kVerifierFlag, true);
    Traits* found = nullptr;
    // Walking up from `b`, the first marked type is the nearest shared one: for two classes
    // derived from the same base it is that base. Without a match the result is null, the any
    // type.
    for (Traits* t = b; t && !found; t = t->base())
        if (t->flags() & Traits::kVerifierFlag) found = t;
    // The marks sit on the shared type objects, so they must be cleared before returning; one left
    // behind would give a later join a false match.
    for (Traits* t = a; t; t = t->base()) t->setFlag(Traits::kVerifierFlag, false);
    return found;
}

// ----- failure

void Verifier::verifyFailed(int32_t errorId, String* a1, String* a2, String* a3) {
    // The replay is itself verbose, so a failure inside it skips this branch and throws at once,
    // which limits the recursion to one level.
    if (!verbose) {
        // The same method once more with the trace on, into a writer that does nothing,
        // so the console shows the whole trace up to the fault.
        Verifier again(info, ms, toplevel, abcEnv, true);
        CodeWriter nothing;
        ExceptionFrame frame(core);
        try {
            again.verify(&nothing);
        } catch (const ScriptThrow& thrown) {
            // The replay's own error is dropped here; the caller gets the one thrown below with
            // the original arguments.
            frame.beginCatch(thrown);
        }
    }
    toplevel->throwVerifyError(errorId, a1, a2, a3);
}

std::string Verifier::blockLabel(const char* prefix, const uint8_t* pc) const {
    // Prefix "B" and offset 12 give "B12:".
    return std::string(prefix) + std::to_string(pc - code_pos) + ":";
}

String* Verifier::offsetText(const uint8_t* pc) {
    return core->intToString(int32_t(pc - code_pos));
}

// ----- verbose output

void Verifier::printSeparator() {
    core->console.writeCString("------------------------------------\n");
}

void Verifier::printInstruction(const uint8_t* pc) {
    core->console.writeCString("  ").writeInt(int32_t(pc - code_pos)).writeCString(":");
    formatOpcode(core->console, pc, code_pos + code_length, *pc, int32_t(pc - code_pos), pool);
    core->console.writeCString("\n");
}

namespace {

// A type in a dump: its name, "*" for any type, the printed form when it has no name.
void writeTypeName(PrintWriter& out, Traits* type) {
    if (!type)
        out.writeChar('*');
    else if (type->name())
        out.writeString(type->name());
    else
        out.writeTraits(type);
}

}  // namespace

void Verifier::dumpState(const char* label, FrameState* frame) {
    PrintWriter& out = core->console;
    int written = 0;
    if (label) {
        out.writeCString(label);
        // Counts the label's characters so that the state begins in the same column: "B12:" takes
        // 4 and is followed by 19 spaces. A label of 23 or more gets no padding.
        for (const char* c = label; *c; ++c) ++written;
    }
    for (; written < kLabelColumn; ++written) out.writeChar(' ');
    out.writeChar('[');
    auto printValue = [&](const FrameValue& value) {
        Traits* type = value.traits;
        writeTypeName(out, type);
        const uint32_t kind = type ? type->builtinType() : 0;
        // For these types the not-null mark is left out even when it is set.
        const bool unmarked = kind == kBuiltinTypeInt || kind == kBuiltinTypeUint ||
                              kind == kBuiltinTypeNumber || kind == kBuiltinTypeBoolean ||
                              kind == kBuiltinTypeNull || kind == kBuiltinTypeVoid;
        if (value.notNull && !unmarked) out.writeChar('~');
    };
    for (int32_t i = 0; i < frame->scopeBase; ++i) {
        if (i) out.writeChar(' ');
        printValue(frame->value(i));
    }
    out.writeCString("] {");
    for (int32_t i = 0; i < frame->scopeDepth; ++i) {
        if (i) out.writeChar(' ');
        printValue(frame->scopeValue(i));
    }
    out.writeCString("} (");
    int32_t first = 0;
    // Shows only the top 20 stack entries of a deep stack, led by the frame index of the first one
    // shown. With depth 25 and a stack base of 7, five entries are skipped and the text starts
    // with "...12: ".
    if (frame->stackDepth > kShownStackEntries) {
        first = frame->stackDepth - kShownStackEntries;
        out.writeCString("...").writeInt(frame->stackBase + first).writeCString(": ");
    }
    for (int32_t i = first; i < frame->stackDepth; ++i) {
        if (i != first) out.writeChar(' ');
        printValue(frame->stackValue(i));
    }
    out.writeChar(')');
    if (frame->targetOfBackwardsBranch) out.writeCString(" B");
    if (frame->targetOfExceptionBranch) out.writeCString(" E");
    out.writeChar('\n');
}

void Verifier::dumpScopeChain(const char* label, const ScopeTypeChain* chain) {
    PrintWriter& out = core->console;
    out.writeCString("  ").writeCString(label).writeCString(" = ");
    // A missing chain and an empty one print alike.
    if (!chain || chain->fullSize() == 0) {
        out.writeCString("null\n");
        return;
    }
    out.writeChar('[');
    for (uint32_t i = 0; i < chain->fullSize(); ++i) {
        if (i) out.writeChar(' ');
        Traits* type = chain->getScopeTraitsAt(i);
        // A scope without a type prints as "*!" here, unlike the "*" that dumpState uses.
        if (type)
            writeTypeName(out, type);
        else
            out.writeCString("*!");
    }
    out.writeCString("]\n");
}

}  // namespace Quenvar
