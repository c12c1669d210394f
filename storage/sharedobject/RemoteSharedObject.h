#pragma once
// A remote shared object: named "data" that a media server keeps and distributes to
// every client connected to it. The local copy is "data"; the script's changes go to
// the server as shared-object messages over the object's connection
// (net/SharedObjectConnection.h), and the server's messages are applied to "data".
//
// The message: for the AMF3 type a lead byte 0; the name (16-bit length), the version,
// the flags and the reserved word (32 bits each, big-endian); then events to the end,
// each a type byte, a 32-bit data length and the data. The names of the success, status
// and remove events have a 16-bit length; named values, removal names and the values of
// a send are in the message's encoding, with one coder per event, so that no reference
// reaches into another event.
//
// Member states: the change tracker keeps a state for each member name the script
// changed (setProperty, setDirty): kChangedSinceSent, changed since it was last sent;
// kSentUnconfirmed, sent and not yet confirmed by the server. A name without an entry is
// kConfirmed. A member the script removed keeps its entry, so its removal is sent and
// confirmed as a change is.
//
// The handshake: `connect` sends the use event; the object is then awaitingUseSuccess and
// skips every other event of the server until its use-success event. It is awaitingAck
// from each message of changes it sends until an event of the server answers it, and
// sends no changes meanwhile, so one batch at most is in flight. Confirmed changes, a
// conflict (the server's change of a member with a state: "reject") and the server's
// clears and removals reach the sync listener as one Array of change infos per message.
//
// A message's bytes are trusted for nothing: every length must fit in what remains of
// its event and message, values decode under the coders' limits, and a message any part
// of which fails to decode is refused whole, changing nothing.
//
// boundConnection: the connection is live while the object holds it; a connection calls
// `RemoteSharedObjectRegistry::detachConnection` before it closes or goes. Unconfirmed
// changes become changed again when the object is detached, so a reconnect sends them.
//
// Status codes ("SharedObject.UriMismatch", the server's status events) reach the script
// through the status listener, the server's sends through the call listener, and the
// change infos through the sync listener: C++ callbacks that the script events hook.
// An error-level status that no listener takes goes to the connection.
//
// The local copy: an object asked for with a local path as its persistence keeps "data"
// in a file too ("<name>.sor", ".ssr" when secure, in a folder of the local path and the
// server's URL path), each property followed by its member state, so that changes not yet
// confirmed go to the server after a restart. The copy is read when the object is made,
// before any connect, and written by `flush`, by a close and when the player closes; it
// is written as local objects' files are (storage/sharedobject/SharedObject.h): the old
// file stays whole until the new one is. `flush` of an object without a local copy fails;
// `size` is the byte length of the copy's image either way, 0 without properties.
//
// The data model: this class keeps the protocol (the handshake, the member states, the
// change interval, the framing of messages and events) and, by default, "data" as an
// object of the script VM. The legacy runtime's remote objects
// (avm1/natives/LegacyRemoteSharedObject.h) keep "data" in its object model instead and
// override the data hooks: how a change request and a server's values are coded, and
// how each server event reaches "data" and the change list.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "net/SharedObjectConnection.h"
#include "storage/sharedobject/SharedObjectHandle.h"
#include "storage/sharedobject/SharedObjectPaths.h"
#include "vm/core/Atom.h"

namespace Quenvar {
class ArrayObject;
class ScriptObject;
class String;
class Toplevel;
}  // namespace Quenvar

namespace coreplayer {
class FileManager;
}

namespace net {
class ByteSpanInput;
class ByteVectorOutput;
}  // namespace net

