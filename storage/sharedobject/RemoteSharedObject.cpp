/*
 * Keeps a client's copy of a server-shared object in step with the media server. A script's change
 * marks a member's state, `sendChanges` turns marked members into request events, and the server's
 * answer comes back through the registry, which finds the bound object and has it decode and apply
 * the events. `m_memberStates` links the two directions: it tells whether an incoming change
 * confirms, rejects or simply updates a member. A use event must go out first, and while an answer
 * is awaited no further change requests are sent. The registry owns the objects, and its walks
 * over them hold back the releases that would disturb the list.
 */
#include "storage/sharedobject/RemoteSharedObject.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <optional>
#include <utility>

#include "net/rtmp/Amf0Codec.h"
#include "net/url/UrlResolution.h"
#include "storage/file/ScriptObjectHold.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "storage/sharedobject/SharedObject.h"
#include "storage/sharedobject/SharedObjectPaths.h"
#include "vm/builtins/amf/Amf3StreamReader.h"
#include "vm/builtins/amf/Amf3StreamWriter.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace storage {

using Quenvar::ArrayObject;
using Quenvar::Atom;
using Quenvar::ScriptObject;
using Quenvar::String;

namespace {

// One type byte and a big-endian 32-bit length; the length counts the event's data without these
// five bytes.
constexpr size_t kEventHeaderLength = 5;
// The flags an incoming message is matched on. Local persistence is left out, so a message finds
// its object whether or not that object keeps a file.
constexpr uint32_t kMessageFlagMask = kServerPersistent | kSecureObject;

uint32_t readBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool isFunction(Atom value) {
    return Quenvar::isObjectAtom(value) && dynamic_cast<Quenvar::FunctionObject*>(Quenvar::atomObject(value));
}

bool isMediaServerScheme(const std::string& scheme) {
    return scheme == "rtmp" || scheme == "rtmps" || scheme == "rtmpt";
}

}  // namespace

// Each '?' may introduce another media server URL, and the last one in an unbroken run wins, cut
// at its own '?'. Of two such URLs joined by '?', the second is returned. An "rtmp" that is not
// followed by "://" (after an optional 's' or 't') ends the search but keeps the candidate found
// before it. Without a candidate the whole text comes back unchanged.
std::string lastMediaServerUrl(std::string_view text) {
    std::optional<size_t> candidate;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find("rtmp", from);
        if (at == std::string_view::npos) break;
        size_t after = at + 4;
        if (after < text.size() && (text[after] == 's' || text[after] == 't')) ++after;
        if (text.substr(after, 3) != "://") break;
        candidate = at;
        const size_t query = text.find('?', after);
        if (query == std::string_view::npos) break;
        from = query + 1;
    }
    if (!candidate) return std::string(text);
    const size_t end = text.find('?', *candidate);
    return std::string(text.substr(*candidate, end == std::string_view::npos ? end : end - *candidate));
}

// A relative URL is resolved against the movie's first, so it passes only if the result has a
// media server scheme. The path must be non-empty before its first character is dropped, since
// `substr(1)` on an empty view throws.
bool isValidRemoteUrl(const std::string& url, const std::string& movieUrl) {
    if (url.empty()) return false;
    const net::UrlResolution movie(movieUrl);
    const net::UrlResolution remote(url, &movie);
    if (!remote.isAbsolute() || !isMediaServerScheme(remote.scheme())) return false;
    const std::string& path = remote.path();
    return !path.empty() && isValidSharedObjectName(std::string_view(path).substr(1));
}

// Writes a zero length as a placeholder and returns its offset for `endRemoteEvent`. An offset
// stays valid when the vector reallocates while the event's data is appended; a pointer would not.
size_t beginRemoteEvent(net::ByteVectorOutput& output, RemoteEvent type) {
    output.writeU8(uint8_t(type));
    const size_t lengthAt = output.bytes.size();
    output.writeU32(0);
    return lengthAt;
}

// The 4 is the length field itself. With the field at offset 20 and 34 bytes written, the event
// holds 34 - 20 - 4 = 10 bytes. Called straight after `beginRemoteEvent`, it records 0, which is
// how the events without data are made.
void endRemoteEvent(net::ByteVectorOutput& output, size_t lengthAt) {
    output.patchU32(lengthAt, uint32_t(output.bytes.size() - lengthAt - 4));
}

// Names a server's send event may not call: `applyServerMessage` drops such an event before the
// call listener sees it. The comparison is exact, including case.
bool isRefusedRemoteHandler(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kRefused = {
        "connect", "send",     "flush", "close",     "getSize",     "setFps",
        "onSync",  "onStatus", "data",  "deleteAll", "getDiskUsage"};
    return std::find(kRefused.begin(), kRefused.end(), name) != kRefused.end();
}

