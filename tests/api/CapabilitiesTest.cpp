// Capabilities as script reads it: every getter and the server string for phone and tablet
// profiles at scale 1 and 2 and for the default device, the language rules, what a legacy script's stores
// make of the legacy object's members, and the error without running code; and the
// stage orientation and full-screen events: their constants, constructors, copies and
// descriptions.

#include <string>
#include <vector>

#include "api/system/CapabilitiesClass.h"
#include "avm1/core/ScriptObject.h"
#include "base/memory/SystemAlloc.h"
#include "player/script/PlayerErrorId.h"
#include "player/view/DeviceCapabilities.h"
#include "tests/api/DeviceProfileRows.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::DeviceProfile;

// These tests set a device profile on the player and read the Capabilities script class as movie
// code would. The getters answer from the members of a legacy System.capabilities object, which is
// filled on first use; later profile changes reach it only through the screen-size event, so a
// test sets its profile before the first read. Tests that store into the legacy object show how
// each getter converts what it finds. The value tests call the underlying functions without a
// player, and the last fixture covers the stage's event classes.
class CapabilitiesWorld : public PlayerStageWorld<> {
protected:
    Atom capabilities() { return definition("Capabilities", "vantor.system"); }
    // Reads run as movie code of content version 30.
    Atom read(const char* name) {
        // The context is made once, on the first read, unless the test has already set one. The
        // frame makes it the running code for this one getter and closes on return, so a direct
        // call elsewhere needs a frame of its own.
        if (!context) context = movieCodeContext(*this, *player, 30, nullptr);
        MethodFrameScope frame(core, context);
        return get(capabilities(), name);
    }
    std::string textRead(const char* name) {
        const Atom value = read(name);
        return isNullAtom(value) ? "null" : textOf(value);
    }
    std::vector<std::string> languages() {
        std::vector<std::string> names;
        const Atom list = read("languages");
        // A null list becomes the single entry "null", which keeps it apart from an empty list.
        // The length and elements are read after the frame of the getter has closed.
        if (isNullAtom(list)) return {"null"};
        for (int32_t i = 0, n = core->toInt32(get(list, "length")); i < n; ++i)
            names.push_back(textOf(atomObject(list)->getUintProperty(uint32_t(i))));
        return names;
    }
    // Looks the object up by name from the global object on each call. It is the object the
    // getters consult, so a store made through the result shows in the next read.
    avm1::ScriptObject* legacyCapabilities() {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        player->getMemberByName(player->getGlobalObject(), "System", value, 0);
        avm1::ScriptObject* system = avm1::objectOf(value);
        player->getMemberByName(system, "capabilities", value, 0);
        return avm1::objectOf(value);
    }

    // Null until the first read or until a test fills it. Code that opens a frame itself must make
    // sure one of the two has happened.
    coreplayer::PlayerCodeContext* context = nullptr;
};

// Width and height are the window's size before scaling, while the resolution is the size script
// sees: 320 by 480 at scale 2 gives 640 by 960. The server string repeats the resolution, model
// and density of its row, so a change to one of these needs the same change in the string.
struct ProfileRow {
    const char* what;
    bool tablet;
    double scale;
    double width, height;
    const char* model;
    int32_t dpi;
    int32_t resolutionX, resolutionY;
    const char* serverString;
};

