// The native handler of the legacy NetStream class (2101), by method index: close (0),
// setBufferTime (4), checkPolicyFile (getter 5, setter 6), the constructor (200, the
// stream object and its NetConnection as arguments 0 and 1), the command path (202:
// the stream object, the command's name, a responder, then the command's arguments),
// the read-only properties time (300), currentFps (301), bufferTime (302), bufferLength
// (303), liveDelay (304), bytesLoaded (305), bytesTotal (306), decodedFrames (307),
// videocodec (311) and audiocodec (313) (1000 is the setter that does nothing), info
// (343), maxPauseBufferTime (400, 401), bufferTimeMax (410, 411), backBufferTime (450,
// 451), backBufferLength (452), step (453) and inBufferSeek (454, 455).
//
// Times that scripts see are seconds, the core's milliseconds. A stream is the face's
// LegacyNetStream over the face's connection; a method on anything else, or on a stream
// without a core, does nothing (numeric getters give 0). Nothing here throws.
//
// On an "rtmfp" connection the constructor's third argument makes a peer or group stream
// (LegacyNetStream.h). Microphones and cameras and moving a stream to another
// connection need what this player does not have (the legacy device and AMF writers of
// streams): those methods do nothing.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacyNetStream.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "media/stream/NetStreamCore.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

using coreplayer::CommandValue;

// A call's nativeData carries one of these numbers. netStreamNativeHandler takes kStreamConstruct
// and kStreamCall itself and passes the rest to the switch in onStream, so a new method needs a
// number here and a case there. A new setter for a time also needs its number in the handler's
// conversion switch.
enum NetStreamMethod : uint32_t {
    kStreamClose = 0,
    kStreamSend = 3,
    kStreamSetBufferTime = 4,
    kStreamGetCheckPolicyFile = 5,
    kStreamSetCheckPolicyFile = 6,
    kStreamConstruct = 200,
    kStreamCall = 202,
    kStreamGetTime = 300,
    kStreamGetCurrentFps = 301,
    kStreamGetBufferTime = 302,
    kStreamGetBufferLength = 303,
    kStreamGetLiveDelay = 304,
    kStreamGetBytesLoaded = 305,
    kStreamGetBytesTotal = 306,
    kStreamGetTotalFrames = 307,
    kStreamGetVideoCodecId = 311,
    kStreamGetAudioCodecId = 313,
    kStreamGetInfo = 343,
    kStreamGetMaxPauseBufferTime = 400,
    kStreamSetMaxPauseBufferTime = 401,
    kStreamGetBufferTimeMax = 410,
    kStreamSetBufferTimeMax = 411,
    kStreamGetBackBufferTime = 450,
    kStreamSetBackBufferTime = 451,
    kStreamGetBackBufferLength = 452,
    kStreamStep = 453,
    kStreamGetInBufferSeek = 454,
    kStreamSetInBufferSeek = 455,
    // It has no case in onStream, so an assignment to a property that uses it as setter ends in
    // the default branch and changes nothing.
    kStreamNoSetter = 1000,
};

// The read-only properties of the prototype, with their getters.
struct StreamProperty {
    const char* name;
    // Becomes the nativeData of the accessor's read, which is how one handler serves the whole
    // table.
    uint32_t getter;
};
// The first entry doubles as the marker addStreamProperties looks for, so whichever name stands
// first must be one that is installed together with the others.
constexpr StreamProperty kProperties[] = {
    {"time", kStreamGetTime},
    {"currentFps", kStreamGetCurrentFps},
    {"bufferTime", kStreamGetBufferTime},
    {"bufferLength", kStreamGetBufferLength},
    {"liveDelay", kStreamGetLiveDelay},
    {"bytesLoaded", kStreamGetBytesLoaded},
    {"bytesTotal", kStreamGetBytesTotal},
    {"decodedFrames", kStreamGetTotalFrames},
    {"videocodec", kStreamGetVideoCodecId},
    {"audiocodec", kStreamGetAudioCodecId},
};

