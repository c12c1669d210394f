// The block parser over blocks of the project's writer: a sound block that uses every
// section, the same block with one rule broken per row of a table, stubs that name
// compiled-script records, and the builtin block the generator makes.

#include "vm/abc/AbcParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "BuiltinCode.h"
#include "tests/vm/CapturingStream.h"
#include "tests/vm/PoolTestSupport.h"
#include "tools/abc/AbcWriter.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/CompiledBlockRegistry.h"
#include "vm/abc/NativeMethodEntry.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/Namespace.h"
#include "vm/methods/MethodDebugInfo.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {
namespace {

using abcgen::AbcFault;
using abcgen::AbcFaultSwitch;
using abcgen::AbcSection;
using abcgen::AbcWriter;
using abcgen::DefaultValue;
using abcgen::InstanceInfo;
using abcgen::NamespaceKind;
using abcgen::Trait;

// The indices of the sound block that the tests name.
struct SoundBlock {
    // The writer stays with the indices because they mean something only for this block. The tests
    // use them to ask the writer for a faulty copy, and to find the same entry in the parsed pool.
    AbcWriter writer;
    uint32_t nameA = 0, nameValue = 0, nameGo = 0, nameM = 0, vectorOfA = 0;
    uint32_t instanceInitA = 0, getter = 0, go = 0, act = 0, scriptInit = 0, run = 0;
};

// Two classes and an interface, a script defining all three, bodies with a handler and
// with activation traits, every constant pool and every multiname form.
SoundBlock soundBlock() {
    // Several tests depend on the order of the calls here. Pool indices start at 1, so the strings
    // "" and "A" get 1 and 2, the public namespace 1 and the private one 2. Moving or adding an
    // entry shifts these numbers, and with them the expected dump lines and the arguments of the
    // fault table.
    SoundBlock b;
    AbcWriter& w = b.writer;
    const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    b.nameA = w.qname(pkg, "A");
    const uint32_t nameX = w.qname(pkg, "x");
    const uint32_t priv = w.privateNamespace("A");
    const uint32_t prot = w.namespaceEntry(NamespaceKind::Protected, "A");
    const uint32_t set = w.namespaceSet({pkg, priv});
    b.nameM = w.multiname(w.string("m"), set);
    b.vectorOfA = w.typeName(w.qname(pkg, "Vector"), b.nameA);
    // Nothing refers to this entry or the next two. They are there so that the parser meets the
    // multiname forms whose name or namespace is supplied at run time.
    w.rtqnameL();
    w.multinameL(set);
    w.rtqname(w.string("r"), true);
    b.nameValue = w.qname(pkg, "value");
    const uint32_t nameB = w.qname(pkg, "B");
    const uint32_t nameC = w.qname(pkg, "C");
    b.nameGo = w.qname(pkg, "go");
    const uint32_t nameRun = w.qname(priv, "run");
    // Puts one value in the int pool; the two lines below do the same for the uint and double
    // pools. The tests read them back at index 1.
    const DefaultValue minusOne = w.intDefault(-1);
    const DefaultValue allBits = w.uintDefault(0xFFFFFFFF);
    const DefaultValue one = w.doubleDefault(1.0);

    abcgen::MethodSignature iinit;
    // The first parameter is typed A yet has the int default -1. The block still counts as sound,
    // because defaults are not compared with their types while a block is read.
    iinit.paramTypes = {b.nameA, 0};
    iinit.optionals = {minusOne, DefaultValue::null()};
    iinit.paramNames = {w.string("x"), w.string("m")};
    b.instanceInitA = w.addMethod(iinit);
    const uint32_t classInitA = w.addMethod({});
    abcgen::MethodSignature getterSignature;
    getterSignature.returnType = b.vectorOfA;
    // Goes with the slot trait that the getter's body gets further down. From that trait the
    // parser builds the activation type of this method.
    getterSignature.flags = abcgen::MethodFlag::NeedActivation;
    b.getter = w.addMethod(getterSignature);
    const uint32_t instanceInitB = w.addMethod({});
    const uint32_t classInitB = w.addMethod({});
    b.run = w.addMethod({});
    const uint32_t instanceInitC = w.addMethod({});
    const uint32_t classInitC = w.addMethod({});
    b.go = w.addMethod({});
    b.act = w.addMethod({});
    b.scriptInit = w.addMethod({});
    const uint32_t meta = w.addMetadata("Meta", {{"k", "v"}});

    InstanceInfo a;
    a.name = b.nameA;
    a.flags = abcgen::InstanceFlag::Sealed;
    a.protectedNamespace = prot;
    a.initializer = b.instanceInitA;
    a.traits.push_back(Trait::slot(nameX, 0, minusOne));
    Trait value = Trait::getter(b.nameValue, b.getter, abcgen::TraitAttribute::Final);
    value.metadata = {meta};
    a.traits.push_back(value);
    abcgen::ClassInfo staticsA;
    staticsA.initializer = classInitA;
    staticsA.traits.push_back(Trait::constant(w.qname(pkg, "MAX"), 0, allBits));
    staticsA.traits.push_back(Trait::slot(w.qname(pkg, "y"), 0, one));
    const uint32_t classA = w.addClass(a, staticsA);

    // The initializer and run get no body: an interface method with a body is refused with error
    // 1122.
    InstanceInfo interfaceB;
    interfaceB.name = nameB;
    interfaceB.flags = abcgen::InstanceFlag::Interface;
    interfaceB.initializer = instanceInitB;
    interfaceB.traits.push_back(Trait::method(nameRun, b.run));
    const uint32_t classB = w.addClass(interfaceB, {classInitB, {}});

    // C names A as its base, so it has to be added after A; a base that comes later in the block
    // is not found. C has no run of its own, and the block parses all the same.
    InstanceInfo c;
    c.name = nameC;
    c.superName = b.nameA;
    c.interfaces = {nameB};
    c.initializer = instanceInitC;
    c.traits.push_back(Trait::method(b.nameGo, b.go));
    const uint32_t classC = w.addClass(c, {classInitC, {}});

    InstanceInfo d;
    d.name = w.qname(pkg, "D");
    d.initializer = w.addMethod({});
    d.traits.push_back(Trait::method(w.qname(pkg, "act"), b.act));
    const uint32_t classD = w.addClass(d, {w.addMethod({}), {}});

    // The four class traits let the classes be found by name through this script. As traits they
    // are numbers 7 to 10, after the seven traits of the instances and statics, which is how the
    // fault table addresses them.
    w.addScript({b.scriptInit,
                 {Trait::classTrait(b.nameA, classA), Trait::classTrait(nameB, classB),
                  Trait::classTrait(nameC, classC), Trait::classTrait(d.name, classD)}});

    abcgen::MethodBody scriptBody;
    scriptBody.method = b.scriptInit;
    scriptBody.maxStack = 2;
    scriptBody.localCount = 1;
    scriptBody.initScopeDepth = 1;
    scriptBody.maxScopeDepth = 2;
    scriptBody.code = {0xD0, 0x30, 0x47};
    // The handler covers offsets 0 to 1 and jumps to 2, the last of the three code bytes, so its
    // offsets are within the code. Its presence also makes the parser mark this body.
    scriptBody.exceptions.push_back({0, 1, 2, b.nameA, nameX});
    w.addBody(scriptBody);
    abcgen::MethodBody getterBody;
    getterBody.method = b.getter;
    getterBody.maxStack = 1;
    getterBody.localCount = 1;
    getterBody.maxScopeDepth = 1;
    getterBody.code = {0x47};
    getterBody.traits.push_back(Trait::slot(nameX, 0));
    w.addBody(getterBody);
    abcgen::MethodBody goBody;
    goBody.method = b.go;
    goBody.maxStack = 1;
    goBody.localCount = 1;
    goBody.maxScopeDepth = 1;
    goBody.code = {0x47};
    w.addBody(goBody);
    // The body for act differs from the one for go in its method alone. In the test of compiled
    // methods, go gets a table entry and act does not, so the two show both outcomes for the same
    // code.
    goBody.method = b.act;
    w.addBody(goBody);
    return b;
}

// Two ways into the parser: decode is for blocks that should parse and returns the pool, while
// errorOf and failureOf turn the raised error into a value to compare. Blocks of a movie go
// through raisedWithoutNatives, as passing no natives changes what the parser accepts.
class AbcParserTest : public PoolTest {
protected:
    // Blocks are kept for the fixture's lifetime: pools borrow their bytes.
    const std::vector<uint8_t>& keepBytes(std::vector<uint8_t> bytes) {
        m_bytes.push_back(std::move(bytes));
        return m_bytes.back();
    }
    CodeBuffer* codeOf(const std::vector<uint8_t>& bytes) {
        return keep(new (gc) CodeBuffer(bytes.data(), bytes.size()));
    }

