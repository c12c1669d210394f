#include "api/media/SoundObject.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/SoundAccess.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "base/threads/PlatformCriticalSection.h"
#include "media/sound/Id3Tags.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSounds.h"
#include "player/PlayerToplevel.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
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
using coreplayer::PlayerErrorId::StreamNotOpen;

namespace {

// A dynamic sound: 16-bit stereo at 44.1 kHz from the ring decoder, no bytes of its own
// and no end but the one its listeners signal.
constexpr uint32_t kDynamicRecordFormat = uint32_t(coreplayer::kSoundDynamic) << 4 | 0xF;
constexpr uint32_t kDynamicDataLength = 0x7fffffff;

// Runs a step of the sound data, raising its refusal as the ArgumentError it names.
template <typename Step>
auto soundDataStep(Toplevel* toplevel, const Step& step) {
    int32_t refused = 0;
    try {
        return step();
    } catch (const SoundDataError& error) {
        refused = error.code;
    }
    toplevel->throwArgumentError(refused);
}

coreplayer::SoundByteOrder orderOf(const ByteArray& bytes) {
    return bytes.endian == DataIOBase::kLittleEndian ? coreplayer::SoundByteOrder::kLittleEndian
                                                     : coreplayer::SoundByteOrder::kBigEndian;
}

}  // namespace

SoundObject::SoundObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_data(soundLockOf(core())) {
    m_data.record.sampleCount = coreplayer::kUnknownSampleCount;
    m_data.record.dataMayMove = 1;
}

bool SoundObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_sampleDataBytes);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void SoundObject::throwNotBuilt(const char* name) {
    toplevel()->throwError(ErrorId::MethodNotImplemented, core()->newStringLatin1(name));
}

void SoundObject::_load(ScriptObject* request, bool /*checkPolicyFile*/, double /*bufferTime*/) {
    if (hasData() || isDynamic()) toplevel()->throwIllegalOperationError(CallsOutOfSequence);
    if (!m_creatorContext) m_creatorContext = soundCallerContext(core());
    if (request) {
        if (static_cast<URLRequestObject*>(request)->get_digest())
            toplevel()->throwIOError(DigestNotSupported);
        throwNotBuilt("Sound.load");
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
    m_ownerContext = character->movie ? character->movie->securityContext : nullptr;
}

ByteArrayObject* SoundObject::checkedBytes(ScriptObject* bytes) {
    if (!bytes) toplevel()->throwNullArgumentError("byteArray");
    return static_cast<ByteArrayObject*>(bytes);
}

// The bytes are copied before any event is sent: a listener may resize the array.
void SoundObject::loadCompressedDataFromByteArray(ScriptObject* bytes, uint32_t bytesLength) {
    ByteArray& array = checkedBytes(bytes)->byteArray();
    ByteArrayUseGuard guard(toplevel(), array);
    const uint32_t from = array.position();
    if (bytesLength == 0 || uint64_t(from) + bytesLength > array.length())
        toplevel()->throwArgumentError(InvalidSoundDataLength);
    const std::vector<uint8_t> data(array.readableArray() + from, array.readableArray() + from + bytesLength);
    array.setPosition(from + bytesLength);
    m_bytesLoaded = m_bytesTotal = bytesLength;
    dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, bytesLength, bytesLength);
    String* id3 = core()->internStringLatin1("id3");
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
    source.bytes = from < array.length() ? array.readableArray() + from : nullptr;
    source.available = from < array.length() ? array.length() - from : 0;
    source.samples = samples;
    source.stereo = stereo;
    source.sampleRate = sampleRate;
    source.order = orderOf(array);
    const size_t read =
        soundDataStep(toplevel(), [&] { return m_data.loadPcm(source, soundCallerVersion(core())); });
    if (read == 0) return;
    array.setPosition(from + uint32_t(read));
    m_bytesLoaded = m_bytesTotal = uint32_t(read);
}

