/*
 * Fills a sound from a bound character, a URL, a byte array or script-written samples, and answers
 * playback, length and tag queries from the resulting record. For a URL, startLoad opens a loader
 * that reports back through loadOpened, loadSized, loadData and finally loadCompleted or
 * loadFailed, which send the matching events. m_loader marks the open load, and wherever the sound
 * ends a load itself it clears that pointer before detaching the loader. Buffering changes during
 * a load are made under the sound lock, since the mixer shares the record.
 */
#include "api/media/SoundObject.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/SoundAccess.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundLoader.h"
#include "api/media/SoundTransformObject.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "base/threads/PlatformCriticalSection.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "media/sound/Id3Tags.h"
#include "net/url/UrlResolution.h"
#include "player/core/PlayerSounds.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::SoundDataError;
using coreplayer::PlayerErrorId::CallsOutOfSequence;
using coreplayer::PlayerErrorId::DigestNotSupported;
using coreplayer::PlayerErrorId::InvalidSound;
using coreplayer::PlayerErrorId::InvalidSoundDataLength;
using coreplayer::PlayerErrorId::SecuritySandboxViolation;
using coreplayer::PlayerErrorId::StreamError;
using coreplayer::PlayerErrorId::StreamNotOpen;

namespace {

// A dynamic sound: 16-bit stereo at 44.1 kHz from the ring decoder, no bytes of its own
// and no end but the one its listeners signal.
constexpr uint32_t kDynamicRecordFormat = uint32_t(coreplayer::kSoundDynamic) << 4 | 0xF;
constexpr uint32_t kDynamicDataLength = 0x7fffffff;

// Runs a step of the sound data, raising its refusal as the ArgumentError it names.
template <typename Step>
auto soundDataStep(Toplevel* toplevel, const Step& step) {
    // The code is carried out of the handler, so the script error is raised only after the C++
    // exception has been dealt with. throwArgumentError does not return, which is why no value
    // follows it.
    int32_t refused = 0;
    try {
        return step();
    } catch (const SoundDataError& error) {
        refused = error.code;
    }
    toplevel->throwArgumentError(refused);
}

// PCM loading and extract both take the byte order from here, so samples follow whatever endian
// setting the script gave its array.
coreplayer::SoundByteOrder orderOf(const ByteArray& bytes) {
    return bytes.endian == DataIOBase::kLittleEndian ? coreplayer::SoundByteOrder::kLittleEndian
                                                     : coreplayer::SoundByteOrder::kBigEndian;
}

}  // namespace

SoundObject::SoundObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_data(soundLockOf(core())) {
    // Marks the length as not known, which makes get_length count MP3 frames instead of using this
    // field.
    m_data.record.sampleCount = coreplayer::kUnknownSampleCount;
    m_data.record.dataMayMove = 1;
}

// A further member that points at a collected object has to be traced here too, before the base
// class takes over.
bool SoundObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_sampleDataBytes);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// The loader was given a reference to this sound when it was opened, so it has to let go before
// the sound's memory does. With m_loader already null, a loaderGone call arriving during the
// detach matches nothing.
SoundObject::~SoundObject() {
    if (SoundLoader* loader = m_loader) {
        m_loader = nullptr;
        loader->detach();
    }
}

void SoundObject::loaderGone(const net::URLStreamCallback* loader) {
    // Compared before clearing, so a late notice from an earlier loader cannot drop the one now
    // open.
    if (m_loader == loader) m_loader = nullptr;
}

