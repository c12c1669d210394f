// describeType as XML: builtin values and classes and the classes of a test block,
// each result compared with the description describeTypeJSON gives for the same value
// and flags, plus the element forms of constants, variables, accessors, methods with
// their parameters, namespaced members and metadata.

#include <string>
#include <vector>

#include "ReflectCode.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"

namespace Quenvar {
namespace {

namespace R = abcblock::Reflect;

class DescribeTypeTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // The block must be loaded before a test looks up Item or Part.
        loadBlock(R::record);
        set(keep(definition("XML")), "prettyPrinting", kFalseAtom);
        // The flag values are read from the script-side constants, so the tests pass what script
        // code would pass and hold no copies of the numbers.
        flags = uint32_t(core->toInt32(definition("VANTOR10_FLAGS", "quenvar")));
        useInstanceTraits = uint32_t(core->toInt32(definition("USE_ITRAITS", "quenvar")));
    }
    Atom describeType(Atom value, uint32_t withFlags) {
        return callFunction(definition("describeType", "quenvar"), global()->toAtom(),
                            {value, number(withFlags)});
    }
    // The reference side of each comparison: the same value and flags, but answered as plain
    // objects and arrays.
    Atom description(Atom value, uint32_t withFlags) {
        return callFunction(definition("describeTypeJSON", "quenvar"), global()->toAtom(),
                            {value, number(withFlags)});
    }
    std::string out(Atom xml) { return textOf(callAS3(xml, "toXMLString")); }
    std::string attribute(Atom xml, const char* name) {
        // The "@" prefix makes this an E4X attribute get. A missing attribute gives an empty list
        // whose text is empty, so absent and empty attributes look the same here.
        return textOf(get(xml, (std::string("@") + name).c_str()));
    }
    // An array's length, or an XML list's (whose "length" property is an E4X name).
    uint32_t lengthOf(Atom list) {
        // A list the description leaves null counts as empty, which matches an XML list without
        // elements.
        if (isNullOrUndefinedAtom(list)) return 0;
        return uint32_t(core->toInt32(core->asXMLList(list) ? callAS3(list, "length") : get(list, "length")));
    }
    Atom item(Atom list, uint32_t index) { return keep(atomObject(list)->getUintProperty(index)); }
    // Joins the names with commas and no leading comma, so "a" and "b" give "a,b". Comparing such
    // strings checks the order of the members as well as their presence.
    std::string names(Atom list) {
        std::string all;
        for (uint32_t i = 0, n = lengthOf(list); i < n; ++i)
            all += (i ? "," : "") + textOf(get(item(list, i), "name"));
        return all;
    }
    // The XML counterpart of names: the same joining, but over an attribute of each element, so
    // the two results can be compared directly.
    std::string attributeOfEach(Atom elements, const char* name) {
        std::string all;
        for (uint32_t i = 0, n = lengthOf(elements); i < n; ++i)
            all += (i ? "," : "") + attribute(item(elements, i), name);
        return all;
    }
    // The element's children against the description's lists; a type element's
    // attributes against its fields.
    void expectMatches(Atom xml, Atom described, bool typeElement, const std::string& what) {
        const Atom traitsOwner = xml;
        // Only the type element is checked for these three attributes. A factory element is passed
        // with false, so just its child elements are compared.
        if (typeElement) {
            for (const char* name : {"isDynamic", "isFinal", "isStatic"})
                EXPECT_EQ(attribute(xml, name), textOf(get(described, name))) << what << " " << name;
        }
        const Atom traits = get(described, "traits");
        const Atom bases = get(traits, "bases");
        // The bases are plain strings, unlike the other lists whose items have a name property, so
        // they are joined here instead of through names.
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "extendsClass"), "type"), [&] {
            std::string all;
            for (uint32_t i = 0, n = lengthOf(bases); i < n; ++i)
                all += (i ? "," : "") + textOf(item(bases, i));
            return all;
        }()) << what;
        const Atom variables = get(traits, "variables");
        // The description has one variables list, while the XML has two element kinds. An entry
        // whose access is "readonly" belongs to the constant elements and the rest to the variable
        // elements, each keeping its relative order.
        std::string constants, plain;
        for (uint32_t i = 0, n = lengthOf(variables); i < n; ++i) {
            std::string& into = textOf(get(item(variables, i), "access")) == "readonly" ? constants : plain;
            // The separator depends on whether the chosen string is still empty, not on the index,
            // because the first entry of either string may come late in the list.
            into += (into.empty() ? "" : ",") + textOf(get(item(variables, i), "name"));
        }
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "constant"), "name"), constants) << what;
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "variable"), "name"), plain) << what;
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "accessor"), "name"), names(get(traits, "accessors")))
            << what;
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "method"), "name"), names(get(traits, "methods"))) << what;
        EXPECT_EQ(attributeOfEach(get(traitsOwner, "metadata"), "name"), names(get(traits, "metadata")))
            << what;
    }

    uint32_t flags = 0;
    uint32_t useInstanceTraits = 0;
};

