// Constant pools read lazily from a block: strings, multinames of every kind, type
// names with their errors, default values, method names and block environments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/vm/PoolTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/NamespaceSet.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

using abcgen::AbcWriter;
using abcgen::MultinameKind;
using abcgen::NamespaceKind;

// Writes small blocks with AbcWriter, loads them into a PoolObject and checks what the pool makes
// of each entry. The writer returns the index of every entry it adds, and the tests hand the same
// indices to the pool, so a block must be complete before it is loaded. Two derived fixtures build
// on this one: one defines types after loading, to resolve type names against them, and one holds
// a constant of each sort for default values. Faulty input is checked through raised, which gives
// the class, number and message of the error. The last tests put an AbcEnv over a pool and check
// the tables it sizes and fills.
class PoolObjectTest : public PoolTest {};

TEST_F(PoolObjectTest, AStringIsInternedOnFirstUseAndNeverReadFromTheBlockAgain) {
    AbcWriter writer;
    writer.string("alpha");
    writer.string("beta");
    const uint32_t gamma = writer.string("gamma");
    PoolObject* pool = load(writer);

    String* first = pool->getString(gamma);
    EXPECT_EQ(text(first), "gamma");
    EXPECT_TRUE(first->isInterned());
    EXPECT_TRUE(first->isSticky());
    // Interning the same text again must return the very object the pool holds, so strings from
    // the pool can be compared by pointer.
    EXPECT_EQ(first, core->internStringLatin1("gamma"));

    // The block's copy of the text is gone; a second read must not look at it.
    std::vector<uint8_t>& bytes = lastBlock();
    const std::string needle = "gamma";
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    // This has to come before the fill below. A string may still borrow its characters from the
    // block until they are copied, and overwriting the block first would change the text of the
    // string itself.
    pool->copyBorrowedStrings();
    std::fill(at, at + 5, uint8_t('x'));
    EXPECT_EQ(pool->getString(gamma), first);
    EXPECT_EQ(text(first), "gamma");
    EXPECT_EQ(text(pool->getString(0)), "");
    // Index 0 stands for the empty string and gives the core's shared object, not a new one.
    EXPECT_EQ(pool->getString(0), core->emptyString);
}

TEST_F(PoolObjectTest, StringsSurviveACollectionAndKeepTheirTextAfterTheCopy) {
    AbcWriter writer;
    const uint32_t index = writer.string("survivor");
    PoolObject* pool = load(writer);
    // The result is dropped on purpose: from here on the test holds no pointer of its own, and the
    // string has to come through the collection by way of the pool and the intern table.
    pool->getString(index);
    gc->collect(false);
    pool->copyBorrowedStrings();
    std::vector<uint8_t>& bytes = lastBlock();
    // Everything after the first four bytes is overwritten, lengths as well as characters, so the
    // second read can succeed only from what the pool already holds.
    std::fill(bytes.begin() + 4, bytes.end(), uint8_t('#'));
    EXPECT_EQ(text(pool->getString(index)), "survivor");
}

// The expected result of decoding one entry, in a form that is easy to list in a table. The flags
// are compared as a whole, so a flag too many fails just like a missing one.
struct DecodedName {
    std::string name;  // "(null)" for no name
    uint32_t flags;
    std::string uri;  // of the single namespace; "(set N)" for a set of N; "(none)"
    uint32_t typeParameter;
};

// Reduces the namespaces of a name to one string. The set is tested first, because a name holds
// either a set or a single namespace. Each character is narrowed to a char, so only URIs of plain
// ASCII compare correctly.
std::string describeNamespaces(const Multiname& name) {
    if (name.isNamespaceSet())
        return "(set " + std::to_string(name.getNamespaceSet() ? name.getNamespaceSet()->count() : 0) + ")";
    if (!name.getNamespace()) return "(none)";
    std::string uri;
    const String* text = name.getNamespace()->getURI();
    for (int32_t i = 0; i < text->length(); ++i) uri += char(text->charAt(i));
    return uri;
}