// A request starts a URL load, while null copies the sound character bound to the class. If no
// readable character is found the sound stays empty without an error, and it can still be filled
// from a byte array or become dynamic.
void SoundObject::_load(ScriptObject* request, bool /*checkPolicyFile*/, double bufferTime) {
    // An open load is tested separately because hasData is still false until its first bytes
    // arrive.
    if (hasData() || isDynamic() || m_loader) toplevel()->throwIllegalOperationError(CallsOutOfSequence);
    // Set once, so a repeated load of a still empty sound keeps the first context. startLoad
    // resolves relative URLs against it.
    if (!m_creatorContext) m_creatorContext = soundCallerContext(core());
    if (request) {
        startLoad(request, bufferTime);
        return;
    }
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SCharacter* character =
        playerToplevel ? playerToplevel->findCharacterForClass(vtable()->traits(),
                                                               int32_t(coreplayer::CharacterType::Sound))
                       : nullptr;
    coreplayer::PlayedSound copy;
    if (!character || !coreplayer::readSoundCharacter(*character, copy)) return;
    soundDataStep(toplevel(), [&] { m_data.loadEncoded(copy.record); });
    m_bytesLoaded = m_bytesTotal = m_data.record.dataLength;
    // The origin is the movie that holds the character and not the caller, so extract and get_id3
    // are later judged against that movie.
    m_ownerContext = character->movie ? character->movie->securityContext : nullptr;
}

// The URL is resolved against the caller's; the data's origin is the media context of
// the URL.
void SoundObject::startLoad(ScriptObject* request, double bufferTime) {
    auto* urlRequest = static_cast<URLRequestObject*>(request);
    // The loaded length starts at zero, so the first buffering target is simply one buffer time.
    m_bufferTimeMs = m_bufferUntilMs = bufferTime;
    if (urlRequest->get_digest()) toplevel()->throwIOError(DigestNotSupported);
    coreplayer::CorePlayer* player = soundPlayerOf(core());
    std::string text;
    if (String* url = urlRequest->get_url()) {
        // The characters are copied into text because the holder is gone at the end of this block,
        // while the URL is resolved after it.
        const Utf8StringHolder utf8(url);
        text.assign(utf8.data, size_t(utf8.length));
    }
    const coreplayer::SecurityContext* caller = m_creatorContext;
    // Without a creator context the root movie's URL serves as the base, and failing that an empty
    // string.
    const net::UrlResolution base(
        caller ? caller->url : (player && player->rootMovie ? player->rootMovie->url : std::string()));
    const std::string url = net::UrlResolution(text, &base).url();
    const int32_t version = soundCallerVersion(core());
    SoundLoader* loader = player ? SoundLoader::open(*player, *this, url, version) : nullptr;
    // The fields that mark a load are set only below, so a failed open leaves the sound free to
    // load again. A null player also ends here, because it yields a null loader, so player can be
    // used without a test further down.
    if (!loader) toplevel()->throwIOError(StreamNotOpen);
    m_loader = loader;
    m_url = url;
    m_fromNetwork = true;
    m_bytesToCheck = kBufferCheckBytes;
    m_ownerContext = player->securityContexts.getMediaContext(url, version);
    coreplayer::SoundLockScope lock(soundLockOf(core()));
    m_data.record.complete = 0;
    m_data.record.buffering = 1;
}

void SoundObject::loadOpened() {
    reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1("open")); });
}

void SoundObject::loadSized(int64_t length) {
    // A negative length becomes 0 and one too large for the field is capped: -1 gives 0, and
    // 5000000000 gives 4294967295.
    m_bytesTotal = uint32_t(std::clamp<int64_t>(length, 0, UINT32_MAX));
    reportingErrors([&] {
        dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, m_bytesLoaded,
                              m_bytesTotal);
    });
}

void SoundObject::loadData(const uint8_t* bytes, uint32_t count) {
    bool tagArrived = false;
    try {
        tagArrived = m_data.appendCompressed(bytes, count);
    } catch (const SoundDataError&) {
        // More than the data can hold: the load fails with what arrived.
        if (SoundLoader* loader = m_loader) {
            // Cleared first so that the sound already counts as having no open load when
            // loadFailed sends its event. The refused chunk is not added to m_bytesLoaded.
            m_loader = nullptr;
            loader->detach();
        }
        loadFailed();
        return;
    }
    checkBuffering(count);
    // Added in 64 bits so the count stops at the maximum instead of wrapping: 4294967000 plus 1000
    // gives 4294967295.
    m_bytesLoaded = uint32_t(std::min<uint64_t>(uint64_t(m_bytesLoaded) + count, UINT32_MAX));
    reportingErrors([&] {
        if (tagArrived) dispatchPlainEvent(core()->internStringLatin1("id3"));
        // Tested again because an id3 listener may have called close, after which no progress may
        // follow.
        if (m_loader)
            dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, m_bytesLoaded,
                                  m_bytesTotal);
    });
}