// The data object is not made in this list. The registry's `getRemote` calls `resetData` before it
// hands the object out, and any other creator must do so too, because `m_data` is used without a
// null check.
RemoteSharedObject::RemoteSharedObject(Quenvar::Toplevel* toplevel, std::string name, std::string remoteUrl,
                                       std::string key, uint16_t flags, uint32_t encoding,
                                       uint32_t defaultSyncInterval)
    : Zunder::GCRoot(toplevel->core()->gc, this, sizeof(*this)),
      m_toplevel(toplevel),
      m_name(std::move(name)),
      m_remoteUrl(std::move(remoteUrl)),
      m_key(std::move(key)),
      m_flags(flags),
      m_encoding(encoding),
      m_defaultSyncInterval(defaultSyncInterval),
      m_syncInterval(defaultSyncInterval) {}

RemoteSharedObject::~RemoteSharedObject() = default;

// The file image of a remote object's "data": each property's flag byte is its member
// state. Reading it back replaces the owner's "data" and states only once the whole
// image has decoded; a property saved unconfirmed is changed again, so it is sent.
class RemoteLocalCopy final : public SharedObject {
public:
    // The owner holds this copy through `m_localCopy`, so the reference back to it stays valid for
    // the copy's life.
    RemoteLocalCopy(RemoteSharedObject& owner, coreplayer::FileManager& files, SharedObjectPaths paths)
        : SharedObject(owner.m_toplevel, files, owner.m_name, std::move(paths),
                       owner.m_flags & (kKeptInLocalFile | kSecureObject), owner.m_encoding),
          m_owner(owner) {}

    // Resets both sides. The owner's `resetData` does not call back into the copy, so there is no
    // recursion.
    void resetData() override {
        SharedObject::resetData();
        m_owner.resetData();
    }

protected:
    bool writeData(net::ByteVectorOutput& output) override {
        return writeRecords(output, m_owner.data(),
                            [this](String* name) { return uint8_t(m_owner.memberState(utf8Copy(name))); });
    }

    bool readData(net::ByteSpanInput& input) override {
        std::map<std::string, uint8_t> states;
        ScriptObject* fresh = readRecords(input, [&states](String* name, uint8_t flag) {
            // A zero flag leaves the name out of the map, and `memberState` reports an absent name
            // as confirmed.
            if (flag != 0) states[utf8Copy(name)] = kChangedSinceSent;
        });
        if (!fresh) return false;
        m_owner.m_data = fresh;
        m_owner.restoreMemberStates(std::move(states));
        return true;
    }

private:
    RemoteSharedObject& m_owner;
};

void RemoteSharedObject::openLocalCopy(coreplayer::FileManager& files, SharedObjectPaths paths) {
    adoptLocalCopy(std::make_unique<RemoteLocalCopy>(*this, files, std::move(paths)));
}

// The copy is kept even when the object has no local persistence, because `clear` and `size` go
// through it; only the load depends on the flag. It is stored before the test because
// `keepsLocalCopy` looks at `m_localCopy`.
void RemoteSharedObject::adoptLocalCopy(std::unique_ptr<SharedObject> copy) {
    m_localCopy = std::move(copy);
    if (keepsLocalCopy()) m_localCopy->load();
}

// `m_changed` must follow the restored states: `sendChanges` returns at once without it, and
// changes loaded from the file would then wait for the next script write.
void RemoteSharedObject::restoreMemberStates(std::map<std::string, uint8_t> states) {
    m_memberStates = std::move(states);
    m_changed = !m_memberStates.empty();
}

bool RemoteSharedObject::keepsLocalCopy() const {
    return (m_flags & kKeptInLocalFile) && m_localCopy;
}

FlushResult RemoteSharedObject::flush(bool raiseScriptErrors) {
    return keepsLocalCopy() ? m_localCopy->flush(false, 0, raiseScriptErrors) : FlushResult::NotWritten;
}

// The copy's `resetData` empties this object as well, so the branch without a copy is the one that
// has to do it directly. The reset comes before the flush so that the emptied data is what gets
// written. No event is sent to the server from here.
void RemoteSharedObject::clear() {
    callHandler("close");
    m_version = 0;
    m_changed = false;
    if (m_localCopy) {
        m_localCopy->resetData();
        m_localCopy->markDirty();
        m_localCopy->flush(true);
    } else {
        resetData();
    }
}

// Puts a new object in place of the old one instead of emptying it, so a `data` pointer fetched
// earlier no longer refers to the current data.
void RemoteSharedObject::resetData() {
    m_data = static_cast<Quenvar::ObjectClass*>(m_toplevel->objectClass())->construct();
    clearMemberStates();
}

uint32_t RemoteSharedObject::size() {
    return m_localCopy ? m_localCopy->size() : 0;
}

MemberState RemoteSharedObject::memberState(const std::string& name) const {
    const auto found = m_memberStates.find(name);
    return found == m_memberStates.end() ? kConfirmed : MemberState(found->second);
}

// A bound object speaks its connection's encoding.
bool RemoteSharedObject::usesAmf3Messages() const {
    return (m_connection ? m_connection->objectEncoding() : m_encoding) >= net::kFirstAmf3ObjectEncoding;
}

