#pragma once
// The native half of a SharedObject: the script face of one object of the player's
// shared-object store (storage/sharedobject/SharedObject.h). The store holds its face
// weakly, so `getLocal` answers this same object while it lives; the sweep that frees it
// has the store flush and drop the object first, and the next `getLocal` reads the file
// anew.
//
// hasLiveObject: a face is bound to its store object for its whole life and reaches it
// only while the player's store still lists it; a face made by `new`, or one whose
// player closed its store, has none, and every native but `objectEncoding` then raises
// Error 2159.
//
// `flush` answers "flushed" only once the file is whole on the device (or there was
// nothing to write); otherwise it raises Error 2130 and the object stays dirty. No flush
// is ever pending, and none sends a status event. `clear` empties "data" and deletes the
// file.
//
// `flush`, `close`, `clear`, `size` and `fps` reach the object as the legacy movies' do:
// through the legacy class's native handler (2106) on the peer, by the ids 2, 3, 6, 4 and
// 5; `connect` and `send` act on the object themselves, since their connection and values
// are the script VM's.
//
// A remote face (`bindRemote`) shows an object of the player's remote registry
// (storage/sharedobject/RemoteSharedObject.h): `data`, `setProperty`, `setDirty` and `close`
// act on it, `connect`, `send` and `fps` are its own; its status reaches the listeners as
// "netStatus", the server's changes as a SyncEvent "sync", and the server's sends call the
// functions of `client`. `flush` of a remote face writes its local copy (Error 2130 when it
// keeps none or the write fails), `clear` calls the object's "close" handler (the
// function `close` of `client`: the object's own unless a client gives another, none when
// the client has no `close`) and empties the object and its copy, `size` is the byte
// length of its copy's image.
//
// The peer: the legacy face that `getLocal` and `getRemote` open the object through (the
// legacy class's 302 and 303 take it over as the object's face of kind 19); held here, so
// it lives as long as this object.
//
// Status events of the store object (`dispatchStatus`) reach the listeners as a
// NetStatusEvent "netStatus" whose info object has "code", "level" and, when given,
// "description" and "details"; they are sent on the main thread, from the call that
// raised them, in the order raised.

#include <cstdint>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/core/Atom.h"

namespace avm1 {
class ScriptObject;
struct ScriptAtom;
}  // namespace avm1

namespace storage {
class RemoteSharedObject;
}

namespace Quenvar {

class String;

class SharedObjectObject : public EventDispatcherObject, public storage::SharedObjectStatusListener {
public:
    SharedObjectObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    avm1::ScriptObject* peer() const { return m_peer.get(); }
    void setPeer(avm1::ScriptObject* face);

    void bind(storage::SharedObject* object);
    // A remote object of the player's registry; `movieUrl` is the requesting movie's, the
    // base its URLs resolve against when it connects.
    void bindRemote(storage::RemoteSharedObject* object, std::string movieUrl);
    bool hasLiveObject() const { return liveObject() != nullptr; }
    // Bound to a local or a remote object, live or not.
    bool isBound() const { return m_object || m_remote; }
    // The store object behind the face, null when it has none.
    storage::SharedObject* storedObject() const { return liveObject(); }
    void dispatchStatus(const storage::SharedObjectStatus& status) override;

    // ----- natives
    Atom get_data();
    String* flush(int32_t minDiskSpace);
    void clear();
    void close();
    uint32_t get_size();
    void setDirty(String* propertyName);
    void setProperty(String* propertyName, Atom value);
    uint32_t get_objectEncoding();
    // Remote objects: Error 2139 when the object is not remote, the connection has never
    // been connected, or its URL's path is not the object's ("SharedObject.UriMismatch").
    void connect(ScriptObject* connection, String* params);
    // The first argument names the handler the server calls on every client.
    void send(const Atom* arguments, uint32_t count);
    void set_fps(double updatesPerSecond);
    // The object the server's sends call; the object itself when none is set.
    Atom get_client();
    // TypeError 2004 for null; the object itself clears it.
    void set_client(Atom object);

private:
    // One of the legacy class's instance methods on the peer (SharedObjectObject.cpp).
    avm1::ScriptAtom invokeOnPeer(uint32_t method, const double* argument = nullptr);
    storage::RemoteSharedObject* remoteObject() const;
    storage::RemoteSharedObject& validRemoteObject();
    void dispatchRemoteSync(ScriptObject* changes);
    // Whether the client had a function of that name, which ran.
    bool callClient(String* handler, ScriptObject* arguments);

    storage::SharedObject* liveObject() const;
    // The live object, else Error 2159.
    storage::SharedObject& validObject();
    // The live local or remote object is there, else Error 2159.
    void requireLiveObject();

    storage::SharedObject* m_object = nullptr;
    storage::RemoteSharedObject* m_remote = nullptr;
    std::string m_movieUrl;
    Zunder::RCMember<ScriptObject> m_client;
    Zunder::RCMember<ScriptObject> m_connection;
    Zunder::RCMember<avm1::ScriptObject> m_peer;
    // gcTrace names m_client, m_connection and m_peer.
};

}  // namespace Quenvar