// While buffering, each kBufferCheckBytes the loaded length is held against its target;
// while not, the target follows the loaded length.
void SoundObject::checkBuffering(uint32_t count) {
    // The counter is signed and may pass below zero: chunks of 1000 bytes take it from 2304 to
    // 1304, 304 and -696, so the third chunk is the first to have its length compared.
    m_bytesToCheck -= count;
    coreplayer::SoundLockScope lock(soundLockOf(core()));
    coreplayer::SoundRecord& record = m_data.record;
    if (record.buffering) {
        // The counter is tested first, which spares get_length its frame counting on most small
        // chunks. A missed target does not restart the counter, so each later chunk compares the
        // length again until the target is reached.
        if (m_bytesToCheck > 0 || get_length() < m_bufferUntilMs) return;
        record.buffering = 0;
    }
    m_bytesToCheck = kBufferCheckBytes;
    // With 5000 ms loaded and a buffer time of 1000 ms the next target is 6000 ms. It takes effect
    // if the record is set to buffering again.
    m_bufferUntilMs = get_length() + m_bufferTimeMs;
}

// The data ends where it is: nothing waits for more of it.
void SoundObject::endData() {
    // The result tells whether a tag was found only at the end of the data. loadCompleted turns it
    // into an id3 event, while after a failure or a close it is stored without one.
    const bool lastTag = m_data.completeCompressed();
    coreplayer::SoundLockScope lock(soundLockOf(core()));
    m_data.record.buffering = 0;
    m_dataEndsWithTag = lastTag;
}

// The id3 event goes out before complete, so a complete listener finds the last tag already
// announced. m_loader is left alone here, since loaderGone clears it.
void SoundObject::loadCompleted() {
    endData();
    reportingErrors([&] {
        if (m_dataEndsWithTag) dispatchPlainEvent(core()->internStringLatin1("id3"));
        dispatchPlainEvent(core()->internStringLatin1("complete"));
    });
}

void SoundObject::loadFailed() {
    // What arrived before the failure is completed and kept, not discarded.
    endData();
    reportingErrors([&] {
        dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, StreamError,
                             core()->newStringUTF8FromCString(m_url.c_str()));
    });
}

// The cast is unchecked, so a non-null argument has to be a ByteArrayObject.
ByteArrayObject* SoundObject::checkedBytes(ScriptObject* bytes) {
    if (!bytes) toplevel()->throwNullArgumentError("byteArray");
    return static_cast<ByteArrayObject*>(bytes);
}

// The bytes are copied before any event is sent: a listener may resize the array.
void SoundObject::loadCompressedDataFromByteArray(ScriptObject* bytes, uint32_t bytesLength) {
    ByteArray& array = checkedBytes(bytes)->byteArray();
    ByteArrayUseGuard guard(toplevel(), array);
    const uint32_t from = array.position();
    // Widened to 64 bits because the sum could wrap: position 16 with a length of 4294967290 would
    // come out as 10 and pass the test.
    if (bytesLength == 0 || uint64_t(from) + bytesLength > array.length())
        toplevel()->throwArgumentError(InvalidSoundDataLength);
    const std::vector<uint8_t> data(array.readableArray() + from, array.readableArray() + from + bytesLength);
    // Moved past the consumed bytes before any event, so a listener already sees the array where
    // the next load would begin.
    array.setPosition(from + bytesLength);
    m_bytesLoaded = m_bytesTotal = bytesLength;
    dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, bytesLength, bytesLength);
    String* id3 = core()->internStringLatin1("id3");
    // Each chunk is a step of its own, so a tag is announced at the chunk that delivers it. A
    // refusal in a later chunk throws with the earlier ones already appended and the progress
    // event already sent.
    for (size_t at = 0; at < data.size(); at += coreplayer::SoundData::kCompressedChunkBytes) {
        const size_t length = std::min(coreplayer::SoundData::kCompressedChunkBytes, data.size() - at);
        if (soundDataStep(toplevel(), [&] { return m_data.appendCompressed(data.data() + at, length); }))
            dispatchPlainEvent(id3);
    }
    if (soundDataStep(toplevel(), [&] { return m_data.completeCompressed(); })) dispatchPlainEvent(id3);
}

