// JSON.parse and JSON.stringify run through the builtin library: the reader's language
// (leading zeros accepted, strict elsewhere) checked against the JSON test suite's
// cases, texts read and written again, the writer's separators, escapes, cycles,
// toJSON on primitives, property lists and gaps, and the script half's argument checks.

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "BuiltinConstants.h"
#include "tests/scriptlib/JSONTestSupport.h"
#include "tests/scriptlib/NodeOracle.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/conversion/MathUtils.h"

namespace Quenvar {
namespace {

class JSONTest : public JSONWorldTest {
protected:
    // A value as the tests compare it: null, true, false, int:5, num:1.5, '…' (units
    // above 0x7E as \uXXXX), [a,b] and {k:v,…} with the members sorted (tables
    // enumerate them in an order of their own).
    std::string shape(Atom value) {
        if (isNullAtom(value)) return "null";
        if (isUndefinedAtom(value)) return "undefined";
        if (isBooleanAtom(value)) return value == kTrueAtom ? "true" : "false";
        if (isIntegerAtom(value)) return "int:" + std::to_string(atomInteger(value));
        if (isDoubleAtom(value)) {
            const double number = core->toNumber(value);
            if (number == 0 && std::signbit(number)) return "num:-0";
            char text[40];
            std::snprintf(text, sizeof text, "num:%.17g", number);
            return text;
        }
        if (isStringAtom(value)) {
            std::string text = "'";
            for (char16_t unit : unitsOf(value)) {
                if (unit >= 0x20 && unit < 0x7F) {
                    text += char(unit);
                } else {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(unit));
                    text += escape;
                }
            }
            return text + "'";
        }
        ScriptObject* object = atomObject(value);
        if (ArrayObject* array = object->asArray()) {
            std::string text = "[";
            for (uint32_t i = 0; i < array->getLength(); ++i)
                text += (i ? "," : "") + shape(array->getUintProperty(i));
            return text + "]";
        }
        std::vector<std::string> members;
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
            members.push_back(textOf(object->nextName(index)) + ":" + shape(object->nextValue(index)));
        std::sort(members.begin(), members.end());
        std::string text = "{";
        for (size_t i = 0; i < members.size(); ++i) text += (i ? "," : "") + members[i];
        return text + "}";
    }
    static std::string withoutNegativeZero(std::string text) {
        for (size_t at = 0; (at = text.find("num:-0", at)) != std::string::npos; ++at)
            if (at + 6 == text.size() || (text[at + 6] != '.' && !std::isdigit(text[at + 6])))
                text.replace(at, 6, "int:0");
        return text;
    }
    std::string parsedShape(const std::string& text) {
        const Outcome outcome = tryParse(units(widened(text)));
        if (outcome.threw) return "error " + std::to_string(outcome.error.errorId);
        return shape(outcome.value);
    }
};

// ----- the reader

TEST_F(JSONTest, ParsesTheLanguageWithLeadingZerosAndNothingElseAdded) {
    struct Case {
        const char* text;
        const char* parsed;
    };
    for (auto [text, parsed] : {
             Case{" 5 ", "int:5"},
             {"\t\r\n true \n", "true"},
             {"null", "null"},
             {"\"x\"", "'x'"},
             {"[007]", "[int:7]"},
             {"[-007.5]", "[num:-7.5]"},
             {"[-0]", "[num:-0]"},
             {"[1.0]", "[int:1]"},
             {"[1.5e+10, 2E3, 2e-1]", "[num:15000000000,int:2000,num:0.20000000000000001]"},
             {"[4294967296]", "[num:4294967296]"},
             {"[1e400, -1e400, 1e-400]", "[num:inf,num:-inf,int:0]"},
             {"{\"a\":1,\"a\":2}", "{a:int:2}"},
             {"{\"0\":\"zero\",\"00\":1}", "{00:int:1,0:'zero'}"},
             {"{\"a\":{\"b\":[{}]}}", "{a:{b:[{}]}}"},
             {"\"\\u00e9\"", "'\\u00E9'"},
             {"\"\\ud83d\\ude00\"", "'\\uD83D\\uDE00'"},
             {"\"\\ud800x\"", "'\\uD800x'"},
             {"\"\\/\\\\\\\"\\b\\f\\n\\r\\t\"", "'/\\\"\\u0008\\u000C\\u000A\\u000D\\u0009'"},
             {"", "error 1132"},
             {"   ", "error 1132"},
             {"{} {}", "error 1132"},
             {"[1]x", "error 1132"},
             {"truex", "error 1132"},
             {"nul", "error 1132"},
             {"[1,]", "error 1132"},
             {"[,1]", "error 1132"},
             {"{\"a\":1,}", "error 1132"},
             {"{a:1}", "error 1132"},
             {"{1:1}", "error 1132"},
             {"'x'", "error 1132"},
             {"\"a\tb\"", "error 1132"},
             {"\"a\nb\"", "error 1132"},
             {"\"\\x41\"", "error 1132"},
             {"\"\\u12\"", "error 1132"},
             {"\"\\u1234", "error 1132"},
             {"\"abc", "error 1132"},
             {".5", "error 1132"},
             {"-", "error 1132"},
             {"1.", "error 1132"},
             {"1e", "error 1132"},
             {"1e+", "error 1132"},
             {"+1", "error 1132"},
             {"0x10", "error 1132"},
             {"Infinity", "error 1132"},
             {"NaN", "error 1132"},
             {"[1] // c", "error 1132"},
         })
        EXPECT_EQ(parsedShape(text), parsed) << text;
}

TEST_F(JSONTest, ARawNonAsciiCharacterAndItsEscapeGiveTheSameString) {
    const Atom raw = parse(units(u"[\"caf\u00e9 \u4e2d\"]"));
    const Atom escaped = parse("[\"caf\\u00e9 \\u4e2d\"]");
    EXPECT_EQ(unitsOf(atomObject(raw)->getUintProperty(0)), u"caf\u00e9 \u4e2d");
    EXPECT_EQ(unitsOf(atomObject(escaped)->getUintProperty(0)), u"caf\u00e9 \u4e2d");
    // After the first non-ASCII character, later tokens are decoded, not cut from the text.
    const Atom object = parse(units(u"{\"\u00e9\":1, \"key\":[12.5, \"tail\"]}"));
    EXPECT_EQ(shape(get(object, "key")), "[num:12.5,'tail']");
    const char16_t accented = u'\u00e9';
    EXPECT_EQ(atomObject(object)->getAtomProperty(stringToAtom(core->internStringUTF16(&accented, 1))),
              number(1));
}

// A lone surrogate in the text itself reads as U+FFFD, as every UTF-8 copy writes it;
// written as an escape it stays the unpaired unit.
TEST_F(JSONTest, ALoneSurrogateInTheTextReadsAsTheReplacementCharacter) {
    EXPECT_EQ(unitsOf(parse(units(u"\"a\xd800"
                                  u"b\""))),
              u"a\xfffd"
              u"b");
    EXPECT_EQ(unitsOf(parse(units(u"\"\\udc00\""))), u"\xdc00");
}

// The reader reads the text's own units, of either width: a unit is never taken for the
// ASCII character of its low byte, only surrogates of a pair stay as they are, and
// tokens after the first non-ASCII one are made from their units.
TEST_F(JSONTest, TextsOfEitherWidthReadTheSame) {
    struct Case {
        std::u16string text;
        const char* shape;
    };
    const Case cases[] = {
        {u"\"caf\u00e9\"", "'caf\\u00E9'"},
        {u"{\"\u00e9t\u00e9\":1,\"plain\":[\"tail\",-0.5e1,12345678901234567890]}",
         "{?t?:int:1,plain:['tail',int:-5,num:1.2345678901234567e+19]}"},
        {u"\"a\U0001F600b\"", "'a\\uD83D\\uDE00b'"},
        {u"\"\xd83d\\ude00\"", "'\\uFFFD\\uDE00'"},
        {u"\"\xdc00\xd800\"", "'\\uFFFD\\uFFFD'"},
        {u"[\"x\xd800\",\"\\n\u00e9\xd800y\"]", "['x\\uFFFD','\\u000A\\u00E9\\uFFFDy']"},
        {u"{\"7\":\"\u00ff\",\"\u00ff7\":true}", "{7:'\\u00FF',?7:true}"},
        {u"\"\\u00\u0130\"", "error 1132"},
        {u"[\u0131]", "error 1132"},
        {u"\"a\u0122", "error 1132"},
        {u"\u0174rue", "error 1132"},
        {u"[1\u012c2]", "error 1132"},
    };
    for (const Case& testCase : cases) {
        bool narrow = true;
        for (char16_t unit : testCase.text) narrow = narrow && unit < 0x100;
        std::vector<String*> texts = {String::createUTF16(
            core, testCase.text.data(), int32_t(testCase.text.size()), String::k16Bit, false, false)};
        if (narrow) {
            const std::string bytes(testCase.text.begin(), testCase.text.end());
            texts.push_back(core->newStringLatin1(bytes.data(), int32_t(bytes.size())));
        }
        for (String* text : texts) {
            const Outcome outcome = tryParse(keep(stringToAtom(text)));
            const std::string got =
                outcome.threw ? "error " + std::to_string(outcome.error.errorId) : shape(outcome.value);
            EXPECT_EQ(got, testCase.shape) << (text->is8Bit() ? "8-bit " : "16-bit ") << testCase.shape;
        }
    }
}

TEST_F(JSONTest, AnIndexKeyIsStoredAsAnElement) {
    const Atom object = parse("{\"0\":\"zero\",\"4294967294\":\"last\",\"4294967295\":\"name\"}");
    EXPECT_EQ(textOf(atomObject(object)->getUintProperty(0)), "zero");
    EXPECT_EQ(textOf(atomObject(object)->getUintProperty(4294967294u)), "last");
    EXPECT_EQ(textOf(get(object, "4294967295")), "name");
}

// Objects are made with room for the table their last sibling grew to; the members of
// each still come out as they do when it is read alone.
TEST_F(JSONTest, AnObjectsMemberOrderDoesNotDependOnItsSiblings) {
    const auto object = [](int first, int count) {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string((first + i * 7) % 40) + "\":" + std::to_string(i);
        return text + "}";
    };
    const std::vector<std::string> siblings = {object(0, 30), object(3, 2),  object(5, 12), object(1, 6),
                                               object(9, 25), object(2, 25), object(4, 1),  object(7, 40)};
    std::string all = "[";
    std::string expected = "[";
    for (size_t i = 0; i < siblings.size(); ++i) {
        const std::string nested = "{\"inner\":" + siblings[(i + 3) % siblings.size()] + "}";
        all += (i ? "," : "") + siblings[i] + "," + nested;
        expected += (i ? "," : "") + stringifyText(parse(siblings[i])) + "," + stringifyText(parse(nested));
    }
    EXPECT_EQ(stringifyText(parse(all + "]")), expected + "]");
}

// Every number reads as the script's text-to-number conversion reads its text, in texts
// of either width: short and long digit runs, fractions, exponents and negative zero.
TEST_F(JSONTest, NumbersReadAsTheTextToNumberConversionReadsThem) {
    std::mt19937_64 random(1219);
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<std::string> numbers;
        for (int i = 0; i < 10000; ++i) {
            std::string text = random() % 4 ? "" : "-";
            const int digitCount = 1 + int(random() % 22);
            text += std::to_string(random() % 10);
            for (int d = 1; d < digitCount; ++d) text += char('0' + random() % 10);
            const int fraction = int(random() % 23);
            if (fraction > 0) {
                std::string digits;
                for (int d = 0; d < fraction; ++d) digits += char('0' + random() % 10);
                text += "." + digits;
            }
            if (random() % 8 == 0) text += "e" + std::to_string(int(random() % 61) - 30);
            numbers.push_back(text);
        }
        numbers.push_back("-0.000");
        numbers.push_back("-0");
        std::string text = batch % 2 ? "[\"X\"" : "[0";
        for (const std::string& number : numbers) text += "," + number;
        text += "]";
        std::u16string units16(text.begin(), text.end());
        if (batch % 2) units16[2] = u'\u4e2d';  // a 16-bit text
        const Atom parsed = parse(units(units16));
        ArrayObject* array = atomObject(parsed)->asArray();
        ASSERT_EQ(array->getLength(), numbers.size() + 1);
        for (size_t i = 0; i < numbers.size(); ++i) {
            const double expected = MathUtils::stringToNumber(std::string_view(numbers[i]));
            const double read = core->toNumber(array->getUintProperty(uint32_t(i + 1)));
            ASSERT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected)) << numbers[i];
        }
    }
}

