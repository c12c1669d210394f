/*
 * Builds small XML trees, either by calling the node natives one by one or by parsing source text
 * with document(), and checks what a script can see of them. Trees are compared through
 * serialized(), since one string shows names, attributes, text and order together, and links the
 * string can't reveal, such as nextSibling, are read one by one. New nodes come from an owner
 * document and have no parent until an append or insert places them. The tests ignore what those
 * calls return, so a refused request shows up as an unchanged tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/avm1/XMLFixture.h"

namespace avm1 {
namespace {

using XMLNodeTest = XMLTest;

TEST_F(XMLNodeTest, AppendingAndInsertingKeepTheListAndTheSiblingLinksInStep) {
    ScriptObject* owner = document("");
    ScriptObject* root = element(owner, "r");
    ScriptObject* a = element(owner, "a");
    ScriptObject* b = element(owner, "b");
    ScriptObject* c = element(owner, "c");
    call(kXmlAppendChild, root, {a->atom()});
    call(kXmlAppendChild, root, {c->atom()});
    call(kXmlInsertBefore, root, {b->atom(), c->atom()});
    EXPECT_EQ(serialized(root), "<r><a /><b /><c /></r>");
    EXPECT_EQ(getObject(root, "firstChild"), a);
    EXPECT_EQ(getObject(root, "lastChild"), c);
    EXPECT_EQ(getObject(b, "previousSibling"), a);
    EXPECT_EQ(getObject(b, "nextSibling"), c);
    EXPECT_EQ(getObject(c, "parentNode"), root);
    // The array is fetched once and kept, so the length check further down shows that later edits
    // reach an array a script already holds.
    ScriptObject* children = getObject(root, "childNodes");
    ASSERT_NE(children, nullptr);
    ScriptAtom second = ScriptAtom::undefined();
    ASSERT_TRUE(children->getElementAt(1, second));
    EXPECT_EQ(objectOf(second), b);

    // Appending a child already there, even an earlier one, does not move it.
    call(kXmlAppendChild, root, {a->atom()});
    EXPECT_EQ(serialized(root), "<r><a /><b /><c /></r>");
    // Removing the first child moves firstChild on; the array follows.
    call(kXmlRemoveNode, a);
    EXPECT_EQ(getObject(root, "firstChild"), b);
    EXPECT_TRUE(get(b, "previousSibling").isNull());
    EXPECT_TRUE(get(a, "parentNode").isNull());
    EXPECT_EQ(children->getLength(), 2);
    // Moving a node from one parent to another takes it out of the first list.
    ScriptObject* other = element(owner, "o");
    call(kXmlAppendChild, other, {c->atom()});
    EXPECT_EQ(serialized(root), "<r><b /></r>");
    EXPECT_EQ(serialized(other), "<o><c /></o>");
    // c was the last child, so taking it away must also clear the link its left neighbour had to
    // it.
    EXPECT_TRUE(get(b, "nextSibling").isNull());
    call(kXmlRemoveNode, b);
    EXPECT_TRUE(get(root, "firstChild").isNull());
    EXPECT_EQ(shown(call(kXmlHasChildNodes, root)), "false");
}

TEST_F(XMLNodeTest, ANodeNeverBecomesItsOwnDescendant) {
    ScriptObject* owner = document("");
    ScriptObject* top = element(owner, "top");
    ScriptObject* middle = element(owner, "mid");
    ScriptObject* leaf = element(owner, "leaf");
    call(kXmlAppendChild, top, {middle->atom()});
    call(kXmlAppendChild, middle, {leaf->atom()});
    // A node under itself, then an ancestor under its grandchild and under its child, and last the
    // same through insertBefore. Each would close a loop in the parent links, and a walk up such a
    // tree would not end.
    call(kXmlAppendChild, top, {top->atom()});
    call(kXmlAppendChild, leaf, {top->atom()});
    call(kXmlAppendChild, middle, {top->atom()});
    call(kXmlInsertBefore, leaf, {top->atom(), ScriptAtom::undefined()});
    ScriptObject* spare = element(owner, "x");
    // spare has to be a real child of leaf, so that the next insert is refused for the loop alone
    // and not for a reference that is missing.
    call(kXmlAppendChild, leaf, {spare->atom()});
    // Inserting an ancestor before one of its own descendants.
    call(kXmlInsertBefore, leaf, {middle->atom(), spare->atom()});
    EXPECT_EQ(serialized(top), "<top><mid><leaf><x /></leaf></mid></top>");
    EXPECT_TRUE(get(top, "parentNode").isNull());
}

TEST_F(XMLNodeTest, InsertBeforeNeedsAReferenceAmongTheChildren) {
    ScriptObject* owner = document("");
    ScriptObject* root = element(owner, "r");
    ScriptObject* a = element(owner, "a");
    ScriptObject* b = element(owner, "b");
    ScriptObject* stranger = element(owner, "s");
    call(kXmlAppendChild, root, {a->atom()});
    call(kXmlInsertBefore, root, {b->atom(), stranger->atom()});  // not a child: nothing
    EXPECT_EQ(serialized(root), "<r><a /></r>");
    call(kXmlInsertBefore, root, {b->atom(), ScriptAtom::null()});  // null: nothing
    EXPECT_EQ(serialized(root), "<r><a /></r>");
    // The string equals the name of the child a, yet it is not looked up as a name: the new node
    // goes to the end, after a, and not in front of it.
    call(kXmlInsertBefore, root, {b->atom(), text("a")});  // not a node: appended
    EXPECT_EQ(serialized(root), "<r><a /><b /></r>");
    call(kXmlInsertBefore, root, {b->atom(), a->atom()});  // already a child: nothing
    EXPECT_EQ(serialized(root), "<r><a /><b /></r>");
}

TEST_F(XMLNodeTest, SerializingEscapesValuesAndAttributesAndWritesNamelessElementsAsChildren) {
    ScriptObject* owner = document("");
    ScriptObject* root = element(owner, "r");
    ScriptObject* attributes = getObject(root, "attributes");
    ASSERT_NE(attributes, nullptr);
    // Attributes set by script are written newest first, so q, set second, comes before the one
    // named first in the strings expected below.
    attributes->setMember(name("first"), text("1"), 0);
    attributes->setMember(name("q"), text("a\"b<c>&'"), 0);
    call(kXmlAppendChild, root, {textNode(owner, "x < y & \"z\"")->atom()});
    EXPECT_EQ(serialized(root),
              "<r q=\"a&quot;b&lt;c&gt;&amp;&apos;\" first=\"1\">x &lt; y &amp; &quot;z&quot;</r>");

    // A value set on an element leaves it without a name: it writes its children only.
    set(root, "nodeValue", text("gone"));
    EXPECT_TRUE(get(root, "nodeName").isNull());
    EXPECT_EQ(shown(get(root, "nodeValue")), "gone");
    // With no name there are no angle brackets and no closing tag. The attributes are still
    // written and run straight into the text, while the value just set does not appear.
    EXPECT_EQ(serialized(root),
              " q=\"a&quot;b&lt;c&gt;&amp;&apos;\" first=\"1\"x &lt; y &amp; &quot;z&quot;");
    // A name set on a text node leaves it without a value.
    ScriptObject* word = textNode(owner, "w");
    set(word, "nodeName", text("named"));
    EXPECT_EQ(shown(get(word, "nodeName")), "named");
    EXPECT_TRUE(get(word, "nodeValue").isNull());
}

TEST_F(XMLNodeTest, ReferencesDecodeOnceAndUnknownOnesStay) {
    struct Case {
        const char* source;
        const char* value;
        const char* written;
    };
    // Two rows hold text that is not a reference: an upper case X after the hash sign, and an
    // ampersand with no semicolon after the name. Both stay in the value as typed, so their
    // ampersand is escaped when written. Numeric references and CDATA do not come back in their
    // source form, as the output is made from the decoded characters.
    const Case cases[] = {
        {"<t>a&amp;b</t>", "a&b", "<t>a&amp;b</t>"},
        {"<t>&#65;&#x41;</t>", "AA", "<t>AA</t>"},
        {"<t>&#X41;</t>", "&#X41;", "<t>&amp;#X41;</t>"},
        {"<t>&nbsp;</t>", "\xC2\xA0", "<t>\xC2\xA0</t>"},
        {"<t>&bogus; &amp</t>", "&bogus; &amp", "<t>&amp;bogus; &amp;amp</t>"},
        {"<t><![CDATA[1 < 2]]></t>", "1 < 2", "<t>1 &lt; 2</t>"},
        {"<t>&lt;&gt;&quot;&apos;</t>", "<>\"'", "<t>&lt;&gt;&quot;&apos;</t>"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.source);
        ScriptObject* doc = document(entry.source);
        EXPECT_EQ(status(doc), 0);
        ScriptObject* value = getObject(getObject(doc, "firstChild"), "firstChild");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(shown(get(value, "nodeValue")), entry.value);
        EXPECT_EQ(shown(get(value, "nodeValue")), entry.value);  // the decoded text is kept
        EXPECT_EQ(serialized(doc), entry.written);
    }
}

TEST_F(XMLNodeTest, CloningCopiesAttributesAndOnlyADeepCloneCopiesChildren) {
    ScriptObject* doc = document("<a k=\"v\"><b>t</b><c/></a>");
    ScriptObject* a = getObject(doc, "firstChild");
    // With no argument the clone is shallow, and without children the element is written in its
    // short form.
    ScriptObject* shallow = objectOf(call(kXmlCloneNode, a, {}));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(serialized(shallow), "<a k=\"v\" />");
    EXPECT_TRUE(get(shallow, "parentNode").isNull());
    ScriptAtom yes;
    yes.setBoolean(1);
    ScriptObject* deep = objectOf(call(kXmlCloneNode, a, {yes}));
    EXPECT_EQ(serialized(deep), "<a k=\"v\"><b>t</b><c /></a>");
    // The copy is apart from the original: its attributes and children are its own.
    getObject(deep, "attributes")->setMember(name("k"), text("w"), 0);
    // Both edits go to the copy. Had it shared its attribute object or its child list, the
    // original compared next would show w or lack b.
    call(kXmlRemoveNode, getObject(deep, "firstChild"));
    EXPECT_EQ(serialized(a), "<a k=\"v\"><b>t</b><c /></a>");
    EXPECT_EQ(serialized(deep), "<a k=\"w\"><c /></a>");
}

TEST_F(XMLNodeTest, PrefixesLocalNamesAndNamespacesFollowTheAncestors) {
    ScriptObject* doc =
        document("<r xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:e=\"\"><a:b><x:y/><c:/></a:b></r>");
    ScriptObject* r = getObject(doc, "firstChild");
    ScriptObject* ab = getObject(r, "firstChild");
    ScriptObject* xy = getObject(ab, "firstChild");
    ScriptObject* trailing = getObject(ab, "lastChild");
    struct Case {
        ScriptObject* node;
        const char* prefix;
        const char* localName;
        const char* uri;
    };
    // The third row uses a prefix that is declared nowhere: it is still split off, and the
    // namespace is an empty string, not null. In the last row nothing follows the colon, so the
    // whole name counts as the local name, the prefix is empty and the default namespace urn:d
    // applies.
    const Case cases[] = {
        {r, "", "r", "urn:d"},
        {ab, "a", "b", "urn:a"},
        {xy, "x", "y", ""},
        {trailing, "", "c:", "urn:d"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.localName);
        EXPECT_EQ(shown(get(entry.node, "prefix")), entry.prefix);
        EXPECT_EQ(shown(get(entry.node, "localName")), entry.localName);
        EXPECT_EQ(shown(get(entry.node, "namespaceURI")), entry.uri);
    }
    // The declarations sit on r, two levels above xy, so the answers found here come from walking
    // up through the parents.
    EXPECT_EQ(shown(call(kXmlGetNamespaceForPrefix, xy, {text("a")})), "urn:a");
    EXPECT_EQ(shown(call(kXmlGetNamespaceForPrefix, xy, {text("")})), "urn:d");
    EXPECT_EQ(shown(call(kXmlGetNamespaceForPrefix, xy, {text("e")})), "null");  // empty declaration
    EXPECT_EQ(shown(call(kXmlGetNamespaceForPrefix, xy, {text("zz")})), "null");
    EXPECT_EQ(shown(call(kXmlGetNamespaceForPrefix, xy, {})), "null");
    EXPECT_EQ(shown(call(kXmlGetPrefixForNamespace, xy, {text("urn:a")})), "a");
    // An empty string means the default namespace matched, while null means that no declaration
    // did, so the two results must stay distinct.
    EXPECT_EQ(shown(call(kXmlGetPrefixForNamespace, xy, {text("urn:d")})), "");
    EXPECT_EQ(shown(call(kXmlGetPrefixForNamespace, xy, {text("urn:none")})), "null");
    // A text node has no name, so neither prefix nor namespace.
    ScriptObject* words = textNode(doc, "w");
    EXPECT_TRUE(get(words, "prefix").isNull());
    EXPECT_TRUE(get(words, "namespaceURI").isNull());
}

TEST_F(XMLNodeTest, AHundredThousandDeepDocumentParsesSerializesAndClonesInLoops) {
    // Deep enough that one nested native call per level would be likely to exhaust the stack.
    constexpr int kDepth = 100000;
    std::string source;
    // A level takes three characters to open and four to close, seven in all, so eight per level
    // also leaves room for the x.
    source.reserve(kDepth * 8);
    for (int i = 0; i < kDepth; ++i) source += "<a>";
    // Without this text the innermost element would be written in its short form, and the output
    // would not equal the source.
    source += "x";
    for (int i = 0; i < kDepth; ++i) source += "</a>";
    ScriptObject* doc = document(source.c_str());
    EXPECT_EQ(status(doc), 0);
    std::string written = serialized(doc);
    EXPECT_EQ(written, source);
    ScriptAtom yes;
    yes.setBoolean(1);
    ScriptObject* copy = objectOf(call(kXmlCloneNode, getObject(doc, "firstChild"), {yes}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(serialized(copy), source);
    // An unclosed deep document ends with its status and keeps its nodes.
    ScriptObject* unclosed = document(source.substr(0, kDepth * 3).c_str());
    EXPECT_EQ(status(unclosed), kXMLStatusUnclosedElement);
}

TEST_F(XMLNodeTest, EscapeReturnsTheSameTextWhenNothingNeedsEscaping) {
    Zunder::StringRep16* plain = player->atomToStringRep(text("plain text"));
    // This compares pointers, not characters: the very string passed in must come back, with no
    // copy made.
    EXPECT_EQ(escapeXML(player.get(), plain), plain);
    ScriptAtom escaped;
    escaped.setStringRep(escapeXML(player.get(), player->atomToStringRep(text("a>b"))));
    EXPECT_EQ(textOf(escaped), "a&gt;b");
}

}  // namespace
}  // namespace avm1
