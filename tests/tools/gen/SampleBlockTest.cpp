// The blocks MiniBuiltin and Sample are generated at build time from the
// declaration files beside this test; the test reads them back with the
// independent reader and checks them against their constants headers and
// against numbers worked out by hand from the declarations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MiniBuiltinConstants.h"
#include "SampleConstants.h"
#include "SamplePackage.test.gen.h"
#include "SampleScripts.h"
#include "tests/tools/MiniAbcReader.h"

namespace {

namespace S = abcblock::Sample;
namespace B = abcblock::MiniBuiltin;

// Encodes the code unit 0xE000 + version as three UTF-8 bytes by hand, because the mark sits
// inside plain byte strings. For version 660 the unit is 0xE294, which gives 0xEE, 0x8A, 0x94. The
// three-byte form needs a unit of at most 0xFFFF, so version has to stay between 0 and 0x1FFF;
// above that the first shift would yield more than four bits and spoil the lead byte.
std::string mark(int version) {
    uint32_t unit = 0xE000u + static_cast<uint32_t>(version);
    std::string out;
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
    return out;
}

// Both blocks are read once for the whole suite and shared by its tests, which only read them; a
// test that changed a block would change what the tests after it see. The helpers name, traitNamed
// and bodyOf look in sample alone, so a check on the builtin block has to call
// abcread::qualifiedName with *builtin itself.
class SampleBlock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample = new abcread::Block(abcread::readBlock(S::abcBytes, S::abcLength));
        builtin = new abcread::Block(abcread::readBlock(B::abcBytes, B::abcLength));
    }
    // The pointers keep their old values after the deletes. When the suite is run again,
    // SetUpTestSuite assigns both before a test can use them.
    static void TearDownTestSuite() {
        delete sample;
        delete builtin;
    }

    // Gives the text form that the expected names are written in: namespace text, "::", then the
    // local name. A version mark stays in the namespace text, and a name in the unnamed package
    // has no prefix, as in "Object" or "uint".
    static std::string name(uint32_t multiname) { return abcread::qualifiedName(*sample, multiname); }

    // The kind is part of the search because the getter and the setter of one property share a
    // name: Square has "name" as kind 2 and as kind 3. The result refers into the block, so it
    // stays valid until the suite is torn down.
    static const abcread::Trait& traitNamed(const std::vector<abcread::Trait>& traits,
                                            const std::string& qualified, uint8_t kind) {
        for (const abcread::Trait& t : traits)
            if (t.kind == kind && name(t.name) == qualified) return t;
        // A miss is recorded as a non-fatal failure, since the ASSERT macros cannot be used in a
        // function that returns a value. The static empty trait gives the caller a reference that
        // outlives the call, so the test can run on and report its other mismatches.
        ADD_FAILURE() << "no trait " << qualified << " of kind " << int(kind);
        static abcread::Trait none;
        return none;
    }

    // Null is a regular answer and means that the block holds no body for this method index; the
    // test of the bodies relies on it for native and interface methods.
    static const abcread::Body* bodyOf(uint32_t method) {
        for (const abcread::Body& b : sample->bodies)
            if (b.method == method) return &b;
        return nullptr;
    }

    static inline abcread::Block* sample = nullptr;
    static inline abcread::Block* builtin = nullptr;
};

const std::string member = mark(660) + "::";  // a class member in the public namespace at version 660

