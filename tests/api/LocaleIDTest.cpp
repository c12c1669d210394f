// LocaleID in a script world: a name as written (normalised, never resolved), the
// accessors' statuses as scripts read them, keywords as an Object, and the ordering of
// an application's locales by a user's preferences.

#include <string>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/GlobalizationWorld.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

// Each helper works on atoms of the worker world. The tests build a LocaleID from a name, call one
// accessor and then read the status that the call left behind.
class LocaleIDTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The world has to exist before the API library can be loaded into it.
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom localeClass() { return definition("LocaleID", "vantor.globalization"); }
    Atom locale(const char* name) { return keep(construct(localeClass(), {text(name)})); }
    // Reports the last operation on this object, so read it directly after the call under test;
    // another accessor call would replace it.
    std::string status(Atom id) { return textOf(get(id, "lastOperationStatus")); }
    Atom strings(const std::vector<const char*>& names) {
        // Builds a vector typed to String, not an Array, and fills it by index in the given order,
        // which matters as an order of preference.
        ScriptObject* list =
            VectorClass::of(toplevel)->newVector(toplevel->builtinClass(Toplevel::kStringClass));
        for (uint32_t i = 0; i < names.size(); ++i) list->setUintProperty(i, text(names[i]));
        return keep(list->toAtom());
    }
    std::vector<std::string> textsOf(Atom vector) { return vectorTexts(*this, vector); }
};

TEST_F(LocaleIDTest, AccessorsDescribeTheNameAsWrittenWithTheirStatus) {
    struct AccessorCase {
        const char* name;
        const char* method;
        const char* result;
        const char* status;
    };
    // A part that the name lacks is filled in with a warning: "EN-us" has no script, so Latn comes
    // with usingFallbackWarning, while its region US is written there and gives noError.
    const AccessorCase cases[] = {
        {"EN-us", "getScript", "Latn", "usingFallbackWarning"},
        {"EN-us", "getRegion", "US", "noError"},
        {"EN-us", "getLanguage", "en", "noError"},
        {"ar", "getRegion", "SA", "usingFallbackWarning"},
        {"zh-hant-tw", "getScript", "Hant", "noError"},
        {"sl-it-nedis", "getVariant", "NEDIS", "noError"},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.method);
        // A new object for each case, so a warning from an earlier accessor cannot carry over.
        Atom id = locale(c.name);
        EXPECT_EQ(textOf(call(id, c.method)), c.result);
        EXPECT_EQ(status(id), c.status);
    }
    // Only letter case is normalised. The script that getScript would supply is not added to the
    // name.
    EXPECT_EQ(textOf(get(locale("EN-us"), "name")), "en-US");
    EXPECT_EQ(status(locale("en")), "noError");
}

TEST_F(LocaleIDTest, RightToLeftFollowsTheScript) {
    // Mongolian script is the case to watch: it is written vertically and must not count as
    // right-to-left.
    const std::pair<const char*, bool> cases[] = {
        {"en", false}, {"he", true}, {"ar", true}, {"mn-Mong", false}};
    for (const auto& [name, rightToLeft] : cases) {
        Atom id = locale(name);
        call(id, "getScript");  // leaves a warning that isRightToLeft clears
        EXPECT_EQ(call(id, "isRightToLeft") == kTrueAtom, rightToLeft) << name;
        EXPECT_EQ(status(id), "noError") << name;
    }
}

TEST_F(LocaleIDTest, KeywordsComeBackAsAnObject) {
    Atom keys = call(locale("de-DE@collation=phonebook"), "getKeysAndValues");
    EXPECT_EQ(forInNames(keys), std::vector<std::string>{"collation"});
    EXPECT_EQ(textOf(get(keys, "collation")), "phonebook");
    // Without keywords the result has no enumerable names.
    EXPECT_TRUE(forInNames(call(locale("de-DE"), "getKeysAndValues")).empty());
}

TEST_F(LocaleIDTest, ANullNameIsTypeError2007) {
    // Null is refused in the constructor, so no object exists whose status could be read.
    Raised error = raised([&] { construct(localeClass(), {kNullObjectAtom}); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 2007);
}

TEST_F(LocaleIDTest, DeterminesPreferredLocales) {
    // The first list is what the user wants, the second what the application has. fr-CA matches
    // fr-FR by language, and en-US is left out.
    EXPECT_EQ(textsOf(call(localeClass(), "determinePreferredLocales",
                           {strings({"fr-CA"}), strings({"en-US", "fr-FR"})})),
              std::vector<std::string>{"fr-FR"});
    // No common language gives an empty list, not the application's locales as a fallback.
    EXPECT_TRUE(textsOf(call(localeClass(), "determinePreferredLocales",
                             {strings({"de"}), strings({"en-US", "fr-FR"})}))
                    .empty());
    // Each round replaces one of three otherwise valid arguments with null, so every position is
    // checked alone.
    for (int nullAt = 0; nullAt < 3; ++nullAt) {
        std::vector<Atom> args = {strings({"en"}), strings({"en"}), text("userinterface")};
        args[size_t(nullAt)] = kNullObjectAtom;
        Raised error = raised([&] { call(localeClass(), "determinePreferredLocales", args); });
        EXPECT_EQ(error.errorId, 2007) << nullAt;
    }
}

}  // namespace
}  // namespace Quenvar
