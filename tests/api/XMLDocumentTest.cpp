// The simple XML tree of the script API: documents parsed from texts print back as the
// table says (entities, CDATA, comments, declarations, white space, attribute order),
// parse errors raise their ids and leave the document empty, the tree edits keep the
// links and the child array in step and refuse cycles, and names resolve their
// namespaces through the xmlns attributes of the node and its ancestors.

#include <random>
#include <set>
#include <string>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// The tests work through the names script sees, with get, set and call, and compare atoms where
// they mean the very same node rather than an equal one. The helpers build nodes and documents,
// print them, and read the child array, so a test can hold the links, the array and the printed
// text against each other.
class XMLDocumentTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        // The base set-up runs first because the loader is handed this fixture as the world to
        // load into.
        loadApiLibrary(*this);
    }
    Atom documentClass() { return definition("XMLDocument", "vantor.xml"); }
    Atom nodeClass() { return definition("XMLNode", "vantor.xml"); }
    // Makes the document empty, sets ignoreWhite and then parses, because the flag decides which
    // text nodes the parse makes. Giving the source to the constructor would parse it before the
    // flag could be set. A parse error passes through to the caller, which has to wrap the call in
    // raised to see it.
    Atom parsed(const char* source, bool ignoreWhite = false) {
        const Atom document = keep(construct(documentClass()));
        set(document, "ignoreWhite", boolToAtom(ignoreWhite));
        call(document, "parseXML", {text(source)});
        return document;
    }
    std::string printed(Atom node) { return textOf(call(node, "toString")); }
    // Node type 1 makes an element and the second argument is its name; for type 3 the second
    // argument is the text. They are the same numbers that nodeType answers.
    Atom element(const char* name) { return keep(construct(nodeClass(), {intToAtom(1), text(name)})); }
    Atom textNode(const char* value) { return keep(construct(nodeClass(), {intToAtom(3), text(value)})); }
    // Reads the child array by its index written as a property name, not the sibling links, so
    // comparing its answer with nextSibling or previousSibling checks one structure against the
    // other.
    Atom child(Atom node, uint32_t index) {
        return get(get(node, "childNodes"), std::to_string(index).c_str());
    }
    double count(Atom array) { return core->toNumber(get(array, "length")); }
};