void SoundObject::throwUnlessCallerMayRead(const char* operation) {
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    if (!soundContextMayAccess(caller, m_ownerContext))
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(SecuritySandboxViolation, core()->newStringLatin1(operation),
                                 core()->newStringUTF8FromCString(caller->url.c_str()),
                                 core()->newStringUTF8FromCString(m_ownerContext->url.c_str()));
}

double SoundObject::extract(ScriptObject* target, double length, double startPosition) {
    throwUnlessCallerMayRead("SoundObject.extract");
    if (!target) return 0;
    ByteArray& array = static_cast<ByteArrayObject*>(target)->byteArray();
    ByteArrayUseGuard guard(toplevel(), array);
    std::vector<uint8_t> samples;
    coreplayer::ExtractTarget into{samples, 0, orderOf(array)};
    const uint32_t frames = m_data.extract(into, length, startPosition);
    if (!samples.empty()) array.write(samples.data(), uint32_t(samples.size()));
    return frames;
}

// Only loaded sounds have a URL.
String* SoundObject::get_url() {
    return nullptr;
}

bool SoundObject::get_isURLInaccessible() {
    const coreplayer::SecurityContext* caller = soundCallerContext(core());
    if (!caller || !m_ownerContext) return true;
    return !soundContextMayAccess(caller, m_ownerContext);
}

void SoundObject::makeDynamic() {
    m_sampleDataBytes = ByteArrayObject::create(toplevel());
    coreplayer::SoundRecord& record = m_data.record;
    record.format = kDynamicRecordFormat;
    record.data = nullptr;
    record.dataLength = kDynamicDataLength;
    record.complete = 1;
    record.buffering = 1;
}

void SoundObject::dynamicBatchArrived() {
    Zunder::PlatformCriticalSection* lock = soundLockOf(core());
    if (lock) lock->lock();
    m_data.record.buffering = 0;
    if (lock) lock->unlock();
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform) {
    if (!hasData() && !isDynamic()) {
        if (!hasListenersFor(core()->internStringLatin1("sampleData"), false))
            toplevel()->throwArgumentError(InvalidSound);
        makeDynamic();
    }
    auto* channel = static_cast<SoundChannelObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_SoundChannel::classIndex, {}));
    if (!channel->play(this, loops, startTime)) return nullptr;
    if (sndTransform) channel->set_soundTransform(sndTransform);
    return channel;
}

double SoundObject::get_length() {
    const coreplayer::SoundRecord& record = m_data.record;
    if (record.sampleCount == coreplayer::kUnknownSampleCount) return 0;
    return double(uint64_t(record.sampleCount) << coreplayer::soundRateShift(record.format)) / 44.1;
}

// Only MP3 data carries tags.
ScriptObject* SoundObject::get_id3() {
    ScriptObject* info =
        constructBlockClass(toplevel(), ClassBlock::Api, abcblock::Api::vantor_media_ID3Info::classIndex, {});
    throwUnlessCallerMayRead("Sound.id3");
    const uint32_t codec = m_data.record.format >> 4;
    if (!hasData() || (codec != coreplayer::kSoundMp3 && codec != coreplayer::kSoundAac)) return info;
    const coreplayer::Id3Fields tags =
        coreplayer::readId3Fields(m_data.receivedBytes(), m_data.receivedSize(), m_data.record.complete);
    const auto utf8 = [&](const std::string& text) {
        return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    };
    for (const coreplayer::Id3Field& field : tags.fields)
        toplevel()->setPublicProperty(info->toAtom(), core()->internString(utf8(field.name)),
                                      utf8(field.value)->toAtom());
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

void SoundObject::close() {
    toplevel()->throwIOError(StreamNotOpen);
}

SoundClass::SoundClass(VTable* classVTable) : ClassClosure(classVTable, &createNativeInstance<SoundObject>) {
    createVanillaPrototype();
}

}  // namespace Quenvar
