/*
 * Tests how AbcWriter interns constants and names, which bytes it writes for each kind of record,
 * and which records it refuses. A test adds entries to a writer, uses the indices it returns to
 * build records that refer to them, and then calls bytes() to serialize the block. Because those
 * indices depend on the order of the add calls, table-driven cases start from a fresh writer.
 * Expected bytes are spelled out by hand instead of being read back through a parser.
 */
#include "tools/abc/AbcWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tests/tools/SmallBlock.h"

using namespace abcgen;
using Bytes = std::vector<uint8_t>;

TEST(AbcWriter, SmallBlockMatchesTheLayoutByteForByte) {
    Bytes block = test::smallBlock().bytes();
    // The four-iterator form stops at the end of the shorter range, so blocks of different lengths
    // are compared without reading past either one.
    auto [mine, expected] =
        std::mismatch(block.begin(), block.end(), test::smallBlockBytes.begin(), test::smallBlockBytes.end());
    // Both iterators reach their ends only if contents and lengths agree. The message gives the
    // first differing offset, which is easier to use than the full dump from the comparison below.
    EXPECT_TRUE(mine == block.end() && expected == test::smallBlockBytes.end())
        << "first difference at offset " << (mine - block.begin());
    EXPECT_EQ(block, test::smallBlockBytes);
}

TEST(AbcWriter, EmptyBlockHasEmptyPoolsAndNoRecords) {
    // Four version bytes, then twelve zero counts: seven constant pools, methods, metadata,
    // classes, scripts and bodies. An empty pool is written as count 0, not as 1 for its reserved
    // entry.
    Bytes expected = {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(AbcWriter().bytes(), expected);

    AbcWriter other;
    other.setVersion(12, 47);
    Bytes version = other.bytes();
    // Cuts the block down to its version word; the rest is covered by the comparison above.
    version.resize(4);
    EXPECT_EQ(version, (Bytes{0x0C, 0x00, 0x2F, 0x00}));
}

TEST(AbcWriter, ConstantsAreStoredOnceAndEntryZeroIsReserved) {
    AbcWriter w;
    EXPECT_EQ(w.intConstant(5), 1u);
    EXPECT_EQ(w.intConstant(-5), 2u);
    EXPECT_EQ(w.intConstant(5), 1u);
    EXPECT_EQ(w.uintConstant(5), 1u) << "the uint pool is its own pool";
    // Counts include the reserved entry 0, so two distinct ints give 3 and one uint gives 2.
    EXPECT_EQ(w.intCount(), 3u);
    EXPECT_EQ(w.uintCount(), 2u);

    // Doubles are told apart by their bits: 0 and -0 differ, one NaN is one entry.
    EXPECT_EQ(w.doubleConstant(0.0), 1u);
    EXPECT_EQ(w.doubleConstant(-0.0), 2u);
    // NaN compares unequal to itself, so a lookup by == would never find the stored entry and
    // would add another on the next call.
    EXPECT_EQ(w.doubleConstant(NAN), 3u);
    EXPECT_EQ(w.doubleConstant(NAN), 3u);
    // Asked again after -0.0 was stored, since a lookup by == could return either zero.
    EXPECT_EQ(w.doubleConstant(0.0), 1u);

    EXPECT_EQ(w.string(""), 1u) << "the empty string is a real entry";
    EXPECT_EQ(w.string("a"), 2u);
    EXPECT_EQ(w.string("A"), 3u);
    EXPECT_EQ(w.string("a"), 2u);
    // Three distinct strings and the reserved entry; the repeated "a" added nothing.
    EXPECT_EQ(w.stringCount(), 4u);
}

TEST(AbcWriter, NamesAreStoredOnceExceptPrivateNamespaces) {
    AbcWriter w;
    uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "p");
    EXPECT_EQ(w.namespaceEntry(NamespaceKind::Package, "p"), pkg);
    EXPECT_NE(w.namespaceEntry(NamespaceKind::PackageInternal, "p"), pkg) << "the kind is part of the name";
    // Both calls pass the same text, which must not merge them.
    uint32_t firstPrivate = w.privateNamespace("p");
    uint32_t secondPrivate = w.privateNamespace("p");
    EXPECT_NE(firstPrivate, secondPrivate) << "a private namespace equals only itself";

    uint32_t set = w.namespaceSet({pkg, firstPrivate});
    EXPECT_EQ(w.namespaceSet({pkg, firstPrivate}), set);
    EXPECT_NE(w.namespaceSet({firstPrivate, pkg}), set) << "the first member is the type's namespace";

    uint32_t name = w.qname(pkg, "n");
    EXPECT_EQ(w.qname(pkg, "n"), name);
    EXPECT_NE(w.qname(pkg, "n", true), name) << "the attribute form is another entry";
    // The text is the same, but the two private namespaces have different indices, so names built
    // on them must stay apart too.
    EXPECT_NE(w.qname(firstPrivate, "n"), w.qname(secondPrivate, "n"));
    uint32_t vector = w.typeName(w.qname(pkg, "Vector"), name);
    EXPECT_EQ(w.typeName(w.qname(pkg, "Vector"), name), vector);
    // Parameter 0 stands for the any type and makes a different TypeName from one with a named
    // parameter.
    EXPECT_NE(w.typeName(w.qname(pkg, "Vector"), 0), vector);
    EXPECT_EQ(w.rtqnameL(), w.rtqnameL());
    // The set is the same in both; only the first has its name fixed in the pool, so they are
    // entries of different kinds.
    EXPECT_NE(w.multiname(w.string("n"), set), w.multinameL(set));
}