TEST_F(JSONTest, HugeExponentsAndLongDigitRunsConvertWithoutOverflow) {
    const std::string digits(5000, '9');
    struct Case {
        std::string text;
        double value;
    };
    for (const auto& [text, value] : {
             Case{"1e99999999999999999999999", INFINITY},
             {"-1e99999999999999999999999", -INFINITY},
             {"1e-99999999999999999999999", 0},
             {"0." + digits + "e-2147483648", 0},
             {digits, INFINITY},
             {"0." + digits, 1},
             {"1" + std::string(400, '0') + "e-400", 1},
         }) {
        const Outcome outcome = tryParse(units(widened(text)));
        ASSERT_FALSE(outcome.threw) << text.substr(0, 40);
        EXPECT_EQ(core->toNumber(outcome.value), value) << text.substr(0, 40);
    }
}

// The stack check is the only depth limit: deep nesting ends in the VM's error at the
// core's stack limit, and the world goes on working.
TEST_F(JSONTest, DeepNestingEndsInTheStackOverflowError) {
    std::string nested;
    for (int i = 0; i < 500; ++i) nested = "[" + nested + "]";
    EXPECT_FALSE(tryParse(units(widened(nested))).threw);
    // Under the stress configuration every allocation scans the whole stack again: the
    // overflow comes at a nearer limit there, so the deep stack stays small.
    if (core->gc->isGreedy()) {
        volatile char here = 0;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 256 * 1024);
    }
    for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += open;
        const Outcome outcome = tryParse(units(widened(text)));
        ASSERT_TRUE(outcome.threw) << open;
        EXPECT_EQ(outcome.error.errorId, ErrorId::StackOverflow) << open;
        EXPECT_EQ(outcome.error.classId, Toplevel::kErrorClass) << open;
    }
}