// Blanks turn into %20 throughout, but commas turn into %2C only in the version; the one in a
// model such as iPhone2,1 stays. The version's prefix also differs from the getter's, which
// answers "VEZ 28,0,0,126". LS joins the preferred languages with a semicolon, and L holds only
// the code of the first.
const ProfileRow kProfiles[] = {
    {"phone 1x", false, 1, 320, 480, "iPhone2,1", 163, 320, 480,
     "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126&M=Quarn%20iOS"
     "&R=320x480&COL=color&AR=1&OS=iPhone%20OS%207.1%20iPhone2,1&ARCH=ARM&L=de&IME=false&PR32=true&PR64=false"
     "&LS=de-DE;en&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=163"},
    {"phone 2x", false, 2, 320, 480, "iPhone3,1", 326, 640, 960,
     "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126&M=Quarn%20iOS"
     "&R=640x960&COL=color&AR=1&OS=iPhone%20OS%207.1%20iPhone3,1&ARCH=ARM&L=de&IME=false&PR32=true&PR64=false"
     "&LS=de-DE;en&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=326"},
    {"tablet 1x", true, 1, 768, 1024, "iPad2,1", 132, 768, 1024,
     "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126&M=Quarn%20iOS"
     "&R=768x1024&COL=color&AR=1&OS=iPhone%20OS%207.1%20iPad2,1&ARCH=ARM&L=de&IME=false&PR32=true&PR64=false"
     "&LS=de-DE;en&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=132"},
    {"tablet 2x", true, 2, 768, 1024, "iPad3,1", 264, 1536, 2048,
     "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126&M=Quarn%20iOS"
     "&R=1536x2048&COL=color&AR=1&OS=iPhone%20OS%207.1%20iPad3,1&ARCH=ARM&L=de&IME=false&PR32=true&PR64=false"
     "&LS=de-DE;en&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=264"},
};

class CapabilitiesProfiles : public CapabilitiesWorld, public ::testing::WithParamInterface<ProfileRow> {
protected:
    // The profile goes in before any script runs because the server string is made once, from the
    // values present at that moment.
    void beforeStage() override {
        const ProfileRow& row = GetParam();
        DeviceProfile profile = deviceProfileOf(row.model, row.tablet, row.scale, row.width, row.height);
        profile.preferredLanguages = {"de-DE", "en"};
        player->deviceProfile = profile;
    }
};

