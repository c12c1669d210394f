// Microphones of a script world on virtual time, whose capture unit hears the scripted
// generator: getMicrophone's reuse by index and default state, names, the settings'
// clamping, the unknown codec's error event, the activity events of tone and silence
// against silenceLevel and silenceTimeout, "sampleData" events with their sample counts,
// the enhanced switch making old microphones unavailable, and the legacy natives of
// class 2104 over the same instances.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "api/media/MicrophoneObject.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/vmpi/ClockSource.h"
#include "display/swf/ScriptPlayer.h"
#include "host/audiotoolbox/AudioCaptureUnit.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "media/microphone/MicrophoneInstance.h"
#include "player/core/ActionScriptStack.h"
#include "player/workers/WorkerComponentFactory.h"
#include "tests/api/MicrophoneTestStream.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/support/TestTime.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using LegacyAtom = avm1::ScriptAtom;

// Only the amplitude varies between tests. It is in 16-bit sample units: a tone of 8000 comes back
// from "sampleData" as floats peaking near 8000 / 32768, about 0.244, and raises a plain
// microphone's activityLevel to about 31.
host::CaptureSignal microphoneTone(int32_t amplitude) {
    return host::CaptureSignal{host::CaptureSignalKind::kTone, 500, amplitude, 1, {}};
}

class MicrophoneTest : public PlayerStageWorld<> {
protected:
    void SetUp() override {
        // The virtual clock goes in before the base class builds the player, so nothing built
        // there starts on real time. The capture signal is state of the host, not of this fixture,
        // so it is set here for each test and put back in TearDown.
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        host::setCaptureSignal(microphoneTone(8000));
        PlayerStageWorld::SetUp();
    }
    void TearDown() override {
        // Every capture thread is joined before the world goes.
        player->microphones().clear();
        // The enhanced switch is static and outlives the player. A test that left it on would
        // change which microphones the next test gets.
        coreplayer::AudioInputState::setEnhanced(false);
        PlayerStageWorld::TearDown();
        host::setCaptureSignal(host::CaptureSignal{});
        // The clock scope ends last, after the world whose threads sleep on that clock has been
        // torn down.
        m_clockScope.reset();
    }

    Atom microphoneClass() { return definition("Microphone", "vantor.media"); }
    // An empty argument list is the script's default request, which is not the same as asking for
    // index 0. The result may be the null atom, so check it before handing it to faceOf.
    Atom getMicrophone(std::vector<Atom> arguments = {}) {
        return keep(call(microphoneClass(), "getMicrophone", arguments));
    }
    // The cast is unchecked: the atom must hold a microphone object, and null must not get here.
    static MicrophoneObject* faceOf(Atom microphone) {
        return static_cast<MicrophoneObject*>(atomObject(microphone));
    }
    coreplayer::ScriptPlayer* useRootMovieOfVersion(int32_t version) {
        return PlayerStageWorld::useRootMovieOfVersion(version, "http://a.example/voice.swf");
    }
    // The default listener writes a description of each event, which heardSince reads. Passing "a"
    // registers a listener that leaves no description, so a test can keep the capture running with
    // "sampleData" and still count just the events it is about.
    void listen(Atom microphone, const char* type, const char* listener = "describer") {
        call(microphone, "addEventListener", {text(type), listeners->listener(listener)});
    }
    // Waits until the capture thread reads, then moves virtual time on in 10 ms steps,
    // letting it take every frame.
    void capture(uint64_t millis) {
        // Call this only while a microphone captures, since the count waited for includes the
        // capture thread. The wait before the first step matters: a thread not yet asleep on the
        // clock would miss the time that passes. Time moves in whole steps, so capture(200) makes
        // 20 of them and capture(25) would make 3, moving 30 ms.
        clock.waitForSleepers(sleepers);
        for (uint64_t done = 0; done < millis; done += 10) {
            clock.advance(10 * kMillisecond);
            // Waiting again after each step lets the woken threads finish their work before the
            // next 10 ms go by, so the number of frames taken does not depend on how the threads
            // are scheduled.
            clock.waitForSleepers(sleepers);
            host::audioQueuePumpAllDue();
        }
    }
    // The caller's `seen` is a cursor into this thread's log, which is never cleared here. With
    // one old entry and two new ones, seen goes from 1 to 3 and the two new lines come back. It
    // must not exceed the log's size, as the range would then be invalid. Calling it and dropping
    // the result skips what was heard so far.
    std::vector<std::string> heardSince(size_t& seen) {
        const std::vector<std::string>& all = ListenerLog::ofThisThread().descriptions;
        std::vector<std::string> out(all.begin() + std::ptrdiff_t(seen), all.end());
        seen = all.size();
        return out;
    }
    static bool mentions(const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // ----- the legacy class
    LegacyAtom legacyCall(LegacyAtom receiver, uint32_t method, std::initializer_list<LegacyAtom> arguments) {
        // A new function object is made for each call, bound to class 2104 and the method's
        // number, so a test reaches a native without going through a member name.
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2104, method, false, function);
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Arguments are pushed last first, so the first one ends on top of the stack. For {-5, -3}
        // the loop pushes -3, then -5. The call is given the count separately and must match what
        // was pushed.
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callFunction(receiver, nullptr, LegacyAtom::undefined(), uint32_t(arguments.size()),
                             avm1::objectOf(function));
        // The call leaves its result on the script stack. Popping it keeps the stack balanced for
        // the next legacyCall, even where a test ignores the result.
        return stack.pop();
    }
    LegacyAtom legacyNumber(double value) {
        LegacyAtom atom;
        atom.setNumber(player->collector(), value);
        return atom;
    }
    LegacyAtom legacyText(const char* value) {
        LegacyAtom atom = LegacyAtom::undefined();
        atom.setCString(player->strings(), value, player->getEffectiveSwfVersion());
        return atom;
    }
    double legacyNumberOf(LegacyAtom value) { return player->atomToNumber(value, 0); }
    std::string legacyTextOf(LegacyAtom value) { return avm1::textOfAtom(player.get(), value); }