// The accessors go on the prototype once, or on the object when it has none.
void addStreamProperties(coreplayer::CorePlayer& player, ScriptObject* object) {
    // Only the face's own "__proto__" counts. When it is missing or holds no object, the face
    // itself becomes the holder.
    ScriptMember* prototypeMember = object->findOwnMemberByName("__proto__");
    ScriptObject* holder = prototypeMember ? objectOf(prototypeMember->value.get()) : nullptr;
    if (!holder) holder = object;
    // One name stands for the whole table: the first stream on a prototype installs the accessors,
    // and later streams sharing it find "time" and leave here.
    if (holder->findOwnMemberByName(kProperties[0].name)) return;
    for (const StreamProperty& property : kProperties)
        holder->addNativeAccessor(property.name, netStreamNativeHandler, property.getter, kStreamNoSetter, 0);
}

// A script value as a stream command carries it; objects go without members.
CommandValue commandValueOf(coreplayer::CorePlayer& player, ScriptAtom value) {
    // The kind is read from the unboxed value, so a boxed number or string is sent as its content.
    value = value.unboxed();
    switch (value.kind()) {
        case kUndefinedKind:
            return CommandValue::undefined();
        case kNullKind:
            return CommandValue::null();
        case kBooleanKind:
            return CommandValue::of(value.booleanValue());
        // Integers and numbers both travel as doubles: an integer 5 is sent as 5.0.
        case kIntegerKind:
            return CommandValue::of(double(value.intValue()));
        case kNumberKind:
            return CommandValue::of(value.numberValue());
        case kStringKind:
        case kNameKind:
            return CommandValue::of(textOfAtom(&player, value));
        default:
            return CommandValue::object();
    }
}

// Each failed check returns without a result or an error. The face gets its properties only at the
// very end, so a refused construction leaves it without them.
void constructStream(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    if (call.argc < 2) return;
    ScriptObject* face = objectOf(call.args[0]);
    ScriptObject* connectionFace = objectOf(call.args[1]);
    // The kind is tested on the connection object itself, not along its prototype chain, so an
    // object that merely inherits from a NetConnection is refused.
    if (!face || !face->isPlainObject() || !connectionFace || connectionFace->kind != kNetConnectionFaceKind)
        return;
    LegacyNetConnection* connection = LegacyNetConnection::ofFace(connectionFace);
    if (!connection || !connection->hasConnectionCore()) return;
    // Keeps "no text given" apart from empty text. A third argument of "" reaches attach as a
    // pointer to an empty string, while a missing, null or numeric one reaches it as a null
    // pointer.
    std::optional<std::string> peerId;
    if (call.argc >= 3) {
        const ScriptAtom argument = call.args[2].unboxed();
        if (argument.kind() == kStringKind || argument.kind() == kNameKind)
            peerId = textOfAtom(&player, argument);
    }
    if (!LegacyNetStream::attach(&player, face, connection, peerId ? &*peerId : nullptr)) return;
    addStreamProperties(player, face);
}

// Builds the list [object, name, responder, arguments...] from the call's [stream, name,
// responder, arguments...]: the stream's own slot is replaced by an empty object and the other
// values keep their positions.
void command(coreplayer::CorePlayer& player, NativeCallInfo& call) {
    if (call.argc < 2) return;
    LegacyNetStream* stream = LegacyNetStream::ofFace(objectOf(call.args[0]));
    if (!stream) return;
    coreplayer::StreamCall streamCall = {CommandValue::object()};
    for (uint32_t i = 1; i < call.argc; ++i) streamCall.push_back(commandValueOf(player, call.args[i]));
    // Keeps the responder's slot filled. With two call arguments the list is [object, name], so
    // null is added as third value; with three or more the responder is already there and nothing
    // is added.
    if (streamCall.size() < 3) streamCall.push_back(CommandValue::null());
    stream->command(streamCall);
}

double number(coreplayer::CorePlayer& player, ScriptAtom value) {
    return player.atomToNumber(value, 0);
}

uint32_t nonNegativeMs(double seconds) {
    // The order of the operands matters for NaN: std::max returns its first operand when the
    // comparison is false, so NaN becomes 0 here, as does -2. With the operands swapped, NaN would
    // pass through to the conversion.
    return coreplayer::scriptSecondsToMs(std::max(0.0, seconds));
}

void setNumber(coreplayer::CorePlayer& player, NativeCallInfo& call, double value) {
    call.result.setNumber(player.collector(), value);
}

