// Legacy Sound objects: the transform a Sound acts on (the player's, or its target clip's
// timeline's), library sounds attached, started and stopped through the mixer, their
// duration, the ID3 tags of MP3 characters and of sounds loaded from a loopback server
// (onID3 and onLoad), and loads the URL check refuses.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/LegacySoundLoad.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/SoundMix.h"
#include "player/core/RunningSecurityContextScope.h"
#include "tests/api/LegacyAtoms.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/player/SoundFixtures.h"
#include "tests/support/TaggedMp3Fixtures.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar::legacysoundtest {
namespace {

using LegacyAtom = avm1::ScriptAtom;
using testsupport::answer;
using testsupport::HTTPRequest;
using testsupport::LoopbackServer;

using avm1::soundmethod::kAttachSound;
using avm1::soundmethod::kConstructor;
using avm1::soundmethod::kGetBytesLoaded;
using avm1::soundmethod::kGetBytesTotal;
using avm1::soundmethod::kGetCheckPolicyFile;
using avm1::soundmethod::kGetDuration;
using avm1::soundmethod::kGetId3;
using avm1::soundmethod::kGetPan;
using avm1::soundmethod::kGetPosition;
using avm1::soundmethod::kGetTransform;
using avm1::soundmethod::kGetVolume;
using avm1::soundmethod::kLoadSound;
using avm1::soundmethod::kSetCheckPolicyFile;
using avm1::soundmethod::kSetDuration;
using avm1::soundmethod::kSetPan;
using avm1::soundmethod::kSetPosition;
using avm1::soundmethod::kSetTransform;
using avm1::soundmethod::kSetVolume;
using avm1::soundmethod::kSoundsInaccessible;
using avm1::soundmethod::kStart;
using avm1::soundmethod::kStop;

constexpr uint16_t kTone = 5;     // 22 kHz 16-bit mono PCM, 22050 samples, exported as "tone"
constexpr uint16_t kSong = 6;     // the version 3 tagged MP3, exported as "song"
constexpr uint16_t kTracked = 7;  // MP3 bytes ending in an ID3v1 block with a track, "tracked"
constexpr uint16_t kLong = 8;     // the same block without a track, "long"

// Native methods are plain functions with no pointer to the fixture, so what they hear goes into
// one list shared by the whole process. It outlives each test, which is why SetUp empties it.
std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
}
// The event name is a template argument because the call info is not asked which method was
// called. Each name thus gets its own function, and both functions write to the same list in the
// order of the calls.
template <const char* kName>
void record(avm1::NativeCallInfo& call) {
    // The arguments follow the name, one space before each: onLoad called with true gives "onLoad
    // true", and a call without arguments gives the bare name.
    std::string line = kName;
    for (uint32_t i = 0; i < call.argc; ++i) line += " " + avm1::textOfAtom(call.player, call.args[i]);
    heard().push_back(line);
}
// These are named arrays because a string literal cannot be a template argument, while the address
// of an array with static storage can.
constexpr char kOnLoad[] = "onLoad";
constexpr char kOnId3[] = "onID3";