TEST(AbcWriter, EveryMultinameKindHasItsFields) {
    AbcWriter w;
    uint32_t ns = w.namespaceEntry(NamespaceKind::Package, "");  // string 1, namespace 1
    uint32_t set = w.namespaceSet({ns});
    uint32_t n = w.string("n");  // string 2
    // Passes the index of a stored string, where the tests above pass the text itself; both forms
    // are accepted.
    w.qname(ns, n, true);
    w.multiname(n, set, true);
    w.rtqname(n);
    w.rtqname(n, true);
    w.rtqnameL(true);
    w.multinameL(set);
    w.multinameL(set, true);
    Bytes block = w.bytes();
    // The leading 0x08 is the pool count: seven entries were added and entry 0 is counted but not
    // written. The entries follow in the order of the calls above. Kinds differ in length: a QName
    // takes a kind and two indices, a runtime name with a late name only its kind byte.
    Bytes multinames = {0x08, 0x0D, 0x01, 0x02, 0x0E, 0x02, 0x01, 0x0F,
                        0x02, 0x10, 0x02, 0x12, 0x1B, 0x01, 0x1C, 0x01};
    // The multiname pool follows the set pool, which follows "0x02 0x01 0x01" (one set of one member).
    Bytes head = {0x02, 0x01, 0x01};
    // Searching for the set pool avoids fixing an absolute offset. The first match is the right
    // one here, because the few bytes before the set pool don't contain this sequence.
    auto at = std::search(block.begin(), block.end(), head.begin(), head.end());
    ASSERT_NE(at, block.end());
    // Skips the three bytes of the set pool to land on the multiname count.
    EXPECT_EQ(Bytes(at + 3, at + 3 + static_cast<ptrdiff_t>(multinames.size())), multinames);
}