// Whatever parse accepts, stringify writes back: the deepest arrays and objects parse
// takes (found by halving between a depth it takes and one it refuses) come out as
// the same text, so stringify spends no more stack on a level than parse does. The
// stack limit is nearer than the fixture's, which keeps the depths, and the test under
// the collector's stress configuration, small.
TEST_F(JSONTest, TheDeepestTextParseAcceptsRoundTripsThroughStringify) {
    volatile char here = 0;
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 64 * 1024);
    for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
        const std::string close = open == "[" ? "]" : "}";
        const auto nested = [&](int depth) {
            std::string text;
            for (int i = 0; i < depth; ++i) text += open;
            text += "0";
            for (int i = 0; i < depth; ++i) text += close;
            return text;
        };
        int accepted = 1, refused = 10000;
        ASSERT_TRUE(tryParse(units(widened(nested(refused)))).threw) << open;
        while (refused - accepted > 1) {
            const int middle = (accepted + refused) / 2;
            (tryParse(units(widened(nested(middle)))).threw ? refused : accepted) = middle;
        }
        const std::string text = nested(accepted);
        const Outcome parsed = tryParse(units(widened(text)));
        ASSERT_FALSE(parsed.threw) << open << accepted;
        const Outcome written = attempt([&] { return stringify(parsed.value); });
        ASSERT_FALSE(written.threw) << open << " at depth " << accepted << ": error "
                                    << written.error.errorId;
        EXPECT_TRUE(unitsOf(written.value) == widened(text)) << open << accepted;
    }
}

