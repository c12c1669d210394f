// Host names beyond ASCII in their ASCII form: the Punycode encoder against the sample
// strings of RFC 3492, the conversion's results and limits, and libidn2 as a second
// opinion on names where its rules and ours agree.
#include <gtest/gtest.h>
#include <idn2.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ios/shell/net/InternationalHostNames.h"
#include "ios/shell/net/Punycode.h"

using namespace ios;
using namespace std::literals;

namespace {

// One call's outcome. The text is kept only for a successful conversion, so a failed one compares
// as an empty string.
struct Converted {
    int32_t result;
    int32_t error;
    std::string ascii;
};

// Passes the name as pointer and length, so a NUL inside it reaches the converter. The size goes
// in as the capacity and comes back as the length written, and the text is cut by that length, not
// by a terminator. The error starts at -1, so a call that leaves it alone can be told from one
// that stores 0.
Converted convert(std::u16string_view name, int32_t capacity = 1024) {
    std::vector<char> output(size_t(capacity), 'x');
    int32_t size = capacity;
    int32_t error = -1;
    const int32_t result = idnToAscii(name.data(), int32_t(name.size()), output.data(), &size, &error);
    return {result, error, result == kIdnSuccess ? std::string(output.data(), size_t(size)) : ""};
}

// Gives distinct Han characters 37 code points apart: 0x4E00, 0x4E25, 0x4E4A and so on. The gaps
// make the encoding long for few characters, which lets a test go over a byte limit while the name
// itself stays short. At 100 characters the last is 0x5C4F, still a Han character.
std::u16string spreadHan(int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) text += char16_t(0x4E00 + i * 37);
    return text;
}

// Returns bare Punycode, without the "xn--" prefix that the host name functions add. The failure
// check is an EXPECT because gtest's ASSERT macros return from a void function, and this one
// returns a string.
std::string encode(const std::vector<int64_t>& points, size_t capacity = 256) {
    std::string output(capacity, '\0');
    size_t size = capacity;
    EXPECT_EQ(punycodeEncode(points.size(), points.data(), &size, output.data()), kPunycodeSuccess);
    // The encoder has replaced the capacity in size by the encoded length, so this drops the
    // unused zero bytes.
    output.resize(size);
    return output;
}

}  // namespace

