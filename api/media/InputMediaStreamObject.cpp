#include "api/media/InputMediaStreamObject.h"

#include <utility>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/media/MediaBufferSource.h"
#include "api/media/MediaStreamReader.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "base/memory/GC.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// The reader's bytes as a data input in the stream's settings.
class InputMediaStreamObject::Reader final : public DataInput {
public:
    explicit Reader(InputMediaStreamObject& owner) : m_owner(owner) {
        endian = owner.m_endian;
        objectEncoding = owner.m_objectEncoding;
    }
    Toplevel* toplevel() const override { return m_owner.toplevel(); }
    uint32_t available() override { return m_owner.reader()->bytesAvailable(); }
    void read(void* buffer, uint32_t count) override {
        if (!m_owner.reader()->read(buffer, count)) toplevel()->throwEOFError(ErrorId::EndOfFileEncountered);
    }

private:
    InputMediaStreamObject& m_owner;
};

InputMediaStreamObject::InputMediaStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

InputMediaStreamObject::~InputMediaStreamObject() {
    if (coreplayer::MediaStreamReader* attached = reader()) {
        attached->close();
        attached->cancel();
    }
    m_reader.reset();
}

void InputMediaStreamObject::attachSource(InputMediaStreamObject* stream,
                                          std::unique_ptr<coreplayer::MediaBufferSource> source) {
    if (!stream || stream->reader()) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(stream->core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    Zunder::ASyncManager* registry =
        player ? coreplayer::PlatformDeviceServices::operationRegistryOf(*player) : nullptr;
    if (!registry) return;
    stream->m_reader =
        (new coreplayer::MediaStreamReader(*player, *registry, stream, std::move(source)))->handle();
}

InputMediaStreamObject* InputMediaStreamObject::create(
    Toplevel* toplevel, std::unique_ptr<coreplayer::MediaBufferSource> source) {
    auto* stream = dynamic_cast<InputMediaStreamObject*>(constructBlockClass(
        toplevel, ClassBlock::Api, abcblock::Api::vantor_media_InputMediaStream::classIndex, {}));
    attachSource(stream, std::move(source));
    return stream;
}

void InputMediaStreamObject::deliverReaderEvents(const coreplayer::MediaStreamEvents& events) {
    AvmCore* vm = core();
    reportingErrors([&] {
        if (events.ioError)
            dispatchIOErrorEvent(vm->internStringLatin1("ioError"), false, false,
                                 coreplayer::PlayerErrorId::StreamError, nullptr);
        if (events.progress)
            dispatchProgressEvent(vm->internStringLatin1("progress"), false, false, events.bytesLoaded,
                                  events.bytesTotal);
        if (events.complete) dispatchPlainEvent(vm->internStringLatin1("complete"));
        if (events.close) dispatchPlainEvent(vm->internStringLatin1("close"));
    });
}

void InputMediaStreamObject::ensureOpen() {
    if (!reader() || !reader()->isLoaded())
        toplevel()->throwIOError(coreplayer::PlayerErrorId::StreamNotOpen);
}

void InputMediaStreamObject::open() {
    if (coreplayer::MediaStreamReader* attached = reader()) attached->open();
}

void InputMediaStreamObject::close() {
    if (coreplayer::MediaStreamReader* attached = reader()) attached->close();
}

void InputMediaStreamObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    ensureOpen();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    Reader reader(*this);
    if (length == 0) length = reader.available();
    reader.readBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

bool InputMediaStreamObject::readBoolean() {
    ensureOpen();
    return Reader(*this).readBoolean();
}

int32_t InputMediaStreamObject::readByte() {
    ensureOpen();
    return int8_t(Reader(*this).readU8());
}

uint32_t InputMediaStreamObject::readUnsignedByte() {
    ensureOpen();
    return Reader(*this).readU8();
}

int32_t InputMediaStreamObject::readShort() {
    ensureOpen();
    return int16_t(Reader(*this).readU16());
}

uint32_t InputMediaStreamObject::readUnsignedShort() {
    ensureOpen();
    return Reader(*this).readU16();
}

int32_t InputMediaStreamObject::readInt() {
    ensureOpen();
    return int32_t(Reader(*this).readU32());
}

uint32_t InputMediaStreamObject::readUnsignedInt() {
    ensureOpen();
    return Reader(*this).readU32();
}

double InputMediaStreamObject::readFloat() {
    ensureOpen();
    return Reader(*this).readFloat();
}

double InputMediaStreamObject::readDouble() {
    ensureOpen();
    return Reader(*this).readDouble();
}

String* InputMediaStreamObject::readMultiByte(uint32_t length, String* charSet) {
    ensureOpen();
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return Reader(*this).readMultiByte(length, charSet);
}

String* InputMediaStreamObject::readUTF() {
    ensureOpen();
    return Reader(*this).readUTF();
}

String* InputMediaStreamObject::readUTFBytes(uint32_t length) {
    ensureOpen();
    return Reader(*this).readUTFBytes(length);
}

uint32_t InputMediaStreamObject::get_bytesAvailable() {
    ensureOpen();
    return reader()->bytesAvailable();
}

Atom InputMediaStreamObject::readObject() {
    ensureOpen();
    return Reader(*this).readObject();
}

void InputMediaStreamObject::set_objectEncoding(uint32_t version) {
    Reader(*this).setObjectEncodingByScript(version);
    m_objectEncoding = version;
}

String* InputMediaStreamObject::get_endian() {
    return Reader(*this).endianName();
}

void InputMediaStreamObject::set_endian(String* type) {
    Reader reader(*this);
    reader.setEndianByName(type);
    m_endian = reader.endian;
}

}  // namespace Quenvar