// MP3 frame bytes (their content does not matter here) and an ID3v1 block whose byte 125
// is `byte125`.
std::vector<uint8_t> version1Tagged(uint8_t byte125) {
    // The block goes last, since an ID3v1 tag is the final 128 bytes of a file. With the 64 filler
    // bytes in front, the result is 192 bytes long.
    std::vector<uint8_t> bytes(64, 0x55);
    std::vector<uint8_t> block(128, 0);
    // 13 bytes are "TAG" plus the ten letters of the title, which therefore starts at offset 3.
    // The rest of the 30-byte title field stays zero.
    std::memcpy(block.data(), "TAGSong title", 13);
    // The two spaces after the name are copied on purpose: the ID3 test expects "Artist" without
    // them.
    std::memcpy(block.data() + 33, "Artist  ", 8);
    std::memcpy(block.data() + 93, "1999", 4);
    // The comment field is filled first, over offsets 97 to 126, because the next two writes land
    // on its last two bytes. In the other order the fill would wipe them out.
    std::memset(block.data() + 97, 'c', 30);
    // This byte decides how the block is read. Zero makes byte 126 a track number, here 7, and
    // leaves 28 bytes of comment; any other value makes both bytes part of a 30-byte comment.
    block[125] = byte125;
    block[126] = 7;
    block[127] = 12;
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

// In 0x2A the high four bits, 2, mean MP3; the next two, binary 10, mean 22 kHz; then come a 1 for
// 16-bit and a 0 for mono. The tone's 0x3A differs only in its format, 3, which is uncompressed
// PCM.
swfwriter::DefineSound mp3Sound(uint16_t id, const std::vector<uint8_t>& mp3) {
    // MP3, 22 kHz, 16-bit, mono; the data starts with the seek samples.
    swfwriter::DefineSound sound{id, 0x2A, 2205, {0, 0}};
    // The MP3 bytes are appended after the two zero bytes of the seek field, so the first frame or
    // tag starts at offset 2 of the sound data.
    sound.data.insert(sound.data.end(), mp3.begin(), mp3.end());
    return sound;
}

// Fixture with a mixer on a silent output and a root movie that holds four exported sounds and one
// named clip. The tests call the native Sound handler directly instead of running script bytecode.
class LegacySoundTest : public LoopbackStageWorld {
protected:
    void SetUp() override {
        LoopbackStageWorld::SetUp();
        // Drops what an earlier test left in the shared list, and anything recorded while the base
        // class was setting up.
        heard().clear();
    }
    void beforeStage() override {
        LoopbackStageWorld::beforeStage();
        // The mixer is initialised before the player gets its address, and both steps come before
        // the movie is loaded.
        mix.init(&output);
        player->setSoundMix(&mix);
        swfwriter::MovieDescription movie;
        movie.version = 10;
        // The sizes are in twips, 20 to a pixel, so the stage is 200 by 100 pixels.
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        // 22050 samples of two bytes each make 44100 zero bytes. At 22050 samples a second that is
        // one second, the 1000 milliseconds the duration check expects.
        swfwriter::DefineSound tone{kTone, 0x3A, 22050, std::vector<uint8_t>(22050 * 2, 0)};
        const std::vector<uint8_t> song(std::begin(testsupport::kTaggedMp3Version3),
                                        std::end(testsupport::kTaggedMp3Version3));
        std::vector<swfwriter::Tag> tags = {tone, mp3Sound(kSong, song),
                                            mp3Sound(kTracked, version1Tagged(0)),
                                            mp3Sound(kLong, version1Tagged(1))};
        // The clip goes into the same single frame as the sounds. Its name must stay "target", as
        // targetTimeline and the targeted Sounds look it up by that text.
        for (swfwriter::Tag& tag : namedEmptySprite(2, 1, "target")) tags.push_back(std::move(tag));
        movie.frames.push_back(swfwriter::Frame{std::nullopt, std::move(tags)});
        // The root movie has an http address, which makes it remote content. The bundle test
        // relies on this when it expects the root to be denied the tags of an application file.
        root =
            loadRootMovie(*this, *player, swfwriter::writeMovie(movie), "http://127.0.0.1/games/sound.swf");
        // Exporting has to follow the load, because it looks up the characters in root.
        exportAs(kTone, "tone");
        exportAs(kSong, "song");
        exportAs(kTracked, "tracked");
        exportAs(kLong, "long");
    }
    // The base class tears down first, while the mixer is still running, because the player was
    // given a pointer to it.
    void TearDown() override {
        LoopbackStageWorld::TearDown();
        mix.shutdown();
    }
    // As an ExportAssets tag names a character.
    void exportAs(uint16_t id, const char* name) {
        // A failed ASSERT returns only from this helper. The test is marked as failed, but the
        // caller carries on with the next export.
        coreplayer::SCharacter* character = root->findCharacter(id);
        ASSERT_NE(character, nullptr);
        // The name gets a block of its own from systemAlloc, with one byte more for the
        // terminating zero: five bytes for "tone".
        character->exportName = static_cast<char*>(Zunder::systemAlloc(std::strlen(name) + 1, 0));
        std::memcpy(character->exportName, name, std::strlen(name) + 1);
        // The link is made both ways: the character knows its export name, and the table finds the
        // character by that name.
        root->exportTable[name] = character;
    }
    LegacyAtom text(const char* value) { return legacyatoms::text(*player, value); }
    LegacyAtom number(double value) { return legacyatoms::number(*player, value); }
    static LegacyAtom flag(bool value) {
        LegacyAtom atom;
        atom.setBoolean(value);
        return atom;
    }
    // Stores the object in the global object, so that it stays reachable from script while the
    // test holds only a raw pointer. The counter gives each object a new name (kept1, kept2); a
    // repeated name would replace the earlier reference.
    avm1::ScriptObject* kept(avm1::ScriptObject* object) {
        const std::string name = "kept" + std::to_string(++m_keptCount);
        player->getGlobalObject()->setMember(player->nameOf(name.c_str()), object->atom(), 0);
        return object;
    }
    // Fills in the call record by hand and runs the handler; the index passed as nativeData picks
    // the method. The arguments are taken by value, so the array that info.args points into lives
    // until the handler returns.
    LegacyAtom call(avm1::ScriptObject* self, uint64_t index, std::vector<LegacyAtom> args = {},
                    bool constructing = false) {
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.movie = root;
        info.argc = uint32_t(args.size());
        info.args = args.data();
        // Set beforehand, so a method that gives no result reads as undefined.
        info.result = LegacyAtom::undefined();
        info.thisValue = self->atom();
        info.nativeData = index;
        info.constructing = constructing;
        avm1::soundNativeHandler(info);
        return info.result;
    }
    // A Sound (with a prototype of its own, as `new Sound` gives) that hears onLoad and
    // onID3.
    avm1::ScriptObject* newSound(std::vector<LegacyAtom> args = {}) {
        avm1::ScriptObject* prototype = kept(player->createObject(0));
        avm1::ScriptObject* sound = kept(player->createObject(0));
        // The prototype is linked before the constructor runs, as it would be for a script's new
        // expression.
        sound->setMember(player->nameOf("__proto__"), prototype->atom(), 0);
        // The last argument marks the call as a construction; without it the constructor leaves
        // the object as it is.
        call(sound, kConstructor, std::move(args), true);
        player->addNativeMethod(sound, "onLoad", record<kOnLoad>, 0);
        player->addNativeMethod(sound, "onID3", record<kOnId3>, 0);
        return sound;
    }
    // Undefined gets a word of its own, so the expected texts do not depend on how textOfAtom
    // prints it.
    std::string shown(LegacyAtom value) {
        if (value.isUndefined()) return "undefined";
        return avm1::textOfAtom(player.get(), value);
    }
    // Looks only at the object's own members. "none" means that the value is no object or lacks
    // the member, while a member that exists and holds undefined gives "undefined".
    std::string member(LegacyAtom object, const char* name) {
        avm1::ScriptObject* found = avm1::objectOf(object);
        avm1::ScriptMember* slot = found ? found->findOwnMemberByName(name) : nullptr;
        return slot ? shown(slot->value.get()) : "none";
    }
    // Lists the four levels in a fixed order with a space after each, so expected strings must end
    // in a space too.
    std::string levels(LegacyAtom object) {
        std::string out;
        for (const char* name : {"ll", "lr", "rr", "rl"})
            out += std::string(name) + "=" + member(object, name) + " ";
        return out;
    }
    // Searches only the direct children of the root object and returns null if the clip is not
    // there, hence the ASSERT before the first use.
    coreplayer::ScriptThread* targetTimeline() {
        for (coreplayer::SObject* at = root->rootObject->firstChild; at; at = at->nextSibling)
            if (at->name == "target") return at->timeline;
        return nullptr;
    }
    // Runs a network step before each look at the list. The count covers onID3 and onLoad lines
    // alike, so reaching it does not prove that the load has ended.
    bool loadUntilHeard(size_t count) {
        return runUntil([&] {
            player->doNetworkStep();
            return heard().size() >= count;
        });
    }

    // Declared before the mixer that uses it: members are destroyed in reverse order, so the
    // output outlives the mixer.
    soundfixtures::SilentStereoOutput output;
    coreplayer::SoundMix mix;
    coreplayer::ScriptPlayer* root = nullptr;

private:
    int m_keptCount = 0;
};

TEST_F(LegacySoundTest, ASoundWithoutTargetSetsThePlayersVolumePanAndLevels) {
    avm1::ScriptObject* sound = newSound();
    call(sound, kSetVolume, {number(50)});
    EXPECT_EQ(player->globalSoundXform().volume, 50);
    EXPECT_EQ(shown(call(sound, kGetVolume)), "50");

    // Panning to one side lowers the other: 30 takes the left level to 100 - 30 = 70 and keeps the
    // right at 100. With -30 the two swap.
    call(sound, kSetPan, {number(30)});
    EXPECT_EQ(levels(call(sound, kGetTransform)), "ll=70 lr=0 rr=100 rl=0 ");
    EXPECT_EQ(shown(call(sound, kGetPan)), "30");
    call(sound, kSetPan, {number(-30)});
    EXPECT_EQ(levels(call(sound, kGetTransform)), "ll=100 lr=0 rr=70 rl=0 ");
    EXPECT_EQ(shown(call(sound, kGetPan)), "-30");
    EXPECT_EQ(player->globalSoundXform().volume, 50) << "pan leaves the volume";

    // Only ll is given, so the other levels keep their values; rr is still 70 from the pan before.
    avm1::ScriptObject* onlyLeft = kept(player->createObject(0));
    onlyLeft->setNumberMember("ll", 20);
    call(sound, kSetTransform, {onlyLeft->atom()});
    EXPECT_EQ(levels(call(sound, kGetTransform)), "ll=20 lr=0 rr=70 rl=0 ");
    call(sound, kSetPan, {});
    EXPECT_EQ(levels(call(sound, kGetTransform)), "ll=100 lr=0 rr=100 rl=0 ") << "no argument only resets";
    // A missing volume counts as 0, whereas a missing pan puts both levels back to 100.
    call(sound, kSetVolume, {});
    EXPECT_EQ(player->globalSoundXform().volume, 0);
}

TEST_F(LegacySoundTest, ATargetedSoundActsOnItsClipAndAMissingTargetOnNothing) {
    avm1::ScriptObject* sound = newSound({text("target")});
    call(sound, kSetVolume, {number(25)});
    ASSERT_NE(targetTimeline(), nullptr);
    EXPECT_EQ(targetTimeline()->getSoundTransform().volume, 25);
    // The player's own volume stays at 100, so the setting reached the clip alone.
    EXPECT_EQ(player->globalSoundXform().volume, 100);

    // A target that cannot be found does not fall back to the player: the volume reads as
    // undefined and the player's stays at 100.
    avm1::ScriptObject* lost = newSound({text("nowhere")});
    call(lost, kSetVolume, {number(10)});
    EXPECT_EQ(shown(call(lost, kGetVolume)), "undefined");
    EXPECT_EQ(player->globalSoundXform().volume, 100);

    // Not a Sound: nothing happens.
    avm1::ScriptObject* plain = kept(player->createObject(0));
    call(plain, kSetVolume, {number(5)});
    EXPECT_EQ(player->globalSoundXform().volume, 100);
    // The constructor does nothing on an object that has a kind, or when not constructing.
    call(sound, kConstructor, {text("elsewhere")}, true);
    call(plain, kConstructor, {});
    EXPECT_EQ(plain->kind, 0);
    // Shows that the second constructor call did not retarget the Sound: the volume still reaches
    // the clip, not "elsewhere".
    call(sound, kSetVolume, {number(30)});
    EXPECT_EQ(targetTimeline()->getSoundTransform().volume, 30);
}

TEST_F(LegacySoundTest, AttachedLibrarySoundsStartStopAndTellTheirDuration) {
    avm1::ScriptObject* sound = newSound();
    EXPECT_EQ(shown(call(sound, kGetDuration)), "undefined") << "nothing attached";
    call(sound, kStart);
    EXPECT_EQ(mix.channelCount(), 0u);
    // Attaching an unknown name raises nothing and leaves the Sound with no duration.
    call(sound, kAttachSound, {text("missing")});
    EXPECT_EQ(shown(call(sound, kGetDuration)), "undefined");

    call(sound, kAttachSound, {text("tone")});
    EXPECT_EQ(shown(call(sound, kGetDuration)), "1000") << "22050 samples at 22 kHz";
    EXPECT_EQ(shown(call(sound, kGetPosition)), "0");
    // The arguments are the offset in seconds and the number of loops. Two loops still take a
    // single channel.
    call(sound, kStart, {number(0), number(2)});
    EXPECT_EQ(mix.channelCount(), 1u);
    call(sound, kStop, {text("TONE")});
    EXPECT_EQ(mix.channelCount(), 0u) << "export names compare without case";
    call(sound, kStart);
    call(sound, kStop);
    EXPECT_EQ(mix.channelCount(), 0u);

    // A clip's sound is stopped by its clip's Sound, not by a name on the root movie.
    avm1::ScriptObject* clipSound = newSound({text("target")});
    call(clipSound, kAttachSound, {text("tone")});
    call(clipSound, kStart);
    EXPECT_EQ(mix.channelCount(), 1u);
    call(sound, kStop, {text("tone")});
    EXPECT_EQ(mix.channelCount(), 1u);
    call(clipSound, kStop, {text("tone")});
    EXPECT_EQ(mix.channelCount(), 0u);
}

TEST_F(LegacySoundTest, TheId3ObjectOfAnMp3CharacterJoinsBothTags) {
    avm1::ScriptObject* sound = newSound();
    call(sound, kAttachSound, {text("song")});
    const LegacyAtom info = call(sound, kGetId3);
    ASSERT_NE(avm1::objectOf(info), nullptr);
    EXPECT_EQ(member(info, "songname"), "Caf\xC3\xA9 Tune");
    // The same title appears twice, under the old property name and under its ID3v2 frame id.
    EXPECT_EQ(member(info, "TIT2"), "Caf\xC3\xA9 Tune");
    EXPECT_EQ(member(info, "artist"), "The Putters");
    EXPECT_EQ(member(info, "album"), "Holes");
    EXPECT_EQ(member(info, "year"), "2026");
    EXPECT_EQ(member(info, "track"), "7");
    EXPECT_EQ(member(info, "TXXX"), "Fore & aft");
    EXPECT_EQ(member(info, "comment"), "Fore & aft") << "the version 1 comment";
    EXPECT_EQ(member(info, "genre"), "255");
    EXPECT_EQ(member(info, "COMM"), "none");

    struct Case {
        const char* name;
        const char* exported;
        const char* track;
        std::string comment;
    };
    const Case cases[] = {
        {"byte 125 zero: a track and 28 bytes of comment", "tracked", "7", std::string(28, 'c')},
        {"byte 125 set: 30 bytes of comment, the last two the track bytes", "long", "none",
         std::string(28, 'c') + "\x01\x07"},
    };
    // Each case uses a new Sound, so no tags carry over from the case before.
    for (const Case& c : cases) {
        avm1::ScriptObject* tagged = newSound();
        call(tagged, kAttachSound, {text(c.exported)});
        const LegacyAtom block = call(tagged, kGetId3);
        EXPECT_EQ(member(block, "track"), c.track) << c.name;
        EXPECT_EQ(member(block, "comment"), c.comment) << c.name;
        EXPECT_EQ(member(block, "songname"), "Song title") << c.name;
        EXPECT_EQ(member(block, "artist"), "Artist") << "trailing spaces go: " << c.name;
        EXPECT_EQ(member(block, "genre"), "12") << c.name;
    }
    avm1::ScriptObject* pcm = newSound();
    call(pcm, kAttachSound, {text("tone")});
    EXPECT_EQ(shown(call(pcm, kGetId3)), "undefined") << "no tags in PCM";
}

TEST_F(LegacySoundTest, ALoadedSoundAnnouncesItsTagsAndItsLoad) {
    const std::vector<uint8_t> file(std::begin(testsupport::kTaggedMp3Version4),
                                    std::end(testsupport::kTaggedMp3Version4));
    // The handler ignores the path and sends the same file for any request. It holds the bytes by
    // reference, so they are declared before the server.
    LoopbackServer server(false, [&](const HTTPRequest&, const LoopbackServer::Write& write) {
        write(answer(200, "Content-Type: audio/mpeg\r\n", std::string(file.begin(), file.end())));
    });
    ASSERT_TRUE(server.listening());
    avm1::ScriptObject* sound = newSound();
    // The false asks for a whole load rather than a stream, which is why the sound can later be
    // started as an event sound.
    call(sound, kLoadSound, {text(server.url("/tune.mp3").c_str()), flag(false)});
    // Still zero, because no network step has run since the call.
    EXPECT_EQ(shown(call(sound, kGetBytesLoaded)), "0");
    // Two lines may be just the two onID3 calls, so a second wait follows until the newest line
    // starts with onLoad.
    ASSERT_TRUE(loadUntilHeard(2));
    // The version 2 tag and the version 1 block each once, then the load.
    ASSERT_TRUE(runUntil([&] { return !heard().empty() && heard().back().rfind("onLoad", 0) == 0; }));
    EXPECT_EQ(heard().back(), "onLoad true");
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "onID3 true"), 2);
    EXPECT_EQ(shown(call(sound, kGetBytesLoaded)), std::to_string(file.size()));
    EXPECT_EQ(shown(call(sound, kGetBytesTotal)), std::to_string(file.size()));
    // The text is turned back into a number to check it against a range in milliseconds. If the
    // duration were undefined, stod would throw and the test would fail.
    const double duration = std::stod(shown(call(sound, kGetDuration)));
    EXPECT_GT(duration, 90);
    EXPECT_LT(duration, 160);

    const LegacyAtom info = call(sound, kGetId3);
    EXPECT_EQ(member(info, "songname"), "Caf\xC3\xA9 Tune");
    // TDRC is the date frame of version 2.4 tags; version 2.3 uses TYER, which the bundle test
    // looks for.
    EXPECT_EQ(member(info, "TDRC"), "2026");
    EXPECT_EQ(member(info, "year"), "2026") << "from the version 1 block";
    EXPECT_EQ(member(info, "TXXX"), "Fore & aft");

    // The whole load plays as an event sound; its layer's stop stops it, and so does a new load.
    call(sound, kStart);
    EXPECT_EQ(mix.channelCount(), 1u);
    call(sound, kStop);
    EXPECT_EQ(mix.channelCount(), 0u);
    // Started again with three loops, so that a channel is busy when the next load comes and its
    // stopping can be seen.
    call(sound, kStart, {number(0), number(3)});
    EXPECT_EQ(mix.channelCount(), 1u);

    // A second load replaces the first layer and its tags.
    call(sound, kLoadSound, {text(server.url("/silence.mp3").c_str())});
    // These checks run straight after the call, before any reply is handled, so the old layer and
    // tags go when the load begins, not when it ends.
    EXPECT_EQ(mix.channelCount(), 0u);
    EXPECT_EQ(shown(call(sound, kGetId3)), "undefined");
    EXPECT_EQ(shown(call(sound, kGetBytesLoaded)), "0");
}