TEST_F(JSONTest, ANullTextFailsBeforeParsing) {
    for (Atom text : {kNullObjectAtom, kUndefinedAtom}) {
        const Raised error = raised([&] { parse(text); });
        EXPECT_EQ(error.errorId, ErrorId::JsonInvalidParseInput);
        EXPECT_EQ(error.classId, Toplevel::kSyntaxErrorClass);
        EXPECT_EQ(error.message, "Error #1132");
    }
}

// ----- the JSON test suite

struct SuiteCase {
    std::string name;
    std::u16string input;
};

// The parsing cases of the test-only node package, read through node: one line per case,
// its name and its text's UTF-16 units in hexadecimal.
std::vector<SuiteCase> suiteCases() {
    const std::string program = std::string("import(") + "'" JSON_TEST_SUITE_CASES "'" +
                                ").then(m => { for (const c of m.default) { let h = ''; "
                                "for (let i = 0; i < c.input.length; ++i) "
                                "h += c.input.charCodeAt(i).toString(16).padStart(4, '0'); "
                                "console.log(c.name + ' ' + h); } });";
    std::vector<SuiteCase> cases;
    for (const std::string& line : runNode(program)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        SuiteCase entry{line.substr(0, space), {}};
        for (size_t i = space + 1; i + 4 <= line.size(); i += 4)
            entry.input += char16_t(std::stoul(line.substr(i, 4), nullptr, 16));
        cases.push_back(entry);
    }
    return cases;
}

// Rejected cases the reader accepts, each for the reason given.
const std::map<std::string, std::string> kAcceptedRejections = {
    {"n_number_-01.json", "leading zeros are accepted: [-01] is [-1]"},
    {"n_number_neg_int_starting_with_zero.json", "leading zeros are accepted: [-012] is [-12]"},
    {"n_number_with_leading_zero.json", "leading zeros are accepted: [012] is [12]"},
};

// Rejected cases that end in the stack-overflow error rather than 1132: their nesting
// is deeper than the stack allows, and the stack check comes first.
const std::set<std::string> kTooDeep = {
    "n_structure_100000_opening_arrays.json",
    "n_structure_open_array_object.json",
};

// The cases a reader may take either way, as this one takes them.
const std::map<std::string, bool> kImplementationDefined = {
    {"i_number_double_huge_neg_exp.json", true},
    {"i_number_huge_exp.json", true},
    {"i_number_neg_int_huge_exp.json", true},
    {"i_number_pos_double_huge_exp.json", true},
    {"i_number_real_neg_overflow.json", true},
    {"i_number_real_pos_overflow.json", true},
    {"i_number_real_underflow.json", true},
    {"i_number_too_big_neg_int.json", true},
    {"i_number_too_big_pos_int.json", true},
    {"i_number_very_big_negative_int.json", true},
    {"i_object_key_lone_2nd_surrogate.json", true},
    {"i_string_1st_surrogate_but_2nd_missing.json", true},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", true},
    {"i_string_UTF-16LE_with_BOM.json", false},
    {"i_string_UTF-8_invalid_sequence.json", true},
    {"i_string_UTF8_surrogate_U+D800.json", true},
    {"i_string_incomplete_surrogate_and_escape_valid.json", true},
    {"i_string_incomplete_surrogate_pair.json", true},
    {"i_string_incomplete_surrogates_escape_valid.json", true},
    {"i_string_invalid_lonely_surrogate.json", true},
    {"i_string_invalid_surrogate.json", true},
    {"i_string_invalid_utf-8.json", true},
    {"i_string_inverted_surrogates_U+1D11E.json", true},
    {"i_string_iso_latin_1.json", true},
    {"i_string_lone_second_surrogate.json", true},
    {"i_string_lone_utf8_continuation_byte.json", true},
    {"i_string_not_in_unicode_range.json", true},
    {"i_string_overlong_sequence_2_bytes.json", true},
    {"i_string_overlong_sequence_6_bytes.json", true},
    {"i_string_overlong_sequence_6_bytes_null.json", true},
    {"i_string_truncated-utf-8.json", true},
    {"i_string_utf16BE_no_BOM.json", false},
    {"i_string_utf16LE_no_BOM.json", false},
    {"i_structure_500_nested_arrays.json", true},
    {"i_structure_UTF-8_BOM_empty_object.json", false},
};