// Twenty members of the stream's statistics, each 0 without a core.
void info(coreplayer::CorePlayer& player, NativeCallInfo& call, coreplayer::NetStreamCore* core) {
    ScriptObject* object = player.createObject(20);
    if (!object) return;
    // The test of core inside the lambda cannot replace the ones at the calls, because an argument
    // is evaluated before the lambda runs and would already have used a null core.
    auto add = [&](const char* name, double value) {
        ScriptAtom atom;
        atom.setNumber(player.collector(), core ? value : 0);
        object->setMember(player.nameOf(name), atom, 0);
    };
    // The byte counters are chosen by 8 for the audio members, 9 for video and 18 for data; 0 goes
    // with the members that name no medium.
    add("currentBytesPerSecond", core ? core->bytesPerSecond(0) : 0);
    add("byteCount", core ? core->byteCount(0) : 0);
    add("maxBytesPerSecond", core ? core->maxBytesPerSecond() : 0);
    add("audioBytesPerSecond", core ? core->bytesPerSecond(8) : 0);
    add("audioByteCount", core ? core->byteCount(8) : 0);
    add("videoBytesPerSecond", core ? core->bytesPerSecond(9) : 0);
    add("videoByteCount", core ? core->byteCount(9) : 0);
    add("dataBytesPerSecond", core ? core->bytesPerSecond(18) : 0);
    add("dataByteCount", core ? core->byteCount(18) : 0);
    add("droppedFrames", core ? core->droppedFrames() : 0);
    add("playbackBytesPerSecond", core ? core->playbackBytesPerSecond() : 0);
    // The buffer queries number the media differently from the byte counters: 0 is audio, 1 video
    // and 2 data.
    add("audioBufferByteLength", core ? core->bufferByteLength(0) : 0);
    add("videoBufferByteLength", core ? core->bufferByteLength(1) : 0);
    add("dataBufferByteLength", core ? core->bufferByteLength(2) : 0);
    add("audioBufferLength", core ? core->bufferLength(0) : 0);
    add("videoBufferLength", core ? core->bufferLength(1) : 0);
    add("dataBufferLength", core ? core->bufferLength(2) : 0);
    // No stream runs over a peer-to-peer flow here.
    add("SRTT", 0);
    add("audioLossRate", 0);
    add("videoLossRate", 0);
    call.result = object->atom();
}

// True when the stream has no connection, the connection has no URI, or the URI is the text
// "null". The pointer is tested first because a std::string cannot be built from a null pointer.
bool onNullConnection(coreplayer::NetStreamCore& core) {
    const char* uri = core.connection() ? core.connection()->uri() : nullptr;
    return !uri || std::string(uri) == "null";
}

