/*
 * Tests the block reader against two sources: a small block of known bytes, where expected values
 * are spelled out as literals, and blocks built with AbcWriter, where the indices the writer hands
 * back are compared with what the reader finds at those indices. The first tests read sound blocks
 * and check the decoded records and the printed names. The later ones damage the small block, by
 * hand at known offsets, by cutting or overwriting it byte by byte, or through the writer's fault
 * switches, and check that faults of structure end in a ReadError. FullBlock is the shared fixture
 * for the kinds the small block lacks; a test that uses it builds its own copy, so no state passes
 * between tests.
 */
#include "tests/tools/MiniAbcReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/tools/SmallBlock.h"
#include "tools/abc/AbcWriter.h"

using namespace abcgen;
using Bytes = std::vector<uint8_t>;

namespace {

using Items = std::vector<std::pair<uint32_t, uint32_t>>;

// Goes through at(), so a wrongly decoded index throws and fails the test instead of reading past
// the string pool.
std::string textOf(const abcread::Block& block, uint32_t stringIndex) {
    return block.strings.at(stringIndex);
}

}  // namespace

// Expected numbers here are literals, not values taken from the writer, so an error shared by
// writer and reader would still show. The ASSERT size checks come before the indexing that relies
// on them, since a failed ASSERT leaves the test at once.
TEST(MiniAbcReader, ReadsTheSmallBlock) {
    abcread::Block b = abcread::readBlock(test::smallBlockBytes);
    EXPECT_EQ(b.minorVersion, 16);
    EXPECT_EQ(b.majorVersion, 46);

    // A pool written with count 2 stores one value; entry 0 is supplied by the reader. The same
    // holds for the uints and doubles below.
    EXPECT_EQ(b.ints, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(b.uints, (std::vector<uint32_t>{0, 0xFFFFFFFFu}));
    ASSERT_EQ(b.doubles.size(), 2u);
    EXPECT_TRUE(std::isnan(b.doubles[0]));
    EXPECT_EQ(b.doubles[1], 1.0);
    // Index 0 is the reserved entry and index 1 an empty string really stored in the block. They
    // read alike but are separate entries, so the later names start at 2: "A" is 2, "int" is 4,
    // "k" and "v" are 8 and 9.
    EXPECT_EQ(b.strings, (std::vector<std::string>{"", "", "A", "x", "int", "m", "Vector", "Meta", "k", "v",
                                                   "MAX", "y"}));
    ASSERT_EQ(b.namespaces.size(), 4u);
    EXPECT_EQ(b.namespaces[1].kind, 0x16);
    EXPECT_EQ(b.namespaces[2].kind, 0x05);
    EXPECT_EQ(b.namespaces[3].kind, 0x18);
    EXPECT_EQ(textOf(b, b.namespaces[3].uri), "A");
    // Set 0 is the reserved empty one; set 1 lists namespaces 1 and 2.
    EXPECT_EQ(b.namespaceSets, (std::vector<std::vector<uint32_t>>{{}, {1, 2}}));

    ASSERT_EQ(b.multinames.size(), 10u);
    const abcread::Multiname& vector = b.multinames[6];
    // A TypeName, read as base entry 5 applied to parameter entry 3; the test of qualified names
    // prints this same entry as "Vector.<int>".
    EXPECT_EQ(vector.kind, 0x1D);
    EXPECT_EQ(vector.base, 5u);
    EXPECT_EQ(vector.params, (std::vector<uint32_t>{3}));
    EXPECT_EQ(b.multinames[4].nsSet, 1u);
    EXPECT_EQ(textOf(b, b.multinames[4].name), "m");

    ASSERT_EQ(b.methods.size(), 4u);
    const abcread::Method& iinit = b.methods[0];
    EXPECT_EQ(iinit.paramCount, 2u);
    EXPECT_EQ(iinit.paramTypes, (std::vector<uint32_t>{3, 0}));
    // 0x88 is 0x08 plus 0x80, so both the optional values and the parameter names follow in the
    // block. Were either bit missed, the reader would take those bytes for the next method.
    EXPECT_EQ(iinit.flags, 0x88);
    // Pairs are (index, kind). The first points at ints[1], which is -1; the second is null, which
    // has no pool, and here its index repeats the kind byte.
    EXPECT_EQ(iinit.optionals, (std::vector<abcread::DefaultValue>{{1, 0x03}, {0x0C, 0x0C}}));
    EXPECT_EQ(iinit.paramNames, (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(b.methods[2].returnType, 6u);
    EXPECT_EQ(b.methods[2].flags, 0x02);
    // Method 1 sets neither presence flag, so both lists stay empty.
    EXPECT_TRUE(b.methods[1].optionals.empty() && b.methods[1].paramNames.empty());

    ASSERT_EQ(b.metadata.size(), 1u);
    EXPECT_EQ(textOf(b, b.metadata[0].name), "Meta");
    EXPECT_EQ(b.metadata[0].items, (Items{{8, 9}}));

    ASSERT_EQ(b.instances.size(), 1u);
    ASSERT_EQ(b.classes.size(), 1u);
    const abcread::Instance& a = b.instances[0];
    EXPECT_EQ(a.name, 1u);
    EXPECT_EQ(a.superName, 0u);
    // Bit 0x08 in 0x09 announces a protected namespace, which is why the next field is filled in.
    EXPECT_EQ(a.flags, 0x09);
    EXPECT_EQ(a.protectedNs, 3u);
    EXPECT_EQ(a.iinit, 0u);
    ASSERT_EQ(a.traits.size(), 2u);
    EXPECT_EQ(a.traits[0].kind, 0);
    EXPECT_EQ(a.traits[0].typeName, 3u);
    EXPECT_EQ(a.traits[0].valueIndex, 1u);
    EXPECT_EQ(a.traits[0].valueKind, 0x03);
    EXPECT_EQ(a.traits[1].kind, 2);
    // The stored byte is 0x52: the low four bits give kind 2, a getter, and the high four stay in
    // place as 0x50, final (0x10) plus metadata (0x40). The 0x40 bit is what makes the metadata
    // list below present.
    EXPECT_EQ(a.traits[1].attributes, 0x50);
    EXPECT_EQ(a.traits[1].method, 2u);
    EXPECT_EQ(a.traits[1].metadata, (std::vector<uint32_t>{0}));
    EXPECT_EQ(b.classes[0].cinit, 1u);
    ASSERT_EQ(b.classes[0].traits.size(), 2u);
    EXPECT_EQ(b.classes[0].traits[0].kind, 6);
    EXPECT_EQ(b.classes[0].traits[0].valueKind, 0x04);
    EXPECT_EQ(b.classes[0].traits[1].valueKind, 0x06);

    ASSERT_EQ(b.scripts.size(), 1u);
    EXPECT_EQ(b.scripts[0].init, 3u);
    ASSERT_EQ(b.scripts[0].traits.size(), 1u);
    EXPECT_EQ(b.scripts[0].traits[0].kind, 4);
    EXPECT_EQ(b.scripts[0].traits[0].classIndex, 0u);

    ASSERT_EQ(b.bodies.size(), 2u);
    // Bodies keep the order of the block, not that of the methods: the first one belongs to method
    // 3, the script's initializer.
    const abcread::Body& script = b.bodies[0];
    EXPECT_EQ(script.method, 3u);
    EXPECT_EQ(script.maxStack, 2u);
    EXPECT_EQ(script.localCount, 1u);
    EXPECT_EQ(script.initScopeDepth, 1u);
    EXPECT_EQ(script.maxScopeDepth, 2u);
    EXPECT_EQ(script.code, (Bytes{0xD0, 0x30, 0x47}));
    ASSERT_EQ(script.exceptions.size(), 1u);
    const abcread::ExceptionEntry& e = script.exceptions[0];
    // Gathering the five fields in one vector checks their order too, since from, to and target
    // are neighbouring integers that could be swapped unnoticed.
    EXPECT_EQ((std::vector<uint32_t>{e.from, e.to, e.target, e.type, e.varName}),
              (std::vector<uint32_t>{0, 1, 2, 3, 2}));
    ASSERT_EQ(b.bodies[1].traits.size(), 1u);
    // With value index 0 no kind byte follows. This index is the last byte of the block, so a
    // reader that expected a kind here would run past the end.
    EXPECT_EQ(b.bodies[1].traits[0].valueIndex, 0u);
}

// A writer given nothing but a version must yield a block whose pools read back with size 1, while
// the tables that have no reserved entry, from methods to bodies, read back empty.
TEST(MiniAbcReader, EmptyPoolsKeepOnlyTheReservedEntry) {
    AbcWriter w;
    w.setVersion(12, 47);
    abcread::Block b = abcread::readBlock(w.bytes());
    EXPECT_EQ(b.minorVersion, 12);
    EXPECT_EQ(b.majorVersion, 47);
    EXPECT_EQ(b.ints.size(), 1u);
    EXPECT_EQ(b.uints.size(), 1u);
    EXPECT_EQ(b.doubles.size(), 1u);
    EXPECT_EQ(b.strings, (std::vector<std::string>{""}));
    EXPECT_EQ(b.namespaces.size(), 1u);
    EXPECT_EQ(b.namespaceSets.size(), 1u);
    EXPECT_EQ(b.multinames.size(), 1u);
    EXPECT_TRUE(b.methods.empty() && b.metadata.empty() && b.instances.empty() && b.classes.empty() &&
                b.scripts.empty() && b.bodies.empty());
    // Index 0 prints as "*" even when the multiname pool holds nothing else.
    EXPECT_EQ(abcread::qualifiedName(b, 0), "*");
}

// Constants at the edges of the variable-length encoding, and indices past 127
// and 16383, which take two and three bytes.
TEST(MiniAbcReader, DecodesEveryWidthOfTheVariableLengthEncoding) {
    AbcWriter w;
    // Seven bits fit in a byte, so 127 takes one, 128 two and 16384 (2^14) three. Negative values
    // are stored as their 32-bit pattern and so take five, as INT_MAX does.
    const std::vector<int32_t> ints = {
        127, 128, 16384, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -2};
    // 0x0FFFFFFF is the largest value of 28 bits, the most four bytes can carry; 0x10000000 is the
    // first to need a fifth byte, and 0x80000000 sets bit 31, the highest one allowed.
    const std::vector<uint32_t> uints = {0x0FFFFFFFu, 0x10000000u, 0x80000000u};
    for (int32_t v : ints) w.intConstant(v);
    for (uint32_t v : uints) w.uintConstant(v);
    // Negative zero and the smallest subnormal differ from plain zero by a single bit, so a lost
    // or misplaced byte in the eight shows up.
    w.doubleConstant(-0.0);
    w.doubleConstant(std::numeric_limits<double>::denorm_min());
    uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    // Enough strings to push the last index past 16383, so that the name index in the qname below
    // takes three bytes.
    for (int i = 0; i < 16400; ++i) w.string("s" + std::to_string(i));
    uint32_t last = w.qname(pkg, "s16399");
    // A length of 300 is written as 0xAC 0x02 (44 + 2 * 128), which tests a string length of two
    // bytes.
    std::string longText(300, 'z');
    uint32_t longName = w.qname(pkg, longText);

    abcread::Block b = abcread::readBlock(w.bytes());
    // Skips the reserved entry, which the writer's caller never added.
    EXPECT_EQ(std::vector<int32_t>(b.ints.begin() + 1, b.ints.end()), ints);
    EXPECT_EQ(std::vector<uint32_t>(b.uints.begin() + 1, b.uints.end()), uints);
    ASSERT_EQ(b.doubles.size(), 3u);
    // -0.0 == 0.0 holds, so the sign bit has to be checked on its own.
    EXPECT_TRUE(std::signbit(b.doubles[1]) && b.doubles[1] == 0.0);
    EXPECT_EQ(b.doubles[2], std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(b.strings.size(), w.stringCount());
    EXPECT_GT(b.multinames[last].name, 16383u);
    EXPECT_EQ(abcread::qualifiedName(b, last), "s16399");
    EXPECT_EQ(abcread::qualifiedName(b, longName), longText);
}

namespace {

// Every trait kind the reader knows, with dispatch and slot ids, attributes,
// each kind of default, and every multiname kind.
struct FullBlock {
    AbcWriter w;
    // Indices returned by the writer as entries are added. The tests compare them directly with
    // indices in the decoded block, which works because the reader keeps the block's numbering,
    // reserved entry included.
    uint32_t pkg, internal, priv, set;
    uint32_t nameC, nameI, nameObject, nameM, typeVectorOfC, attribute, rtq, rtqL, multiL, attributeSet, any;
    uint32_t run, setter, getter, cinit, iinit, scriptInit;

    FullBlock() {
        pkg = w.namespaceEntry(NamespaceKind::Package, "p.q");
        // Shares its URI with pkg but has another kind, so the two stay separate namespaces even
        // though they print alike. Together with the empty URI of priv this makes the set below
        // print as "{p.q,p.q,}".
        internal = w.namespaceEntry(NamespaceKind::PackageInternal, "p.q");
        priv = w.privateNamespace("");
        set = w.namespaceSet({pkg, internal, priv});
        nameC = w.qname(pkg, "C");
        nameI = w.qname(pkg, "I");
        nameObject = w.qname(pkg, "Object");
        nameM = w.multiname(w.string("m"), set);
        typeVectorOfC = w.typeName(w.qname(pkg, "Vector"), nameC);
        attribute = w.qname(internal, "at", true);
        rtq = w.rtqname(w.string("r"));
        rtqL = w.rtqnameL(true);
        multiL = w.multinameL(set);
        attributeSet = w.multiname(w.string("n"), set, true);
        // Parameter 0 stands for any type and prints as "Vector.<*>".
        any = w.typeName(w.qname(pkg, "Vector"), 0);

        MethodSignature withDefaults;
        // Four parameters with three optional values leave the first one required. The reader
        // accepts from one up to paramCount optional values, so this sits inside the range, not at
        // its edge.
        withDefaults.paramTypes = {nameC, 0, 0, nameObject};
        withDefaults.returnType = nameC;
        withDefaults.name = w.string("run");
        // Only these two flags are set by hand. The expected 0x04 | 0x40 | 0x08 | 0x80 in the
        // method test shows that the presence bits for optional values and parameter names come
        // from the writer, because the two lists are filled.
        withDefaults.flags = MethodFlag::NeedRest | MethodFlag::SetDxns;
        withDefaults.optionals = {w.stringDefault("s"), DefaultValue::typeDefault(),
                                  w.namespaceDefault(priv)};
        withDefaults.paramNames = {w.string("a"), w.string("b"), w.string("c"), w.string("d")};
        run = w.addMethod(withDefaults);
        setter = w.addMethod({{nameC}, 0, 0, 0, {}, {}});
        getter = w.addMethod({});
        cinit = w.addMethod({});
        iinit = w.addMethod({});
        scriptInit = w.addMethod({});
        // Metadata entries are numbered from 0 with no reserved entry: "First" is 0 and "Second"
        // is 1. The empty list and the empty key are deliberate edge cases.
        uint32_t meta = w.addMetadata("First", {});
        uint32_t second = w.addMetadata("Second", {{"", "keyless"}, {"key", "value"}});

        InstanceInfo interface;
        interface.name = nameI;
        interface.flags = InstanceFlag::Interface;
        interface.initializer = w.addMethod({});
        uint32_t classI = w.addClass(interface, {w.addMethod({}), {}});

        InstanceInfo c;
        c.name = nameC;
        c.superName = nameObject;
        c.flags = InstanceFlag::Final | InstanceFlag::Sealed;
        c.interfaces = {nameI};
        c.initializer = iinit;
        Trait method = Trait::method(w.qname(pkg, "run"), run, TraitAttribute::Override);
        method.dispatchId = 3;
        // Listed against the order of creation, so the reader must return {1, 0} and not a sorted
        // list.
        method.metadata = {second, meta};
        // The setter and getter share the name "v"; an accessor pair is two traits with one name,
        // and the reader must keep both.
        c.traits = {method, Trait::setter(w.qname(pkg, "v"), setter, TraitAttribute::Final),
                    Trait::getter(w.qname(pkg, "v"), getter)};
        ClassInfo statics;
        statics.initializer = cinit;
        // One trait for each sort of default the slot test expects: a namespace, true, false, null
        // and a double. The order matters, because the table in that test is matched to it by
        // position. Where the last argument is left out, the slot id reads back as 0.
        statics.traits = {Trait::constant(w.qname(pkg, "NS"), 0, w.namespaceDefault(internal), 2),
                          Trait::slot(w.qname(pkg, "yes"), 0, DefaultValue::trueValue(), 3),
                          Trait::slot(w.qname(pkg, "no"), nameObject, DefaultValue::falseValue()),
                          Trait::slot(w.qname(pkg, "none"), nameObject, DefaultValue::null()),
                          Trait::slot(w.qname(pkg, "big"), 0, w.doubleDefault(1e300))};
        uint32_t classC = w.addClass(c, statics);

        Trait classTrait = Trait::classTrait(nameC, classC);
        classTrait.slotId = 9;
        // Lists C before I, the reverse of their class indices, so a reader that used the trait's
        // position as its class index would be caught.
        w.addScript({scriptInit, {classTrait, Trait::classTrait(nameI, classI)}});

        MethodBody body;
        body.method = run;
        // 300 needs two bytes, as does the code length of 200 below; the other limits are all
        // different so that swapped fields cannot cancel out.
        body.maxStack = 300;
        body.localCount = 5;
        body.initScopeDepth = 4;
        body.maxScopeDepth = 9;
        body.code = Bytes(200, 0x02);
        // The second handler has type 0 and variable 0, meaning any type and no variable; these
        // are valid values, not indices past the pool.
        body.exceptions = {{0, 10, 20, typeVectorOfC, nameM}, {5, 6, 7, 0, 0}};
        body.traits = {Trait::slot(nameM, typeVectorOfC, w.intDefault(7), 1)};
        w.addBody(body);
    }
};

}  // namespace

TEST(MiniAbcReader, ReadsEveryTraitKindAndDefault) {
    FullBlock f;
    abcread::Block b = abcread::readBlock(f.w.bytes());
    ASSERT_EQ(b.instances.size(), 2u);
    ASSERT_EQ(b.classes.size(), 2u);

    const abcread::Instance& c = b.instances[1];
    EXPECT_EQ(c.superName, f.nameObject);
    EXPECT_EQ(c.flags, 0x03);
    EXPECT_EQ(c.interfaces, (std::vector<uint32_t>{f.nameI}));
    EXPECT_EQ(b.instances[0].flags, 0x04);
    ASSERT_EQ(c.traits.size(), 3u);
    const abcread::Trait& method = c.traits[0];
    EXPECT_EQ(method.kind, 1);
    // The fixture asks only for Override (0x20). The writer adds 0x40 because the trait lists
    // metadata.
    EXPECT_EQ(method.attributes, 0x60) << "override, and metadata listed";
    EXPECT_EQ(method.dispatchId, 3u);
    EXPECT_EQ(method.method, f.run);
    EXPECT_EQ(method.metadata, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(c.traits[1].kind, 3);
    EXPECT_EQ(c.traits[1].attributes, 0x10);
    EXPECT_EQ(c.traits[1].method, f.setter);
    EXPECT_EQ(c.traits[2].kind, 2);
    EXPECT_EQ(c.traits[2].attributes, 0);
    EXPECT_EQ(c.traits[1].name, c.traits[2].name);

    // What one static trait of C should read back as; the type is compared as printed text, so
    // index 0 appears as "*".
    struct Slot {
        uint8_t kind;
        uint32_t slotId;
        uint8_t valueKind;
        std::string type;
    };
    // Row i describes statics[i], so the rows must stay in step with ClassInfo::traits in
    // FullBlock. The first value kind, 0x17, is the kind of the namespace itself, since a
    // namespace default has no single kind of its own.
    const std::vector<Slot> slots = {{6, 2, 0x17, "*"},
                                     {0, 3, 0x0B, "*"},
                                     {0, 0, 0x0A, "p.q::Object"},
                                     {0, 0, 0x0C, "p.q::Object"},
                                     {0, 0, 0x06, "*"}};
    const std::vector<abcread::Trait>& statics = b.classes[1].traits;
    ASSERT_EQ(statics.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(abcread::qualifiedName(b, statics[i].name));
        EXPECT_EQ(statics[i].kind, slots[i].kind);
        EXPECT_EQ(statics[i].slotId, slots[i].slotId);
        EXPECT_EQ(statics[i].valueKind, slots[i].valueKind);
        EXPECT_EQ(abcread::qualifiedName(b, statics[i].typeName), slots[i].type);
    }
    EXPECT_EQ(statics[0].valueIndex, f.internal);
    // A double default holds a pool index, not the number, so the value is looked up; at() turns a
    // bad index into a failure.
    EXPECT_EQ(b.doubles.at(statics[4].valueIndex), 1e300);

    ASSERT_EQ(b.scripts.size(), 1u);
    ASSERT_EQ(b.scripts[0].traits.size(), 2u);
    EXPECT_EQ(b.scripts[0].traits[0].slotId, 9u);
    EXPECT_EQ(b.scripts[0].traits[0].classIndex, 1u);
    EXPECT_EQ(b.scripts[0].traits[1].classIndex, 0u);

    ASSERT_EQ(b.metadata.size(), 2u);
    EXPECT_EQ(b.metadata[1].items.size(), 2u);
    // The empty key comes back as string index 0, the reserved entry, which is how an item without
    // a key is told apart.
    EXPECT_EQ(b.metadata[1].items[0].first, 0u) << "a keyless item";
    EXPECT_EQ(textOf(b, b.metadata[1].items[1].second), "value");
}

// Covers the variable-length parts of methods and bodies, where a miscounted list would shift the
// fields read after it.
TEST(MiniAbcReader, ReadsMethodsWithDefaultsAndBodiesWithHandlers) {
    FullBlock f;
    abcread::Block b = abcread::readBlock(f.w.bytes());
    ASSERT_EQ(b.methods.size(), f.w.methodCount());
    const abcread::Method& run = b.methods[f.run];
    EXPECT_EQ(run.paramCount, 4u);
    EXPECT_EQ(run.paramTypes, (std::vector<uint32_t>{f.nameC, 0, 0, f.nameObject}));
    EXPECT_EQ(abcread::qualifiedName(b, run.returnType), "p.q::C");
    EXPECT_EQ(textOf(b, run.name), "run");
    EXPECT_EQ(run.flags, 0x04 | 0x40 | 0x08 | 0x80);
    ASSERT_EQ(run.optionals.size(), 3u);
    EXPECT_EQ(run.optionals[0].kind, 0x01);
    EXPECT_EQ(textOf(b, run.optionals[0].index), "s");
    // Index 0 with kind 0 is accepted as a parameter default. For a slot, kind 0 after a nonzero
    // value index is refused, as the malformed cases show.
    EXPECT_EQ(run.optionals[1], (abcread::DefaultValue{0, 0x00}));
    EXPECT_EQ(run.optionals[2], (abcread::DefaultValue{f.priv, 0x05}));
    ASSERT_EQ(run.paramNames.size(), 4u);
    EXPECT_EQ(textOf(b, run.paramNames[3]), "d");
    EXPECT_EQ(b.methods[f.setter].paramCount, 1u);
    EXPECT_EQ(b.methods[f.setter].flags, 0);

    ASSERT_EQ(b.bodies.size(), 1u);
    const abcread::Body& body = b.bodies[0];
    EXPECT_EQ(body.method, f.run);
    EXPECT_EQ(body.maxStack, 300u);
    EXPECT_EQ(body.localCount, 5u);
    EXPECT_EQ(body.initScopeDepth, 4u);
    EXPECT_EQ(body.maxScopeDepth, 9u);
    EXPECT_EQ(body.code, Bytes(200, 0x02)) << "a code length past 127";
    ASSERT_EQ(body.exceptions.size(), 2u);
    // The handler's type is a TypeName, so printing it follows both its base and its parameter.
    EXPECT_EQ(abcread::qualifiedName(b, body.exceptions[0].type), "p.q::Vector.<p.q::C>");
    EXPECT_EQ(body.exceptions[0].varName, f.nameM);
    EXPECT_EQ(body.exceptions[0].to, 10u);
    EXPECT_EQ(body.exceptions[1].target, 7u);
    EXPECT_EQ(body.exceptions[1].type, 0u);
    ASSERT_EQ(body.traits.size(), 1u);
    EXPECT_EQ(body.traits[0].slotId, 1u);
    EXPECT_EQ(b.ints.at(body.traits[0].valueIndex), 7);
}

TEST(MiniAbcReader, QualifiedNamesOfEveryMultinameKind) {
    FullBlock f;
    abcread::Block b = abcread::readBlock(f.w.bytes());
    EXPECT_EQ(b.multinames.size(), f.w.multinameCount());
    // Only the first entry of the list below has to be spelled Case{...}: the element type is
    // deduced from it, and the braced entries after it are converted.
    struct Case {
        uint32_t index;
        const char* text;
    };
    for (auto [index, text] : {Case{f.nameC, "p.q::C"},
                               {f.nameM, "{p.q,p.q,}::m"},
                               {f.typeVectorOfC, "p.q::Vector.<p.q::C>"},
                               {f.any, "p.q::Vector.<*>"},
                               {f.attribute, "p.q::at"},
                               {f.rtq, "*::r"},
                               {f.rtqL, "*::*"},
                               {f.multiL, "{p.q,p.q,}::*"},
                               {f.attributeSet, "{p.q,p.q,}::n"},
                               {0, "*"}})
        EXPECT_EQ(abcread::qualifiedName(b, index), text) << index;
    // Attribute names print just like plain ones, so the text above cannot tell them apart and the
    // kind byte is checked separately.
    EXPECT_EQ(b.multinames[f.attribute].kind, 0x0D);
    EXPECT_EQ(b.multinames[f.rtqL].kind, 0x12);
    EXPECT_EQ(b.multinames[f.attributeSet].kind, 0x0E);
    EXPECT_EQ(b.multinames[f.multiL].kind, 0x1B);

    abcread::Block small = abcread::readBlock(test::smallBlockBytes);
    EXPECT_EQ(abcread::qualifiedName(small, 1), "A") << "an empty URI prints no prefix";
    EXPECT_EQ(abcread::qualifiedName(small, 6), "Vector.<int>");
    // The small block has ten multinames, 0 to 9, which makes 10 the first index that names no
    // entry.
    EXPECT_THROW(abcread::qualifiedName(small, 10), std::out_of_range);
}

// Each case changes the small block at one place; the offsets are those of
// the hand-written layout in SmallBlock.h (200 bytes).
TEST(MiniAbcReader, RejectsMalformedBlocksAtTheFaultyField) {
    struct Case {
        const char* what;
        size_t at;      // first byte changed, or the new length when cut
        // An int, not a byte, so that two values outside 0 to 255 can select the other edits: -1
        // cuts the block, and 0x100 appends a zero byte.
        int was;        // the byte there in the sound block, -1 when cut
        // May be longer than the one byte it replaces, in which case the rest of the block moves
        // up.
        Bytes becomes;  // replaces the one byte at `at`
        // Can lie before `at`, as errors point to the start of a field: changing byte 9, the last
        // of the five-byte int at 5, must report 5.
        size_t failsAt;
        const char* reason;  // part of the message
    };
    // Values mostly sit just past a limit. With 12 strings, index 0x0C is the first bad one. A
    // trait count at 185 leaves 14 bytes after it, so 15 is refused, and a code length at 191
    // leaves 8, so 9 is. The bytes 80 80 80 80 04 encode 4 << 28, exactly 2^30. In the int at 5, a
    // fifth byte of 0x1F sets bit 32, while 0x8F asks for a sixth byte.
    const Case cases[] = {
        {"cut in the version word", 3, -1, {}, 0, "version"},
        {"cut inside an int", 8, -1, {}, 5, "past the end"},
        {"cut inside a double", 20, -1, {}, 17, "double"},
        {"cut inside a string", 41, -1, {}, 37, "string"},
        {"cut after the body count", 170, -1, {}, 169, "method body count"},
        {"cut before the last value index", 199, -1, {}, 199, "past the end"},
        {"u30 of six bytes", 9, 0x0F, {0x8F, 0x00}, 5, "five bytes"},
        {"u30 wider than 32 bits", 9, 0x0F, {0x1F}, 5, "32 bits"},
        {"index of 2^30", 102, 0x00, {0x80, 0x80, 0x80, 0x80, 0x04}, 102, "2^30"},
        {"string count past the bytes left", 25, 0x0C, {0xFF, 0x01}, 25, "string pool count"},
        {"namespace-set size past the bytes left", 67, 0x02, {0xFF, 0x01}, 67, "namespace-set size"},
        {"trait count past the bytes left", 185, 0x00, {0x0F}, 185, "trait count"},
        {"code length past the bytes left", 191, 0x01, {0x09}, 191, "code length"},
        {"no optional values", 104, 0x02, {0x00}, 104, "optional count"},
        {"more optional values than params", 104, 0x02, {0x03}, 104, "optional count"},
        {"namespace kind unknown", 60, 0x16, {0x01}, 60, "unknown kind"},
        {"namespace URI past the strings", 61, 0x01, {0x0C}, 61, "namespace URI"},
        {"namespace-set member 0", 68, 0x01, {0x00}, 68, "member"},
        {"namespace-set member past the namespaces", 68, 0x01, {0x04}, 68, "member"},
        {"multiname kind unknown in range", 90, 0x11, {0x08}, 90, "unknown kind"},
        {"multiname kind past the range", 90, 0x11, {0x1E}, 90, "unknown kind"},
        {"QName namespace past the pool", 72, 0x01, {0x04}, 72, "QName namespace"},
        {"QName name past the strings", 73, 0x02, {0x0C}, 73, "QName name"},
        {"Multiname set 0", 82, 0x01, {0x00}, 82, "namespace set"},
        {"Multiname set past the pool", 82, 0x01, {0x02}, 82, "namespace set"},
        {"TypeName base past the pool", 87, 0x05, {0x0A}, 87, "TypeName base"},
        {"TypeName base is a TypeName", 87, 0x05, {0x06}, 87, "is a TypeName"},
        {"TypeName with two parameters", 88, 0x01, {0x02}, 88, "parameters"},
        {"TypeName parameter past the pool", 89, 0x03, {0x0A}, 89, "TypeName parameter"},
        {"TypeName parameter is itself", 89, 0x03, {0x06}, 89, "loop"},
        {"return type past the multinames", 116, 0x06, {0x0A}, 116, "return type"},
        {"default index past its pool", 105, 0x01, {0x02}, 105, "value index"},
        {"default kind unknown", 106, 0x03, {0x02}, 106, "value kind"},
        {"metadata name past the strings", 124, 0x07, {0x0C}, 124, "metadata name"},
        {"instance name 0", 129, 0x01, {0x00}, 129, "instance name"},
        {"instance initializer past the methods", 134, 0x00, {0x04}, 134, "instance initializer"},
        {"slot default past its pool", 140, 0x01, {0x02}, 140, "value index"},
        {"slot default kind 0", 141, 0x03, {0x00}, 141, "value kind"},
        {"trait kind 5", 137, 0x00, {0x05}, 137, "trait kind"},
        {"trait kind 7 with attributes", 143, 0x52, {0x57}, 143, "trait kind"},
        {"trait method past the methods", 145, 0x02, {0x04}, 145, "trait method"},
        {"trait metadata past the entries", 147, 0x00, {0x01}, 147, "trait metadata"},
        {"trait class past the classes", 168, 0x00, {0x01}, 168, "trait class"},
        {"body method past the methods", 170, 0x03, {0x04}, 170, "body method"},
        {"handler variable past the multinames", 184, 0x02, {0x0A}, 184, "exception variable"},
        {"a byte after the last body", 200, 0x100, {}, 200, "after the last method body"},
    };
    // The offsets in the table hold only for this layout, and the unchanged block must read
    // without error; otherwise a rejection below would prove nothing about the change made.
    ASSERT_EQ(test::smallBlockBytes.size(), 200u);
    ASSERT_NO_THROW(abcread::readBlock(test::smallBlockBytes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block = test::smallBlockBytes;
        if (c.was == -1) {
            block.resize(c.at);
        } else if (c.was == 0x100) {
            block.push_back(0x00);
        } else {
            // Ties the case to the layout: if the block is edited and bytes move, this stops the
            // test instead of letting a change land in some other field.
            ASSERT_EQ(block.at(c.at), c.was) << "the case no longer matches the layout";
            block.erase(block.begin() + static_cast<ptrdiff_t>(c.at));
            block.insert(block.begin() + static_cast<ptrdiff_t>(c.at), c.becomes.begin(), c.becomes.end());
        }
        // Written out instead of using EXPECT_THROW, because both the offset and the message are
        // checked. An exception of another type is not caught and fails the test.
        try {
            abcread::readBlock(block);
            ADD_FAILURE() << "read without error";
        } catch (const abcread::ReadError& e) {
            EXPECT_EQ(e.offset(), c.failsAt) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// No cut and no single changed byte may read outside the block or fail other
// than with a ReadError; under the sanitizers this checks every bound.
TEST(MiniAbcReader, EveryCutAndEveryByteValueFailsCleanly) {
    const Bytes& sound = test::smallBlockBytes;
    for (size_t length = 0; length < sound.size(); ++length) {
        // Copies the prefix instead of passing the full block with a smaller length, so a read
        // past the cut leaves the vector's own storage, where a sanitizer can notice it.
        Bytes cut(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(length));
        try {
            abcread::readBlock(cut.data(), cut.size());
            ADD_FAILURE() << "a block cut to " << length << " bytes was read";
        } catch (const abcread::ReadError& e) {
            // Equality is allowed: a field that should start right at the cut is reported at that
            // position, as with a cut to 199 bytes.
            EXPECT_LE(e.offset(), length);
        }
    }
    for (size_t at = 0; at < sound.size(); ++at) {
        // A fresh copy for each position undoes the previous change, so a block never differs from
        // the sound one in more than one byte.
        Bytes block = sound;
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int value = 0; value < 256; ++value) {
            block[at] = static_cast<uint8_t>(value);
            try {
                abcread::Block b = abcread::readBlock(block);
                // Many changed bytes still give a readable block. Printing its names then checks
                // that accepted indices lead to real entries and that TypeNames do not recurse
                // without end; a std::out_of_range here is not a ReadError, so it would fail the
                // test.
                for (uint32_t i = 0; i < b.multinames.size(); ++i) abcread::qualifiedName(b, i);
            } catch (const abcread::ReadError& e) {
                EXPECT_LE(e.offset(), block.size());
            }
        }
    }
}

// The writer's fault switches seen from the reader: every fault of structure
// is refused, and the faults only a resolving parser can see read as written.
TEST(MiniAbcReader, AgreesWithTheWriterOnWhichFaultsAreStructural) {
    // `at` picks the place the fault is applied to, and its meaning depends on the fault: a pool
    // entry for some, a section or trait list for the counts added below.
    struct Case {
        AbcFault fault;
        uint32_t at;
        bool refused;
    };
    std::vector<Case> cases = {
        {AbcFault::SetSizeExceedsBytesLeft, 1, true},
        {AbcFault::NamespaceKindUnknown, 1, true},
        {AbcFault::NamespaceUriPastStringPool, 1, true},
        {AbcFault::NamespaceSetMemberZero, 1, true},
        {AbcFault::NamespaceSetMemberPastPool, 1, true},
        {AbcFault::MultinameKindUnknown, 7, true},
        {AbcFault::MultinameNamePastStringPool, 1, true},
        {AbcFault::MultinameNamespacePastPool, 1, true},
        {AbcFault::MultinameSetPastPool, 4, true},
        {AbcFault::TypeNameBaseIsTypeName, 6, true},
        {AbcFault::TypeNameBasePastPool, 6, true},
        {AbcFault::TypeNameParameterCount, 6, true},
        {AbcFault::TypeNameParameterPastPool, 6, true},
        {AbcFault::TypeNameParameterCycle, 6, true},
        {AbcFault::OversizedIndex, 0, true},
        {AbcFault::OptionalCountZero, 0, true},
        {AbcFault::OptionalCountAboveParams, 0, true},
        {AbcFault::DefaultKindIllegal, 0, true},
        {AbcFault::DefaultIndexPastPool, 0, true},
        {AbcFault::MetadataNamePastStringPool, 0, true},
        {AbcFault::InstanceNamePastMultinamePool, 0, true},
        {AbcFault::InterfaceCountOversized, 0, true},
        {AbcFault::ScriptInitializerPastMethods, 0, true},
        {AbcFault::TraitKindUnsupported, 1, true},
        {AbcFault::SlotDefaultKindIllegal, 0, true},
        {AbcFault::TraitMetadataPastCount, 1, true},
        {AbcFault::ClassTraitPastClassCount, 4, true},
        {AbcFault::ExceptionVariablePastPool, 0, true},
        {AbcFault::UnacceptedVersion, 0, false},
        {AbcFault::NativeMethodWithoutRow, 1, false},
        {AbcFault::InitializerBoundTwice, 0, false},
        {AbcFault::InterfaceWithMethodBody, 0, false},
        {AbcFault::BodyForNativeMethod, 0, false},
        {AbcFault::DuplicateMethodBody, 0, false},
        {AbcFault::TraitNameNotQualified, 0, false},
    };
    for (uint32_t section = 0; section < abcSectionCount; ++section)
        cases.push_back({AbcFault::CountExceedsBytesLeft, section, true});
    // The small block has five trait lists: one instance, one class, one script and two bodies.
    for (uint32_t list = 0; list < 5; ++list)
        cases.push_back({AbcFault::TraitCountExceedsBytesLeft, list, true});

    // One writer serves all the cases, as the fault is an argument of bytes() and not a setting
    // kept between calls.
    AbcWriter w = test::smallBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << static_cast<int>(c.fault) << " at " << c.at);
        Bytes block = w.bytes({c.fault, c.at});
        if (c.refused) {
            EXPECT_THROW(abcread::readBlock(block), abcread::ReadError);
        } else {
            EXPECT_NO_THROW(abcread::readBlock(block));
        }
    }
    // Accepting a block does not prove the fault was written, so these two look for its trace:
    // major version 45 in place of 46, and a third body where the small block has two.
    EXPECT_EQ(abcread::readBlock(w.bytes({AbcFault::UnacceptedVersion, 0})).majorVersion, 45);
    EXPECT_EQ(abcread::readBlock(w.bytes({AbcFault::DuplicateMethodBody, 1})).bodies.size(), 3u);
}
