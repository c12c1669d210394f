#pragma once
// A shared object of the legacy runtime: its face is the legacy object a script holds
// (kind kSharedObjectFaceKind, this object as its native data), whose "data" member (not
// deletable, read-only to scripts) holds the data object (kind kSharedObjectDataKind).
// The file keeps the data's members in AMF0 after the object's version, with the data
// object itself as reference 0; change tracking (avm1/core/SharedObjectData.h) marks
// the object dirty, and a flush writes only then.
//
// The face is held weakly: once it has been collected the store flushes the data (held
// here for that) and deletes the object. An object that goes first detaches its face
// (native data and kind cleared), so the natives find no object behind it.

#include <cstdint>
#include <string>

#include "base/memory/GCMember.h"
#include "storage/sharedobject/SharedObject.h"

namespace avm1 {

class ScriptObject;
class ScriptRuntime;

class LegacySharedObject final : public storage::SharedObject {
public:
    LegacySharedObject(ScriptRuntime* runtime, Quenvar::Toplevel* toplevel, coreplayer::FileManager& files,
                       std::string name, storage::SharedObjectPaths paths, uint16_t flags,
                       ScriptObject* face);
    ~LegacySharedObject() override;

    storage::SharedObjectRuntime runtime() const override { return storage::SharedObjectRuntime::Legacy; }
    bool isOrphaned() const override { return m_face.isGone(); }
    ScriptObject* legacyFace() const { return m_face.get(); }
    ScriptObject* legacyData() const { return m_data.get(); }
    uint32_t version() const { return m_version; }

    void resetData() override;
    // "onStatus" of the face gets an info object with the status.
    void sendStatus(const storage::SharedObjectStatus& status) override;
    // The object whose "onStatus" hears a creation failure.
    static void reportCreationFailed(ScriptRuntime* runtime);
    // Calls the receiver's "onStatus" with an info object of the status ("code", "level",
    // and "description" and "details" when given), running the actions it queued.
    static void callStatusHandler(ScriptRuntime* runtime, ScriptObject* receiver,
                                  const storage::SharedObjectStatus& status);

protected:
    uint32_t dataWord() const override { return m_version; }
    bool writeData(net::ByteVectorOutput& output) override;
    bool readData(net::ByteSpanInput& input) override;
    bool usesImageCache() const override { return false; }

private:
    void installData(ScriptObject* data);

    ScriptRuntime* const m_runtime;
    storage::FaceReference<ScriptObject> m_face;
    Zunder::RCMember<ScriptObject> m_data;
    uint32_t m_version = 0;
};

}  // namespace avm1