    Zunder::VirtualClock clock;
    // The threads that wait on the clock while a microphone captures: the capture thread
    // and the player's job thread.
    uint32_t sleepers = 2;

private:
    // Held by pointer so that SetUp and TearDown decide when virtual time begins and ends.
    // Declared after the clock, it is also destroyed before it.
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

TEST_F(MicrophoneTest, GetMicrophoneReusesAnInstanceOfTheSameIndexAndDefaultState) {
    const Atom first = getMicrophone();
    ASSERT_TRUE(isObjectAtom(first));
    EXPECT_EQ(getMicrophone(), first) << "the default again";
    const Atom byIndex = getMicrophone({number(0)});
    ASSERT_TRUE(isObjectAtom(byIndex));
    EXPECT_NE(byIndex, first) << "index 0 is not the default request";
    EXPECT_EQ(getMicrophone({number(0)}), byIndex);
    // Two script objects and two instances stand on a single device, so reuse is decided by how
    // the microphone was asked for, not by which device answers.
    EXPECT_EQ(faceOf(first)->device(), faceOf(byIndex)->device()) << "one device";
    EXPECT_EQ(player->microphones().instances().size(), 2u);
    // The one device has index 0, so 1 and 5 find nothing. -2 shows that a negative index is not
    // simply taken as the default request. A miss gives null and throws nothing.
    for (double index : {5.0, 1.0, -2.0}) {
        EXPECT_EQ(getMicrophone({number(index)}), kNullObjectAtom) << index;
    }

    EXPECT_EQ(textOf(get(first, "name")), "iOSMicrophone");
    EXPECT_EQ(core->toInt32(get(first, "index")), 0);
    EXPECT_EQ(textOf(get(microphoneClass(), "names")), "iOSMicrophone");
    EXPECT_EQ(get(microphoneClass(), "isSupported"), kTrueAtom);
    EXPECT_EQ(textOf(get(microphoneClass(), "permissionStatus")), "granted");
    EXPECT_EQ(get(first, "muted"), kFalseAtom);
    EXPECT_EQ(get(first, "enhancedOptions"), kNullObjectAtom);
    EXPECT_EQ(core->toInt32(get(first, "activityLevel")), -1) << "not capturing";

    // The device has a microphone, so a script may build one; it has no device.
    const Atom built = keep(construct(microphoneClass()));
    // A microphone built with `new` has no device behind it, so its getters must cope with a null
    // device. They give neutral values, such as a rate of 0, instead of failing.
    EXPECT_EQ(faceOf(built)->device(), nullptr);
    EXPECT_EQ(core->toInt32(get(built, "rate")), 0);
}

// Each setter's value against what the getter reads back.
TEST_F(MicrophoneTest, SettersClampAsTheDeviceDoes) {
    struct Case {
        const char* property;
        std::vector<std::pair<const char*, double>> sets;  // property = value, in order
        double expected;
    };
    // A rate goes up to the next one the device has, not to the nearest: 30 is closer to 22 but
    // reads 44, and 3 reads 5. The last three rows run under the default codec, where the setters
    // leave the old value in place, so the expected number is the default and not a clamped form
    // of the input.
    const Case cases[] = {
        {"rate", {{"rate", 7}}, 8},
        {"rate", {{"rate", 30}}, 44},
        {"rate", {{"rate", 22}}, 22},
        {"rate", {{"rate", 3}}, 5},
        {"gain", {{"gain", 150}}, 100},
        {"gain", {{"gain", 0.0005}}, 0},
        {"gain", {{"gain", 75}}, 75},
        {"framesPerPacket", {{"framesPerPacket", 5}}, 2},  // ignored for Nellymoser
        {"encodeQuality", {{"encodeQuality", 9}}, 6},      // Speex only
        {"noiseSuppressionLevel", {{"noiseSuppressionLevel", -10}}, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const Atom mic = getMicrophone();
        for (const auto& [name, value] : c.sets) set(mic, name, number(value));
        EXPECT_DOUBLE_EQ(core->toNumber(get(mic, c.property)), c.expected);
        // getMicrophone would otherwise return the same instance with the settings of the previous
        // case. Clearing the instances makes each row start from the defaults.
        player->microphones().clear();
    }

    const Atom mic = getMicrophone();
    set(mic, "codec", text("SPEEX"));
    // The codec name is matched without regard to case and read back in lower case. It has to be
    // set before the settings below, because the default codec ignored them in the table above.
    EXPECT_EQ(textOf(get(mic, "codec")), "speex");
    // Choosing Speex moves the rate to 16 by itself; no rate was set on this microphone.
    EXPECT_EQ(core->toInt32(get(mic, "rate")), 16);
    set(mic, "framesPerPacket", number(12));
    set(mic, "encodeQuality", number(-3));
    set(mic, "noiseSuppressionLevel", number(4));
    set(mic, "enableVAD", kFalseAtom);
    // Under Speex the same setters now clamp to the nearer bound: 12 becomes 8, a quality of -3
    // becomes 0, and a noise suppression of 4 becomes 0.
    EXPECT_EQ(core->toInt32(get(mic, "framesPerPacket")), 8);
    EXPECT_EQ(core->toInt32(get(mic, "encodeQuality")), 0);
    EXPECT_EQ(core->toInt32(get(mic, "noiseSuppressionLevel")), 0);
    EXPECT_EQ(get(mic, "enableVAD"), kFalseAtom);

    struct Silence {
        std::vector<Atom> arguments;
        double level;
        int32_t timeout;
    };
    // The level is held within 0 to 100. A timeout of -1 reads 2000, just as one left out does,
    // while another negative value is clamped: -5 reads 0. The last row has both values in range
    // and they pass through unchanged.
    const Silence silences[] = {
        {{number(50)}, 50, 2000},
        {{number(150), number(-1)}, 100, 2000},
        {{number(-4), number(-5)}, 0, 0},
        {{number(20), number(300)}, 20, 300},
    };
    for (const Silence& s : silences) {
        call(mic, "setSilenceLevel", s.arguments);
        EXPECT_DOUBLE_EQ(core->toNumber(get(mic, "silenceLevel")), s.level);
        EXPECT_EQ(core->toInt32(get(mic, "silenceTimeout")), s.timeout);
    }
    call(mic, "setUseEchoSuppression", {kTrueAtom});
    EXPECT_EQ(get(mic, "useEchoSuppression"), kTrueAtom);
}

TEST_F(MicrophoneTest, AnUnknownCodecIsAnErrorEventAndNullArgumentsThrow) {
    const Atom mic = getMicrophone();
    listen(mic, "error");
    size_t seen = 0;
    for (const char* codec : {"mp3", "", "speexy"}) {
        set(mic, "codec", text(codec));
        // The error event is dispatched inside the setter, so it is heard here without a
        // processFrame call. "speexy" shows that a known name at the start of the string is not
        // enough for a match.
        const std::vector<std::string> heard = heardSince(seen);
        ASSERT_EQ(heard.size(), 1u) << codec;
        EXPECT_TRUE(mentions(heard, "The codec string was unknown.")) << heard[0];
        EXPECT_EQ(textOf(get(mic, "codec")), "nellymoser") << codec;
    }
    set(mic, "codec", text("pcmu"));
    EXPECT_TRUE(heardSince(seen).empty());
    EXPECT_EQ(textOf(get(mic, "codec")), "pcmu");

    // Null is treated differently from an unknown name: the setter throws TypeError 2007 to the
    // caller, where an unknown codec becomes an event.
    for (const char* property : {"codec", "soundTransform"}) {
        const Raised error = raised([&] { set(mic, property, kNullObjectAtom); });
        EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass) << property;
        EXPECT_EQ(error.errorId, 2007) << property;
    }
}

// A "sampleData" listener alone keeps the capture running. Loud frames end silence at
// once; quiet ones start it only after silenceTimeout ms; each change is one "activity"
// event on the next frame, on the player's thread.
TEST_F(MicrophoneTest, ToneAndSilenceRaiseActivityEventsOnTheNextFrame) {
    const Atom mic = getMicrophone();
    call(mic, "setSilenceLevel", {number(10), number(200)});
    listen(mic, "activity");
    listen(mic, "sampleData", "a");
    coreplayer::MicrophoneDevice* device = faceOf(mic)->device();
    // Adding the "sampleData" listener starts the capture at once. The "activity" listener does
    // not count as a consumer, which the end of this test relies on.
    ASSERT_TRUE(device->capturing());

    size_t seen = 0;
    capture(200);
    // The capture thread just records that the sound began. Script runs on the player's thread, so
    // the event waits for processFrame.
    EXPECT_TRUE(heardSince(seen).empty()) << "nothing is dispatched off the frame";
    player->microphones().processFrame();
    std::vector<std::string> heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(mentions(heard, "activating=true")) << heard[0];
    EXPECT_GT(core->toNumber(get(mic, "activityLevel")), 10);

    host::setCaptureSignal(host::CaptureSignal{});
    // Quiet for 100 ms of the 200 ms timeout, so no change is due yet. The next capture brings the
    // quiet time to about 400 ms, well past it.
    capture(100);
    player->microphones().processFrame();
    EXPECT_TRUE(heardSince(seen).empty()) << "still within the timeout";
    capture(300);
    player->microphones().processFrame();
    heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(mentions(heard, "activating=false")) << heard[0];
    EXPECT_EQ(core->toInt32(get(mic, "activityLevel")), 0);

    // A tone below the level stays silent.
    call(mic, "setSilenceLevel", {number(90), number(200)});
    // The same tone that counted as sound above reads about 31, which is under the new level of
    // 90, so it does not end the silence and no event follows.
    host::setCaptureSignal(microphoneTone(8000));
    capture(200);
    player->microphones().processFrame();
    EXPECT_TRUE(heardSince(seen).empty());

    // The "activity" listener is still registered here, yet the capture ends, because the last
    // consumer of samples is gone.
    call(mic, "removeEventListener", {text("sampleData"), listeners->listener("a")});
    EXPECT_FALSE(device->capturing()) << "the thread is joined once nothing consumes";
}

// One event a frame carries every loud sample since the last as floats of sample/32768;
// its position counts every captured sample, the silent ones included.
TEST_F(MicrophoneTest, SampleDataEventsCarryTheFramesSamplesAndCountThemAll) {
    const Atom mic = getMicrophone();
    call(mic, "setSilenceLevel", {number(10), number(0)});
    listen(mic, "sampleData");
    MicrophoneObject* face = faceOf(mic);
    // 256 samples at 8 kHz last 32 ms, so the 320 ms captured below hold ten frames. The test asks
    // for at least eight and so leaves room for frames not yet complete when the player's frame
    // runs.
    const int32_t frameSamples = face->device()->samplesPerFrame();
    ASSERT_EQ(frameSamples, 256) << "Nellymoser 8 kHz";

    size_t seen = 0;
    capture(320);
    player->microphones().processFrame();
    std::vector<std::string> heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(mentions(heard, "position=0")) << heard[0];
    ByteArrayObject* bytes = face->getSampleBuffer();
    const uint32_t floats = bytes->get_length() / 4;
    // Samples are delivered in whole capture frames: each is 256 floats of 4 bytes, so the length
    // must be a multiple of 1024.
    EXPECT_EQ(bytes->get_length() % (4 * uint32_t(frameSamples)), 0u);
    EXPECT_GE(floats, 8u * uint32_t(frameSamples));
    // Reading has to start from the first float, wherever the buffer's position was left after the
    // event.
    bytes->set_position(0);
    double peak = 0;
    for (uint32_t i = 0; i < floats; ++i) peak = std::max(peak, std::fabs(bytes->readFloat()));
    EXPECT_NEAR(peak, 8000.0 / 32768.0, 0.01);

    // Silent frames are counted but not delivered (silence begins on the second quiet
    // frame with a timeout of 0).
    host::setCaptureSignal(host::CaptureSignal{});
    capture(100);
    player->microphones().processFrame();
    // The result is dropped on purpose. The end of the tone may still arrive in this frame as one
    // more event, so the cursor moves past it and the next 320 ms are known to be silence alone.
    heardSince(seen);
    capture(320);
    player->microphones().processFrame();
    EXPECT_TRUE(heardSince(seen).empty());
    host::setCaptureSignal(microphoneTone(8000));
    capture(320);
    player->microphones().processFrame();
    heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    const size_t at = heard[0].find("position=");
    ASSERT_NE(at, std::string::npos) << heard[0];
    // The 9 is the length of "position=", and stod stops at the first character that is not part
    // of the number.
    const double position = std::stod(heard[0].substr(at + 9));
    // If the first event carried 2560 floats, the position must be at least 2560 + 8 * 256 = 4608.
    // Counting delivered samples alone would not get there, since the silent stretch in between
    // produced no event.
    EXPECT_GE(position, double(floats) + 8 * frameSamples) << "the silent frames are counted";
}

// The enhanced switch makes every microphone unavailable: from SWF 12 a script-API one
// hears "Microphone.Unavailable" on the next frame, which also removes its instance.
TEST_F(MicrophoneTest, TheEnhancedMicrophoneMakesOldOnesUnavailable) {
    useRootMovieOfVersion(12);
    const Atom old = getMicrophone();
    listen(old, "status");
    // The version is checked on each call, so the same player first gets null at 54 and then a
    // microphone at 68.
    player->apiVersion = 54;
    EXPECT_EQ(call(microphoneClass(), "getEnhancedMicrophone"), kNullObjectAtom) << "API 54 has none";
    player->apiVersion = 68;
    const Atom enhanced = keep(call(microphoneClass(), "getEnhancedMicrophone"));
    ASSERT_TRUE(isObjectAtom(enhanced));
    EXPECT_NE(enhanced, old);
    // The call that makes the enhanced microphone also turns on the static switch. The old
    // microphone is not touched at that moment; processFrame finds it out of date and tells it.
    EXPECT_TRUE(coreplayer::AudioInputState::enhanced());

    size_t seen = 0;
    player->microphones().processFrame();
    const std::vector<std::string> heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(mentions(heard, "Microphone.Unavailable")) << heard[0];
    // The script object outlives its instance. It stays usable because script may still hold it,
    // but from here on it answers like a microphone without a device.
    EXPECT_EQ(faceOf(old)->device(), nullptr) << "the instance is gone";
    EXPECT_EQ(core->toNumber(get(old, "gain")), 0) << "a neutral answer";
    // The one instance left is the enhanced one.
    EXPECT_EQ(player->microphones().instances().size(), 1u);
    EXPECT_NE(getMicrophone(), old) << "a new call makes a new microphone";

    // The enhanced microphone records through the voice-processing unit, whose full
    // scale is a quarter of the queue's: the same tone reads four times as loud.
    listen(enhanced, "sampleData", "a");
    capture(100);
    // The tone's mean of 5093 reads as 20372 on this unit, above the full scale of 16384, so the
    // level stops at 100 instead of showing 124.
    EXPECT_EQ(core->toInt32(get(enhanced, "activityLevel")), 100);
    call(enhanced, "removeEventListener", {text("sampleData"), listeners->listener("a")});
    // Going back needs the same steps: the switch is changed and a frame is run, so that the
    // manager acts on it before a plain microphone is asked for.
    coreplayer::AudioInputState::setEnhanced(false);
    player->microphones().processFrame();
    const Atom plain = getMicrophone();
    listen(plain, "sampleData", "a");
    capture(100);
    // The mean of a sine's absolute value is 2 / pi of its peak: 8000 * 0.6366 is about 5093, and
    // 5093 / 16384 gives 31 percent.
    EXPECT_NEAR(core->toInt32(get(plain, "activityLevel")), 31, 1) << "a mean near 5093 of 16384";
}

// A stream gets every packet with its own stream id; a microphone with a script object
// appends its sound transform after the payload, which the length does not count; the
// start of silence is one empty message, recorded as timestamp -1.
TEST_F(MicrophoneTest, AnAttachedStreamGetsThePacketsWithTheTransformTrailer) {
    const Atom mic = getMicrophone();
    set(mic, "codec", text("pcmu"));
    call(mic, "setSilenceLevel", {number(10), number(0)});
    set(mic, "soundTransform", keep(construct(definition("SoundTransform", "vantor.media"), {number(0.5)})));
    coreplayer::MicrophoneInstance* instance = faceOf(mic)->instance();
    MicrophoneTestStream stream;
    instance->attachNetStream(&stream);
    // Attaching the same stream twice must leave one consumer. Otherwise each packet would be sent
    // twice, and the single detach below would not stop the capture.
    instance->attachNetStream(&stream);
    EXPECT_EQ(instance->consumerCount(), 1) << "no duplicates";
    ASSERT_TRUE(instance->device()->capturing());
    capture(200);
    host::setCaptureSignal(host::CaptureSignal{});
    capture(100);
    // The capture ends here, before the messages are read, so the lists compared below no longer
    // grow.
    instance->detachNetStream(&stream);
    EXPECT_FALSE(instance->device()->capturing());

    const std::vector<coreplayer::MicrophoneMessage> sent = stream.messages();
    ASSERT_GE(sent.size(), 3u);
    // The loop leaves out the last message, which is the empty one that marks the silence and has
    // no payload to check.
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        const coreplayer::MicrophoneMessage& message = sent[i];
        EXPECT_EQ(message.streamId, 7u);
        ASSERT_EQ(message.payloadSize, 1u + 160u) << "two frames of 80 mu-law bytes";
        // The byte before the samples has 8 in its high four bits for mu-law. The loopback test
        // finds 7 there for A-law.
        EXPECT_EQ(message.bytes[0], 0x82);
        ASSERT_EQ(message.bytes.size(), message.payloadSize + 20u);
        int32_t volume = 0;
        // The trailer starts at offset 161, which is not aligned for an int32_t, so it is copied
        // out and not read through a cast pointer. A volume of 0.5 on the script's transform is
        // sent as 50.
        std::memcpy(&volume, message.bytes.data() + message.payloadSize, 4);
        EXPECT_EQ(volume, 50);
    }
    EXPECT_EQ(sent.back().payloadSize, 0u) << "silence begins";
    const std::vector<int64_t> timestamps = stream.timestamps();
    EXPECT_EQ(timestamps.back(), -1);
    // The 100 ms of quiet cover several frames, yet the marker is sent once, when silence begins,
    // and not repeated for each silent frame.
    EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), -1), 1);
}