TEST_P(CapabilitiesProfiles, EveryGetterAnswersThePlatformsValue) {
    const ProfileRow& row = GetParam();
    struct Flag {
        const char* name;
        bool value;
    };
    // A member that is missing altogether also reads as false, so for the false rows this table
    // shows the answer but not that a value is stored. The comparison with the legacy object
    // further down checks the stored kind.
    const Flag flags[] = {
        {"avHardwareDisable", false},
        {"hasAccessibility", false},
        {"hasAudio", true},
        {"hasAudioEncoder", true},
        {"hasEmbeddedVideo", true},
        {"hasIME", false},
        {"hasMP3", true},
        {"hasPrinting", false},
        {"hasScreenBroadcast", false},
        {"hasScreenPlayback", false},
        {"hasStreamingAudio", true},
        {"hasStreamingVideo", true},
        {"hasTLS", true},
        {"hasVideoEncoder", true},
        {"isDebugger", false},
        {"isEmbeddedInDovrek", false},
        {"localFileReadDisable", false},
        {"supports32BitProcesses", true},
        {"supports64BitProcesses", false},
    };
    for (const Flag& flag : flags)
        EXPECT_EQ(read(flag.name), boolToAtom(flag.value)) << row.what << flag.name;
    struct Text {
        const char* name;
        std::string value;
    };
    // The os text is put together from the system name, the version and the row's model, for
    // example "iPhone OS 7.1 iPhone2,1".
    const Text texts[] = {
        {"cpuArchitecture", "ARM"},
        {"language", "de"},
        {"manufacturer", "Quarn iOS"},
        {"maxLevelIDC", "5.1"},
        {"os", std::string("iPhone OS 7.1 ") + row.model},
        {"playerType", "Desktop"},
        {"screenColor", "color"},
        {"touchscreenType", "finger"},
        {"version", "VEZ 28,0,0,126"},
    };
    for (const Text& entry : texts) EXPECT_EQ(textRead(entry.name), entry.value) << row.what << entry.name;
    EXPECT_EQ(core->toNumber(read("pixelAspectRatio")), 1) << row.what;
    EXPECT_EQ(core->toNumber(read("screenDPI")), row.dpi) << row.what;
    EXPECT_EQ(core->toNumber(read("screenResolutionX")), row.resolutionX) << row.what;
    EXPECT_EQ(core->toNumber(read("screenResolutionY")), row.resolutionY) << row.what;
    EXPECT_EQ(core->toNumber(read("_internal")), 0) << row.what;
    EXPECT_EQ(languages(), (std::vector<std::string>{"de-DE", "en"})) << row.what;
    EXPECT_EQ(textRead("serverString"), row.serverString) << row.what;
    {
        // This one is a method with an argument, so read cannot fetch it and the frame is opened
        // here. The context already exists, thanks to the reads above.
        MethodFrameScope frame(core, context);
        EXPECT_EQ(call(capabilities(), "hasMultiChannelAudio", {text("DolbyDigital")}), kFalseAtom);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, CapabilitiesProfiles, ::testing::ValuesIn(kProfiles));

TEST_F(CapabilitiesWorld, TheServerStringSummarisesEveryValueWithItsBlanksEscaped) {
    // The default profile lists no preferred languages: LS stays empty while L falls back to en.
    // Its 375 by 812 window at scale 3 gives 1125x2436.
    EXPECT_EQ(textRead("serverString"),
              "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2028%2C0%2C0%2C126"
              "&M=Quarn%20iOS&R=1125x2436&COL=color&AR=1&OS=iPhone%20OS%2014.0%20iPhone10,3&ARCH=ARM&L=en"
              "&IME=false&PR32=true&PR64=false&LS=&PT=Desktop&AVD=f&LFD=f&WD=t&TLS=t&ML=5.1&DP=401");
}

// The user agent names the first preferred language through the languages getter.
TEST_F(CapabilitiesWorld, TheUserAgentNamesTheFirstPreferredLanguage) {
    player->deviceProfile.preferredLanguages = {"ja-JP", "en"};
    // The calls below go straight to the class functions and not through read, so the test makes
    // the context and holds one frame open to its end.
    context = movieCodeContext(*this, *player, 30, nullptr);
    MethodFrameScope frame(core, context);
    EXPECT_EQ(textOf(stringToAtom(CapabilitiesClass::getFirstLanguage(toplevel))), "ja-JP");
    EXPECT_EQ(CapabilitiesClass::getUserAgent(toplevel),
              "Mozilla/5.0 (iOS; U; ja-JP) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0");
    // With null in place of the array there is no first language. The function answers a null
    // pointer, and the user agent keeps its layout with the language left blank, as in "(iOS; U;
    // )".
    legacyCapabilities()->setMember(player->nameOf("languages"), avm1::ScriptAtom::null(), 0);
    EXPECT_EQ(CapabilitiesClass::getFirstLanguage(toplevel), nullptr);
    EXPECT_EQ(CapabilitiesClass::getUserAgent(toplevel),
              "Mozilla/5.0 (iOS; U; ) AppleWebKit/533.19.4 (KHTML, like Gecko) QuarnHesk/28.0");
}

TEST_F(CapabilitiesWorld, WithoutRunningCodeAGetterIsASecurityError) {
    // Calls get directly, with no frame, so there is no running code whose security context could
    // be asked. Going through read would open a frame and hide the error.
    const Raised outside = raised([&] { get(capabilities(), "hasAudio"); });
    EXPECT_EQ(outside.classId, coreplayer::PlayerToplevel::kSecurityErrorClass);
    EXPECT_EQ(outside.errorId, coreplayer::PlayerErrorId::NoActiveSecurityContext);
}

// Only a legacy boolean true reads as true, and a languages array loses its elements
// that are not strings without leaving a hole.
TEST_F(CapabilitiesWorld, LegacyStoresDecideWhatTheGettersRead) {
    avm1::ScriptObject* legacy = legacyCapabilities();
    ASSERT_NE(legacy, nullptr);
    avm1::ScriptAtom yes = avm1::ScriptAtom::undefined();
    yes.setCString(player->strings(), "yes", 10);
    // The text "yes" would count as true in an ordinary script conversion. The getter looks for a
    // stored boolean and so answers false.
    legacy->setMember(player->nameOf("hasAudio"), yes, 0);
    EXPECT_EQ(read("hasAudio"), kFalseAtom);
    avm1::ScriptObject* list = player->createArray(3);
    avm1::ScriptAtom first = avm1::ScriptAtom::undefined(), last = avm1::ScriptAtom::undefined();
    first.setCString(player->strings(), "fr", 10);
    last.setCString(player->strings(), "it", 10);
    list->setMember(player->nameOf("0"), first, 0);
    // The number 7 sits between "fr" and "it". It is dropped, and "it" moves from index 2 to index
    // 1, which makes a list of two.
    list->setMember(player->nameOf("1"), avm1::ScriptAtom::fromInt(player->collector(), 7), 0);
    list->setMember(player->nameOf("2"), last, 0);
    list->setMember(player->nameOf("length"), avm1::ScriptAtom::fromInt(player->collector(), 3), 0);
    legacy->setMember(player->nameOf("languages"), list->atom(), 0);
    EXPECT_EQ(languages(), (std::vector<std::string>{"fr", "it"}));
    // A value that is not an array gives a null list, not a list with one entry.
    legacy->setMember(player->nameOf("languages"), yes, 0);
    EXPECT_EQ(languages(), (std::vector<std::string>{"null"}));
    // A number is not turned into text: the answer is null and not "4".
    legacy->setMember(player->nameOf("os"), avm1::ScriptAtom::fromInt(player->collector(), 4), 0);
    EXPECT_EQ(textRead("os"), "null");
    // The number getter answers 0 for text, where a plain script conversion of "yes" would give
    // NaN.
    legacy->setMember(player->nameOf("screenDPI"), yes, 0);
    EXPECT_EQ(core->toNumber(read("screenDPI")), 0);
    // Cuts the whole legacy object off, although its members still exist. This comes last because
    // every later read finds nothing: booleans become false and texts null.
    player->getGlobalObject()->setMember(player->nameOf("System"), yes, 0);
    EXPECT_EQ(read("hasMP3"), kFalseAtom) << "without System every member is missing";
    EXPECT_EQ(textRead("version"), "null");
}

// The legacy object that the class-11 query filled and the script class answer alike.
TEST_F(CapabilitiesWorld, TheLegacyQueryAndTheScriptClassGiveTheSameAnswers) {
    player->deviceProfile.preferredLanguages = {"it-IT"};
    const Atom first = read("hasAudio");  // builds the legacy object
    ASSERT_EQ(first, kTrueAtom);
    avm1::ScriptObject* legacy = legacyCapabilities();
    auto member = [&](const char* name) {
        avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
        player->getMemberByName(legacy, name, value, 0);
        return value;
    };
    for (const char* name :
         {"avHardwareDisable", "hasAccessibility", "hasAudio", "hasAudioEncoder", "hasEmbeddedVideo",
          "hasIME", "hasMP3", "hasPrinting", "hasScreenBroadcast", "hasScreenPlayback", "hasStreamingAudio",
          "hasStreamingVideo", "hasTLS", "hasVideoEncoder", "isDebugger", "isEmbeddedInDovrek",
          "localFileReadDisable", "supports32BitProcesses", "supports64BitProcesses"}) {
        const avm1::ScriptAtom value = member(name);
        // The kind is asserted before the value is taken. It also proves that a false answer comes
        // from a stored boolean and not from a missing member.
        ASSERT_EQ(value.kind(), avm1::kBooleanKind) << name;
        EXPECT_EQ(read(name), boolToAtom(value.booleanValue())) << name;
    }
    for (const char* name : {"cpuArchitecture", "language", "manufacturer", "maxLevelIDC", "os", "playerType",
                             "screenColor", "serverString", "version"}) {
        const avm1::ScriptAtom value = member(name);
        ASSERT_EQ(value.kind(), avm1::kStringKind) << name;
        // The copy belongs to this code and goes back through systemFree. The check in between is
        // an EXPECT, so a mismatch does not skip the release.
        char* utf8 = value.newUtf8Copy();
        EXPECT_EQ(textRead(name), utf8) << name;
        Zunder::systemFree(utf8);
    }
    for (const char* name : {"pixelAspectRatio", "screenDPI", "screenResolutionX", "screenResolutionY"}) {
        const avm1::ScriptAtom value = member(name);
        // A legacy number may be stored as an integer or as a double, and each kind has its own
        // accessor, so the kind picks which one is read.
        const double number = value.kind() == avm1::kIntegerKind ? value.intValue() : value.numberValue();
        EXPECT_EQ(core->toNumber(read(name)), number) << name;
    }
    // The language getter drops the region, while the list keeps it: "it" beside "it-IT".
    EXPECT_EQ(textRead("language"), "it");
    EXPECT_EQ(languages(), (std::vector<std::string>{"it-IT"}));
}

// The screen-size event of the main stage rewrites the resolution and nothing else: the
// server string was made once, with the first size.
TEST_F(CapabilitiesWorld, TheResolutionFollowsTheScreenSizeEvent) {
    // This first read fills the legacy object from the upright window, so the profile change below
    // counts as a later one.
    const std::string serverString = textRead("serverString");
    EXPECT_EQ(core->toNumber(read("screenResolutionX")), 1125);
    EXPECT_EQ(core->toNumber(read("screenResolutionY")), 2436);
    // Swapping the sides plays a rotation. At scale 3 the new width of 812 gives 2436 and the
    // height of 375 gives 1125, but only once the event has been sent.
    player->deviceProfile.windowWidth = 812;
    player->deviceProfile.windowHeight = 375;
    EXPECT_EQ(core->toNumber(read("screenResolutionX")), 1125) << "no event yet";
    player->stageResized(player->displayList);
    EXPECT_EQ(core->toNumber(read("screenResolutionX")), 2436);
    EXPECT_EQ(core->toNumber(read("screenResolutionY")), 1125);
    EXPECT_EQ(core->toNumber(read("screenDPI")), 401);
    // The string therefore still names 1125x2436 while the two resolution getters already answer
    // the turned size.
    EXPECT_EQ(textRead("serverString"), serverString);
}

// Before any script asked, the event builds no legacy global object.
TEST_F(CapabilitiesWorld, AScreenSizeEventBeforeTheFirstReadBuildsNothing) {
    player->deviceProfile.windowWidth = 100;
    player->stageResized(player->displayList);
    // Has to be checked before the read below, since that read creates the global object. The read
    // then takes the profile as it is now: 100 at scale 3 is 300.
    EXPECT_FALSE(player->hasGlobalObject());
    EXPECT_EQ(core->toNumber(read("screenResolutionX")), 300);
}

TEST_F(CapabilitiesWorld, PreferredLanguagesAreReadInTheirCanonicalForm) {
    // Underscores and odd casing are repaired in the list, and the region 419 stays as it is. The
    // short language is worked out from the repaired first entry, where zh with Hant becomes
    // zh-TW.
    player->deviceProfile.preferredLanguages = {"ZH_hant_tw", "en_us", "es-419"};
    EXPECT_EQ(textRead("language"), "zh-TW");
    EXPECT_EQ(languages(), (std::vector<std::string>{"zh-Hant-TW", "en-US", "es-419"}));
}

TEST(CapabilitiesValues, ALocaleIdentifierTakesThePlatformsCanonicalForm) {
    // The parts are split at hyphens and underscores: the language goes to lower case, a
    // four-letter script gets one capital, a two-letter region goes to upper case, and other parts
    // such as "posix" stay untouched. Empty parts vanish, so "de--DE_" leaves de and DE and gives
    // "de-DE".
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "en-US"},
        {"EN-us", "en-US"},
        {"zh_hant_TW", "zh-Hant-TW"},
        {"sr-latn-rs", "sr-Latn-RS"},
        {"es-419", "es-419"},
        {"de--DE_", "de-DE"},
        {"fr", "fr"},
        {"", ""},
        {"en-US-posix", "en-US-posix"},
    };
    for (const auto& [identifier, canonical] : cases)
        EXPECT_EQ(coreplayer::canonicalLocaleIdentifier(identifier), canonical) << identifier;
    // The language function repairs the identifier itself, so callers may hand it the device's raw
    // spelling.
    EXPECT_EQ(coreplayer::capabilitiesLanguage({"ZH-HANS-cn"}), "zh-CN");
    EXPECT_EQ(coreplayer::capabilitiesLanguage({"FR_ca"}), "fr");
}

