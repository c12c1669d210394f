// XML, XMLList and QName as scripts see them: E4X get, put, delete and has on
// children and attributes, descendants, lists of mixed items and their index
// assignment, namespaces and prefixes, the settings methods, the prototype functions
// and conversion errors with their ids and texts.

#include <functional>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/vm/ContentsVisitorProbe.h"
#include "vm/builtins/xml/XMLListClass.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/ErrorMessageTable.h"

namespace Quenvar {
namespace {

class E4XObjectsTest : public BuiltinWorldTest {
protected:
    // Messages carry the core's own templates, as with a debugger attached; output is
    // compact so that expected texts fit on a line.
    void SetUp() override {
        // The base SetUp comes first, because the lines below use the host, the core and the
        // builtin definitions.
        BuiltinWorldTest::SetUp();
        // Builds the message as a prefix and the template for the id, so error 1087 starts with
        // "Error #1087: ". The function captures this fixture, which is why TearDown removes it.
        host->errorMessages = [this](int32_t errorId) -> String* {
            String* text =
                core->findErrorText(errorId, ErrorMessageTable::entries(), ErrorMessageTable::kMessageCount,
                                    ErrorMessageTable::textsOf(0));
            const std::string prefix = "Error #" + std::to_string(errorId) + ": ";
            return core->concatStrings(core->newStringLatin1(prefix.c_str()), text);
        };
        xmlClass = keep(definition("XML"));
        listClass = keep(definition("XMLList"));
        qnameClass = keep(definition("QName"));
        set(xmlClass, "prettyPrinting", kFalseAtom);
    }
    void TearDown() override {
        // Cleared before the base TearDown, so that no error raised during the teardown calls into
        // the fixture.
        host->errorMessages = nullptr;
        BuiltinWorldTest::TearDown();
    }

    Atom xml(const char* source) { return construct(xmlClass, {text(source)}); }
    Atom list(const char* source) { return construct(listClass, {text(source)}); }
    std::string out(Atom value) { return textOf(callAS3(value, "toXMLString")); }
    // Calls the method, because reading a "length" property on XML would look for child elements
    // of that name.
    uint32_t lengthOf(Atom value) { return uint32_t(core->toInt32(callAS3(value, "length"))); }
    // The error `body` raises, as "id message".
    std::string error(const std::function<void()>& body) {
        const Raised r = raised(body);
        // The message already contains the id, so an expected text holds it twice, as in "1087
        // Error #1087: ...". The first comes from the error's id and the second from its text.
        return std::to_string(r.errorId) + " " + r.message;
    }
    Atom descendants(Atom value, const char* name) {
        const Multiname multiname = publicName(name);
        return keep(atomObject(value)->getDescendants(&multiname));
    }
    bool isXMLList(Atom value) { return core->asXMLList(value) != nullptr; }
    Atom newObject() { return construct(definition("Object")); }
    std::string uri(Atom ns) {
        return isNullOrUndefinedAtom(ns) ? std::string("<none>") : textOf(get(ns, "uri"));
    }

