// The records, native tables and thunks the generator writes, read by the VM: every
// generated block parses and binds with its own tables, the numbers of the constants
// headers are the VM's, and the thunks unpack what the natives are given.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BuiltinCalls.h"
#include "GlueCalls.h"
#include "GlueScripts.h"
#include "HoleCode.h"
#include "LibraryBlocksRecords.h"
#include "MiniBuiltinCalls.h"
#include "SampleCalls.h"
#include "SampleScripts.h"
#include "VmTestBlocksRecords.h"
#include "record_Code.h"
#include "tests/vm/GlueNatives.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "tests/vm/SlotPlaceChecks.h"
#include "tools/gen/RecordWriter.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/CompiledBlockRegistry.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/exec/NativeArgs.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/NativeClassCreator.h"
#include "vm/runtime/ScopeChain.h"

// The compiled methods of the Glue block.
namespace abcblock::Glue::code {
// The block's method table takes the address of each compiled function, so even an initializer
// with nothing to do needs a definition here.
Atom test_glue_Glue_cinit(GlueClass*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Atom test_glue_Glue_iinit(GlueObject*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
// The factor makes the function recognizable: 1.5 comes back as 4.5.
double test_glue_Glue_instance_scaled(GlueObject*, double by, MethodEnv*) {
    return by * 3;
}
String* test_glue_Glue_instance_joined(GlueObject* self, String* sep, const Atom* rest, uint32_t restCount,
                                       MethodEnv*) {
    // Copied, because rest points into the caller's memory. With a count of 0 the list becomes
    // empty and drops what an earlier call left.
    GlueObject::lastRest.assign(rest, rest + restCount);
    // Returns the argument itself, so a test can compare pointers rather than texts.
    return sep;
}
Atom test_glue_Plain_cinit(ClassClosure*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Atom test_glue_Plain_iinit(ScriptObject*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
}  // namespace abcblock::Glue::code

// The compiled methods of the block whose class and members are named as the
// generator's own names.
namespace abcblock::record_::code {
Atom record_cinit(ClassClosure*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Atom record_iinit(ScriptObject*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
// The names code, nativeMethods and invokers also occur in the generated headers, so building
// these definitions already shows that a script's members can bear them.
int32_t record_instance_code(ScriptObject*, int32_t p_methodTable, MethodEnv*) {
    return p_methodTable + 1;
}
int32_t record_instance_get_nativeMethods(ScriptObject*, MethodEnv*) {
    return 7;
}
Atom record_statics_invokers(ClassClosure*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
Atom script0_init(ScriptObject*, MethodEnv*) {
    return Quenvar::kUndefinedAtom;
}
}  // namespace abcblock::record_::code

namespace Quenvar {
namespace {

// What one generated block gives the parser.
struct GeneratedBlock {
    const char* name;
    // Holds the block's bytecode, its identifier, and the methodTable and invokers arrays, both
    // indexed by method.
    const CompiledBlockRecord* record;
    // A list that ends with a null pointer; the pointer to the list may itself be null, as for
    // Hole.
    const char* const* versionedURIs;
    uint32_t methodCount;
    uint32_t classCount;
    const NativeMethodEntry* nativeMethods;  // null for a block that declares no natives
    const NativeClassEntry* nativeClasses;
    // Each header declares its own row type, so the pointer is untyped here and cast back where it
    // is read. This table has no end row, hence the length beside it.
    const void* memberNumbers;  // the block's memberNumbers table and its length
    size_t memberNumberCount;
    // These two need no length: a row with a null name, or a null text, ends them.
    const void* usedMultinames;  // the block's usedMultinames and usedStrings tables
    const void* usedStrings;
};

// Takes the member table by reference to an array, so N is deduced and can't drift from the
// header. The row types are template parameters because they differ from block to block.
template <class Numbers, size_t N, class Names, class Strings>
constexpr GeneratedBlock block(const char* name, const CompiledBlockRecord* record, const char* const* uris,
                               uint32_t methods, uint32_t classes, const NativeMethodEntry* rows,
                               const NativeClassEntry* classRows, const Numbers (&numbers)[N],
                               const Names* usedNames, const Strings* usedStrings) {
    return {name, record, uris, methods, classes, rows, classRows, numbers, N, usedNames, usedStrings};
}

// Every table has the same row shape, whatever block's header declared it.
using MemberNumber = abcblock::Glue::MemberNumber;
// Tables of other blocks are read through Glue's row type, so a row of another size would put each
// row after the first in the wrong place.
static_assert(sizeof(MemberNumber) == sizeof(abcblock::Sample::MemberNumber));
using UsedMultiname = abcblock::Glue::UsedMultiname;
using UsedString = abcblock::Glue::UsedString;

namespace B = abcblock::Builtin;
namespace MB = abcblock::MiniBuiltin;
namespace S = abcblock::Sample;
namespace G = abcblock::Glue;
namespace H = abcblock::Hole;

const GeneratedBlock kBuiltin =
    block("Builtin", &B::record, B::versionedURIs, B::methodCount, B::classCount, B::nativeMethods,
          B::nativeClasses, B::memberNumbers, B::usedMultinames, B::usedStrings);
const GeneratedBlock kMiniBuiltin =
    block("MiniBuiltin", &MB::record, MB::versionedURIs, MB::methodCount, MB::classCount, MB::nativeMethods,
          MB::nativeClasses, MB::memberNumbers, MB::usedMultinames, MB::usedStrings);
const GeneratedBlock kSample =
    block("Sample", &S::record, S::versionedURIs, S::methodCount, S::classCount, S::nativeMethods,
          S::nativeClasses, S::memberNumbers, S::usedMultinames, S::usedStrings);
const GeneratedBlock kGlue =
    block("Glue", &G::record, G::versionedURIs, G::methodCount, G::classCount, G::nativeMethods,
          G::nativeClasses, G::memberNumbers, G::usedMultinames, G::usedStrings);
// Hole declares no natives, so its native tables are null and its counts 0. The test that uses it
// finds its record through a stub instead of calling load.
const GeneratedBlock kHole = block("Hole", &H::record, nullptr, 0, 0, nullptr, nullptr, H::memberNumbers,
                                   H::usedMultinames, H::usedStrings);

const NativeMethodEntry* rowOf(const GeneratedBlock& b, uint32_t methodIndex) {
    // Copes with a block without natives, whose table is null, and stops at the end row with index
    // -1 before the cast could turn that into a large index.
    for (const NativeMethodEntry* row = b.nativeMethods; row && row->methodIndex != -1; ++row)
        if (uint32_t(row->methodIndex) == methodIndex) return row;
    return nullptr;
}

// Each method of a loaded block is compiled exactly where the record has a function for
// it, and native exactly where the block's table has a row for it.
void expectBoundAsTheTablesSay(PoolObject* pool, const GeneratedBlock& b) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(pool->compiledRecord, b.record);
    EXPECT_TRUE(pool->isBuiltin);
    // Fatal, because the loop uses the pool's method index in the record's arrays.
    ASSERT_EQ(pool->methods.length(), b.record->methodCount);
    for (uint32_t i = 0; i < pool->methods.length(); ++i) {
        MethodInfo* method = pool->methods.get(i);
        // A null slot means that the method isn't compiled. invokers runs parallel to this table,
        // and both must be null for the same methods.
        const void* compiled = b.record->methodTable[i];
        EXPECT_EQ(method->isCompiledAheadOfTime(), compiled != nullptr) << i;
        EXPECT_EQ(b.record->invokers[i] != nullptr, compiled != nullptr) << i;
        if (compiled) {
            // The direct entry is the compiled function itself, not its invoker.
            EXPECT_EQ(method->directEntry().function, compiled) << i;
        }
        const NativeMethodEntry* row = rowOf(b, i);
        EXPECT_EQ(method->hasFlag(MethodInfo::kNativeBinding), row != nullptr) << i;
        if (row) {
            // Only the thunk is required. The handler may be null, which is how natives still
            // without their C++ appear.
            EXPECT_NE(row->thunk, nullptr) << i;
        }
    }
}

// Each block's slot and dispatch numbers, as its header states them, against the
// bindings the VM works out for the loaded types.
void expectMemberNumbersOf(PoolObject* pool, const GeneratedBlock& b,
                           const std::function<String*(const char*)>& intern, Toplevel* toplevel) {
    const auto* rows = static_cast<const MemberNumber*>(b.memberNumbers);
    for (size_t r = 0; r < b.memberNumberCount; ++r) {
        const MemberNumber& row = rows[r];
        SCOPED_TRACE(std::string(b.name) + " " + row.name);
        // The side tells what owner counts: scripts for a global, classes otherwise. From the
        // class, statics live on the class type itself and the rest on its instance type.
        Traits* type = row.side == MemberNumber::kGlobal ? pool->scriptTraits.get(row.owner)
                       : row.side == MemberNumber::kStatics
                           ? pool->classTraits.get(row.owner)
                           : pool->classTraits.get(row.owner)->instanceTraits();
        // Slot and dispatch numbers come from the bindings, so the type is resolved before they
        // are read.
        type->resolve(toplevel);
        TraitsBindings* bindings = type->getTraitsBindings();
        if (row.kind == MemberNumber::kSlot) {
            ASSERT_LT(row.index, bindings->slotCount());
            const Binding found = bindings->findBindingByName(intern(row.name));
            // The lookup goes by name without a namespace, so it can't choose between members that
            // share a name. For those the range check above has to do.
            if (found == kAmbiguousBinding) continue;
            EXPECT_TRUE(isSlotBinding(found));
            EXPECT_EQ(bindingIndex(found), row.index);
            continue;
        }
        const uint32_t index = row.index;
        ASSERT_LT(index, bindings->methodCount());
        ASSERT_NE(bindings->method(index), nullptr);
        // A method row is found by its dispatch number, not by name, so overloads of a name in
        // several namespaces are no obstacle here.
        EXPECT_EQ(bindings->method(index)->methodId(), row.methodIndex);
    }
}

std::string textOfString(String* s) {
    std::string text;
    // A null string gives an empty text. Each unit is narrowed to one char, so the texts compared
    // must be plain ASCII.
    for (int32_t i = 0; s && i < s->length(); ++i) text += char(s->charAt(i));
    return text;
}

bool isVersionedUri(const GeneratedBlock& b, const std::string& uri) {
    // An empty URI counts as versioned without a look at the list. With a null list, no other URI
    // does.
    if (uri.empty()) return true;
    for (const char* const* at = b.versionedURIs; at && *at; ++at)
        if (uri == *at) return true;
    return false;
}

// The names and strings compiled C++ uses, as the block's header states them, against
// what the parser decoded: each multiname's name, namespace URI and API version, each
// string's text.
void expectUsedEntriesOf(PoolObject* pool, const GeneratedBlock& b) {
    SCOPED_TRACE(b.name);
    // Walks until a row without a name, so the table must have that end row even when it states no
    // names.
    for (const auto* row = static_cast<const UsedMultiname*>(b.usedMultinames); row->name; ++row) {
        SCOPED_TRACE(row->name);
        // Fatal, since the index is about to be used to find the entry's position in the pool.
        ASSERT_LT(row->index, pool->multinameCount());
        Multiname decoded;
        pool->decodeNameAt(pool->multinamePosition(row->index), decoded);
        EXPECT_EQ(textOfString(decoded.getName()), row->name);
        // Looks at the first namespace of the name and compares it with the one URI that the row
        // states.
        Namespace* ns = decoded.getNamespace(0);
        ASSERT_NE(ns, nullptr);
        EXPECT_EQ(textOfString(ns->getURI()), row->uri);
        // An unmarked public name of a builtin pool is versioned when its package is.
        const int32_t version = row->apiMark >= 0                                ? row->apiMark - 660
                                : pool->isBuiltin && isVersionedUri(b, row->uri) ? AvmCore::kLatestApiVersion
                                                                                 : -1;
        // A version of -1 means that there is nothing to compare. Otherwise a mark is taken less
        // 660, so 662 would give version 2, and the VM's rank for that version must be the one the
        // namespace carries.
        if (version >= 0) {
            EXPECT_EQ(ns->getApiVersionRank(), pool->core->rankOf(version));
        }
    }
    for (const auto* row = static_cast<const UsedString*>(b.usedStrings); row->text; ++row) {
        ASSERT_LT(row->index, pool->stringCount);
        EXPECT_EQ(textOfString(pool->getString(row->index)), row->text) << row->index;
    }
}

// Loads generated blocks into a domain of the test's own and builds receivers and argument blocks,
// so natives and compiled functions can be called without running any script.
class GeneratedRecordTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // A new domain for each test. Blocks loaded within one test share it, which is how a later
        // block finds the classes of an earlier one.
        domain = keep(Domain::create(core, nullptr));
    }

    PoolObject* load(const GeneratedBlock& b) {
        // Collects the block's native rows for the parser. It is a local, handed to decodeAbc by
        // address, and must be filled before that call.
        BlockNatives natives(core, b.versionedURIs, b.record, b.methodCount, b.classCount);
        if (b.nativeMethods) natives.fillMethods(b.nativeMethods);
        if (b.nativeClasses) natives.fillClasses(b.nativeClasses);
        CodeBuffer* code = keep(new (gc) CodeBuffer(b.record->abc, size_t(b.record->abcLength)));
        return keep(AbcParser::decodeAbc(core, code, toplevel, domain, &natives, 0));
    }

    // The blocks the Glue and Hole blocks build on, loaded in order into one domain.
    PoolObject* loadThrough(const GeneratedBlock& last) {
        PoolObject* pool = load(kMiniBuiltin);
        for (const GeneratedBlock* b : {&kSample, &kGlue}) {
            pool = load(*b);
            // Compares addresses, so the argument has to be kSample or kGlue itself, not a copy.
            // For kSample the loop ends before Glue is loaded.
            if (b == &last) break;
        }
        return pool;
    }

    // An environment whose scope leads to the test's toplevel.
    MethodEnv* envOf(MethodInfo* method) {
        // An environment runs under a scope of its method's declaring type.
        VTable* vtable = vtableOf(method->declaringTraits());
        ScopeChain* scope = keep(ScopeChain::create(gc, vtable, nullptr, nullptr, nullptr, nullptr));
        // The signature is resolved before the environment is made from the method.
        method->resolveSignature(toplevel);
        return keep(new (gc) MethodEnv(method, scope));
    }

    GlueObject* newGlue() {
        // A type made up for the test, not the one from the loaded pool. Its instance size is that
        // of GlueObject, so the C++ fields have room.
        VTable* vtable = vtableOf(newType("Glue", objectType, kSealed, {}, sizeof(GlueObject)));
        return keep(new (gc, 0) GlueObject(vtable));
    }

    GlueClass* newGlueClass() {
        // The class object that static natives receive, where instance natives get a GlueObject.
        return newClassObject<GlueClass>(newType("Glue", objectType, kSealed, {}, sizeof(GlueObject)),
                                         "Glue$");
    }

    static uint64_t bits(double value) {
        uint64_t word;
        // Copies the bytes: a plain conversion would give the integer value 9 for 9.0 rather than
        // its bit pattern.
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    static uint64_t pointer(const void* p) { return reinterpret_cast<uint64_t>(p); }

    uint64_t callThunk(PoolObject* pool, uint32_t method, std::vector<uint64_t> args) {
        // Looks in Glue's table whatever the pool is, so the pool has to be Glue's for the method
        // index to mean the same in both.
        const NativeMethodEntry* row = rowOf(kGlue, method);
        EXPECT_NE(row, nullptr);
        MethodEnv* env = envOf(pool->methods.get(method));
        // The count leaves out the receiver in args[0]. The cast is to the form with an integer
        // result, so a native that returns a Number can't be called this way.
        return reinterpret_cast<NativeThunk>(row->thunk)(env, int32_t(args.size()) - 1, args.data());
    }

    Domain* domain = nullptr;
};

// ----------------------------------------------------------------- parsing and binding

// The blocks of a static library are found by their stubs once the library's table
// has run, though the test names none of their records: the table itself links them
// in. Each is named after its class, and the class named as the generator's own
// record binds its compiled methods.
TEST_F(GeneratedRecordTest, ARecordLinkedFromAStaticLibraryIsRegistered) {
    abcblocks::LibraryBlocks::registerRecords();
    // The count is taken after the first call, so the comparison doesn't depend on what else has
    // been registered.
    const size_t registered = CompiledBlockRegistry::count();
    abcblocks::LibraryBlocks::registerRecords();
    EXPECT_EQ(CompiledBlockRegistry::count(), registered) << "a table registers its records once";

    // The library's blocks come without the classes they build on, so those are loaded into the
    // domain first.
    loadThrough(kGlue);
    const struct {
        const char* block;
        const char* className;
    } cases[] = {{"res_base", "res_base"},
                 {"Glimmerhop_fla_cloud_52", "cloud_52"},
                 {"Torpedo_sweep_wav", "wav"},
                 {"record_", "record"}};
    const CompiledBlockRecord* namedRecord = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // A stub is four bytes followed by the record's identifier, with no bytecode in it. The
        // identifier is computed from the block's name, so the test needs no symbol of the record.
        std::vector<uint8_t> stub(4, 0);
        const std::vector<uint8_t> identifier = abcgen::decl::recordIdentifier(c.block);
        stub.insert(stub.end(), identifier.begin(), identifier.end());
        const CompiledBlockRecord* record = CompiledBlockRegistry::findByStub(stub.data(), stub.size());
        ASSERT_NE(record, nullptr);
        if (std::string(c.block) == "record_") namedRecord = record;
        CodeBuffer* code = keep(new (gc) CodeBuffer(stub.data(), stub.size()));
        // No native tables are passed: a stub leads the parser to the registered record.
        PoolObject* pool = keep(AbcParser::decodeAbc(core, code, toplevel, domain, nullptr, 0));
        EXPECT_EQ(pool->compiledRecord, record);
        ASSERT_EQ(pool->classTraits.length(), 1u);
        EXPECT_EQ(textOf(pool->classTraits.get(0)->instanceTraits()->name()), c.className);
        for (uint32_t i = 0; i < pool->methods.length(); ++i)
            EXPECT_EQ(pool->methods.get(i)->isCompiledAheadOfTime(), record->methodTable[i] != nullptr) << i;
    }
    ASSERT_NE(namedRecord, nullptr);
    // The method index comes from the header and the function from its definition above, so the
    // test fails if the generator's numbering and its table disagree.
    EXPECT_EQ(namedRecord->methodTable[abcblock::record_::record_::instance::method::code],
              reinterpret_cast<const void*>(&abcblock::record_::code::record_instance_code));
}

TEST_F(GeneratedRecordTest, EveryBlockBindsEachMethodToItsRowOrItsCompiledFunction) {
    // The order matters: each block is loaded after the ones it builds on, in the domain they
    // share.
    for (const GeneratedBlock* b : {&kMiniBuiltin, &kSample, &kGlue}) expectBoundAsTheTablesSay(load(*b), *b);
}

TEST_F(GeneratedRecordTest, TheBuiltinBlockBindsAndItsNumbersAreTheVms) {
    // Loaded alone, without the smaller MiniBuiltin block that the other tests start from.
    PoolObject* pool = load(kBuiltin);
    expectBoundAsTheTablesSay(pool, kBuiltin);
    expectMemberNumbersOf(
        pool, kBuiltin, [&](const char* text) { return interned(text); }, toplevel);
    expectUsedEntriesOf(pool, kBuiltin);
}

TEST_F(GeneratedRecordTest, ClassRowsGiveNativeClassesTheirSizesAndCreator) {
    PoolObject* pool = loadThrough(kGlue);
    const NativeClassEntry* glue = nullptr;
    const NativeClassEntry* plain = nullptr;
    for (const NativeClassEntry* row = G::nativeClasses; row->classIndex != -1; ++row) {
        if (uint32_t(row->classIndex) == G::test_glue_Glue::classIndex) glue = row;
        if (uint32_t(row->classIndex) == G::test_glue_Plain::classIndex) plain = row;
    }
    ASSERT_NE(glue, nullptr);
    ASSERT_NE(plain, nullptr) << "every class has a row, a pure-script one too";
    // Function pointers are compared as addresses: the row must name the creator made for exactly
    // this C++ class.
    EXPECT_EQ(glue->creator, reinterpret_cast<const void*>(&createNativeClassObject<GlueClass>));
    EXPECT_EQ(glue->classSize, sizeof(GlueClass));
    EXPECT_EQ(glue->instanceSize, sizeof(GlueObject));
    // A class without C++ keeps its row, but with a null creator and a size of 0.
    EXPECT_EQ(plain->creator, nullptr);
    EXPECT_EQ(plain->instanceSize, 0);
    Traits* glueType = pool->classTraits.get(G::test_glue_Glue::classIndex)->instanceTraits();
    // The size has travelled from the row through the parser to the type. If it were smaller than
    // the C++ object, the object's fields would lie outside its memory.
    EXPECT_EQ(glueType->instanceSize(), sizeof(GlueObject));
    // Pending classes have rows without sizes until their C++ exists.
    for (const NativeClassEntry* row = MB::nativeClasses; row->classIndex != -1; ++row) {
        EXPECT_EQ(row->creator, nullptr);
        EXPECT_EQ(row->classSize, 0);
    }
}

TEST_F(GeneratedRecordTest, AStubNamesItsRecordWhoseBaseComesFromAnImportedApiBlock) {
    // Hole's base class is looked up through the domain, so Glue must be there before Hole is
    // decoded.
    loadThrough(kGlue);
    // The core loads the API block's record itself: an import of it is no dependency,
    // yet the header names its record and the index of the base class in it.
    EXPECT_EQ(H::record.dependencyCount, 0u);
    EXPECT_EQ(G::record.dependencyCount, 0u);
    // Compares addresses: the header's import refers to the one record of Glue, not to a copy of
    // it.
    EXPECT_EQ(H::imports::Glue::record, &G::record);
    EXPECT_EQ(H::imports::Glue::test_glue_Plain::classIndex, G::test_glue_Plain::classIndex);
    EXPECT_EQ(H::imports::MiniBuiltin::record, &MB::record);
    EXPECT_EQ(H::imports::MiniBuiltin::Object::classIndex, MB::Object::classIndex) << "the base's base";
    // A record is found by its identifier, so two blocks must not share one.
    EXPECT_NE(std::memcmp(H::record.identifier, G::record.identifier, CompiledBlockRecord::kIdentifierLength),
              0);

    // Makes Hole's record known to the registry; the stub below names it by identifier alone.
    abcblocks::VmTestBlocks::registerRecords();
    std::vector<uint8_t> stub(4, 0);
    stub.insert(stub.end(), H::record.identifier,
                H::record.identifier + CompiledBlockRecord::kIdentifierLength);
    CodeBuffer* code = keep(new (gc) CodeBuffer(stub.data(), stub.size()));
    PoolObject* pool = keep(AbcParser::decodeAbc(core, code, toplevel, domain, nullptr, 0));
    EXPECT_EQ(pool->compiledRecord, &H::record);
    // Contrasts with the blocks that go through load with native tables, whose pools are builtin.
    EXPECT_FALSE(pool->isBuiltin);
    Traits* hole = pool->classTraits.get(H::test_hole_Hole::classIndex)->instanceTraits();
    ASSERT_NE(hole->base(), nullptr);
    EXPECT_EQ(textOf(hole->base()->name()), "Plain")
        << "the base comes from another block, through the domain";
    // Decoding the same stub again has to return the first pool rather than build a second set of
    // its types.
    EXPECT_EQ(AbcParser::decodeAbc(core, code, toplevel, domain, nullptr, 0), pool) << "one pool per core";
}

// ----------------------------------------------------------------- numbers

TEST_F(GeneratedRecordTest, HeaderNumbersAreTheVmsAcrossBlocks) {
    auto intern = [&](const char* text) { return interned(text); };
    for (const GeneratedBlock* b : {&kMiniBuiltin, &kSample, &kGlue}) {
        // Loaded one after another in the same domain, so the numbers of members inherited from an
        // earlier block are checked too.
        PoolObject* pool = load(*b);
        expectMemberNumbersOf(pool, *b, intern, toplevel);
        expectUsedEntriesOf(pool, *b);
    }
}

TEST_F(GeneratedRecordTest, SlotOffsetsAndKindsAreTheVmsAcrossBlocks) {
    expectSlotPlacesOf(load(kMiniBuiltin), MB::slotPlaces, toplevel);
    expectSlotPlacesOf(load(kSample), S::slotPlaces, toplevel);
    expectSlotPlacesOf(load(kGlue), G::slotPlaces, toplevel);
}

TEST_F(GeneratedRecordTest, TheBuiltinBlocksSlotOffsetsAndKindsAreTheVms) {
    expectSlotPlacesOf(load(kBuiltin), B::slotPlaces, toplevel);
}

// A native class with a C++ field of its own keeps its slot in the storage it embeds,
// where its row says the slots start.
TEST_F(GeneratedRecordTest, ANativeClassRowPlacesItsSlotsInTheEmbeddedStorage) {
    PoolObject* pool = loadThrough(kGlue);
    const NativeClassEntry* glue = G::nativeClasses;
    while (uint32_t(glue->classIndex) != G::test_glue_Glue::classIndex) ++glue;
    GlueObject* object = newGlue();
    // The distance in bytes from the start of the object to its embedded slots, measured on a real
    // object instead of being stated as a number.
    const auto storage =
        uint32_t(reinterpret_cast<char*>(&object->m_slots) - reinterpret_cast<char*>(object));
    EXPECT_EQ(glue->instanceSlotOffset, storage);
    Traits* glueType = pool->classTraits.get(G::test_glue_Glue::classIndex)->instanceTraits();
    glueType->resolve(toplevel);
    const uint32_t tag = glueType->getTraitsBindings()->slot(G::test_glue_Glue::instance::slot::tag).offset();
    // The slot's offset is checked from three sides: what the VM computes, where the C++ compiler
    // put the field, and the constant in the header. Compiled code and the VM would read different
    // memory if any two disagreed.
    EXPECT_EQ(tag, uint32_t(reinterpret_cast<char*>(&object->m_slots.tag) - reinterpret_cast<char*>(object)));
    EXPECT_EQ(tag, G::test_glue_Glue::instance::slotOffset::tag);
}

// ----------------------------------------------------------------- thunks

TEST_F(GeneratedRecordTest, ThunksFillLeftOutParametersFromTheirDefaults) {
    PoolObject* pool = loadThrough(kGlue);
    GlueObject* glue = newGlue();
    const uint32_t mix = G::test_glue_Glue::instance::method::mix;

    // A block with the receiver alone gives a count of 0, so each of the eight parameters comes
    // from its default.
    const uint64_t none = callThunk(pool, mix, {pointer(glue)});
    // A reference to the static record that the native fills. After the second call below the same
    // reference shows the new values.
    const GlueMixCall& call = GlueObject::lastMix;
    EXPECT_EQ(call.i, -7);
    // The largest 32-bit unsigned value, which shows that the default isn't treated as a signed -1
    // on its way.
    EXPECT_EQ(call.u, 4294967295u);
    EXPECT_EQ(call.n, 0.25);
    ASSERT_NE(call.s, nullptr);
    EXPECT_EQ(textOf(call.s), "dflt");
    EXPECT_EQ(none, pointer(call.s)) << "a String result is its pointer";
    EXPECT_TRUE(call.b);
    EXPECT_EQ(call.o, kNullObjectAtom);
    EXPECT_EQ(call.g, nullptr);
    EXPECT_EQ(call.any, kUndefinedAtom);

    // Passed values stay as they are; the ones after them still take their defaults.
    String* text = interned("given");
    // Six arguments are passed and the last two left out. The cast through int64_t sign-extends -3
    // to fill its slot, and the 0 after the text is a false Boolean.
    callThunk(pool, mix,
              {pointer(glue), uint64_t(int64_t(-3)), 17, bits(1.5), pointer(text), 0, kUndefinedAtom});
    EXPECT_EQ(call.i, -3);
    EXPECT_EQ(call.u, 17u);
    EXPECT_EQ(call.n, 1.5);
    // The same pointer: passing a String makes no copy.
    EXPECT_EQ(call.s, text);
    EXPECT_FALSE(call.b);
    EXPECT_EQ(call.o, kNullObjectAtom) << "undefined as an Object is null";
    EXPECT_EQ(call.g, nullptr);
}

TEST_F(GeneratedRecordTest, ThunksPassRestAndReturnEachNativeForm) {
    PoolObject* pool = loadThrough(kGlue);
    GlueObject* glue = newGlue();
    namespace M = G::test_glue_Glue::instance::method;

    // The native returns its int plus the number of rest values: 2 + 2 = 4 here, and 2 in the call
    // without any.
    EXPECT_EQ(callThunk(pool, M::count, {pointer(glue), 2, intToAtom(8), kTrueAtom}), 4u);
    EXPECT_EQ(GlueObject::lastRest, (std::vector<Atom>{intToAtom(8), kTrueAtom}));
    EXPECT_EQ(callThunk(pool, M::count, {pointer(glue), 2}), 2u);
    // lastRest is static, so this also shows that the values of the previous call were replaced.
    EXPECT_TRUE(GlueObject::lastRest.empty());

    const NativeMethodEntry* half = rowOf(kGlue, M::half);
    std::vector<uint64_t> args = {pointer(glue), bits(9)};
    // Called directly rather than through callThunk, because a Number comes back as a double and
    // needs the double form of the thunk type.
    EXPECT_EQ(
        reinterpret_cast<NativeDoubleThunk>(half->thunk)(envOf(pool->methods.get(M::half)), 1, args.data()),
        4.5);

    // Stores the flag on glue. The next line reads it back from the same object, so the two calls
    // can't be swapped.
    EXPECT_EQ(callThunk(pool, M::set_flag, {pointer(glue), 1}), kUndefinedAtom) << "void gives undefined";
    EXPECT_EQ(callThunk(pool, M::get_flag, {pointer(glue)}), 1u);
}

TEST_F(GeneratedRecordTest, StaticAndPackageNativesGetTheirReceivers) {
    PoolObject* pool = loadThrough(kGlue);
    namespace M = G::test_glue_Glue::statics::method;
    GlueClass* glueClass = newGlueClass();
    callThunk(pool, M::make, {pointer(glueClass)});
    // No argument was passed, so 3 is the parameter's default, filled in by the thunk.
    EXPECT_EQ(GlueClass::lastMake, 3);
    EXPECT_EQ(callThunk(pool, M::version, {pointer(glueClass)}), 7u);
    const uint32_t sum = G::script0::global::method::test_glue_glueSum;
    GlueObject* global = newGlue();  // stands for the global object, the receiver of package functions
    // With one argument the sum is 15, so the left-out second one counts as 10.
    EXPECT_EQ(callThunk(pool, sum, {pointer(global), 5}), 15u);
    // -5 and -6 give -11, compared over all 64 bits of the result. Widened without its sign it
    // would read 4294967285.
    EXPECT_EQ(callThunk(pool, sum, {pointer(global), uint64_t(int64_t(-5)), uint64_t(int64_t(-6))}),
              uint64_t(int64_t(-11)))
        << "an int result is sign-extended";
}

TEST_F(GeneratedRecordTest, InvokersCallTheCompiledFunctions) {
    PoolObject* pool = loadThrough(kGlue);
    GlueObject* glue = newGlue();
    namespace M = G::test_glue_Glue::instance::method;
    MethodEnv* env = envOf(pool->methods.get(M::scaled));
    std::vector<uint64_t> args = {pointer(glue), bits(1.5)};
    // An invoker takes the rest values as a separate pointer and count, where a native thunk finds
    // them at the end of the block. scaled has none, so it gets null and 0.
    EXPECT_EQ(reinterpret_cast<CompiledDoubleInvoker>(G::record.invokers[M::scaled])(env, 1, args.data(),
                                                                                     nullptr, 0),
              4.5);
    String* sep = interned(",");
    const Atom rest[] = {intToAtom(1), intToAtom(2)};
    args = {pointer(glue), pointer(sep)};
    // The count of 1 covers sep alone; the two rest values are counted by the last argument.
    EXPECT_EQ(reinterpret_cast<CompiledInvoker>(G::record.invokers[M::joined])(env, 1, args.data(), rest, 2),
              pointer(sep));
    EXPECT_EQ(GlueObject::lastRest, (std::vector<Atom>(rest, rest + 2)));
}

TEST_F(GeneratedRecordTest, NativesWithoutTheirCppRaiseNotImplemented) {
    PoolObject* pool = load(kMiniBuiltin);
    const uint32_t push = MB::Array::instance::method::push;
    const NativeMethodEntry* row = rowOf(kMiniBuiltin, push);
    ASSERT_NE(row, nullptr);
    // The handler is missing but the thunk isn't, so a call raises an error the script can see
    // instead of jumping to a null address.
    EXPECT_EQ(row->handler, nullptr);
    MethodEnv* env = envOf(pool->methods.get(push));
    // One empty slot stands where the receiver would be. It is enough because the call ends in the
    // error.
    uint64_t args[] = {0};
    const Raised error = raised([&] { reinterpret_cast<NativeThunk>(row->thunk)(env, 0, args); });
    EXPECT_EQ(error.errorId, 1001);
    // The message has to name the native, so that whoever runs the script can tell which one is
    // still without its C++.
    EXPECT_NE(error.message.find("push"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace Quenvar
