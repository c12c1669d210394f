// The media package's named values, the encoder settings a publishing stream reads, the
// events of stage video and audio output, and the audio device manager this device has
// none of: each constant reads back its exact text, the settings start "not set" (-1)
// and clamp what they are given, and the H.264 profile and level refuse what no encoder
// knows.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Fixture for the media and event classes: it loads the API library into a worker world and reads
// properties back as numbers or text.
class MediaSettingsClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The base sets up the world first, because the library is then loaded into this same
        // fixture.
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    // Covers the media package only. The event classes live in vantor.events, so their tests call
    // definition directly.
    Atom media(const char* name) { return definition(name, "vantor.media"); }
    double numberOf(Atom object, const char* name) { return core->toNumber(get(object, name)); }
    // width height fps bandwidth quality keyFrameInterval, as numbers.
    std::vector<double> settingsOf(Atom settings) {
        // The order of the names is fixed, and the expected lists below rely on it.
        std::vector<double> values;
        for (const char* name : {"width", "height", "fps", "bandwidth", "quality", "keyFrameInterval"})
            values.push_back(numberOf(settings, name));
        return values;
    }
};

TEST_F(MediaSettingsClassesTest, EachMediaEnumerationHoldsItsConstants) {
    struct Case {
        const char* className;
        // Pairs of a constant's name and the text it must hold.
        std::vector<std::pair<const char*, const char*>> constants;
    };
    // Texts can't be derived from the names: NELLYMOSER is "NellyMoser", H264AVC is "H264Avc" and
    // WMODE_INCOMPATIBLE is "wModeIncompatible". That is why each is spelled out and compared
    // exactly.
    const Case cases[] = {
        {"H264Level",
         {{"LEVEL_1", "1"},
          {"LEVEL_1B", "1b"},
          {"LEVEL_1_1", "1.1"},
          {"LEVEL_1_2", "1.2"},
          {"LEVEL_1_3", "1.3"},
          {"LEVEL_2", "2"},
          {"LEVEL_2_1", "2.1"},
          {"LEVEL_2_2", "2.2"},
          {"LEVEL_3", "3"},
          {"LEVEL_3_1", "3.1"},
          {"LEVEL_3_2", "3.2"},
          {"LEVEL_4", "4"},
          {"LEVEL_4_1", "4.1"},
          {"LEVEL_4_2", "4.2"},
          {"LEVEL_5", "5"},
          {"LEVEL_5_1", "5.1"}}},
        {"H264Profile", {{"BASELINE", "baseline"}, {"MAIN", "main"}}},
        {"StageVideoAvailability", {{"AVAILABLE", "available"}, {"UNAVAILABLE", "unavailable"}}},
        {"StageVideoAvailabilityReason",
         {{"NO_ERROR", "noError"},
          {"WMODE_INCOMPATIBLE", "wModeIncompatible"},
          {"USER_DISABLED", "userDisabled"},
          {"DRIVER_TOO_OLD", "driverTooOld"},
          {"UNAVAILABLE", "unavailable"}}},
        {"VideoStatus",
         {{"UNAVAILABLE", "unavailable"}, {"SOFTWARE", "software"}, {"ACCELERATED", "accelerated"}}},
        {"VideoCodec", {{"H264AVC", "H264Avc"}, {"SORENSON", "Sorenson"}, {"VP6", "VP6"}}},
        {"SoundCodec",
         {{"NELLYMOSER", "NellyMoser"}, {"SPEEX", "Speex"}, {"PCMA", "pcma"}, {"PCMU", "pcmu"}}},
        {"AudioOutputChangeReason", {{"USER_SELECTION", "userSelection"}, {"DEVICE_CHANGE", "deviceChange"}}},
    };
    for (const Case& c : cases) {
        const Atom classObject = media(c.className);
        for (const auto& [name, value] : c.constants) {
            const Atom constant = get(classObject, name);
            // Levels such as "2.1" look like numbers, so the type is checked separately from the
            // text.
            EXPECT_TRUE(isStringAtom(constant)) << c.className << "." << name;
            EXPECT_EQ(textOf(constant), value) << c.className << "." << name;
        }
        // These classes hold only constants here, yet script can still create instances of them;
        // AudioDeviceManager below refuses that.
        EXPECT_TRUE(isObjectAtom(construct(classObject))) << c.className << " constructs";
    }
}