// The layout `onSharedObjectMessage` reads back: a zero byte for AMF3, a 16-bit name length, the
// name, then three 32-bit words. For a four-letter name in AMF0 that is 2 + 4 + 12 = 18 bytes. The
// cast of the length loses nothing for a bound object, as `connect` refuses names past 65535
// bytes.
std::vector<uint8_t> RemoteSharedObject::messageHeader(const std::string& name) const {
    net::ByteVectorOutput output(m_toplevel);
    if (usesAmf3Messages()) output.writeU8(0);
    output.writeU16(uint16_t(name.size()));
    output.write(name.data(), uint32_t(name.size()));
    output.writeU32(m_version);
    output.writeU32(m_flags);
    output.writeU32(m_reservedWord);
    // A member of a local is not moved implicitly on return; without the move the buffer would be
    // copied.
    return std::move(output.bytes);
}

void RemoteSharedObject::sendMessage(std::vector<uint8_t> body) {
    assert(m_connection && "only a bound object sends");
    const auto type = usesAmf3Messages() ? net::kSharedObjectAmf3Message : net::kSharedObjectAmf0Message;
    m_connection->sendMessage(type, std::move(body), m_connection->playerTime());
}

// Any earlier binding is closed first. The object's path must match that of the connected URL,
// ignoring ASCII case, unless the object has no remote URL. The parameters travel in the name of
// the use event alone; later messages carry the plain `m_name`.
bool RemoteSharedObject::connect(net::SharedObjectConnection& connection, const std::string& movieUrl,
                                 const std::string* parameters) {
    closeNow();
    const net::UrlResolution movie(movieUrl);
    const net::UrlResolution object(m_remoteUrl, &movie);
    const net::UrlResolution connected(lastMediaServerUrl(connection.url()), &movie);
    if (!m_remoteUrl.empty() && !equalsIgnoringAsciiCase(object.path(), connected.path())) {
        sendStatus(kUriMismatchStatus, kErrorLevel);
        return false;
    }
    const std::string useName = parameters ? m_name + "?" + *parameters : m_name;
    // The header's length field has 16 bits. Checking here, ahead of the binding, means a name
    // that is too long leaves nothing sent on the new connection.
    if (useName.size() > UINT16_MAX) return false;
    // Must be set before the header is built: `usesAmf3Messages` asks the connection for its
    // encoding, and the header's first byte depends on that.
    m_connection = &connection;
    holdFaceWhileBound(true);
    net::ByteVectorOutput output(m_toplevel);
    output.bytes = messageHeader(useName);
    endRemoteEvent(output, beginRemoteEvent(output, RemoteEvent::Use));
    sendMessage(std::move(output.bytes));
    // The first flag holds back change requests until the server answers. The second makes
    // `applyServerMessage` skip events until the use success arrives.
    m_awaitingAck = true;
    m_awaitingUseSuccess = true;
    return true;
}

// The handler name goes first, as an ordinary string value, followed by the arguments;
// `decodeValues` expects the same order in a send from the server.
void RemoteSharedObject::send(String* handler, const Atom* arguments, uint32_t count) {
    if (!handler) return;
    sendValues([&](net::ByteVectorOutput& output) {
        if (usesAmf3Messages()) {
            Quenvar::Amf3StreamWriter writer(m_toplevel, output);
            writer.writeValue(handler->toAtom());
            for (uint32_t index = 0; index < count; ++index) writer.writeValue(arguments[index]);
        } else {
            net::Amf0Writer writer(m_toplevel, output);
            writer.writeValue(handler->toAtom());
            for (uint32_t index = 0; index < count; ++index) writer.writeValue(arguments[index]);
        }
    });
}

// The message is built in a local buffer and sent after all values are coded, so a script error
// during coding drops the whole message instead of sending part of it. An unbound object, or one
// with a close pending, sends nothing.
void RemoteSharedObject::sendValues(const std::function<void(net::ByteVectorOutput& output)>& writeValues) {
    if (!m_connection || m_closePending) return;
    net::ByteVectorOutput output(m_toplevel);
    output.bytes = messageHeader(m_name);
    const bool encoded = runCatchingScriptErrors(m_toplevel->core(), [&] {
        const size_t lengthAt = beginRemoteEvent(output, RemoteEvent::SendMessage);
        writeValues(output);
        endRemoteEvent(output, lengthAt);
    });
    // A handler may have closed the connection while the values were coded.
    if (encoded && m_connection) sendMessage(std::move(output.bytes));
}

// Turns a rate into milliseconds between sends: 25 gives 40. Zero stops the timed sends, leaving
// the forced ones. The negated test catches NaN along with negative rates, and both restore the
// default. The cap for tiny rates keeps the result within 32 bits and one below the value that
// means infinite. Waiting changes are then sent without regard to the interval.
void RemoteSharedObject::setFps(double fps) {
    if (fps == 0)
        m_syncInterval = kInfiniteSyncInterval;
    else if (!(fps > 0))
        m_syncInterval = m_defaultSyncInterval;
    else
        m_syncInterval = uint32_t(std::min(1000.0 / fps, double(kInfiniteSyncInterval - 1)));
    sendChanges(true);
}