// setLoopBack gives the calling movie's slot to the microphone and its packets reach the
// slot's live output; false clears the slot and the capture stops.
TEST_F(MicrophoneTest, SetLoopBackPlaysTheMicrophoneThroughTheMoviesOutput) {
    const Atom mic = getMicrophone();
    set(mic, "codec", text("pcma"));
    call(mic, "setLoopBack", {kTrueAtom});
    coreplayer::MicrophoneInstanceManager& manager = player->microphones();
    coreplayer::MicrophoneInstance* instance = faceOf(mic)->instance();
    ASSERT_EQ(manager.loopbackSource(player->rootMovie), instance);
    coreplayer::MicrophoneLoopbackTarget* target = manager.loopbackTarget(player->rootMovie);
    ASSERT_NE(target, nullptr);
    call(mic, "setLoopBack", {kTrueAtom});
    // Comparing the pointers shows that the target was kept, not replaced by an equal one, so
    // output already playing would not be cut off.
    EXPECT_EQ(manager.loopbackTarget(player->rootMovie), target)
        << "the same microphone again changes nothing";
    // No listener or stream was added in this test: the loopback slot is itself a consumer and
    // keeps the capture going.
    ASSERT_TRUE(instance->device()->capturing());
    capture(200);
    EXPECT_EQ(target->output().currentFormat() >> 4, 7u) << "A-law reached the output";

    call(mic, "setLoopBack", {kFalseAtom});
    EXPECT_EQ(manager.loopbackSource(player->rootMovie), nullptr);
    EXPECT_FALSE(instance->device()->capturing());
}

