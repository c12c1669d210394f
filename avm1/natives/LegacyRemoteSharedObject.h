#pragma once
// A remote shared object of the legacy runtime: the synchronisation of
// storage/sharedobject/RemoteSharedObject.h over legacy data. Its face is the legacy
// object a script holds (kind kSharedObjectFaceKind, this object's handle as its native
// data), whose "data" member (not deletable, read-only to scripts) holds the data object
// (kind kSharedObjectDataKind). The change tracking of avm1/core/SharedObjectData.h tells
// this object the name of every data member a script writes or deletes; the member
// states stay with the synchronisation core.
//
// Values travel in AMF0 (the legacy runtime's messages are always type 19), each event
// with a reader or writer of its own. A server's message is decoded whole before any
// event is applied, and each change or send is decoded again from its bytes when it is
// applied, so no decoded legacy value waits unreferenced between the two.
//
// The server's events reach the script as the face's methods: "onSync" with an Array of
// change infos (Objects with "code" and, but for a clear, "name"; "oldValue" for a
// change of a member that existed), "onStatus" with an info Object of "code" and
// "level", and a send as the method it names with its arguments. An error status that
// no "onStatus" takes goes to the connection.
//
// The face is held weakly but while the object is bound to a connection: once it has
// been collected (and the object is not connected) the registry closes the object (its
// local copy written) and deletes it. An object that goes first detaches its face
// (native data and kind cleared).
//
// The local copy (a persistence given as a local path) is the ".sor" file of remote
// objects: the data's members in AMF0 after the object's version, each followed by its
// member state, written when its image differs from the last one written. Reading it
// installs new data only once the whole image has decoded; members saved unconfirmed are
// changed again, so they go to the server at the next connect.

#include <cstdint>
#include <string>

#include "base/legacy/ScriptAtom.h"
#include "base/memory/GCMember.h"
#include "storage/sharedobject/RemoteSharedObject.h"

namespace avm1 {

class ScriptMember;
class ScriptObject;
class ScriptRuntime;

class LegacyRemoteSharedObject final : public storage::RemoteSharedObject {
public:
    LegacyRemoteSharedObject(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel, std::string name,
                             std::string remoteUrl, std::string key, uint16_t flags,
                             uint32_t defaultSyncInterval, ScriptObject* face);
    ~LegacyRemoteSharedObject() override;

    ScriptObject* legacyFace() const { return m_face.get(); }
    bool isOrphaned() const override { return m_face.isGone() && !connection(); }
    ScriptObject* legacyData() const { return m_data.get(); }

    // One send-message event: the handler name, then the arguments.
    void sendLegacy(const ScriptAtom* values, uint32_t count);
    void resetData() override;
    void sendStatus(const std::string& code, const std::string& level) override;
    void openLocalCopy(coreplayer::FileManager& files, storage::SharedObjectPaths paths) override;
    // "data" becomes `data`, linked to the face; the old data is plain again.
    void installData(ScriptObject* data);

protected:
    void decodeValues(storage::RemoteServerEvent& event, net::ByteSpanInput& input, bool amf3,
                      Quenvar::ArrayObject* kept) override;
    bool writeChangeRequest(net::ByteVectorOutput& output, const std::string& name) override;
    void beginChangeList() override;
    void applyChange(const storage::RemoteServerEvent& event, bool tracked) override;
    void applySuccess(const std::string& name) override;
    void applyClear() override;
    void applyRemove(const std::string& name) override;
    void callServerHandler(const storage::RemoteServerEvent& event) override;
    bool callHandler(const char* name) override { return callFaceMethod(name, nullptr, 0); }
    void deliverChangeList(bool forced) override;
    void holdFaceWhileBound(bool held) override { m_boundFace = held ? m_face.get() : nullptr; }

private:
    friend class LegacyRemoteLocalCopy;
    ScriptMember* findDataMember(const std::string& name) const;
    ScriptAtom text(const std::string& value) const;
    void addChangeInfo(const std::string* name, const char* code, const ScriptAtom* oldValue);
    // Calls the face's method with the arguments on the stack; whether a method ran.
    bool callFaceMethod(const char* method, const ScriptAtom* arguments, uint32_t count);

    ScriptRuntime* const m_runtime;
    storage::FaceReference<ScriptObject> m_face;
    Zunder::RCMember<ScriptObject> m_boundFace;
    Zunder::RCMember<ScriptObject> m_data;
    Zunder::RCMember<ScriptObject> m_changeList;
    uint32_t m_changeCount = 0;
};

}  // namespace avm1