// `force` skips the interval but not the wait for an answer, so requests do not pile up ahead of
// the server.
void RemoteSharedObject::sendChanges(bool force) {
    if (!m_changed || !m_connection || m_awaitingAck) return;
    if (!force) {
        const uint32_t now = m_connection->playerTime();
        // Summed in 64 bits because the 32-bit sum can wrap: 4294967290 + 40 would become 34, and
        // the send would look due at once.
        if (m_syncInterval == kInfiniteSyncInterval || uint64_t(m_lastSyncTime) + m_syncInterval > now)
            return;
        m_lastSyncTime = now;
    }
    net::ByteVectorOutput output(m_toplevel);
    output.bytes = messageHeader(m_name);
    bool wrote = false;
    for (auto& [name, state] : m_memberStates) {
        // A member changed again while its earlier value is in flight carries both bits and is
        // passed over. The success event for the first value removes the sent bit, and the newer
        // value goes out after that.
        if (!(state & kChangedSinceSent) || (state & kSentUnconfirmed)) continue;
        const size_t rollback = output.bytes.size();
        bool written = false;
        const std::string& memberName = name;  // a lambda may not capture a structured binding
        const bool encoded = runCatchingScriptErrors(
            m_toplevel->core(), [&] { written = writeChangeRequest(output, memberName); });
        // A value the encoding cannot write (a name past 65535 bytes) stays unsent.
        if (!encoded || !written) {
            // Cuts off the half-written event. Its length field may still be the placeholder, so
            // leaving it in would make the rest of the message unreadable.
            output.bytes.resize(rollback);
            continue;
        }
        // Assigned, not or-ed, so the changed bit is dropped; a write that comes after this sets
        // it again and can be told apart from the value just sent.
        state = kSentUnconfirmed;
        wrote = true;
    }
    m_changed = false;
    if (!wrote) return;
    sendMessage(std::move(output.bytes));
    m_awaitingAck = true;
}

// The script VM's request: the named value in the message's encoding.
bool RemoteSharedObject::writeChangeRequest(net::ByteVectorOutput& output, const std::string& name) {
    String* key = m_toplevel->core()->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()),
                                                       int32_t(name.size()));
    const Atom value = m_data.get()->getAtomProperty(key->toAtom());
    // Functions are not shared. Returning before the event is begun leaves the buffer untouched.
    if (isFunction(value)) return false;
    // An undefined value stands for a deleted member: the request carries the name with no value,
    // and `applySuccess` deletes any leftover property once the server agrees.
    const bool removal = value == Quenvar::kUndefinedAtom;
    const size_t lengthAt =
        beginRemoteEvent(output, removal ? RemoteEvent::RequestRemove : RemoteEvent::RequestChange);
    if (usesAmf3Messages()) {
        Quenvar::Amf3StreamWriter writer(m_toplevel, output);
        writer.writeString(key);
        if (!removal) writer.writeValue(value);
    } else {
        net::Amf0Writer writer(m_toplevel, output);
        if (removal)
            writer.writeName(key);
        else
            writer.writeNamedValue(key, value);
    }
    endRemoteEvent(output, lengthAt);
    return true;
}

// Changes made while server events are being applied are not marked; otherwise each value received
// would be sent straight back.
void RemoteSharedObject::noteScriptChange(const std::string& name) {
    if (!m_applyingServerEvents) markChanged(name);
}

// Or-ing keeps the sent bit of a value in flight, and a name not yet in the map starts from zero.
void RemoteSharedObject::markChanged(const std::string& name) {
    m_memberStates[name] |= kChangedSinceSent;
    m_changed = true;
}

// A value that equals the stored one is neither stored nor sent. An object altered in place
// compares equal to itself, so such a change has to be announced through `setDirty`.
void RemoteSharedObject::setProperty(String* name, Atom value) {
    ScriptObject* data = m_data.get();
    const Atom key = m_toplevel->core()->internString(name)->toAtom();
    if (m_toplevel->core()->equals(data->getAtomProperty(key), value) == Quenvar::kTrueAtom) return;
    data->setAtomProperty(key, value);
    markChanged(utf8Copy(name));
}

void RemoteSharedObject::setDirty(String* name) {
    markChanged(utf8Copy(name));
}

// Inside a callback the object is still being worked on further up the stack, so the close is
// noted and `tick` carries it out later.
void RemoteSharedObject::close() {
    if (m_inCallback)
        m_closePending = true;
    else
        closeNow();
}

// The order matters: the data is saved, the last changes go out while the connection is still
// there, then the release event, and the detach comes last because `sendMessage` needs the
// connection. An object that is not bound stops after the save.
void RemoteSharedObject::closeNow() {
    m_closePending = false;
    if (!mayClose()) return;
    flush();
    sendChanges(true);
    if (!m_connection) return;
    net::ByteVectorOutput output(m_toplevel);
    output.bytes = messageHeader(m_name);
    endRemoteEvent(output, beginRemoteEvent(output, RemoteEvent::Release));
    sendMessage(std::move(output.bytes));
    detachFromConnection();
}

// `m_face` is weak, so a bound object needs this second reference to keep its face alive when the
// script has let go of it. Detaching drops it again.
void RemoteSharedObject::holdFaceWhileBound(bool held) {
    m_boundFace = held ? m_face.get() : nullptr;
}