void onStream(coreplayer::CorePlayer& player, NativeCallInfo& call, ScriptObject* face) {
    LegacyNetStream* stream = LegacyNetStream::ofFace(face);
    // An object that is no stream leaves the result untouched, whereas a stream without a core
    // goes on and still answers 0 or false to its getters.
    if (!stream) return;
    coreplayer::NetStreamCore* core = stream->core();
    // Handled apart from the switch because its answer is an object, which is built even without a
    // core and then holds zeros.
    if (call.nativeData == kStreamGetInfo) {
        info(player, call, core);
        return;
    }
    auto numeric = [&](double value) { setNumber(player, call, core ? value : 0); };
    switch (call.nativeData) {
        case kStreamClose:
            if (core) stream->close();
            return;
        case kStreamSend:
            if (core) stream->send(call.args, call.argc);
            return;
        case kStreamSetBufferTime: {
            if (!core || call.argc < 1) return;
            uint32_t ms = coreplayer::scriptSecondsToMs(number(player, call.args[0]));
            // On such a connection the adaptive step is the lower limit: with a step of 100, a
            // request of 50 ms sets 100 and one of 300 ms stays 300.
            if (onNullConnection(*core)) ms = std::max(ms, core->adaptiveBufferStep());
            core->setBufferTime(ms);
            return;
        }
        case kStreamGetCheckPolicyFile:
            call.result.setBoolean(core && core->checkPolicyFile() ? 1 : 0);
            return;
        case kStreamSetCheckPolicyFile:
            // The flag is set even when the script passes no argument, unlike the time setters,
            // which check argc and then keep the old value.
            if (core) core->setCheckPolicyFile(player.atomToBoolean(call.arg(0)));
            return;
        case kStreamGetTime:
            numeric(core ? core->streamTime() : 0);
            return;
        case kStreamGetCurrentFps:
            numeric(core ? core->currentFps() : 0);
            return;
        case kStreamGetBufferTime:
            // The divisor is a double so that fractions survive: 1500 ms reads as 1.5, not 1.
            numeric(core ? core->bufferTime() / 1000.0 : 0);
            return;
        case kStreamGetBufferLength:
            numeric(core ? core->bufferLengthMs() / 1000.0 : 0);
            return;
        case kStreamGetLiveDelay:
            // Only a stream in direct mode has its live queue asked; any other reads 0.
            numeric(core && core->directMode() ? core->liveQueue().length() / 1000.0 : 0);
            return;
        case kStreamGetBytesLoaded:
        case kStreamGetBytesTotal:
            numeric(0);  // only a file source loads bytes, and server streams have none
            return;
        case kStreamGetTotalFrames:
            numeric(core ? core->decodedFrames() : 0);
            return;
        case kStreamGetVideoCodecId:
            numeric(core ? core->videoCodecId() : 0);
            return;
        case kStreamGetAudioCodecId:
            numeric(core ? core->audioCodecId() : 0);
            return;
        case kStreamGetMaxPauseBufferTime:
            numeric(core ? core->maxPauseBufferTime() / 1000.0 : 0);
            return;
        case kStreamSetMaxPauseBufferTime:
            if (core && call.argc >= 1)
                core->setMaxPauseBufferTime(nonNegativeMs(number(player, call.args[0])));
            return;
        case kStreamGetBufferTimeMax:
            numeric(core ? core->bufferTimeMax() / 1000.0 : 0);
            return;
        case kStreamSetBufferTimeMax:
            if (core && call.argc >= 1) core->setBufferTimeMax(nonNegativeMs(number(player, call.args[0])));
            return;
        case kStreamGetBackBufferTime:
            numeric(core ? core->backBufferTime() / 1000.0 : 0);
            return;
        case kStreamSetBackBufferTime:
            if (core && call.argc >= 1) core->setBackBufferTime(nonNegativeMs(number(player, call.args[0])));
            return;
        case kStreamGetBackBufferLength:
            // The buffer is asked only while in-buffer seeking is available; otherwise the length
            // reads 0.
            numeric(core && core->inBufferSeekAvailable() ? core->buffer().backBufferLength() / 1000.0 : 0);
            return;
        case kStreamStep:
            // The step comes from the fourth argument, which the handler has already turned into a
            // number if it was an object. Fewer than four arguments do nothing.
            if (core && call.argc >= 4) core->step(player.atomToInt(call.args[3]));
            return;
        case kStreamGetInBufferSeek:
            // Answers whether seeking in the buffer is available, the same condition
            // backBufferLength depends on, rather than repeating the value last assigned.
            call.result.setBoolean(core && core->inBufferSeekAvailable() ? 1 : 0);
            return;
        case kStreamSetInBufferSeek:
            if (core) core->setInBufferSeek(player.atomToBoolean(call.arg(0)));
            return;
        default:
            return;
    }
}

}  // namespace

void netStreamNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    // Numbers given as objects become their numbers, once.
    auto toNumber = [&](uint32_t index) {
        // This runs before any stream is looked up, so the argument is converted even when the
        // call turns out to have no stream, and no stream pointer is held during the conversion.
        if (index < call.argc && objectOf(call.args[index])) player->convertObjectToNumber(call.args[index]);
    };
    switch (call.nativeData) {
        case kStreamSetBufferTime:
        case kStreamSetMaxPauseBufferTime:
        case kStreamSetBufferTimeMax:
        case kStreamSetBackBufferTime:
            toNumber(0);
            break;
        case kStreamStep:
            toNumber(3);
            break;
        default:
            break;
    }
    // The constructor and the command path name their stream in argument 0, not in thisValue, so
    // both must branch off before onStream.
    if (call.nativeData == kStreamConstruct) {
        constructStream(*player, call);
        return;
    }
    if (call.nativeData == kStreamCall) {
        command(*player, call);
        return;
    }
    onStream(*player, call, objectOf(call.thisValue));
}

}  // namespace avm1