// The encoder copies the basic code points first, in order and with their case, then a '-', then
// the digits for the rest. Sample L shows it: '3' and 'B' are copied, '-' follows, and
// "ww4c5e180e575a65lsy2b" places the six other characters. With no basic code point there is no
// '-', as in sample A. With nothing but basic ones the '-' still ends the output, so the 11
// characters of sample S become 12.
TEST(Punycode, EncodesTheSampleStringsOfItsStandard) {
    struct Case {
        const char* sample;
        std::vector<int64_t> points;
        const char* encoded;
    };
    const Case cases[] = {
        {"A Arabic (Egyptian)",
         {0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644, 0x0645, 0x0648, 0x0634,
          0x0639, 0x0631, 0x0628, 0x064A, 0x061F},
         "egbpdaj6bu4bxfgehfvwxn"},
        {"B Chinese (simplified)",
         {0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587},
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"C Chinese (traditional)",
         {0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587},
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"D Czech",
         {0x0050, 0x0072, 0x006F, 0x010D, 0x0070, 0x0072, 0x006F, 0x0073, 0x0074, 0x011B, 0x006E,
          0x0065, 0x006D, 0x006C, 0x0075, 0x0076, 0x00ED, 0x010D, 0x0065, 0x0073, 0x006B, 0x0079},
         "Proprostnemluvesky-uyb24dma41a"},
        {"E Hebrew",
         {0x05DC, 0x05DE, 0x05D4, 0x05D4, 0x05DD, 0x05E4, 0x05E9, 0x05D5, 0x05D8, 0x05DC, 0x05D0,
          0x05DE, 0x05D3, 0x05D1, 0x05E8, 0x05D9, 0x05DD, 0x05E2, 0x05D1, 0x05E8, 0x05D9, 0x05EA},
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"F Hindi (Devanagari)",
         {0x092F, 0x0939, 0x0932, 0x094B, 0x0917, 0x0939, 0x093F, 0x0928, 0x094D, 0x0926,
          0x0940, 0x0915, 0x094D, 0x092F, 0x094B, 0x0902, 0x0928, 0x0939, 0x0940, 0x0902,
          0x092C, 0x094B, 0x0932, 0x0938, 0x0915, 0x0924, 0x0947, 0x0939, 0x0948, 0x0902},
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"G Japanese (kanji and hiragana)",
         {0x306A, 0x305C, 0x307F, 0x3093, 0x306A, 0x65E5, 0x672C, 0x8A9E, 0x3092, 0x8A71, 0x3057, 0x3066,
          0x304F, 0x308C, 0x306A, 0x3044, 0x306E, 0x304B},
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"H Korean (Hangul syllables)",
         {0xC138, 0xACC4, 0xC758, 0xBAA8, 0xB4E0, 0xC0AC, 0xB78C, 0xB4E4, 0xC774, 0xD55C, 0xAD6D, 0xC5B4,
          0xB97C, 0xC774, 0xD574, 0xD55C, 0xB2E4, 0xBA74, 0xC5BC, 0xB9C8, 0xB098, 0xC88B, 0xC744, 0xAE4C},
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"I Russian (Cyrillic)",
         {0x043F, 0x043E, 0x0447, 0x0435, 0x043C, 0x0443, 0x0436, 0x0435, 0x043E, 0x043D,
          0x0438, 0x043D, 0x0435, 0x0433, 0x043E, 0x0432, 0x043E, 0x0440, 0x044F, 0x0442,
          0x043F, 0x043E, 0x0440, 0x0443, 0x0441, 0x0441, 0x043A, 0x0438},
         "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"J Spanish",
         {0x0050, 0x006F, 0x0072, 0x0071, 0x0075, 0x00E9, 0x006E, 0x006F, 0x0070, 0x0075,
          0x0065, 0x0064, 0x0065, 0x006E, 0x0073, 0x0069, 0x006D, 0x0070, 0x006C, 0x0065,
          0x006D, 0x0065, 0x006E, 0x0074, 0x0065, 0x0068, 0x0061, 0x0062, 0x006C, 0x0061,
          0x0072, 0x0065, 0x006E, 0x0045, 0x0073, 0x0070, 0x0061, 0x00F1, 0x006F, 0x006C},
         "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"K Vietnamese",
         {0x0054, 0x1EA1, 0x0069, 0x0073, 0x0061, 0x006F, 0x0068, 0x1ECD, 0x006B, 0x0068, 0x00F4,
          0x006E, 0x0067, 0x0074, 0x0068, 0x1EC3, 0x0063, 0x0068, 0x1EC9, 0x006E, 0x00F3, 0x0069,
          0x0074, 0x0069, 0x1EBF, 0x006E, 0x0067, 0x0056, 0x0069, 0x1EC7, 0x0074},
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"L 3nen B gumi",
         {0x0033, 0x5E74, 0x0042, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F},
         "3B-ww4c5e180e575a65lsy2b"},
        {"M with SUPER MONKEYS",
         {0x5B89, 0x5BA4, 0x5948, 0x7F8E, 0x6075, 0x002D, 0x0077, 0x0069, 0x0074, 0x0068, 0x002D, 0x0053,
          0x0055, 0x0050, 0x0045, 0x0052, 0x002D, 0x004D, 0x004F, 0x004E, 0x004B, 0x0045, 0x0059, 0x0053},
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"N Hello Another Way",
         {0x0048, 0x0065, 0x006C, 0x006C, 0x006F, 0x002D, 0x0041, 0x006E, 0x006F,
          0x0074, 0x0068, 0x0065, 0x0072, 0x002D, 0x0057, 0x0061, 0x0079, 0x002D,
          0x305D, 0x308C, 0x305E, 0x308C, 0x306E, 0x5834, 0x6240},
         "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"O hitotsu yane no shita 2",
         {0x3072, 0x3068, 0x3064, 0x5C4B, 0x6839, 0x306E, 0x4E0B, 0x0032},
         "2-u9tlzr9756bt3uc0v"},
        {"P Maji de Koi suru 5 byou mae",
         {0x004D, 0x0061, 0x006A, 0x0069, 0x3067, 0x004B, 0x006F, 0x0069, 0x3059, 0x308B, 0x0035, 0x79D2,
          0x524D},
         "MajiKoi5-783gue6qz075azm5e"},
        {"Q pafii de runba",
         {0x30D1, 0x30D5, 0x30A3, 0x30FC, 0x0064, 0x0065, 0x30EB, 0x30F3, 0x30D0},
         "de-jg4avhby1noc0d"},
        {"R sono supiido de", {0x305D, 0x306E, 0x30B9, 0x30D4, 0x30FC, 0x30C9, 0x3067}, "d9juau41awczczp"},
        {"S all basic",
         {0x002D, 0x003E, 0x0020, 0x0024, 0x0031, 0x002E, 0x0030, 0x0030, 0x0020, 0x003C, 0x002D},
         "-> $1.00 <--"},
    };
    // encode() returns a std::string, so this compares contents and not pointers. The sample's
    // name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(encode(c.points), c.encoded) << c.sample;
}

