// A seeded differential run against node for the String operations whose rules agree
// with the public standard: the searches, the three substring forms, the character
// reads, splitting by text, replacing text by text, and ASCII patterns (match, search,
// replace with "$" forms, split). Subjects mix ASCII with text outside Latin-1 and
// surrogate pairs, so every position crosses the UTF-16 to UTF-8 mapping. Where the
// rules differ, the difference is an explicit case below, not a filter on the run.

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/NodeOracle.h"
#include "tests/support/TestNumbers.h"
#include "vm/builtins/objects/ArrayObject.h"

namespace Quenvar {
namespace {

constexpr double kAbsent = -12345.678;  // an argument left out

// What both sides print for a value: "s" and the units joined by ".", "n" and a number,
// "u", "null", or an Array's elements in brackets, "@" and its "index" when it has one.
const char* const kNodeEncoder = R"(
const S = (...units) => String.fromCharCode(...units);
function enc(v) {
    if (v === null) return "null";
    if (v === undefined) return "u";
    if (typeof v === "string") return "s" + Array.from({length: v.length}, (_, i) => v.charCodeAt(i)).join(".");
    if (typeof v === "number") return "n" + (Number.isNaN(v) ? "NaN" : String(v));
    if (Array.isArray(v)) return "[" + v.map(enc).join(",") + "]" + (v.index !== undefined ? "@" + v.index : "");
    return "?";
}
const out = [];
)";

class StringNodeDifferentialTest : public BuiltinWorldTest {
protected:
    std::string encode(Atom value) {
        if (value == kNullObjectAtom) return "null";
        if (value == kUndefinedAtom) return "u";
        if (isStringAtom(value)) return "s" + unitsOf(atomString(value), ".");
        if (isObjectAtom(value)) {
            ArrayObject* array = atomObject(value)->asArray();
            if (!array) return "?";
            std::string text = "[";
            for (uint32_t i = 0; i < array->getLength(); ++i)
                text += (i ? "," : "") + encode(array->getUintProperty(i));
            text += "]";
            const Atom index = get(value, "index");
            if (index != kUndefinedAtom) text += "@" + numberText(core->toNumber(index));
            return text;
        }
        return "n" + numberText(core->toNumber(value));
    }
    static std::string numberText(double value) {
        if (std::isnan(value)) return "NaN";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
    }
    static std::string unitsOf(const String* string, const char* separator) {
        std::string text;
        for (int32_t i = 0; i < string->length(); ++i)
            text += (i ? separator : "") + std::to_string(int(string->charAt(i)));
        return text;
    }

    // A string of these units, as an atom and as the script expression that makes it.
    Atom wide(const std::u16string& units) {
        return keep(stringToAtom(core->newStringUTF16(units.data(), int32_t(units.size()))));
    }
    static std::string jsString(const std::u16string& units) {
        std::string text = "S(";
        for (size_t i = 0; i < units.size(); ++i) text += (i ? "," : "") + std::to_string(int(units[i]));
        return text + ")";
    }
    static std::string jsNumber(double value) {
        if (std::isnan(value)) return "NaN";
        return numberText(value);
    }

    std::u16string randomText(int maxLength) {
        static const char16_t* const pieces[] = {u"a", u"b", u"c",      u",",      u" ",      u"1",
                                                 u"2", u"-", u"\u00e9", u"\u0416", u"\u20ac", u"\U0001F600"};
        std::u16string text;
        const int length = int(m_random() % uint32_t(maxLength + 1));
        for (int i = 0; i < length; ++i) text += pieces[m_random() % std::size(pieces)];
        return text;
    }
    // A piece of `subject` half the time, so searches find something.
    std::u16string needleFor(const std::u16string& subject) {
        if (subject.empty() || m_random() % 2) return randomText(2);
        const size_t start = m_random() % subject.size();
        return subject.substr(start, 1 + m_random() % 2);
    }
    double pick(std::initializer_list<double> values) { return values.begin()[m_random() % values.size()]; }

    // One case: our value now, and the script expression node evaluates later.
    void addCase(const std::string& script, Atom ours, const std::string& label) {
        m_script += "out.push(enc(" + script + "));\n";
        m_ours.push_back(encode(ours));
        m_labels.push_back(label);
    }
    // `subject.method(args)` on both sides; an absent argument ends the list.
    void addCall(const std::u16string& subject, const char* method,
                 std::vector<std::pair<Atom, std::string>> args) {
        std::vector<Atom> atoms;
        std::string script = jsString(subject) + "." + method + "(";
        for (size_t i = 0; i < args.size(); ++i) {
            atoms.push_back(args[i].first);
            script += (i ? ", " : "") + args[i].second;
        }
        script += ")";
        addCase(script, callAS3(wide(subject), method, atoms), script);
    }
    std::pair<Atom, std::string> numberArgument(double value) { return {number(value), jsNumber(value)}; }
    std::pair<Atom, std::string> textArgument(const std::u16string& units) {
        return {wide(units), jsString(units)};
    }

