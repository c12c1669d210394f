// RegExp objects: construction and copies, the flags and the source's own flags, exec's
// result and the lastIndex rules, positions in strings outside ASCII, named groups,
// patterns that do not compile, and what String's match and replace do with a RegExp.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/regexp/CompiledRegExp.h"
#include "vm/builtins/regexp/RegExpClass.h"
#include "vm/builtins/regexp/RegExpObject.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

// A function that answers every call with a fixed text and records the text of each
// call's arguments, joined by "|".
class RecordingFunction : public ScriptObject {
public:
    RecordingFunction(VTable* vtable, String* result) : ScriptObject(vtable, nullptr) { m_result = result; }
    // Reports the answer text to the collector after the base class has reported its own
    // references. A further collected member would have to be added here as well.
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceObjectPointer(m_result);
        return false;
    }
    // Slot 0 of argv is the receiver and the arguments are slots 1 to argc, so argv has argc + 1
    // entries. A receiver other than undefined puts "receiver!" in the record, which makes an
    // exact comparison fail. Characters outside ASCII are recorded as "?", so a subject starting
    // with an accented letter reads "?ab ab".
    Atom call(int argc, Atom* argv) override {
        std::string text = argv[0] == kUndefinedAtom ? "" : "receiver!";
        for (int i = 1; i <= argc; ++i) {
            if (i > 1) text += "|";
            String* arg = core()->convertToString(argv[i]);
            for (int32_t k = 0; k < arg->length(); ++k)
                text += char(arg->charAt(k) < 0x80 ? arg->charAt(k) : '?');
        }
        calls.push_back(text);
        return stringToAtom(m_result);
    }

    std::vector<std::string> calls;

private:
    Zunder::RCMember<String> m_result;
};

// A replacement function that raises TypeError 1006 from its first call on.
class ThrowingFunction : public ScriptObject {
public:
    explicit ThrowingFunction(VTable* vtable) : ScriptObject(vtable, nullptr) {}
    Atom call(int /*argc*/, Atom* /*argv*/) override {
        ++calls;
        // Control leaves here by an exception, so no result is returned. The count is raised
        // first, which lets a test see the call that threw.
        toplevel()->throwNotAFunction();
    }
    int calls = 0;
};

class RegExpTest : public ScriptObjectTest {
protected:
    // Builds by hand the few classes RegExp depends on. Object and Array are registered with the
    // toplevel before the RegExp class is created, because the RegExp prototype delegates to the
    // Object prototype and exec's results delegate to the Array prototype.
    void SetUp() override {
        ScriptObjectTest::SetUp();
        objectPrototype = newObject(objectType);
        ClassClosure* objectClass = newClass(objectType, "Object$");
        objectClass->setPrototypePtr(objectPrototype);
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);

        // The instance size has to be that of ArrayObject, since objects of this type are created
        // as that C++ class and not as a plain script object.
        Traits* arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
        arrayType->setBuiltinType(kBuiltinTypeArray);
        ClassClosure* arrayClass = newClass(arrayType, "Array$");
        arrayPrototype = newObject(objectType);
        arrayClass->setPrototypePtr(arrayPrototype);
        toplevel->setBuiltinClass(RegExpObject::kArrayClassId, arrayClass);