// Sends nothing, so it also serves when the connection itself is going away. No answer can arrive
// any more for values in flight, so they become changed again and are sent after the next connect.
void RemoteSharedObject::detachFromConnection() {
    if (!m_connection) return;
    m_connection = nullptr;
    holdFaceWhileBound(false);
    m_awaitingAck = false;
    m_awaitingUseSuccess = false;
    for (auto& [name, state] : m_memberStates) {
        if (!(state & kSentUnconfirmed)) continue;
        state = kChangedSinceSent;
        m_changed = true;
    }
}

void RemoteSharedObject::sendStatus(const std::string& code, const std::string& level) {
    // The previous value is put back instead of false: a status sent from within another callback
    // must not end that outer callback's protection against an immediate close.
    const bool wasInCallback = std::exchange(m_inCallback, true);
    if (m_statusListener)
        m_statusListener(code, level);
    else if (m_connection && equalsIgnoringAsciiCase(level, kErrorLevel))
        m_connection->reportUnhandledStatus(code, level);
    m_inCallback = wasInCallback;
}

// Decodes the whole message before anything is applied, so a truncated or malformed one changes no
// data. The errors thrown here are caught by the surrounding call, which makes the result false.
bool RemoteSharedObject::decodeEvents(const uint8_t* bytes, size_t length, bool amf3,
                                      std::vector<RemoteServerEvent>& events, ArrayObject* kept) {
    return runCatchingScriptErrors(m_toplevel->core(), [&] {
        size_t position = 0;
        while (position < length) {
            if (length - position < kEventHeaderLength)
                m_toplevel->throwEOFError(Quenvar::ErrorId::EndOfFileEncountered);
            RemoteServerEvent event;
            event.type = RemoteEvent(bytes[position]);
            const uint32_t eventLength = readBigEndian32(bytes + position + 1);
            position += kEventHeaderLength;
            // Compared with the bytes that remain, not by adding to `position`, so a huge declared
            // length cannot overflow the sum.
            if (eventLength > length - position)
                m_toplevel->throwEOFError(Quenvar::ErrorId::EndOfFileEncountered);
            event.data = bytes + position;
            event.length = eventLength;
            // The input spans this event's bytes alone, so a reader cannot run on into the next
            // event. `position` moves by the declared length, whatever the reader uses.
            net::ByteSpanInput input(m_toplevel, bytes + position, eventLength);
            position += eventLength;
            net::Amf0Reader amf0(m_toplevel, input);
            switch (event.type) {
                case RemoteEvent::Change:
                case RemoteEvent::SendMessage:
                    decodeValues(event, input, amf3, kept);
                    break;
                case RemoteEvent::Success:
                    while (input.available() > 0) event.names.push_back(utf8Copy(amf0.readName()));
                    break;
                case RemoteEvent::Status:
                    event.name = utf8Copy(amf0.readName());
                    event.level = utf8Copy(amf0.readName());
                    break;
                case RemoteEvent::Remove:
                    event.name = utf8Copy(amf0.readName());
                    break;
                default:
                    break;  // clear and use success carry nothing; other types are skipped
            }
            events.push_back(std::move(event));
        }
    });
}

// The script VM's values: a change's name and value, a send's handler name (a string)
// and up to 63 arguments, all kept in `kept`.
void RemoteSharedObject::decodeValues(RemoteServerEvent& event, net::ByteSpanInput& input, bool amf3,
                                      ArrayObject* kept) {
    auto keep = [&](Atom value) { kept->push(&value, 1); };
    net::Amf0Reader amf0(m_toplevel, input);
    Quenvar::Amf3StreamReader amf3Reader(m_toplevel, input);
    // Both readers sit on the same input; the message's encoding decides which one consumes it,
    // and mixing them would lose the position.
    auto readValue = [&] { return amf3 ? amf3Reader.readValue() : amf0.readValue(); };
    if (event.type == RemoteEvent::Change) {
        String* name = amf3 ? amf3Reader.readString() : amf0.readName();
        keep(name->toAtom());
        event.name = utf8Copy(name);
        event.value = readValue();
        keep(event.value);
        return;
    }
    const Atom handler = readValue();
    // A send whose first value is not a string fails the whole message, not just this event.
    if (!Quenvar::isStringAtom(handler)) m_toplevel->throwEOFError(Quenvar::ErrorId::EndOfFileEncountered);
    keep(handler);
    event.name = utf8Copy(Quenvar::atomString(handler));
    event.arguments =
        static_cast<Quenvar::ArrayClass*>(m_toplevel->builtinClass(Quenvar::Toplevel::kArrayClass))
            ->newArray();
    // Kept before it is filled, because reading the arguments allocates and the array must already
    // be reachable by then.
    keep(event.arguments->toAtom());
    // Starts at 1 because the handler name counts towards the limit. Values beyond it stay unread
    // and are skipped with the event.
    for (uint32_t count = 1; count < kMostRemoteCallValues && input.available() > 0; ++count) {
        const Atom argument = readValue();
        event.arguments->push(&argument, 1);
    }
}