    // A block that declares natives is a builtin block; a native row stands for every
    // method, so that methods flagged native are bound.
    PoolObject* decode(const std::vector<uint8_t>& bytes, bool builtin = false, int32_t apiVersion = 0,
                       const char* const* versionedURIs = nullptr) {
        // The argument is often a temporary, such as the result of writer.bytes(), so it is stored
        // first and the parser is given the stored copy.
        const std::vector<uint8_t>& kept = keepBytes(bytes);
        // The 64 rows are more than the methods of the blocks decoded this way, so a native method
        // finds its row at whatever index it has. With 0 rows the block is not builtin, but the
        // natives object is still passed, because without one a full block is refused as a
        // movie's.
        const uint32_t methodCount = builtin ? 64 : 0;
        BlockNatives natives(core, versionedURIs, nullptr, methodCount, builtin ? 8 : 0);
        if (builtin) natives.fillMethods(nativeRows(methodCount).data());
        return keep(AbcParser::decodeAbc(core, codeOf(kept), toplevel, nullptr, &natives, apiVersion));
    }
    PoolObject* decode(const AbcWriter& writer, bool builtin = false, int32_t apiVersion = 0) {
        return decode(writer.bytes(), builtin, apiVersion);
    }

    // The error the block raises; 0 when it parses.
    int32_t errorOf(const std::vector<uint8_t>& bytes, bool builtin = false) {
        return failureOf(bytes, builtin).errorId;
    }
    // The exception frame is set up before the try block, and beginCatch runs before the current
    // exception is read. A block that parses gives an empty result with error number 0. The
    // expectation on the class id holds for every caller, so the fault tables also show that their
    // errors are verify errors.
    Raised failureOf(const std::vector<uint8_t>& bytes, bool builtin = false) {
        ExceptionFrame frame(core);
        try {
            decode(bytes, builtin);
            return {};
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            const Atom atom = core->currentException->atom;
            // The cast below is unchecked, so anything thrown that is not an object is turned away
            // here. The -1 it returns matches no expected error number, and the test fails with a
            // plain mismatch.
            if (!isObjectAtom(atom)) return {-1, -1, ""};
            auto* error = static_cast<TestError*>(atomObject(atom));
            EXPECT_EQ(error->classId, Toplevel::kVerifyErrorClass);
            return {error->classId, error->errorId, textOf(error->message)};
        }
    }

    // Raised errors of a decode without natives (a movie's block).
    Raised raisedWithoutNatives(const std::vector<uint8_t>& bytes) {
        const std::vector<uint8_t>& kept = keepBytes(bytes);
        return raised([&] { AbcParser::decodeAbc(core, codeOf(kept), toplevel, nullptr, nullptr, 0); });
    }

    // A row for each method index below `count`, then the end row.
    static std::vector<NativeMethodEntry> nativeRows(uint32_t count) {
        std::vector<NativeMethodEntry> rows;
        // The fourth field is the method index. The function pointers are null since these rows
        // only have to exist for binding; the methods are never called.
        for (uint32_t i = 0; i < count; ++i) rows.push_back({nullptr, 0, nullptr, int32_t(i), 0});
        // Index -1 marks the end of the table. The rows are handed over as a bare pointer, so the
        // end row is what stops the reading.
        rows.push_back({nullptr, 0, nullptr, -1, 0});
        return rows;
    }