namespace storage {

class SharedObject;
class SharedObjectStore;
struct SharedObjectPaths;
enum class FlushResult;

enum class RemoteEvent : uint8_t {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

enum MemberState : uint8_t {
    kConfirmed = 0,
    kChangedSinceSent = 1,
    kSentUnconfirmed = 2,
};

inline constexpr char kUriMismatchStatus[] = "SharedObject.UriMismatch";
inline constexpr char kBadPersistenceStatus[] = "SharedObject.BadPersistence";
inline constexpr char kFailedStatus[] = "SharedObject.Failed";
inline constexpr char kErrorLevel[] = "error";

// At most this many values (the handler name first) of a server's send are decoded.
constexpr uint32_t kMostRemoteCallValues = 64;
// A change interval that never comes: changes go only when forced.
constexpr uint32_t kInfiniteSyncInterval = UINT32_MAX;

// The last "rtmp", "rtmps" or "rtmpt" URL inside a text, up to its '?'; the whole text
// when there is none.
std::string lastMediaServerUrl(std::string_view text);
// Non-empty, absolute after resolution against the movie's URL, of a media-server
// scheme, and with a path whose part after its first character is a valid name.
bool isValidRemoteUrl(const std::string& url, const std::string& movieUrl);
// The names a server's send may not call on a shared object.
bool isRefusedRemoteHandler(std::string_view name);
// An event's type byte and a 32-bit length, which `endRemoteEvent` patches once the
// event's data is written.
size_t beginRemoteEvent(net::ByteVectorOutput& output, RemoteEvent type);
void endRemoteEvent(net::ByteVectorOutput& output, size_t lengthAt);

// One event of a server's message, decoded before any is applied. The names of success,
// status and remove events are the format's; a change's named value and a send's values
// are the data model's to decode. `data` and `length` are the event's bytes, valid while
// the message is applied.
struct RemoteServerEvent {
    RemoteEvent type = RemoteEvent::Use;
    std::string name, level;
    std::vector<std::string> names;
    const uint8_t* data = nullptr;
    size_t length = 0;
    // The script VM's decoded values, kept alive by the message's decode.
    Quenvar::Atom value = Quenvar::kUndefinedAtom;
    Quenvar::ArrayObject* arguments = nullptr;
};

class RemoteSharedObject : public Zunder::GCRoot, public SharedObjectHandle {
public:
    using StatusListener = std::function<void(const std::string& code, const std::string& level)>;
    using SyncListener = std::function<void(Quenvar::ArrayObject* changes)>;
    // Answers whether a handler of that name ran.
    using CallListener = std::function<bool(Quenvar::String* handler, Quenvar::ArrayObject* arguments)>;

    // `encoding` is the owner's object encoding; `flags` are SharedObjectFlag bits.
    RemoteSharedObject(Quenvar::Toplevel* toplevel, std::string name, std::string remoteUrl, std::string key,
                       uint16_t flags, uint32_t encoding, uint32_t defaultSyncInterval);
    ~RemoteSharedObject() override;
    RemoteSharedObject* asRemote() override { return this; }
    RemoteSharedObject(const RemoteSharedObject&) = delete;
    RemoteSharedObject& operator=(const RemoteSharedObject&) = delete;

    const std::string& name() const { return m_name; }
    const std::string& remoteUrl() const { return m_remoteUrl; }
    const std::string& key() const { return m_key; }
    uint16_t flags() const { return m_flags; }
    uint32_t encoding() const { return m_encoding; }
    uint32_t version() const { return m_version; }
    uint32_t syncInterval() const { return m_syncInterval; }
    Quenvar::ScriptObject* data() const { return m_data.get(); }
    net::SharedObjectConnection* connection() const { return m_connection; }
    bool isBoundTo(const net::SharedObjectConnection& connection) const {
        return m_connection == &connection;
    }
    bool isAwaitingAck() const { return m_awaitingAck; }
    bool isAwaitingUseSuccess() const { return m_awaitingUseSuccess; }
    bool hasUnsentChanges() const { return m_changed; }
    bool isClosePending() const { return m_closePending; }
    MemberState memberState(const std::string& name) const;