TEST_F(PoolObjectTest, EveryMultinameKindDecodesToItsFlagsNameAndNamespaces) {
    AbcWriter writer;
    const uint32_t pkg = writer.namespaceEntry(NamespaceKind::Package, "pkg");
    const uint32_t other = writer.namespaceEntry(NamespaceKind::PackageInternal, "other");
    const uint32_t set = writer.namespaceSet({pkg, other});
    const uint32_t name = writer.string("n");
    struct Case {
        uint32_t index;
        DecodedName expected;
    };
    // A type name refers to other multinames by index, so the names of the vector and of its
    // element have to be written before the entry that joins them.
    const uint32_t vectorName =
        writer.qname(writer.namespaceEntry(NamespaceKind::Package, "__AS3__.vec"), "Vector");
    const uint32_t intName = writer.qname(pkg, "int");
    // Index 0 means that a part is absent: a name of 0 decodes to no name and a namespace of 0 to
    // none. Kinds that take a part at run time show the same gap but carry a runtime flag, which
    // is what tells the two apart. The last case takes its name and namespace from Vector and
    // keeps the index of int as its type parameter.
    const std::vector<Case> cases = {
        {writer.qname(pkg, name), {"n", Multiname::kQName, "pkg", 0}},
        {writer.qname(pkg, name, true), {"n", Multiname::kQName | Multiname::kAttribute, "pkg", 0}},
        {writer.qname(0, name), {"n", Multiname::kQName, "(none)", 0}},
        {writer.qname(pkg, uint32_t(0)), {"(null)", Multiname::kQName, "pkg", 0}},
        {writer.multiname(name, set), {"n", Multiname::kNamespaceSet, "(set 2)", 0}},
        {writer.multiname(name, set, true),
         {"n", Multiname::kNamespaceSet | Multiname::kAttribute, "(set 2)", 0}},
        {writer.rtqname(name), {"n", Multiname::kQName | Multiname::kRuntimeNamespace, "(none)", 0}},
        {writer.rtqname(name, true),
         {"n", Multiname::kQName | Multiname::kRuntimeNamespace | Multiname::kAttribute, "(none)", 0}},
        {writer.rtqnameL(),
         {"(null)", Multiname::kQName | Multiname::kRuntimeNamespace | Multiname::kRuntimeName, "(none)", 0}},
        {writer.rtqnameL(true),
         {"(null)",
          Multiname::kQName | Multiname::kRuntimeNamespace | Multiname::kRuntimeName | Multiname::kAttribute,
          "(none)", 0}},
        {writer.multinameL(set),
         {"(null)", Multiname::kRuntimeName | Multiname::kNamespaceSet, "(set 2)", 0}},
        {writer.multinameL(set, true),
         {"(null)", Multiname::kRuntimeName | Multiname::kNamespaceSet | Multiname::kAttribute, "(set 2)",
          0}},
        {writer.typeName(vectorName, intName),
         {"Vector", Multiname::kQName | Multiname::kParameterizedType, "__AS3__.vec", intName}},
    };
    PoolObject* pool = load(writer);
    // The table does not exist until it is built, so this must come before resolvedNames is used.
    // It has one slot for each multiname index, and so can be read with the indices the writer
    // returned.
    pool->buildResolvedNames();
    ResolvedNameTable* resolved = pool->resolvedNames();
    ASSERT_EQ(resolved->count(), pool->multinameCount());
    for (const Case& c : cases) {
        Multiname decoded;
        pool->decodeNameAt(pool->multinamePosition(c.index), decoded);
        // Checks both routes to a name, decoding straight from the block and reading the prepared
        // table, against the same expectation, so that they cannot drift apart.
        for (const Multiname* name : {static_cast<const Multiname*>(&decoded), &resolved->at(c.index)}) {
            EXPECT_EQ(text(name->getName()), c.expected.name) << c.index;
            EXPECT_EQ(name->getFlags(), c.expected.flags) << c.index;
            EXPECT_EQ(describeNamespaces(*name), c.expected.uri) << c.index;
            // The type parameter has a meaning only for parameterized names, so it is not read for
            // the others.
            if (name->isParameterizedType()) {
                EXPECT_EQ(name->getTypeParameter(), c.expected.typeParameter);
            }
        }
    }
}

TEST_F(PoolObjectTest, EntriesThatCannotBeDecodedLeaveTheNameAsItWas) {
    AbcWriter writer;
    const uint32_t vector =
        writer.qname(writer.namespaceEntry(NamespaceKind::Package, "__AS3__.vec"), "Vector");
    const uint32_t element = writer.qname(writer.namespaceEntry(NamespaceKind::Package, ""), "int");
    const uint32_t nested = writer.typeName(vector, element);
    // A type name over itself: refused when a block is loaded, never decoded.
    PoolObject* pool = load(writer, false, 0, {abcgen::AbcFault::TypeNameBaseIsTypeName, nested});
    // Decoding takes a bare position, so an array outside the block will do. Its first byte is the
    // kind, and 0x42 is none that the decoder knows.
    const uint8_t unknown[] = {0x42, 1, 1};
    for (const uint8_t* position : {static_cast<const uint8_t*>(unknown), pool->multinamePosition(nested)}) {
        // The name starts with known contents, so a decoder that wrote even one field before
        // giving up would be noticed.
        Multiname name(core->publicNamespace, interned("kept"));
        pool->decodeNameAt(position, name);
        EXPECT_EQ(text(name.getName()), "kept");
        EXPECT_EQ(name.getNamespace(), core->publicNamespace);
        EXPECT_EQ(name.getFlags(), Multiname::kQName);
    }
}