TEST_F(MicrophoneTest, TheLegacyClassSharesTheInstancesAndReadsTheDevice) {
    avm1::ScriptObject* global = player->getGlobalObject();
    avm1::ScriptMember* klass = global->findOwnMemberByName("Microphone");
    ASSERT_NE(klass, nullptr);
    const LegacyAtom legacyClass = klass->value.get();

    // The method numbers used below pair up as setter and getter: 0 sets the silence level and
    // timeout read by 103 and 104, 1 the rate read by 105, 2 the gain by 106, 3 echo suppression
    // by 107, 4 the codec by 109 and 5 the frames per packet by 110. 200 and 201 belong to the
    // class: they find a microphone and list the names.
    const LegacyAtom first = legacyCall(legacyClass, 200, {});
    avm1::ScriptObject* object = avm1::objectOf(first);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->kind, avm1::kMicrophoneObjectKind);
    // An undefined argument counts as none and gives the default microphone, while an explicit 0
    // gives another instance, as in the script API. Equal words mean the very same object.
    EXPECT_EQ(legacyCall(legacyClass, 200, {LegacyAtom::undefined()}).word, first.word);
    EXPECT_NE(legacyCall(legacyClass, 200, {legacyNumber(0)}).word, first.word);
    EXPECT_TRUE(legacyCall(legacyClass, 200, {legacyNumber(5)}).isNull());
    EXPECT_EQ(getMicrophone(), getMicrophone()) << "the script API's default is the same instance";
    // Both APIs reach one instance through their own objects, so a setting made through either
    // applies to the same device.
    EXPECT_EQ(faceOf(getMicrophone())->legacyObject(), object);

    legacyCall(first, 0, {legacyNumber(-5), legacyNumber(-3)});
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 103, {})), 0);
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 104, {})), 0);
    legacyCall(first, 0, {legacyNumber(150)});
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 103, {})), 100);
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 104, {})), 2000) << "a missing timeout";
    legacyCall(first, 1, {legacyNumber(30)});
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 105, {})), 44);
    legacyCall(first, 2, {legacyNumber(150)});
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 106, {})), 100);
    legacyCall(first, 3, {legacyNumber(1)});
    const LegacyAtom echo = legacyCall(first, 107, {});
    EXPECT_EQ(echo.unboxed().kind(), avm1::kIntegerKind) << "a number, not a boolean";
    EXPECT_EQ(legacyNumberOf(echo), 1);
    EXPECT_FALSE(legacyCall(first, 108, {}).booleanValue());
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 101, {})), -1) << "not capturing";
    EXPECT_EQ(legacyTextOf(legacyCall(first, 102, {})), "iOSMicrophone");

    legacyCall(first, 4, {legacyText("PCMA")});
    EXPECT_EQ(legacyTextOf(legacyCall(first, 109, {})), "pcma");
    legacyCall(first, 4, {legacyText("mp3")});
    EXPECT_EQ(legacyTextOf(legacyCall(first, 109, {})), "pcma") << "unknown codecs change nothing";
    // The codec is "pcma" by now, so the value is taken and clamped from 12 to 8. Under the
    // default codec it would have been ignored.
    legacyCall(first, 5, {legacyNumber(12)});
    EXPECT_EQ(legacyNumberOf(legacyCall(first, 110, {})), 8);

    // Not a microphone: nothing happens.
    avm1::ScriptObject* plain = player->createObject(0);
    EXPECT_TRUE(legacyCall(plain->atom(), 105, {}).isUndefined());
    const LegacyAtom names = legacyCall(legacyClass, 201, {});
    ASSERT_NE(avm1::objectOf(names), nullptr);
    EXPECT_EQ(legacyTextOf(player->findMemberValue(avm1::objectOf(names), player->nameOf("0"))),
              "iOSMicrophone");
}