TEST_F(MediaSettingsClassesTest, NewSettingsAreNotSetAndSorensonEncoded) {
    const Atom settings = construct(media("VideoStreamSettings"));
    EXPECT_EQ(settingsOf(settings), (std::vector<double>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(textOf(get(settings, "codec")), "Sorenson");
    // The H.264 settings share the six numbers with the base but report their own codec, and they
    // start with a valid profile and level rather than "not set".
    const Atom h264 = construct(media("H264VideoStreamSettings"));
    EXPECT_EQ(settingsOf(h264), (std::vector<double>{-1, -1, -1, -1, -1, -1})) << "the base's values";
    EXPECT_EQ(textOf(get(h264, "profile")), "baseline");
    EXPECT_EQ(textOf(get(h264, "level")), "2.1");
    EXPECT_EQ(textOf(get(h264, "codec")), "H264Avc");
}

// -1 passes through every setter; other values are clamped, never refused.
TEST_F(MediaSettingsClassesTest, SettersClampIntoTheirRangesAndKeepNotSet) {
    // The number of arguments depends on the setter: three for setMode, two for setQuality, one
    // for setKeyFrameInterval. The expected list covers all six settings, so a setter that touched
    // another field would fail.
    struct Case {
        const char* what;
        const char* setter;
        std::vector<double> arguments;
        std::vector<double> expected;  // width height fps bandwidth quality keyFrameInterval
    };
    const double nan = std::nan("");
    // Width and height are each clamped to 1 to 1920, so 4000 by 3000 becomes 1920 by 1920 and the
    // aspect ratio is lost. Frames per second go to 0 to 60, with NaN read as 0. Quality goes to 0
    // to 100 and the key frame interval to 1 to 300. Bandwidth has a lower end of 0, and 1000000
    // passes unchanged.
    const Case cases[] = {
        {"mode not set", "setMode", {-1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
        {"mode too small", "setMode", {0, -5, nan}, {1, 1, 0, -1, -1, -1}},
        {"mode too large", "setMode", {2000, 100, 120}, {1920, 100, 60, -1, -1, -1}},
        {"mode 4000 by 3000", "setMode", {4000, 3000, 30}, {1920, 1920, 30, -1, -1, -1}},
        {"negative fps", "setMode", {320, 240, -3}, {320, 240, 0, -1, -1, -1}},
        {"quality out of range", "setQuality", {-7, 150}, {-1, -1, -1, 0, 100, -1}},
        {"quality not set", "setQuality", {-1, -1}, {-1, -1, -1, -1, -1, -1}},
        {"bandwidth unbounded", "setQuality", {1000000, -4}, {-1, -1, -1, 1000000, 0, -1}},
        {"key frames too close", "setKeyFrameInterval", {0}, {-1, -1, -1, -1, -1, 1}},
        {"key frames too far", "setKeyFrameInterval", {500}, {-1, -1, -1, -1, -1, 300}},
        {"key frames not set", "setKeyFrameInterval", {-1}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // Both classes must clamp alike. Each run gets new settings, so the fields its setter
        // doesn't touch still read -1.
        for (const char* className : {"VideoStreamSettings", "H264VideoStreamSettings"}) {
            const Atom settings = construct(media(className));
            std::vector<Atom> arguments;
            for (double value : c.arguments) arguments.push_back(number(value));
            call(settings, c.setter, arguments);
            EXPECT_EQ(settingsOf(settings), c.expected) << c.what << " on " << className;
        }
    }
}

TEST_F(MediaSettingsClassesTest, ProfileAndLevelMustBeKnownAndAreKeptAsGiven) {
    const Atom settings = construct(media("H264VideoStreamSettings"));
    // Matching ignores letter case, so "MAIN" and "1B" are accepted although the constants are
    // "main" and "1b". Code that compares the stored text with the constants has to ignore case as
    // well.
    call(settings, "setProfileLevel", {text("MAIN"), text("1B")});
    EXPECT_EQ(textOf(get(settings, "profile")), "MAIN") << "kept in its letter case";
    EXPECT_EQ(textOf(get(settings, "level")), "1B");
    // Leaves the settings at baseline and 5.1, the state that each refused call below must
    // preserve.
    call(settings, "setProfileLevel", {text("baseline"), text("5.1")});
    EXPECT_EQ(textOf(get(settings, "level")), "5.1");

    struct Case {
        const char* what;
        Atom profile;
        Atom level;
        int classId;
        int32_t errorId;
    };
    // Levels are matched as text, not as numbers: "2.10" is refused although it equals 2.1 in
    // value. Null is told apart from an unknown name by a TypeError.
    const Case cases[] = {
        {"profile high", text("high"), text("3"), Toplevel::kArgumentErrorClass,
         coreplayer::PlayerErrorId::InvalidEnumeration},
        {"level 6", text("main"), text("6"), Toplevel::kArgumentErrorClass,
         coreplayer::PlayerErrorId::InvalidEnumeration},
        {"level 2.1 in another form", text("main"), text("2.10"), Toplevel::kArgumentErrorClass,
         coreplayer::PlayerErrorId::InvalidEnumeration},
        {"null profile", kNullObjectAtom, text("3"), Toplevel::kTypeErrorClass, ErrorId::NullObjectReference},
        {"null level", text("main"), kNullObjectAtom, Toplevel::kTypeErrorClass,
         ErrorId::NullObjectReference},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { call(settings, "setProfileLevel", {c.profile, c.level}); });
        EXPECT_EQ(error.classId, c.classId) << c.what;
        EXPECT_EQ(error.errorId, c.errorId) << c.what;
        // Rows with a bad level pass the valid profile "main". If the profile were stored before
        // the level was checked, it would read "main" here instead of "baseline".
        EXPECT_EQ(textOf(get(settings, "profile")), "baseline") << c.what << " changes nothing";
        EXPECT_EQ(textOf(get(settings, "level")), "5.1") << c.what << " changes nothing";
    }
}

TEST_F(MediaSettingsClassesTest, VideoEventsKeepWhatTheyAreMadeWithAndCloneAsPlainEvents) {
    // further holds the constructor arguments after type, bubbles and cancelable. The first entry
    // of fields must be one that further sets and that is null when left out, because the last
    // check in the loop relies on it.
    struct Case {
        const char* className;
        std::vector<Atom> further;
        std::vector<std::pair<const char*, const char*>> fields;
    };
    // A field expected as "null" is one that the constructor call leaves out, such as codecInfo or
    // driver.
    const Case cases[] = {
        {"StageVideoEvent",
         {text("software"), text("BT.709")},
         {{"status", "software"}, {"colorSpace", "BT.709"}, {"codecInfo", "null"}}},
        {"StageVideoAvailabilityEvent",
         {text("available")},
         {{"availability", "available"}, {"reason", "null"}, {"driver", "null"}}},
        {"VideoEvent", {text("accelerated")}, {{"status", "accelerated"}, {"codecInfo", "null"}}},
        {"AudioOutputChangeEvent", {text("deviceChange")}, {{"reason", "deviceChange"}}},
    };
    for (const Case& c : cases) {
        const Atom eventClass = definition(c.className, "vantor.events");
        std::vector<Atom> arguments{text("happened"), kTrueAtom, kFalseAtom};
        arguments.insert(arguments.end(), c.further.begin(), c.further.end());
        const Atom event = construct(eventClass, arguments);
        EXPECT_EQ(textOf(get(event, "type")), "happened") << c.className;
        EXPECT_EQ(get(event, "bubbles"), kTrueAtom) << c.className;
        for (const auto& [name, value] : c.fields) {
            const Atom field = get(event, name);
            // A null field is turned into the word "null", so that one column of the table can
            // describe both set and missing fields.
            EXPECT_EQ(isNullAtom(field) ? std::string("null") : textOf(field), value)
                << c.className << "." << name;
        }
        // The copy keeps type, bubbles and cancelable but prints as Event, without status, reason
        // or the other fields. Handlers that pass a clone on lose those. The event was never
        // dispatched, and its phase still reads 2.
        const Atom copy = call(event, "clone");
        EXPECT_EQ(textOf(call(copy, "toString")),
                  "[Event type=\"happened\" bubbles=true cancelable=false eventPhase=2]")
            << c.className << " clones as a plain Event";
        // With the type alone, the class's own first field must be null, not an empty string or an
        // error.
        const Atom plain = construct(eventClass, {text("plain")});
        EXPECT_TRUE(isNullAtom(get(plain, c.fields.front().first))) << c.className << " defaults to null";
    }
    // The event type names are constants on the classes themselves, so they are read without an
    // instance.
    EXPECT_EQ(textOf(get(definition("StageVideoEvent", "vantor.events"), "RENDER_STATE")), "renderState");
    EXPECT_EQ(textOf(get(definition("VideoEvent", "vantor.events"), "RENDER_STATUS_ACCELERATED")),
              "accelerated");
    EXPECT_EQ(
        textOf(get(definition("StageVideoAvailabilityEvent", "vantor.events"), "STAGE_VIDEO_AVAILABILITY")),
        "stageVideoAvailability");
    EXPECT_EQ(textOf(get(definition("AudioOutputChangeEvent", "vantor.events"), "AUDIO_OUTPUT_CHANGE")),
              "audioOutputChange");
}

TEST_F(MediaSettingsClassesTest, ThisDeviceHasNoAudioDeviceManager) {
    const Atom managers = media("AudioDeviceManager");
    // Script can ask for the manager without an error: it gets null, and isSupported is false.
    // Only constructing the class raises.
    EXPECT_TRUE(isNullAtom(get(managers, "audioDeviceManager")));
    EXPECT_EQ(get(managers, "isSupported"), kFalseAtom);
    const Raised made = raised([&] { construct(managers); });
    EXPECT_EQ(made.errorId, int32_t(ErrorId::CannotInstantiate)) << made.message;
}

}  // namespace
}  // namespace Quenvar