namespace {

String* internUtf8(Quenvar::AvmCore* core, const std::string& text) {
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

}  // namespace

void RemoteSharedObject::beginChangeList() {
    m_changeList = static_cast<Quenvar::ArrayClass*>(m_toplevel->builtinClass(Quenvar::Toplevel::kArrayClass))
                       ->newArray();
}

// A null `name` or `oldValue` leaves that property off the entry. `beginChangeList` must have run,
// since the entry is pushed onto its array.
void RemoteSharedObject::addChangeInfo(const std::string* name, const char* code, const Atom* oldValue) {
    Quenvar::AvmCore* core = m_toplevel->core();
    ScriptObject* info = static_cast<Quenvar::ObjectClass*>(m_toplevel->objectClass())->construct();
    const Atom target = info->toAtom();
    if (name)
        m_toplevel->setPublicProperty(target, core->internStringLatin1("name"),
                                      internUtf8(core, *name)->toAtom());
    m_toplevel->setPublicProperty(target, core->internStringLatin1("code"),
                                  core->internStringLatin1(code)->toAtom());
    if (oldValue) m_toplevel->setPublicProperty(target, core->internStringLatin1("oldValue"), *oldValue);
    static_cast<ArrayObject*>(m_changeList.get())->push(&target, 1);
}

// `tracked` means the script had a change of its own that was unsent or unanswered, so the
// server's value overrides it and is reported as "reject". Otherwise it is a "change", with the
// old value if the member existed. The old value has to be read before the new one is stored.
void RemoteSharedObject::applyChange(const RemoteServerEvent& event, bool tracked) {
    ScriptObject* data = m_data.get();
    const Atom key = internUtf8(m_toplevel->core(), event.name)->toAtom();
    if (tracked || data->hasAtomProperty(key)) {
        const Atom oldValue = data->getAtomProperty(key);
        addChangeInfo(&event.name, tracked ? "reject" : "change", &oldValue);
    } else {
        addChangeInfo(&event.name, "change", nullptr);
    }
    data->setAtomProperty(key, event.value);
}

void RemoteSharedObject::applySuccess(const std::string& name) {
    addChangeInfo(&name, "success", nullptr);
    ScriptObject* data = m_data.get();
    const Atom key = internUtf8(m_toplevel->core(), name)->toAtom();
    if (data->getAtomProperty(key) == Quenvar::kUndefinedAtom) data->deleteAtomProperty(key);
}

// The member states go with the data, so changes not yet confirmed are forgotten too.
void RemoteSharedObject::applyClear() {
    resetData();
    addChangeInfo(nullptr, "clear", nullptr);
}

// Removing a member that is not there adds no entry to the change list.
void RemoteSharedObject::applyRemove(const std::string& name) {
    ScriptObject* data = m_data.get();
    const Atom key = internUtf8(m_toplevel->core(), name)->toAtom();
    if (data->hasAtomProperty(key) && data->deleteAtomProperty(key)) addChangeInfo(&name, "delete", nullptr);
}

void RemoteSharedObject::callServerHandler(const RemoteServerEvent& event) {
    if (m_callListener) m_callListener(internUtf8(m_toplevel->core(), event.name), event.arguments);
}

bool RemoteSharedObject::callHandler(const char* name) {
    if (!m_callListener) return false;
    auto* arrays =
        static_cast<Quenvar::ArrayClass*>(m_toplevel->builtinClass(Quenvar::Toplevel::kArrayClass));
    return m_callListener(m_toplevel->core()->internStringLatin1(name), arrays->newArray());
}

// When forced, the listener is called even with an empty list, as after a use success.
void RemoteSharedObject::deliverChangeList(bool forced) {
    auto* changes = static_cast<ArrayObject*>(m_changeList.get());
    if ((forced || changes->getLength() > 0) && m_syncListener) m_syncListener(changes);
}

bool RemoteSharedObject::applyServerMessage(uint32_t version, uint32_t reservedWord, const uint8_t* bytes,
                                            size_t length, bool amf3) {
    auto* arrays =
        static_cast<Quenvar::ArrayClass*>(m_toplevel->builtinClass(Quenvar::Toplevel::kArrayClass));
    // The decoded names and values live only in `kept` while the events are applied: the
    // hold keeps it from the reaper once nothing on the stack names it any more.
    ArrayObject* kept = arrays->newArray();
    const ScriptObjectHold keptHold(kept);
    std::vector<RemoteServerEvent> events;
    if (!decodeEvents(bytes, length, amf3, events, kept)) return false;
    // Taken over only once decoding has succeeded; later messages to the server carry this version
    // and word in their header.
    m_version = version;
    m_reservedWord = reservedWord;
    net::SharedObjectConnection* const connection = m_connection;

    beginChangeList();
    bool syncForced = false, answered = false;
    for (const RemoteServerEvent& event : events) {
        // A listener that closed or reconnected the object ends the message.
        if (m_connection != connection) break;
        if (m_awaitingUseSuccess && event.type != RemoteEvent::UseSuccess) continue;
        const bool wasApplying = std::exchange(m_applyingServerEvents, true);
        switch (event.type) {
            case RemoteEvent::Change: {
                const auto state = m_memberStates.find(event.name);
                const bool tracked = state != m_memberStates.end();
                if (tracked) {
                    if (state->second & kSentUnconfirmed) answered = true;
                    m_memberStates.erase(state);
                }
                applyChange(event, tracked);
                break;
            }
            case RemoteEvent::Success:
                for (const std::string& name : event.names) {
                    const auto state = m_memberStates.find(name);
                    if (state == m_memberStates.end()) continue;
                    // Exactly the sent bit: the confirmed value is still the current one, so the
                    // member needs no more tracking. With the changed bit also set, the script has
                    // written since, and the member goes back to waiting to be sent.
                    if (state->second == kSentUnconfirmed) {
                        m_memberStates.erase(state);
                        applySuccess(name);
                    } else if (state->second == (kSentUnconfirmed | kChangedSinceSent)) {
                        state->second = kChangedSinceSent;
                        m_changed = true;
                    }
                }
                syncForced = event.names.empty();
                answered = true;
                break;
            case RemoteEvent::SendMessage:
                if (!isRefusedRemoteHandler(event.name)) {
                    // Restored before the handler runs, so that what the script changes there is
                    // marked and sent like any other change.
                    m_applyingServerEvents = wasApplying;
                    runAsCallback([&] { callServerHandler(event); });
                }
                break;
            case RemoteEvent::Status:
                m_applyingServerEvents = wasApplying;
                sendStatus(event.name, event.level);
                answered = true;
                break;
            case RemoteEvent::Clear:
                applyClear();
                syncForced = answered = true;
                break;
            case RemoteEvent::Remove: {
                const auto state = m_memberStates.find(event.name);
                if (state != m_memberStates.end()) {
                    if (state->second & kSentUnconfirmed) answered = true;
                    m_memberStates.erase(state);
                }
                applyRemove(event.name);
                break;
            }
            case RemoteEvent::UseSuccess:
                m_awaitingUseSuccess = false;
                syncForced = answered = true;
                break;
            default:
                break;
        }
        m_applyingServerEvents = wasApplying;
    }
    runAsCallback([&] { deliverChangeList(syncForced); });
    m_changeList = nullptr;
    // A listener may have reconnected the object, and the new connection then waits for its own
    // answer; an answer from the old one must not end that wait.
    if (answered && m_connection == connection) m_awaitingAck = false;
    return true;
}

// ----- the registry

RemoteSharedObjectRegistry::RemoteSharedObjectRegistry(Quenvar::Toplevel* toplevel,
                                                       uint32_t defaultSyncInterval, SharedObjectStore* store)
    : m_toplevel(toplevel), m_defaultSyncInterval(defaultSyncInterval), m_store(store) {}

// The guard, when there is one, decides whether the objects may still be flushed at this point.
RemoteSharedObjectRegistry::~RemoteSharedObjectRegistry() {
    if (!m_closeGuard || m_closeGuard()) flushAll();
}

void RemoteSharedObjectRegistry::closeAll() {
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects) object->closeNow();
}