TEST_F(JSONTest, TheSuitesCasesParseOrFailAsTheLanguageSays) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed";
    const std::vector<SuiteCase> cases = suiteCases();
    if (cases.empty())
        GTEST_SKIP() << "the JSON test suite package is not installed (scripts/install-deps.sh)";
    int seen[3] = {};
    for (const SuiteCase& entry : cases) {
        // Under the stress configuration every allocation of the nesting that overflows
        // the stack scans that whole stack again: the plain run covers those cases.
        if (core->gc->isGreedy() && kTooDeep.count(entry.name)) continue;
        const Outcome outcome = tryParse(units(entry.input));
        const char kind = entry.name[0];
        if (kind == 'y') {
            ++seen[0];
            EXPECT_FALSE(outcome.threw) << entry.name << " failed with " << outcome.error.errorId;
        } else if (kind == 'n') {
            ++seen[1];
            if (kAcceptedRejections.count(entry.name)) {
                EXPECT_FALSE(outcome.threw) << entry.name << ": " << kAcceptedRejections.at(entry.name);
            } else if (kTooDeep.count(entry.name)) {
                EXPECT_EQ(outcome.error.errorId, ErrorId::StackOverflow) << entry.name;
            } else {
                EXPECT_TRUE(outcome.threw) << entry.name << " parsed";
                if (outcome.threw) {
                    EXPECT_EQ(outcome.error.errorId, ErrorId::JsonInvalidParseInput) << entry.name;
                    EXPECT_EQ(outcome.error.classId, Toplevel::kSyntaxErrorClass) << entry.name;
                }
            }
        } else {
            ++seen[2];
            const auto expected = kImplementationDefined.find(entry.name);
            ASSERT_NE(expected, kImplementationDefined.end()) << entry.name << " has no decision";
            EXPECT_EQ(!outcome.threw, expected->second) << entry.name;
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// Every accepted case written and read again gives the same value, and writing that
// gives a text of the same length (its members may come in another order).
TEST_F(JSONTest, TheSuitesAcceptedCasesSurviveAWriteAndARead) {
    if (!nodeIsInstalled()) GTEST_SKIP() << "node is not installed";
    const std::vector<SuiteCase> cases = suiteCases();
    if (cases.empty())
        GTEST_SKIP() << "the JSON test suite package is not installed (scripts/install-deps.sh)";
    for (const SuiteCase& entry : cases) {
        if (entry.name[0] != 'y') continue;
        const Atom first = parse(units(entry.input));
        const Atom text = stringify(first);
        const Outcome again = tryParse(text);
        ASSERT_FALSE(again.threw) << entry.name << " wrote " << textOf(text);
        // Negative zero is written as 0.
        EXPECT_EQ(shape(again.value), withoutNegativeZero(shape(first))) << entry.name;
        EXPECT_EQ(unitsOf(stringify(again.value)).size(), unitsOf(text).size()) << entry.name;
    }
}

// ----- the writer

TEST_F(JSONTest, CompactAndIndentedOutputPlaceTheirSeparators) {
    // Objects of one member each, so that the order of members does not matter.
    const Atom value = parse("{\"a\":[1,{\"b\":[true,\"x\"]},{},[]]}");
    EXPECT_EQ(stringifyText(value), "{\"a\":[1,{\"b\":[true,\"x\"]},{},[]]}");
    EXPECT_EQ(stringifyText(value, kNullObjectAtom, text("  ")),
              "{\n  \"a\": [\n    1,\n    {\n      \"b\": [\n        true,\n        \"x\"\n      ]\n    },\n"
              "    {},\n    []\n  ]\n}");
    EXPECT_EQ(stringifyText(parse("{\"a\":1,\"b\":2}"), newArray({text("a"), text("b")}), text("--")),
              "{\n--\"a\": 1,\n--\"b\": 2\n}");
}

TEST_F(JSONTest, ValuesThatWriteNothing) {
    const Atom function = get(json, "parse");
    EXPECT_EQ(stringifyText(function), "<null>");
    const Atom object = newObject();
    set(object, "u", kUndefinedAtom);
    set(object, "f", function);
    EXPECT_EQ(stringifyText(object), "{}");
    EXPECT_EQ(stringifyText(object, kNullObjectAtom, number(2)), "{}");
    const Atom array = newArray({kUndefinedAtom, function});
    EXPECT_EQ(stringifyText(array), "[null,null]");
    // An Object parameter takes undefined as null, so the script call writes null.
    EXPECT_EQ(stringifyText(kUndefinedAtom), "null");
}

TEST_F(JSONTest, NumbersStringsAndEscapes) {
    struct Case {
        Atom value;
        const char* written;
    };
    for (auto [value, written] : {
             Case{number(NAN), "null"},
             {number(INFINITY), "null"},
             {number(-INFINITY), "null"},
             {number(-0.0), "0"},
             {number(0.1), "0.1"},
             {number(1e21), "1e+21"},
             {number(-5), "-5"},
             {number(0), "0"},
             {number(4294967296.0), "4294967296"},
             {number(123456789012345.0), "123456789012345"},
             {number(9007199254740991.0), "9007199254740991"},
             {number(-9007199254740991.0), "-9007199254740991"},
             // Integral doubles on both sides of 2^53, where digits stop being exact.
             {number(9007199254740992.0), "9007199254740992"},
             {number(-9007199254740992.0), "-9007199254740992"},
             {number(9007199254740994.0), "9007199254740994"},
             {number(1152921504606846976.0), "1152921504606847000"},
             {number(1e20), "100000000000000000000"},
             {number(-1e21), "-1e+21"},
             {number(-2147483649.0), "-2147483649"},
             {number(4503599627370495.5), "4503599627370495.5"},
             {number(-0.5), "-0.5"},
             {text("a/b"), "\"a/b\""},
             {units(u"\x1f\x0b\"\\\b\f\n\r\t"), "\"\\u001f\\u000b\\\"\\\\\\b\\f\\n\\r\\t\""},
             {kTrueAtom, "true"},
             {kNullObjectAtom, "null"},
         })
        EXPECT_EQ(stringifyText(value), written);
    // Non-ASCII text is written as itself; a lone surrogate as U+FFFD.
    EXPECT_EQ(unitsOf(stringify(units(u"\u00e9\u4e2d\U0001F600"))), u"\"\u00e9\u4e2d\U0001F600\"");
    EXPECT_EQ(unitsOf(stringify(units(u"a\xd800"))), u"\"a\xfffd\"");
}

// Runs that need no escape are copied whole, a word at a time in 8-bit strings: a unit
// of every kind after a run of each length around the word size, and before a run,
// is written as one unit at a time would be, in strings of either width.
TEST_F(JSONTest, StringsWriteEachUnitAsItselfOrItsEscapeWhereverItFalls) {
    const std::u16string pieces[] = {u"",           u"\"",     u"\\",     u"\n",          u"\x01", u"\x1f",
                                     u"\x7f",       u"\x80",   u"\u00e9", u"\u00ff",      u"/",    u"\u20ac",
                                     u"\U0001F600", u"\xd800", u"\xdc00", u"\"\\\t\u00e9"};
    const auto written = [](const std::u16string& text) {
        std::u16string out = u"\"";
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i];
            const bool paired = unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() &&
                                text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
            static const char16_t kHex[] = u"0123456789abcdef";
            switch (unit) {
                case '"':
                    out += u"\\\"";
                    break;
                case '\\':
                    out += u"\\\\";
                    break;
                case '\b':
                    out += u"\\b";
                    break;
                case '\t':
                    out += u"\\t";
                    break;
                case '\n':
                    out += u"\\n";
                    break;
                case '\f':
                    out += u"\\f";
                    break;
                case '\r':
                    out += u"\\r";
                    break;
                default:
                    if (unit < 0x20) {
                        out += u"\\u00";
                        out += kHex[unit >> 4];
                        out += kHex[unit & 15];
                    } else if (paired) {
                        out += unit;
                        out += text[++i];
                    } else if (unit >= 0xD800 && unit < 0xE000) {
                        out += u'\xfffd';
                    } else {
                        out += unit;
                    }
            }
        }
        return out + u"\"";
    };
    for (int before : {0, 1, 7, 8, 9, 16, 17}) {
        for (const std::u16string& piece : pieces) {
            for (int after : {0, 3, 8, 13}) {
                std::u16string text;
                for (int i = 0; i < before; ++i) text += char16_t('a' + i % 26);
                text += piece;
                for (int i = 0; i < after; ++i) text += char16_t(i % 3 ? ' ' + i : '0' + i % 10);
                bool narrow = true;
                for (char16_t unit : text) narrow = narrow && unit < 0x100;
                const std::u16string expected = written(text);
                if (narrow) {
                    const std::string bytes(text.begin(), text.end());
                    String* latin1 = core->newStringLatin1(bytes.data(), int32_t(bytes.size()));
                    ASSERT_TRUE(latin1->is8Bit());
                    EXPECT_TRUE(unitsOf(stringify(keep(stringToAtom(latin1)))) == expected) << bytes;
                    // Once a wider unit has made the text 16-bit.
                    EXPECT_TRUE(unitsOf(stringify(newArray({units(u"\u20ac"), stringToAtom(latin1)}))) ==
                                u"[\"\u20ac\"," + expected + u"]")
                        << bytes;
                }
                String* wide = String::createUTF16(core, text.data(), int32_t(text.size()), String::k16Bit,
                                                   false, false);
                ASSERT_FALSE(wide->is8Bit() && !text.empty());
                EXPECT_TRUE(unitsOf(stringify(keep(stringToAtom(wide)))) == expected)
                    << before << " " << after;
                EXPECT_TRUE(unitsOf(stringify(newArray({units(u"\u20ac"), stringToAtom(wide)}))) ==
                            u"[\"\u20ac\"," + expected + u"]")
                    << before << " " << after;
            }
        }
    }
}