TEST_F(SampleBlock, CountsAndIndicesAgreeWithTheBlock) {
    EXPECT_EQ(sample->majorVersion, 46);
    EXPECT_EQ(sample->minorVersion, 16);
    EXPECT_EQ(sample->methods.size(), S::methodCount);
    EXPECT_EQ(sample->instances.size(), S::classCount);
    EXPECT_EQ(sample->scripts.size(), S::scriptCount);
    EXPECT_EQ(sample->metadata.size(), S::metadataCount);
    EXPECT_EQ(sample->multinames.size(), S::multinameCount);
    EXPECT_EQ(sample->strings.size(), S::stringCount);

    struct Class {
        uint32_t index, cinit, iinit;
        std::string name;
    };
    // Pairs the three index constants of a class with the name its definition must have. The
    // definitions carry the mark of version 660, so a constant that points at the wrong class
    // shows up as a wrong name rather than only as a wrong number.
    const Class classes[] = {
        {S::test_gen_IShape::classIndex, S::test_gen_IShape::cinit, S::test_gen_IShape::iinit,
         "test.gen" + mark(660) + "::IShape"},
        {S::test_gen_Shape::classIndex, S::test_gen_Shape::cinit, S::test_gen_Shape::iinit,
         "test.gen" + mark(660) + "::Shape"},
        {S::test_gen_Polygon::classIndex, S::test_gen_Polygon::cinit, S::test_gen_Polygon::iinit,
         "test.gen" + mark(660) + "::Polygon"},
        {S::test_gen_Square::classIndex, S::test_gen_Square::cinit, S::test_gen_Square::iinit,
         "test.gen" + mark(660) + "::Square"},
    };
    for (const Class& c : classes) {
        SCOPED_TRACE(c.name);
        // Has to come before the lines that index with c.index: a constant out of range ends the
        // test here instead of reading past the vector. The same index serves instances and
        // classes, because the format stores the two as parallel lists under one count.
        ASSERT_LT(c.index, sample->instances.size());
        EXPECT_EQ(name(sample->instances[c.index].name), c.name);
        EXPECT_EQ(sample->instances[c.index].iinit, c.iinit);
        EXPECT_EQ(sample->classes[c.index].cinit, c.cinit);
    }
    // References carry no version mark; bases come first.
    EXPECT_EQ(name(sample->instances[S::test_gen_Polygon::classIndex].superName), "test.gen::Shape");
    EXPECT_EQ(name(sample->instances[S::test_gen_Square::classIndex].superName), "test.gen::Polygon");
    EXPECT_EQ(name(sample->instances[S::test_gen_Shape::classIndex].superName), "Object");
    EXPECT_EQ(sample->instances[S::test_gen_Shape::classIndex].interfaces.size(), 1u);

    EXPECT_EQ(sample->scripts[S::script0::index].init, S::script0::init);
    // The game order: the script initializer is the last method.
    EXPECT_EQ(S::script0::init, S::methodCount - 1);
}