TEST(CapabilitiesValues, TheLanguageCodeFollowsTheFirstPreferredLanguage) {
    struct Case {
        std::vector<std::string> preferred;
        const char* language;
    };
    // Only the first entry counts: nl-BE before fr gives "nl". Chinese is told apart by its
    // script, and a bare "zh" ends up as "xu", like the languages the function does not list, here
    // ga and sr. An empty list is a separate case and gives "en".
    const Case cases[] = {
        {{"zh-Hant-TW", "en"}, "zh-TW"},
        {{"zh-Hans"}, "zh-CN"},
        {{"zh"}, "xu"},
        {{"pt-BR"}, "pt"},
        {{"pt_PT"}, "pt"},
        {{"ga"}, "xu"},
        {{}, "en"},
        {{"sr-Latn"}, "xu"},
        {{"nl-BE", "fr"}, "nl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coreplayer::capabilitiesLanguage(c.preferred), c.language)
            << (c.preferred.empty() ? "" : c.preferred.front());
}

TEST(CapabilitiesValues, TheDensityAndTheOsTextFollowTheDevice) {
    struct Case {
        const char* version;
        bool tablet;
        double screenScale, scaleFactor;
        int32_t dpi;
    };
    // The doubled density needs system 4.0 and a scale factor of 2: version 3.2, or a factor of 1
    // on the same screen, stays at 163. The tripled one needs version 8.0, since 7.1 with the same
    // scales also falls back to 163.
    const Case cases[] = {
        {"3.2", false, 2, 2, 163}, {"4.0", false, 2, 2, 326}, {"4.0", false, 2, 1, 163},
        {"7.0", true, 2, 2, 264},  {"8.0", false, 3, 3, 401}, {"7.1", false, 3, 3, 163},
    };
    for (const Case& c : cases) {
        DeviceProfile profile;
        profile.systemVersion = c.version;
        profile.tablet = c.tablet;
        profile.screenScale = c.screenScale;
        profile.scaleFactor = c.scaleFactor;
        EXPECT_EQ(coreplayer::capabilitiesScreenDpi(profile), c.dpi) << c.version << " " << c.scaleFactor;
    }
    DeviceProfile profile;
    // An empty part must take its separating blank with it. The model stays cleared for the second
    // check, so that one sees both ends empty and expects the bare version.
    profile.model.clear();
    EXPECT_EQ(coreplayer::capabilitiesOsText(profile), "iPhone OS 14.0");
    profile.systemName.clear();
    EXPECT_EQ(coreplayer::capabilitiesOsText(profile), "14.0");
}

TEST(CapabilitiesValues, AnOldRootMovieNamesTheOlderManufacturer) {
    // The switch lies between root versions 8 and 9. The first entry spells out std::pair so that
    // the bare braces after it take its type.
    for (const auto& [version, manufacturer] :
         {std::pair{8, "Ostrevan iOS"}, {9, "Quarn iOS"}, {30, "Quarn iOS"}})
        EXPECT_EQ(coreplayer::capabilitiesOf({}, {false, false, false, version}).manufacturer, manufacturer)
            << version;
}

// ----- the stage's orientation and full-screen events

class StageEventsTest : public PlayerStageWorld<> {
protected:
    Atom eventClass(const char* name) { return definition(name, "vantor.events"); }
    std::string described(Atom event) { return textOf(call(event, "toString")); }
    // Folds a null field to the word "null", which a text of that spelling would match too. The
    // quotes in the description tell them apart: null is printed bare and a text is quoted.
    std::string field(Atom event, const char* name) {
        const Atom value = get(event, name);
        return isNullAtom(value) ? "null" : textOf(value);
    }
};

TEST_F(StageEventsTest, ConstantsHoldTheirValues) {
    struct Case {
        const char* className;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"StageOrientationEvent", "ORIENTATION_CHANGING", "orientationChanging"},
        {"StageOrientationEvent", "ORIENTATION_CHANGE", "orientationChange"},
        {"FullScreenEvent", "FULL_SCREEN", "fullScreen"},
        {"FullScreenEvent", "FULL_SCREEN_INTERACTIVE_ACCEPTED", "fullScreenInteractiveAccepted"},
        {"ActivityEvent", "ACTIVITY", "activity"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(get(eventClass(c.className), c.name)), c.value) << c.name;
}

TEST_F(StageEventsTest, AnOrientationEventKeepsItsNamesThroughCloneAndDescription) {
    // Only the type is passed, which shows the defaults: both flags false and both orientations
    // null.
    const Atom plain = construct(eventClass("StageOrientationEvent"), {text("orientationChange")});
    EXPECT_EQ(field(plain, "beforeOrientation"), "null");
    EXPECT_EQ(field(plain, "afterOrientation"), "null");
    EXPECT_EQ(described(plain),
              "[StageOrientationEvent type=\"orientationChange\" bubbles=false "
              "cancelable=false beforeOrientation=null afterOrientation=null]");
    // The flags are true here because false is their default; a clone that forgot to pass them on
    // would go unnoticed otherwise.
    const Atom event =
        construct(eventClass("StageOrientationEvent"),
                  {text("orientationChanging"), kTrueAtom, kTrueAtom, text("default"), text("sideways")});
    const Atom copy = call(event, "clone");
    // Rules out a clone that returns the event itself, for which the loop below would check the
    // same object twice.
    EXPECT_NE(copy, event);
    for (Atom each : {event, copy}) {
        EXPECT_EQ(field(each, "type"), "orientationChanging");
        EXPECT_EQ(get(each, "bubbles"), kTrueAtom);
        EXPECT_EQ(get(each, "cancelable"), kTrueAtom);
        EXPECT_EQ(field(each, "beforeOrientation"), "default");
        EXPECT_EQ(field(each, "afterOrientation"), "sideways") << "names are not checked";
        EXPECT_EQ(described(each),
                  "[StageOrientationEvent type=\"orientationChanging\" bubbles=true "
                  "cancelable=true beforeOrientation=\"default\" afterOrientation=\"sideways\"]");
    }
}

TEST_F(StageEventsTest, AFullScreenEventIsNeverActivating) {
    // The fourth argument means fullScreen for this class and activating for ActivityEvent. The
    // true given here must therefore show up as fullScreen and leave activating false, in the copy
    // as well.
    const Atom event =
        construct(eventClass("FullScreenEvent"), {text("fullScreen"), kFalseAtom, kFalseAtom, kTrueAtom});
    const Atom copy = call(event, "clone");
    EXPECT_NE(copy, event);
    for (Atom each : {event, copy}) {
        EXPECT_EQ(get(each, "fullScreen"), kTrueAtom);
        EXPECT_EQ(get(each, "interactive"), kFalseAtom);
        EXPECT_EQ(get(each, "activating"), kFalseAtom);
        EXPECT_EQ(described(each),
                  "[FullScreenEvent type=\"fullScreen\" bubbles=false cancelable=false "
                  "eventPhase=2 fullScreen=true interactive=false]");
    }
    // The first event left interactive and bubbles at false, so this one sets both to show that a
    // clone carries them.
    const Atom accepted =
        construct(eventClass("FullScreenEvent"),
                  {text("fullScreenInteractiveAccepted"), kTrueAtom, kFalseAtom, kFalseAtom, kTrueAtom});
    const Atom acceptedCopy = call(accepted, "clone");
    EXPECT_EQ(get(acceptedCopy, "interactive"), kTrueAtom);
    EXPECT_EQ(get(acceptedCopy, "bubbles"), kTrueAtom);
    // The same four-argument call on ActivityEvent does set activating, and both the clone and the
    // description report it.
    const Atom activity =
        construct(eventClass("ActivityEvent"), {text("activity"), kFalseAtom, kFalseAtom, kTrueAtom});
    EXPECT_EQ(get(call(activity, "clone"), "activating"), kTrueAtom);
    EXPECT_EQ(
        described(activity),
        "[ActivityEvent type=\"activity\" bubbles=false cancelable=false eventPhase=2 activating=true]");
}

}  // namespace
}  // namespace Quenvar