TEST_F(XMLDocumentTest, ParsedTextsPrintBackAsWritten) {
    // The printed form is normalised: attribute values come back in double quotes, so y='2' prints
    // as y="2", and an element without children prints as <b /> with a space. Attributes keep
    // their source order.
    struct Case {
        const char* source;
        bool ignoreWhite;
        const char* printed;
    };
    // An unknown entity stays as text, so &zz; prints as &amp;zz;, while &#65; and &#x42; become A
    // and B. CDATA turns into ordinary escaped text, and comments and processing instructions
    // leave no node. With ignoreWhite, text made of white space alone is dropped and " text "
    // loses its leading space but keeps the trailing one. Element names are decoded but printed
    // raw, hence <a&b />. A document without children prints <>, even after a declaration.
    const Case cases[] = {
        {"<a><b/></a>", false, "<a><b /></a>"},
        {"<a x=\"1\" y='2'>t</a>", false, "<a x=\"1\" y=\"2\">t</a>"},
        {"<a z=\"1\" b=\"2\" m=\"3\" />", false, "<a z=\"1\" b=\"2\" m=\"3\" />"},
        {"<a v=\"&quot;&amp;&lt;&gt;&apos;\"/>", false, "<a v=\"&quot;&amp;&lt;&gt;&apos;\" />"},
        {"<a>1 &lt; 2 &amp;&zz; &#65;&#x42;</a>", false, "<a>1 &lt; 2 &amp;&amp;zz; AB</a>"},
        {"<a><![CDATA[x<y & z]]></a>", false, "<a>x&lt;y &amp; z</a>"},
        {"<a><!-- note --><b/></a>", false, "<a><b /></a>"},
        {"<a><?target data?></a>", false, "<a />"},
        {"<?xml version=\"1.0\"?><a/>", false, "<?xml version=\"1.0\"?><a />"},
        {"<?xml version=\"1.0\"?>", false, "<?xml version=\"1.0\"?><>"},
        {"<?xml a?><?xml b?><r/>", false, "<?xml a?><?xml b?><r />"},
        {"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", false, "<!DOCTYPE r [<!ENTITY e \"v\">]><r />"},
        {"<a>\n  <b/>\n</a>", false, "<a>\n  <b />\n</a>"},
        {"<a>\n  <b/>\n</a>", true, "<a><b /></a>"},
        {"<a> text <b/></a>", true, "<a>text <b /></a>"},
        {"plain", false, "plain"},
        {"", false, "<>"},
        {"<p:a xmlns:p=\"u\"><p:b/></p:a>", false, "<p:a xmlns:p=\"u\"><p:b /></p:a>"},
        {"<a&amp;b/>", false, "<a&b />"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(parsed(c.source, c.ignoreWhite)), c.printed) << c.source;
}

TEST_F(XMLDocumentTest, ANewDocumentPrintsAnEmptyPairAndKeepsItsDefaults) {
    const Atom document = keep(construct(documentClass()));
    EXPECT_EQ(printed(document), "<>");
    EXPECT_TRUE(isNullAtom(get(document, "nodeName")));
    // A document is itself a node of the element type, but its name is null, which is why its
    // printed form has nothing between the brackets.
    EXPECT_EQ(get(document, "nodeType"), intToAtom(1));
    EXPECT_TRUE(isNullAtom(get(document, "xmlDecl")));
    EXPECT_EQ(get(document, "ignoreWhite"), kFalseAtom);
    // The map is there before anything is parsed, so script can look up an id at once without a
    // null check.
    EXPECT_TRUE(isObjectAtom(get(document, "idMap")));

    // A source given to the constructor is parsed at once, with ignoreWhite still at its default
    // of false.
    const Atom fromSource = keep(construct(documentClass(), {text("<r><s/></r>")}));
    EXPECT_EQ(printed(fromSource), "<r><s /></r>");
    EXPECT_EQ(textOf(get(get(fromSource, "firstChild"), "nodeName")), "r");
}

TEST_F(XMLDocumentTest, ParsingLinksTheTreeAndFillsTheDeclarationsAndIdMap) {
    // The root gets three children of two types, a, a text node and b, so that each kind of link
    // has a neighbour to point at. Two elements at different depths carry an id.
    const Atom document = parsed("<!DOCTYPE d><r id=\"top\"><a id=\"x\" k=\"v\"/>text<b/></r>");
    EXPECT_EQ(textOf(get(document, "docTypeDecl")), "<!DOCTYPE d>");
    const Atom root = get(document, "firstChild");
    EXPECT_EQ(get(root, "parentNode"), document);
    EXPECT_EQ(count(get(root, "childNodes")), 3);
    const Atom a = child(root, 0);
    const Atom words = child(root, 1);
    const Atom b = child(root, 2);
    // The expected siblings come from the child array, so these checks fail if the links and the
    // array disagree about the order.
    EXPECT_EQ(get(a, "nextSibling"), words);
    EXPECT_EQ(get(b, "previousSibling"), words);
    EXPECT_EQ(get(root, "lastChild"), b);
    EXPECT_EQ(get(words, "nodeType"), intToAtom(3));
    EXPECT_EQ(textOf(get(words, "nodeValue")), "text");
    EXPECT_TRUE(isNullAtom(get(words, "nodeName")));
    EXPECT_EQ(textOf(get(get(a, "attributes"), "k")), "v");
    // The map leads from the value of an id attribute to the node itself, not to a copy, for the
    // root as well as for nested elements.
    EXPECT_EQ(get(get(document, "idMap"), "x"), a);
    EXPECT_EQ(get(get(document, "idMap"), "top"), root);
    EXPECT_EQ(call(b, "hasChildNodes"), kFalseAtom);
}

TEST_F(XMLDocumentTest, ParseErrorsRaiseTheirIdsAndEmptyTheDocument) {
    struct Case {
        const char* source;
        int32_t errorId;
    };
    // A missing end tag and one with the wrong name both count as an unterminated element, while
    // an end tag with nothing open is malformed. A bare < inside a quoted value ends the attribute
    // as unterminated. In "<!DOCTYPE a [<x>" the > closes just the inner <x>, so the doctype is
    // still open when the text runs out.
    const Case cases[] = {
        {"<a>", ErrorId::XmlUnterminatedElement},
        {"<a></b>", ErrorId::XmlUnterminatedElement},
        {"</a>", ErrorId::XmlMalformedElement},
        {"<a><![CDATA[x</a>", ErrorId::XmlUnterminatedCdata},
        {"<?xml version", ErrorId::XmlUnterminatedXmlDeclaration},
        {"<!DOCTYPE a [<x>", ErrorId::XmlUnterminatedDoctype},
        {"<a><!-- x</a>", ErrorId::XmlUnterminatedComment},
        {"<a b=1/>", ErrorId::XmlMalformedElement},
        {"<a", ErrorId::XmlMalformedElement},
        {"<>", ErrorId::XmlMalformedElement},
        {"<a b='<'/>", ErrorId::XmlUnterminatedAttribute},
        {"<a b='1", ErrorId::XmlUnterminatedAttribute},
        {"<a><?pi", ErrorId::XmlUnterminatedProcessingInstruction},
    };
    for (const Case& c : cases) {
        // The document starts with a child and an attribute of its own; on a fresh document the
        // checks for emptiness below would pass even if a failed parse cleared nothing.
        const Atom document = keep(construct(documentClass(), {text("<old/>")}));
        set(get(document, "attributes"), "x", text("1"));
        const Raised error = raised([&] { call(document, "parseXML", {text(c.source)}); });
        EXPECT_EQ(error.errorId, c.errorId) << c.source;
        EXPECT_EQ(error.classId, Toplevel::kErrorClass) << c.source;
        EXPECT_EQ(textOf(get(document, "nodeName")), "") << c.source;
        // The link and the array are checked separately, since clearing one does not prove that
        // the other was cleared.
        EXPECT_TRUE(isNullAtom(get(document, "firstChild"))) << c.source;
        EXPECT_EQ(count(get(document, "childNodes")), 0) << c.source;
        EXPECT_EQ(printed(document), "<>") << c.source;
        EXPECT_TRUE(forInNames(get(document, "attributes")).empty()) << c.source;
    }
}

TEST_F(XMLDocumentTest, AppendChildMovesANodeAndRefusesItsOwnAncestors) {
    const Atom parent = element("p");
    const Atom first = element("a");
    const Atom second = element("b");
    // The array is fetched before any child exists and is not fetched again, so the counts below
    // hold only if the edits update this same array instead of replacing it.
    const Atom children = get(parent, "childNodes");
    call(parent, "appendChild", {first});
    call(parent, "appendChild", {second});
    EXPECT_EQ(printed(parent), "<p><a /><b /></p>");
    EXPECT_EQ(count(children), 2);

    // A child already there keeps its place.
    call(parent, "appendChild", {first});
    EXPECT_EQ(printed(parent), "<p><a /><b /></p>");

    // By now first is a child of parent, so the loop covers both cycles: a node put under its own
    // child, and a node put under itself. Both raise 2103.
    for (Atom refused : {parent, first}) {
        const Raised error = raised([&] { call(first, "appendChild", {refused}); });
        EXPECT_EQ(error.errorId, 2103);
        EXPECT_EQ(error.classId, Toplevel::kErrorClass);
    }

    const Atom other = element("o");
    // Appending a node that has a parent moves it. The old parent must drop it from its array, and
    // second, which followed it, becomes the first child with no previous sibling.
    call(other, "appendChild", {first});
    EXPECT_EQ(printed(parent), "<p><b /></p>");
    EXPECT_EQ(count(children), 1);
    EXPECT_EQ(get(first, "parentNode"), other);
    EXPECT_TRUE(isNullAtom(get(second, "previousSibling")));
    EXPECT_EQ(get(parent, "firstChild"), second);
}

TEST_F(XMLDocumentTest, InsertBeforeLinksInPlaceAndRefusesCyclesAndStrangers) {
    const Atom parent = element("p");
    const Atom last = element("z");
    call(parent, "appendChild", {last});
    const Atom children = get(parent, "childNodes");
    const Atom first = element("a");
    call(parent, "insertBefore", {first, last});
    const Atom middle = textNode("m");
    call(parent, "insertBefore", {middle, last});
    EXPECT_EQ(printed(parent), "<p><a />m<z /></p>");
    EXPECT_EQ(count(children), 3);
    // The new node has to be spliced into the array at the place of the node it goes before: a, m,
    // z puts m at index 1, not at the end.
    EXPECT_EQ(get(children, "1"), middle);
    EXPECT_EQ(get(parent, "firstChild"), first);
    EXPECT_EQ(get(middle, "previousSibling"), first);
    EXPECT_EQ(get(last, "previousSibling"), middle);

    // A null "before" appends.
    call(parent, "insertBefore", {keep(element("e")), kNullObjectAtom});
    EXPECT_EQ(printed(parent), "<p><a />m<z /><e /></p>");

    // The reference node y has no parent at all, so it is not a child of the receiver and the call
    // raises 2102.
    const Raised notAChild = raised([&] {
        call(parent, "insertBefore", {keep(element("x")), keep(element("y"))});
    });
    EXPECT_EQ(notAChild.errorId, 2102);
    EXPECT_EQ(notAChild.classId, Toplevel::kErrorClass);
    // A node that is already a child of the receiver is refused here with 2102, whereas
    // appendChild accepts it and leaves it where it is.
    EXPECT_EQ(raised([&] { call(parent, "insertBefore", {first, last}); }).errorId, 2102);

    // The receiver's own ancestors are refused as appendChild refuses them.
    const Atom grandparent = element("g");
    call(grandparent, "appendChild", {parent});
    const Atom inner = element("i");
    call(first, "appendChild", {inner});
    const Atom innerChild = element("c");
    call(first, "insertBefore", {innerChild, inner});
    // The reference node inner is a real child of first, so 2102 is ruled out and the cycle alone
    // can cause the error. The list runs from the grandparent down to the receiver itself.
    for (Atom ancestor : {grandparent, parent, first}) {
        const Raised error = raised([&] { call(first, "insertBefore", {ancestor, inner}); });
        EXPECT_EQ(error.errorId, 2103);
    }
    // Three refusals later the tree is just as the accepted edits left it, so the cycle check
    // comes before any link is changed.
    EXPECT_EQ(printed(grandparent), "<g><p><a><c /><i /></a>m<z /><e /></p></g>");
}

TEST_F(XMLDocumentTest, RemoveNodeUnlinksAndKeepsTheNodesChildren) {
    const Atom document = parsed("<r><a><x/></a><b/><c/></r>");
    const Atom root = get(document, "firstChild");
    const Atom children = get(root, "childNodes");
    const Atom a = child(root, 0);
    const Atom b = child(root, 1);
    // Removing the middle child is the case where both neighbours need relinking: a and c must now
    // meet.
    call(b, "removeNode");
    EXPECT_EQ(printed(root), "<r><a><x /></a><c /></r>");
    EXPECT_EQ(count(children), 2);
    EXPECT_TRUE(isNullAtom(get(b, "parentNode")));
    EXPECT_TRUE(isNullAtom(get(b, "nextSibling")));
    call(a, "removeNode");
    EXPECT_EQ(printed(a), "<a><x /></a>");
    // With a and b gone, c is left alone and has to be both the first and the last child.
    EXPECT_EQ(get(root, "firstChild"), get(root, "lastChild"));
    call(a, "removeNode");  // detached: nothing happens
    EXPECT_EQ(printed(root), "<r><c /></r>");
}

TEST_F(XMLDocumentTest, CloneNodeCopiesAttributesAndOnlyDeepCopiesChildren) {
    const Atom document = parsed("<r k=\"v\"><a/>t</r>");
    const Atom root = get(document, "firstChild");
    const Atom shallow = keep(call(root, "cloneNode", {kFalseAtom}));
    EXPECT_EQ(printed(shallow), "<r k=\"v\" />");
    // The copy has an attributes object of its own, so a later change to one node's attributes
    // does not show in the other.
    EXPECT_NE(get(shallow, "attributes"), get(root, "attributes"));
    EXPECT_TRUE(isNullAtom(get(shallow, "parentNode")));
    const Atom deep = keep(call(root, "cloneNode", {kTrueAtom}));
    EXPECT_EQ(printed(deep), "<r k=\"v\"><a />t</r>");
    EXPECT_NE(get(deep, "firstChild"), get(root, "firstChild"));
    // A copied child must point up to the copy; a parent link carried over from the source would
    // tie the two trees together.
    EXPECT_EQ(get(get(deep, "firstChild"), "parentNode"), deep);
}

TEST_F(XMLDocumentTest, NamesAndNamespacesResolveThroughAncestors) {
    // Both declarations sit on the root, so b, two levels down and without a prefix, gets urn:d
    // only if the lookup climbs through p:a to p:r.
    const Atom document = parsed("<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a><b/></p:a></p:r>");
    const Atom root = get(document, "firstChild");
    const Atom a = get(root, "firstChild");
    const Atom b = get(a, "firstChild");
    EXPECT_EQ(textOf(get(a, "prefix")), "p");
    EXPECT_EQ(textOf(get(a, "localName")), "a");
    EXPECT_EQ(textOf(get(a, "namespaceURI")), "urn:p");
    EXPECT_EQ(textOf(get(b, "prefix")), "");
    EXPECT_EQ(textOf(get(b, "localName")), "b");
    EXPECT_EQ(textOf(get(b, "namespaceURI")), "urn:d");
    // The empty prefix stands for the default namespace. It is a real answer in both directions,
    // so a lookup that finds nothing answers null, as the calls with q and urn:none show, and not
    // the empty string.
    EXPECT_EQ(textOf(call(b, "getNamespaceForPrefix", {text("")})), "urn:d");
    EXPECT_EQ(textOf(call(b, "getPrefixForNamespace", {text("urn:d")})), "");
    EXPECT_EQ(textOf(call(b, "getPrefixForNamespace", {text("urn:p")})), "p");
    EXPECT_TRUE(isNullAtom(call(b, "getNamespaceForPrefix", {text("q")})));
    EXPECT_TRUE(isNullAtom(call(b, "getPrefixForNamespace", {text("urn:none")})));
    EXPECT_TRUE(isNullAtom(get(document, "prefix")));
    EXPECT_TRUE(isNullAtom(get(document, "namespaceURI")));
}

TEST_F(XMLDocumentTest, TheChildArrayIsKeptButCallerChangesDoNotTouchTheTree) {
    const Atom parent = element("p");
    call(parent, "appendChild", {keep(element("a"))});
    const Atom children = get(parent, "childNodes");
    EXPECT_EQ(get(parent, "childNodes"), children);
    // The pop empties the array that script holds, yet the element still prints its child and
    // hasChildNodes still answers true. Both must therefore go by the links and not by the array.
    call(children, "pop");
    EXPECT_EQ(printed(parent), "<p><a /></p>");
    EXPECT_EQ(call(parent, "hasChildNodes"), kTrueAtom);
}

TEST_F(XMLDocumentTest, TextNodesAndCreatedNodesEscapeTheirText) {
    const Atom document = keep(construct(documentClass()));
    const Atom made = keep(call(document, "createElement", {text("e")}));
    // Text escapes both kinds of quote as well as <, > and &, although quotes need escaping only
    // inside attribute values.
    call(made, "appendChild", {keep(call(document, "createTextNode", {text("a<b & \"c\" 'd'>")}))});
    set(get(made, "attributes"), "q", text("x\"y"));
    EXPECT_EQ(printed(made), "<e q=\"x&quot;y\">a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;</e>");
    // createElement makes a detached node; the document is just the maker, and the element joins a
    // tree when it is appended.
    EXPECT_TRUE(isNullAtom(get(made, "parentNode")));
    EXPECT_EQ(printed(keep(construct(nodeClass(), {intToAtom(3), kNullObjectAtom}))), "");
    set(made, "nodeName", kNullObjectAtom);
    // Without a name the brackets and the end tag are left out, but the attributes and children
    // are still written, so the text starts with the space that comes before q.
    EXPECT_EQ(printed(made), " q=\"x&quot;y\"a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
}

// Parsing never recurses, so any depth parses; writing recurses and meets the stack
// limit as a script error, not a crash.
TEST_F(XMLDocumentTest, DeeplyNestedTextsParseAndWritingStopsAtTheStackLimit) {
    // At 100000 levels a 256 KB stack allowance leaves under 3 bytes a level, so code that
    // recurses once per level cannot fit, whatever its frame size.
    constexpr int kDepth = 100000;
    std::string source;
    for (int i = 0; i < kDepth; ++i) source += "<a>";
    for (int i = 0; i < kDepth; ++i) source += "</a>";
    // The limit is set before the parse, so the parse itself has to succeed within it, and not
    // just the calls expected to fail.
    raiseStackOverflowBelowHere(256 * 1024);
    const Atom document = parsed(source.c_str());
    Atom deepest = get(document, "firstChild");
    // The count starts at 1 because deepest already is the outermost element, so the loop stops at
    // the 1000th. Following links one by one needs no recursion.
    for (int i = 1; i < 1000; ++i) deepest = get(deepest, "firstChild");
    EXPECT_EQ(textOf(get(deepest, "nodeName")), "a");
    EXPECT_EQ(raised([&] { call(document, "toString"); }).errorId, ErrorId::StackOverflow);
    EXPECT_EQ(raised([&] { call(document, "cloneNode", {kTrueAtom}); }).errorId, ErrorId::StackOverflow);

    std::string unclosed;
    for (int i = 0; i < kDepth; ++i) unclosed += "<b x='1'>";
    // Here all the elements are still open when the text ends. The parser must report that as its
    // own error, without running into the stack limit while it gives up.
    EXPECT_EQ(raised([&] { parsed(unclosed.c_str()); }).errorId, ErrorId::XmlUnterminatedElement);
}

// Texts spliced from markup pieces at random (a fixed seed): each either parses into a
// document that prints, or raises one of the parse errors and leaves the document without
// children (the declarations met before the error stay).
TEST_F(XMLDocumentTest, SplicedMarkupParsesOrRaisesAParseError) {
    // Several pieces are halves of a construct, such as an opening without its end or a lone
    // quote, so splices often stop in the middle of a tag, value or section.
    const char* const pieces[] = {"<a",        "<b x='1'", ">",  "/>", "</a>",   "</b>",      "<!--",  "-->",
                                  "<![CDATA[", "]]>",      "<?", "?>", "<?xml ", "<!DOCTYPE", "&amp;", "&#",
                                  ";",         " ",        "t",  "'",  "\"",     "=",         "<"};
    const std::set<int32_t> parseErrors = {
        ErrorId::XmlMalformedElement,           ErrorId::XmlUnterminatedCdata,
        ErrorId::XmlUnterminatedXmlDeclaration, ErrorId::XmlUnterminatedDoctype,
        ErrorId::XmlUnterminatedComment,        ErrorId::XmlUnterminatedAttribute,
        ErrorId::XmlUnterminatedElement,        ErrorId::XmlUnterminatedProcessingInstruction};
    // The standard fixes the number sequence of mt19937 for a given seed, and taking remainders
    // avoids the distributions, whose results differ between libraries. A failing text therefore
    // comes up again on each run and platform.
    std::mt19937 random(20270101);
    // One document serves all the rounds, so whatever a parse fails to clear from the round before
    // can show up in the checks.
    const Atom document = keep(construct(documentClass()));
    for (int round = 0; round < 400; ++round) {
        std::string source;
        // A text has 0 to 23 pieces. The empty text is a valid case and prints as <>, so the check
        // for non-empty output holds for it too.
        for (int n = int(random() % 24); n > 0; --n) source += pieces[random() % std::size(pieces)];
        const Outcome outcome = attempt([&] { return call(document, "parseXML", {text(source.c_str())}); });
        if (outcome.threw) {
            // Any other error, a stack overflow for example, is not in the set and fails the test
            // along with the text that raised it.
            EXPECT_EQ(parseErrors.count(outcome.error.errorId), 1u)
                << source << " raised " << outcome.error.errorId;
            EXPECT_TRUE(isNullAtom(get(document, "firstChild"))) << source;
            EXPECT_EQ(textOf(get(document, "nodeName")), "") << source;
        } else {
            EXPECT_FALSE(printed(document).empty()) << source;
        }
    }
}

// Scripts may write the links: a parent chain bent into a cycle ends the ancestor walks.
TEST_F(XMLDocumentTest, AParentCycleWrittenByScriptEndsTheAncestorWalks) {
    const Atom a = element("a");
    const Atom b = element("b");
    call(b, "appendChild", {keep(element("x"))});
    set(a, "parentNode", b);
    set(b, "parentNode", a);
    // The walk goes from a to b and back to a without meeting an xmlns attribute or a null parent,
    // so it has to notice the cycle to end and answer null.
    EXPECT_TRUE(isNullAtom(call(a, "getNamespaceForPrefix", {text("p")})));
    // By the written links b is an ancestor of a, so the append is refused like any other cycle.
    EXPECT_EQ(raised([&] { call(a, "appendChild", {b}); }).errorId, 2103);
    const Atom c = element("c");
    // c is not on the cycle, so the append must go through even though the chain above a has no
    // top.
    call(a, "appendChild", {c});
    EXPECT_EQ(get(c, "parentNode"), a);
}

}  // namespace
}  // namespace Quenvar
