#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/QuietDebugger.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/core/String.h"

namespace Quenvar {

namespace {

// A host core that answers chosen ids with templates of its own and leaves the rest
// to the core, the way a player puts its own table in front of the VM's.
class HostCore : public AvmCore {
public:
    explicit HostCore(Zunder::GC* gc) : AvmCore(gc, 0) {}

    String* getErrorMessage(int32_t errorId) override {
        if (errorId == kNullTemplateId) return nullptr;
        auto found = templates.find(errorId);
        if (found != templates.end()) return newStringUTF8FromCString(found->second.c_str());
        return AvmCore::getErrorMessage(errorId);
    }
    int32_t determineLanguage() override {
        ++languageQuestions;
        if (chosenLanguage) return *chosenLanguage;
        return AvmCore::determineLanguage();
    }
    String* numbered(int32_t errorId, String* text) { return numberedErrorMessage(errorId, text); }

    static constexpr int32_t kNullTemplateId = 9999;
    std::map<int32_t, std::string> templates;
    const int32_t* chosenLanguage = nullptr;
    int languageQuestions = 0;
};

}  // namespace

class ErrorMessageTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        delete core;
        host = new HostCore(gc);
        core = host;
    }
    void TearDown() override {
        host->debugger = nullptr;
        CoreTest::TearDown();
    }
    void attachDebugger() { host->debugger = testsupport::quietDebugger(host); }
    static std::string utf8Of(const String* string) {
        std::string text;
        for (char16_t unit : textOf(string)) {
            EXPECT_LT(unit, 0x80) << "the expectations here are ASCII";
            text += char(unit);
        }
        return text;
    }
    std::string message(int32_t errorId) { return utf8Of(host->getErrorMessage(errorId)); }

    HostCore* host = nullptr;
};

TEST_F(ErrorMessageTest, WithoutADebuggerAMessageIsOnlyTheNumber) {
    for (int32_t id : {1000, 1009, 1034, 1036, 3735, 0, -5})
        EXPECT_EQ(message(id), "Error #" + std::to_string(id)) << id;
    // Not even the language is asked for.
    EXPECT_EQ(host->languageQuestions, 0);
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(1034, latin1("x"), latin1("y"))), "Error #1034");
}

TEST_F(ErrorMessageTest, WithADebuggerTheTemplateFollowsTheNumber) {
    attachDebugger();
    struct Case {
        int32_t id;
        const char* expected;
    };
    const Case cases[] = {
        {1009, "Error #1009: Cannot access a property or method of a null object reference."},
        {1034, "Error #1034: Type Coercion failed: cannot convert %1 to %2."},
        {1000, "Error #1000: The system is out of memory."},
        {1083, "Error #1083: The prefix \"%1\" for element \"%2\" is not bound."},
        {1513, "Error #1513: Worker has terminated."},
        {3735, "Error #3735: This API cannot accept shared ByteArrays."},
        // Ids the table skips, and ids below and above all of it.
        {1036, "Error #1036"},
        {1048, "Error #1048"},
        {1055, "Error #1055"},
        {999, "Error #999"},
        {3739, "Error #3739"},
        {-1, "Error #-1"},
    };
    for (const Case& k : cases) EXPECT_EQ(message(k.id), k.expected) << k.id;
}

TEST_F(ErrorMessageTest, EveryIdOfTheTableFindsItsOwnText) {
    attachDebugger();
    const ErrorTextEntry* entries = ErrorMessageTable::entries();
    const char* const* texts = ErrorMessageTable::textsOf(0);
    for (int32_t i = 0; i < ErrorMessageTable::kMessageCount; ++i) {
        const std::string expected =
            "Error #" + std::to_string(entries[i].id) + ": " + texts[entries[i].textIndex];
        EXPECT_EQ(message(entries[i].id), expected);
    }
}

// Names easy to pair with the wrong number: two kinds of "not a function", two null
// errors, and the two rows that share one text.
TEST_F(ErrorMessageTest, ANameRaisesTheRowItIsDeclaredIn) {
    attachDebugger();
    struct Case {
        int32_t id;
        const char* expected;
    };
    const Case cases[] = {
        {ErrorId::NotAFunction, "Error #1006: %1 is not a function."},
        {ErrorId::MathIsNotAFunction, "Error #1075: Math is not a function."},
        {ErrorId::NullObjectReference,
         "Error #1009: Cannot access a property or method of a null object reference."},
        {ErrorId::NullPointer, "Error #2007: Parameter %1 must be non-null."},
        {ErrorId::PropertyNotFound,
         "Error #1069: Property %1 not found on %2 and there is no default value."},
        {ErrorId::PropertyNotFoundInNamespaceSet,
         "Error #1081: Property %1 not found on %2 and there is no default value."},
        {ErrorId::CorruptAbc, "Error #1107: The ABC data is corrupt, attempt to read out of bounds."},
    };
    for (const Case& k : cases) EXPECT_EQ(message(k.id), k.expected) << k.id;
}

TEST_F(ErrorMessageTest, FormattingFillsTheTableTemplate) {
    attachDebugger();
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(1034, latin1("x"), latin1("y"))),
              "Error #1034: Type Coercion failed: cannot convert x to y.");
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(1034, latin1("x"), nullptr)),
              "Error #1034: Type Coercion failed: cannot convert x to .");
    EXPECT_EQ(
        utf8Of(host->formatErrorMessageV(1063, latin1("f"), host->intToString(2), host->intToString(3))),
        "Error #1063: Argument count mismatch on f. Expected 2, got 3.");
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(1036, latin1("x"))), "Error #1036");
}