void SoundObject::loadPCMFromByteArray(ScriptObject* bytes, uint32_t samples, String* format, bool stereo,
                                       double sampleRate) {
    ByteArray& array = checkedBytes(bytes)->byteArray();
    if (!format) toplevel()->throwNullArgumentError("format");
    ByteArrayUseGuard guard(toplevel(), array);
    const Utf8StringHolder formatName(format);
    coreplayer::PcmSource source;
    source.format = soundDataStep(toplevel(), [&] {
        return coreplayer::parsePcmSampleFormat(std::string_view(formatName.data, size_t(formatName.length)));
    });
    const uint32_t from = array.position();
    // Points straight into the array without a copy, unlike the compressed load, because no event
    // is sent here that would let a listener resize it. A position at or past the end gives a null
    // pointer with nothing available, and loadPcm decides what that means.
    source.bytes = from < array.length() ? array.readableArray() + from : nullptr;
    source.available = from < array.length() ? array.length() - from : 0;
    source.samples = samples;
    source.stereo = stereo;
    source.sampleRate = sampleRate;
    source.order = orderOf(array);
    const size_t read =
        soundDataStep(toplevel(), [&] { return m_data.loadPcm(source, soundCallerVersion(core())); });
    // read counts the bytes consumed. When it is 0, the array's position and the loaded and total
    // counts stay as they were.
    if (read == 0) return;
    array.setPosition(from + uint32_t(read));
    m_bytesLoaded = m_bytesTotal = uint32_t(read);
}

// Judged against the origin of the data, not the context that created the sound. The operation
// text goes into the error message unchanged.
void SoundObject::throwUnlessCallerMayRead(const char* operation) {
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    if (!soundContextMayAccess(caller, m_ownerContext))
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(SecuritySandboxViolation, core()->newStringLatin1(operation),
                                 core()->newStringUTF8FromCString(caller->url.c_str()),
                                 core()->newStringUTF8FromCString(m_ownerContext->url.c_str()));
}

double SoundObject::extract(ScriptObject* target, double length, double startPosition) {
    // Comes before the null test, so a caller without access gets the error even when it passes no
    // target.
    throwUnlessCallerMayRead("SoundObject.extract");
    if (!target) return 0;
    ByteArray& array = static_cast<ByteArrayObject*>(target)->byteArray();
    ByteArrayUseGuard guard(toplevel(), array);
    // Samples are gathered here in the array's byte order and written in one go at its current
    // position. The return value counts frames, not bytes, and with no samples the array is not
    // written to.
    std::vector<uint8_t> samples;
    coreplayer::ExtractTarget into{samples, 0, orderOf(array)};
    const uint32_t frames = m_data.extract(into, length, startPosition);
    if (!samples.empty()) array.write(samples.data(), uint32_t(samples.size()));
    return frames;
}

// Only loaded sounds have a URL; code that may not read it gets only its origin.
String* SoundObject::get_url() {
    // Sounds from a character, a byte array or script samples have no URL and give null. For an
    // unreadable URL, path and query are dropped, and one without an authority gives the empty
    // string.
    if (!m_fromNetwork) return nullptr;
    if (!get_isURLInaccessible()) return core()->newStringUTF8FromCString(m_url.c_str());
    const net::UrlResolution parsed(m_url);
    if (!parsed.hasAuthority() || parsed.authority().empty()) return core()->emptyString;
    return core()->newStringUTF8FromCString((parsed.scheme() + "://" + parsed.authority()).c_str());
}

// Beyond a missing context, only a redirect the caller may not follow makes the URL
// inaccessible, and loads here are never redirected.
bool SoundObject::get_isURLInaccessible() {
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    return !caller || !m_ownerContext;
}

