// The runtime's own resources in the application bundle: a resource found directly, in
// the first preferred language that has it or in English; strings tables read from
// UTF-16 files with the value or the key as fallbacks; and the UI text table the edit
// menu's captions come from, whatever the file's encoding, loaded again after a failure.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/NSUserDefaults.h"
#include "ios/shell/runtime/ContentUITextTable.h"
#include "ios/shell/runtime/Hesk_HeskBundle.h"
#include "ios/shell/runtime/RuntimeDeleteable.h"
#include "player/core/PlayerEntry.h"
#include "tests/ios/CTPlayerWorld.h"

namespace ios {
namespace {

using Bytes = std::vector<uint8_t>;
// Ends in a slash because installResources puts it straight before relative paths. The bundle's
// own resourcePath() is expected without that slash.
constexpr const char* kResources = "Versions/1.0/Resources/";

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The text as UTF-16 with a byte-order mark, little-endian unless asked (ASCII only).
Bytes utf16(const std::string& text, bool bigEndian = false) {
    // The mark comes first so that a reader can tell the byte order. "C" (0x43) becomes FF FE 43
    // 00 in little-endian and FE FF 00 43 in big-endian.
    Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (const char c : text) {
        // The other byte of the unit is a constant zero, which is right for ASCII only: a byte of
        // a multi-byte UTF-8 character would become a wrong unit of its own.
        bytes.push_back(bigEndian ? 0 : uint8_t(c));
        bytes.push_back(bigEndian ? uint8_t(c) : 0);
    }
    return bytes;
}

// Gives a test its own language list and resource files. Both reach the code under test through
// shared state, not arguments, so a test sets them before its first lookup.
class RuntimeResources : public testing::CTPlayerWorld {
protected:
    // Replaces the standard defaults with a new object holding this list alone, so no setting from
    // before takes part. The order of the list is the order of preference.
    void setLanguages(host::PropertyListArray languages) {
        auto defaults = std::make_shared<host::NSUserDefaults>();
        defaults->setObject_forKey(std::move(languages), "AppleLanguages");
        host::NSUserDefaults::setStandardUserDefaults(defaults);
    }
    // The list is taken by value because its paths are rewritten in place before it is moved on:
    // "c.xml" becomes "Versions/1.0/Resources/c.xml".
    void installResources(std::vector<std::pair<std::string, Bytes>> files) {
        for (auto& [path, bytes] : files) path = kResources + path;
        installBundle({}, std::move(files));
    }
    // The UI text of the id through the player, as the edit menu's native asks it.
    std::string uiText(CTPlayer* player, const char* id) {
        // The text is carried out through a captured reference, since the lookup runs inside
        // enterPlayer.
        std::string text;
        coreplayer::enterPlayer(*player, [&] { text = player->getUIText(id); });
        return text;
    }
    void TearDown() override {
        CTPlayerWorld::TearDown();
        runtime::Deleteable::destroyAll();  // the runtime's teardown: the table goes
        // The standard defaults outlive the fixture, so an empty object takes the place of the
        // test's languages; otherwise the next test would start with them.
        host::NSUserDefaults::setStandardUserDefaults(std::make_shared<host::NSUserDefaults>());
    }
};

TEST_F(RuntimeResources, AResourceIsFoundDirectlyThenByPreferredLanguageThenInEnglish) {
    // English is not in this list, so finding "b" in en.lproj shows the fallback and not a
    // preference.
    setLanguages({"de-DE", "fr", "zh-Hans-CN"});
    installResources({{"fr.lproj/a.xml", bytesOf("fr")},
                      {"en.lproj/b.xml", bytesOf("en")},
                      {"c.xml", bytesOf("top")},
                      {"fr.lproj/c.xml", bytesOf("fr")},
                      {"de_DE.lproj/d.xml", bytesOf("de")},
                      {"fr.lproj/d.xml", bytesOf("fr")},
                      {"zh_CN.lproj/e.xml", bytesOf("zh")}});
    const std::shared_ptr<Hesk_HeskBundle> bundle = Hesk_HeskBundle::heskbundle();
    const std::string resources = container().bundle() + "/" + kResources;
    ASSERT_EQ(bundle->resourcePath(), container().bundle() + "/Versions/1.0/Resources");
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    // "c" lies both at the top and in fr.lproj, and the top one wins. "d" lies in two language
    // folders, and German wins because it is listed before French. "a" has no German file, so the
    // search goes on to French.
    const Case cases[] = {
        {"a", resources + "fr.lproj/a.xml"},
        {"b", resources + "en.lproj/b.xml"},
        {"c", resources + "c.xml"},
        {"d", resources + "de_DE.lproj/d.xml"},
        {"e", resources + "zh_CN.lproj/e.xml"},
        {"f", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(bundle->pathForResource_ofType(c.name, "xml"), c.found) << c.name;
    EXPECT_EQ(bundle->loadNibNamed_owner("a", nullptr), 0);
    // Without a main bundle there is no runtime directory, and nothing is found.
    host::NSBundle::setMainBundlePath("");
    // The bundle is asked for anew here, after the main path was emptied; the one held in `bundle`
    // was obtained while that path was still set.
    EXPECT_EQ(Hesk_HeskBundle::heskbundle()->resourcePath(), std::nullopt);
    EXPECT_EQ(Hesk_HeskBundle::heskbundle()->pathForResource_ofType("c", "xml"), std::nullopt);
}

TEST_F(RuntimeResources, PreferredLanguagesNameTheirLprojDirectories) {
    struct Case {
        const char* language;
        std::optional<std::string> name;
    };
    // The separator becomes an underscore, a script part is dropped (zh-Hans-CN gives zh_CN,
    // zh-Hant just zh), a region may be digits, and letter case is put right (EN_us gives en_US).
    // The last three names yield no directory.
    const Case cases[] = {{"de-DE", "de_DE"}, {"fr", "fr"},         {"zh-Hans-CN", "zh_CN"},
                          {"zh-Hant", "zh"},  {"es-419", "es_419"}, {"EN_us", "en_US"},
                          {"", std::nullopt}, {"1x", std::nullopt}, {"english", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(Hesk_HeskBundle::lprojLocaleName(c.language), c.name) << c.language;
}

TEST_F(RuntimeResources, StringsTablesAnswerTheirKeyElseTheValueElseTheKey) {
    setLanguages({"fr"});
    // The French table mixes the forms the parser must take: both kinds of comment, a key without
    // quotes, an escape that is still a backslash and an n in the file, and a key with no value,
    // which stands for itself. Menu is big-endian, and Broken stops after its equals sign.
    installResources(
        {{"fr.lproj/Localizable.strings",
          utf16("/* menu */\n\"Cut\" = \"Couper\";\n// more\nCopy = \"Copier\\n\";\n\"Same\";\n")},
         {"en.lproj/Menu.strings", utf16("\"Paste\" = \"Paste!\";", true)},
         {"en.lproj/Broken.strings", utf16("\"Paste\" = ")}});
    // One bundle object serves all the cases, because the count of kept tables at the end covers
    // the lookups made through it.
    Hesk_HeskBundle bundle(*Hesk_HeskBundle::defaultBundlePath() + "/Resources");
    using Text = std::optional<std::string>;
    struct Case {
        Text key, value, table;
        std::string answer;
    };
    // With no table named, the lookup goes to Localizable. "Copy" is given the value "x" and still
    // answers from the table: the value counts only when the key is not found.
    const Case cases[] = {
        {"Cut", std::nullopt, std::nullopt, "Couper"},
        {"Copy", "x", "", "Copier\n"},
        {"Same", std::nullopt, "Localizable", "Same"},
        {"Paste", std::nullopt, "Menu", "Paste!"},
        {"Missing", std::nullopt, std::nullopt, "Missing"},
        {"Missing", "", std::nullopt, "Missing"},
        {"Missing", "Fallback", std::nullopt, "Fallback"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {"Paste", std::nullopt, "Broken", "Paste"},  // a table that does not parse
        {"Paste", "v", "Nowhere", "v"},              // a table that is not there
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundle.localizedStringForKey_value_table(c.key, c.value, c.table), c.answer)
            << c.key.value_or("(nil)") << " " << c.table.value_or("(nil)");
    // The two are Localizable and Menu. Broken and Nowhere were asked for as well but leave no
    // entry behind.
    EXPECT_EQ(bundle.resourceDictionary().size(), 2u) << "only the tables that loaded are kept";
}

// The later entry wins, among repeated names and among the values of one name, but a value without
// text does not displace an earlier one: EDIT__CUT ends as "Cut & keep". A value holding markup
// gives no text, and names outside the asf element are not read, though the second top-level
// element does not make the load fail.
constexpr const char* kUIText =
    "<asf>"
    "<str name=\"EDIT__CUT\"><val>Cut</val></str>"
    "<str name=\"EDIT__COPY\"><val>Copy</val><val>Copy again</val></str>"
    "<str name=\"EDIT__PASTE\"><val><b>bold</b></val></str>"
    "<str><val>nameless</val></str>"
    "<str name=\"EDIT__CUT\"><val>Cut &amp; keep</val><val></val></str>"
    "</asf>"
    "<other><str name=\"EDIT__DELETE\"><val>Delete</val></str></other>";

TEST_F(RuntimeResources, TheUITextTableReadsTheFileInEveryEncodingAlike) {
    // The four files are plain UTF-8, UTF-16 in both byte orders, and UTF-8 behind its three-byte
    // mark, built by a lambda called on the spot.
    for (const Bytes& file : {bytesOf(kUIText), utf16(kUIText), utf16(kUIText, true), [] {
                                  Bytes marked{0xEF, 0xBB, 0xBF};
                                  const Bytes text = bytesOf(kUIText);
                                  marked.insert(marked.end(), text.begin(), text.end());
                                  return marked;
                              }()}) {
        installResources({{"en.lproj/ContentUIText.xml", file}});
        CTPlayer* player = makePlayer();
        struct Case {
            const char* id;
            const char* text;
        };
        const Case cases[] = {
            {"EDIT__CUT", "Cut & keep"}, {"EDIT__COPY", "Copy again"}, {"EDIT__PASTE", ""},
            {"EDIT__DELETE", ""},        {"EDIT__SELECT_ALL", ""},
        };
        // The size in the message hints at the encoding: for n characters it is n plain, n + 3
        // with the UTF-8 mark and 2n + 2 for either UTF-16 form.
        for (const Case& c : cases) EXPECT_EQ(uiText(player, c.id), c.text) << c.id << " of " << file.size();
        EXPECT_TRUE(ContentUITextTable::existingInstance()->isLoaded());
        end(player);
        // The table must go before the next pass, or the next file's checks could be answered from
        // the texts already loaded. The player that used it is ended first.
        runtime::Deleteable::destroyAll();
        EXPECT_EQ(ContentUITextTable::existingInstance(), nullptr);
    }
}

// The runtime's own file names every caption of the edit menu.
TEST_F(RuntimeResources, TheRuntimesUITextFileCaptionsTheEditMenu) {
    // The path is a macro from outside this source. If it does not open, the stream yields no
    // bytes, and the failure shows in the captions below.
    std::ifstream in(RUNTIME_UI_TEXT_PATH, std::ios::binary);
    installResources({{"en.lproj/ContentUIText.xml", Bytes(std::istreambuf_iterator<char>(in), {})}});
    CTPlayer* player = makePlayer();
    for (const auto& [id, caption] :
         std::vector<std::pair<const char*, const char*>>{{"EDIT__CUT", "Cut"},
                                                          {"EDIT__COPY", "Copy"},
                                                          {"EDIT__PASTE", "Paste"},
                                                          {"EDIT__DELETE", "Delete"},
                                                          {"EDIT__SELECT_ALL", "Select All"}})
        EXPECT_EQ(uiText(player, id), caption) << id;
}

TEST_F(RuntimeResources, AFailedLoadGivesEmptyTextsAndIsTriedAgain) {
    // The str element is never closed, so the whole load fails, and even the value that was
    // complete before the error is not served.
    installResources({{"en.lproj/ContentUIText.xml", bytesOf("<asf><str name=\"A\"><val>x</val></asf>")}});
    CTPlayer* player = makePlayer();
    // This lookup has to come before the next check: it brings the table into being, and
    // existingInstance() is dereferenced without a null test. A failed load still leaves an
    // instance, marked as not loaded.
    EXPECT_EQ(uiText(player, "A"), "");
    EXPECT_FALSE(ContentUITextTable::existingInstance()->isLoaded());
    // The file is mended in place; the next lookup reads it.
    installResources(
        {{"en.lproj/ContentUIText.xml", bytesOf("<asf><str name=\"A\"><val>x</val></str></asf>")}});
    // Neither the player nor the table was torn down in between, so the new text comes from a
    // retry made by the lookup itself.
    EXPECT_EQ(uiText(player, "A"), "x");
    EXPECT_TRUE(ContentUITextTable::existingInstance()->isLoaded());
}

// A file that is absent ends in the same state as one that does not parse: the instance exists but
// is not loaded.
TEST_F(RuntimeResources, WithoutTheFileEveryTextIsEmpty) {
    installResources({});
    CTPlayer* player = makePlayer();
    EXPECT_EQ(uiText(player, "EDIT__CUT"), "");
    EXPECT_FALSE(ContentUITextTable::existingInstance()->isLoaded());
}

}  // namespace
}  // namespace ios