// The text is made in the narrowest width that holds it, and a seven-bit text knows it,
// whether the wider unit comes first, after many blocks of narrower ones, or never.
TEST_F(JSONTest, TheTextIsInItsNarrowestWidthWhereverItsWidestUnitFalls) {
    for (size_t before : {size_t(0), size_t(5), size_t(4090), size_t(20000)}) {
        for (const char16_t* last : {u"", u"/", u"\u00e9", u"\u20ac", u"\U0001F600", u"\xd800"}) {
            std::u16string text = u"[\"" + std::u16string(before, u'x') + u"\",\"" + last + u"\",\"tail\"]";
            const Atom written = stringify(parse(units(text)));
            std::u16string expected = text;
            if (const size_t lone = expected.find(u'\xd800'); lone != std::u16string::npos)
                expected[lone] = 0xFFFD;
            EXPECT_TRUE(unitsOf(written) == expected) << before;
            char16_t widest = 0;
            for (char16_t unit : expected) widest = std::max(widest, unit);
            String* string = atomString(written);
            EXPECT_EQ(string->is8Bit(), widest < 0x100) << before;
            EXPECT_EQ(string->isSevenBit(), widest < 0x80) << before;
        }
    }
}

// A plain Object's members are written in the order its enumeration gives them, skipping
// the names it does not enumerate and those of its prototype; an Array's hole reads
// through to the prototype as any element read does.
TEST_F(JSONTest, MembersAndElementsAreWhatTheirReadsGive) {
    const Atom prototype = newObject();
    set(prototype, "inherited", number(1));
    const Atom object = newObject();
    atomObject(object)->setDelegate(atomObject(prototype));
    for (int i = 0; i < 40; ++i) set(object, ("k" + std::to_string(i * 7 % 40)).c_str(), number(i));
    for (uint32_t index : {7u, 0u, 300u}) atomObject(object)->setUintProperty(index, number(index));
    set(object, "hidden", number(-1));
    atomObject(object)->setAtomPropertyIsEnumerable(text("hidden"), false);
    atomObject(object)->deleteAtomProperty(text("k3"));
    std::string expected = "{";
    ScriptObject* enumerated = atomObject(object);
    for (int index = enumerated->nextNameIndex(0); index > 0; index = enumerated->nextNameIndex(index)) {
        const Atom name = enumerated->nextName(index);
        if (isStringAtom(name) && !enumerated->getAtomPropertyIsEnumerable(name)) continue;
        const std::string key = isStringAtom(name) ? textOf(name) : std::to_string(atomInteger(name));
        expected += (expected.size() > 1 ? ",\"" : "\"") + key +
                    "\":" + textOf(stringify(enumerated->nextValue(index)));
    }
    expected += "}";
    EXPECT_EQ(stringifyText(object), expected);
    EXPECT_EQ(expected.find("hidden"), std::string::npos);
    EXPECT_EQ(expected.find("inherited"), std::string::npos);
    EXPECT_EQ(expected.find("\"k3\""), std::string::npos);

    const Atom arrayProto = get(classById(Toplevel::kArrayClass)->toAtom(), "prototype");
    atomObject(arrayProto)->setUintProperty(1, text("from the prototype"));
    const Atom holes = newArray({number(0)});
    atomObject(holes)->setUintProperty(2, kNullObjectAtom);
    EXPECT_EQ(stringifyText(holes), "[0,\"from the prototype\",null]");
    atomObject(arrayProto)->delUintProperty(1);
    EXPECT_EQ(stringifyText(holes), "[0,null,null]");
}