    void compareWithNode() {
        const std::vector<std::string> theirs =
            runNode(std::string(kNodeEncoder) + m_script + "console.log(out.join(\"\\n\"));\n");
        ASSERT_EQ(theirs.size(), m_ours.size()) << "node ran the script to its end";
        for (size_t i = 0; i < m_ours.size(); ++i) EXPECT_EQ(m_ours[i], theirs[i]) << m_labels[i];
    }

    std::mt19937 m_random{20261217};
    std::string m_script;
    std::vector<std::string> m_ours;
    std::vector<std::string> m_labels;
};

TEST_F(StringNodeDifferentialTest, SearchesSubstringsAndCharactersAgreeWithNode) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
    for (int i = 0; i < 300; ++i) {
        const std::u16string subject = randomText(10);
        const double a = pick({-100, -3, -1, -0.5, 0, 1, 2, 2.5, 5, 100, kNaN, kAbsent});
        const double b = pick({-100, -3, -1, 0, 1, 3, 4.5, 100, kNaN, kAbsent});
        auto withNumbers = [&](std::vector<std::pair<Atom, std::string>> args,
                               std::initializer_list<double> numbers) {
            for (double n : numbers) {
                if (n == kAbsent) break;
                args.push_back(numberArgument(n));
            }
            return args;
        };
        switch (i % 7) {
            case 0:
                addCall(subject, "indexOf", withNumbers({textArgument(needleFor(subject))}, {a}));
                break;
            // A negative start differs: an explicit case below.
            case 1:
                addCall(subject, "lastIndexOf",
                        withNumbers({textArgument(needleFor(subject))}, {std::fabs(a)}));
                break;
            case 2:
                addCall(subject, "slice", withNumbers({}, {a, b}));
                break;
            case 3:
                addCall(subject, "substring", withNumbers({}, {a, b}));
                break;
            // A negative count that reaches before the start differs: an explicit case.
            case 4:
                addCall(subject, "substr", withNumbers({}, {a, std::fabs(b)}));
                break;
            case 5:
                addCall(subject, "charAt", withNumbers({}, {a}));
                break;
            case 6:
                addCall(subject, "charCodeAt", withNumbers({}, {a}));
                break;
        }
    }
    compareWithNode();
}

TEST_F(StringNodeDifferentialTest, SplittingAndReplacingByTextAgreeWithNode) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
    for (int i = 0; i < 200; ++i) {
        std::u16string subject = randomText(10);
        std::u16string delimiter = m_random() % 5 ? needleFor(subject) : u"";
        // The empty subject split by the empty text differs: an explicit case below.
        if (subject.empty() && delimiter.empty()) subject = u"x";
        if (i % 2) {
            const double limit = pick({0, 1, 2, 3, 100, kAbsent});
            std::vector<std::pair<Atom, std::string>> args{textArgument(delimiter)};
            if (limit != kAbsent) args.push_back(numberArgument(limit));
            addCall(subject, "split", args);
        } else {
            // A "$" in the replacement is text here and a pattern there: an explicit case.
            addCall(subject, "replace", {textArgument(delimiter), textArgument(randomText(3))});
        }
    }
    compareWithNode();
}