// The first instance installs the accessors on the class's prototype; the codec ones
// exist only for a root of SWF 10 or later.
class MicrophoneAccessorTest : public MicrophoneTest, public testing::WithParamInterface<int32_t> {};

TEST_P(MicrophoneAccessorTest, TheCodecAccessorsNeedSwf10) {
    const int32_t version = GetParam();
    useRootMovieOfVersion(version);
    // An index of -1 is the default request as the manager sees it.
    avm1::ScriptObject* object = player->microphones().getMicrophone(-1)->avm1Object();
    avm1::ScriptObject* prototype = object->getProtoObject();
    ASSERT_NE(prototype, nullptr);
    for (const char* name : {"index", "activityLevel", "gain", "muted", "silenceTimeout"}) {
        EXPECT_NE(prototype->getAccessor(player->nameOf(name)), nullptr) << name;
    }
    for (const char* name : {"codec", "framesPerPacket", "encodeQuality"}) {
        // Comparing with the version checks both directions: the codec accessors must be missing
        // at 9 as well as present at 10.
        EXPECT_EQ(prototype->getAccessor(player->nameOf(name)) != nullptr, version >= 10) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(RootVersions, MicrophoneAccessorTest, testing::Values(9, 10));

// Legacy content hears its activity through onActivity with the flag as argument.
void microphoneTestOnActivity(avm1::NativeCallInfo& call) {
    // The entry goes into the log of the thread that runs the call. The test reads its own
    // thread's log, so a call made from the capture thread would not be found there.
    ListenerLog::ofThisThread().calls.push_back(std::string("onActivity ") +
                                                (call.arg(0).booleanValue() ? "true" : "false"));
}

TEST_F(MicrophoneTest, LegacyMicrophonesHearOnActivity) {
    coreplayer::MicrophoneInstance* instance = player->microphones().getMicrophone(-1);
    avm1::ScriptObject* object = instance->avm1Object();
    player->addNativeMethod(object, "onActivity", microphoneTestOnActivity, 0);
    // The device takes the timeout first and the level second, the reverse of the script's
    // setSilenceLevel(level, timeout). This asks for a level of 10 and a timeout of 200 ms.
    instance->device()->setSilenceLevel(200, 10);
    // This flag stands in for a script listener: it makes the instance a consumer, so the capture
    // runs although no "sampleData" listener was added.
    instance->setSampleDataListener(true);
    ASSERT_TRUE(instance->device()->capturing());
    Listeners::calls().clear();
    capture(200);
    player->microphones().processFrame();
    host::setCaptureSignal(host::CaptureSignal{});
    capture(400);
    player->microphones().processFrame();
    EXPECT_EQ(Listeners::calls(), (std::vector<std::string>{"onActivity true", "onActivity false"}));
    instance->setSampleDataListener(false);
    EXPECT_FALSE(instance->device()->capturing());
}

}  // namespace
}  // namespace Quenvar