        regexpType = newType("RegExp", objectType, kDynamicType, {}, sizeof(RegExpObject));
        Traits* classType = newType("RegExp$", nullptr, kSealed, {}, sizeof(RegExpClass), Traits::kClassRole);
        classType->setInstanceTraits(regexpType);
        VTable* instanceVTable = vtableOf(regexpType);
        VTable* classVTable = vtableOf(classType);
        // The class's vtable has to know the instance vtable before RegExpClass is built from it,
        // as the class then has a prototype that is itself a RegExpObject.
        classVTable->setIvtable(instanceVTable);
        regexpClass = keep(new (gc, 0) RegExpClass(classVTable));
        // Both function classes below use this one type. Its size is taken from RecordingFunction,
        // and each allocation subtracts the size of its own C++ class to get the extra bytes.
        functionType = newType("Recording", objectType, kSealed, {}, sizeof(RecordingFunction));
    }

    ClassClosure* newClass(Traits* instanceType, const char* className) {
        return newClassObject(instanceType, className);
    }

    Atom str(const std::string& text) { return stringToAtom(keep(latin1(text))); }
    // Puts a null receiver in slot 0 and leaves it out of the count, so construct({}) passes a
    // count of 0 with a one-element array.
    Atom construct(std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return regexpClass->construct(int(args.size()) - 1, args.data());
    }
    Atom callClass(std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return regexpClass->call(int(args.size()) - 1, args.data());
    }
    // Null flags mean that no flags argument is passed at all. That differs from "", which counts
    // as an argument and stops the source's own trailing flags from being read.
    RegExpObject* re(const std::string& pattern, const char* flags = nullptr) {
        const Atom made = flags ? construct({str(pattern), str(flags)}) : construct({str(pattern)});
        return keep(static_cast<RegExpObject*>(atomObject(made)));
    }
    RecordingFunction* newRecordingFunction(const std::string& result) {
        String* text = keep(latin1(result));
        VTable* vtable = vtableOf(functionType);
        return keep(new (gc, functionType->totalSize() - sizeof(RecordingFunction))
                        RecordingFunction(vtable, text));
    }

    ThrowingFunction* newThrowingFunction() {
        VTable* vtable = vtableOf(functionType);
        return keep(new (gc, functionType->totalSize() - sizeof(ThrowingFunction)) ThrowingFunction(vtable));
    }
    // The elements of an Array joined by "|", undefined as "u".
    std::string elements(ArrayObject* array) {
        std::string text;
        for (uint32_t i = 0; i < array->getLength(); ++i) {
            // Undefined is marked "u" here to tell an unset group from an empty piece, which
            // prints as nothing between two bars.
            const Atom element = array->getUintProperty(i);
            text += (i ? "|" : "") + (element == kUndefinedAtom ? std::string("u") : textOfAtom(element));
        }
        return text;
    }

    // "null", or the match's index, ":", then the elements joined by "|".
    std::string describe(Atom result) {
        // A failed match is the null atom and has no array behind it, so it must be caught before
        // the cast. Unset groups print as "undefined" in this form, unlike in elements().
        if (result == kNullObjectAtom) return "null";
        auto* array = static_cast<ArrayObject*>(atomObject(result));
        std::string text = textOfAtom(array->getAtomProperty(name("index"))) + ":";
        for (uint32_t i = 0; i < array->getLength(); ++i) {
            if (i) text += "|";
            text += textOfAtom(array->getUintProperty(i));
        }
        return text;
    }
    std::string exec(RegExpObject* pattern, String* subject) { return describe(pattern->exec(subject)); }
    std::string exec(RegExpObject* pattern, const std::string& subject) {
        return exec(pattern, keep(latin1(subject)));
    }

    ScriptObject* objectPrototype = nullptr;
    ScriptObject* arrayPrototype = nullptr;
    Traits* regexpType = nullptr;
    RegExpClass* regexpClass = nullptr;
    Traits* functionType = nullptr;
};

// ----- construction

TEST_F(RegExpTest, PrototypeAndEmptyPatterns) {
    // The prototype is a RegExp too, but its source is "(?:)", while a RegExp constructed without
    // arguments has an empty source.
    auto* prototype = static_cast<RegExpObject*>(regexpClass->prototypePtr());
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(textOf(prototype->get_source()), "(?:)");
    EXPECT_FALSE(prototype->get_global());
    EXPECT_EQ(prototype->getDelegate(), objectPrototype);

    auto* empty = static_cast<RegExpObject*>(atomObject(construct({})));
    EXPECT_EQ(textOf(empty->get_source()), "");
    EXPECT_EQ(empty->getDelegate(), prototype);
    // An empty pattern matches at position 0 with an empty text, hence nothing after the colon.
    EXPECT_EQ(exec(empty, "abc"), "0:");

    // Null is not treated as a missing argument: it becomes the pattern "null", found at index 3
    // of "is null".
    auto* fromNull = static_cast<RegExpObject*>(atomObject(construct({kNullObjectAtom})));
    EXPECT_EQ(textOf(fromNull->get_source()), "null");
    EXPECT_EQ(exec(fromNull, "is null"), "3:null");
}