    Atom xmlClass = 0;
    Atom listClass = 0;
    Atom qnameClass = 0;
};

// ----- get, descendants

TEST_F(E4XObjectsTest, GetsOnChildrenAttributesAndDescendants) {
    // The nested c separates children from descendants: "c" finds two elements and "..c" finds
    // three. The trailing text t separates a get of elements from one of every child.
    const Atom doc = xml("<r a=\"1\" b=\"2\"><c id=\"1\">x</c><d/><c id=\"2\"><c id=\"3\"/></c>t</r>");
    struct Case {
        const char* what;
        std::function<Atom()> get;
        const char* expected;
    };
    const Case cases[] = {
        {"@a", [&] { return get(doc, "@a"); }, "1"},
        {"@*", [&] { return get(doc, "@*"); }, "1\n2"},
        {"@missing", [&] { return get(doc, "@missing"); }, ""},
        {"c", [&] { return get(doc, "c"); }, "<c id=\"1\">x</c>\n<c id=\"2\"><c id=\"3\"/></c>"},
        // a property name of code is in the public namespace: its any name lists elements only
        {"*", [&] { return get(doc, "*"); }, "<c id=\"1\">x</c>\n<d/>\n<c id=\"2\"><c id=\"3\"/></c>"},
        {"children()", [&] { return callAS3(doc, "children"); },
         "<c id=\"1\">x</c>\n<d/>\n<c id=\"2\"><c id=\"3\"/></c>\nt"},
        // QName("*") is any name in any namespace: every child, whatever its kind
        {"QName(*)",
         [&] { return keep(atomObject(doc)->getAtomProperty(construct(qnameClass, {text("*")}))); },
         "<c id=\"1\">x</c>\n<d/>\n<c id=\"2\"><c id=\"3\"/></c>\nt"},
        {"c.@id", [&] { return get(get(doc, "c"), "@id"); }, "1\n2"},
        {"..c", [&] { return descendants(doc, "c"); },
         "<c id=\"1\">x</c>\n<c id=\"2\"><c id=\"3\"/></c>\n<c id=\"3\"/>"},
        {"..@id", [&] { return descendants(doc, "@id"); }, "1\n2\n3"},
        {"c..@id", [&] { return descendants(get(doc, "c"), "@id"); }, "1\n2\n3"},
        {"child(1)", [&] { return callAS3(doc, "child", {number(1)}); }, "<d/>"},
        {"child(9)", [&] { return callAS3(doc, "child", {number(9)}); }, ""},
        {"elements()", [&] { return callAS3(doc, "elements"); },
         "<c id=\"1\">x</c>\n<d/>\n<c id=\"2\"><c id=\"3\"/></c>"},
        {"text()", [&] { return callAS3(doc, "text"); }, "t"},
        {"attribute(b)", [&] { return callAS3(doc, "attribute", {text("b")}); }, "2"},
        {"descendants()", [&] { return callAS3(get(doc, "d"), "descendants"); }, ""},
    };
    // The result must be a list even when it holds one item or none, as for child(1) and child(9).
    // The printed form puts each item on a line of its own.
    for (const Case& c : cases) {
        const Atom got = c.get();
        EXPECT_TRUE(isXMLList(got)) << c.what;
        EXPECT_EQ(out(got), c.expected) << c.what;
    }
}

TEST_F(E4XObjectsTest, IndexZeroIsTheObjectItselfAndIndexesCannotBeAssigned) {
    const Atom doc = xml("<a><b/></a>");
    ScriptObject* object = atomObject(doc);
    // A single XML object acts like a list of one: index 0 is the object and index 1 is absent.
    EXPECT_EQ(object->getUintProperty(0), doc);
    EXPECT_EQ(object->getUintProperty(1), kUndefinedAtom);
    EXPECT_TRUE(object->hasUintProperty(0));
    EXPECT_FALSE(object->hasUintProperty(1));
    // The delete reports true but removes nothing, as the unchanged text below shows.
    EXPECT_TRUE(object->delUintProperty(0));
    EXPECT_EQ(out(doc), "<a><b/></a>");
    EXPECT_EQ(error([&] { object->setUintProperty(1, text("x")); }),
              "1087 Error #1087: Assignment to indexed XML is not allowed.");
    // The child b is not enumerated. for-in sees just the one index, in line with
    // propertyIsEnumerable.
    EXPECT_EQ(forInNames(doc), std::vector<std::string>{"0"});
}

// ----- put and delete

TEST_F(E4XObjectsTest, PutsAndDeletesChangeTheTreeAsE4XSays) {
    struct Case {
        const char* start;
        std::function<void(Atom)> change;
        const char* expected;
    };
    // A put by name writes to the first match and deletes the others, so two b elements become
    // one. An XML value takes the place of the child under its own name: putting <c>k</c> as "b"
    // yields a c. A list put on an attribute is joined with spaces, and a name that is not an XML
    // name is ignored without an error.
    const Case cases[] = {
        {"<a/>", [&](Atom x) { set(x, "b", text("t")); }, "<a><b>t</b></a>"},
        {"<a><b>1</b><c/><b>2</b></a>", [&](Atom x) { set(x, "b", text("t")); }, "<a><b>t</b><c/></a>"},
        {"<a><b><x/>1</b></a>", [&](Atom x) { set(x, "b", number(5)); }, "<a><b>5</b></a>"},
        {"<a/>", [&](Atom x) { set(x, "b", xml("<c>k</c>")); }, "<a><c>k</c></a>"},
        {"<a a=\"1\"/>", [&](Atom x) { set(x, "@a", text("z")); }, "<a a=\"z\"/>"},
        {"<a/>", [&](Atom x) { set(x, "@n", list("<b>1</b><b>2</b>")); }, "<a n=\"1 2\"/>"},
        {"<a/>", [&](Atom x) { set(x, "@n", list("")); }, "<a n=\"\"/>"},
        {"<a>t<b/></a>", [&](Atom x) { callAS3(x, "setChildren", {text("u")}); }, "<a>u</a>"},
        {"<a>t<b/></a>", [&](Atom x) { callAS3(x, "setChildren", {xml("<c/>")}); }, "<a><c/></a>"},
        {"<a/>", [&](Atom x) { set(x, "not a name", text("u")); }, "<a/>"},
        {"<a x=\"1\" y=\"2\"/>", [&](Atom x) { atomObject(x)->deleteAtomProperty(text("@x")); },
         "<a y=\"2\"/>"},
        {"<a x=\"1\" y=\"2\"/>", [&](Atom x) { atomObject(x)->deleteAtomProperty(text("@*")); }, "<a/>"},
        {"<a><b/><c/><b/></a>", [&](Atom x) { atomObject(x)->deleteAtomProperty(text("b")); }, "<a><c/></a>"},
        {"<a><b/></a>", [&](Atom x) { callAS3(x, "appendChild", {xml("<c/>")}); }, "<a><b/><c/></a>"},
        // strings stay text at the current content version
        {"<a><b/></a>", [&](Atom x) { callAS3(x, "appendChild", {text("s")}); }, "<a><b/>s</a>"},
        {"<a><b/></a>", [&](Atom x) { callAS3(x, "prependChild", {xml("<c/>")}); }, "<a><c/><b/></a>"},
        {"<a><b/><c/></a>",
         [&](Atom x) {
             callAS3(x, "insertChildAfter", {get(x, "b"), xml("<d/>")});
         },
         "<a><b/><d/><c/></a>"},
        {"<a><b/><c/></a>",
         [&](Atom x) {
             // A null reference node means the outer edge. Inserting after null puts the node
             // first, and inserting before null, in the next case, puts it last.
             callAS3(x, "insertChildAfter", {kNullObjectAtom, xml("<d/>")});
         },
         "<a><d/><b/><c/></a>"},
        {"<a><b/><c/></a>",
         [&](Atom x) {
             callAS3(x, "insertChildBefore", {kNullObjectAtom, xml("<d/>")});
         },
         "<a><b/><c/><d/></a>"},
        {"<a><b/><c/><b/></a>",
         [&](Atom x) {
             // Replacing by name puts the new node where the first b stood and removes the other b
             // too, so two matches leave a single d.
             callAS3(x, "replace", {text("b"), xml("<d/>")});
         },
         "<a><d/><c/></a>"},
        {"<a><b/><c/></a>",
         [&](Atom x) {
             // A number selects the child by index. The string is stored as text and not parsed,
             // so its angle brackets come out escaped.
             callAS3(x, "replace", {number(1), text("<e/>")});
         },
         "<a><b/>&lt;e/&gt;</a>"},
        {"<a><b/><c/></a>",
         [&](Atom x) {
             callAS3(x, "replace", {number(0), xml("<e/>")});
         },
         "<a><e/><c/></a>"},
        {"<a><b/></a>", [&](Atom x) { callAS3(x, "setName", {text("z")}); }, "<z><b/></z>"},
        {"<a><b/></a>", [&](Atom x) { callAS3(get(x, "b"), "setLocalName", {text("q")}); }, "<a><q/></a>"},
    };
    for (const Case& c : cases) {
        // Each case gets a new document, so no change carries over. The result is read from the
        // document itself, which proves that edits made through a child reached the tree.
        const Atom doc = xml(c.start);
        c.change(doc);
        EXPECT_EQ(out(doc), c.expected) << c.start;
    }
}

TEST_F(E4XObjectsTest, InsertingNextToANonChildChangesNothing) {
    const Atom doc = xml("<a><b/></a>");
    // The reference is a newly parsed <b/>. It equals the child in content but is another node, so
    // it is not found and the call returns undefined without an error.
    EXPECT_EQ(callAS3(doc, "insertChildAfter", {xml("<b/>"), xml("<c/>")}), kUndefinedAtom);
    EXPECT_EQ(callAS3(doc, "insertChildBefore", {text("b"), xml("<c/>")}), kUndefinedAtom);
    EXPECT_EQ(out(doc), "<a><b/></a>");
}

TEST_F(E4XObjectsTest, HasAnswersForAttributesChildrenAndIndexes) {
    const Atom doc = xml("<a x=\"1\"><b/>t</a>");
    ScriptObject* object = atomObject(doc);
    struct Case {
        const char* name;
        bool has;
    };
    for (auto [name, has] : {Case{"@x", true},
                             {"@y", false},
                             {"b", true},
                             {"c", false},
                             {"*", true},
                             {"0", true},
                             {"1", false}}) {
        // The engine's own lookup and the script method must agree on each name. The texts "0" and
        // "1" are treated as indexes, of which only 0 exists.
        EXPECT_EQ(object->hasAtomProperty(text(name)), has) << name;
        EXPECT_EQ(callAS3(doc, "hasOwnProperty", {text(name)}), boolToAtom(has)) << name;
    }
    // Index 0 is the one enumerable property, although b exists as a child.
    EXPECT_EQ(callAS3(doc, "propertyIsEnumerable", {number(0)}), kTrueAtom);
    EXPECT_EQ(callAS3(doc, "propertyIsEnumerable", {text("b")}), kFalseAtom);
}

TEST_F(E4XObjectsTest, NamesThatAreNotXMLNamesAreRefused) {
    const Atom doc = xml("<a>t<b/></a>");
    // A colon is refused because the name given must be a local part without a prefix. The check
    // below covers a name that starts with a digit.
    EXPECT_EQ(error([&] { callAS3(doc, "setName", {text("p:q")}); }),
              "1117 Error #1117: Invalid XML name: p:q.");
    EXPECT_EQ(error([&] { callAS3(get(doc, "b"), "setLocalName", {text("1x")}); }),
              "1117 Error #1117: Invalid XML name: 1x.");
    const Atom textNode = callAS3(doc, "child", {number(0)});
    // A text node has no name, so even a valid one is ignored and undefined is returned. The
    // document check that follows also covers the two refused calls above.
    EXPECT_EQ(callAS3(textNode, "setLocalName", {text("q")}), kUndefinedAtom);
    EXPECT_EQ(out(doc), "<a>t<b/></a>");
}

// ----- lists

TEST_F(E4XObjectsTest, MixedListsAnswerTheirContentQuestions) {
    set(xmlClass, "ignoreComments", kFalseAtom);
    // With comments kept, the source yields four items: an element, a text, a comment and another
    // element.
    const Atom mixed = list("<a>1</a>text<!--c--><b/>");
    EXPECT_EQ(lengthOf(mixed), 4u);
    EXPECT_EQ(out(mixed), "<a>1</a>\ntext\n<!--c-->\n<b/>");
    // An element among the items is enough to make the content complex, despite the text beside
    // it.
    EXPECT_EQ(callAS3(mixed, "hasSimpleContent"), kFalseAtom);
    EXPECT_EQ(callAS3(mixed, "hasComplexContent"), kTrueAtom);
    EXPECT_EQ(out(callAS3(mixed, "elements")), "");
    // The children of a list are those of its items put together. Only the first item has a child,
    // the text 1.
    EXPECT_EQ(out(callAS3(mixed, "children")), "1");
    // Membership goes by equal content, so a separately parsed <b/> is found.
    EXPECT_EQ(callAS3(mixed, "contains", {xml("<b/>")}), kTrueAtom);
    EXPECT_EQ(callAS3(mixed, "contains", {xml("<c/>")}), kFalseAtom);
    EXPECT_EQ(callAS3(mixed, "parent"), kUndefinedAtom);
    EXPECT_EQ(error([&] { callAS3(mixed, "nodeKind"); }),
              "1086 Error #1086: The nodeKind method only works on lists containing one item.");
    // With several items it would be unclear which one should receive the property, so the put is
    // refused.
    EXPECT_EQ(error([&] { set(mixed, "x", text("1")); }),
              "1089 Error #1089: Assignment to lists with more than one item is not supported.");
    const Atom texts = list("only text");
    EXPECT_EQ(callAS3(texts, "hasSimpleContent"), kTrueAtom);
    EXPECT_EQ(textOf(texts), "only text");
    EXPECT_EQ(textOf(callAS3(list("<a/>"), "nodeKind")), "element");
}

TEST_F(E4XObjectsTest, IndexAssignmentOnListsPlacesNodesInTheirParent) {
    struct Case {
        const char* start;
        std::function<void(Atom)> change;
        const char* expected;
    };
    // Each case changes a list obtained from the document and then looks at the document. What is
    // tested is that the list passes the change on to its parent node, not just that the list
    // itself changes.
    const Case cases[] = {
        // past the end of a list taken by name: a new element after the list's last node
        {"<r><c>1</c><d/></r>", [&](Atom x) { atomObject(get(x, "c"))->setUintProperty(1, text("2")); },
         "<r><c>1</c><c>2</c><d/></r>"},
        // a string on an element item replaces the element's content
        {"<r><c><e/></c></r>", [&](Atom x) { atomObject(get(x, "c"))->setUintProperty(0, text("t")); },
         "<r><c>t</c></r>"},
        // a string on a text item replaces the text node
        {"<r>a<c/></r>", [&](Atom x) { atomObject(callAS3(x, "text"))->setUintProperty(0, text("z")); },
         "<r>z<c/></r>"},
        // a list of two on one item: two nodes in its place
        {"<r><c/><d/></r>", [&](Atom x) { atomObject(get(x, "c"))->setUintProperty(0, list("<e/><f/>")); },
         "<r><e/><f/><d/></r>"},
        // an attribute item: the attribute is set on its element
        {"<r a=\"1\"/>", [&](Atom x) { atomObject(get(x, "@a"))->setUintProperty(0, text("2")); },
         "<r a=\"2\"/>"},
        // an XML value on an item replaces the node
        {"<r><c/><d/></r>", [&](Atom x) { atomObject(get(x, "*"))->setUintProperty(1, xml("<e/>")); },
         "<r><c/><e/></r>"},
        // put by name on an empty list with a target makes the missing child first
        {"<r/>", [&](Atom x) { set(get(x, "c"), "d", text("v")); }, "<r><c><d>v</d></c></r>"},
        // deleting an item removes its node
        {"<r><c/><d/><c/></r>", [&](Atom x) { atomObject(get(x, "c"))->delUintProperty(1); },
         "<r><c/><d/></r>"},
        {"<r a=\"1\" b=\"2\"/>", [&](Atom x) { atomObject(get(x, "@*"))->delUintProperty(0); },
         "<r b=\"2\"/>"},
        // appendChild goes through the list of all children
        {"<r><c/></r>", [&](Atom x) { callAS3(x, "appendChild", {list("<d/><e/>")}); },
         "<r><c/><d/><e/></r>"},
    };
    for (const Case& c : cases) {
        const Atom doc = xml(c.start);
        c.change(doc);
        EXPECT_EQ(out(doc), c.expected) << c.start;
    }
}

TEST_F(E4XObjectsTest, ListNormalizeMergesAdjacentTextItems) {
    const Atom doc = xml("<r>a<c/>b</r>");
    const Atom texts = callAS3(doc, "text");
    EXPECT_EQ(lengthOf(texts), 2u);
    // The two texts are neighbours in the list, though <c/> stands between them in the document.
    // The first becomes "ab" and the second is removed from both the list and the tree.
    callAS3(texts, "normalize");
    EXPECT_EQ(lengthOf(texts), 1u);
    EXPECT_EQ(textOf(texts), "ab");
    EXPECT_EQ(out(doc), "<r>ab<c/></r>");

    set(xmlClass, "ignoreWhitespace", kFalseAtom);
    const Atom spaced = xml("<r><c/>  </r>");
    const Atom spaces = callAS3(spaced, "text");
    callAS3(spaces, "normalize");
    // The parser kept the two spaces because ignoreWhitespace is off. Normalizing the list leaves
    // this blank text alone, while normalizing the element, just below, removes it.
    EXPECT_EQ(lengthOf(spaces), 1u);
    callAS3(spaced, "normalize");
    EXPECT_EQ(out(spaced), "<r><c/></r>");
}

TEST_F(E4XObjectsTest, ListConversionsKeepTheirTarget) {
    const Atom doc = xml("<r><c>1</c></r>");
    const Atom item = get(doc, "c");
    const Atom fromXml = callFunction(listClass, kNullObjectAtom, {callAS3(item, "child", {number(0)})});
    EXPECT_EQ(lengthOf(fromXml), 1u);
    // Construction with new makes another list object with the same content, whereas the plain
    // call further down returns the list it was given.
    const Atom copy = construct(listClass, {item});
    EXPECT_NE(copy, item);
    EXPECT_EQ(out(copy), "<c>1</c>");
    EXPECT_EQ(callFunction(listClass, kNullObjectAtom, {item}), item);
    EXPECT_EQ(lengthOf(construct(listClass)), 0u);
    auto* deep = static_cast<XMLListObject*>(atomObject(callAS3(item, "copy")));
    // copy() duplicates the nodes too, so the first node of the copy is a different one.
    EXPECT_NE(deep->nodeAt(0), static_cast<XMLListObject*>(atomObject(item))->nodeAt(0));
    EXPECT_EQ(textOf(callAS3(item, "parent")), textOf(doc));
}

// The probe visits the list while its item block is being allocated: the list answers
// nothing then, is handed over once made, and a later visit finds its items.
TEST_F(E4XObjectsTest, AListVisitedDuringConstructionIsHandedOverOnceItsItemsExist) {
    // Made before the probe is armed, so that its allocations are not taken for those of the list.
    const Atom item = xml("<a/>");
    XMLListClass* lists = XMLListClass::of(toplevel);
    ContentsVisitorProbe probe(gc);
    probe.arm();
    XMLListObject* made = XMLListObject::create(lists, kNullObjectAtom, nullptr);
    keep(made->toAtom());
    ASSERT_EQ(probe.earlyObject, made) << "the first allocation is the list, the next its item block";
    // The visit came between the two allocations, when there was no item block to count, so the
    // size is 0 and no items were reported.
    EXPECT_EQ(probe.earlyBytes, 0u);
    EXPECT_TRUE(probe.atomLists.empty()) << "nothing visited before the item block existed";
    // Having been visited too early, the list must be handed to the visitor once it is complete,
    // or its items would be missed.
    EXPECT_EQ(probe.constructed, std::vector<const void*>{made});

    made->append(item);
    // An ordinary visit to the finished list now reports its one item.
    made->visitContents(probe);
    ASSERT_EQ(probe.atomLists.size(), 1u);
    EXPECT_EQ(probe.atomLists[0], std::vector<uintptr_t>{item});
    EXPECT_GT(made->bytesUsed(), 0u);
    EXPECT_EQ(probe.constructed.size(), 1u) << "a list visited in time is not handed over";
}

// ----- conversions and construction

TEST_F(E4XObjectsTest, ConversionsRaiseTheirErrors) {
    struct Case {
        std::function<void()> body;
        const char* expected;
    };
    // The bodies are stored unrun, and each is started inside error(), which catches what it
    // raises. The first one converts a list of two elements, which cannot become a single XML
    // value.
    const Case cases[] = {
        {[&] { callFunction(xmlClass, kNullObjectAtom, {list("<a/><b/>")}); },
         "1088 Error #1088: The markup in the document following the root element must be well-formed."},
        {[&] { xml("<a><b></a>"); },
         "1085 Error #1085: The element type \"b\" must be terminated by the matching end-tag \"</b>\"."},
        {[&] { xml("<a><![CDATA[x</a>"); },
         "1091 Error #1091: XML parser failure: Unterminated CDATA section."},
        {[&] { xml("<a b=\"1<2\"/>"); }, "1095 Error #1095: XML parser failure: Unterminated attribute."},
        {[&] { xml("<p:a/>"); }, "1083 Error #1083: The prefix \"p\" for element \"a\" is not bound."},
    };
    for (const Case& c : cases) EXPECT_EQ(error(c.body), c.expected);
}

TEST_F(E4XObjectsTest, ConstructingCopiesWhileCallingKeeps) {
    const Atom doc = xml("<a><b/></a>");
    const Atom called = callFunction(xmlClass, kNullObjectAtom, {doc});
    EXPECT_EQ(called, doc);
    const Atom made = construct(xmlClass, {doc});
    EXPECT_NE(made, doc);
    // The copy has a node of its own. Loose equality compares content and holds, while strict
    // equality compares identity and does not.
    EXPECT_NE(core->xmlNodeOf(made), core->xmlNodeOf(doc));
    EXPECT_EQ(core->equals(made, doc), kTrueAtom);
    EXPECT_EQ(core->strictEquals(made, doc), kFalseAtom);
    // Without an argument the result is an empty text node, not an element.
    EXPECT_EQ(textOf(callAS3(construct(xmlClass), "nodeKind")), "text");
    EXPECT_EQ(textOf(callAS3(xml("<a/>"), "nodeKind")), "element");
    EXPECT_EQ(textOf(callAS3(xml("<a x=\"1\"/>"), "attribute", {text("x")})), "1");
}

TEST_F(E4XObjectsTest, StringsGivenToChildOperationsFollowTheContentVersion) {
    struct Case {
        int32_t version;
        const char* expected;
    };
    // Version 1 parses the string into an element. Version 5 keeps it as text, which is printed
    // escaped.
    for (auto [version, expected] : {Case{1, "<a><b/></a>"}, {5, "<a>&lt;b/&gt;</a>"}}) {
        // The version is switched before the document is made, so both the document and the append
        // run under it.
        runAsContentVersion(version);
        const Atom doc = xml("<a/>");
        callAS3(doc, "appendChild", {text("<b/>")});
        EXPECT_EQ(out(doc), expected) << version;
    }
}

TEST_F(E4XObjectsTest, AnUnknownMethodOnSimpleContentIsTheStringMethod) {
    const Atom doc = xml("<a>hello</a>");
    // The element has no child named toUpperCase and holds just text, so the call goes to the
    // string "hello".
    EXPECT_EQ(textOf(call(doc, "toUpperCase")), "HELLO");
    // On complex content the name is the E4X get, and a list is no function.
    EXPECT_EQ(error([&] { call(xml("<a><b>hello</b></a>"), "b"); }),
              "1006 Error #1006: value is not a function.");
}

// ----- namespaces and prefixes

TEST_F(E4XObjectsTest, NamespacesAndPrefixesAnswerAsDeclared) {
    struct Case {
        const char* source;
        std::function<std::string(Atom)> ask;
        const char* expected;
    };
    // Writes each namespace as prefix=uri, separated by spaces. A lone "=" therefore stands for
    // one namespace with an empty prefix and an empty uri.
    auto names = [&](Atom array) {
        std::string all;
        for (uint32_t i = 0, n = uint32_t(core->toInt32(get(array, "length"))); i < n; ++i)
            all += (i ? " " : "") + textOf(get(atomObject(array)->getUintProperty(i), "prefix")) + "=" +
                   uri(atomObject(array)->getUintProperty(i));
        return all;
    };
    // Namespaces in scope are listed from the element outwards, so q=v comes before the parent's
    // p=u. namespaceDeclarations leaves out p on the inner element, because the parent already
    // binds it to the same uri. A child printed on its own repeats the declarations it inherits.
    const Case cases[] = {
        {"<a xmlns=\"u\"/>", [&](Atom x) { return uri(callAS3(x, "namespace")); }, "u"},
        {"<p:a xmlns:p=\"u\"/>", [&](Atom x) { return uri(callAS3(x, "namespace", {text("p")})); }, "u"},
        {"<p:a xmlns:p=\"u\"/>", [&](Atom x) { return uri(callAS3(x, "namespace", {text("q")})); }, "<none>"},
        {"<a/>", [&](Atom x) { return uri(callAS3(x, "namespace")); }, ""},
        {"<p:a xmlns:p=\"u\"><b xmlns:q=\"v\"/></p:a>",
         [&](Atom x) { return names(callAS3(get(x, "b"), "inScopeNamespaces")); }, "q=v p=u"},
        {"<a/>", [&](Atom x) { return names(callAS3(x, "inScopeNamespaces")); }, "="},
        {"<p:a xmlns:p=\"u\"><b xmlns:p=\"u\" xmlns:q=\"v\"/></p:a>",
         [&](Atom x) { return names(callAS3(get(x, "b"), "namespaceDeclarations")); }, "q=v"},
        {"<p:a xmlns:p=\"u\"/>", [&](Atom x) { return textOf(callAS3(x, "localName")); }, "a"},
        {"<p:a xmlns:p=\"u\"/>", [&](Atom x) { return textOf(call(callAS3(x, "name"), "toString")); },
         "u::a"},
        {"<a/>", [&](Atom x) { return textOf(call(callAS3(x, "name"), "toString")); }, "a"},
        {"<a/>",
         [&](Atom x) {
             callAS3(x, "addNamespace", {construct(definition("Namespace"), {text("p"), text("u")})});
             return out(x);
         },
         "<a xmlns:p=\"u\"/>"},
        {"<a/>",
         [&](Atom x) {
             // Besides declaring the namespace as addNamespace does, this moves the element into
             // it, so the tag name gains the prefix.
             callAS3(x, "setNamespace", {construct(definition("Namespace"), {text("p"), text("u")})});
             return out(x);
         },
         "<p:a xmlns:p=\"u\"/>"},
        {"<a xmlns:p=\"u\"><b/></a>",
         [&](Atom x) {
             // No name uses p here, so the declaration goes away. In the next case the element's
             // own name needs it, and the call leaves the document as it was.
             callAS3(x, "removeNamespace", {construct(definition("Namespace"), {text("p"), text("u")})});
             return out(x);
         },
         "<a><b/></a>"},
        {"<p:a xmlns:p=\"u\"/>",
         [&](Atom x) {
             callAS3(x, "removeNamespace", {construct(definition("Namespace"), {text("p"), text("u")})});
             return out(x);
         },
         "<p:a xmlns:p=\"u\"/>"},
        {"<a xmlns:p=\"u\"><p:b/><c/></a>", [&](Atom x) { return out(callAS3(x, "children")); },
         "<p:b xmlns:p=\"u\"/>\n<c xmlns:p=\"u\"/>"},
        {"<a xmlns:p=\"u\"><p:b/><c/></a>", [&](Atom x) { return out(get(x, "*")); }, "<c xmlns:p=\"u\"/>"},
        {"<a xmlns:p=\"u\"><p:b/><b/></a>",
         [&](Atom x) {
             // A QName with a uri reaches p:b, while the plain name "b" in the next case reaches
             // the b without a namespace. One property name thus selects different children
             // depending on the uri.
             return out(atomObject(x)->getAtomProperty(keep(construct(qnameClass, {text("u"), text("b")}))));
         },
         "<p:b xmlns:p=\"u\"/>"},
        {"<a xmlns:p=\"u\"><p:b/><b/></a>", [&](Atom x) { return out(get(x, "b")); }, "<b xmlns:p=\"u\"/>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ask(xml(c.source)), c.expected) << c.source;
}

// ----- QName

TEST_F(E4XObjectsTest, QNamesTakeTheirPartsFromTheArguments) {
    const Atom ns = construct(definition("Namespace"), {text("u")});
    const Atom existing = construct(qnameClass, {text("v"), text("n")});
    struct Case {
        std::vector<Atom> args;
        const char* localName;
        const char* uri;
        const char* printed;
    };
    // A null uri means any namespace and prints as "*::", and it comes from a null first argument
    // or from the name "*". An undefined first argument gives the empty uri instead. When the
    // second argument is a QName, only its local name is used, so the uri is u and v is dropped.
    const Case cases[] = {
        {{}, "", "", ""},
        {{text("a")}, "a", "", "a"},
        {{text("*")}, "*", "<null>", "*::*"},
        {{kNullObjectAtom, text("a")}, "a", "<null>", "*::a"},
        {{text(""), text("a")}, "a", "", "a"},
        {{ns, text("a")}, "a", "u", "u::a"},
        {{ns, existing}, "n", "u", "u::n"},
        {{kUndefinedAtom, text("a")}, "a", "", "a"},
        {{text("w"), kUndefinedAtom}, "", "w", "w::"},
    };
    for (const Case& c : cases) {
        const Atom made = construct(qnameClass, c.args);
        EXPECT_EQ(textOf(get(made, "localName")), c.localName);
        const Atom uri = get(made, "uri");
        // Null and empty uris are told apart before the conversion to text, since they mean
        // different things.
        EXPECT_EQ(isNullAtom(uri) ? "<null>" : textOf(uri), std::string(c.uri)) << c.localName;
        EXPECT_EQ(textOf(call(made, "toString")), c.printed);
    }
    // With a QName as the sole argument, even construction returns the same object, unlike XML,
    // where construction copies.
    EXPECT_EQ(construct(qnameClass, {existing}), existing);
    EXPECT_EQ(callFunction(qnameClass, kNullObjectAtom, {existing}), existing);
    EXPECT_EQ(forInNames(existing), (std::vector<std::string>{"uri", "localName"}));
    // Two separate objects with the same uri and local name compare as equal.
    EXPECT_EQ(core->equals(existing, construct(qnameClass, {text("v"), text("n")})), kTrueAtom);
}

TEST_F(E4XObjectsTest, AttributeQNamesKeepTheirFlag) {
    const Atom doc = xml("<a x=\"1\"/>");
    const Atom name = callAS3(get(doc, "@x"), "name");
    // The flag travels with the name. Using that name for the get below therefore finds the
    // attribute x and not a child element called x.
    EXPECT_TRUE(core->objectModel->qnameIsAttribute(atomObject(name)));
    EXPECT_EQ(textOf(keep(atomObject(doc)->getAtomProperty(name))), "1");
}

// ----- settings

TEST_F(E4XObjectsTest, SettingsMethodsReadAndWriteTheClassSettings) {
    // Gives the five settings in a fixed order, so one string comparison also shows that the
    // settings a call should not touch stayed the same.
    auto settingsText = [&] {
        const Atom s = call(xmlClass, "settings");
        return textOf(get(s, "ignoreComments")) + " " + textOf(get(s, "ignoreProcessingInstructions")) + " " +
               textOf(get(s, "ignoreWhitespace")) + " " + textOf(get(s, "prettyPrinting")) + " " +
               textOf(get(s, "prettyIndent"));
    };
    // The fourth value is false because SetUp turned prettyPrinting off. The default is true, as
    // the reset further down shows.
    EXPECT_EQ(settingsText(), "true true true false 2");
    const Atom onlyIndent = newObject();
    set(onlyIndent, "prettyIndent", number(-3));
    // Settings missing from the object keep their values, so just the indent changes. A negative
    // indent is stored as given.
    call(xmlClass, "setSettings", {onlyIndent});
    EXPECT_EQ(settingsText(), "true true true false -3");
    const Atom wrongType = newObject();
    set(wrongType, "ignoreComments", text("false"));
    set(wrongType, "prettyIndent", text("7"));
    // Values of the wrong type are skipped and not converted: "false" does not become a Boolean,
    // nor "7" a number.
    call(xmlClass, "setSettings", {wrongType});
    EXPECT_EQ(settingsText(), "true true true false -3");
    // Called without an argument, it restores the defaults, including prettyPrinting.
    call(xmlClass, "setSettings");
    EXPECT_EQ(settingsText(), "true true true true 2");
    const Atom defaults = call(xmlClass, "defaultSettings");
    EXPECT_EQ(textOf(get(defaults, "prettyIndent")), "2");
    EXPECT_EQ(get(xmlClass, "prettyIndent"), intToAtom(2));
}

// ----- prototype functions

TEST_F(E4XObjectsTest, PrototypeFunctionsCheckTheirReceiver) {
    const Atom xmlPrototype = prototypeOf(xmlClass)->toAtom();
    const Atom listPrototype = prototypeOf(listClass)->toAtom();
    // toString accepts the prototype object itself and answers with empty text, whereas
    // toXMLString below refuses the same receiver because it is not an XML value.
    EXPECT_EQ(textOf(callFunction(get(xmlPrototype, "toString"), xmlPrototype)), "");
    EXPECT_EQ(textOf(callFunction(get(listPrototype, "toString"), listPrototype)), "");
    const Raised notXml = raised([&] { callFunction(get(xmlPrototype, "toXMLString"), xmlPrototype); });
    EXPECT_EQ(notXml.errorId, 1034);
    EXPECT_TRUE(notXml.message.ends_with(" to XML.")) << notXml.message;
    // toJSON does not look at its receiver, so even a number gets the class name.
    EXPECT_EQ(textOf(callFunction(get(xmlPrototype, "toJSON"), number(5), {text("")})), "XML");
    EXPECT_EQ(textOf(callFunction(get(listPrototype, "toJSON"), number(5), {text("")})), "XMLList");
    EXPECT_EQ(forInNames(xmlPrototype), std::vector<std::string>{});
    const Atom qnamePrototype = prototypeOf(qnameClass)->toAtom();
    EXPECT_EQ(error([&] { callFunction(get(qnamePrototype, "toString"), number(1)); }),
              "1004 Error #1004: Method QName.prototype.toString was invoked on an incompatible object.");
    const Atom doc = xml("<a><b/></a>");
    EXPECT_EQ(textOf(call(doc, "toXMLString")), "<a><b/></a>");
    // A single XML value has length 1, just like a list with one item.
    EXPECT_EQ(core->toInt32(call(doc, "length")), 1);
    EXPECT_EQ(uri(call(doc, "namespace")), "");
    EXPECT_EQ(textOf(callAS3(doc, "toJSON", {text("")})), "XML");
    EXPECT_EQ(callAS3(doc, "valueOf"), doc);
}

// ----- notifications

TEST_F(E4XObjectsTest, ANotificationThatThrowsEndsTheChangeAfterItIsMade) {
    // decodeURI takes one argument: called with the five of a notification it raises
    // ArgumentError.
    const Atom doc = xml("<a>%</a>");
    const Atom function = definition("decodeURI");
    callAS3(doc, "setNotification", {function});
    // The function is read back as the same atom. Setting null later clears it again.
    EXPECT_EQ(callAS3(doc, "notification"), function);
    // The put fires the notification, whose error reaches the script. The attribute is already in
    // the document by then and is not rolled back, as the check of the text shows.
    const Raised r = raised([&] { set(doc, "@b", text("1")); });
    EXPECT_EQ(r.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(out(doc), "<a b=\"1\">%</a>");
    // A value that is not a function is refused with the conversion error.
    EXPECT_EQ(raised([&] { callAS3(doc, "setNotification", {newObject()}); }).errorId, 1034);
    callAS3(doc, "setNotification", {kNullObjectAtom});
    EXPECT_EQ(callAS3(doc, "notification"), kNullObjectAtom);
}

}  // namespace
}  // namespace Quenvar