// The kind sits in the low four bits of a trait's second byte and the attributes in the high four:
// final 0x10 and override 0x20 with setter 3 give 0x33. A value index of 0 means that no value and
// no kind byte follow, so the constants true and false, which need no pool, repeat their kind as a
// nonzero index.
TEST(AbcWriter, TraitsOfEveryKindAndTheirAttributes) {
    struct Case {
        const char* what;
        // Gets the prepared writer, so a case can add the strings or metadata its trait needs
        // before building it.
        std::function<Trait(AbcWriter&)> make;
        Bytes bytes;  // the trait, as the last bytes before the empty body section
    };
    // Each writer starts with namespace 1, strings 1 "" and 2 "t", multiname 1 ::t,
    // methods 0 and 1, and one class.
    const Case cases[] = {
        {"untyped slot without value",
         [](AbcWriter&) { return Trait::slot(1, 0); },
         {0x01, 0x00, 0x00, 0x00, 0x00}},
        {"slot with explicit id",
         [](AbcWriter&) { return Trait::slot(1, 1, {}, 3); },
         {0x01, 0x00, 0x03, 0x01, 0x00}},
        {"const true",
         [](AbcWriter&) { return Trait::constant(1, 0, DefaultValue::trueValue()); },
         {0x01, 0x06, 0x00, 0x00, 0x0B, 0x0B}},
        {"const false",
         [](AbcWriter&) { return Trait::constant(1, 0, DefaultValue::falseValue()); },
         {0x01, 0x06, 0x00, 0x00, 0x0A, 0x0A}},
        {"const string",
         [](AbcWriter& w) { return Trait::constant(1, 0, w.stringDefault("t")); },
         {0x01, 0x06, 0x00, 0x00, 0x02, 0x01}},
        {"const namespace",
         [](AbcWriter& w) { return Trait::constant(1, 0, w.namespaceDefault(1)); },
         {0x01, 0x06, 0x00, 0x00, 0x01, 0x16}},
        {"method", [](AbcWriter&) { return Trait::method(1, 1); }, {0x01, 0x01, 0x00, 0x01}},
        {"override method",
         [](AbcWriter&) { return Trait::method(1, 1, TraitAttribute::Override); },
         {0x01, 0x21, 0x00, 0x01}},
        {"final override setter",
         [](AbcWriter&) { return Trait::setter(1, 0, TraitAttribute::Final | TraitAttribute::Override); },
         {0x01, 0x33, 0x00, 0x00}},
        {"getter with dispatch id",
         [](AbcWriter&) {
             // The dispatch id is written between the kind byte and the method index, where the
             // other method traits have 0.
             Trait t = Trait::getter(1, 1);
             t.dispatchId = 7;
             return t;
         },
         {0x01, 0x02, 0x07, 0x01}},
        {"class", [](AbcWriter&) { return Trait::classTrait(1, 0); }, {0x01, 0x04, 0x00, 0x00}},
        {"function", [](AbcWriter&) { return Trait::function(1, 1); }, {0x01, 0x05, 0x00, 0x01}},
        {"metadata is derived",
         [](AbcWriter& w) {
             Trait t = Trait::method(1, 1);
             // Elements of a braced list are evaluated left to right, so "a" becomes metadata 0
             // and "b" metadata 1, which are the last two expected bytes.
             t.metadata = {w.addMetadata("a", {}), w.addMetadata("b", {})};
             t.attributes = TraitAttribute::Metadata;  // ignored without a list
             return t;
         },
         {0x01, 0x41, 0x00, 0x01, 0x02, 0x00, 0x01}},
        {"metadata attribute alone is dropped",
         [](AbcWriter&) {
             Trait t = Trait::method(1, 1);
             // Without entries the attribute must not reach the block: a reader that sees bit 0x40
             // expects a metadata count next and would take the following byte for it.
             t.attributes = TraitAttribute::Metadata;
             return t;
         },
         {0x01, 0x01, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        AbcWriter w;
        // The namespace is made first, so its empty URI becomes string 1 and "t" string 2. The
        // trait cases rely on these numbers.
        uint32_t name = w.qname(w.namespaceEntry(NamespaceKind::Package, ""), "t");
        w.addMethod({});
        w.addMethod({});
        InstanceInfo instance;
        instance.name = name;
        w.addClass(instance, {});
        Trait trait = c.make(w);
        // The trait is the only one of the only script, which puts its bytes at the end of the
        // script section. Just the body count follows, so the trait can be found from the back of
        // the block.
        w.addScript({1, {trait}});
        Bytes block = w.bytes();
        Bytes tail = c.bytes;
        tail.push_back(0x00);  // no bodies
        // Must hold before stepping back from the end, or the iterator below would leave the
        // block.
        ASSERT_GE(block.size(), tail.size()) << c.what;
        EXPECT_EQ(Bytes(block.end() - static_cast<ptrdiff_t>(tail.size()), block.end()), tail) << c.what;
    }
}

// A namespace value has no single kind byte; the writer has to look up the namespace and copy its
// kind. All seven kinds share the URI "u", so only the kind tells the entries apart.
TEST(AbcWriter, NamespaceDefaultsTakeTheKindOfTheirNamespace) {
    AbcWriter w;
    for (NamespaceKind kind : {NamespaceKind::Private, NamespaceKind::Namespace, NamespaceKind::Package,
                               NamespaceKind::PackageInternal, NamespaceKind::Protected,
                               NamespaceKind::Explicit, NamespaceKind::StaticProtected}) {
        uint32_t ns = w.namespaceEntry(kind, "u");
        DefaultValue value = w.namespaceDefault(ns);
        EXPECT_EQ(value.index, ns);
        EXPECT_EQ(static_cast<uint8_t>(value.kind), static_cast<uint8_t>(kind));
    }
    // Entry 0 is reserved and not written, so there is no kind to copy.
    EXPECT_THROW(w.namespaceDefault(0), std::invalid_argument);
}

TEST(AbcWriter, MethodFlagsForOptionalsAndNamesFollowTheLists) {
    AbcWriter w;
    uint32_t name = w.string("f");
    MethodSignature m;
    m.paramTypes = {0};
    m.name = name;
    // Six flags are set, two of which announce lists that are empty here. Only those two, 0x08 and
    // 0x80, are missing from the expected byte 0x55.
    m.flags = MethodFlag::HasOptional | MethodFlag::HasParamNames | MethodFlag::NeedRest |
              MethodFlag::IgnoreRest | MethodFlag::SetDxns | MethodFlag::NeedArguments;
    w.addMethod(m);  // claims lists it does not have
    // The opposite direction: no flag is set, but a default is present, so the writer has to add
    // 0x08 itself. Changing the signature now must not alter the method already added.
    m.flags = 0;
    m.optionals = {DefaultValue::typeDefault()};
    w.addMethod(m);
    Bytes expected = {
        0x10,
        0x00,
        0x2E,
        0x00,
        0x00,
        0x00,
        0x00,
        0x02,
        0x01,
        'f',
        0x00,
        0x00,
        0x00,
        0x02,
        0x01,
        0x00,
        0x00,
        0x01,
        0x55,  // the claimed lists are dropped, the other
               // flags kept
        0x01,
        0x00,
        0x00,
        0x01,
        0x08,
        0x01,
        0x00,
        0x00,  // one default: the type's own
        0x00,
        0x00,
        0x00,
        0x00,
    };
    EXPECT_EQ(w.bytes(), expected);
}

// Cases that stop at an add call prove that this call refuses the record. Cases that end in
// bytes() concern rules that may need the finished block, such as an index into a pool or table
// that can still grow, and accept the exception from either place.
TEST(AbcWriter, RefusesRecordsTheBlockCannotHold) {
    struct Case {
        const char* what;
        std::function<void(AbcWriter&)> build;
    };
    const Case cases[] = {
        {"more defaults than params",
         [](AbcWriter& w) {
             MethodSignature m;
             m.paramTypes = {0};
             // One parameter can have at most one default, so the second null is too many.
             m.optionals = {DefaultValue::null(), DefaultValue::null()};
             w.addMethod(m);
         }},
        {"names for some params only",
         [](AbcWriter& w) {
             MethodSignature m;
             m.paramTypes = {0, 0};
             // Parameter names have no count of their own in the block, so a list must name both
             // parameters or be empty.
             m.paramNames = {w.string("a")};
             w.addMethod(m);
         }},
        {"a body for a native method",
         [](AbcWriter& w) {
             MethodSignature m;
             m.flags = MethodFlag::Native;
             MethodBody body;
             body.method = w.addMethod(m);
             w.addBody(body);
         }},
        {"a second body",
         [](AbcWriter& w) {
             MethodBody body;
             body.method = w.addMethod({});
             w.addBody(body);
             // The first body uses up the method; a method has at most one.
             w.addBody(body);
         }},
        {"a TypeName as a TypeName base",
         [](AbcWriter& w) {
             uint32_t vector = w.qname(w.namespaceEntry(NamespaceKind::Package, ""), "Vector");
             // The inner TypeName is legal by itself and returns a usable index. Only its use as
             // the base of another is refused.
             w.typeName(w.typeName(vector, 0), 0);
         }},
        {"a namespace set with namespace 0", [](AbcWriter& w) { w.namespaceSet({0}); }},
        {"a multiname without a set", [](AbcWriter& w) { w.multiname(w.string("a"), 0); }},
        {"a QName past the namespace pool", [](AbcWriter& w) { w.qname(1, w.string("a")); }},
        {"a default with an index and no kind",
         [](AbcWriter& w) {
             MethodSignature m;
             m.paramTypes = {0};
             // The int constant exists, so its index is sound for the int pool; the type default
             // kind is what rules out a nonzero index.
             m.optionals = {{w.intConstant(1), ValueKind::TypeDefault}};
             w.addMethod(m);
             w.bytes();
         }},
        {"a default past its pool",
         [](AbcWriter& w) {
             MethodSignature m;
             m.paramTypes = {0};
             // No double was added, so that pool holds only the reserved entry and index 1 is the
             // first one past it.
             m.optionals = {{1, ValueKind::Double}};
             w.addMethod(m);
             w.bytes();
         }},
        {"a trait named by a runtime name",
         [](AbcWriter& w) {
             // The name is a valid multiname index, but its namespace and name are only known at
             // run time, while a trait needs both fixed.
             w.addScript({w.addMethod({}), {Trait::slot(w.rtqnameL(), 0)}});
             w.bytes();
         }},
        {"a class named without a namespace",
         [](AbcWriter& w) {
             InstanceInfo instance;
             instance.name = w.qname(0, "C");
             instance.initializer = w.addMethod({});
             w.addClass(instance, {instance.initializer, {}});
             w.bytes();
         }},
        {"an interface with a base",
         [](AbcWriter& w) {
             InstanceInfo instance;
             instance.name = w.qname(w.namespaceEntry(NamespaceKind::Package, ""), "I");
             instance.superName = w.qname(1, "Object");
             instance.flags = InstanceFlag::Interface;
             w.addClass(instance, {w.addMethod({}), {}});
             w.bytes();
         }},
        {"a body for an interface method",
         [](AbcWriter& w) {
             InstanceInfo instance;
             instance.name = w.qname(w.namespaceEntry(NamespaceKind::Package, ""), "I");
             instance.flags = InstanceFlag::Interface;
             instance.initializer = w.addMethod({});
             uint32_t method = w.addMethod({});
             // Listing the method as an interface trait is what makes the body added below
             // illegal. The same method and body in a plain class would not break this rule.
             instance.traits.push_back(Trait::method(w.qname(1, "f"), method));
             w.addClass(instance, {w.addMethod({}), {}});
             MethodBody body;
             body.method = method;
             w.addBody(body);
             w.bytes();
         }},
        {"a script naming a method never added",
         [](AbcWriter& w) {
             // Methods are numbered from 0 with no reserved entry, so index 0 is already out of
             // range in an empty table.
             w.addScript({0, {}});
             w.bytes();
         }},
        {"a class trait naming a class never added",
         [](AbcWriter& w) {
             uint32_t name = w.qname(w.namespaceEntry(NamespaceKind::Package, ""), "C");
             w.addScript({w.addMethod({}), {Trait::classTrait(name, 0)}});
             w.bytes();
         }},
    };
    for (const Case& c : cases) {
        // The fresh writer gives the indices written out in the cases, such as namespace 1, the
        // meaning they expect.
        AbcWriter w;
        EXPECT_THROW(c.build(w), std::invalid_argument) << c.what;
    }
}