    // The script object that shows the object, held weakly; while the object is bound to a
    // connection it is kept alive, so the server's changes still reach its listeners.
    // Once it has been collected the object is orphaned: the registry closes and deletes
    // it at the player's release (before the sweep that frees the face, after the reap
    // that did), else at its next request or tick. The legacy runtime's objects hold their faces the
    // same way (LegacyRemoteSharedObject.h).
    Quenvar::ScriptObject* face() const { return m_face.get(); }
    void setFace(Quenvar::ScriptObject* face) {
        m_face = face;
        m_hadFace = true;
    }
    virtual bool isOrphaned() const {
        return m_hadFace && (m_face.isGone() || bridgeFaceIsGone()) && !m_connection;
    }

    void setStatusListener(StatusListener listener) { m_statusListener = std::move(listener); }
    void setSyncListener(SyncListener listener) { m_syncListener = std::move(listener); }
    void setCallListener(CallListener listener) { m_callListener = std::move(listener); }

    // Closes the object first; false when the connection's URL path differs from the
    // object's remote URL's (ASCII case-insensitively), which reports
    // "SharedObject.UriMismatch". `parameters`, when given, follow the name after '?'.
    bool connect(net::SharedObjectConnection& connection, const std::string& movieUrl,
                 const std::string* parameters = nullptr);
    // One send-message event: the handler name, then the arguments; nothing without a
    // connection or once a close is pending.
    void send(Quenvar::String* handler, const Quenvar::Atom* arguments, uint32_t count);
    // Negative: the default interval; 0: changes go only when forced; else 1000 / fps ms.
    // Then the changes are sent.
    void setFps(double fps);
    // Unless forced, only once the change interval has passed since the last send.
    void sendChanges(bool force);
    // The script's changes of "data": the name becomes changed (setProperty only when the
    // value differs by abstract equality). A member without a value is sent as a removal
    // and leaves "data" once the server confirms it.
    void setProperty(Quenvar::String* name, Quenvar::Atom value);
    void setDirty(Quenvar::String* name);
    // A member of "data" the script changed, by name; ignored while the server's events are
    // applied, which change "data" without being the script's changes.
    void noteScriptChange(const std::string& name);
    // Inside a listener only marks the close pending (the registry's tick closes it).
    void close();
    // Writes the local copy, sends the changes and the release, then detaches; nothing
    // when the close guard refuses (SharedObjectHandle.h).
    void closeNow();
    void detachFromConnection();
    // The status listener, else for an error level while connected the connection's
    // unhandled-status path.
    virtual void sendStatus(const std::string& code, const std::string& level);

    // The server's message after its header: false (nothing changed) when any event fails
    // to decode.
    bool applyServerMessage(uint32_t version, uint32_t reservedWord, const uint8_t* events, size_t length,
                            bool amf3);

    // Makes the image writer; with kKeptInLocalFile it reads the file at `paths`.
    virtual void openLocalCopy(coreplayer::FileManager& files, SharedObjectPaths paths);
    bool keepsLocalCopy() const;
    // Writes the local copy; NotWritten without one or when the write fails.
    // `raiseScriptErrors` as SharedObject::flush.
    FlushResult flush(bool raiseScriptErrors = false);
    // Empty "data" and version, the local copy deleted. First the script object's "close"
    // handler runs (`callHandler`), which closes the object unless the script gave
    // another handler or none.
    void clear();
    uint32_t size();

    // "data" a new empty object, its member states gone.
    virtual void resetData();

protected:
    Quenvar::Toplevel* toplevel() const { return m_toplevel; }
    void clearMemberStates() { m_memberStates.clear(); }
    // The states a local copy kept: each member saved unconfirmed is changed again.
    void restoreMemberStates(std::map<std::string, uint8_t> states);
    // The local copy of a subclass's data; with kKeptInLocalFile it is read at once.
    void adoptLocalCopy(std::unique_ptr<SharedObject> copy);
    bool usesAmf3Messages() const;
    // While bound to a connection the face is held strongly, and let go once detached.
    virtual void holdFaceWhileBound(bool held);
    bool isInCallback() const { return m_inCallback; }
    // Runs `call` as a handler of the object: a close meanwhile only becomes pending.
    // A script error that ends the handler leaves the flag as it was, too.
    template <class Call>
    void runAsCallback(Call&& call) {
        struct Restore {
            bool& flag;
            const bool was;
            ~Restore() { flag = was; }
        } restore{m_inCallback, m_inCallback};
        m_inCallback = true;
        call();
    }
    // One send-message event whose values `writeValues` codes (raising a script error when
    // it cannot); nothing without a connection or once a close is pending.
    void sendValues(const std::function<void(net::ByteVectorOutput& output)>& writeValues);

