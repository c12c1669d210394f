#include "api/net/URLStreamObject.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "api/net/ScriptStreamLoader.h"
#include "api/net/ScriptTransferRequest.h"
#include "api/net/URLRequestObject.h"
#include "avm1/actions/ActionList.h"
#include "net/security/SignedLibraryCache.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::PlayerErrorId::StreamError;
using coreplayer::PlayerErrorId::StreamNotOpen;

// The received bytes as a data input: nothing is available while they are held.
class URLStreamObject::Reader final : public DataInput {
public:
    explicit Reader(URLStreamObject& owner) : m_owner(owner) {
        endian = owner.m_endian;
        objectEncoding = owner.m_objectEncoding;
    }
    Toplevel* toplevel() const override { return m_owner.toplevel(); }
    uint32_t available() override {
        if (m_owner.m_held) return 0;
        return uint32_t(std::min<size_t>(m_owner.m_bytes.size() - m_owner.m_readPosition, UINT32_MAX));
    }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        if (count == 0) return;
        std::memcpy(buffer, m_owner.m_bytes.data() + m_owner.m_readPosition, count);
        m_owner.m_readPosition += count;
        // What was read goes once it is most of the store.
        if (m_owner.m_readPosition > 65536 && m_owner.m_readPosition * 2 > m_owner.m_bytes.size()) {
            m_owner.m_bytes.erase(m_owner.m_bytes.begin(),
                                  m_owner.m_bytes.begin() + ptrdiff_t(m_owner.m_readPosition));
            m_owner.m_readPosition = 0;
        }
    }

private:
    URLStreamObject& m_owner;
};

URLStreamObject::URLStreamObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

URLStreamObject::~URLStreamObject() {
    if (ScriptStreamLoader* loader = m_loader) {
        m_loader = nullptr;
        loader->detach();
    }
}

bool URLStreamObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_request);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

namespace {

coreplayer::CorePlayer* urlStreamPlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

void URLStreamObject::stopLoad() {
    if (ScriptStreamLoader* loader = m_loader) {
        m_loader = nullptr;
        loader->detach();
    }
    m_bytes.clear();
    m_readPosition = 0;
    m_hasBuffer = false;
    m_held = false;
    m_request = nullptr;
}

void URLStreamObject::load(ScriptObject* requestObject) {
    stopLoad();
    if (!requestObject) toplevel()->throwNullArgumentError("request");
    auto* request = static_cast<URLRequestObject*>(requestObject);
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    if (!caller) return;
    coreplayer::CorePlayer* player = urlStreamPlayerOf(core());
    if (!player) toplevel()->throwIOError(StreamNotOpen);

    const net::UrlResolution base(caller->url);
    const net::UrlResolution resolved(request->urlForLoad(), &base);
    std::string url = resolved.url();
    checkScriptLoadUrl(playerToplevel, *player, *caller, url, net::UrlAccessMode::DataRead, "URLStream.load");

    ScriptStreamLoader::Setup setup;
    net::URLStream::Request& transfer = setup.request;
    transfer = scriptTransferRequest(*request, *player, resolved, caller);
    transfer.hasResponseStatusListener = willTrigger(core()->internStringLatin1("httpResponseStatus"));
    setup.caller = caller;
    setup.synchronous = request->synchronousLoad;
    // A library the signed cache holds for the digest is read from the cache; the load
    // still reports the request's URL.
    if (const auto& digest = request->digest())
        if (std::optional<std::string> path =
                player->assetCache().lookup(digest->data(), resolved.getHost())) {
            setup.playerUrl = url;
            url = "file://" + *path;
            transfer.security.reset();
        }
    setup.url = url;

    m_bytesLoaded = m_bytesTotal = 0;
    m_hasBuffer = true;
    m_request = request;
    ScriptStreamLoader* loader = ScriptStreamLoader::open(*player, *this, std::move(setup));
    if (!loader) {
        stopLoad();
        toplevel()->throwIOError(StreamNotOpen);
    }
    m_loader = loader;
    if (request->synchronousLoad) {
        loader->begin();
        if (m_loader == loader) {
            m_loader = nullptr;
            loader->detach();
        }
    }
}

void URLStreamObject::loaderGone(const net::URLStreamCallback* loader) {
    if (m_loader == loader) m_loader = nullptr;
}

void URLStreamObject::checkOpen() {
    if (!m_hasBuffer) toplevel()->throwIOError(StreamNotOpen);
}

void URLStreamObject::close() {
    if (!m_hasBuffer || m_readDepth != 0) toplevel()->throwIOError(StreamNotOpen);
    stopLoad();
}

void URLStreamObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    checkOpen();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    Reader reader(*this);
    reader.readBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

bool URLStreamObject::readBoolean() {
    checkOpen();
    return Reader(*this).readBoolean();
}

int32_t URLStreamObject::readByte() {
    checkOpen();
    return int8_t(Reader(*this).readU8());
}

uint32_t URLStreamObject::readUnsignedByte() {
    checkOpen();
    return Reader(*this).readU8();
}

int32_t URLStreamObject::readShort() {
    checkOpen();
    return int16_t(Reader(*this).readU16());
}

uint32_t URLStreamObject::readUnsignedShort() {
    checkOpen();
    return Reader(*this).readU16();
}

int32_t URLStreamObject::readInt() {
    checkOpen();
    return int32_t(Reader(*this).readU32());
}

uint32_t URLStreamObject::readUnsignedInt() {
    checkOpen();
    return Reader(*this).readU32();
}

double URLStreamObject::readFloat() {
    checkOpen();
    return Reader(*this).readFloat();
}

double URLStreamObject::readDouble() {
    checkOpen();
    return Reader(*this).readDouble();
}

String* URLStreamObject::readMultiByte(uint32_t length, String* charSet) {
    checkOpen();
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return Reader(*this).readMultiByte(length, charSet);
}

String* URLStreamObject::readUTF() {
    checkOpen();
    return Reader(*this).readUTF();
}

String* URLStreamObject::readUTFBytes(uint32_t length) {
    checkOpen();
    return Reader(*this).readUTFBytes(length);
}

Atom URLStreamObject::readObject() {
    checkOpen();
    struct Depth {
        uint32_t& depth;
        explicit Depth(uint32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_readDepth);
    return Reader(*this).readObject();
}

uint32_t URLStreamObject::get_bytesAvailable() {
    checkOpen();
    return Reader(*this).available();
}

void URLStreamObject::set_objectEncoding(uint32_t version) {
    Reader(*this).setObjectEncodingByScript(version);
    m_objectEncoding = version;
}

String* URLStreamObject::get_endian() {
    return Reader(*this).endianName();
}

void URLStreamObject::set_endian(String* type) {
    if (!type) toplevel()->throwNullArgumentError("String");
    Reader reader(*this);
    reader.setEndianByName(type);
    m_endian = reader.endian;
}

void URLStreamObject::dispatchProgress() {
    reportingErrors([&] {
        dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, m_bytesLoaded,
                              m_bytesTotal);
    });
}

void URLStreamObject::loadOpened() {
    reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1("open")); });
}