TEST_F(DescribeTypeTest, APlainObjectIsADynamicTypeWithoutMembers) {
    const Atom object = construct(definition("Object"));
    // The whole text is compared, so an unexpected child or attribute would show. Object has no
    // base class, and accordingly no base attribute.
    EXPECT_EQ(out(describeType(object, flags)),
              "<type name=\"Object\" isDynamic=\"true\" isFinal=\"false\" isStatic=\"false\"/>");
}

TEST_F(DescribeTypeTest, ResultsFollowTheDescriptionOfTheValue) {
    const Atom itemClass = definition("Item", "test.reflect");
    const Atom partClass = definition("Part", "test.reflect");
    struct Case {
        const char* what;
        Atom value;
    };
    // Mixes instances, primitives and classes, because only the class values are expected to have
    // a factory element.
    const Case cases[] = {
        {"an Array", construct(definition("Array"))},
        {"a string", text("s")},
        {"a number", number(1.5)},
        {"the Array class", definition("Array")},
        {"an Item", construct(itemClass)},
        {"the Item class", itemClass},
        {"a Part", construct(partClass)},
        {"an XML value", construct(definition("XML"), {text("<a/>")})},
    };
    for (const Case& c : cases) {
        const Atom xml = describeType(c.value, flags);
        const Atom described = description(c.value, flags);
        EXPECT_EQ(attribute(xml, "name"), textOf(get(described, "name"))) << c.what;
        expectMatches(xml, described, true, c.what);
        // With the instance flag added, the description tells what instances of a class look like.
        // For a value that is not a class it is null, and then the XML must have no factory
        // element.
        const Atom factoryDescription = description(c.value, flags | useInstanceTraits);
        const Atom factory = get(xml, "factory");
        EXPECT_EQ(lengthOf(factory), isNullAtom(factoryDescription) ? 0u : 1u) << c.what;
        if (lengthOf(factory) == 1) {
            EXPECT_EQ(attribute(factory, "type"), textOf(get(factoryDescription, "name"))) << c.what;
            // get returns a list even for a single element, so item takes the element itself out
            // before its children are compared.
            expectMatches(item(factory, 0), factoryDescription, false, std::string(c.what) + " factory");
        }
    }
}

TEST_F(DescribeTypeTest, MembersTakeTheirElementForms) {
    const std::string text = out(describeType(construct(definition("Item", "test.reflect")), flags));
    // Each fragment is searched for on its own, so the order of the members is left open. Within a
    // fragment the attribute order is fixed, and parameter indexes start at 1.
    for (const char* expected : {
             "<type name=\"test.reflect::Item\" base=\"Object\" isDynamic=\"true\" isFinal=\"false\" "
             "isStatic=\"false\">",
             "<extendsClass type=\"Object\"/>",
             "<implementsInterface type=\"test.reflect::ITagged\"/>",
             "<constant name=\"id\" type=\"int\"/>",
             "<variable name=\"label\" type=\"String\"/>",
             "<variable name=\"hidden\" type=\"int\" uri=\"test:custom\"/>",
             "<accessor name=\"size\" access=\"readonly\" type=\"int\" declaredBy=\"test.reflect::Item\"/>",
             "<accessor name=\"target\" access=\"writeonly\" type=\"String\" "
             "declaredBy=\"test.reflect::Item\"/>",
             "<method name=\"resize\" declaredBy=\"test.reflect::Item\" returnType=\"Number\">"
             "<parameter index=\"1\" type=\"int\" optional=\"false\"/>"
             "<parameter index=\"2\" type=\"String\" optional=\"true\"/></method>",
             "<metadata name=\"Transient\"/>",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n in " << text;
    const std::string classText = out(describeType(definition("Item", "test.reflect"), flags));
    EXPECT_NE(classText.find("isStatic=\"true\""), std::string::npos) << classText;
    EXPECT_NE(classText.find("<factory type=\"test.reflect::Item\">"), std::string::npos) << classText;
    // An argument written without a key keeps an empty key attribute. Matching at the end of the
    // text also fixes the nesting: this metadata closes the factory, and the factory closes the
    // type.
    const std::string suffix =
        "<metadata name=\"Event\"><arg key=\"name\" value=\"changed\"/><arg key=\"\" "
        "value=\"bubbles\"/></metadata></factory></type>";
    EXPECT_TRUE(classText.ends_with(suffix)) << classText;
}

TEST_F(DescribeTypeTest, InstanceTraitsOfAValueThatIsNoClassRaiseTheNullError) {
    // A plain Object instance has no instance traits to describe. describeTypeJSON answers null in
    // that case, as the test above relies on, whereas describeType raises TypeError 1009.
    const Raised r =
        raised([&] { describeType(construct(definition("Object")), flags | useInstanceTraits); });
    EXPECT_EQ(r.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(r.errorId, 1009);
}

}  // namespace
}  // namespace Quenvar