TEST_F(JSONTest, ACycleRaises1129AndASharedObjectIsWrittenTwice) {
    const Atom inner = newObject();
    const Atom object = newObject();
    set(object, "list", newArray({inner, inner}));
    EXPECT_EQ(stringifyText(object), "{\"list\":[{},{}]}");

    set(inner, "back", object);
    Raised error = raised([&] { stringify(object); });
    EXPECT_EQ(error.errorId, ErrorId::JsonCyclicStructure);
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);

    const Atom array = newArray();
    atomObject(array)->setUintProperty(0, array);
    error = raised([&] { stringify(array); });
    EXPECT_EQ(error.errorId, ErrorId::JsonCyclicStructure);

    // Arrays nested 60 deep, the innermost holding a shared object twice and then one of
    // its outer arrays: the first levels are checked apart from the deeper ones.
    for (uint32_t back : {0u, 5u, 31u, 32u, 33u, 59u}) {
        std::vector<Atom> nested{newArray()};
        for (int depth = 1; depth < 60; ++depth) {
            nested.push_back(newArray());
            atomObject(nested[depth - 1])->setUintProperty(0, nested.back());
        }
        const Atom shared = newObject();
        ScriptObject* innermost = atomObject(nested.back());
        innermost->setUintProperty(0, shared);
        innermost->setUintProperty(1, shared);
        EXPECT_EQ(stringifyText(nested[0]), std::string(59, '[') + "[{},{}]" + std::string(59, ']'));
        innermost->setUintProperty(2, nested[back]);
        EXPECT_EQ(raised([&] { stringify(nested[0]); }).errorId, ErrorId::JsonCyclicStructure) << back;
    }
}

TEST_F(JSONTest, ToJSONOnPrimitivesPrototypesIsHonoured) {
    const Atom booleanProto = atomObject(get(definition("Boolean"), "prototype"))->toAtom();
    const Atom stringProto = atomObject(get(definition("String"), "prototype"))->toAtom();
    // JSON.stringify as toJSON answers the quoted key the stringifier passes it.
    set(booleanProto, "toJSON", get(json, "stringify"));
    const Atom object = newObject();
    set(object, "flag", kTrueAtom);
    // stringify(key) as toJSON of true gives the quoted key.
    EXPECT_EQ(stringifyText(object), "{\"flag\":\"\\\"flag\\\"\"}");
    atomObject(booleanProto)->deleteAtomProperty(text("toJSON"));
    // JSON.parse as toJSON of a string reads its key "0" as the number 0.
    set(stringProto, "toJSON", get(json, "parse"));
    EXPECT_EQ(stringifyText(newArray({text("s")})), "[0]");
    atomObject(stringProto)->deleteAtomProperty(text("toJSON"));
    // A toJSON that is not a function leaves the value as it is.
    const Atom plain = newObject();
    set(plain, "toJSON", number(3));
    EXPECT_EQ(stringifyText(plain), "{\"toJSON\":3}");
}