void RemoteSharedObjectRegistry::flushAll(bool raiseScriptErrors) {
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects) object->flush(raiseScriptErrors);
}

RemoteSharedObject* RemoteSharedObjectRegistry::getRemote(const RemoteSharedObjectRequest& request,
                                                          uint32_t encoding) {
    return getRemote(request, [&](std::string name, std::string remoteUrl, std::string key, uint16_t flags) {
        return std::make_unique<RemoteSharedObject>(m_toplevel, std::move(name), std::move(remoteUrl),
                                                    std::move(key), flags, encoding, m_defaultSyncInterval);
    });
}

// The request's URI, key and flags; false when it is refused.
bool RemoteSharedObjectRegistry::resolve(const RemoteSharedObjectRequest& request, Resolved& resolved) const {
    const std::string uri = lastMediaServerUrl(request.uri);
    if (request.name.empty() || !isValidRemoteUrl(uri, request.movieUrl)) return false;
    if (request.secure && !request.rootIsSecure) return false;
    const net::UrlResolution movie(request.movieUrl);
    SharedObjectRequest& pathRequest = resolved.pathRequest;
    pathRequest.movieUrl = request.movieUrl;
    pathRequest.applicationContent = request.applicationContent;
    pathRequest.storageDomain = request.storageDomain;
    pathRequest.name = request.name;
    pathRequest.secure = request.secure;
    pathRequest.remote = true;
    pathRequest.remotePath = net::UrlResolution(uri, &movie).path();
    pathRequest.hasLocalPath = request.hasLocalPath;
    pathRequest.localPath = request.localPath;
    SharedObjectPaths paths;
    // Only the key is wanted here. The paths of the local file come from the store, in
    // `getRemote`.
    if (!computeSharedObjectPaths(pathRequest, {}, {}, paths)) return false;
    resolved.uri = uri;
    resolved.key = paths.key;
    resolved.flags = (request.hasLocalPath ? kKeptInLocalFile : 0) |
                     (request.serverPersistent ? kServerPersistent : 0) |
                     (request.secure ? kSecureObject : 0);
    return true;
}

