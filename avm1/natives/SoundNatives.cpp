// The native handler of legacy Sound objects (500). A Sound acts on the sound transform
// of its loaded sound's layer, of the clip its target path names, or of the player when
// it has neither; it attaches, starts and stops library sounds, loads sound files
// (LegacySoundLoad.h) and shows the ID3 tags of MP3 data as its "id3" object.
//
// Setters refused by the access rule between the running content and the content whose
// transform they act on change nothing; getters read regardless. A target path that no
// longer names a clip makes every method but the constructor do nothing.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "api/media/SoundAccess.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacySoundLoad.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/Id3Tags.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundRecord.h"
#include "net/security/AccessDecisions.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "player/core/RunningSecurityContextScope.h"
#include "player/net/PlayerNetAccess.h"

namespace avm1 {

namespace {
namespace soundnatives {

using soundmethod::kAttachSound;
using soundmethod::kConstructor;
using soundmethod::kGetBytesLoaded;
using soundmethod::kGetBytesTotal;
using soundmethod::kGetCheckPolicyFile;
using soundmethod::kGetDuration;
using soundmethod::kGetId3;
using soundmethod::kGetPan;
using soundmethod::kGetPosition;
using soundmethod::kGetTransform;
using soundmethod::kGetVolume;
using soundmethod::kLoadSound;
using soundmethod::kSetCheckPolicyFile;
using soundmethod::kSetDuration;
using soundmethod::kSetPan;
using soundmethod::kSetPosition;
using soundmethod::kSetTransform;
using soundmethod::kSetVolume;
using soundmethod::kSoundsInaccessible;
using soundmethod::kStart;
using soundmethod::kStop;

// This order is shared: the setTransform case pairs each name with the field at the same index, so
// "rr" must stay before "rl" here and in that array.
const char* const kLevelNames[] = {"ll", "lr", "rr", "rl"};

// The data is the SoundObjectData pointer that construct stored, so the record is freed here,
// together with its script object. The layer is unloaded first because a pending policy check or
// transfer can still hold a shared reference to it; startSoundLoad then sees unloaded() and does
// not begin the transfer.
void soundFinalizer(ScriptObject* /*object*/, uint64_t data) {
    auto* record = reinterpret_cast<SoundObjectData*>(data);
    if (!record) return;
    if (LegacySoundLoad* layer = record->liveLayer()) layer->unload();
    delete record;
}

// What a call acts on: the layer's, a clip's or the player's transform, and the content
// whose transform it is (null for a layer).
struct SoundTarget {
    // kNone is left only when a non-empty path resolves to nothing, and handle returns at once on
    // it, so the helpers below can treat their default branch as the player.
    enum Kind { kNone, kLayer, kClip, kGlobal } kind = kNone;
    // The pointers are borrowed for one call: handle builds a new target every time, and nothing
    // stores it.
    LegacySoundLoad* layer = nullptr;
    coreplayer::ScriptThread* timeline = nullptr;
    coreplayer::SecurityContext* context = nullptr;
    // True for a clip or the player, whose context handle must check before a change; a layer
    // leaves it false and skips that check.
    bool remembered = false;
};

// The path is resolved again on each call, starting from the calling movie's root or, without a
// calling movie, from the player's root movie. A removed clip therefore gives null, and a new clip
// under the same path is picked up. An object without a timeline counts as no target too.
coreplayer::ScriptThread* resolveTarget(NativeCallInfo& call, coreplayer::CorePlayer& player,
                                        const std::string& path) {
    coreplayer::SObject* base = call.movie ? call.movie->rootObject.get() : nullptr;
    if (!base && player.rootMovie) base = player.rootMovie->rootObject.get();
    coreplayer::SObject* clip = player.findTargetClipChecked(base, path.c_str(), nullptr);
    return clip ? clip->timeline.get() : nullptr;
}

// The order of the tests is the rule: a live layer wins over the target path, and the path wins
// over the player. After loadSound, a Sound made for a clip thus acts on its layer for as long as
// that layer is live.
SoundTarget chooseTarget(NativeCallInfo& call, coreplayer::CorePlayer& player, SoundObjectData& record) {
    SoundTarget target;
    if (LegacySoundLoad* layer = record.liveLayer()) {
        target.kind = SoundTarget::kLayer;
        target.layer = layer;
        return target;
    }
    if (!record.targetPath.empty()) {
        target.timeline = resolveTarget(call, player, record.targetPath);
        // The kind is still kNone here; falling through would make a Sound with a lost clip act on
        // the whole player.
        if (!target.timeline) return target;
        target.kind = SoundTarget::kClip;
        target.context = player.securityContextOf(target.timeline);
        target.remembered = true;
        return target;
    }
    target.kind = SoundTarget::kGlobal;
    target.context = player.getRootSecurityContext();
    target.remembered = true;
    return target;
}

// Returns a copy, so callers change the fields they need and hand the whole value back to
// writeTransform; fields they leave alone keep their current value.
coreplayer::SoundXform readTransform(coreplayer::CorePlayer& player, const SoundTarget& target) {
    switch (target.kind) {
        case SoundTarget::kLayer:
            return target.layer->transform;
        case SoundTarget::kClip:
            return target.timeline->getSoundTransform();
        default:
            return player.globalSoundXform();
    }
}

void writeTransform(coreplayer::CorePlayer& player, const SoundTarget& target,
                    const coreplayer::SoundXform& xform) {
    switch (target.kind) {
        case SoundTarget::kLayer:
            target.layer->transform = xform;
            return;
        case SoundTarget::kClip:
            // The clip's transform is assigned in place through a reference, so the player has to
            // be told to refresh what it derives from the timelines' transforms.
            target.timeline->getSoundTransform() = xform;
            player.refreshTimelineSoundXforms();
            return;
        default:
            player.setGlobalSoundXform(xform);
            return;
    }
}

// The movie whose characters a Sound's ids name: its target's, else the root movie.
coreplayer::ScriptPlayer* characterMovie(coreplayer::CorePlayer& player, const SoundTarget& target) {
    // A clip can belong to a movie other than the root one, and character ids and export names
    // hold only within their own movie.
    if (target.kind == SoundTarget::kClip && target.timeline->movie) return target.timeline->movie;
    return player.rootMovie;
}

// The sound character of the record's id, looked up as the duration getter does; null for
// a loaded sound or another kind of character.
coreplayer::SCharacter* soundCharacterOf(coreplayer::CorePlayer& player, const SoundTarget& target,
                                         const SoundObjectData& record) {
    // loadSound sets soundId to 1 as a mark, so without this test a loaded sound would be taken
    // for the movie's character 1.
    if (target.kind == SoundTarget::kLayer) return nullptr;
    coreplayer::ScriptPlayer* movie = characterMovie(player, target);
    coreplayer::SCharacter* character = movie ? movie->findCharacter(uint16_t(record.soundId)) : nullptr;
    return character && character->type == coreplayer::CharacterType::Sound ? character : nullptr;
}

// Rounds halves up by adding 0.5 and cutting the fraction: 1234.5 gives 1235 and 1234.4 gives
// 1234. It expects a value that is not negative and fits 32 bits.
int32_t roundedMs(double ms) {
    return int32_t(ms + 0.5);
}

// Text by the strict rule: an object that is not a String object gives the empty text
// (with the runtime's warning).
std::string strictText(ScriptRuntime& player, ScriptAtom value) {
    if (ScriptObject* object = objectOf(value); object && object->kind != kStringObjectKind) {
        // Called for its warning only; the result is dropped.
        player.atomToStringRepStrict(value);
        return std::string();
    }
    return textOfAtom(&player, value);
}

// The accessors of the Sound prototype, once: "id3" (its ID3 data reset while the object
// lives), then "duration" and "position" unless the prototype has them.
void prepareAccessors(ScriptObject* self, SoundObjectData& record) {
    // The accessors live on the prototype, so the flag covers every Sound sharing it, and attach
    // and loadSound can both call this freely. The reset of the ID3 data below therefore happens
    // only for the object that installs them first.
    ScriptObject* prototype = self->getProtoObject();
    if (!prototype || (prototype->flags & ScriptObject::kNativeAccessorsInstalled)) return;
    // kSetDuration and kSetPosition have no case in handle's switch, so assigning to any of these
    // three properties changes nothing.
    prototype->addNativeAccessor("id3", soundNativeHandler, kGetId3, kSetDuration, 0);
    record.id3.reset();
    if (!prototype->findOwnMemberByName("duration"))
        prototype->addNativeAccessor("duration", soundNativeHandler, kGetDuration, kSetDuration, 0);
    if (!prototype->findOwnMemberByName("position"))
        prototype->addNativeAccessor("position", soundNativeHandler, kGetPosition, kSetPosition, 0);
    prototype->flags |= ScriptObject::kNativeAccessorsInstalled;
}

// Works only under "new" and on an object that is still plain, so calling the constructor as a
// function attaches no record, and the other methods then return early.
void construct(NativeCallInfo& call, ScriptObject* self) {
    if (!call.constructing || !self->isPlainObject()) return;
    auto* record = new SoundObjectData;
    // Undefined and null are tested before conversion, since their text would otherwise become a
    // target path. With the path left empty, the Sound acts on the player.
    if (call.argc >= 1 && !call.args[0].isUndefined() && !call.args[0].isNull())
        record->targetPath = textOfAtom(call.player, call.args[0]);
    // The three settings belong together: the kind marks the object as a Sound, the data hands the
    // record to it, and the finalizer frees that record.
    self->kind = kSoundObjectKind;
    self->setNativeData(reinterpret_cast<uint64_t>(record));
    self->setNativeFinalizer(soundFinalizer);
}

// Reads back what the setPan case stores, where at most one side is below 100. Pan 30 is stored as
// ll 70, rr 100 and gives 100 - 70 = 30; pan -30 is stored as ll 100, rr 70 and gives 70 - 100 =
// -30. Only magnitudes count, so an ll of -70 also reads as 30, and the cross levels lr and rl are
// ignored.
int32_t panOf(const coreplayer::SoundXform& x) {
    if (x.leftToLeft != 100) return 100 - std::abs(x.leftToLeft);
    if (x.rightToRight == 100) return 0;
    return std::abs(x.rightToRight) - 100;
}

void setNumber(NativeCallInfo& call, double value) {
    call.result.setNumber(call.player->collector(), value);
}

// Handed to the mix as a callback so it can match channels by export name; the untyped pointer
// must be an SCharacter.
const char* exportNameOfCharacter(const void* character) {
    return static_cast<const coreplayer::SCharacter*>(character)->exportName;
}

// With no argument everything in the target's scope stops; with a name only sounds of that export
// name do. A loaded sound ignores the name.
void stop(NativeCallInfo& call, coreplayer::CorePlayer& player, const SoundObjectData& record,
          const SoundTarget& target) {
    coreplayer::SoundMix* mix = player.soundMix();
    const std::string name = call.argc >= 1 ? textOfAtom(&player, call.args[0]) : std::string();
    // Null means "no name given" and is kept apart from an empty name, which is still a name to
    // match.
    const char* named = call.argc >= 1 ? name.c_str() : nullptr;
    if (target.kind == SoundTarget::kLayer) {
        // A loaded sound's layer plays only its own sound.
        if (coreplayer::SoundRecord* loaded = target.layer->playableRecord(); loaded && mix)
            mix->stopSound(loaded);
        return;
    }
    // loadSound gives the record a layer id, so this branch serves objects that have not loaded a
    // file.
    if (record.layerId == -1 && target.kind == SoundTarget::kClip) {
        // A stream sound has no export name to match, so only the unnamed stop ends it. This comes
        // before the test of the mix and works without one.
        if (!named) target.timeline->stopStreamSound();
        if (mix) mix->stopChannelsById(target.timeline, named, exportNameOfCharacter);
        return;
    }
    if (!mix) return;
    if (named) {
        mix->stopChannelsById(static_cast<coreplayer::ScriptThread*>(player.rootMovie), named,
                              exportNameOfCharacter);
        return;
    }
    // Unnamed and without a clip, the stop reaches across the player, so the caller's context and
    // the access test go along to decide which channels it may touch.
    mix->stopChannelsFor(&player.soundHost(), callerSecurityContext(&player, call),
                         &Quenvar::soundContextMayAccess);
}

void attach(NativeCallInfo& call, coreplayer::CorePlayer& player, ScriptObject* self, SoundObjectData& record,
            const SoundTarget& target) {
    if (call.argc < 1) return;
    const std::string name = strictText(player, call.args[0]);
    coreplayer::ScriptPlayer* movie = characterMovie(player, target);
    coreplayer::SCharacter* character = movie ? movie->findExportedCharacter(name.c_str()) : nullptr;
    // An unknown name leaves the earlier soundId in place, so the Sound keeps what it had attached
    // before.
    if (!character) return;
    record.soundId = int32_t(character->id);
    prepareAccessors(self, record);
}

// A loaded sound starts as an event sound of its layer, with the layer's transform.
void startLoadedSound(coreplayer::CorePlayer& player, LegacySoundLoad& layer, uint16_t loops,
                      uint32_t inPoint) {
    coreplayer::SoundRecord* loaded = layer.playableRecord();
    coreplayer::SoundMix* mix = player.soundMix();
    // Without a playable record, for example while nothing usable has arrived, start does nothing
    // and queues nothing for later.
    if (!loaded || !mix) return;
    auto* channel = new coreplayer::CSoundChannel(&player.soundHost(), loaded);
    // The channel is fully set up before it is added to the mix, which may begin to use it from
    // then on.
    channel->setTransform(layer.transform);
    channel->content = &layer;
    channel->loopsLeft = loops;
    channel->inPoint = inPoint;
    mix->addChannel(channel, player.getEffectiveSwfVersion());
    // Drops the reference taken by creating the channel; from here on the mix keeps it alive.
    channel->release();
}

void start(NativeCallInfo& call, coreplayer::CorePlayer& player, SoundObjectData& record,
           const SoundTarget& target) {
    // -1 means that neither attachSound nor loadSound has given this object a sound.
    if (record.soundId == -1) return;
    const double offset = call.argc >= 1 ? player.atomToNumber(call.args[0], 0) : 0;
    // Loops are held to 16 bits: -1 becomes 0 and 70000 becomes 65535.
    const auto loops = uint16_t(std::clamp(call.argc >= 2 ? player.atomToInt(call.args[1]) : 0, 0, 0xFFFF));
    // The offset is in seconds and the start point in samples at 44100 Hz, whatever the sound's
    // own rate: 1.5 gives 66150.
    const double offsetSamples = offset * 44100;
    // The range is tested before the cast, which is undefined for values outside it. NaN fails
    // both comparisons and, like a negative or too large offset, starts the sound at its
    // beginning.
    const uint32_t inPoint = offsetSamples > 0 && offsetSamples < 4294967295.0 ? uint32_t(offsetSamples) : 0;
    if (target.kind == SoundTarget::kLayer) {
        // A streamed load is not played by this player.
        if (!target.layer->streaming()) startLoadedSound(player, *target.layer, loops, inPoint);
        return;
    }
    coreplayer::ScriptThread* timeline = target.kind == SoundTarget::kClip
                                             ? target.timeline
                                             : static_cast<coreplayer::ScriptThread*>(player.rootMovie);
    coreplayer::ScriptPlayer* movie = characterMovie(player, target);
    // The narrowing keeps the low 16 bits, so an id of 40000 passes through int16_t as -25536 and
    // comes out as 40000 again.
    coreplayer::SCharacter* character =
        movie ? movie->findCharacter(uint16_t(int16_t(record.soundId))) : nullptr;
    // attach accepts any exported character without looking at its type, so the type has to be
    // tested here. The timeline is null when the player has no root movie.
    if (!character || character->type != coreplayer::CharacterType::Sound || !timeline) return;
    coreplayer::SoundInfo info;
    info.loopCount = loops;
    info.inPoint = inPoint;
    player.startSound(timeline, character, info);
}

void duration(NativeCallInfo& call, coreplayer::CorePlayer& player, const SoundObjectData& record,
              const SoundTarget& target) {
    // Returning early leaves call.result as it was, which is how these getters answer when there
    // is no sound.
    if (record.soundId == -1) return;
    if (coreplayer::SCharacter* sound = soundCharacterOf(player, target, record)) {
        // The shift brings the character's sample count to the 44100 Hz scale. With a shift of 1,
        // 22050 samples become 44100, which gives 1000 ms. Widening to 64 bits first keeps a large
        // count from overflowing.
        const double samples =
            double(uint64_t(sound->sampleCount) << coreplayer::soundRateShift(sound->soundFormat));
        setNumber(call, double(roundedMs(samples * 1000 / 44100)));
    } else if (target.kind == SoundTarget::kLayer) {
        setNumber(call, double(roundedMs(target.layer->durationMs())));
    }
}

void position(NativeCallInfo& call, coreplayer::CorePlayer& player, const SoundObjectData& record,
              const SoundTarget& target) {
    if (record.soundId == -1) return;
    // soundPosition counts samples at 44100 Hz: 66150 gives 1500 ms.
    const int32_t played = roundedMs(double(record.soundPosition) / 44100 * 1000);
    if (target.kind == SoundTarget::kLayer) {
        // The position is capped at the layer's duration: 1500 played of a known 1400 reports
        // 1400. A duration of 0 counts as not known and sets no cap.
        const auto known = int32_t(target.layer->durationMs());
        setNumber(call, double(known != 0 && known < played ? roundedMs(known) : played));
        return;
    }
    if (soundCharacterOf(player, target, record)) setNumber(call, double(played));
}

void bytesLoaded(NativeCallInfo& call, const SoundTarget& target) {
    if (target.kind != SoundTarget::kLayer) return;
    int64_t loaded = target.layer->bytesReceived();
    const int64_t total = target.layer->bytesTotal();
    // A negative total means the size is unknown and sets no cap. Otherwise the count never
    // exceeds it: 1200 bytes received of an announced 1000 report 1000.
    if (total >= 0 && total < loaded) loaded = total;
    setNumber(call, double(loaded));
}

void bytesTotal(NativeCallInfo& call, const SoundTarget& target) {
    // A total of 0 or less gives no number at all, so a script can tell an unknown size from a
    // real one.
    if (target.kind != SoundTarget::kLayer || target.layer->bytesTotal() <= 0) return;
    setNumber(call, double(target.layer->bytesTotal()));
}

// The load itself: the layer takes the transfer's bytes.
void startSoundLoad(coreplayer::CorePlayer& player, const coreplayer::QueuedUrlRequest& request,
                    const std::shared_ptr<LegacySoundLoad>& layer) {
    // Tested here, not only in loadSound, because the policy check may call this later, when the
    // player is closing or a newer loadSound has unloaded this layer.
    if (player.closing || layer->unloaded()) return;
    player.loadData(request, layer);
}

// Replaces whatever the Sound had: the old layer is unloaded, the per-sound state is cleared and a
// new layer is installed, all before the URL is judged. A refused load therefore still leaves the
// object with its new layer and not with the old sound.
void loadSound(NativeCallInfo& call, coreplayer::CorePlayer& player, ScriptObject* self,
               SoundObjectData& record) {
    if (call.argc < 1) return;
    const std::string url = strictText(player, call.args[0]);
    // Marks the object as having a sound, since start and the getters give up on -1 and id3 on 0.
    // It is not used as a character id while the layer is live.
    record.soundId = 1;
    // Streaming needs exactly two arguments and a real Boolean: a second argument of 1 is not
    // streaming.
    const bool streaming =
        call.argc == 2 && call.args[1].unboxed().kind() == kBooleanKind && player.atomToBoolean(call.args[1]);
    // Dropping the record's reference would not be enough, as a pending request can hold the old
    // layer too; unloading tells that request to stop.
    if (LegacySoundLoad* old = record.liveLayer()) old->unload();
    record.layer.reset();
    record.id3.reset();
    record.soundPosition = 0;
    record.layerId = LegacySoundLoad::takeLayerId();
    prepareAccessors(self, record);

    coreplayer::SecurityContext* context = callerSecurityContext(&player, call);
    auto layer = std::make_shared<LegacySoundLoad>(&player, self, record.layerId, streaming, context);
    // Stored before the request is judged, because a refusal is reported to the script during this
    // call and the script may then use this Sound again.
    record.layer = layer;
    coreplayer::QueuedUrlRequest request;
    request.url = url;
    request.kind = coreplayer::QueuedUrlRequest::kSoundLoad | 0x100 |
                   (streaming ? coreplayer::QueuedUrlRequest::kStreamingSound : 0);
    request.securityContext = context;
    request.targetObject = layer;
    // The null test comes first because the context's URL is read further down, where the policy
    // request is built.
    if (!context || url.empty() ||
        net::VantorSecurity::checkUrlAccess(url, context, coreplayer::urlAccessEnvironmentOf(player),
                                            request.accessCheckMode(), false) != net::kAccessAllowed) {
        // Refused: the script hears of it before the call returns.
        layer->requestRefused();
        return;
    }
    if (!record.checkPolicyFile) {
        startSoundLoad(player, request, layer);
        return;
    }
    // The verdict only reaches a connected debugger: the load goes on either way.
    const net::UrlResolution base(context->url);
    net::StreamPolicyRequest policy;
    policy.url = net::UrlResolution(url, &base).url();
    policy.context = context;
    // The callback can run after this call has returned, so the request moves into shared storage
    // that the callback owns along with the layer. The local request must not be used after this
    // line.
    auto held = std::make_shared<coreplayer::QueuedUrlRequest>(std::move(request));
    coreplayer::CorePlayer* owner = &player;
    player.streamAccess().startPolicyCheck(
        policy, [owner, held, layer, target = policy.url, requester = context->url](bool allowed) {
            if (!allowed) owner->reportSandboxViolation(target, requester, 0);
            startSoundLoad(*owner, *held, layer);
        });
}

// The ID3v1 block's fields, trimmed of trailing white space.
void setVersion1Members(coreplayer::CorePlayer& player, ScriptObject* info, const uint8_t* block) {
    // A field that fills its whole width has no terminating zero, so the length is bounded by the
    // field width and not left to a plain string read.
    const auto field = [&](const char* name, size_t at, size_t length) {
        std::string text(reinterpret_cast<const char*>(block + at),
                         strnlen(reinterpret_cast<const char*>(block + at), length));
        coreplayer::trimTrailingWhitespace(text);
        info->setStringMember(name, text.c_str());
    };
    field("songname", 3, 30);
    field("artist", 33, 30);
    field("album", 63, 30);
    field("year", 93, 4);
    // A zero at byte 125 means the comment is 28 bytes long and byte 126 holds a track number: 0
    // followed by 7 gives track "7". Otherwise the comment takes all 30 bytes and there is no
    // track member.
    const bool hasTrack = block[125] == 0;
    field("comment", 97, hasTrack ? 28 : 30);
    if (hasTrack) info->setStringMember("track", std::to_string(block[126]).c_str());
    // The genre stays a number in text form, so a byte of 17 gives "17".
    info->setStringMember("genre", std::to_string(block[127]).c_str());
    (void)player;
}

// Maps frames to the same member names that setVersion1Members uses, so in id3 a version 2 value
// replaces the version 1 value. Frames outside the table give null and appear under their own id
// only.
const char* legacyMemberOf(const char* id) {
    static constexpr const char* kTable[][2] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                                                {"TIT2", "songname"}, {"TYER", "year"},  {"TRCK", "track"},
                                                {"COMM", "comment"}};
    for (const auto& [frame, member] : kTable)
        if (std::strcmp(id, frame) == 0) return member;
    return nullptr;
}

// Members of every frame of the tag at the start of the bytes, when it is of version 3 or
// 4; the object is made on first need.
void setVersion2Members(coreplayer::CorePlayer& player, ScriptObject*& info, const uint8_t* bytes,
                        size_t size) {
    coreplayer::Id3Reader reader;
    // Leaving here keeps info as it was, so data without a usable tag never creates an empty
    // object.
    if (reader.readHeader(bytes, size) <= 0 || reader.version() < 3) return;
    if (!info) info = player.createObject(0);
    if (!info) return;
    coreplayer::Id3Frame frame;
    while (reader.nextFrame(frame)) {
        // A frame in the table is set twice, under its friendly name and, below, under its frame
        // id.
        if (const char* member = legacyMemberOf(frame.id)) info->setStringMember(member, frame.text.c_str());
        if (std::strncmp(frame.id, "COMM", 4) != 0) {
            info->setStringMember(frame.id, frame.text.c_str());
            continue;
        }
        // Comment frames can repeat, so they are gathered in an array made at the first one.
        // Frames "a" then "b" give COMM[0] = "a" and COMM[1] = "b", while the "comment" member
        // ends up as "b".
        ScriptAtom list = player.findMemberValue(info, player.nameOf("COMM"));
        ScriptObject* comments = objectOf(list);
        if (!comments) {
            comments = player.createArray(0);
            if (!comments) continue;
            info->setMember(player.nameOf("COMM"), comments->atom(), 0);
        }
        comments->setStringMember(std::to_string(comments->getLength()).c_str(), frame.text.c_str());
    }
}

// An MP3 sound character's bytes, when its movie's buffer holds them.
bool soundCharacterBytes(const coreplayer::SCharacter* sound, const uint8_t*& bytes, size_t& size) {
    // The high four bits of the format byte hold the codec.
    if (!sound || (sound->soundFormat >> 4) != coreplayer::kSoundMp3 || !sound->movie) return false;
    const Zunder::SharedDataBuffer* buffer = sound->movie->parser.buffer;
    if (!buffer || !buffer->data || sound->dataPos < 0 || sound->dataPos >= buffer->length) return false;
    bytes = buffer->data + sound->dataPos;
    // The declared length is cut to what the buffer holds: 5000 bytes declared at position 1000 of
    // a 4000-byte buffer give 3000. The bytes are borrowed from the movie's buffer and must not be
    // kept.
    size = size_t(std::min<int64_t>(sound->dataLength, int64_t(buffer->length) - sound->dataPos));
    return true;
}

void id3(NativeCallInfo& call, coreplayer::CorePlayer& player, const SoundObjectData& record,
         const SoundTarget& target) {
    if (record.soundId == 0) return;
    coreplayer::SCharacter* sound = soundCharacterOf(player, target, record);
    const bool hasData = record.id3.version1() || record.id3.version2Complete();
    // Unlike the pan, volume and transform getters, this one applies the access rule here, against
    // the layer's own context or the clip's. It gives up earlier when there is neither a sound
    // character nor captured tag data.
    if (target.kind == SoundTarget::kLayer || target.kind == SoundTarget::kClip) {
        if (!sound && !hasData) return;
        coreplayer::SecurityContext* source =
            target.kind == SoundTarget::kLayer ? target.layer->securityContext() : target.context;
        if (!net::canAccess(callerSecurityContext(&player, call), source)) return;
    }
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const bool mp3 = soundCharacterBytes(sound, bytes, size);
    const uint8_t* version1 = record.id3.version1();
    // The version 1 block is the last one in the data and begins with "TAG". The size is tested
    // first, so the pointer cannot fall before the start. A block already captured in the record
    // takes precedence.
    if (!version1 && mp3 && size >= coreplayer::Id3StreamCapture::kVersion1Bytes &&
        std::memcmp(bytes + size - coreplayer::Id3StreamCapture::kVersion1Bytes, "TAG", 3) == 0)
        version1 = bytes + size - coreplayer::Id3StreamCapture::kVersion1Bytes;
    ScriptObject* info = nullptr;
    if (version1 && (info = player.createObject(0))) setVersion1Members(player, info, version1);
    // The order decides which value wins: version 1 first, then the character's version 2 tag,
    // then the one captured in the record, each writing into the same object. Without any tag the
    // object is never made and the result stays untouched.
    if (mp3) setVersion2Members(player, info, bytes, size);
    if (record.id3.version2Complete())
        setVersion2Members(player, info, record.id3.version2().data(), record.id3.version2().size());
    if (info) call.result = info->atom();
}

// Converting an object can run script, which may load, unload or remove things. Doing it here,
// before handle looks up the record and takes raw pointers to a target, keeps such changes from
// leaving those pointers stale. The converted values replace the arguments in place.
void convertArguments(NativeCallInfo& call, uint64_t index) {
    ScriptRuntime& player = *call.player;
    if (call.argc < 1) return;
    switch (index) {
        case kSetPan:
        case kSetVolume:
            player.convertObjectToNumber(call.args[0]);
            return;
        case kSetTransform:
            player.coerceToObject(call.args[0]);
            copyNamedNumbers(player, call.args[0], kLevelNames, 4);
            return;
        case kStop:
        case kAttachSound:
        case kLoadSound:
        case kConstructor:
            player.convertObjectToStringRep(call.args[0]);
            return;
        case kStart:
            player.convertObjectToNumber(call.args[0]);
            if (call.argc >= 2) player.convertObjectToNumber(call.args[1]);
            return;
        default:
            return;
    }
}

void handle(NativeCallInfo& call) {
    auto& player = static_cast<coreplayer::CorePlayer&>(*call.player);
    const uint64_t index = call.nativeData;
    convertArguments(call, index);
    ScriptAtom self = call.thisValue;
    player.coerceToObject(self);
    ScriptObject* object = objectOf(self);
    if (!object) return;
    // The constructor branches off before the record lookup, because it is the call that creates
    // the record.
    if (index == kConstructor) return construct(call, object);
    SoundObjectData* record = soundRecordOf(object);
    if (!record) return;
    const SoundTarget target = chooseTarget(call, player, *record);
    if (target.kind == SoundTarget::kNone) return;
    // Only the four calls listed are refused here. The test also requires an index up to
    // kAttachSound, so a new refused method needs an index in that range as well as a place in the
    // list.
    if (index <= kAttachSound && target.remembered &&
        !net::canAccess(callerSecurityContext(&player, call), target.context) &&
        (index == kSetPan || index == kSetTransform || index == kSetVolume || index == kStop))
        return;
    switch (index) {
        case kGetPan:
            return setNumber(call, panOf(readTransform(player, target)));
        case kGetTransform: {
            const coreplayer::SoundXform x = readTransform(player, target);
            ScriptObject* levels = player.createObject(0);
            if (!levels) return;
            player.linkToGlobalClass(levels, player.nameOf("Object"), false);
            levels->setNumberMember("ll", x.leftToLeft);
            levels->setNumberMember("lr", x.leftToRight);
            levels->setNumberMember("rr", x.rightToRight);
            levels->setNumberMember("rl", x.rightToLeft);
            call.result = levels->atom();
            return;
        }
        case kGetVolume:
            return setNumber(call, readTransform(player, target).volume);
        case kSetPan: {
            coreplayer::SoundXform x = readTransform(player, target);
            // Pan starts again from plain stereo, which discards any cross levels and keeps the
            // volume. It then lowers the opposite side only: 40 gives ll 60 and rr 100, -40 gives
            // ll 100 and rr 60. A missing argument counts as 0, the centre.
            x.leftToLeft = 100;
            x.leftToRight = 0;
            x.rightToLeft = 0;
            x.rightToRight = 100;
            const int32_t pan = call.argc >= 1 ? player.atomToInt(call.args[0]) : 0;
            if (pan > 0) x.leftToLeft = 100 - pan;
            if (pan < 0) x.rightToRight = 100 + pan;
            return writeTransform(player, target, x);
        }
        case kSetTransform: {
            ScriptObject* levels = call.argc >= 1 ? objectOf(call.args[0]) : nullptr;
            if (!levels) return;
            coreplayer::SoundXform x = readTransform(player, target);
            int32_t* fields[] = {&x.leftToLeft, &x.leftToRight, &x.rightToRight, &x.rightToLeft};
            for (int i = 0; i < 4; ++i)
                if (ScriptMember* member = levels->findOwnMemberByName(kLevelNames[i]))
                    *fields[i] = int32_t(toUint32(player.atomToNumber(member->value.get(), 0)));
            return writeTransform(player, target, x);
        }
        case kSetVolume: {
            coreplayer::SoundXform x = readTransform(player, target);
            x.volume = call.argc >= 1 ? player.atomToInt(call.args[0]) : 0;
            return writeTransform(player, target, x);
        }
        case kStop:
            return stop(call, player, *record, target);
        case kAttachSound:
            return attach(call, player, object, *record, target);
        case kStart:
            return start(call, player, *record, target);
        case kGetDuration:
            return duration(call, player, *record, target);
        case kGetPosition:
            return position(call, player, *record, target);
        case kLoadSound:
            return loadSound(call, player, object, *record);
        case kGetBytesLoaded:
            return bytesLoaded(call, target);
        case kGetBytesTotal:
            return bytesTotal(call, target);
        case kSoundsInaccessible: {
            coreplayer::SoundMix* mix = player.soundMix();
            // True when at least one channel fails the access test for the caller; without a mix
            // the answer is false.
            call.result.setBoolean(mix && mix->hasInaccessibleChannel(callerSecurityContext(&player, call),
                                                                      &Quenvar::soundContextMayAccess));
            return;
        }
        case kGetCheckPolicyFile:
            call.result.setBoolean(record->checkPolicyFile);
            return;
        case kSetCheckPolicyFile:
            // Read by loadSound when it is called, so a change does not affect a load already
            // under way.
            if (call.argc >= 1) record->checkPolicyFile = player.atomToBoolean(call.args[0]);
            return;
        case kGetId3:
            return id3(call, player, *record, target);
        default:
            return;
    }
}

}  // namespace soundnatives
}  // namespace

// The single entry point for all Sound methods and for the accessors that prepareAccessors
// installs; the call's native data selects the method.
void soundNativeHandler(NativeCallInfo& call) {
    soundnatives::handle(call);
}

}  // namespace avm1