TEST_F(SampleBlock, MethodConstantsNameTheTraitsMethods) {
    const auto& shape = sample->instances[S::test_gen_Shape::classIndex].traits;
    const auto& shapeStatics = sample->classes[S::test_gen_Shape::classIndex].traits;
    const auto& polygon = sample->instances[S::test_gen_Polygon::classIndex].traits;
    const auto& square = sample->instances[S::test_gen_Square::classIndex].traits;
    const auto& ishape = sample->instances[S::test_gen_IShape::classIndex].traits;
    const auto& global = sample->scripts[0].traits;
    // Holds a reference to the trait list, not a copy. The lists belong to sample, which outlives
    // the table.
    struct Case {
        const std::vector<abcread::Trait>& traits;
        std::string name;
        uint8_t kind;
        uint32_t method;
    };
    // The kinds are 1 for a method, 2 for a getter and 3 for a setter. The prefix of a name
    // follows from its namespace: public members take the marked empty package, protected ones
    // "test.gen:Shape" without a mark, members of the declared namespace "test.gen:sample" with a
    // mark, and interface members the marked "test.gen:IShape".
    const Case cases[] = {
        {shape, member + "area", 1, S::test_gen_Shape::instance::method::area},
        {shape, member + "name", 2, S::test_gen_Shape::instance::method::get_name},
        {shape, member + "label", 3, S::test_gen_Shape::instance::method::set_label},
        {shape, "test.gen:Shape::grow", 1, S::test_gen_Shape::instance::method::protected_grow},
        {shape, "test.gen:sample" + mark(660) + "::hidden", 1,
         S::test_gen_Shape::instance::method::sample_ns_hidden},
        {shapeStatics, member + "make", 1, S::test_gen_Shape::statics::method::make},
        {polygon, member + "name", 3, S::test_gen_Polygon::instance::method::set_name},
        {polygon, member + "corners", 2, S::test_gen_Polygon::instance::method::get_corners},
        {square, member + "area", 1, S::test_gen_Square::instance::method::area},
        {square, member + "tick", 1, S::test_gen_Square::instance::method::tick},
        {ishape, "test.gen:IShape" + mark(660) + "::area", 1, S::test_gen_IShape::instance::method::area},
        {global, "test.gen" + mark(660) + "::makeSquare", 1, S::script0::global::method::test_gen_makeSquare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(traitNamed(c.traits, c.name, c.kind).method, c.method);
    }
    // The attributes are masked because one trait can carry several bits; just the bit in question
    // is compared.
    EXPECT_EQ(traitNamed(polygon, member + "area", 1).attributes & 0x20, 0x20);  // override
    EXPECT_EQ(traitNamed(shape, member + "fixed", 1).attributes & 0x10, 0x10);   // final
    // Polygon adds a setter to a property of which Shape has only the getter. There is no setter
    // in the base to override, so the override bit must be clear even though the property itself
    // is inherited.
    EXPECT_EQ(traitNamed(polygon, member + "name", 3).attributes & 0x20, 0);     // a new half
    // The closure is a method without a trait, named after itself.
    EXPECT_EQ(sample->strings[sample->methods[S::test_gen_Square::closure::tick_step].name], "step");
}

TEST_F(SampleBlock, SlotIndicesFollowTheBaseAndTheTraitOrder) {
    // Slot ids are written as 0; the VM numbers slots after the base's in trait order.
    auto slotsInOrder = [](const std::vector<abcread::Trait>& traits) {
        std::vector<std::string> names;
        // Keeps variables (0), classes (4) and constants (6), the kinds that take a slot, and
        // passes over methods and accessors. A position in the returned list is therefore the
        // slot's number among the slots this one trait list adds.
        for (const abcread::Trait& t : traits) {
            if (t.kind == 0 || t.kind == 4 || t.kind == 6) {
                EXPECT_EQ(t.slotId, 0u);
                names.push_back(name(t.name));
            }
        }
        return names;
    };
    auto shape = slotsInOrder(sample->instances[S::test_gen_Shape::classIndex].traits);
    // Fatal on purpose: the four lines below index the list with operator[], which does no range
    // check of its own.
    ASSERT_EQ(shape.size(), 4u);
    EXPECT_EQ(shape[S::test_gen_Shape::instance::slot::id], member + "id");
    EXPECT_EQ(shape[S::test_gen_Shape::instance::slot::KIND], member + "KIND");
    EXPECT_EQ(shape[S::test_gen_Shape::instance::slot::protected_scale], "test.gen:Shape::scale");
    EXPECT_EQ(shape[S::test_gen_Shape::instance::slot::private_secret], "test.gen:Shape::secret");
    auto polygon = slotsInOrder(sample->instances[S::test_gen_Polygon::classIndex].traits);
    // The slot constants count the inherited slots too, while the list from the block has only
    // Polygon's own traits. Shape fills slots 0 to 3, so sides is slot 4 and 4 - 4 = 0 is its
    // position in the list.
    EXPECT_EQ(S::test_gen_Polygon::instance::slot::sides - S::test_gen_Shape::instance::slotCount, 0u);
    EXPECT_EQ(polygon.at(0), member + "sides");
    // Four slots of Shape and then sides of Polygon come first, at 0 to 4, so the first slot of
    // Square is 5.
    EXPECT_EQ(S::test_gen_Square::instance::slot::edge, 5u);
    auto statics = slotsInOrder(sample->classes[S::test_gen_Shape::classIndex].traits);
    // The at() calls throw when a constant is too large, which the test framework reports as a
    // failure of this test.
    EXPECT_EQ(statics.at(S::test_gen_Shape::statics::slot::TAG), member + "TAG");
    auto global = slotsInOrder(sample->scripts[0].traits);
    EXPECT_EQ(global.at(S::script0::global::slot::test_gen_Square), "test.gen" + mark(660) + "::Square");
    EXPECT_EQ(global.at(S::script0::global::slot::test_gen_registry), "test.gen::registry");  // @api(none)
    // The activation of tick has two traits, count and then step, so step has position 1. The test
    // of the bodies checks that count comes first.
    EXPECT_EQ(S::test_gen_Square::activation::tick::step, 1u);
}

TEST_F(SampleBlock, DispatchIndicesAreThoseWorkedOutByHand) {
    // Object has one method and Class a getter pair; a getter-only and a
    // setter-only property each take two entries; overrides reuse the base's.
    struct Case {
        const char* what;
        uint32_t actual, expected;
    };
    // Shape continues after entry 0, which is Object's: area 1, name 2 and 3, size 4 and 5, label
    // 6 and 7, describe 8. A getter takes the first entry of its pair and a setter the second, so
    // set label is 7, not 6. Polygon's set name fills entry 3, left free by Shape. Polygon starts
    // its own at 13, and corners takes 13 and 14, so Square's points is 15. An interface has no
    // base and starts at 0.
    const Case cases[] = {
        {"IShape.area", S::test_gen_IShape::instance::dispatch::area, 0},
        {"IShape.get name", S::test_gen_IShape::instance::dispatch::get_name, 1},
        {"Shape.area", S::test_gen_Shape::instance::dispatch::area, 1},
        {"Shape.get name", S::test_gen_Shape::instance::dispatch::get_name, 2},
        {"Shape.get size", S::test_gen_Shape::instance::dispatch::get_size, 4},
        {"Shape.set label", S::test_gen_Shape::instance::dispatch::set_label, 7},
        {"Shape.describe", S::test_gen_Shape::instance::dispatch::describe, 8},
        {"Shape.grow", S::test_gen_Shape::instance::dispatch::protected_grow, 9},
        {"Shape.versioned", S::test_gen_Shape::instance::dispatch::versioned, 12},
        {"Shape methods", S::test_gen_Shape::instance::methodCount, 13},
        {"Shape.make", S::test_gen_Shape::statics::dispatch::make, 3},
        {"Polygon.area", S::test_gen_Polygon::instance::dispatch::area, 1},
        {"Polygon.set name", S::test_gen_Polygon::instance::dispatch::set_name, 3},
        {"Polygon.get corners", S::test_gen_Polygon::instance::dispatch::get_corners, 13},
        {"Polygon.grow", S::test_gen_Polygon::instance::dispatch::protected_grow, 9},
        {"Square.get name", S::test_gen_Square::instance::dispatch::get_name, 2},
        {"Square.set name", S::test_gen_Square::instance::dispatch::set_name, 3},
        {"Square.points", S::test_gen_Square::instance::dispatch::points, 15},
        {"Square.tick", S::test_gen_Square::instance::dispatch::tick, 16},
        {"makeSquare", S::script0::global::dispatch::test_gen_makeSquare, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    // The imported prelude and the generated builtin block count alike.
    static_assert(S::test_gen_Shape::statics::dispatch::make == B::Class::instance::methodCount);
    // Checked at compile time, so a mismatch stops the build. A class object inherits from Class,
    // so its first own method is numbered by Class's method count, 3; a script's global object
    // inherits straight from Object, so its first function gets Object's count, 1.
    static_assert(S::script0::global::dispatch::test_gen_makeSquare == B::Object::instance::methodCount);
}

TEST_F(SampleBlock, MethodsCarryTheirFlagsAndDefaults) {
    using abcread::DefaultValue;
    const auto& m = sample->methods;
    const abcread::Method& describe = m[S::test_gen_Shape::instance::method::describe];
    // Compares the whole flag word without a mask, so a flag that is set by mistake fails as well
    // as one that is absent.
    EXPECT_EQ(describe.flags, 0x20 | 0x04 | 0x08);  // native, rest, optional
    ASSERT_EQ(describe.optionals.size(), 1u);
    EXPECT_EQ(describe.optionals[0].kind, 0x01);
    EXPECT_EQ(sample->strings[describe.optionals[0].index], "shape");

    const abcread::Method& make = m[S::test_gen_Shape::statics::method::make];
    ASSERT_EQ(make.optionals.size(), 3u);
    // Null and false have no pool entry to point to, so the kind itself stands in the index field
    // too. For the other kinds seen here the index is only meaningful with the kind, which picks
    // the pool: 0x01 strings, 0x03 ints, 0x06 doubles.
    EXPECT_EQ(make.optionals[0], (DefaultValue{0x0C, 0x0C}));  // null
    EXPECT_EQ(make.optionals[1], (DefaultValue{0x0A, 0x0A}));  // false
    EXPECT_EQ(make.optionals[2].kind, 0x06);
    EXPECT_EQ(sample->doubles[make.optionals[2].index], 0.5);
    EXPECT_EQ(name(make.returnType), "test.gen::Shape");

    const abcread::Method& grow = m[S::test_gen_Shape::instance::method::protected_grow];
    EXPECT_EQ(grow.optionals.at(0).kind, 0x03);
    // The largest signed 32-bit value, so the int encoding is tried at its upper end.
    EXPECT_EQ(sample->ints[grow.optionals.at(0).index], 2147483647);

    EXPECT_EQ(m[S::test_gen_Square::instance::method::points].flags, 0x01);  // uses arguments
    EXPECT_EQ(m[S::test_gen_Square::instance::method::tick].flags, 0x02 | 0x08);
    EXPECT_EQ(m[S::test_gen_Square::instance::method::area].flags, 0);  // bytecode
    EXPECT_EQ(m[S::test_gen_Shape::iinit].flags, 0x08);                 // id:int = 0
    EXPECT_EQ(sample->ints[m[S::test_gen_Shape::iinit].optionals.at(0).index], 0);

    const abcread::Method& makeSquare = m[S::script0::global::method::test_gen_makeSquare];
    // A whole number written with a decimal point must stay in the double pool, kind 0x06, and not
    // turn into an int default of kind 0x03.
    EXPECT_EQ(makeSquare.optionals.at(0).kind, 0x06);  // written 1.0
    EXPECT_EQ(sample->doubles[makeSquare.optionals.at(0).index], 1.0);
    const abcread::Multiname& anyVector = sample->multinames[makeSquare.paramTypes.at(1)];
    EXPECT_EQ(anyVector.kind, 0x1D);
    EXPECT_EQ(anyVector.params, std::vector<uint32_t>{0});  // Vector.<*>
}

// Follows a slot's default from its value kind to the pool that kind selects and compares the
// value found there. The values sit at the ends of their ranges: 4294967295 does not fit a signed
// int, and MAX is the largest finite double, so it has to survive the way from decimal text to
// binary exactly.
TEST_F(SampleBlock, SlotsCarryDefaultsOfEveryKind) {
    const auto& shape = sample->instances[S::test_gen_Shape::classIndex].traits;
    const auto& statics = sample->classes[S::test_gen_Shape::classIndex].traits;
    const abcread::Trait& id = traitNamed(shape, member + "id", 0);
    EXPECT_EQ(id.valueKind, 0x03);
    EXPECT_EQ(sample->ints[id.valueIndex], -1);
    const abcread::Trait& secret = traitNamed(shape, "test.gen:Shape::secret", 0);
    EXPECT_EQ(secret.valueKind, 0x04);
    EXPECT_EQ(sample->uints[secret.valueIndex], 0xFF0000u);
    EXPECT_EQ(name(secret.typeName), "uint");
    const abcread::Trait& kind = traitNamed(shape, member + "KIND", 6);
    EXPECT_EQ(kind.valueKind, 0x01);
    EXPECT_EQ(sample->strings[kind.valueIndex], "shape");
    const abcread::Trait& count = traitNamed(statics, member + "count", 0);
    EXPECT_EQ(count.valueKind, 0x04);
    EXPECT_EQ(sample->uints[count.valueIndex], 4294967295u);
    const abcread::Trait& max = traitNamed(statics, member + "MAX", 6);
    EXPECT_EQ(max.valueKind, 0x06);
    EXPECT_EQ(sample->doubles[max.valueIndex], 1.7976931348623157e+308);
    const abcread::Trait& min = traitNamed(statics, member + "MIN", 6);
    EXPECT_EQ(sample->doubles[min.valueIndex], -INFINITY);
    const abcread::Trait& tag = traitNamed(statics, member + "TAG", 6);
    EXPECT_EQ(tag.valueKind, 0x08);
    // A namespace default needs two steps: the value index leads to the namespace pool, and that
    // entry's uri leads to the string pool.
    EXPECT_EQ(sample->strings[sample->namespaces[tag.valueIndex].uri], "test.gen:sample");
    const abcread::Trait& edge =
        traitNamed(sample->instances[S::test_gen_Square::classIndex].traits, member + "edge", 0);
    // NaN compares unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(sample->doubles[edge.valueIndex]));
    const abcread::Trait& sides =
        traitNamed(sample->instances[S::test_gen_Polygon::classIndex].traits, member + "sides", 0);
    EXPECT_EQ(sides.valueIndex, 0u);  // the type's own default
}

TEST_F(SampleBlock, TypesNamesAndVersions) {
    const abcread::Method& corners = sample->methods[S::test_gen_Polygon::instance::method::get_corners];
    const abcread::Multiname& vectorOfInt = sample->multinames[corners.returnType];
    // A vector type is a multiname with a base and a list of parameters, so the test takes it
    // apart and names the two halves separately.
    EXPECT_EQ(vectorOfInt.kind, 0x1D);
    EXPECT_EQ(name(vectorOfInt.base), "__AS3__.vec::Vector");
    EXPECT_EQ(name(vectorOfInt.params.at(0)), "int");
    EXPECT_EQ(corners.returnType, S::multinames::AS3_vec_Vector_of_int);
    const abcread::Method& points = sample->methods[S::test_gen_Square::instance::method::points];
    EXPECT_EQ(name(sample->multinames[points.returnType].params.at(0)), "test.gen::IShape");

    // Two versions on one name: a name in a set of the namespace at each version.
    const abcread::Trait& versioned = traitNamed(sample->instances[S::test_gen_Shape::classIndex].traits,
                                                 "{" + mark(661) + "," + mark(662) + "}::versioned", 1);
    // The entry holds a name and a set of namespaces in place of a single namespace. That is how
    // one trait answers for versions 661 and 662, and why the text form shows both marks in
    // braces.
    EXPECT_EQ(sample->multinames[versioned.name].kind, 0x09);
    EXPECT_EQ(versioned.name, S::multinames::versioned_api661_api662);

    EXPECT_STREQ(S::versionedURIs[0], "test.gen");
    // A null pointer ends the list. There is no separate count, so readers of the list depend on
    // it.
    EXPECT_EQ(S::versionedURIs[1], nullptr);
    EXPECT_EQ(name(S::multinames::test_gen_Shape_api660), "test.gen" + mark(660) + "::Shape");
    EXPECT_EQ(name(S::multinames::protected_test_gen_Shape_grow), "test.gen:Shape::grow");
    EXPECT_EQ(sample->strings[S::strings::shape], "shape");
    EXPECT_EQ(sample->strings[S::strings::test_gen_api660], "test.gen" + mark(660));
    EXPECT_EQ(sample->strings[S::strings::empty], "");
}

TEST_F(SampleBlock, ClassFlagsAndMetadata) {
    const auto& ishape = sample->instances[S::test_gen_IShape::classIndex];
    EXPECT_EQ(ishape.flags & 0x04, 0x04);
    EXPECT_EQ(ishape.flags & 0x08, 0);  // interfaces have no protected namespace
    const auto& shape = sample->instances[S::test_gen_Shape::classIndex];
    // An exact comparison, which also shows that Shape has neither the interface bit nor the 0x02
    // bit. The protected namespace field read next has a meaning because 0x08 is set.
    EXPECT_EQ(shape.flags, 0x01 | 0x08);  // sealed, protected namespace
    EXPECT_EQ(sample->strings[sample->namespaces[shape.protectedNs].uri], "test.gen:Shape");
    EXPECT_EQ(sample->instances[S::test_gen_Square::classIndex].flags & 0x02, 0x02);

    // Class metadata sits on the script's class trait.
    const abcread::Trait& shapeTrait =
        traitNamed(sample->scripts[0].traits, "test.gen" + mark(660) + "::Shape", 4);
    EXPECT_EQ(shapeTrait.classIndex, S::test_gen_Shape::classIndex);
    ASSERT_EQ(shapeTrait.metadata.size(), 1u);
    const abcread::Metadata& native = sample->metadata[shapeTrait.metadata[0]];
    EXPECT_EQ(sample->strings[native.name], "native");
    // The keys and values of the items are string pool indices. The size check is fatal because
    // the next lines read item 0.
    ASSERT_EQ(native.items.size(), 3u);
    EXPECT_EQ(sample->strings[native.items[0].first], "cls");
    EXPECT_EQ(sample->strings[native.items[0].second], "ShapeClass");
    const abcread::Trait& area =
        traitNamed(sample->instances[S::test_gen_Square::classIndex].traits, member + "area", 1);
    ASSERT_EQ(area.metadata.size(), 1u);
    EXPECT_EQ(sample->strings[sample->metadata[area.metadata[0]].name], "cppcall");
}

TEST_F(SampleBlock, BodiesForBytecodeAndActivationsOnly) {
    const abcread::Body* area = bodyOf(S::test_gen_Square::instance::method::area);
    ASSERT_NE(area, nullptr);
    // The expected code holds this index as one byte. The operand has a variable length, seven
    // bits to a byte, so this works while the index is below 128; a larger one would take two
    // bytes and the list below would no longer match.
    const uint8_t edge = static_cast<uint8_t>(S::multinames::edge);
    EXPECT_EQ(area->code, (std::vector<uint8_t>{0xD0, 0x66, edge, 0xD0, 0x66, edge, 0xA2, 0x48}));
    EXPECT_EQ(area->maxStack, 2u);
    EXPECT_EQ(area->localCount, 1u);

    const abcread::Body* tick = bodyOf(S::test_gen_Square::instance::method::tick);
    ASSERT_NE(tick, nullptr);
    ASSERT_EQ(tick->traits.size(), 2u);
    EXPECT_EQ(name(tick->traits[0].name), "count");
    EXPECT_EQ(sample->ints[tick->traits[0].valueIndex], 3);

    const abcread::Body* init = bodyOf(S::script0::init);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->initScopeDepth, 0u);
    EXPECT_EQ(init->maxScopeDepth, 1u);

    EXPECT_EQ(bodyOf(S::test_gen_Shape::instance::method::area), nullptr);   // native
    EXPECT_EQ(bodyOf(S::test_gen_Shape::instance::method::fixed), nullptr);  // compiled
    EXPECT_EQ(bodyOf(S::test_gen_IShape::instance::method::area), nullptr);  // interface
    EXPECT_EQ(bodyOf(S::test_gen_IShape::iinit), nullptr);
    // Closes the count: area, tick and the script initializer are the three bodies, so a body
    // written for another method fails here even if no line above asks for it.
    EXPECT_EQ(sample->bodies.size(), 3u);
}

TEST_F(SampleBlock, TheBuiltinBlockStartsWithObject) {
    EXPECT_EQ(B::Object::classIndex, 0u);
    EXPECT_EQ(abcread::qualifiedName(*builtin, builtin->instances[0].name), "Object");
    // Index 0 stands for no base, which only the root of the class tree may have.
    EXPECT_EQ(builtin->instances[0].superName, 0u);
    EXPECT_EQ(builtin->instances[0].flags & 0x01, 0);  // dynamic
    EXPECT_EQ(abcread::qualifiedName(*builtin, builtin->instances[B::Class::classIndex].superName), "Object");
    // Object's single method has entry 0, so the getter pair of Class starts at 1 and the class's
    // own total is 3, the number that Shape's first static method relies on.
    EXPECT_EQ(B::Class::instance::dispatch::get_prototype, 1u);
    // Package names of the builtin block, the empty one excepted.
    EXPECT_STREQ(B::versionedURIs[0], "__AS3__.vec");
    EXPECT_EQ(B::versionedURIs[1], nullptr);
    const abcread::Method& trace = builtin->methods[B::script0::global::method::trace];
    EXPECT_EQ(trace.flags, 0x20 | 0x04);
}

}  // namespace