TEST_F(PoolObjectTest, PrivateNamespacesAreNeverSharedAndEqualOnlyThemselves) {
    AbcWriter writer;
    const uint32_t first = writer.privateNamespace("Foo");
    // The same text is written twice and gives two entries. Names a and b go through different
    // entries and must get different namespaces; a and c share the first entry and must get the
    // same object. Equality of URIs is therefore not enough for private namespaces.
    const uint32_t second = writer.privateNamespace("Foo");
    const uint32_t a = writer.qname(first, "x");
    const uint32_t b = writer.qname(second, "x");
    const uint32_t c = writer.qname(first, "y");
    PoolObject* pool = load(writer);
    Multiname na, nb, nc;
    pool->qualifiedNameAt(a, na, toplevel);
    pool->qualifiedNameAt(b, nb, toplevel);
    pool->qualifiedNameAt(c, nc, toplevel);
    EXPECT_NE(na.getNamespace(), nb.getNamespace());
    EXPECT_FALSE(na.getNamespace()->equalTo(nb.getNamespace()));
    EXPECT_EQ(na.getNamespace(), nc.getNamespace());
    EXPECT_EQ(na.getNamespace()->getKind(), Namespace::kPrivate);
    EXPECT_EQ(text(na.getNamespace()->getURI()), "Foo");
}

TEST_F(PoolObjectTest, AVersionMarkerLeavesTheUriAndGivesTheBuiltinNamespaceItsVersion) {
    AbcWriter writer;
    // U+E000 + 672: version index 12.
    const uint32_t marked =
        writer.qname(writer.namespaceEntry(NamespaceKind::Package, "flash.display\xEE\x8A\xA0"), "Sprite");
    for (const bool builtin : {true, false}) {
        // The last argument gives the pool version 7. The marker is removed from the URI in both
        // rounds, but only the builtin pool takes its version from it; the other falls back on the
        // pool's own 7.
        PoolObject* pool = load(writer, builtin, 7);
        Multiname name;
        pool->qualifiedNameAt(marked, name, toplevel);
        EXPECT_EQ(text(name.getNamespace()->getURI()), "flash.display");
        // In the first series, versions 12 and 7 rank as 13 and 8.
        EXPECT_EQ(name.getNamespace()->getApiVersionRank(), builtin ? 13 : 8) << builtin;
    }
}

TEST_F(PoolObjectTest, QualifiedNamesRefuseIndicesAndKindsThatAreNoTypeNames) {
    AbcWriter writer;
    const uint32_t pkg = writer.namespaceEntry(NamespaceKind::Package, "pkg");
    const uint32_t set = writer.namespaceSet({pkg});
    const uint32_t good = writer.qname(pkg, "T");
    const uint32_t attribute = writer.qname(pkg, "T", true);
    const uint32_t runtime = writer.rtqname(writer.string("T"));
    const uint32_t nameless = writer.qname(pkg, uint32_t(0));
    const uint32_t unqualified = writer.multiname(writer.string("T"), set);
    const uint32_t late = writer.multinameL(set);
    PoolObject* pool = load(writer);
    // The same block is loaded a second time as builtin code, so one index can be tried against
    // both pools. The unqualified name is the entry on which they differ.
    PoolObject* builtin = load(writer, true);
    // The count includes entry 0, which makes it the first index past the end. Index 0 itself is
    // refused as well, with the same error, because a qualified name cannot be absent.
    const uint32_t count = pool->multinameCount();
    struct Case {
        PoolObject* pool;
        uint32_t index;
        int32_t errorId;  // 0: accepted
        std::string message;
    };
    const std::vector<Case> cases = {
        {pool, good, 0, ""},
        {pool, 0, 1032, "Cpool index 0 is out of range " + std::to_string(count) + "."},
        {pool, count, 1032,
         "Cpool index " + std::to_string(count) + " is out of range " + std::to_string(count) + "."},
        {pool, attribute, 1033, "Cpool entry " + std::to_string(attribute) + " is wrong type."},
        {pool, runtime, 1033, ""},
        {pool, nameless, 1033, ""},
        {pool, late, 1033, ""},
        {pool, unqualified, 1033, ""},
        {builtin, unqualified, 0, ""},
    };
    for (const Case& c : cases) {
        Multiname name;
        if (c.errorId == 0) {
            c.pool->qualifiedNameAt(c.index, name, toplevel);
            EXPECT_EQ(text(name.getName()), "T") << c.index;
            continue;
        }
        const Raised error = raised([&] { c.pool->qualifiedNameAt(c.index, name, toplevel); });
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass) << c.index;
        EXPECT_EQ(error.errorId, c.errorId) << c.index;
        // An empty message in the table means that only the class and number of the error are
        // checked.
        if (!c.message.empty()) {
            EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        }
    }
}