void SoundObject::makeDynamic() {
    // Creating this array is what makes isDynamic true. The record's data stays null, so hasData
    // remains false, and as the record is complete with an unknown sample count, get_length gives
    // 0.
    m_sampleDataBytes = ByteArrayObject::create(toplevel());
    coreplayer::SoundRecord& record = m_data.record;
    record.format = kDynamicRecordFormat;
    record.data = nullptr;
    record.dataLength = kDynamicDataLength;
    record.complete = 1;
    record.buffering = 1;
}

void SoundObject::dynamicBatchArrived() {
    coreplayer::SoundLockScope lock(soundLockOf(core()));
    m_data.record.buffering = 0;
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform) {
    if (!hasData() && !isDynamic() && !m_loader) {
        if (!hasListenersFor(core()->internStringLatin1("sampleData"), false))
            toplevel()->throwArgumentError(InvalidSound);
        makeDynamic();
    }
    auto* channel = static_cast<SoundChannelObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_SoundChannel::classIndex, {}));
    // The transform is applied only once the channel has accepted the play; a refused channel is
    // dropped and the script gets null.
    if (!channel->play(this, loops, startTime)) return nullptr;
    if (sndTransform) channel->set_soundTransform(sndTransform);
    return channel;
}

// A loading MP3 counts the frames that arrived; content before version 10 gets them in
// milliseconds of the file's own rate.
double SoundObject::get_length() {
    const coreplayer::SoundRecord& record = m_data.record;
    if (record.sampleCount == coreplayer::kUnknownSampleCount) {
        if (record.format == 0 || record.complete) return 0;
        const double frames = m_data.countMp3Frames();
        // For 22050 frames of a 22050 Hz file this gives 1000 ms to callers below version 10,
        // while later ones get 22050 / 44.1, or 500 ms.
        if (soundCallerVersion(core()) < 10 && m_data.mp3Rate) return frames * 1000 / m_data.mp3Rate;
        return frames / 44.1;
    }
    // The shift scales the count up to 44.1 kHz: 22050 samples with a shift of 1 become 44100, or
    // 1000 ms. Widening first keeps a large count from overflowing in the shift.
    return double(uint64_t(record.sampleCount) << coreplayer::soundRateShift(record.format)) / 44.1;
}

// Only MP3 data carries tags.
ScriptObject* SoundObject::get_id3() {
    ScriptObject* info =
        constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_ID3Info::classIndex, {});
    throwUnlessCallerMayRead("Sound.id3");
    const uint32_t codec = m_data.record.format >> 4;
    // AAC data is read for tags as well. Other codecs, and a sound without data, give an info
    // object with no tags set instead of null.
    if (!hasData() || (codec != coreplayer::kSoundMp3 && codec != coreplayer::kSoundAac)) return info;
    // Works during a load too, on the bytes received so far; the complete flag tells the reader
    // whether more may follow.
    const coreplayer::Id3Fields tags =
        coreplayer::readId3Fields(m_data.receivedBytes(), m_data.receivedSize(), m_data.record.complete);
    const auto utf8 = [&](const std::string& text) {
        return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    };
    for (const coreplayer::Id3Field& field : tags.fields)
        toplevel()->setPublicProperty(info->toAtom(), core()->internString(utf8(field.name)),
                                      utf8(field.value)->toAtom());
    // A tag may hold several comments, so they go into one array under "COMM". Without comments
    // the property is not set.
    if (!tags.comments.empty()) {
        ArrayObject* comments = ArrayClass::of(toplevel())->newArray(0);
        for (const std::string& comment : tags.comments) {
            const Atom text = utf8(comment)->toAtom();
            comments->push(&text, 1);
        }
        toplevel()->setPublicProperty(info->toAtom(), core()->internStringLatin1("COMM"), comments->toAtom());
    }
    return info;
}

// The bytes received so far are kept and completed, so a sound closed after data arrived refuses
// another load, while one closed before that can load again.
void SoundObject::close() {
    SoundLoader* loader = m_loader;
    if (!loader) toplevel()->throwIOError(StreamNotOpen);
    m_loader = nullptr;
    loader->detach();
    endData();
}

SoundClass::SoundClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<SoundObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