namespace Quenvar {
namespace {

// The permission service of this device grants the microphone at once.
TEST_F(MicrophoneTest, RequestPermissionIsAnsweredGranted) {
    const Atom mic = getMicrophone();
    listen(mic, "permissionStatus");
    size_t seen = 0;
    call(mic, "requestPermission");
    // The answer arrives during the call itself; no frame has to run first.
    const std::vector<std::string> heard = heardSince(seen);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(mentions(heard, "granted")) << heard[0];
}

// The status and the answer to a request are the player's permission service's: a
// worker's denies and answers no request.
TEST_F(MicrophoneTest, ThePermissionStatusIsThePlayersFactorysAnswer) {
    struct Case {
        const char* what;
        std::unique_ptr<coreplayer::ComponentFactory> factory;
        const char* status;
        size_t answersHeard;
    };
    // The array is not const because each factory is moved out of its row into the player. The
    // worker's row comes first, so the player ends the test with the platform's factory.
    Case cases[] = {
        {"a worker's player", std::make_unique<coreplayer::WorkerComponentFactory>(), "denied", 0},
        {"the platform's", std::make_unique<coreplayer::ComponentFactory>(), "granted", 1},
    };
    const Atom mic = getMicrophone();
    listen(mic, "permissionStatus");
    size_t seen = 0;
    for (Case& c : cases) {
        // The microphone and its listener were made before the switch, yet both the status and the
        // request follow the new factory, so neither may keep an answer from the old one.
        player->setComponentFactory(std::move(c.factory));
        EXPECT_EQ(textOf(get(microphoneClass(), "permissionStatus")), c.status) << c.what;
        call(mic, "requestPermission");
        const std::vector<std::string> heard = heardSince(seen);
        ASSERT_EQ(heard.size(), c.answersHeard) << c.what;
        if (!heard.empty()) {
            EXPECT_TRUE(mentions(heard, c.status)) << heard[0];
        }
    }
}

// The options keep only the values they take; automatic gain always reads false.
TEST_F(MicrophoneTest, EnhancedOptionsIgnoreValuesTheyDoNotTake) {
    const Atom options = keep(construct(definition("MicrophoneEnhancedOptions", "vantor.media")));
    EXPECT_EQ(textOf(get(options, "mode")), "fullDuplex");
    EXPECT_EQ(core->toInt32(get(options, "echoPath")), 128);
    EXPECT_EQ(get(options, "nonLinearProcessing"), kTrueAtom);
    EXPECT_EQ(core->toInt32(get(options, "isVoiceDetected")), -1);

    struct Case {
        const char* mode;
        const char* expected;
    };
    // The rows depend on their order, because a refused value leaves the one before it: "loud" and
    // "OFF" still read "headset", and null still reads "speakerMute". Null is ignored here, unlike
    // the microphone's codec, which throws.
    const Case modes[] = {{"headset", "headset"},
                          {"loud", "headset"},
                          {"OFF", "headset"},
                          {"speakerMute", "speakerMute"},
                          {nullptr, "speakerMute"}};
    for (const Case& c : modes) {
        set(options, "mode", c.mode ? text(c.mode) : kNullObjectAtom);
        EXPECT_EQ(textOf(get(options, "mode")), c.expected) << (c.mode ? c.mode : "null");
    }
    EXPECT_EQ(textOf(get(definition("MicrophoneEnhancedMode", "vantor.media"), "HALF_DUPLEX")), "halfDuplex");
    // 256 comes first so that it differs from the default of 128. When 200 is then refused, the
    // getter shows the value kept from the step before.
    for (const auto& [value, expected] : {std::pair{256, 256}, std::pair{200, 256}, std::pair{128, 128}}) {
        set(options, "echoPath", number(value));
        EXPECT_EQ(core->toInt32(get(options, "echoPath")), expected) << value;
    }
    set(options, "autoGain", kTrueAtom);
    EXPECT_EQ(get(options, "autoGain"), kFalseAtom);
    set(options, "nonLinearProcessing", kFalseAtom);
    set(options, "isVoiceDetected", number(1));
    EXPECT_EQ(get(options, "nonLinearProcessing"), kFalseAtom);
    EXPECT_EQ(core->toInt32(get(options, "isVoiceDetected")), 1);
}

}  // namespace
}  // namespace Quenvar