// Loads a block full of type names and then defines some of the types they refer to. The order is
// fixed: the names must be written before the load, and the types need the loaded pool to be
// defined in. Missing is left undefined, and Twice is defined in both namespaces of its set, which
// makes it ambiguous.
class TypeNameTest : public PoolObjectTest {
protected:
    void SetUp() override {
        PoolObjectTest::SetUp();
        pkg = writer.namespaceEntry(NamespaceKind::Package, "pkg");
        const uint32_t root = writer.namespaceEntry(NamespaceKind::Package, "");
        vec = writer.namespaceEntry(NamespaceKind::Package, "__AS3__.vec");
        fooName = writer.qname(pkg, "Foo");
        intName = writer.qname(root, "int");
        numberName = writer.qname(root, "Number");
        voidName = writer.qname(root, "void");
        vectorName = writer.qname(vec, "Vector");
        missingName = writer.qname(pkg, "Missing");
        twiceName = writer.multiname(
            writer.string("Twice"),
            writer.namespaceSet({pkg, writer.namespaceEntry(NamespaceKind::Package, "alt")}));
        vectorOfFoo = writer.typeName(vectorName, fooName);
        vectorOfInt = writer.typeName(vectorName, intName);
        vectorOfNumber = writer.typeName(vectorName, numberName);
        // A parameter of 0 is the untyped element, the same meaning index 0 has for a type name on
        // its own.
        vectorOfAny = writer.typeName(vectorName, 0);
        vectorOfMissing = writer.typeName(vectorName, missingName);
        pool = load(writer);
        foo = defineType(pool, versionZeroNamespace("pkg"), "Foo");
        defineType(pool, versionZeroNamespace("pkg"), "Twice");
        defineType(pool, versionZeroNamespace("alt"), "Twice");
    }

    AbcWriter writer;
    uint32_t pkg = 0, vec = 0;
    uint32_t fooName = 0, intName = 0, numberName = 0, voidName = 0, vectorName = 0, missingName = 0,
             twiceName = 0;
    uint32_t vectorOfFoo = 0, vectorOfInt = 0, vectorOfNumber = 0, vectorOfAny = 0, vectorOfMissing = 0;
    PoolObject* pool = nullptr;
    Traits* foo = nullptr;
};

TEST_F(TypeNameTest, NamesResolveToTheTypesOfTheDomain) {
    // Index 0 names the untyped type, which is represented by null. A null result is therefore a
    // valid answer and no sign of failure; failures raise errors.
    EXPECT_EQ(pool->typeFromName(0, toplevel, false), nullptr);
    EXPECT_EQ(pool->typeFromName(fooName, toplevel, false), foo);
    EXPECT_EQ(pool->typeFromName(intName, toplevel, false), builtinType(kBuiltinTypeInt));
    EXPECT_EQ(pool->typeFromName(voidName, toplevel, true), builtinType(kBuiltinTypeVoid));
    // Vectors of int, Number and the untyped element have builtin types of their own, so these
    // lookups return those and make nothing new.
    EXPECT_EQ(pool->typeFromName(vectorOfInt, toplevel, false), builtinType(kBuiltinTypeVectorInt));
    EXPECT_EQ(pool->typeFromName(vectorOfNumber, toplevel, false), builtinType(kBuiltinTypeVectorDouble));
    EXPECT_EQ(pool->typeFromName(vectorOfAny, toplevel, false), builtinType(kBuiltinTypeVectorObject));
}