void URLStreamObject::loadSized(int64_t length) {
    m_bytesTotal = uint32_t(std::clamp<int64_t>(length, 0, UINT32_MAX));
    if (m_held || m_bytesLoaded == 0) return;
    dispatchProgress();
}

void URLStreamObject::loadData(const uint8_t* bytes, int32_t count) {
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    m_bytesLoaded = uint32_t(std::min<uint64_t>(uint64_t(m_bytesLoaded) + uint32_t(count), UINT32_MAX));
    if (m_held) return;
    dispatchProgress();
}

void URLStreamObject::loadReleased() {
    m_held = false;
    if (m_bytes.size() == m_readPosition) return;
    dispatchProgress();
}

void URLStreamObject::loadResponded() {
    net::URLStream* stream = m_loader ? m_loader->stream() : nullptr;
    if (!stream || stream->httpStatus < 1) return;
    std::string headers;
    if (const auto& response = stream->responseHeaders(); response && response->text()) {
        headers = *response->text();
        if (headers.size() >= 2 && headers.compare(headers.size() - 2, 2, "\r\n") == 0)
            headers.resize(headers.size() - 2);
    }
    AvmCore* vm = core();
    String* finalUrl = vm->newStringUTF8FromCString(stream->currentUrl().c_str());
    callDispatchHttpStatusEvent(uint32_t(stream->httpStatus),
                                vm->newStringUTF8FromCString(stream->url().c_str()), finalUrl, finalUrl,
                                vm->newStringUTF8FromCString(headers.c_str()));
}

void URLStreamObject::dispatchHttpStatusEvent() {
    if (!m_loader || !m_loader->stream()) return;
    const int32_t status = m_loader->stream()->httpStatus;
    const std::string url = m_loader->playerUrl();
    const std::string responseUrl = m_loader->stream()->currentUrl();
    AvmCore* vm = core();
    String* response = vm->newStringUTF8FromCString(responseUrl.c_str());
    if (auto* request = static_cast<URLRequestObject*>(m_request.get())) request->setResponseUrl(response);
    dispatchHttpStatus(vm->internStringLatin1("httpStatus"), false, false, status,
                       vm->newStringUTF8FromCString(url.c_str()), response, response);
}

void URLStreamObject::loadCompleted() {
    reportingErrors([&] {
        dispatchHttpStatusEvent();
        dispatchPlainEvent(core()->internStringLatin1("complete"));
    });
}

void URLStreamObject::loadFailed() {
    const std::string url = m_loader && m_loader->stream() ? m_loader->stream()->url() : std::string();
    reportingErrors([&] {
        dispatchHttpStatusEvent();
        dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, StreamError,
                             core()->newStringUTF8FromCString(url.c_str()));
    });
}

void URLStreamObject::loadRefused(int32_t errorId, const std::string& target) {
    const std::string caller = m_loader ? m_loader->callerUrl() : std::string();
    AvmCore* vm = core();
    reportingErrors([&] {
        dispatchHttpStatusEvent();
        dispatchSecurityErrorEvent(errorId, vm->newStringUTF8FromCString(caller.c_str()),
                                   vm->newStringUTF8FromCString(target.c_str()));
    });
}

}  // namespace Quenvar