TEST_F(StringNodeDifferentialTest, AsciiPatternsAgreeWithNode) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs it)";
    // Patterns that never match the empty string nor a character outside ASCII.
    static const char* const patterns[] = {"a",   "a+", "[ab]",    "(a)(b)?", "\\\\d",    "(\\\\d)",
                                           "b|c", ",",  "(,)( )?", "[0-9]+",  "(a|(b))c?"};
    static const char* const replacements[] = {"-",    "[$&]", "$1", "$$",  "<$`>",
                                               "<$'>", "$2$1", "$0", "$9x", "$10"};
    for (int i = 0; i < 300; ++i) {
        const std::u16string subject = randomText(12);
        const char* source = patterns[m_random() % std::size(patterns)];
        const bool global = m_random() % 2;
        std::string cppSource;  // the pattern text without the script escapes
        for (const char* c = source; *c; ++c)
            if (!(c[0] == '\\' && c[1] == '\\')) cppSource += *c;
        const Atom pattern =
            construct(definition("RegExp"), {text(cppSource.c_str()), text(global ? "g" : "")});
        const std::string jsPattern = "/" + std::string(source) + "/" + (global ? "g" : "");
        const std::string jsRegExp =
            "new RegExp(\"" + std::string(source) + "\", \"" + (global ? "g" : "") + "\")";
        const Atom subjectAtom = wide(subject);
        const std::string jsSubject = jsString(subject);
        switch (i % 4) {
            case 0:
                // A global match with no match answers an empty Array here: an explicit case.
                addCase(global ? "(" + jsSubject + ".match(" + jsRegExp + ") || [])"
                               : jsSubject + ".match(" + jsRegExp + ")",
                        callAS3(subjectAtom, "match", {pattern}), jsSubject + ".match(" + jsPattern + ")");
                break;
            case 1:
                addCase(jsSubject + ".search(" + jsRegExp + ")", callAS3(subjectAtom, "search", {pattern}),
                        jsSubject + ".search(" + jsPattern + ")");
                break;
            case 2: {
                const char* replacement = replacements[m_random() % std::size(replacements)];
                std::string jsReplacement;
                for (const char* c = replacement; *c; ++c)
                    jsReplacement += *c == '\'' ? std::string("\\'") : std::string(1, *c);
                addCase(jsSubject + ".replace(" + jsRegExp + ", '" + jsReplacement + "')",
                        callAS3(subjectAtom, "replace", {pattern, text(replacement)}),
                        jsSubject + ".replace(" + jsPattern + ", " + replacement + ")");
                break;
            }
            case 3: {
                const double limit = pick({1, 2, 4, kAbsent});
                std::vector<Atom> args{pattern};
                std::string script = jsSubject + ".split(" + jsRegExp;
                if (limit != kAbsent) {
                    args.push_back(number(limit));
                    script += ", " + jsNumber(limit);
                }
                script += ")";
                addCase(script, callAS3(subjectAtom, "split", args), jsSubject + ".split(" + jsPattern + ")");
                break;
            }
        }
    }
    compareWithNode();
}

// ----- where this system departs from the public standard, on purpose

// Each case gives this system's answer and, checked against node when it is installed,
// the standard's.
TEST_F(StringNodeDifferentialTest, EachKnownDepartureGivesItsOwnAnswer) {
    const Atom regexpClass = definition("RegExp");
    struct Case {
        Atom ours;
        const char* expected;
        const char* script;
        const char* standard;
    };
    const Case cases[] = {
        // A start at or below -1 finds nothing.
        {callAS3(text("abc"), "lastIndexOf", {text("a"), number(-1)}), "n-1", "'abc'.lastIndexOf('a', -1)",
         "n0"},
        // A negative count that reaches before the start counts from the end.
        {callAS3(text("abcdefghijklmnopqrst"), "substr", {number(5), number(-10)}),
         "s102.103.104.105.106.107.108.109.110.111", "'abcdefghijklmnopqrst'.substr(5, -10)", "s"},
        // A limit of 2^31 or more (but not 2^32 - 1) takes no piece.
        {callAS3(text("a,b"), "split", {text(","), number(2147483648.0)}), "[]",
         "'a,b'.split(',', 2147483648)", "[s97,s98]"},
        // The empty subject is one piece, whatever the delimiter.
        {callAS3(text(""), "split", {text("")}), "[s]", "''.split('')", "[]"},
        // "$" forms are text when the pattern is text.
        {callAS3(text("abc"), "replace", {text("b"), text("[$&]")}), "s97.91.36.38.93.99",
         "'abc'.replace('b', '[$&]')", "s97.91.98.93.99"},
        // A global pattern that can match the empty string stops at its first empty match.
        {callAS3(text("abc"), "match", {construct(regexpClass, {text("x*"), text("g")})}), "[]",
         "'abc'.match(/x*/g)", "[s,s,s,s]"},
        {callAS3(text("a,b"), "split", {construct(regexpClass, {text(",*")})}), "[s97.44.98]",
         "'a,b'.split(/,*/)", "[s97,s98]"},
        // A replacement function is not applied at the very end; fromCharCode shows the
        // match, index and subject it was given.
        {callAS3(
             text("ab"), "replace",
             {construct(regexpClass, {text("x*"), text("g")}), get(definition("String"), "fromCharCode")}),
         "s0.0.0.97.0.1.0.98", "'ab'.replace(/x*/g, String.fromCharCode)", "s0.0.0.97.0.1.0.98.0.2.0"},
        // A global match that finds nothing answers an empty Array, not null.
        {callAS3(text("abc"), "match", {construct(regexpClass, {text("z"), text("g")})}), "[]",
         "'abc'.match(/z/g)", "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.ours), c.expected) << c.script;
        m_script += std::string("out.push(enc(") + c.script + "));\n";
    }
    if (!nodeIsInstalled()) return;
    const std::vector<std::string> theirs =
        runNode(std::string(kNodeEncoder) + m_script + "console.log(out.join(\"\\n\"));\n");
    ASSERT_EQ(theirs.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(theirs[i], cases[i].standard) << cases[i].script;
}

}  // namespace
}  // namespace Quenvar