TEST_F(RegExpTest, FlagsSetTheirAccessorsAndOthersAreIgnored) {
    struct Case {
        const char* flags;
        bool global, ignoreCase, multiline, dotall, extended;
    };
    // Letters that are not flags, such as q, are skipped without an error. Upper-case letters are
    // not flags either, and a repeated letter has the same effect as one.
    const Case cases[] = {
        {"gimsxq", true, true, true, true, true}, {"", false, false, false, false, false},
        {"m", false, false, true, false, false},  {"i", false, true, false, false, false},
        {"gg", true, false, false, false, false}, {"GIMSX", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RegExpObject* pattern = re("a", c.flags);
        EXPECT_EQ(pattern->get_global(), c.global);
        EXPECT_EQ(pattern->get_ignoreCase(), c.ignoreCase);
        EXPECT_EQ(pattern->get_multiline(), c.multiline);
        EXPECT_EQ(pattern->get_dotall(), c.dotall);
        EXPECT_EQ(pattern->get_extended(), c.extended);
    }
    // Flags given as another value are its string form.
    auto* numeric = static_cast<RegExpObject*>(atomObject(construct({str("a"), intToAtom(5)})));
    // The number 5 becomes the text "5", which holds no known flag letter.
    EXPECT_FALSE(numeric->get_global());
}

TEST_F(RegExpTest, SourceCarriesItsOwnFlagsOnlyWithoutAFlagsArgument) {
    RegExpObject* own = re("/a/gi");
    EXPECT_TRUE(own->get_global());
    EXPECT_TRUE(own->get_ignoreCase());
    EXPECT_EQ(textOf(own->get_source()), "/a/gi");
    // Compiled unchanged, slashes included.
    EXPECT_EQ(exec(own, "xa"), "null");
    // The i flag read from the end of the source is what lets "/a/gi" match "/A/GI". The match
    // starts at 1, after the x.
    EXPECT_EQ(exec(own, "x/A/GI"), "1:/A/GI");

    EXPECT_FALSE(re("/a/g", "")->get_global());
    // An escaped slash does not count.
    EXPECT_FALSE(re("/a\\/g")->get_global());
    // The pattern text is /a\//g: the slash after the backslash is passed over, and the one after
    // it ends the pattern, leaving g as the flags. In the case before, the escaped slash is the
    // only one after the start.
    EXPECT_TRUE(re("/a\\//g")->get_global());
}

TEST_F(RegExpTest, CallingAndCopying) {
    RegExpObject* original = re("a+", "g");
    // A nonzero lastIndex on the original shows below that a copy starts again at 0.
    original->set_lastIndex(3);
    // Called as a function, the class hands back the very object it was given, and an explicit
    // undefined for the flags counts as no flags. Construction makes a new object instead.
    EXPECT_EQ(callClass({original->toAtom()}), original->toAtom());
    EXPECT_EQ(callClass({original->toAtom(), kUndefinedAtom}), original->toAtom());

    const Atom copyAtom = construct({original->toAtom()});
    ASSERT_NE(copyAtom, original->toAtom());
    auto* copy = static_cast<RegExpObject*>(atomObject(copyAtom));
    EXPECT_EQ(copy->get_source(), original->get_source());
    // The copy shares the compiled pattern of the original by pointer. Only its own position is
    // separate.
    EXPECT_EQ(copy->compiled(), original->compiled());
    EXPECT_TRUE(copy->get_global());
    EXPECT_EQ(copy->get_lastIndex(), 0);
    EXPECT_EQ(copy->getDelegate(), original->getDelegate());

    // Flags next to an existing RegExp are refused in both forms, even when they equal the flags
    // it already has.
    for (bool asCall : {false, true}) {
        const Raised error = raised([&] {
            asCall ? callClass({original->toAtom(), str("g")}) : construct({original->toAtom(), str("g")});
        });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
        EXPECT_EQ(error.errorId, 1100);
        EXPECT_EQ(error.message,
                  "Error #1100: Cannot supply flags when constructing one RegExp from another.");
    }
    // A call with a string makes a new RegExp.
    const Atom made = callClass({str("b")});
    ASSERT_TRUE(isObjectAtom(made));
    EXPECT_EQ(exec(static_cast<RegExpObject*>(atomObject(made)), "ab"), "1:b");
}

// ----- exec

TEST_F(RegExpTest, ExecResultsFollowTheEngineOptions) {
    struct Case {
        const char* pattern;
        const char* flags;
        const char* subject;
        const char* expected;
    };
    // The expected texts are in the form describe() builds. For example "(a)(b)?" on "xa" matches
    // at 1, captures "a" and leaves the second group unset, giving "1:a|a|undefined". With x, the
    // blanks and the note after # are not part of the pattern, so it matches "ab"; without x, the
    // blank must be in the subject.
    const Case cases[] = {
        {"(a)(b)?", "", "xa", "1:a|a|undefined"},
        {"A", "i", "xa", "1:a"},
        {"A", "", "xa", "null"},
        {"^b", "m", "a\nb", "2:b"},
        {"^b", "", "a\nb", "null"},
        {"a.b", "s", "a\nb", "0:a\nb"},
        {"a.b", "", "a\nb", "null"},
        {"a b # note", "x", "ab", "0:ab"},
        {"a b", "", "ab", "null"},
        // \u escapes, unset back references that match empty, and empty classes.
        {"\\u0041", "", "xA", "1:A"},
        {"(a)?b\\1", "", "b", "0:b|undefined"},
        {"[]a]", "", "a]", "null"},
        // Patterns that do not compile never match.
        {"(", "", "(", "null"},
        {"a)", "", "a)", "null"},
        {"[", "g", "", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(exec(re(c.pattern, c.flags), c.subject), c.expected);
    }
}

TEST_F(RegExpTest, ExecResultCarriesInputAndDelegatesToArrayPrototype) {
    String* subject = keep(latin1("xyz"));
    const Atom result = re("y")->exec(subject);
    ASSERT_TRUE(isObjectAtom(result));
    auto* array = static_cast<ArrayObject*>(atomObject(result));
    EXPECT_EQ(array->getAtomProperty(name("input")), stringToAtom(subject));
    EXPECT_EQ(array->getAtomProperty(name("index")), intToAtom(1));
    EXPECT_EQ(array->getLength(), 1u);
    EXPECT_EQ(array->getDelegate(), arrayPrototype);
    // A null subject is the text "null"; calling the object is exec.
    EXPECT_EQ(describe(re("ul")->exec(nullptr)), "1:ul");
    RegExpObject* pattern = re("b+");
    Atom argv[2] = {kNullObjectAtom, str("abbc")};
    EXPECT_EQ(describe(pattern->call(1, argv)), "1:bb");
    Atom none[1] = {kNullObjectAtom};
    // A call without arguments matches against the empty text: "^$" would fail on any word such as
    // "undefined".
    EXPECT_EQ(describe(re("^$")->call(0, none)), "0:");
}

TEST_F(RegExpTest, NamedGroupsOfThePythonFormOnly) {
    // The month group takes no part in the match. Its array element is then undefined, but the
    // property named after it is an empty string, so the two must be checked separately.
    RegExpObject* dated = re("(?P<year>\\d+)-(?P<month>x)?");
    EXPECT_TRUE(dated->hasNamedGroups());
    const Atom result = dated->exec(keep(latin1("on 2024-")));
    ASSERT_TRUE(isObjectAtom(result));
    auto* array = static_cast<ArrayObject*>(atomObject(result));
    EXPECT_EQ(describe(result), "3:2024-|2024|undefined");
    EXPECT_EQ(textOfAtom(array->getAtomProperty(name("year"))), "2024");
    const Atom month = array->getAtomProperty(name("month"));
    ASSERT_TRUE(isStringAtom(month));
    EXPECT_EQ(textOfAtom(month), "");

    // This spelling of a named group still compiles and matches, but the result gets no property
    // for the name.
    RegExpObject* other = re("(?<year>\\d+)");
    EXPECT_FALSE(other->hasNamedGroups());
    auto* plain = static_cast<ArrayObject*>(atomObject(other->exec(keep(latin1("7")))));
    EXPECT_EQ(plain->getAtomProperty(name("year")), kUndefinedAtom);
}

TEST_F(RegExpTest, NamedGroupsBeyondTheFortyEighthStillReportTheMatch) {
    std::string pattern;
    // Fifty plain groups come first, so the named one is number 51. The subject gives each plain
    // group one "a" and leaves the "b" for the named group.
    for (int i = 0; i < 50; ++i) pattern += "(a)";
    pattern += "(?P<last>b)";
    const Atom result = re(pattern)->exec(keep(latin1(std::string(50, 'a') + "b")));
    ASSERT_TRUE(isObjectAtom(result));
    EXPECT_EQ(textOfAtom(static_cast<ArrayObject*>(atomObject(result))->getAtomProperty(name("last"))), "b");
}

// ----- lastIndex

TEST_F(RegExpTest, GlobalExecWalksLastIndexAndResetsItAtTheEnd) {
    // Each match leaves lastIndex at its end: 1 after the first "a", then 3 after the one at index
    // 2. The third attempt starts at 3, the length of the subject, finds nothing and puts
    // lastIndex back to 0.
    RegExpObject* pattern = re("a", "g");
    EXPECT_EQ(exec(pattern, "aXa"), "0:a");
    EXPECT_EQ(pattern->get_lastIndex(), 1);
    EXPECT_EQ(exec(pattern, "aXa"), "2:a");
    EXPECT_EQ(pattern->get_lastIndex(), 3);
    EXPECT_EQ(exec(pattern, "aXa"), "null");
    EXPECT_EQ(pattern->get_lastIndex(), 0);

    // The subject has three characters, so 4 is the first start beyond its end; 3 itself is still
    // a valid start. The setter stores such values unchanged, and it is exec that fails on them
    // and resets to 0.
    for (int32_t outside : {4, 100, -5}) {
        SCOPED_TRACE(outside);
        pattern->set_lastIndex(outside);
        EXPECT_EQ(pattern->get_lastIndex(), outside);
        EXPECT_EQ(exec(pattern, "aXa"), "null");
        EXPECT_EQ(pattern->get_lastIndex(), 0);
    }
}

// Both a match and a failure leave lastIndex alone here, even at values that would make a global
// pattern fail at once.
TEST_F(RegExpTest, NonGlobalExecNeitherReadsNorChangesLastIndex) {
    RegExpObject* pattern = re("a");
    pattern->set_lastIndex(5);
    EXPECT_EQ(exec(pattern, "aXa"), "0:a");
    EXPECT_EQ(pattern->get_lastIndex(), 5);
    pattern->set_lastIndex(-5);
    EXPECT_EQ(exec(pattern, "nothing"), "null");
    EXPECT_EQ(pattern->get_lastIndex(), -5);
}

TEST_F(RegExpTest, IndexesOutsideAsciiAreStringPositions) {
    // The characters before the first "a" take three and two bytes in UTF-8, so its byte offset is
    // 5 while its string position is 2. The second "a" is at byte 9 and position 4. Reporting
    // bytes would give the wrong index and lastIndex.
    String* subject = keep(wide(u"\u65e5\u00e9a\u672ca"));
    RegExpObject* pattern = re("a", "g");
    EXPECT_EQ(exec(pattern, subject), "2:a");
    EXPECT_EQ(pattern->get_lastIndex(), 3);
    EXPECT_EQ(exec(pattern, subject), "4:a");
    EXPECT_EQ(pattern->get_lastIndex(), 5);
    // Case folding reaches beyond ASCII.
    auto* caseless =
        static_cast<RegExpObject*>(atomObject(construct({stringToAtom(keep(wide(u"\u00c9"))), str("i")})));
    EXPECT_EQ(exec(caseless, keep(latin1("x\xe9"))), "1:\xe9");
}

TEST_F(RegExpTest, CompilingPastTheStackLimitOfRunningCodeStopsThroughOverflowHandling) {
    // A method frame needs a method environment, which in turn needs a method, a pool and a scope
    // chain, so these are built just to let the test count as running code.
    PoolObject* pool = keep(new (gc) PoolObject(core, nullptr, nullptr, 0));
    auto* info = keep(new (gc) MethodInfo(0, pool, nullptr, 0, nullptr));
    AbcEnv* abcEnv = keep(AbcEnv::create(gc, pool, nullptr));
    MethodEnv* env = keep(
        new (gc) MethodEnv(info, keep(ScopeChain::create(gc, nullptr, abcEnv, nullptr, nullptr, nullptr))));
    // Every address of the native stack is below this limit.
    core->stackLimit = ~uintptr_t(0);
    // No script code runs: nothing to check against.
    EXPECT_EQ(exec(re("((a))"), "a"), "0:a|a|a");
    // The death test runs its statement in a child process, so the frame entered there does not
    // exist in this one.
    EXPECT_DEATH(
        {
            MethodFrameScope running(core, env);
            re("((a))");
        },
        "");
    // The limit is put back so that later work and the tear-down do not run against one that no
    // stack address can satisfy.
    core->stackLimit = 0;
}

// ----- String's operations

TEST_F(RegExpTest, ReplacementTextPatterns) {
    struct Case {
        const char* pattern;
        const char* flags;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    // An unset group inserts nothing, and "$01" means group 1. "$0" and "$9" name no group and
    // stay as written. With two groups, "$12" is group 1 followed by a literal 2, which turns "ax"
    // into "a2x". The pattern "x*" with g matches the empty text before each letter and at the
    // end, so "ab" becomes "-a-b-".
    const Case cases[] = {
        {"(a)(b)?", "", "ax", "[$2]", "[]x"},
        {"(a)(b)?", "", "ax", "$1$$", "a$x"},
        {"(a)(b)?", "", "ax", "$01", "ax"},
        {"(a)(b)?", "", "ax", "$9", "$9x"},
        {"(a)(b)?", "", "ax", "$0", "$0x"},
        {"(a)(b)?", "", "ax", "$12", "a2x"},
        {"a", "", "xay", "[$`|$'|$&]", "x[x|y|a]y"},
        {"a", "", "xay", "$", "x$y"},
        {"a", "", "xay", "$z", "x$zy"},
        {"a", "", "aaa", "b", "baa"},
        {"a", "g", "aaa", "b", "bbb"},
        {"x*", "g", "ab", "-", "-a-b-"},
        {"x*", "", "", "-", "-"},
        {"(", "g", "abc", "-", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.replacement);
        String* result =
            re(c.pattern, c.flags)->replaceString(keep(latin1(c.subject)), keep(latin1(c.replacement)));
        EXPECT_EQ(textOf(result), c.expected);
    }
    // Eleven groups: "$11" takes both digits, "$1" followed by a digit beyond the count one.
    RegExpObject* many = re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)");
    // Group 11 is "k" and group 10 is "j"; "$19" is group 1, "a", followed by a literal 9.
    EXPECT_EQ(textOf(many->replaceString(keep(latin1("abcdefghijk")), keep(latin1("$11$10$19")))), "kja9");
}

TEST_F(RegExpTest, ReplacementFunctionSeesTheMatchGroupsIndexAndSubject) {
    RecordingFunction* function = newRecordingFunction("-");
    String* subject = keep(wide(u"\u00e9ab ab"));
    String* result = re("a(b)?(c)?", "g")->replaceFunction(subject, function);
    EXPECT_EQ(CoreTest::textOf(result), u"\u00e9- -");
    ASSERT_EQ(function->calls.size(), 2u);
    // The arguments are the match, each group, the index and the whole subject. The second group
    // is unset and arrives as an empty text, not as the word "undefined". The index 1 counts the
    // accented letter as one position.
    EXPECT_EQ(function->calls[0], "ab|b||1|?ab ab");
    EXPECT_EQ(function->calls[1], "ab|b||4|?ab ab");

    RecordingFunction* dash = newRecordingFunction("-");
    // Unlike a replacement text, a function is not called for an empty match at the end of the
    // subject. "ab" therefore gets two calls and the empty subject none, which is the total of 2
    // checked below.
    EXPECT_EQ(textOf(re("x*", "g")->replaceFunction(keep(latin1("ab")), dash)), "-a-b");
    EXPECT_EQ(textOf(re("x*", "g")->replaceFunction(keep(latin1("")), dash)), "");
    EXPECT_EQ(dash->calls.size(), 2u);

    const Raised error = raised([&] { re("a")->replaceFunction(keep(latin1("a")), nullptr); });
    EXPECT_EQ(error.errorId, 1006);
}

TEST_F(RegExpTest, EmptyGlobalMatchesStepOverWholeCharacters) {
    // A character outside the Basic Multilingual Plane is one four-byte sequence in the
    // matched copy; stepping over it byte by byte would split it.
    String* subject = keep(wide(u"a\U0001F600b"));
    String* result = re("x*", "g")->replaceString(subject, keep(latin1("-")));
    // Empty matches fall before each of the three characters and at the end, which makes four
    // dashes.
    EXPECT_EQ(CoreTest::textOf(result), u"-a-\U0001F600-b-");
}

TEST_F(RegExpTest, SplitCutsAtMatchesAndCountsGroupsTowardsTheLimit) {
    struct Case {
        const char* pattern;
        const char* subject;
        uint32_t limit;
        const char* expected;
    };
    const uint32_t none = 0xFFFFFFFFu;
    // Captured groups are added between the pieces and use up the limit: with a limit of 2,
    // "x1y2z" gives "x" and the captured "1". A group that took no part adds undefined, shown as
    // "u". A separator at either end leaves an empty piece there. A pattern that matches nothing
    // or does not compile gives the whole subject as one piece.
    const Case cases[] = {
        {"\\d", "x1y2z", none, "x|y|z"},
        {"(\\d)", "x1y2z", none, "x|1|y|2|z"},
        {"(\\d)", "x1y2z", 2, "x|1"},
        {"(\\d)", "x1y2z", 1, "x"},
        {"(\\d)|(-)", "x1y-z", none, "x|1|u|y|u|-|z"},
        {",", "a,b,", none, "a|b|"},
        {",", ",a", none, "|a"},
        {",*", "a,b", none, "a,b"},
        {"", "xyz", none, "x|y|z"},
        {"", "xyz", 2, "x|y"},
        {"x", "abc", none, "abc"},
        {"(", "abc", none, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        EXPECT_EQ(elements(re(c.pattern)->split(keep(latin1(c.subject)), c.limit)), c.expected);
    }
    // An empty source cuts between whole characters.
    ArrayObject* pieces = re("")->split(keep(wide(u"a\U0001F600\u00e9")), none);
    ASSERT_EQ(pieces->getLength(), 3u);
    EXPECT_EQ(CoreTest::textOf(atomString(pieces->getUintProperty(1))), u"\U0001F600");
    EXPECT_EQ(CoreTest::textOf(atomString(pieces->getUintProperty(2))), u"\u00e9");
}

TEST_F(RegExpTest, SearchIgnoresTheGlobalFlagAndLastIndex) {
    RegExpObject* pattern = re("a", "g");
    // A search that honoured lastIndex would start at 3 and find the "a" there; the result 1 shows
    // that it starts from the beginning.
    pattern->set_lastIndex(3);
    EXPECT_EQ(pattern->search(keep(latin1("banana"))), 1);
    EXPECT_EQ(pattern->get_lastIndex(), 3);
    EXPECT_EQ(re("x")->search(keep(latin1("banana"))), -1);
    EXPECT_EQ(re("(")->search(keep(latin1("("))), -1);
}

// A character outside the Basic Multilingual Plane is two units of the string and four
// bytes of the matched copy: every position the script sees counts units.
TEST_F(RegExpTest, PositionsCountTheTwoUnitsOfASurrogatePair) {
    // The first character takes units 0 and 1, so the letters that follow are at 2, 3 and 4. In
    // UTF-8 they start at bytes 4, 5 and 7, so no constant difference converts one into the other.
    String* subject = keep(wide(u"\U0001F600a\u0416a"));
    RegExpObject* global = re("a", "g");
    EXPECT_EQ(exec(global, subject), "2:a");
    EXPECT_EQ(global->get_lastIndex(), 3);
    EXPECT_EQ(exec(global, subject), "4:a");
    EXPECT_EQ(global->get_lastIndex(), 5);
    EXPECT_EQ(re("\\u0416")->search(subject), 3);
    global->set_lastIndex(3);
    EXPECT_EQ(exec(global, subject), "4:a") << "lastIndex 3 is the offset after the first a";

    RecordingFunction* function = newRecordingFunction("");
    re("a", "g")->replaceFunction(subject, function);
    ASSERT_EQ(function->calls.size(), 2u);
    // Just the match and the index are compared, because the rest of the record is the subject.
    EXPECT_EQ(function->calls[0].substr(0, 4), "a|2|");
    EXPECT_EQ(function->calls[1].substr(0, 4), "a|4|");
}

TEST_F(RegExpTest, TheTextAfterAMatchKeepsEverythingPastANul) {
    // The length is given because a string built from the bare literal would end at the first NUL.
    // The result has 11 units: x, two brackets, and the four units after the match twice, once
    // inserted and once left in place.
    String* subject = keep(wide(std::u16string(u"xa\0b\0c", 6)));
    String* result = re("a")->replaceString(subject, keep(latin1("[$']")));
    EXPECT_EQ(CoreTest::textOf(result), std::u16string(u"x[\0b\0c]\0b\0c", 11));
}

// A pattern that backtracks without end on a long subject stops at the engine's limit
// and says so; the same pattern on a subject it decides quickly still answers.
TEST_F(RegExpTest, AMatchThatReachesALimitRaisesTheLimitErrorInBoundedTime) {
    String* subject = keep(latin1(std::string(20000, 'a') + "!"));
    // The nested repeats can divide the run of "a" in a huge number of ways, and the "!" makes
    // each of them fail at "$".
    RegExpObject* pattern = re("(a+)+$");
    using Clock = std::chrono::steady_clock;
    const auto before = Clock::now();
    const Raised error = raised([&] { pattern->exec(subject); });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
    EXPECT_EQ(error.errorId, ErrorId::RegExpMatchLimit);
    EXPECT_LT(elapsed.count(), 1000) << "a limit bounds the match";
    // Each operation that runs the matcher has to report the limit as an error. Treating it as "no
    // match" would return a plausible but false result, such as -1 from search. The global flag
    // sends match through its collecting loop.
    EXPECT_EQ(raised([&] { pattern->search(subject); }).errorId, ErrorId::RegExpMatchLimit);
    EXPECT_EQ(raised([&] { pattern->split(subject, 0xFFFFFFFFu); }).errorId, ErrorId::RegExpMatchLimit);
    EXPECT_EQ(raised([&] { re("(a+)+$", "g")->match(subject); }).errorId, ErrorId::RegExpMatchLimit);
    EXPECT_EQ(raised([&] { pattern->replaceString(subject, keep(latin1("-"))); }).errorId,
              ErrorId::RegExpMatchLimit);
    EXPECT_EQ(exec(pattern, keep(latin1("aaa"))), "0:aaa|aaa");
    // A long subject alone must not trip the limit: this pattern needs no nested backtracking over
    // its 100000 characters.
    EXPECT_EQ(exec(re("a+$"), keep(latin1(std::string(100000, 'a')))).substr(0, 4), "0:aa");
}

TEST_F(RegExpTest, AReplacementFunctionThatThrowsLeavesTheOperationBehind) {
    ThrowingFunction* function = newThrowingFunction();
    String* subject = keep(wide(u"\u00e9a\u00e9a"));
    RegExpObject* pattern = re("a", "g");
    EXPECT_EQ(raised([&] { pattern->replaceFunction(subject, function); }).errorId, 1006);
    // The subject has two matches, so one call shows that the exception ended the replacement at
    // the first.
    EXPECT_EQ(function->calls, 1);
    // The next operation on the same subject starts from nothing of the last one.
    EXPECT_EQ(CoreTest::textOf(pattern->replaceString(subject, keep(latin1("b")))), u"\u00e9b\u00e9b");
}

// ----- the core's compilation cache

TEST_F(RegExpTest, ConstructionsFromTheSameStringObjectsShareOneCompilation) {
    const Atom source = str("a+");
    const Atom flags = str("gi");
    // Read before the first construction, so that a sweep at any point among the three is noticed.
    const uint32_t sweeps = gc->sweepCount();
    auto* first = keep(static_cast<RegExpObject*>(atomObject(construct({source, flags}))));
    auto* second = keep(static_cast<RegExpObject*>(atomObject(construct({source, flags}))));
    // The same text in new string objects is another key, so this one is compiled separately.
    auto* equalText = keep(static_cast<RegExpObject*>(atomObject(construct({str("a+"), str("gi")}))));
    // A sweep in between empties the cache (as the stress collector's do).
    if (gc->sweepCount() == sweeps) {
        EXPECT_EQ(first->compiled(), second->compiled());
        EXPECT_NE(first->compiled(), equalText->compiled());
    }
    // These checks hold with or without a sweep, since sharing a compilation must not change how a
    // pattern matches.
    for (RegExpObject* pattern : {first, second, equalText}) {
        EXPECT_TRUE(pattern->get_global());
        EXPECT_TRUE(pattern->get_ignoreCase());
        EXPECT_EQ(exec(pattern, "xAa"), "1:Aa");
    }
}

// The purge releases the cache's references only: a RegExp that shares the compilation
// still matches with it.
TEST_F(RegExpTest, ACollectionEmptiesTheCacheAndKeepsSharedPatterns) {
    String* source = keep(latin1("b(c)"));
    RegExpObject* pattern = keep(static_cast<RegExpObject*>(atomObject(construct({stringToAtom(source)}))));
    gc->collect();
    // The string is kept by the test, so a false result here means that the entry was dropped, not
    // that the key went away. Null stands for the missing flags argument.
    EXPECT_FALSE(core->regexpCacheContains(source, nullptr));
    EXPECT_FALSE(core->regexpCache.disabled());
    EXPECT_EQ(exec(pattern, "abc"), "1:bc|c");
    RegExpObject* again = keep(static_cast<RegExpObject*>(atomObject(construct({stringToAtom(source)}))));
    EXPECT_EQ(exec(again, "bc"), "0:bc|c");
}

TEST_F(RegExpTest, PatternsBuiltAtRunTimeSwitchTheCacheOffUntilTheNextCollection) {
    const uint32_t sweeps = gc->sweepCount();
    // Each pattern is a new string used once, so from the fifth on each miss evicts an entry that
    // was never reused. The cache goes off once its clock has passed 1000, which 1100 patterns are
    // enough to reach.
    for (int i = 0; i < 1100; ++i) re("p" + std::to_string(i));
    // A collection in between (the stress runs collect at every allocation) empties the
    // cache and switches it on again, so the switch-off is only visible without one.
    if (gc->sweepCount() == sweeps) {
        EXPECT_TRUE(core->regexpCache.disabled());
    }
    gc->collect();
    EXPECT_FALSE(core->regexpCache.disabled());
    EXPECT_EQ(core->regexpCache.clock(), 0u);
}

TEST_F(RegExpTest, GlobalMatchCollectsMatchesAndMovesLastIndex) {
    RegExpObject* pattern = re("a", "g");
    // The three matches are at 1, 3 and 5, yet lastIndex ends at 1 and not at 6: the collecting
    // loop does not leave the end of the last match there.
    const Atom found = pattern->match(keep(latin1("banana")));
    auto* array = static_cast<ArrayObject*>(atomObject(found));
    EXPECT_EQ(array->getLength(), 3u);
    EXPECT_EQ(pattern->get_lastIndex(), 1) << "unchanged at 0, so one more";
    EXPECT_EQ(static_cast<ArrayObject*>(atomObject(pattern->match(keep(latin1("xyz")))))->getLength(), 0u);
    EXPECT_EQ(pattern->get_lastIndex(), 0) << "was 1: 0 after the last attempt";

    // Empty matches are not collected, so a pattern that matches nothing but empty text gives an
    // empty array and not null.
    const Atom empty = re("x*", "g")->match(keep(latin1("abc")));
    EXPECT_EQ(static_cast<ArrayObject*>(atomObject(empty))->getLength(), 0u);
    // Without the global flag, match returns what exec would: the first match with its groups and
    // index.
    EXPECT_EQ(describe(re("n(a)")->match(keep(latin1("banana")))), "2:na|a");
}

}  // namespace
}  // namespace Quenvar