// "bcher-kva" takes nine bytes: five basic letters, the '-' and three digits. The digits hold
// (0xFC - 0x80) * 6 + 1 = 745, the distance to the second place of a six-letter word. A capacity
// of 9 is enough, so no terminator is counted; 8 runs out in the digits and 4 already among the
// basic letters.
TEST(Punycode, ReportsAnOutputThatDoesNotFitAndACountThatOverflows) {
    const std::vector<int64_t> bucher = {'b', 0xFC, 'c', 'h', 'e', 'r'};  // "bcher-kva"
    struct Case {
        std::vector<int64_t> points;
        size_t capacity;
        int32_t result;
    };
    // In the overflow row three characters are handled before the jump to 0xFFFFFFFF. The jump
    // then counts once for each of four possible places, about 2^34 in all, which is past 32 bits.
    // A negative code point is reported with the same result.
    const Case cases[] = {
        {bucher, 9, kPunycodeSuccess},        {bucher, 8, kPunycodeBigOutput},
        {bucher, 4, kPunycodeBigOutput},      {{0x80, 0x80, 0x80, 0xFFFFFFFF}, 256, kPunycodeOverflow},
        {{0x80, -1}, 256, kPunycodeOverflow},
    };
    for (const Case& c : cases) {
        std::string output(c.capacity, '\0');
        // Set again for each case, since the encoder uses it for both input and output.
        size_t size = c.capacity;
        EXPECT_EQ(punycodeEncode(c.points.size(), c.points.data(), &size, output.data()), c.result)
            << c.capacity;
    }
}