    MethodInfo* method(PoolObject* pool, uint32_t index) { return pool->methods.get(index); }

private:
    // A deque, because push_back leaves references to its elements valid. keepBytes hands out such
    // references, and a vector of vectors could move its elements when it grows.
    std::deque<std::vector<uint8_t>> m_bytes;
};

// ----------------------------------------------------------------- a sound block

TEST_F(AbcParserTest, SoundBlockFillsEveryPool) {
    SoundBlock b = soundBlock();
    const AbcWriter& w = b.writer;
    PoolObject* pool = decode(w);
    // This count and those after it are compared with the writer's own, so the test stays right
    // when the sound block gains an entry.
    EXPECT_EQ(pool->intCount, w.intCount());
    EXPECT_EQ(pool->uintCount, w.uintCount());
    EXPECT_EQ(pool->doubleCount, w.doubleCount());
    EXPECT_EQ(pool->stringCount, w.stringCount());
    EXPECT_EQ(pool->namespaceCount, w.namespaceCount());
    EXPECT_EQ(pool->namespaceSetCount, w.namespaceSetCount());
    EXPECT_EQ(pool->multinameCount(), w.multinameCount());
    EXPECT_EQ(pool->methods.length(), w.methodCount());
    EXPECT_EQ(pool->metadataCount, w.metadataCount());
    EXPECT_EQ(pool->intConstants.get(1), -1);
    EXPECT_EQ(pool->uintConstants.get(1), 0xFFFFFFFFu);
    EXPECT_EQ(*pool->doubleConstants.get(1), 1.0);
    // Index 0 of the double pool has no entry in the block; the parser gives it NaN.
    EXPECT_TRUE(std::isnan(*pool->doubleConstants.get(0)));
    // The major version is in the upper half and the minor one in the lower: 0x2E is 46 and 0x10
    // is 16.
    EXPECT_EQ(pool->version, 0x002E0010u);
    EXPECT_FALSE(pool->isBuiltin);
    // Strings stay in the block until used.
    EXPECT_EQ(text(pool->getString(1)), "");
    EXPECT_EQ(text(pool->getString(2)), "A");
}

TEST_F(AbcParserTest, SoundBlockBuildsTypesAndBindsMethods) {
    SoundBlock b = soundBlock();
    PoolObject* pool = decode(b.writer);
    // Classes A, B, C and D in the order they were added. The check is fatal because the lines
    // below take entries 0 to 2.
    ASSERT_EQ(pool->classTraits.length(), 4u);
    Traits* classA = pool->classTraits.get(0);
    // The pool lists the types of the class objects; the type of the instances hangs off each of
    // them. That is why the entry for A is itself named "A$" and its instance type "A".
    Traits* a = classA->instanceTraits();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(text(a->name()), "A");
    EXPECT_EQ(text(classA->name()), "A$");
    EXPECT_EQ(classA->role(), Traits::kClassRole);
    EXPECT_TRUE(classA->isDynamic());
    EXPECT_TRUE(classA->isFinal());
    EXPECT_FALSE(a->isDynamic()) << "sealed";
    EXPECT_EQ(a->role(), Traits::kInstanceRole);
    EXPECT_EQ(a->instanceSize(), 32);
    ASSERT_NE(a->protectedNamespace(), nullptr);
    EXPECT_EQ(a->protectedNamespace()->getKind(), Namespace::kProtected);
    EXPECT_EQ(a->init(), method(pool, b.instanceInitA));
    // The link goes both ways: the type knows its initializer and the method knows its type. The
    // initializer flag, however, belongs to class and script initializers alone, so the two
    // expectations that follow differ.
    EXPECT_EQ(method(pool, b.instanceInitA)->declaringTraits(), a);
    EXPECT_FALSE(method(pool, b.instanceInitA)->hasFlag(MethodInfo::kClassOrScriptInitializer));
    EXPECT_TRUE(classA->init()->hasFlag(MethodInfo::kClassOrScriptInitializer));

    Traits* interfaceB = pool->classTraits.get(1)->instanceTraits();
    EXPECT_EQ(interfaceB->role(), Traits::kInterfaceRole);
    EXPECT_EQ(method(pool, b.run)->declaringTraits(), interfaceB);
    Traits* c = pool->classTraits.get(2)->instanceTraits();
    // The base is written in the block as a name; the parser has to resolve it to the very type
    // object it made for A, not an equal one.
    EXPECT_EQ(c->base(), a);
    EXPECT_TRUE(c->isDynamic());
    EXPECT_EQ(method(pool, b.go)->declaringTraits(), c);

    MethodInfo* getter = method(pool, b.getter);
    EXPECT_TRUE(getter->isGetter());
    EXPECT_TRUE(getter->hasFlag(MethodInfo::kFinal));
    EXPECT_EQ(getter->declaringTraits(), a);
    // A method that takes its name from a trait stores the trait's multiname index negated. The
    // cast comes before the minus sign because negating the unsigned index would wrap around.
    EXPECT_EQ(pool->methodNameEntries.get(b.getter), -int32_t(b.nameValue));

    ASSERT_EQ(pool->scriptTraits.length(), 1u);
    Traits* script = pool->scriptTraits.get(0);
    EXPECT_EQ(text(script->name()), "global");
    EXPECT_EQ(script->role(), Traits::kScriptRole);
    EXPECT_EQ(script->base(), objectType);
    EXPECT_TRUE(script->isDynamic());
    EXPECT_EQ(script->init(), method(pool, b.scriptInit));
    EXPECT_TRUE(script->init()->hasFlag(MethodInfo::kClassOrScriptInitializer));
    // The script's definitions are found by name.
    EXPECT_EQ(pool->namedScripts->get(a->name(), a->ns()), method(pool, b.scriptInit));
    EXPECT_EQ(pool->namedTraits->get(a->name(), a->ns()), a);
}

TEST_F(AbcParserTest, BodiesAreLocatedAndActivationsBuilt) {
    SoundBlock b = soundBlock();
    PoolObject* pool = decode(b.writer);
    MethodInfo* scriptInit = method(pool, b.scriptInit);
    ASSERT_NE(scriptInit->bodyPos(), nullptr);
    // The body position is at the max stack field: 2, 1, 1, 2, then the code length 3.
    const uint8_t* body = scriptInit->bodyPos();
    EXPECT_EQ(std::vector<uint8_t>(body, body + 5), (std::vector<uint8_t>{2, 1, 1, 2, 3}));
    EXPECT_TRUE(scriptInit->hasFlag(MethodInfo::kBodyMarked)) << "has a handler";
    // The fixture has a debugger attached, which keeps what it knows of each body.
    ASSERT_NE(scriptInit->getMethodDebugInfo(), nullptr);
    EXPECT_EQ(scriptInit->localCount(), 1);
    // The difference between the two depths of the body: maximum 2 less initial 1. The maximum
    // alone would be 2.
    EXPECT_EQ(scriptInit->scopeCount(), 1);
    EXPECT_EQ(scriptInit->getMethodDebugInfo()->codeSize(), 3);
    // This body has no traits of its own, so no activation type is made, in contrast to the getter
    // checked next.
    EXPECT_EQ(scriptInit->activationTraits(), nullptr);
    MethodInfo* getter = method(pool, b.getter);
    ASSERT_NE(getter->activationTraits(), nullptr);
    EXPECT_EQ(getter->activationTraits()->role(), Traits::kActivationRole);
    EXPECT_FALSE(getter->hasFlag(MethodInfo::kBodyMarked));
    EXPECT_EQ(method(pool, b.run)->bodyPos(), nullptr);
}

TEST_F(AbcParserTest, MethodNumbersOfOneCoreNeverRepeat) {
    SoundBlock b = soundBlock();
    PoolObject* first = decode(b.writer);
    PoolObject* second = decode(b.writer);
    ASSERT_GE(first->methodNumberBase, 0);
    // The block has thirteen methods, so if the first pool starts at n the second starts at n +
    // 13, although both come from the same bytes. Numbers are given per parse, not per block.
    EXPECT_EQ(second->methodNumberBase, first->methodNumberBase + int32_t(first->methods.length()));
}

// ----------------------------------------------------------------- one fault per row

TEST_F(AbcParserTest, EachBrokenRuleRaisesItsError) {
    SoundBlock b = soundBlock();
    // Needed for the row that cuts off just the last byte, so that the row follows the block when
    // its size changes.
    const uint32_t length = uint32_t(b.writer.bytes().size());
    auto section = [](AbcSection s) { return uint32_t(s); };
    // One row is one fault that the writer puts into an otherwise sound copy of the block. What
    // the number in the fault switch means depends on the fault: a byte length, a section, a pool
    // index, or the position of a trait, a trait list or a body.
    struct Case {
        const char* what;
        AbcFaultSwitch fault;
        int32_t errorId;
    };
    // Traits are counted through the whole block: 0 is x of class A, 1 its getter with metadata, 7
    // the first class trait of the script and 11 the getter's activation slot. Trait lists are
    // counted likewise: four instances, four classes, the script and the script's body take 0 to
    // 9, so 10 is the list in the getter's body.
    const std::vector<Case> cases = {
        {"version", {AbcFault::UnacceptedVersion}, 1042},
        {"no version word", {AbcFault::TruncatedAt, 3}, 1107},
        {"cut in the strings", {AbcFault::TruncatedAt, 30}, 1107},
        {"cut before the last byte", {AbcFault::TruncatedAt, length - 1}, 1107},
        {"int count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::IntPool)}, 1107},
        {"uint count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::UIntPool)}, 1107},
        {"double count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::DoublePool)}, 1107},
        {"string count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::StringPool)}, 1107},
        {"namespace count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::NamespacePool)}, 1107},
        {"set count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::NamespaceSetPool)}, 1107},
        {"multiname count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::MultinamePool)}, 1107},
        {"method count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Methods)}, 1107},
        {"metadata count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Metadata)}, 1107},
        {"class count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Classes)}, 1107},
        {"script count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::Scripts)}, 1107},
        {"body count", {AbcFault::CountExceedsBytesLeft, section(AbcSection::MethodBodies)}, 1107},
        {"set size", {AbcFault::SetSizeExceedsBytesLeft, 1}, 1107},
        {"instance trait count", {AbcFault::TraitCountExceedsBytesLeft, 0}, 1107},
        {"activation trait count", {AbcFault::TraitCountExceedsBytesLeft, 10}, 1107},
        {"namespace kind", {AbcFault::NamespaceKindUnknown, 2}, 1033},
        {"namespace URI", {AbcFault::NamespaceUriPastStringPool, 1}, 1032},
        {"set member 0", {AbcFault::NamespaceSetMemberZero, 1}, 1080},
        {"set member past pool", {AbcFault::NamespaceSetMemberPastPool, 1}, 1032},
        {"multiname kind", {AbcFault::MultinameKindUnknown, b.nameM}, 1033},
        {"QName name", {AbcFault::MultinameNamePastStringPool, b.nameA}, 1032},
        {"Multiname name", {AbcFault::MultinameNamePastStringPool, b.nameM}, 1032},
        {"QName namespace", {AbcFault::MultinameNamespacePastPool, b.nameA}, 1032},
        {"Multiname set", {AbcFault::MultinameSetPastPool, b.nameM}, 1032},
        {"TypeName base is a TypeName", {AbcFault::TypeNameBaseIsTypeName, b.vectorOfA}, 1107},
        {"TypeName base past pool", {AbcFault::TypeNameBasePastPool, b.vectorOfA}, 1032},
        {"TypeName parameter count", {AbcFault::TypeNameParameterCount, b.vectorOfA}, 1107},
        {"TypeName parameter past pool", {AbcFault::TypeNameParameterPastPool, b.vectorOfA}, 1032},
        {"TypeName parameter cycle", {AbcFault::TypeNameParameterCycle, b.vectorOfA}, 1107},
        {"oversized index", {AbcFault::OversizedIndex, 0}, 1107},
        {"native without row", {AbcFault::NativeMethodWithoutRow, 1}, 1079},
        {"optional count 0", {AbcFault::OptionalCountZero, b.instanceInitA}, 1107},
        {"optional count above params", {AbcFault::OptionalCountAboveParams, b.instanceInitA}, 1107},
        {"metadata name", {AbcFault::MetadataNamePastStringPool, 0}, 1032},
        {"instance name", {AbcFault::InstanceNamePastMultinamePool, 0}, 1032},
        {"interface count", {AbcFault::InterfaceCountOversized, 0}, 1107},
        {"initializer bound twice", {AbcFault::InitializerBoundTwice, 0}, 1071},
        {"script initializer", {AbcFault::ScriptInitializerPastMethods, 0}, 1027},
        {"interface with a body", {AbcFault::InterfaceWithMethodBody, 3}, 1122},
        {"trait kind", {AbcFault::TraitKindUnsupported, 0}, 1045},
        {"trait kind in a body", {AbcFault::TraitKindUnsupported, 11}, 1045},
        {"trait name", {AbcFault::TraitNameNotQualified, 0}, 1033},
        {"trait metadata", {AbcFault::TraitMetadataPastCount, 1}, 1107},
        {"class trait", {AbcFault::ClassTraitPastClassCount, 7}, 1060},
        {"body for native method", {AbcFault::BodyForNativeMethod, 0}, 1079},
        {"duplicate body", {AbcFault::DuplicateMethodBody, 0}, 1121},
        {"handler variable", {AbcFault::ExceptionVariablePastPool, 0}, 1032},
    };
    // Fatal, because the rows prove nothing unless the unbroken block parses: otherwise an error
    // could come from the block itself and not from the fault.
    ASSERT_EQ(errorOf(b.writer.bytes()), 0);
    // The messages carry their arguments.
    const std::pair<AbcFaultSwitch, std::string> messages[] = {
        {{AbcFault::ClassTraitPastClassCount, 7}, "ClassInfo 4 exceeds class_count=4."},
        {{AbcFault::MultinameNamePastStringPool, b.nameA},
         "Cpool index " + std::to_string(b.writer.stringCount()) + " is out of range " +
             std::to_string(b.writer.stringCount()) + "."},
        {{AbcFault::ScriptInitializerPastMethods, 0},
         "Method_info " + std::to_string(b.writer.methodCount()) +
             " exceeds method_count=" + std::to_string(b.writer.methodCount()) + "."},
        {{AbcFault::TraitKindUnsupported, 0}, "Unsupported traits kind=7."},
    };
    // Looks for the text anywhere in the message, so words before or after it do no harm. The
    // index and the limit in the first three are equal, such as 4 and 4: the fault is the first
    // index past the end, which a check written with > in place of >= would let through.
    for (const auto& [fault, message] : messages) {
        const Raised error = failureOf(b.writer.bytes(fault));
        EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> faulty;
        // The writer may throw when it cannot make the fault. That is reported under the row's
        // name and the loop goes on. The parse stays outside the try block, so an exception from
        // the parser is not mistaken for a problem of the writer.
        try {
            faulty = b.writer.bytes(c.fault);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        EXPECT_EQ(errorOf(faulty), c.errorId) << c.what;
    }
}

TEST_F(AbcParserTest, NestedTypeNamesMustEnd) {
    AbcWriter w;
    const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    const uint32_t vector = w.qname(pkg, "Vector");
    const uint32_t element = w.qname(pkg, "A");
    const uint32_t inner = w.typeName(vector, element);
    const uint32_t middle = w.typeName(vector, inner);
    // Three vector types, one inside the other: outer has middle as its parameter, middle has
    // inner, and inner has A. They first have to parse as they are, so that the error below comes
    // from the cycle and not from the nesting.
    const uint32_t outer = w.typeName(vector, middle);
    w.addScript({w.addMethod({}), {}});
    std::vector<uint8_t> bytes = w.bytes();
    EXPECT_EQ(errorOf(bytes), 0) << "Vector.<Vector.<Vector.<A>>>";
    // Point the innermost parameter at the outermost: a cycle through three entries.
    const uint8_t innerEntry[] = {0x1D, uint8_t(vector), 0x01, uint8_t(element)};
    // Finds inner by its four bytes: kind, base, parameter count 1 and parameter. That works
    // because the indices of this small block are below 128 and take one byte. Only inner has A as
    // its parameter, so the bytes do not match middle or outer.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(innerEntry), std::end(innerEntry));
    ASSERT_NE(at, bytes.end());
    // Overwrites the parameter in place, one byte for one byte, so that lengths and later
    // positions in the block stay as they were.
    at[3] = uint8_t(outer);
    EXPECT_EQ(errorOf(bytes), 1107);
}

TEST_F(AbcParserTest, AClassExtendingAVectorTypeNestedTooDeepIsCorrupt) {
    // Vector.<Vector.<...A...>> nested `depth` times, the base of a class.
    auto nested = [](uint32_t depth) {
        AbcWriter w;
        const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
        const uint32_t vector = w.qname(pkg, "Vector");
        uint32_t type = w.qname(pkg, "A");
        // Each round wraps the type of the round before, so a depth of 1 is Vector.<A> and the
        // last index made is the outermost type, which becomes the base of C.
        for (uint32_t level = 0; level < depth; ++level) type = w.typeName(vector, type);
        InstanceInfo instance;
        instance.name = w.qname(pkg, "C");
        instance.superName = type;
        instance.initializer = w.addMethod({});
        w.addClass(instance, {w.addMethod({}), {}});
        w.addScript({w.addMethod({}), {}});
        return w.bytes();
    };
    // A hundred levels get as far as looking the base up.
    EXPECT_EQ(errorOf(nested(100)), 1014);
    // 101 is the first depth past the limit, next to the 100 that still passes it. 100000 shows
    // that the limit is applied before such nesting can use up the stack.
    for (uint32_t depth : {101u, 100000u}) EXPECT_EQ(errorOf(nested(depth)), 1107) << depth;
}

// Defaults are checked against their types when signatures and slots are built, not
// while the block is read.
TEST_F(AbcParserTest, DefaultsAreNotCheckedWhileParsing) {
    SoundBlock b = soundBlock();
    // The first two faults go into the optionals of A's initializer, the one method of the block
    // that has any. The third goes into trait 0, the slot x with its default -1.
    for (AbcFaultSwitch fault : {AbcFaultSwitch{AbcFault::DefaultKindIllegal, b.instanceInitA},
                                 AbcFaultSwitch{AbcFault::DefaultIndexPastPool, b.instanceInitA},
                                 AbcFaultSwitch{AbcFault::SlotDefaultKindIllegal, 0}})
        EXPECT_EQ(errorOf(b.writer.bytes(fault)), 0) << int(fault.fault);
}

TEST_F(AbcParserTest, EveryCutOfTheBlockIsCorrupt) {
    // Tries each shorter length from 0 up to one byte less than the whole, so the cuts fall inside
    // counts, entries and code alike. The answer has to be the same error for all of them; a cut
    // must not pass for a smaller complete block.
    const std::vector<uint8_t> whole = soundBlock().writer.bytes();
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(errorOf(std::vector<uint8_t>(whole.begin(), whole.begin() + length)), 1107) << length;
}

// Refusals that need a block of their own.
TEST_F(AbcParserTest, TypesAreRefusedAtLoadTime) {
    // A row adds just its own types. The loop below makes the block and its public namespace
    // before the call and adds an empty script after it.
    struct Case {
        const char* what;
        int32_t errorId;
        std::function<void(AbcWriter&, uint32_t pkg)> build;
    };
    // Adds a class with empty initializers. The base and the interfaces are multiname indices, so
    // a row can name a type that comes later or does not exist; 0 means no base.
    auto type = [](AbcWriter& w, uint32_t pkg, const char* name, uint32_t base, uint8_t flags,
                   std::vector<uint32_t> interfaces = {}) {
        InstanceInfo instance;
        instance.name = w.qname(pkg, name);
        instance.superName = base;
        instance.flags = flags;
        instance.interfaces = std::move(interfaces);
        instance.initializer = w.addMethod({});
        return w.addClass(instance, {w.addMethod({}), {}});
    };
    const std::vector<Case> cases = {
        {"a final base", 1103,
         [&](AbcWriter& w, uint32_t pkg) {
             type(w, pkg, "F", 0, abcgen::InstanceFlag::Final);
             type(w, pkg, "G", w.qname(pkg, "F"), 0);
         }},
        {"an interface as base", 1110,
         [&](AbcWriter& w, uint32_t pkg) {
             type(w, pkg, "I", 0, abcgen::InstanceFlag::Interface);
             type(w, pkg, "J", w.qname(pkg, "I"), 0);
         }},
        {"a class as interface", 1111,
         [&](AbcWriter& w, uint32_t pkg) {
             type(w, pkg, "K", 0, 0);
             type(w, pkg, "L", 0, 0, {w.qname(pkg, "K")});
         }},
        {"an unknown base", 1014,
         [&](AbcWriter& w, uint32_t pkg) { type(w, pkg, "M", w.qname(pkg, "Nowhere"), 0); }},
        {"a base defined later", 1014,
         [&](AbcWriter& w, uint32_t pkg) {
             // O does exist, but only after N. Bases are looked up among the classes read so far,
             // so the result is the same error as for a name that is defined nowhere.
             type(w, pkg, "N", w.qname(pkg, "O"), 0);
             type(w, pkg, "O", 0, 0);
         }},
        {"a class trait before its class", 1059,
         [&](AbcWriter& w, uint32_t pkg) {
             // Built by hand because the helper makes classes without static traits. The trait
             // refers to class 1, which is within the class count of 2 but has not been read yet,
             // hence 1059; an index past the count gives 1060 in the fault table.
             InstanceInfo instance;
             instance.name = w.qname(pkg, "P");
             instance.initializer = w.addMethod({});
             abcgen::ClassInfo statics{w.addMethod({}), {Trait::classTrait(w.qname(pkg, "Q"), 1)}};
             w.addClass(instance, statics);
             type(w, pkg, "Q", 0, 0);
         }},
    };
    for (const Case& c : cases) {
        AbcWriter w;
        const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
        c.build(w, pkg);
        w.addScript({w.addMethod({}), {}});
        EXPECT_EQ(errorOf(w.bytes()), c.errorId) << c.what;
    }
}

TEST_F(AbcParserTest, AFinalBaseIsNamedInTheParseDump) {
    AbcWriter w;
    const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    InstanceInfo f;
    f.name = w.qname(pkg, "F");
    f.flags = abcgen::InstanceFlag::Final;
    f.initializer = w.addMethod({});
    w.addClass(f, {w.addMethod({}), {}});
    InstanceInfo g;
    g.name = w.qname(pkg, "G");
    g.superName = w.qname(pkg, "F");
    g.initializer = w.addMethod({});
    w.addClass(g, {w.addMethod({}), {}});
    // The flag turns the parse dump on. It and the stream belong to the core, so both are set back
    // before the test goes on; the stream writes into a local string and must not stay attached
    // after it is gone.
    core->verboseFlags = 0x40000000;
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    // The error is caught within errorOf, so the two lines that set the core back run although the
    // parse fails.
    EXPECT_EQ(errorOf(w.bytes()), 1103);
    core->setConsoleStream(nullptr);
    core->verboseFlags = 0;
    EXPECT_NE(console.find("major=46 minor=16\n"), std::string::npos) << console;
    EXPECT_NE(console.find(" can't extend final class "), std::string::npos) << console;
}

// ----------------------------------------------------------------- namespaces, metadata, natives

TEST_F(AbcParserTest, NamespacesTakeTheirApiVersions) {
    const std::string marked = std::string("quenvar.test") + "\xEE\x8A\x95";  // marker of version 1
    AbcWriter w;
    const uint32_t versioned = w.namespaceEntry(NamespaceKind::Package, "quenvar.test");
    const uint32_t markedPublic = w.namespaceEntry(NamespaceKind::Package, marked);
    const uint32_t plain = w.namespaceEntry(NamespaceKind::Namespace, "plain");
    const uint32_t markedInternal = w.namespaceEntry(NamespaceKind::PackageInternal, marked);
    // Two private namespaces with the same text, to show below that they stay distinct.
    const uint32_t private1 = w.privateNamespace("A");
    const uint32_t private2 = w.privateNamespace("A");
    w.addScript({w.addMethod({}), {}});
    // Names the one URI whose unmarked public namespace gets a version rank in the builtin block.
    // "plain" is not in the list and keeps rank 0.
    static const char* const kVersionedURIs[] = {"quenvar.test", nullptr};

    // The same bytes are read twice in one core, first as a builtin block with the list of URIs,
    // then as loaded content of version 5 without a list of its own. The differences in the table
    // below come from this alone.
    PoolObject* builtin = decode(w.bytes(), true, 0, kVersionedURIs);
    PoolObject* loaded = decode(w.bytes(), false, 5);
    struct Case {
        PoolObject* pool;
        uint32_t index;
        const char* uri;
        Namespace::Kind kind;
        int32_t rank;
    };
    // In the builtin block a marked public name keeps the version of its mark, and an unmarked one
    // ranks as the latest. In loaded content the version of the content decides for public names,
    // mark or not, so both get 6. The package-internal name keeps its rank of 1 in either pool,
    // and the mark is cut from the URI throughout.
    const Case cases[] = {
        {builtin, versioned, "quenvar.test", Namespace::kPublic, AvmCore::kLatestApiVersion},
        {builtin, markedPublic, "quenvar.test", Namespace::kPublic, 1},
        {builtin, plain, "plain", Namespace::kPublic, 0},
        {builtin, markedInternal, "quenvar.test", Namespace::kPackageInternal, 1},
        // Version 5, the version of the loaded pool, ranks as 6 in the first series.
        {loaded, versioned, "quenvar.test", Namespace::kPublic, 6},
        {loaded, markedPublic, "quenvar.test", Namespace::kPublic, 6},
        {loaded, markedInternal, "quenvar.test", Namespace::kPackageInternal, 1},
        {loaded, private1, "A", Namespace::kPrivate, 0},
    };
    for (const Case& c : cases) {
        Namespace* ns = c.pool->namespaceAt(c.index);
        EXPECT_EQ(text(ns->getURI()), c.uri) << c.index;
        EXPECT_EQ(ns->getKind(), c.kind) << c.index;
        EXPECT_EQ(ns->getApiVersionRank(), c.rank) << c.index;
    }
    // Interned namespaces are shared; a private one equals only itself.
    PoolObject* again = decode(w.bytes(), false, 5);
    // Compares pointers: a third parse finds the very same object for a name that is shared, while
    // its private namespace is a new object even though the bytes are identical.
    EXPECT_EQ(again->namespaceAt(plain), loaded->namespaceAt(plain));
    EXPECT_NE(again->namespaceAt(private1), loaded->namespaceAt(private1));
    EXPECT_NE(loaded->namespaceAt(private1), loaded->namespaceAt(private2));
    EXPECT_TRUE(loaded->namespaceAt(private1)->isPrivateToBlock());
}

// A core of the second series, where a version only the first series shows ranks as
// the latest one.
class AbcParserSecondSeriesTest : public AbcParserTest {
protected:
    AvmCore* makeCore(Zunder::GC* collector) override { return new AvmCore(collector, 1); }
};

TEST_F(AbcParserSecondSeriesTest, ADefinitionOfTheOtherSeriesStaysHiddenFromEarlierContent) {
    AbcWriter w;
    // Version 1 belongs to the first series only, version 2 to both.
    const uint32_t firstSeriesOnly = w.namespaceEntry(NamespaceKind::Package, "quenvar.test\xEE\x8A\x95");
    const uint32_t bothSeries = w.namespaceEntry(NamespaceKind::Package, "quenvar.test\xEE\x8A\x96");
    w.addScript({w.addMethod({}), {}});
    static const char* const kVersionedURIs[] = {"quenvar.test", nullptr};
    PoolObject* builtin = decode(w.bytes(), true, 0, kVersionedURIs);
    Namespace* hidden = builtin->namespaceAt(firstSeriesOnly);
    Namespace* shown = builtin->namespaceAt(bothSeries);
    // This is what hides the definition: with the latest rank it is out of reach for content of an
    // earlier version. A rank of 0 or 1 would have shown it to content of version 2.
    EXPECT_EQ(hidden->getApiVersionRank(), AvmCore::kLatestApiVersion);
    EXPECT_EQ(shown->getApiVersionRank(), 2);

    // Stores one name under each namespace, with the values 1 and 2, so that the lookups below
    // test what the ranks do and not only the numbers.
    NameBindingTable* names = keep(NameBindingTable::create(gc, 4));
    String* early = core->internStringLatin1("early");
    String* later = core->internStringLatin1("later");
    names->add(early, shown, 1);
    names->add(later, hidden, 2);
    // Content of version 2 looks the names up in its own public namespace of the URI.
    Namespace* contentNamespace = core->getVersionedNamespace(shown, core->rankOf(2));
    EXPECT_EQ(names->get(early, contentNamespace), 1u);
    EXPECT_EQ(names->get(later, contentNamespace), NameBindingTable::kNoValue);
    // The same lookup with a namespace of the latest rank finds the value 2. So the miss above
    // comes from the rank and not from a name that was never stored.
    EXPECT_EQ(names->get(later, core->getVersionedNamespace(shown, core->rankOf(AvmCore::kLatestApiVersion))),
              2u);
}

TEST_F(AbcParserTest, ExecPolicyGivesCanonicalOsrThresholds) {
    struct Case {
        const char* value;
        int32_t errorId;
        uint32_t threshold;
    };
    // Only the plain decimal form is accepted: no leading zero, no sign, no other characters and
    // not the empty text. The largest value allowed is 4294967294; one more is refused, and so is
    // a number of eleven digits, which does not fit 32 bits.
    const Case cases[] = {
        {"0", 0, 0},      {"12", 0, 12},           {"4294967294", 0, 4294967294u},
        {"012", 1107, 0}, {"4294967295", 1107, 0}, {"", 1107, 0},
        {"-1", 1107, 0},  {"1x", 1107, 0},         {"12345678901", 1107, 0},
    };
    for (const Case& c : cases) {
        AbcWriter w;
        const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
        const uint32_t policy = w.addMetadata("ExecPolicy", {{"OSR", c.value}});
        const uint32_t dxns = w.addMetadata("NeedsDxns", {});
        // Two methods with one kind of metadata each, so that the checks at the end can show that
        // neither setting spills over to the other method.
        const uint32_t looping = w.addMethod({});
        const uint32_t scoped = w.addMethod({});
        Trait withPolicy = Trait::method(w.qname(pkg, "looping"), looping);
        withPolicy.metadata = {policy};
        Trait withDxns = Trait::method(w.qname(pkg, "scoped"), scoped);
        withDxns.metadata = {dxns};
        w.addScript({w.addMethod({}), {withPolicy, withDxns}});
        const std::vector<uint8_t> bytes = w.bytes();
        ASSERT_EQ(errorOf(bytes), c.errorId) << c.value;
        // A refused row has no pool to look at. Its error number was checked in the line above.
        if (c.errorId) continue;
        PoolObject* pool = decode(bytes);
        MethodInfo* method = pool->methods.get(looping);
        EXPECT_EQ(method->osrThreshold(), c.threshold) << c.value;
        // A threshold of 0 is valid text but leaves the flag clear, so "0" ends up the same as a
        // method without a policy.
        EXPECT_EQ(method->hasFlag(MethodInfo::kHasOsrThreshold), c.threshold != 0) << c.value;
        EXPECT_FALSE(method->hasFlag(MethodInfo::kNeedsDxns));
        EXPECT_TRUE(pool->methods.get(scoped)->hasFlag(MethodInfo::kNeedsDxns));
    }
}

namespace {
// Only the address counts: the test puts it in the method table and compares it with the method's
// direct entry. Nothing calls the function.
Atom compiledStandIn(MethodEnv*, int32_t, Atom*) {
    return kUndefinedAtom;
}
}  // namespace

TEST_F(AbcParserTest, CompiledMethodsComeFromTheRecord) {
    SoundBlock b = soundBlock();
    // The bytes, both tables and the record have static storage because the record is kept by
    // address, in the pool and in the core's map from records to pools. Locals would be gone
    // before the fixture is torn down.
    static std::vector<uint8_t> bytes;
    bytes = b.writer.bytes();
    static std::vector<const void*> table;
    static std::vector<int32_t> values;
    // One entry for each method index. Null means that the method has no compiled function and
    // keeps its bytecode; here only go gets one.
    table.assign(b.writer.methodCount(), nullptr);
    values.assign(b.writer.methodCount(), 0);
    table[b.go] = reinterpret_cast<const void*>(&compiledStandIn);
    values[b.go] = 1;
    static CompiledBlockRecord record{};
    record.abc = bytes.data();
    record.abcLength = bytes.size();
    record.methodTable = table.data();
    record.methodCount = table.size();
    record.methodValues = values.data();
    // No native rows and no native classes: what is bound here comes from the record alone.
    BlockNatives natives(core, nullptr, &record, 0, 0);
    PoolObject* pool = keep(AbcParser::decodeAbc(core, codeOf(bytes), toplevel, nullptr, &natives, 0));
    EXPECT_EQ(pool->compiledRecord, &record);
    EXPECT_EQ(core->poolForRecord(&record), pool);

    MethodInfo* compiled = pool->methods.get(b.go);
    EXPECT_TRUE(compiled->isNative());
    EXPECT_TRUE(compiled->isCompiledAheadOfTime());
    // The block does contain a body for go, but the compiled function takes its place. The method
    // act has the same kind of body and no table entry, and below it keeps its bytecode.
    EXPECT_FALSE(compiled->hasFlag(MethodInfo::kHasRunnableBody));
    EXPECT_TRUE(compiled->hasFlag(MethodInfo::kHasUnboxedNative)) << "positive per-method value";
    EXPECT_EQ(compiled->directEntry().function, reinterpret_cast<void*>(&compiledStandIn));
    MethodInfo* bytecode = pool->methods.get(b.act);
    EXPECT_FALSE(bytecode->isNative());
    EXPECT_NE(bytecode->bodyPos(), nullptr);
    // The same natives again: the record already has this core's pool.
    EXPECT_EQ(AbcParser::decodeAbc(core, codeOf(bytes), toplevel, nullptr, &natives, 0), pool);
}

TEST_F(AbcParserTest, NativeMethodsNeedTheirRows) {
    AbcWriter w;
    abcgen::MethodSignature nativeSignature;
    nativeSignature.flags = abcgen::MethodFlag::Native;
    const uint32_t native = w.addMethod(nativeSignature);
    const uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    w.addScript({w.addMethod({}), {Trait::method(w.qname(pkg, "f"), native)}});
    const std::vector<uint8_t>& bytes = keepBytes(w.bytes());

    // The first row is for the one native method, and the row with index -1 ends the table.
    const NativeMethodEntry rows[] = {{nullptr, 0, nullptr, int32_t(native), 0},
                                      {nullptr, 0, nullptr, -1, 0}};
    BlockNatives withRow(core, nullptr, nullptr, 4, 0);
    withRow.fillMethods(rows);
    PoolObject* pool = keep(AbcParser::decodeAbc(core, codeOf(bytes), toplevel, nullptr, &withRow, 0));
    // Natives that declare methods make the block a builtin one. The sound block is decoded with
    // none and is not builtin.
    EXPECT_TRUE(pool->isBuiltin);
    EXPECT_TRUE(pool->methods.get(native)->isNative());
    EXPECT_TRUE(pool->methods.get(native)->hasFlag(MethodInfo::kNativeBinding));

    // Made with the same numbers as withRow but never filled. Room for four methods is not enough;
    // a method flagged native needs a row of its own.
    BlockNatives withoutRow(core, nullptr, nullptr, 4, 0);
    const Raised error =
        raised([&] { AbcParser::decodeAbc(core, codeOf(bytes), toplevel, nullptr, &withoutRow, 0); });
    EXPECT_EQ(error.errorId, 1079);
}

TEST_F(AbcParserTest, TheParseDumpNamesEverySection) {
    SoundBlock b = soundBlock();
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    core->verboseFlags = 0x40000000;
    decode(b.writer);
    core->verboseFlags = 0;
    core->setConsoleStream(nullptr);
    // The numbers follow from the sound block. Flags 136 is 0x88: 0x08 because A's initializer has
    // optional values and 0x80 because it has parameter names. The private namespace is entry 2,
    // and the handler line repeats the offsets 0, 1 and 2 of the script's body. The lines are
    // searched for one by one, so their order in the dump is not tested.
    const std::string lines[] = {
        "major=46 minor=16\n",
        ":cpool_int[1]=int -1\n",
        ":cpool_uint[1]=uint 4294967295\n",
        ":cpool_double[1]=double 1\n",
        ":cpool_string[2]=utf8 A\n",
        ":cpool_ns[2]=private A\n",
        ":cpool_ns_set[1]=namespaceset ",
        ":cpool_mn[1]=qname ",
        "method_count=" + std::to_string(b.writer.methodCount()) + "\n",
        "        param_count=2\n",
        "        flags=136\n",
        "metadata_count=1\n    Meta(k,v)\n",
        "class_count=4\n",
        ":instance[2] ",
        " extends ",
        "        interface[0]=",
        ":class[0] ",
        "script_count=1\n",
        "bodies_count=4\n",
        " max_stack=2 local_count=1 init_scope_depth=1 max_scope_depth=2 code_length=3 exception_count=1\n",
        "            exception[0] from=0 to=1 target=2 type=",
        "        trait_count=2\n",
        "            getter name=",
        " attr=final\n",
        "            [Meta]\n",
        "            class name=",
    };
    for (const std::string& line : lines) EXPECT_NE(console.find(line), std::string::npos) << line;
}

// ----------------------------------------------------------------- versions and stubs

TEST_F(AbcParserTest, VersionWords) {
    const std::vector<uint8_t> sound = soundBlock().writer.bytes();
    std::vector<uint8_t> newer = sound;
    // The version word is little-endian with the minor version first, so byte 0 is the minor
    // version, 0x0C or 12, and byte 2 the major, 0x2F or 47. The high bytes are 0 already.
    newer[0] = 0x0C;
    newer[2] = 0x2F;
    EXPECT_EQ(errorOf(newer), 0) << "47.12";
    AbcWriter older;
    // The minor version is the first argument, as in the block: this is 45.16, as the message
    // below confirms.
    older.setVersion(16, 45);
    older.addScript({older.addMethod({}), {}});
    const Raised error = raisedWithoutNatives(older.bytes());
    EXPECT_EQ(error.errorId, 1042);
    EXPECT_NE(error.message.find("major_version=45 minor_version=16"), std::string::npos) << error.message;
    EXPECT_EQ(raisedWithoutNatives(sound).errorId, 1107) << "a movie's block must be a stub";
}

class AbcParserStubTest : public AbcParserTest {
protected:
    // A record of the sound block, registered once for the process.
    static const CompiledBlockRecord& record() {
        // Declared before the record, which points into these bytes. Both are static, so the
        // pointers hold for the rest of the process.
        static const std::vector<uint8_t> bytes = soundBlock().writer.bytes();
        static CompiledBlockRecord record = [] {
            CompiledBlockRecord made{};
            // Copies a fixed number of bytes and does not look for the end of the text. The
            // literal has 20 characters and a closing zero, so it has to grow if the identifier
            // length ever goes beyond 21.
            std::memcpy(made.identifier, "parser-stub-record-1", CompiledBlockRecord::kIdentifierLength);
            made.abc = bytes.data();
            made.abcLength = bytes.size();
            return made;
        }();
        // The comma expression turns the call into an initial value, so the registration runs once
        // however many tests ask for the record. The registry is given the address, which is why
        // the record must not be a local.
        static const bool registered = (CompiledBlockRegistry::add(&record), true);
        (void)registered;
        return record;
    }
    static std::vector<uint8_t> stubFor(const uint8_t* identifier) {
        // A stub is a version word of 0 in four bytes, followed by the identifier and nothing
        // else.
        std::vector<uint8_t> stub(4, 0);
        stub.insert(stub.end(), identifier, identifier + CompiledBlockRecord::kIdentifierLength);
        return stub;
    }
    PoolObject* decodeStub(const std::vector<uint8_t>& stub) {
        const std::vector<uint8_t>& kept = keepBytes(stub);
        return keep(AbcParser::decodeAbc(core, codeOf(kept), toplevel, nullptr, nullptr, 0));
    }
};

TEST_F(AbcParserStubTest, AStubGivesItsRecordsPoolOncePerCore) {
    const CompiledBlockRecord& named = record();
    PoolObject* pool = decodeStub(stubFor(named.identifier));
    EXPECT_EQ(pool->compiledRecord, &named);
    EXPECT_EQ(core->poolForRecord(&named), pool);
    // The pool reads from the record's block and not from the stub, which only names it.
    EXPECT_EQ(pool->firstByte, named.abc);
    const int32_t base = pool->methodNumberBase;
    // The second stub is in a buffer of its own, so the match is made by identifier and not by the
    // address of the bytes. The result is the same pool object.
    EXPECT_EQ(decodeStub(stubFor(named.identifier)), pool);
    EXPECT_EQ(pool->methodNumberBase, base) << "nothing was parsed again";
}

TEST_F(AbcParserStubTest, MalformedStubsAreCorrupt) {
    const CompiledBlockRecord& named = record();
    std::vector<uint8_t> longer = stubFor(named.identifier);
    longer.push_back(0);
    std::vector<uint8_t> unknown = stubFor(named.identifier);
    // Changes one byte of the identifier and leaves the length right, so that the failure is due
    // to the lookup of the record; the stub above fails on its length.
    unknown.back() ^= 0xFF;
    std::vector<uint8_t> versionOne = stubFor(named.identifier);
    versionOne[0] = 1;
    EXPECT_EQ(raisedWithoutNatives(longer).errorId, 1107);
    EXPECT_EQ(raisedWithoutNatives(unknown).errorId, 1107);
    // Version word 1 is no accepted word: the version test answers first.
    EXPECT_EQ(raisedWithoutNatives(versionOne).errorId, 1042);
}

// ----------------------------------------------------------------- generated blocks

class GeneratedBlockParseTest : public ScriptObjectTest {};

TEST_F(GeneratedBlockParseTest, TheBuiltinBlockParsesWithItsTablesAndFillsTheBuiltinTypes) {
    namespace B = abcblock::Builtin;
    // The core must not have its builtin types yet; otherwise the checks below could pass on types
    // that an earlier block had set. Entries are found at the type number less one.
    ASSERT_EQ(core->builtinTraits[kBuiltinTypeObject - 1], nullptr);
    BlockNatives natives(core, B::versionedURIs, &B::record, B::methodCount, B::classCount);
    // The tables have to be filled before decodeAbc, because the parser binds the native methods
    // and fails with 1079 where a row is missing.
    natives.fillMethods(B::nativeMethods);
    natives.fillClasses(B::nativeClasses);
    CodeBuffer* code = keep(new (gc) CodeBuffer(B::record.abc, size_t(B::record.abcLength)));
    // With the whole parse dump on, which names every entry of the block.
    std::string console;
    core->setConsoleStream(keep(new (gc) CapturingStream(&console)));
    core->verboseFlags = 0x40000000;
    PoolObject* pool = keep(AbcParser::decodeAbc(core, code, toplevel, nullptr, &natives, 0));
    core->verboseFlags = 0;
    core->setConsoleStream(nullptr);
    EXPECT_NE(console.find("bodies_count="), std::string::npos);
    EXPECT_TRUE(pool->isBuiltin);
    EXPECT_EQ(pool->methods.length(), B::methodCount);
    EXPECT_EQ(pool->classTraits.length(), B::classCount);
    EXPECT_EQ(pool->scriptTraits.length(), B::scriptCount);
    EXPECT_EQ(pool->metadataCount, B::metadataCount);
    Traits* object = pool->classTraits.get(B::Object::classIndex)->instanceTraits();
    EXPECT_EQ(core->builtinTraits[kBuiltinTypeObject - 1], object);
    EXPECT_EQ(object->builtinType(), kBuiltinTypeObject);
    EXPECT_EQ(pool->methods.get(B::Object::iinit)->declaringTraits(), object);
    Traits* classType = core->builtinTraits[kBuiltinTypeClass - 1];
    ASSERT_NE(classType, nullptr);
    EXPECT_EQ(textOf(classType->name()), "Class");
    EXPECT_EQ(classType->builtinType(), kBuiltinTypeClass);
    // Object's class object derives from Class, which is itself one of the types this block
    // defines. The parser therefore has to join the two within a single parse.
    EXPECT_EQ(pool->classTraits.get(B::Object::classIndex)->base(), classType);
    // Without the usual minus one, this is the entry right after XML's own, and it holds the type
    // of the Object class object rather than an instance type.
    EXPECT_EQ(core->builtinTraits[kBuiltinTypeXML], pool->classTraits.get(B::Object::classIndex))
        << "Object$";
    ASSERT_NE(core->builtinTraits[kBuiltinTypeVoid - 1], nullptr);
    EXPECT_EQ(textOf(core->builtinTraits[kBuiltinTypeVoid - 1]->name()), "void");
    ASSERT_NE(core->builtinTraits[kBuiltinTypeXML - 1], nullptr);
    EXPECT_FALSE(core->builtinTraits[kBuiltinTypeXML - 1]->isDynamic());
    // Together with the null check at the start, this shows that a single parse fills the whole
    // table and leaves no gap.
    for (int entry = 0; entry < AvmCore::kBuiltinTraitsCount; ++entry)
        EXPECT_NE(core->builtinTraits[entry], nullptr) << entry;
    // Methods without a type are the prototype functions the class initializers make.
    for (uint32_t i = 0; i < pool->classTraits.length(); ++i) {
        // Hides the outer classType, which is the Class type; inside the loop the name means the
        // class object's type at position i.
        Traits* classType = pool->classTraits.get(i);
        EXPECT_EQ(classType->init()->declaringTraits(), classType) << i;
        EXPECT_EQ(classType->instanceTraits()->init()->declaringTraits(), classType->instanceTraits()) << i;
    }
}

}  // namespace
}  // namespace Quenvar