TEST_F(TypeNameTest, FaultsOfTypeNamesRaiseTheirErrors) {
    const uint32_t count = pool->multinameCount();
    struct Case {
        uint32_t index;
        bool allowVoid;
        int classId;
        int32_t errorId;
        std::string message;
    };
    // For a vector of a missing type the message names the element, pkg::Missing, since that is
    // the lookup that fails. An ambiguous name is the odd one out: it raises a ReferenceError,
    // where the other faults raise a VerifyError.
    const std::vector<Case> cases = {
        {count, false, Toplevel::kVerifyErrorClass, 1032,
         "Cpool index " + std::to_string(count) + " is out of range " + std::to_string(count) + "."},
        {missingName, false, Toplevel::kVerifyErrorClass, 1014, "Class pkg::Missing could not be found."},
        {vectorOfMissing, false, Toplevel::kVerifyErrorClass, 1014, "Class pkg::Missing could not be found."},
        {voidName, false, Toplevel::kVerifyErrorClass, 1022,
         "Type void may only be used as a function return type."},
        {twiceName, false, Toplevel::kReferenceErrorClass, 1008, "Twice is ambiguous"},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { pool->typeFromName(c.index, toplevel, c.allowVoid); });
        EXPECT_EQ(error.classId, c.classId) << c.index;
        EXPECT_EQ(error.errorId, c.errorId) << c.index;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST_F(TypeNameTest, AVectorOfAnOrdinaryTypeIsMadeOnceAndRegistered) {
    // The count is taken before the first lookup, so a rise of exactly one after two lookups shows
    // that the second found the registered type.
    const uint32_t before = pool->namedTraits->count();
    Traits* first = pool->typeFromName(vectorOfFoo, toplevel, false);
    Traits* second = pool->typeFromName(vectorOfFoo, toplevel, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(pool->namedTraits->count(), before + 1);
    EXPECT_EQ(text(first->name()), "Vector.<pkg::Foo>");
    EXPECT_EQ(first->ns(), builtinType(kBuiltinTypeVector)->ns());
    EXPECT_EQ(first->role(), Traits::kRtRole);
    EXPECT_EQ(first->base(), builtinType(kBuiltinTypeVectorObject));
    EXPECT_EQ(first->paramTraits(), foo);
    // The new type belongs to the builtin pool, like the generic Vector, although it is registered
    // by name in the pool that asked for it.
    EXPECT_EQ(first->pool(), builtinPool);
    EXPECT_TRUE(first->isDynamic());
}

TEST_F(TypeNameTest, AVectorOfAPrivateTypeNamesTheNamespaceIndexAndDropsTheDollar) {
    AbcWriter local;
    local.string("x");
    const uint32_t privateIndex = local.privateNamespace("Hidden");
    PoolObject* other = load(local);
    Traits* hidden = defineType(other, other->namespaceAt(privateIndex), "Secret$");
    // The lookup is made on one pool for an element type from another. The new type must be
    // registered with the pool of the element, as the check on namedTraits below shows.
    Traits* made = pool->vectorTypeOf(toplevel, builtinType(kBuiltinTypeVector), hidden);
    // Two private namespaces may share a URI, so the index is put in front of it to keep the names
    // apart. With index 1 the type would be called Vector.<_PrivateNS_1Hidden::Secret>.
    EXPECT_EQ(text(made->name()), "Vector.<_PrivateNS_" + std::to_string(privateIndex) + "Hidden::Secret>");
    EXPECT_EQ(other->namedTraits->get(made->name(), made->ns()), made);
    // Only the generic Vector can take a type parameter; any other base, here foo, gives null
    // without an error.
    EXPECT_EQ(pool->vectorTypeOf(toplevel, foo, hidden), nullptr);
}

TEST_F(TypeNameTest, WithoutAToplevelAFaultStopsTheProcess) {
    // The threadsafe style runs each death test in a freshly started process, which matters when
    // the parent may have threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(pool->typeFromName(missingName, nullptr, false), "");
    EXPECT_DEATH(pool->typeFromName(pool->multinameCount(), nullptr, false), "");
}

// Loads one block with a constant for each case the rules tell apart: negative and small integers,
// an unsigned value too large for int, and doubles with and without a fraction. One type that is
// no builtin is defined after the load.
class DefaultValueTest : public PoolObjectTest {
protected:
    void SetUp() override {
        PoolObjectTest::SetUp();
        intIndex = writer.intConstant(-7);
        bigUintIndex = writer.uintConstant(0xFFFFFFF0u);
        smallUintIndex = writer.uintConstant(5);
        halfIndex = writer.doubleConstant(2.5);
        twoIndex = writer.doubleConstant(2.0);
        negativeTwoIndex = writer.doubleConstant(-2.0);
        stringIndex = writer.string("text");
        nsIndex = writer.namespaceEntry(NamespaceKind::Package, "pkg");
        pool = load(writer);
        other = defineType(pool, versionZeroNamespace("pkg"), "Other");
    }
    // kBuiltinTypeOther stands for any type without a code of its own, so there is no builtin to
    // look up and the type defined in SetUp takes its place.
    Traits* type(BuiltinTypeCode kind) { return kind == kBuiltinTypeOther ? other : builtinType(kind); }

    AbcWriter writer;
    uint32_t intIndex = 0, bigUintIndex = 0, smallUintIndex = 0, halfIndex = 0, twoIndex = 0,
             negativeTwoIndex = 0;
    uint32_t stringIndex = 0, nsIndex = 0;
    PoolObject* pool = nullptr;
    Traits* other = nullptr;
};

TEST_F(DefaultValueTest, IndexZeroGivesTheDefaultOfTheType) {
    struct Case {
        BuiltinTypeCode kind;
        Atom expected;
    };
    for (const Case& c :
         {Case{kBuiltinTypeObject, kNullObjectAtom}, Case{kBuiltinTypeBoolean, kFalseAtom},
          Case{kBuiltinTypeInt, intToAtom(0)}, Case{kBuiltinTypeUint, intToAtom(0)},
          Case{kBuiltinTypeNamespace, kNullNamespaceAtom}, Case{kBuiltinTypeString, kNullStringAtom},
          Case{kBuiltinTypeOther, kNullObjectAtom}})
        EXPECT_EQ(pool->defaultValueOf(toplevel, 0, 0, type(c.kind)), c.expected) << c.kind;
    // Without a declared type the default is undefined, not null.
    EXPECT_EQ(pool->defaultValueOf(toplevel, 0, 0, nullptr), kUndefinedAtom);
    // The default of Number is checked apart from the table because NaN is not equal to itself, so
    // a comparison of values could not pass.
    EXPECT_TRUE(std::isnan(atomDouble(pool->defaultValueOf(toplevel, 0, 0, type(kBuiltinTypeNumber)))));
}

TEST_F(DefaultValueTest, EachKindMustSuitTheDeclaredType) {
    enum Expect { kLegal, kIllegal };
    struct Case {
        uint32_t kind;
        uint32_t index;
        BuiltinTypeCode type;  // kBuiltinTypeNone: no type
        Expect expect;
    };
    // These are the kind bytes as a block stores them. The kind selects the pool, so the index
    // means something only together with it.
    const uint32_t kString = 0x01, kInt = 0x03, kUint = 0x04, kDouble = 0x06, kNs = 0x08, kPrivateNs = 0x05,
                   kFalse = 0x0A, kTrue = 0x0B, kNull = 0x0C;
    // For the numeric types the value decides, not the kind. The double 2.0 suits int and uint,
    // while 2.5 suits neither. The unsigned 0xFFFFFFF0 is 4294967280, above the largest int,
    // 2147483647, and -7 and -2.0 are below the range of uint. The constants true, false and null
    // refer to no pool entry and repeat their kind as the index, because index 0 would ask for the
    // default of the type.
    const std::vector<Case> cases = {
        {kDouble, halfIndex, kBuiltinTypeInt, kIllegal},
        {kDouble, twoIndex, kBuiltinTypeInt, kLegal},
        {kInt, intIndex, kBuiltinTypeInt, kLegal},
        {kUint, bigUintIndex, kBuiltinTypeInt, kIllegal},
        {kInt, intIndex, kBuiltinTypeUint, kIllegal},
        {kUint, bigUintIndex, kBuiltinTypeUint, kLegal},
        {kDouble, negativeTwoIndex, kBuiltinTypeUint, kIllegal},
        {kDouble, twoIndex, kBuiltinTypeUint, kLegal},
        {kNull, kNull, kBuiltinTypeBoolean, kIllegal},
        {kTrue, kTrue, kBuiltinTypeBoolean, kLegal},
        {kInt, intIndex, kBuiltinTypeBoolean, kIllegal},
        {kNull, kNull, kBuiltinTypeString, kLegal},
        {kString, stringIndex, kBuiltinTypeString, kLegal},
        {kInt, intIndex, kBuiltinTypeString, kIllegal},
        {kNs, nsIndex, kBuiltinTypeNamespace, kLegal},
        {kPrivateNs, nsIndex, kBuiltinTypeNamespace, kLegal},
        {kNull, kNull, kBuiltinTypeNamespace, kLegal},
        {kString, stringIndex, kBuiltinTypeNamespace, kIllegal},
        {kUint, smallUintIndex, kBuiltinTypeNumber, kLegal},
        {kFalse, kFalse, kBuiltinTypeNumber, kIllegal},
        {kString, stringIndex, kBuiltinTypeObject, kLegal},
        {kNull, kNull, kBuiltinTypeObject, kLegal},
        {kNull, kNull, kBuiltinTypeOther, kLegal},
        {kString, stringIndex, kBuiltinTypeOther, kIllegal},
        {kFalse, kFalse, kBuiltinTypeNone, kLegal},
        {kString, stringIndex, kBuiltinTypeNone, kLegal},
        {0x00, 1, kBuiltinTypeObject, kIllegal},
        {0x02, 1, kBuiltinTypeString, kIllegal},
    };
    for (const Case& c : cases) {
        Traits* declared = c.type == kBuiltinTypeNone ? nullptr : type(c.type);
        if (c.expect == kLegal) {
            // This table only checks that the value is accepted, and no legal value is the zero
            // atom, not even null. The values themselves are compared in the next test.
            EXPECT_NE(pool->defaultValueOf(toplevel, c.index, c.kind, declared), 0u)
                << c.kind << " " << c.type;
            continue;
        }
        const Raised error = raised([&] { pool->defaultValueOf(toplevel, c.index, c.kind, declared); });
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
        EXPECT_EQ(error.errorId, 1102) << c.kind << " " << c.type;
        EXPECT_NE(error.message.find("Illegal default value for type"), std::string::npos) << error.message;
    }
    // Without a type only an illegal kind is refused, and then as corrupt data.
    const Raised untyped = raised([&] { pool->defaultValueOf(toplevel, 1, 0x00, nullptr); });
    EXPECT_EQ(untyped.errorId, 1107);
}

TEST_F(DefaultValueTest, LegalValuesAreTheConstantsThemselves) {
    const Atom two = pool->defaultValueOf(toplevel, twoIndex, 0x06, type(kBuiltinTypeInt));
    // The constant suits int but is not converted to it: the atom is still a double, so code that
    // takes a default must not assume the representation of the declared type.
    ASSERT_TRUE(isDoubleAtom(two));
    EXPECT_EQ(atomDouble(two), 2.0);
    EXPECT_EQ(pool->defaultValueOf(toplevel, intIndex, 0x03, nullptr), intToAtom(-7));
    EXPECT_EQ(pool->defaultValueOf(toplevel, bigUintIndex, 0x04, nullptr), uintToAtom(0xFFFFFFF0u));
    const Atom string = pool->defaultValueOf(toplevel, stringIndex, 0x01, nullptr);
    EXPECT_EQ(atomString(string), pool->getString(stringIndex));
    // Kind 0x16 is another of the namespace kinds. They share one pool, and the entry read is the
    // same as for 0x08.
    const Atom ns = pool->defaultValueOf(toplevel, nsIndex, 0x16, nullptr);
    EXPECT_EQ(atomNamespace(ns), pool->namespaceAt(nsIndex));
    EXPECT_EQ(pool->defaultValueOf(toplevel, 0x0C, 0x0C, type(kBuiltinTypeOther)), kNullObjectAtom);
}

TEST_F(DefaultValueTest, IndicesPastTheirPoolAreOutOfRange) {
    struct Case {
        uint32_t kind;
        uint32_t count;
    };
    // The number of entries is the first index past the end. Both namespace kinds have to be
    // checked against the same count. No type is declared, which shows that the range is checked
    // even when every value would be legal.
    for (const Case& c : {Case{0x01, pool->stringCount}, Case{0x03, pool->intCount},
                          Case{0x04, pool->uintCount}, Case{0x06, pool->doubleCount},
                          Case{0x08, pool->namespaceCount}, Case{0x1A, pool->namespaceCount}}) {
        const Raised error = raised([&] { pool->defaultValueOf(toplevel, c.count, c.kind, nullptr); });
        EXPECT_EQ(error.errorId, 1032) << c.kind;
        const std::string message =
            "Cpool index " + std::to_string(c.count) + " is out of range " + std::to_string(c.count) + ".";
        EXPECT_NE(error.message.find(message), std::string::npos) << error.message;
    }
}

TEST_F(PoolObjectTest, MethodNamesComeFromTheMethodOrItsDefiningTrait) {
    AbcWriter writer;
    abcgen::MethodSignature named;
    named.name = writer.string("run");
    abcgen::MethodSignature unnamed;
    const uint32_t runIndex = writer.addMethod(named);
    const uint32_t unnamedIndex = writer.addMethod(unnamed);
    const uint32_t traitName =
        writer.qname(writer.namespaceEntry(NamespaceKind::PackageInternal, "pkg"), "jump");
    const uint32_t publicName = writer.qname(writer.namespaceEntry(NamespaceKind::Package, ""), "walk");
    PoolObject* pool = load(writer);
    // The sign of an entry tells where the name comes from: a negative one is the index of the
    // multiname of a trait, a positive one the index of a string. The block's two methods fill
    // entries 0 and 1, so those added here are methods 2, 3 and 4.
    pool->methodNameEntries.add(-int32_t(traitName));
    pool->methodNameEntries.add(-int32_t(publicName));
    // This string index is one past the end, so method 4 must come out without a name.
    pool->methodNameEntries.add(int32_t(pool->stringCount));
    EXPECT_EQ(text(pool->methodNameOf(runIndex)), "run");
    EXPECT_EQ(pool->methodNameOf(unnamedIndex), nullptr);
    // A trait outside the public namespace has its URI put in front, as in pkg::jump; walk is
    // public and stands alone.
    EXPECT_EQ(text(pool->methodNameOf(2)), "pkg::jump");
    EXPECT_EQ(text(pool->methodNameOf(3)), "walk");
    EXPECT_EQ(pool->methodNameOf(4), nullptr);
    EXPECT_EQ(pool->methodNameOf(99), nullptr);
    // With names switched off in the core even a method that has one gives null, so callers need
    // to cope with null for any method.
    core->methodNames = false;
    EXPECT_EQ(pool->methodNameOf(runIndex), nullptr);
}

TEST_F(PoolObjectTest, MetadataIsFoundByTheIdentityOfItsName) {
    AbcWriter writer;
    writer.addMetadata("Inspectable", {});
    writer.addMetadata("NeedsDxns", {{"k", "v"}});
    PoolObject* pool = load(writer);
    String* needsDxns = core->internStringLatin1("NeedsDxns");
    // Each list starts with its length, followed by metadata indices: {2, 0, 1} lists entries 0
    // and 1.
    const uint8_t both[] = {2, 0, 1};
    const uint8_t firstOnly[] = {1, 0};
    const uint8_t pastTheEnd[] = {2, 5, 1};
    EXPECT_TRUE(pool->hasMetadataNamed(both, needsDxns));
    EXPECT_FALSE(pool->hasMetadataNamed(firstOnly, needsDxns));
    // Entry 1 does match, but the invalid index 5 comes before it. The answer is false, so the
    // search ends at a bad index and does not skip it.
    EXPECT_FALSE(pool->hasMetadataNamed(pastTheEnd, needsDxns));
    EXPECT_FALSE(pool->hasMetadataNamed(both, interned("Other")));
}

TEST_F(PoolObjectTest, AnEnvironmentSizesItsTablesByThePool) {
    AbcWriter writer;
    writer.addMethod({});
    writer.addMethod({});
    writer.addMethod({});
    writer.qname(writer.namespaceEntry(NamespaceKind::Package, ""), "a");
    writer.qname(writer.namespaceEntry(NamespaceKind::Package, ""), "b");
    PoolObject* pool = load(writer);
    DomainEnv* domainEnv = keep(DomainEnv::create(core, keep(Domain::create(core, nullptr)), nullptr));
    // The environment created below reports its core and domain through the context, so the domain
    // environment is completed first.
    domainEnv->setToplevel(toplevel);
    CodeContext* context = keep(new (gc) CodeContext(domainEnv, CompatibilityFlags::create(gc, 0)));

    // Creating an environment is what builds the resolved names of the pool. They are missing here
    // and present after the call.
    EXPECT_EQ(pool->resolvedNames(), nullptr);
    AbcEnv* env = keep(AbcEnv::create(gc, pool, context));
    EXPECT_EQ(env->pool(), pool);
    EXPECT_EQ(env->codeContext(), context);
    EXPECT_EQ(env->domainEnv(), domainEnv);
    EXPECT_EQ(env->core(), core);
    EXPECT_EQ(env->methodCount(), 3u);
    EXPECT_EQ(env->definitionCache()->count(), pool->multinameCount());
    ASSERT_NE(pool->resolvedNames(), nullptr);
    // Index 0 is reserved, so "a" has index 1 and "b" index 2.
    EXPECT_EQ(text(pool->resolvedNames()->at(2).getName()), "b");
    // The test core runs with a debugger, so every method has a counter.
    ASSERT_NE(env->invocationCounts(), nullptr);
    EXPECT_EQ(env->invocationCounts()[2], 0u);
    // Method environments are not made along with the table; each slot starts out null.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(env->methodEnv(i), nullptr);

    core->debugger = nullptr;
    // Without a debugger this environment has no counters at all, so the pointer must be tested
    // before it is indexed. A null context is accepted.
    EXPECT_EQ(keep(AbcEnv::create(gc, pool, nullptr))->invocationCounts(), nullptr);
}

TEST_F(PoolObjectTest, ResolvedNamesAndTheDefinitionCacheSurviveCollections) {
    AbcWriter writer;
    const uint32_t root = writer.namespaceEntry(NamespaceKind::Package, "");
    std::vector<uint32_t> names;
    // The names n0 to n299 take the indices 1 to 300, so the last one sits in the final slot of
    // both tables and a collector that stopped short of the end would lose it.
    for (int i = 0; i < 300; ++i) names.push_back(writer.qname(root, "n" + std::to_string(i)));
    PoolObject* pool = load(writer);
    AbcEnv* env = keep(AbcEnv::create(gc, pool, nullptr));
    ScriptObject* global = newObject(objectType);
    env->definitionCache()->set(names.back(), global);
    gc->collect(false);
    gc->collect(false);
    EXPECT_EQ(text(pool->resolvedNames()->at(names.back()).getName()), "n299");
    // Compares pointers, so the cache must still hold the same object after both collections.
    EXPECT_EQ(env->definitionCache()->get(names.back()), global);
}

}  // namespace
}  // namespace Quenvar