// Each label is converted on its own: in "bücher.example" the first changes and the second is
// copied. Empty labels, leading, inner or trailing, are no error and keep their dots.
TEST(InternationalHostNames, ConvertsLabelsAndKeepsTheirDots) {
    struct Case {
        std::u16string_view name;
        const char* ascii;
    };
    // Composition comes before encoding. The letters 1112, 1161 and 11AB have the indexes 18, 0
    // and 4, so they join as 0xAC00 + (18 * 21 + 0) * 28 + 4 = 0xD55C, one syllable, and "6q8b"
    // encodes that single character. A label whose characters all map to ASCII, such as the
    // full-width one, gets no prefix.
    const Case cases[] = {
        {u"www.example.com", "www.example.com"},
        {u"a..b", "a..b"},
        {u"host.", "host."},
        {u".lead", ".lead"},
        {u"UPPER.Case", "UPPER.Case"},  // an ASCII label is taken as it is
        {u"bücher.example", "xn--bcher-kva.example"},
        // Case folding beyond A-Z: a capital U with diaeresis is the small one.
        {u"Bücher.example", "xn--bcher-kva.example"},
        {u"BÜCHER", "xn--bcher-kva"},
        {u"ΕΛΛΗΝΙΚΆ", "xn--hxargifdar"},
        {u"РОССИЯ", "xn--h1alffa9f"},
        // The other full stops separate labels; the output's separator is '.'.
        {u"bücher\u3002example\uFF0Ede\uFF61", "xn--bcher-kva.example.de."},
        // Compatibility forms: full-width letters, a ligature, a decomposed vowel.
        {u"\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25.com", "example.com"},
        {u"\uFB01le", "file"},
        {u"u\u0308ber", "xn--ber-goa"},
        // Hangul syllables, and the same syllable spelt as its conjoining letters.
        {u"한국어", "xn--3e0bk47br7k"},
        {u"\u1112\u1161\u11AB", "xn--6q8b"},
        // What maps to nothing goes: a soft hyphen, a zero-width joiner.
        {u"bü\u00ADch\u200Der", "xn--bcher-kva"},
        {u"\u05D0\u05D1\u05D2", "xn--4dbcd"},
        {u"\u05D0"
         u"12\u05D1",
         "xn--12-uldg"},
        {u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", "xn--mgbcd4a2b0d2b"},
    };
    // A failed conversion leaves the text empty, so both checks fail; the detail printed by the
    // first gives the cause.
    for (const Case& c : cases) {
        const Converted converted = convert(c.name);
        EXPECT_EQ(converted.result, kIdnSuccess) << c.ascii << " detail " << converted.error;
        EXPECT_EQ(converted.ascii, c.ascii);
    }
}

// idnToAscii returns the same kIdnFailed for every row here and gives the reason through its error
// argument, so the detail is what tells the rules apart.
TEST(InternationalHostNames, AFailedConversionGivesItsDetail) {
    // One character over the 63 that a label may have.
    const std::u16string longLabel(64, u'a');
    struct Case {
        // An owning string, because two rows hold a NUL. Their s suffix keeps the literal's full
        // length; without it the string would end before the NUL and the row would test another
        // name.
        std::u16string name;
        int32_t detail;
    };
    // The "xn--" rows show that a label with the prefix, in either case, is refused when it also
    // holds a character beyond ASCII.
    const Case cases[] = {
        {u"host-.example", kIdnHyphenAtEnd},
        {u"-host", kIdnHyphenAtEnd},
        {u"bücher-", kIdnHyphenAtEnd},
        {longLabel + u".com", kIdnLabelLength},
        {u"my_host", kIdnNotHostCharacter},
        {u"a b", kIdnNotHostCharacter},
        {u"a\0b"s, kIdnNotHostCharacter},
        {u"xn--ü", kIdnAlreadyEncoded},
        {u"XN--Ü", kIdnAlreadyEncoded},
        {u"\u00AD", kIdnMappedToNothing},
        {u"\u00AD\u200B\uFEFF", kIdnMappedToNothing},
        {u"ü\0"s, kIdnNulInLabel},
        {u"ü\u0085", kIdnProhibitedCharacter},
        {u"ü\xD800", kIdnUnpairedSurrogate},
        {u"\xDC00ü", kIdnUnpairedSurrogate},
        {u"ü\xD800\xD800", kIdnUnpairedSurrogate},
        // A label with a right-to-left letter begins and ends with one and holds no
        // left-to-right letter, Latin or other.
        {u"\u05D0a", kIdnRightToLeftEnds},
        {u"1\u05D0", kIdnRightToLeftEnds},
        {u"\u05D0a\u05D1", kIdnRightToLeftHasL},
        {u"\u05D0\u00E9\u05D1", kIdnRightToLeftHasL},
        {u"\u05D0\u0939\u05D1", kIdnRightToLeftHasL},
        // An encoding over 63 bytes, and one that does not fit the label's buffer.
        {spreadHan(30), kIdnLabelLength},
        {spreadHan(100), kIdnBadArguments},
        // The whole name is bounded: 1025 code units, or an output over 1024 bytes.
        {std::u16string(1025, u'a'), kIdnTooLong},
        {[] {
             // 24 labels of 20 characters and a dot are 504 code units, well within the limit on
             // the input. Each label also converts by itself, so it is the total output that goes
             // over.
             std::u16string name;
             for (int i = 0; i < 24; ++i) name += spreadHan(20) + u".";
             return name;
         }(),
         kIdnTooLong},
    };
    for (const Case& c : cases) {
        const Converted converted = convert(c.name);
        EXPECT_EQ(converted.result, kIdnFailed) << c.detail;
        EXPECT_EQ(converted.error, c.detail) << converted.result;
    }
    // The accepted side of the limits: labels of exactly 63 characters, and 20 spread Han
    // characters where 30 are too many.
    const std::u16string label(63, u'a');
    EXPECT_EQ(convert(label + u"." + label).ascii, std::string(63, 'a') + "." + std::string(63, 'a'));
    EXPECT_EQ(convert(spreadHan(20)).result, kIdnSuccess);
}

// Each call spoils one argument and leaves the others valid, so a refusal can only come from that
// one.
TEST(InternationalHostNames, RefusesBadArgumentsBeforeWritingAByte) {
    const std::u16string_view name = u"bücher";
    std::vector<char> output(1024, 'x');
    // The 7 here and the 'x' in the buffer are marks: if both are still there after the refused
    // calls, nothing was written.
    int32_t size = 1024, error = 7;
    EXPECT_EQ(idnToAscii(nullptr, 6, output.data(), &size, &error), kIdnBadArguments);
    EXPECT_EQ(idnToAscii(name.data(), 0, output.data(), &size, &error), kIdnBadArguments);
    EXPECT_EQ(idnToAscii(name.data(), 6, nullptr, &size, &error), kIdnBadArguments);
    EXPECT_EQ(idnToAscii(name.data(), 6, output.data(), nullptr, &error), kIdnBadArguments);
    EXPECT_EQ(idnToAscii(name.data(), 6, output.data(), &size, nullptr), kIdnBadArguments);
    // One below the smallest capacity that the argument check lets through.
    size = 255;
    EXPECT_EQ(idnToAscii(name.data(), 6, output.data(), &size, &error), kIdnBadArguments);
    EXPECT_EQ(output[0], 'x');
    EXPECT_EQ(error, 7);

    // A capacity of 256 passes the first check but not the whole name's.
    const Converted small = convert(u"example", 256);
    // This refusal comes from the conversion and not from the argument check, so the result is
    // kIdnFailed and the reason is in the detail. The name's seven letters would fit in 256 bytes;
    // the capacity itself is what is refused.
    EXPECT_EQ(small.result, kIdnFailed);
    EXPECT_EQ(small.error, kIdnTooLong);

    // The output is zeroed over its whole capacity and NUL-terminated.
    size = 1024;
    EXPECT_EQ(idnToAscii(name.data(), 6, output.data(), &size, &error), kIdnSuccess);
    // Four bytes of "xn--" and nine of "bcher-kva"; the terminator is not counted.
    EXPECT_EQ(size, 13);
    // Built from the pointer alone, so it depends on the terminator, unlike the text in convert().
    EXPECT_EQ(std::string(output.data()), "xn--bcher-kva");
    EXPECT_EQ(error, 0);
    // This byte held 'x' before the call, which shows the zeroing reaches the end of the buffer.
    EXPECT_EQ(output[1023], '\0');

    // labelToAscii and domainToAscii return the detail itself, where idnToAscii passes it through
    // an argument. A label buffer of 255 bytes is refused before the label's length matters. With
    // 256 bytes, 129 code units are refused as kIdnTooLong, while 64 letters in the table above
    // gave kIdnLabelLength.
    char label[256];
    int32_t labelSize = 255;
    EXPECT_EQ(labelToAscii(name.data(), 6, label, &labelSize), kIdnTooLong);
    labelSize = 256;
    const std::u16string longLabel(129, u'a');
    EXPECT_EQ(labelToAscii(longLabel.data(), 129, label, &labelSize), kIdnTooLong);
    // One byte short of the 1024 that convert() passes by default.
    int32_t nameSize = 1023;
    EXPECT_EQ(domainToAscii(name.data(), 6, output.data(), &nameSize), kIdnTooLong);
}

// libidn2 maps and checks by later rules than ours; on these names both give one answer.
TEST(InternationalHostNames, AgreesWithLibidn2WhereTheRulesAgree) {
    // A name belongs here only if both sets of rules map it alike. The letter ß does not qualify
    // without care: nontransitional processing keeps it, while older rules fold it to "ss".
    const std::u16string_view names[] = {
        u"bücher.example",
        u"Bücher.example",
        u"MÜNCHEN.de",
        u"u\u0308ber.de",
        u"www.münchen.de",
        u"한국어.kr",
        u"\u1112\u1161\u11AB.kr",
        u"日本語。jp",
        u"ελληνικά.gr",
        u"ΕΛΛΗΝΙΚΆ.gr",
        u"россия.рф",
        u"РОССИЯ.рф",
        u"\u05D0\u05D1\u05D2.il",
        u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629.eg",
        u"\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\uFF0Ecom",
        u"\uFB01le.example",
        u"bü\u00ADcher.example",
        u"café.fr",
        u"ÇA.fr",
        u"tiếng-việt.vn",
    };
    // libidn2's lookup takes UTF-8, so each name is re-encoded from UTF-16 first.
    for (std::u16string_view name : names) {
        std::string utf8;
        for (size_t i = 0; i < name.size(); ++i) {
            uint32_t c = name[i];
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. The length test keeps a high surrogate at the end from
            // reading past the name.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size())
                c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
            if (c < 0x80) {
                utf8 += char(c);
            } else if (c < 0x800) {
                // The shift binds tighter than the '|'. For ü, 0xFC, the two bytes are 0xC0 | 3 =
                // 0xC3 and 0x80 | 0x3C = 0xBC.
                utf8 += char(0xC0 | c >> 6);
                utf8 += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                // 日, 0x65E5, becomes E6 97 A5.
                utf8 += char(0xE0 | c >> 12);
                utf8 += char(0x80 | ((c >> 6) & 0x3F));
                utf8 += char(0x80 | (c & 0x3F));
            } else {
                utf8 += char(0xF0 | c >> 18);
                utf8 += char(0x80 | ((c >> 12) & 0x3F));
                utf8 += char(0x80 | ((c >> 6) & 0x3F));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        // libidn2 allocates the result, so it goes back through idn2_free and not through delete.
        uint8_t* expected = nullptr;
        // An ASSERT, because after a failure there may be no string to compare with.
        // IDN2_NFC_INPUT has the library compose its input, which the name with a separate U+0308
        // needs.
        ASSERT_EQ(idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.c_str()), &expected,
                                 IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL),
                  IDN2_OK)
            << utf8;
        const Converted converted = convert(name);
        EXPECT_EQ(converted.result, kIdnSuccess) << utf8 << " detail " << converted.error;
        EXPECT_EQ(converted.ascii, reinterpret_cast<const char*>(expected)) << utf8;
        // The checks above are EXPECTs and do not leave the loop, so the string is released even
        // when they fail.
        idn2_free(expected);
    }
}