// The URI must match exactly, while the key ignores ASCII case. Local persistence is masked out of
// the comparison, so a request that differs in that alone gets the live object, preceded by an
// error status.
RemoteSharedObject* RemoteSharedObjectRegistry::findResolved(const Resolved& resolved) {
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects) {
        if (!equalsIgnoringAsciiCase(object->key(), resolved.key) || object->remoteUrl() != resolved.uri ||
            (object->flags() & ~kKeptInLocalFile) != (resolved.flags & ~kKeptInLocalFile))
            continue;
        // One object per key: asked for with the other local persistence, it says so.
        if ((object->flags() ^ resolved.flags) & kKeptInLocalFile)
            object->sendStatus(kBadPersistenceStatus, kErrorLevel);
        return object.get();
    }
    return nullptr;
}

RemoteSharedObject* RemoteSharedObjectRegistry::find(const RemoteSharedObjectRequest& request) {
    reapOrphans();
    Resolved resolved;
    return resolve(request, resolved) ? findResolved(resolved) : nullptr;
}

RemoteSharedObject* RemoteSharedObjectRegistry::getRemote(const RemoteSharedObjectRequest& request,
                                                          const Maker& make) {
    // Orphans go first, so the search below cannot return an object that is due to be closed.
    reapOrphans();
    Resolved resolved;
    if (!resolve(request, resolved)) return nullptr;
    if (RemoteSharedObject* live = findResolved(resolved)) return live;
    SharedObjectPaths files;
    // Asked before the object is made, so a refusal leaves nothing in the list.
    if (request.hasLocalPath && (!m_store || !m_store->filePaths(resolved.pathRequest, files)))
        return nullptr;
    std::string name = request.name;
    // Drops one leading slash, so "/chat" becomes "chat". Indexing is valid because `resolve` has
    // refused an empty name.
    if (name[0] == '/') name.erase(0, 1);
    std::unique_ptr<RemoteSharedObject> made =
        make(std::move(name), resolved.uri, resolved.key, resolved.flags);
    if (!made) return nullptr;
    made->setCloseGuard(m_closeGuard);
    // The data must exist before `openLocalCopy`, since loading may find no usable file and leave
    // it as it is.
    made->resetData();
    m_objects.push_back(std::move(made));
    RemoteSharedObject* object = m_objects.back().get();
    if (m_store) object->openLocalCopy(m_store->files(), std::move(files));
    return object;
}

void RemoteSharedObjectRegistry::onSharedObjectMessage(net::SharedObjectMessageType type,
                                                       const uint8_t* bytes, size_t length,
                                                       net::SharedObjectConnection& connection) {
    const bool amf3 = type == net::kSharedObjectAmf3Message;
    if (amf3) {
        if (length < 1 || bytes[0] != 0 || connection.objectEncoding() < net::kFirstAmf3ObjectEncoding)
            return;
        ++bytes;
        --length;
    }
    if (length < 2) return;
    const size_t nameLength = size_t(bytes[0]) << 8 | bytes[1];
    // Room for the name and the three 32-bit words: a four-byte name needs at least 2 + 4 + 12 =
    // 18 bytes. The subtraction cannot wrap because shorter messages were turned away just above.
    if (length - 2 < nameLength + 12) return;
    const std::string_view name(reinterpret_cast<const char*>(bytes + 2), nameLength);
    const uint8_t* header = bytes + 2 + nameLength;
    const uint32_t version = readBigEndian32(header);
    const uint32_t flags = readBigEndian32(header + 4) & kMessageFlagMask;
    const uint32_t reservedWord = readBigEndian32(header + 8);
    const size_t eventsAt = 2 + nameLength + 12;
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects) {
        if (!object->isBoundTo(connection) || !equalsIgnoringAsciiCase(object->name(), name) ||
            (object->flags() & kMessageFlagMask) != flags)
            continue;
        object->applyServerMessage(version, reservedWord, bytes + eventsAt, length - eventsAt, amf3);
        return;
    }
}

bool RemoteSharedObjectRegistry::holds(const RemoteSharedObject* object) const {
    for (const auto& held : m_objects)
        if (held.get() == object) return true;
    return false;
}

// Breaks the binding without a release event, unlike `closeAll`.
void RemoteSharedObjectRegistry::detachConnection(net::SharedObjectConnection& connection) {
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects)
        if (object->isBoundTo(connection)) object->detachFromConnection();
}

// Each orphan is closed before it is erased, so its data is flushed and its release sent if it is
// still bound. The walk covers the erasing too: closing can reach other code, and a
// `releaseUnreached` from there must leave the list alone.
void RemoteSharedObjectRegistry::reapOrphans() {
    ObjectListWalk walk(m_walks);
    std::erase_if(m_objects, [](const std::unique_ptr<RemoteSharedObject>& object) {
        if (!object->isOrphaned()) return false;
        object->closeNow();
        return true;
    });
}

// Does nothing during a walk, because erasing from the list would invalidate the loop's iterators.
// The orphans remain for the next `tick`.
void RemoteSharedObjectRegistry::releaseUnreached() {
    if (m_walks == 0) reapOrphans();
}

void RemoteSharedObjectRegistry::tick() {
    reapOrphans();
    ObjectListWalk walk(m_walks);
    for (const auto& object : m_objects) {
        // A deferred close is carried out first; once detached, the object has no connection and
        // the following `sendChanges` returns at once.
        if (object->isClosePending()) object->closeNow();
        object->sendChanges(false);
    }
}

}  // namespace storage