    // ----- the data model (the script VM's unless overridden)
    // A change's named value or a send's values from the event's input; raises a script
    // error when they do not decode. `kept` keeps decoded script VM values alive.
    virtual void decodeValues(RemoteServerEvent& event, net::ByteSpanInput& input, bool amf3,
                              Quenvar::ArrayObject* kept);
    // The request for one changed member: a removal when it has no value. False when the
    // member is not sent (a function); raises a script error when it cannot be coded.
    virtual bool writeChangeRequest(net::ByteVectorOutput& output, const std::string& name);
    // The change list of one message: begun, filled by the events, then delivered.
    virtual void beginChangeList();
    // A server's change: an info "reject" (the member had a state) or "change", with the
    // old value when the member existed; then the value is stored.
    virtual void applyChange(const RemoteServerEvent& event, bool tracked);
    // A sent member confirmed: an info "success"; a removed member leaves "data".
    virtual void applySuccess(const std::string& name);
    virtual void applyClear();
    virtual void applyRemove(const std::string& name);
    virtual void callServerHandler(const RemoteServerEvent& event);
    // The script object's handler of that name, called without arguments: the script VM's
    // through the call listener (the client's function), the legacy runtime's on its face.
    // Answers whether one ran.
    virtual bool callHandler(const char* name);
    // The change list goes to the sync handler when forced or not empty.
    virtual void deliverChangeList(bool forced);

private:
    friend class RemoteLocalCopy;
    std::vector<uint8_t> messageHeader(const std::string& name) const;
    void sendMessage(std::vector<uint8_t> body);
    bool decodeEvents(const uint8_t* bytes, size_t length, bool amf3, std::vector<RemoteServerEvent>& events,
                      Quenvar::ArrayObject* kept);
    void markChanged(const std::string& name);
    void addChangeInfo(const std::string* name, const char* code, const Quenvar::Atom* oldValue);

    Quenvar::Toplevel* const m_toplevel;
    const std::string m_name, m_remoteUrl, m_key;
    const uint16_t m_flags;
    const uint32_t m_encoding;
    const uint32_t m_defaultSyncInterval;
    uint32_t m_version = 0;
    uint32_t m_reservedWord = 0;
    uint32_t m_lastSyncTime = 0;
    uint32_t m_syncInterval;
    net::SharedObjectConnection* m_connection = nullptr;
    bool m_awaitingAck = false;
    bool m_awaitingUseSuccess = false;
    bool m_changed = false;
    bool m_inCallback = false;
    bool m_closePending = false;
    bool m_applyingServerEvents = false;
    std::map<std::string, uint8_t> m_memberStates;
    Zunder::RCMember<Quenvar::ScriptObject> m_data;
    FaceReference<Quenvar::ScriptObject> m_face;
    bool m_hadFace = false;
    Zunder::RCMember<Quenvar::ScriptObject> m_boundFace;
    Zunder::RCMember<Quenvar::ScriptObject> m_changeList;
    StatusListener m_statusListener;
    SyncListener m_syncListener;
    CallListener m_callListener;
    std::unique_ptr<SharedObject> m_localCopy;
};

struct RemoteSharedObjectRequest {
    std::string movieUrl;
    bool applicationContent = false;
    // As a local object's request has it (SharedObjectRequest::storageDomain).
    std::string storageDomain;
    std::string name;
    // Before the cut to its last media-server URL.
    std::string uri;
    // True: the server keeps the object between its clients' sessions.
    bool serverPersistent = false;
    bool secure = false;
    // The root content was loaded over "https:", which a secure object needs.
    bool rootIsSecure = false;
    // A string persistence: the local path of the object's local copy.
    bool hasLocalPath = false;
    std::string localPath;
};

// The live remote objects of one player, found by key, remote URL and the server
// persistence and secure flags.
class RemoteSharedObjectRegistry {
public:
    // `store` gives the local copies their roots; without it no local copy is made.
    explicit RemoteSharedObjectRegistry(Quenvar::Toplevel* toplevel, uint32_t defaultSyncInterval = 0,
                                        SharedObjectStore* store = nullptr);
    ~RemoteSharedObjectRegistry();
    RemoteSharedObjectRegistry(const RemoteSharedObjectRegistry&) = delete;
    RemoteSharedObjectRegistry& operator=(const RemoteSharedObjectRegistry&) = delete;

