/*
 * Parses XML text under several script versions and checks the status, tree and document
 * properties that result. A test picks the version with runCode() where it matters, then parses
 * either while creating the document or by calling the parse native on an existing one, which
 * leaves room to set ignoreWhite or to store the document elsewhere first. An error does not
 * discard the tree: nodes added before the fault stay, so the malformed cases check both the
 * status and the text written back. Other tests cover the id rule, parsing again, the constructors
 * and the property setters.
 */
#include <gtest/gtest.h>

#include <string>

#include "avm1/core/SharedObjectData.h"
#include "tests/avm1/XMLFixture.h"

namespace avm1 {
namespace {

using XMLParserTest = XMLTest;

// One parse: the script version to run under, the text, and the two results to expect. A status of
// zero means the text was accepted.
struct ParseCase {
    int version;
    const char* source;
    int32_t status;
    const char* tree;  // the document written back
};

TEST_F(XMLParserTest, EachMalformedInputHasItsStatusAndKeepsWhatWasParsed) {
    // Some rows are best read in pairs. A line break inside an attribute value fails under version
    // 6 and passes under 7. With a and b open, a closing tag for a gives -9, but one for c, which
    // is not open, gives -10. The closing name abc is accepted for abcd, whose first letters it
    // matches, yet abcd does not close a. A tag cut off inside itself adds no element.
    const ParseCase cases[] = {
        {7, "<a><b/>t</a>", 0, "<a><b />t</a>"},
        {7, "<a>x<![CDATA[y", -2, "<a>x</a>"},
        {7, "<?xml version=\"1.0\"", -3, ""},
        {7, "<!DOCTYPE a [<!ELEMENT a ANY>", -4, ""},
        {7, "<a><!-- open", -5, "<a />"},
        {7, "<a b></a>", -6, ""},
        {7, "<a b=c></a>", -6, ""},
        {7, "<a><c", -6, "<a />"},
        {7, "<a b=\"x", -8, ""},
        {7, "<a b=\"<\"/>", -8, ""},
        {6, "<a b=\"x\ny\"/>", -8, ""},
        {7, "<a b=\"x\ny\"/>", 0, "<a b=\"x\ny\" />"},
        {7, "<a><b>", -9, "<a><b /></a>"},
        {7, "</a>", -10, ""},
        {7, "<a><b></a>", -9, "<a><b /></a>"},
        {7, "<a><b></c>", -10, "<a><b /></a>"},
        {7, "<abcd></abc>", 0, "<abcd />"},
        {7, "<a></abcd>", -10, "<a />"},
        {7, "<a><!-- c --><b/></a>", 0, "<a><b /></a>"},
    };
    for (const ParseCase& entry : cases) {
        SCOPED_TRACE(entry.source);
        // The version has to be set before document() parses, because the result for the same text
        // can depend on it.
        runCode(entry.version);
        ScriptObject* doc = document(entry.source);
        EXPECT_EQ(status(doc), entry.status);
        // The status is read both through the helper and as the property a script sees, and the
        // two must agree.
        EXPECT_EQ(shown(get(doc, "status")), std::to_string(entry.status));
        EXPECT_EQ(serialized(doc), entry.tree);
    }
}

TEST_F(XMLParserTest, ParsingWhatWasWrittenGivesTheSameTree) {
    const char* sources[] = {
        "<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"1\" b=\"&lt;2&gt;\"><c>x &amp; y</c><d/>tail</r>",
        "<r><![CDATA[<raw> & more]]><e k='q&quot;'>&#x263A;</e></r>",
        "<a:b xmlns:a=\"urn:a\"><a:c/></a:b>",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        ScriptObject* first = document(source);
        ASSERT_EQ(status(first), 0);
        // The first output may differ from the source, as CDATA turns into escaped text and an
        // empty element gains a space before its slash. What must hold is that a second round
        // changes nothing more.
        const std::string written = serialized(first);
        ScriptObject* second = document(written.c_str());
        ASSERT_EQ(status(second), 0);
        EXPECT_EQ(serialized(second), written);
    }
    // Attributes come back in document order; those added by script are written first.
    ScriptObject* doc = document("<e id=\"a\" b=\"2\"/>");
    ScriptObject* e = getObject(doc, "firstChild");
    EXPECT_EQ(serialized(doc), "<e id=\"a\" b=\"2\" />");
    getObject(e, "attributes")->setMember(name("c"), text("3"), 0);
    EXPECT_EQ(serialized(e), "<e c=\"3\" id=\"a\" b=\"2\" />");
}

TEST_F(XMLParserTest, IgnoreWhiteDropsOnlyRunsOfWhiteSpaceBeforeATag) {
    ScriptObject* keep = document("<a>\n <b> x </b>\n</a>");
    EXPECT_EQ(serialized(keep), "<a>\n <b> x </b>\n</a>");

    // The flag acts during parsing, so the document starts empty, gets the flag and is parsed
    // afterwards.
    ScriptObject* doc = document("");
    ScriptAtom yes;
    yes.setBoolean(1);
    set(doc, "ignoreWhite", yes);
    EXPECT_EQ(shown(get(doc, "ignoreWhite")), "true");
    call(kXmlParseXML, doc, {text("<a>\n <b> x </b>\n</a>")});
    // The spaces around x survive because that run also holds a letter, while the dropped runs are
    // nothing but white space.
    EXPECT_EQ(serialized(doc), "<a><b> x </b></a>");
    ScriptAtom no;
    no.setBoolean(0);
    set(doc, "ignoreWhite", no);
    call(kXmlParseXML, doc, {text("<a>\n<b/></a>")});
    EXPECT_EQ(serialized(doc), "<a>\n<b /></a>");
}

TEST_F(XMLParserTest, DeclarationsAreKeptApartAndInSwf5AppearAsSkippedChildren) {
    const char* source = "<?xml version=\"1.0\"?><!DOCTYPE r><r />";
    ScriptObject* doc = document(source);
    EXPECT_EQ(shown(get(doc, "xmlDecl")), "<?xml version=\"1.0\"?>");
    EXPECT_EQ(shown(get(doc, "docTypeDecl")), "<!DOCTYPE r>");
    EXPECT_EQ(getObject(doc, "childNodes")->getLength(), 1);
    EXPECT_EQ(serialized(doc), source);

    ScriptObject* fresh = document("<r/>");
    EXPECT_TRUE(get(fresh, "xmlDecl").isUndefined());
    EXPECT_TRUE(get(fresh, "docTypeDecl").isUndefined());
    EXPECT_TRUE(get(fresh, "loaded").isUndefined());

    runCode(5);
    // Under version 5 the child array has three entries: the XML declaration, the document type
    // and r. The first two read as undefined, and firstChild and previousSibling pass over them.
    ScriptObject* old = document(source);
    ScriptObject* children = getObject(old, "childNodes");
    ASSERT_EQ(children->getLength(), 3);
    for (int32_t i = 0; i < 2; ++i) {
        // Starts as null, so the undefined found afterwards must have been written by the call.
        ScriptAtom entry = ScriptAtom::null();
        children->getElementAt(i, entry);
        EXPECT_TRUE(entry.isUndefined()) << i;
    }
    ScriptObject* r = getObject(old, "firstChild");
    EXPECT_EQ(shown(get(r, "nodeName")), "r");
    EXPECT_TRUE(get(r, "previousSibling").isNull());
    EXPECT_EQ(serialized(old), source);
}

TEST_F(XMLParserTest, IdsNameElementsOnTheDocumentBeforeSwf8AndInIdMapFromIt) {
    ScriptObject* seven = document("<r><e id=\"x\"/><f id=\"\"/></r>");
    ScriptObject* e = getObject(getObject(seven, "firstChild"), "firstChild");
    // Before version 8 the element becomes a member of the document under its own id, so x is read
    // straight from the document.
    EXPECT_EQ(getObject(seven, "x"), e);
    EXPECT_TRUE(get(seven, "idMap").isUndefined());

    runCode(8);
    ScriptObject* eight = document("<r><e id=\"x\"/></r>");
    ScriptObject* map = getObject(eight, "idMap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(getObject(map, "x"), getObject(getObject(eight, "firstChild"), "firstChild"));
    EXPECT_TRUE(get(eight, "x").isUndefined());
}

// A document held in shared-object data is tracked: the members the id rule writes are
// linked into the data's parent lists like any other write, at every version.
TEST_F(XMLParserTest, TheIdRuleWritesThroughTheSharedObjectHookOfATrackedDocument) {
    for (int version : {7, 8}) {
        runCode(version);
        ScriptObject* data = player->createObject(0);
        data->kind = kSharedObjectDataKind;
        ScriptObject* doc = document("");
        // Storing the document in the data is what makes it tracked, so this comes before the
        // parse that writes the id members.
        data->setMember(name("doc"), doc->atom(), 0);
        ASSERT_TRUE(isChangeTracked(doc));
        call(kXmlParseXML, doc, {text("<r><e id=\"x\"/></r>")});
        ScriptObject* e = getObject(getObject(doc, "firstChild"), "firstChild");
        ASSERT_NE(e, nullptr);
        // The object that receives the member x depends on the version: the document itself for 7,
        // its idMap for 8.
        ScriptObject* holder = version < 8 ? doc : getObject(doc, "idMap");
        ASSERT_NE(holder, nullptr) << version;
        EXPECT_EQ(getObject(holder, "x"), e) << version;
        // Exactly one entry is right: none would mean the write went past the hook, and two that
        // the same member was linked twice.
        EXPECT_EQ(parentEntryCount(e, holder), 1u) << version;
        if (version >= 8) {
            // The map is itself a member of the tracked document, so it needs a link of its own.
            EXPECT_EQ(parentEntryCount(holder, doc), 1u);
        }
    }
}

TEST_F(XMLParserTest, ParsingAgainReplacesTheTreeAndLeavesTheListItWasIn) {
    ScriptObject* doc = document("<a/><b/>");
    call(kXmlParseXML, doc, {text("")});
    EXPECT_TRUE(get(doc, "firstChild").isNull());
    EXPECT_EQ(getObject(doc, "childNodes")->getLength(), 0);

    // A document appended into another tree leaves it whole when parsed again, and can
    // be appended elsewhere afterwards.
    ScriptObject* holder = document("<h><x/></h>");
    ScriptObject* h = getObject(holder, "firstChild");
    ScriptObject* inner = document("<i/>");
    // A document can be a child like other nodes, and it is written as its own children, with no
    // tag around them.
    call(kXmlAppendChild, h, {inner->atom()});
    EXPECT_EQ(serialized(h), "<h><x /><i /></h>");
    call(kXmlParseXML, inner, {text("<j/>")});
    EXPECT_EQ(serialized(h), "<h><x /></h>");
    ScriptObject* other = document("<o/>");
    call(kXmlAppendChild, getObject(other, "firstChild"), {inner->atom()});
    EXPECT_EQ(serialized(other), "<o><j /></o>");
    // h is read again after the move, since a link left over from the old place could let the
    // append alter its list.
    EXPECT_EQ(serialized(h), "<h><x /></h>");
}

TEST_F(XMLParserTest, TheConstructorsNeedTheirArgumentsAndAFreshObject) {
    // A null second argument counts as given and makes a node, while a missing or undefined one,
    // tried below, leaves a plain object.
    ScriptObject* named = construct("XMLNode", {number(1), ScriptAtom::null()});
    EXPECT_EQ(named->kind, kXMLNodeKind);
    EXPECT_EQ(shown(get(named, "nodeName")), "null");
    EXPECT_EQ(shown(get(named, "nodeType")), "1");
    ScriptObject* words = construct("XMLNode", {number(3), text("hi")});
    EXPECT_EQ(shown(get(words, "nodeValue")), "hi");
    EXPECT_EQ(serialized(words), "hi");
    EXPECT_EQ(construct("XMLNode", {number(1)})->kind, kPlainObjectKind);
    EXPECT_EQ(construct("XMLNode", {number(1), ScriptAtom::undefined()})->kind, kPlainObjectKind);

    ScriptObject* loadVars = construct("LoadVars", {});
    EXPECT_EQ(loadVars->kind, kLoadVarsKind);
    // Methods on objects that are not nodes do nothing.
    EXPECT_TRUE(call(kXmlToString, loadVars).isUndefined());
    // This one is a node but not a document, and creating an element takes a document.
    EXPECT_TRUE(call(kXmlCreateElement, named, {text("e")}).isUndefined());
}

TEST_F(XMLParserTest, DocumentPropertiesTheirSettersAndDefaults) {
    ScriptObject* doc = document("<r/>");
    EXPECT_EQ(shown(get(doc, "contentType")), "application/x-www-form-urlencoded");
    set(doc, "contentType", text("own"));
    EXPECT_EQ(shown(get(doc, "contentType")), "own");
    set(doc, "contentType", ScriptAtom::undefined());
    EXPECT_EQ(shown(get(doc, "contentType")), "own");

    ScriptAtom yes;
    yes.setBoolean(1);
    set(doc, "loaded", yes);
    EXPECT_EQ(shown(get(doc, "loaded")), "true");
    set(doc, "status", number(-3.7));
    // The fraction is cut off toward zero, so -3.7 becomes -3 and not -4.
    EXPECT_EQ(shown(get(doc, "status")), "-3");
    set(doc, "xmlDecl", text("<?xml?>"));
    set(doc, "docTypeDecl", text("<!DOCTYPE d>"));
    // Both declarations are written exactly as the script set them, ahead of the children.
    EXPECT_EQ(serialized(doc), "<?xml?><!DOCTYPE d><r />");
}

}  // namespace
}  // namespace avm1