// Application content loads an MP3 of the application's bundle.
TEST_F(LegacySoundTest, ABundleMp3LoadsForApplicationContent) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char folder[32] = "/tmp/legacy-sound-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Set before the load, so that app:/tune.mp3 resolves to the file in this folder.
    player->appRoot = folder;
    const std::string file = std::string(folder) + "/tune.mp3";
    // The stream is a temporary that closes at the end of the statement, so the whole file is
    // written before the load starts.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(testsupport::kTaggedMp3Version3),
               std::streamsize(sizeof testsupport::kTaggedMp3Version3));
    avm1::ScriptObject* sound = newSound();
    coreplayer::SecurityContext* application = player->securityContexts.getContextInSandbox(
        "app:/main.swf", 10, false, coreplayer::SecurityContext::kApplication);
    {
        // The application's context covers only the load call. Once the scope ends, the later tag
        // query is judged by the root movie's context.
        coreplayer::RunningSecurityContextScope scope(player.get(), application);
        call(sound, kLoadSound, {text("app:/tune.mp3")});
    }
    // The result is kept instead of asserted here, since a failed ASSERT would return before the
    // file and folder are removed. A failed load ends the wait too, as "onLoad false" has the same
    // start.
    const bool loaded = runUntil([&] { return !heard().empty() && heard().back().rfind("onLoad", 0) == 0; });
    // The file goes first, because rmdir removes only an empty folder.
    unlink(file.c_str());
    rmdir(folder);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(heard().back(), "onLoad true");
    EXPECT_EQ(shown(call(sound, kGetBytesLoaded)), std::to_string(sizeof testsupport::kTaggedMp3Version3));
    EXPECT_EQ(shown(call(sound, kGetId3)), "undefined") << "the remote root movie may not read the tags";
    // The same query on the same Sound now gives the tags, so the answer depends on who asks and
    // not on the load.
    coreplayer::RunningSecurityContextScope scope(player.get(), application);
    const LegacyAtom info = call(sound, kGetId3);
    EXPECT_EQ(member(info, "songname"), "Caf\xC3\xA9 Tune");
    EXPECT_EQ(member(info, "TYER"), "2026");
}

TEST_F(LegacySoundTest, ALoadTheUrlCheckRefusesCallsOnLoadFalseAtOnce) {
    avm1::ScriptObject* sound = newSound();
    call(sound, kLoadSound, {text("file:///etc/tune.mp3")});
    // The list is compared without any wait, so the call must come from inside loadSound.
    // Comparing all of it also shows that onID3 was not called.
    EXPECT_EQ(heard(), std::vector<std::string>{"onLoad false"});
}

}  // namespace
}  // namespace Quenvar::legacysoundtest