    // The live object for the request, else a new one; null when the request is refused
    // (a bad name or remote URL, a secure object without secure root content). A live
    // object asked for with a local copy it lacks, or without the one it keeps, reports
    // "SharedObject.BadPersistence" and is answered as it is.
    RemoteSharedObject* getRemote(const RemoteSharedObjectRequest& request, uint32_t encoding = 3);
    // Makes an object of one runtime for the name, remote URL, key and flags it is given.
    using Maker = std::function<std::unique_ptr<RemoteSharedObject>(std::string name, std::string remoteUrl,
                                                                    std::string key, uint16_t flags)>;
    // As above, a new object made by `make`; a live object is answered whichever runtime
    // made it.
    RemoteSharedObject* getRemote(const RemoteSharedObjectRequest& request, const Maker& make);
    // The live object for the request, null when there is none or the request is refused;
    // reports "SharedObject.BadPersistence" as `getRemote` does.
    RemoteSharedObject* find(const RemoteSharedObjectRequest& request);
    // Given to every object the registry makes (SharedObjectHandle.h).
    void setCloseGuard(SharedObjectCloseGuard guard) { m_closeGuard = std::move(guard); }
    // Closes every object (`closeNow`): the player's close.
    void closeAll();
    uint32_t defaultSyncInterval() const { return m_defaultSyncInterval; }
    Quenvar::Toplevel* toplevel() const { return m_toplevel; }
    // Entry for every shared-object message a connection receives. Messages for no object
    // bound to the connection, with a bad lead byte or an AMF3 message on an AMF0
    // connection, short or failing to decode are dropped.
    void onSharedObjectMessage(net::SharedObjectMessageType type, const uint8_t* bytes, size_t length,
                               net::SharedObjectConnection& connection);
    void detachConnection(net::SharedObjectConnection& connection);
    // Once a frame: orphaned objects closed and deleted, pending closes, then each
    // object's changes when its interval passed.
    void tick();
    // Closes and deletes the objects whose face was collected.
    void reapOrphans();
    // The player's release before each sweep and after each reap: closes (its local copy
    // written, a release sent) and deletes each object that is not connected and whose
    // face or script object dies in the sweep or was freed, unless a walk of the list is
    // under way.
    void releaseUnreached();
    // Writes every local copy; the player calls it at its close, with
    // `raiseScriptErrors` (SharedObjectStore::flushAll).
    void flushAll(bool raiseScriptErrors = false);
    size_t liveObjectCount() const { return m_objects.size(); }
    bool holds(const RemoteSharedObject* object) const;

private:
    struct Resolved {
        SharedObjectRequest pathRequest;
        std::string uri, key;
        uint16_t flags = 0;
    };
    bool resolve(const RemoteSharedObjectRequest& request, Resolved& resolved) const;
    RemoteSharedObject* findResolved(const Resolved& resolved);

    Quenvar::Toplevel* const m_toplevel;
    const uint32_t m_defaultSyncInterval;
    SharedObjectStore* const m_store;
    SharedObjectCloseGuard m_closeGuard;
    std::vector<std::unique_ptr<RemoteSharedObject>> m_objects;
    int m_walks = 0;
};

}  // namespace storage