TEST_F(ErrorMessageTest, PlaceholdersOfAHostTemplate) {
    String* a = latin1("A");
    String* b = latin1("B");
    String* c = latin1("C");
    struct Case {
        const char* pattern;
        String* a1;
        String* a2;
        String* a3;
        const char* expected;
    };
    const Case cases[] = {
        {"%1 then %2 then %3", a, b, c, "A then B then C"},
        {"missing: [%1] [%2] [%3]", nullptr, b, nullptr, "missing: [] [B] []"},
        {"repeated %1%1 %2 %1", a, b, nullptr, "repeated AA B A"},
        {"out of order %3 %1 %2", a, b, c, "out of order C A B"},
        {"unused %1", a, b, c, "unused A"},
        {"other %4, %0, %x and %%1 drop", a, b, c, "other , ,  and 1 drop"},
        {"ends in %", a, nullptr, nullptr, "ends in "},
        {"", a, b, c, ""},
    };
    for (const Case& k : cases) {
        host->templates[5000] = k.pattern;
        EXPECT_EQ(utf8Of(host->formatErrorMessageV(5000, k.a1, k.a2, k.a3)), k.expected) << k.pattern;
    }
}

TEST_F(ErrorMessageTest, TextOutsideAsciiSurvivesFormatting) {
    host->templates[5001] = "\xC3\xA9t\xC3\xA9 %1 \xE2\x82\xAC";  // "été %1 €"
    String* argument = wide(u"\u4E2D\U0001F600");
    EXPECT_EQ(textOf(host->formatErrorMessageV(5001, argument)), u"\u00E9t\u00E9 \u4E2D\U0001F600 \u20AC");
}

TEST_F(ErrorMessageTest, ANullTemplateFormatsAsTheEmptyString) {
    EXPECT_EQ(host->formatErrorMessageV(HostCore::kNullTemplateId, latin1("x")), host->emptyString);
}

TEST_F(ErrorMessageTest, TheLanguageIsDecidedOnceAndDefaultsToTheFirst) {
    EXPECT_EQ(host->languageIndex, -1);
    EXPECT_EQ(host->AvmCore::determineLanguage(), 0);
    EXPECT_EQ(host->languageIndex, 0);
    EXPECT_EQ(ErrorMessageTable::languages()[0].name, std::string("en"));
    EXPECT_EQ(ErrorMessageTable::languages()[0].index, 0);
    // A language the host decided on earlier stays.
    host->languageIndex = 3;
    EXPECT_EQ(host->AvmCore::determineLanguage(), 3);
    EXPECT_EQ(host->languageIndex, 3);
}

TEST_F(ErrorMessageTest, TheTableTextComesFromTheHostsLanguage) {
    attachDebugger();
    message(1009);
    EXPECT_EQ(host->languageQuestions, 1);
    // A language the VM's table does not carry reads the first one rather than past the table.
    for (int32_t language : {1, 7, -3}) {
        host->chosenLanguage = &language;
        EXPECT_EQ(message(1009),
                  "Error #1009: Cannot access a property or method of a null object reference.")
            << language;
    }
    host->chosenLanguage = nullptr;
}

TEST_F(ErrorMessageTest, AHostTableIsSearchedTheSameWay) {
    const ErrorTextEntry entries[] = {{2000, 2}, {2001, 0}, {2005, 1}, {2136, 3}};
    const char* const texts[] = {"second", "third", "first", "last"};
    struct Case {
        int32_t id;
        const char* expected;
    };
    for (auto [id, expected] : {Case{2000, "first"},
                                {2001, "second"},
                                {2005, "third"},
                                {2136, "last"},
                                Case{1999, nullptr},
                                {2003, nullptr},
                                {2137, nullptr}}) {
        String* text = host->findErrorText(id, entries, 4, texts);
        if (!expected) {
            EXPECT_EQ(text, nullptr) << id;
        } else {
            EXPECT_EQ(utf8Of(text), expected) << id;
        }
    }
    EXPECT_EQ(host->findErrorText(2000, entries, 0, texts), nullptr);
    EXPECT_EQ(utf8Of(host->numbered(2005, host->findErrorText(2005, entries, 4, texts))),
              "Error #2005: third");
}

TEST_F(ErrorMessageTest, AHostTemplateGoesThroughTheSameFormatting) {
    attachDebugger();
    host->templates[2007] = "Error #2007: Parameter %1 must be non-null.";
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(2007, latin1("name"))),
              "Error #2007: Parameter name must be non-null.");
    // Ids the host does not hold fall back to the VM's table.
    EXPECT_EQ(utf8Of(host->formatErrorMessageV(1065, latin1("v"))),
              "Error #1065: Variable v is not defined.");
}

TEST_F(ErrorMessageTest, ValuesAsErrorArguments) {
    struct Case {
        Atom atom;
        const char* expected;
    };
    const Case cases[] = {
        {stringToAtom(latin1("abc")), "\"abc\""},
        {intToAtom(-42), "-42"},
        {core->doubleToAtom(1.5), "1.5"},
        {kUndefinedAtom, "undefined"},
        {kNullObjectAtom, "null"},
        {kTrueAtom, "true"},
    };
    for (const Case& k : cases) EXPECT_EQ(utf8Of(host->atomToErrorString(k.atom)), k.expected) << k.expected;
}

}  // namespace Quenvar