// The writer skips the lookup for kinds of value found without toJSON; a later value with
// its own toJSON, one whose prototype has it, and a primitive of another kind still have it
// called. JSON.stringify as toJSON answers the quoted key.
TEST_F(JSONTest, ToJSONIsFoundAfterValuesOfOtherKindsWithoutIt) {
    const Atom toJSON = get(json, "stringify");
    const Atom own = newObject();
    set(own, "toJSON", toJSON);
    const Atom prototype = newObject();
    set(prototype, "toJSON", toJSON);
    const Atom inheriting = newObject();
    atomObject(inheriting)->setDelegate(atomObject(prototype));
    const Atom booleanProto = atomObject(get(definition("Boolean"), "prototype"))->toAtom();
    struct Case {
        const char* what;
        Atom value;
        const char* text;
    };
    const Case cases[] = {
        {"its own", newArray({newObject(), number(1), own}), R"([{},1,"\"2\""])"},
        {"its prototype's", newArray({newObject(), newObject(), inheriting}), R"([{},{},"\"2\""])"},
        {"a nested one's", newArray({newArray({newObject()}), newArray({own})}), R"([[{}],["\"0\""]])"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringifyText(c.value), c.text) << c.what;
    set(booleanProto, "toJSON", toJSON);
    EXPECT_EQ(stringifyText(newArray({newObject(), text("s"), number(1), kTrueAtom})),
              R"([{},"s",1,"\"3\""])");
    atomObject(booleanProto)->deleteAtomProperty(text("toJSON"));
}

TEST_F(JSONTest, ADictionaryIsWrittenAsItsClassName) {
    const Atom object = newObject();
    set(object, "d", construct(definition("Dictionary", "vantor.utils")));
    EXPECT_EQ(stringifyText(object), "{\"d\":\"Dictionary\"}");
}

TEST_F(JSONTest, VectorsAreWrittenAsArrays) {
    const Atom ints =
        construct(classById(abcblock::Builtin::AS3_vec_Vector_int::classIndex)->toAtom(), {number(3)});
    atomObject(ints)->setUintProperty(1, number(-4));
    EXPECT_EQ(stringifyText(ints), "[0,-4,0]");
    const Atom numbers =
        construct(classById(abcblock::Builtin::AS3_vec_Vector_double::classIndex)->toAtom(), {number(2)});
    atomObject(numbers)->setUintProperty(0, number(NAN));
    atomObject(numbers)->setUintProperty(1, number(0.5));
    EXPECT_EQ(stringifyText(numbers, kNullObjectAtom, number(1)), "[\n null,\n 0.5\n]");
}

TEST_F(JSONTest, APropertyListChoosesAndOrdersTheMembers) {
    const Atom object = parse("{\"a\":1,\"b\":2,\"c\":3,\"1\":\"one\"}");
    EXPECT_EQ(stringifyText(object, newArray({text("b"), text("a")})), "{\"b\":2,\"a\":1}");
    // Numbers name their text, duplicates keep their first place, others are ignored.
    EXPECT_EQ(stringifyText(object, newArray({number(1), text("a"), number(1), kTrueAtom, newObject(),
                                              kNullObjectAtom})),
              "{\"1\":\"one\",\"a\":1}");
    const Atom nested = parse("{\"a\":{\"a\":1,\"b\":2},\"b\":3}");
    EXPECT_EQ(stringifyText(nested, newArray({text("a")})), "{\"a\":{\"a\":1}}");
}

TEST_F(JSONTest, AReplacerIsNullAFunctionOrAnArray) {
    const Atom object = parse("{\"a\":1,\"b\":[2]}");
    const Raised error = raised([&] { stringify(object, newObject()); });
    EXPECT_EQ(error.errorId, ErrorId::JsonInvalidReplacer);
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    for (Atom notReplacer : {number(1), text("a"), kTrueAtom})
        EXPECT_EQ(raised([&] { stringify(object, notReplacer); }).errorId, ErrorId::JsonInvalidReplacer);
}

TEST_F(JSONTest, TheSpaceArgumentGivesTheGap) {
    const Atom value = parse("[1]");
    struct Case {
        Atom space;
        const char* written;
    };
    for (auto [space, written] : {
             Case{number(4), "[\n    1\n]"},
             {number(20), "[\n          1\n]"},
             {number(2.9), "[\n  1\n]"},
             {number(0.5), "[1]"},
             {number(-3), "[1]"},
             {number(NAN), "[1]"},
             {text("abcdefghijkl"), "[\nabcdefghij1\n]"},
             {text("\t"), "[\n\t1\n]"},
             {kTrueAtom, "[1]"},
             {newObject(), "[1]"},
         })
        EXPECT_EQ(stringifyText(value, kNullObjectAtom, space), written);
}

}  // namespace
}  // namespace Quenvar
