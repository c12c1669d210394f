// The text-engine content elements: constructors hand their arguments to the setters,
// the base class cannot be made, raw text counts a graphic as U+FDEF while text skips
// it, groups take only elements that belong nowhere else, and the group edits keep the
// children, their order and their group links consistent.

#include <functional>
#include <string>
#include <vector>

#include "tests/api/PlayerStageWorld.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {
namespace {

// A player's world, so that a graphic element's holder can take children.
class TextEngineContentTest : public PlayerStageWorld<> {
protected:
    // Looks the class up by name in the text-engine package and constructs it with `args` as the
    // script constructor's arguments. An empty list leaves each parameter at its own default,
    // which is how the default checks below get their objects.
    Atom newEngine(const char* name, const std::vector<Atom>& args = {}) {
        return keep(construct(definition(name, "vantor.text.engine"), args));
    }
    // A TextElement holding `content`. A null pointer becomes an explicit null argument, so the
    // element has no text at all, which the tests tell apart from an empty string.
    Atom run(const char* content) {
        return newEngine("TextElement", {content ? text(content) : kNullObjectAtom});
    }
    // A Vector.<ContentElement> of `items`.
    Atom elements(const std::vector<Atom>& items) {
        // The cast is unchecked, so the definition has to be a class closure. It is needed because
        // a typed vector class is made from its element class, not from a name.
        ClassClosure* elementClass =
            static_cast<ClassClosure*>(atomObject(definition("ContentElement", "vantor.text.engine")));
        // The vector must be typed by ContentElement rather than be a plain vector, since that is
        // the kind the group constructor, `setElements` and `replaceElements` are handed in these
        // tests.
        auto* vectors =
            static_cast<ObjectVectorClass*>(VectorClass::of(toplevel)->getTypedVectorClass(elementClass));
        ObjectVectorObject* vector = vectors->newVector();
        // Writing at the index equal to the current length grows the vector by one, so the items
        // have to be stored in ascending order without gaps. Null items are stored like any other,
        // which the refusal tests rely on.
        for (uint32_t i = 0; i < items.size(); ++i) vector->setUintProperty(i, items[i]);
        return keep(vector->toAtom());
    }
    // An empty list still passes a vector, one of length 0, so `group({})` is a group without
    // children rather than one constructed from null.
    Atom group(const std::vector<Atom>& items) { return newEngine("GroupElement", {elements(items)}); }
    // Compares properties by their string form, so numbers and booleans are expected as "-1" or
    // "true". Where null has to be told from a string, the tests compare the atom from `get`
    // instead.
    std::string read(Atom object, const char* property) { return textOf(get(object, property)); }
    Atom childAt(Atom groupElement, int index) { return call(groupElement, "getElementAt", {number(index)}); }
    // The texts of a group's children, "|"-separated, checking each child's group link.
    std::string childTexts(Atom groupElement) {
        // An empty child still leaves its separators, so the result shows position as well as
        // text: "a|b||c|d" has a textless child between b and c, and "|abc" starts with one. A
        // group without children and a group with one empty child both give "", so tests that care
        // read `elementCount` too.
        std::string out;
        const int count = int(core->toNumber(get(groupElement, "elementCount")));
        for (int i = 0; i < count; ++i) {
            const Atom child = childAt(groupElement, i);
            // An EXPECT rather than an ASSERT, so a wrong link is reported with its index and the
            // walk still finishes and returns the texts for the caller's own comparison.
            EXPECT_EQ(get(child, "groupElement"), groupElement) << "child " << i;
            if (i) out += "|";
            out += read(child, "text");
        }
        return out;
    }
};

// Goes from plain defaults to the constructor's side effect on the format, then to what remains
// after a constructor throws, and ends with the class that cannot be constructed directly.
TEST_F(TextEngineContentTest, ConstructorsGiveTheirDefaultsAndLockTheirFormat) {
    const Atom element = run(nullptr);
    // The text is a null String, whose atom differs from the null object atom used for the object
    // properties below. Comparing with the wrong one would fail although both are null to a
    // script.
    EXPECT_EQ(get(element, "text"), kNullStringAtom);
    EXPECT_EQ(get(element, "elementFormat"), kNullObjectAtom);
    EXPECT_EQ(get(element, "eventMirror"), kNullObjectAtom);
    EXPECT_EQ(read(element, "textRotation"), "rotate0");
    EXPECT_EQ(get(element, "userData"), kUndefinedAtom);
    EXPECT_EQ(get(element, "textBlock"), kNullObjectAtom);
    EXPECT_EQ(get(element, "groupElement"), kNullObjectAtom);
    // An element that is in no text block has no start index within one, so it answers -1 instead
    // of raising an error.
    EXPECT_EQ(read(element, "textBlockBeginIndex"), "-1");
    // Read from the class itself, as a static constant. 65007 is 0xFDEF, the same character that
    // stands for a graphic in the raw text further down.
    EXPECT_EQ(read(definition("ContentElement", "vantor.text.engine"), "GRAPHIC_ELEMENT"), "65007");

    const Atom graphic = newEngine("GraphicElement");
    EXPECT_EQ(read(graphic, "elementWidth"), "15");
    EXPECT_EQ(read(graphic, "elementHeight"), "15");
    EXPECT_EQ(get(graphic, "graphic"), kNullObjectAtom);

    // Each kind gets its own new format, because locking cannot be undone and a shared one would
    // already be locked by the first kind.
    for (const char* kind : {"TextElement", "GroupElement", "GraphicElement"}) {
        SCOPED_TRACE(kind);
        const Atom format = newEngine("ElementFormat");
        const bool graphicKind = std::string(kind) == "GraphicElement";
        // A graphic element takes graphic, width and height before its format, so the format is
        // its fourth argument. For text and group elements it is the second, after the content.
        const std::vector<Atom> args =
            graphicKind ? std::vector<Atom>{kNullObjectAtom, number(15), number(15), format}
                        : std::vector<Atom>{kNullObjectAtom, format};
        const Atom made = newEngine(kind, args);
        EXPECT_EQ(get(made, "elementFormat"), format);
        EXPECT_EQ(read(format, "locked"), "true");
    }
    // A refused rotation leaves the format already assigned and locked.
    const Atom format = newEngine("ElementFormat");
    // The format is the second argument and the rotation the fourth, so the format's setter has
    // already run when the rotation is refused. "auto" is a valid rotation for an ElementFormat
    // but not for a content element.
    const Raised refused = raised([&] {
        construct(definition("TextElement", "vantor.text.engine"),
                  {text("a"), format, kNullObjectAtom, text("auto")});
    });
    EXPECT_EQ(refused.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(refused.errorId, 2008);
    EXPECT_EQ(read(format, "locked"), "true");

    const Raised base = raised([&] { construct(definition("ContentElement", "vantor.text.engine")); });
    EXPECT_EQ(base.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(base.errorId, 2012);
}

// First the values a free element accepts or refuses, then the same setter and `setElements` on
// elements whose enclosing group or descendants are rotated. The second half uses valid rotation
// names, so its error is 2004 and not the 2008 of an unknown name.
TEST_F(TextEngineContentTest, RotationsAreCheckedAgainstTheEnclosingGroups) {
    struct Case {
        Atom value;
        const char* kept;  // null when refused
        int classId = 0;
        int errorId = 0;
    };
    // An unknown name is an ArgumentError 2008, while null is a TypeError 2007. The error fields
    // stay 0 for accepted values and are not read for them.
    const Case cases[] = {
        {text("rotate90"), "rotate90"},
        {text("rotate270"), "rotate270"},
        {text("rotate180"), "rotate180"},
        {text("auto"), nullptr, Toplevel::kArgumentErrorClass, 2008},
        {text("rotate45"), nullptr, Toplevel::kArgumentErrorClass, 2008},
        {kNullObjectAtom, nullptr, Toplevel::kTypeErrorClass, 2007},
    };
    for (const Case& c : cases) {
        // A new element per case, so that after a refusal the value read back must be the
        // constructor's "rotate0" and not something an earlier case left behind.
        const Atom element = run("a");
        if (c.kept) {
            set(element, "textRotation", c.value);
            EXPECT_EQ(read(element, "textRotation"), c.kept);
            continue;
        }
        const Raised error = raised([&] { set(element, "textRotation", c.value); });
        EXPECT_EQ(error.classId, c.classId);
        EXPECT_EQ(error.errorId, c.errorId);
        EXPECT_EQ(read(element, "textRotation"), "rotate0");
    }
    // A rotated group refuses rotated text inside it, and a group holding rotated text
    // refuses a rotation of its own.
    const Atom rotatedGroup = group({});
    set(rotatedGroup, "textRotation", text("rotate90"));
    // This child still has its default rotation when it is attached, so `setElements` accepts it.
    // The conflict arises afterwards, when the child's own setter is called with a value that a
    // free element would accept.
    const Atom child = run("b");
    call(rotatedGroup, "setElements", {elements({child})});
    EXPECT_EQ(raised([&] { set(child, "textRotation", text("rotate180")); }).errorId, 2004);
    // Rotated while it is still free, so the setter succeeds and the conflict has to be found when
    // the group takes the element.
    const Atom rotatedText = run("c");
    set(rotatedText, "textRotation", text("rotate270"));
    EXPECT_EQ(raised([&] { call(rotatedGroup, "setElements", {elements({rotatedText})}); }).errorId, 2004);
    // The refusal above left `rotatedText` without a group, so it can be used again here. It sits
    // two levels below `outer`, so the check has to look through the inner group and not just at
    // direct children.
    const Atom outer = group({group({rotatedText})});
    EXPECT_EQ(raised([&] { set(outer, "textRotation", text("rotate90")); }).errorId, 2004);
}

TEST_F(TextEngineContentTest, RawTextCountsAGraphicAndTextSkipsIt) {
    // In raw characters this group is 3 long: 2 for "cd", 1 for the graphic and 0 for the element
    // without text. In `text` it is only 2 long.
    const Atom inner = group({run("cd"), newEngine("GraphicElement"), run(nullptr)});
    const Atom outer = group({run("ab"), inner, run("e")});
    EXPECT_EQ(read(outer, "text"), "abcde");
    const Atom raw = get(outer, "rawText");
    // An ASSERT, because the atom is unpacked as a string right after and that would be
    // meaningless for another kind of atom.
    ASSERT_TRUE(isStringAtom(raw));
    const std::u16string expected = u"abcd\uFDEFe";
    String* rawString = atomString(raw);
    // The lengths must agree before the loop below, which indexes `rawString` by the expected
    // string's length and could otherwise run past its end.
    ASSERT_EQ(rawString->length(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(char16_t(rawString->charAt(int32_t(i))), expected[i]) << i;
    // getElementAtCharIndex walks the raw lengths: the graphic owns index 2 of the inner group.
    struct Case {
        int index;
        Atom expected;  // undefined when RangeError 2006
    };
    const Case cases[] = {
        {0, childAt(outer, 0)}, {1, childAt(outer, 0)}, {2, inner},           {4, inner},
        {5, childAt(outer, 2)}, {6, kUndefinedAtom},    {-1, kUndefinedAtom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        if (c.expected != kUndefinedAtom) {
            EXPECT_EQ(call(outer, "getElementAtCharIndex", {number(c.index)}), c.expected);
            continue;
        }
        EXPECT_EQ(raised([&] { call(outer, "getElementAtCharIndex", {number(c.index)}); }).errorId, 2006);
    }
    // The lookup answers a direct child, not the innermost element: index 4 of `outer` gave the
    // inner group, and reaching the graphic takes a second call with 4 - 2 = 2.
    EXPECT_EQ(call(inner, "getElementAtCharIndex", {number(2)}), childAt(inner, 1));
    // An empty group has raw length 0, so even index 0 is out of range.
    EXPECT_EQ(raised([&] { call(group({}), "getElementAtCharIndex", {number(0)}); }).errorId, 2006);
}

// Every refused list is tried through both `setElements` and `replaceElements`, then the links are
// checked for traces of a partial change, and last an element that was refused is accepted once
// its owner has let it go.
TEST_F(TextEngineContentTest, GroupsTakeOnlyElementsThatBelongNowhere) {
    const Atom a = run("a");
    const Atom owner = group({a});
    const Atom fresh = run("f");
    struct Case {
        const char* name;
        std::vector<Atom> items;
    };
    // Declared before the table because the last case offers the group to itself. It stays empty
    // through all the refusals, so its count must read "0" each time.
    const Atom target = group({});
    const Case cases[] = {
        {"the same element twice", {fresh, fresh}},
        {"another group's child", {a}},
        {"null", {fresh, kNullObjectAtom}},
        {"the group itself", {target}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raised error = raised([&] { call(target, "setElements", {elements(c.items)}); });
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, 2004);
        EXPECT_EQ(read(target, "elementCount"), "0");
        // The range from 0 to 0 is valid on an empty group, so an error here can only come from
        // the elements. That is why 2004 is expected and not the range error 2006.
        EXPECT_EQ(raised([&] {
                      call(target, "replaceElements", {number(0), number(0), elements(c.items)});
                  }).errorId,
                  2004);
    }
    // Two of the lists start with this valid element and go wrong at the second item. A null group
    // link shows that the earlier item was not attached before the later one was refused.
    EXPECT_EQ(get(fresh, "groupElement"), kNullObjectAtom) << "a refused vector attaches nothing";
    EXPECT_EQ(get(a, "groupElement"), owner);

    // Children a group gives up are free to join another group.
    call(owner, "setElements", {elements({fresh})});
    // `setElements` replaces the whole content, so giving `owner` another element is enough to
    // detach the old child.
    EXPECT_EQ(get(a, "groupElement"), kNullObjectAtom);
    call(target, "setElements", {elements({a})});
    EXPECT_EQ(childTexts(target), "a");
    // Null means no elements: the group is emptied and its former child is released, without an
    // error.
    call(target, "setElements", {kNullObjectAtom});
    EXPECT_EQ(read(target, "elementCount"), "0");
    EXPECT_EQ(get(a, "groupElement"), kNullObjectAtom);
}

// Each edit is handed a new four-element group. The order and group links are checked through
// `childTexts`, and an element the edit returns must itself be a child of that group.
TEST_F(TextEngineContentTest, GroupEditsKeepOrderAndLinks) {
    // Each step runs on a fresh group of "a", "b", "c", "d".
    struct Case {
        const char* name;
        // A std::function, because the edits are lambdas of different types kept in one array.
        // They capture by reference to reach the fixture's helpers and run while the test body is
        // still active.
        std::function<Atom(Atom)> edit;  // answers what the operation returned
        const char* children;
        const char* returned;  // the text of the returned element, or null when not checked
    };
    const Case cases[] = {
        {"group the middle",
         [&](Atom g) {
             // The range is half open: 1 to 3 takes b and c. The new group replaces them at index
             // 1, and its text is "bc".
             return call(g, "groupElements", {number(1), number(3)});
         },
         "a|bc|d", "bc"},
        {"group nothing",
         [&](Atom g) {
             // An empty range still makes a group. It has no children and is inserted before index
             // 2, which shows as the empty text between b and c.
             return call(g, "groupElements", {number(2), number(2)});
         },
         "a|b||c|d", ""},
        {"merge three",
         [&](Atom g) {
             // Elements 1, 2 and 3 become one text element "bcd" at index 1, with the end index 4
             // excluded.
             return call(g, "mergeTextElements", {number(1), number(4)});
         },
         "a|bcd", "bcd"},
        {"merge one with itself",
         [&](Atom g) {
             // Equal bounds do not mean an empty range here, unlike in `groupElements`: the
             // element at index 1 is answered and the group's texts stay as they were.
             return call(g, "mergeTextElements", {number(1), number(1)});
         },
         "a|b|c|d", "b"},
        {"split at 0",
         [&](Atom g) {
             call(g, "setElements", {elements({run("abc")})});
             // Splitting before the first character leaves an empty element at index 0. The
             // returned element is the second one, with the whole "abc".
             return call(g, "splitTextElement", {number(0), number(0)});
         },
         "|abc", "abc"},
        {"split inside",
         [&](Atom g) {
             call(g, "setElements", {elements({run("abc")})});
             // The first element keeps the characters before index 2, "ab", and the returned one
             // takes the rest, "c".
             return call(g, "splitTextElement", {number(0), number(2)});
         },
         "ab|c", "c"},
        {"replace two by one",
         [&](Atom g) {
             return call(g, "replaceElements", {number(1), number(3), elements({run("x")})});
         },
         "a|x|d", nullptr},
        {"insert",
         [&](Atom g) {
             // A range from 4 to 4 in a group of four is the position just past the end, so the
             // new element is appended.
             return call(g, "replaceElements", {number(4), number(4), elements({run("y")})});
         },
         "a|b|c|d|y", nullptr},
        {"ungroup after grouping",
         [&](Atom g) {
             // Grouping a and b puts the new group at index 0, so ungrouping index 0 has to bring
             // the original order back.
             call(g, "groupElements", {number(0), number(2)});
             call(g, "ungroupElements", {number(0)});
             return kUndefinedAtom;
         },
         "a|b|c|d", nullptr},
        {"ungroup an empty group",
         [&](Atom g) {
             call(g, "replaceElements", {number(0), number(0), elements({group({})})});
             // The leading "|" in the expected texts shows that a group without children is not
             // removed by ungrouping: it stays at index 0 as an empty child.
             call(g, "ungroupElements", {number(0)});
             return kUndefinedAtom;
         },
         "|a|b|c|d", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Atom g = group({run("a"), run("b"), run("c"), run("d")});
        const Atom returned = keep(c.edit(g));
        EXPECT_EQ(childTexts(g), c.children);
        if (c.returned) {
            EXPECT_EQ(read(returned, "text"), c.returned);
            // The returned element must be linked to `g` itself, so it is the one now in the group
            // and not a detached copy.
            EXPECT_EQ(get(returned, "groupElement"), g);
        }
    }
    // A new group holds the grouped elements, and an ungrouped element joins the outer group.
    const Atom grouping = group({run("a"), run("b"), run("c")});
    const Atom made = call(grouping, "groupElements", {number(0), number(2)});
    EXPECT_EQ(childTexts(made), "a|b");
    EXPECT_EQ(childTexts(grouping), "ab|c");
    call(grouping, "ungroupElements", {number(0)});
    EXPECT_EQ(childTexts(grouping), "a|b|c");
    // Ungrouping moves the children out of the inner group, so the old group object, still held
    // here, ends up empty.
    EXPECT_EQ(read(made, "elementCount"), "0");
    // replaceElements answers the removed elements, detached.
    const Atom b = run("b");
    const Atom g = group({run("a"), b, run("c")});
    // Null in place of the new elements makes this a pure removal of the range from 1 to 2, which
    // is just b.
    const Atom removed = call(g, "replaceElements", {number(1), number(2), kNullObjectAtom});
    EXPECT_EQ(read(removed, "length"), "1");
    EXPECT_EQ(atomObject(removed)->getUintProperty(0), b);
    EXPECT_EQ(get(b, "groupElement"), kNullObjectAtom);
    EXPECT_EQ(childTexts(g), "a|c");
    // getElementIndex
    EXPECT_EQ(read(g, "elementCount"), "2");
    EXPECT_EQ(call(g, "getElementIndex", {childAt(g, 1)}), number(1));
    // An element that is not a child answers -1 instead of raising an error. Here b has just been
    // removed, and null is treated the same way.
    EXPECT_EQ(call(g, "getElementIndex", {b}), number(-1));
    EXPECT_EQ(call(g, "getElementIndex", {kNullObjectAtom}), number(-1));
}

// The group has three children chosen for their kinds: the text "a" at 0, a graphic at 1 and an
// element without text at 2.
TEST_F(TextEngineContentTest, GroupEditsRefuseBadIndexesAndKinds) {
    struct Case {
        const char* method;
        std::vector<double> args;
        int errorId;
    };
    // Error 2006 means an index out of range and 2004 an index that is valid but names the wrong
    // kind of element. `groupElements` refuses 3,3 although the range is empty, as its begin must
    // name a child. A split index must be below the text's length: "a" refuses 1, and the element
    // without text refuses even 0. Merging 0 to 3 fails on the graphic in between.
    const Case cases[] = {
        {"getElementAt", {3}, 2006},         {"getElementAt", {-1}, 2006},
        {"groupElements", {2, 1}, 2006},     {"groupElements", {3, 3}, 2006},
        {"groupElements", {0, 4}, 2006},     {"ungroupElements", {3}, 2006},
        {"ungroupElements", {0}, 2004},      {"mergeTextElements", {0, 3}, 2004},
        {"mergeTextElements", {1, 1}, 2004}, {"mergeTextElements", {3, 3}, 2006},
        {"mergeTextElements", {1, 0}, 2006}, {"splitTextElement", {1, 0}, 2004},
        {"splitTextElement", {0, 1}, 2006},  {"splitTextElement", {0, -1}, 2006},
        {"splitTextElement", {2, 0}, 2006},  {"replaceElements", {2, 1}, 2006},
        {"replaceElements", {0, 4}, 2006},
    };
    for (const Case& c : cases) {
        std::string trace = c.method;
        for (double v : c.args) trace += " " + std::to_string(v);
        SCOPED_TRACE(trace);
        const Atom g = group({run("a"), newEngine("GraphicElement"), run(nullptr)});
        std::vector<Atom> args;
        for (double v : c.args) args.push_back(number(v));
        // The third argument is a valid, unattached element, so that the range is the only thing
        // `replaceElements` can refuse.
        if (std::string(c.method) == "replaceElements") args.push_back(elements({run("x")}));
        const Raised error = raised([&] { call(g, c.method, args); });
        EXPECT_EQ(error.classId,
                  c.errorId == 2006 ? Toplevel::kRangeErrorClass : Toplevel::kArgumentErrorClass);
        EXPECT_EQ(error.errorId, c.errorId);
        // A refused edit must leave all three children in place.
        EXPECT_EQ(read(g, "elementCount"), "3");
    }
    // Without elements only the empty range at 0 is accepted.
    const Atom empty = group({});
    EXPECT_EQ(raised([&] {
                  call(empty, "replaceElements", {number(0), number(1), kNullObjectAtom});
              }).errorId,
              2006);
    call(empty, "replaceElements", {number(0), number(0), elements({run("z")})});
    EXPECT_EQ(childTexts(empty), "z");
}

// The result is the text before `begin`, then the inserted text, then the text from `end` on. For
// "hello", 1, 3, "EY" that is "h" + "EY" + "lo".
TEST_F(TextEngineContentTest, ReplaceTextSplicesTheText) {
    struct Case {
        const char* before;  // null for an element without text
        int begin;
        int end;
        const char* inserted;
        const char* after;  // null when RangeError 2006
    };
    // A begin after the end is accepted and repeats characters: 3, 1, "-" gives "hel" + "-" +
    // "ello". Inserting null inserts nothing. An element without text counts as length 0, so 0 to
    // 0 is accepted and 0 to 1 is not. Both indexes must lie between 0 and the length, 5 being
    // valid for "hello" and 6 not.
    const Case cases[] = {
        {"hello", 1, 3, "EY", "hEYlo"},    {"hello", 0, 5, "", ""},          {"hello", 5, 5, "!", "hello!"},
        {"hello", 2, 2, nullptr, "hello"}, {"hello", 3, 1, "-", "hel-ello"}, {"hello", 0, 6, "x", nullptr},
        {"hello", -1, 2, "x", nullptr},    {nullptr, 0, 0, "new", "new"},    {nullptr, 0, 1, "new", nullptr},
    };
    for (const Case& c : cases) {
        // The null text needs its own label, because a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.before ? c.before : "(null)") + " " + std::to_string(c.begin) + "," +
                     std::to_string(c.end));
        const Atom element = run(c.before);
        const std::vector<Atom> args = {number(c.begin), number(c.end),
                                        c.inserted ? text(c.inserted) : kNullObjectAtom};
        if (c.after) {
            call(element, "replaceText", args);
            EXPECT_EQ(read(element, "text"), c.after);
            continue;
        }
        const Raised error = raised([&] { call(element, "replaceText", args); });
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass);
        EXPECT_EQ(error.errorId, 2006);
    }
}

TEST_F(TextEngineContentTest, AGraphicLivesInItsElementsHolder) {
    const Atom first = keep(construct(definition("Shape", "vantor.display")));
    const Atom second = keep(construct(definition("Shape", "vantor.display")));
    const Atom element = newEngine("GraphicElement", {first, number(20), number(30)});
    EXPECT_EQ(get(element, "graphic"), first);
    EXPECT_EQ(read(element, "elementWidth"), "20");
    EXPECT_EQ(read(element, "elementHeight"), "30");
    const Atom holder = get(first, "parent");
    // An ASSERT, because the checks below read the holder's properties and have nothing to work on
    // without one.
    ASSERT_NE(holder, kNullObjectAtom);
    set(element, "graphic", second);
    EXPECT_EQ(get(first, "parent"), kNullObjectAtom);
    // The same holder serves the element for its second graphic. With the count of 1 below, this
    // shows that the old graphic was taken out and not merely covered.
    EXPECT_EQ(get(second, "parent"), holder);
    EXPECT_EQ(read(holder, "numChildren"), "1");
    set(element, "graphic", kNullObjectAtom);
    // The atom fetched earlier still reaches the holder after the graphic is gone, so its child
    // count can show that null empties it.
    EXPECT_EQ(read(holder, "numChildren"), "0");
}

}  // namespace
}  // namespace Quenvar
