#pragma once
// The native half of a FileReference: the engine file reference it made through its
// player's manager on first need, and the byte arrays of its load and save. It refuses
// the calls its state or its caller does not allow with the script errors, and turns the
// engine's outcomes into its events: "select" or "cancel" after a browse or a save
// dialog, "open", "progress" and "complete" (or "ioError") of a load or a save.
//
// The engine file reference goes with this object; when the player's manager goes first
// it takes the file reference with it, and this object is left without one.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace net {
class FileReference;
struct FileEvent;
}  // namespace net

namespace storage {
class ScriptObjectHold;
}

namespace coreplayer {
struct SecurityContext;
}

namespace Quenvar {

class ByteArrayObject;

class FileReferenceObject : public EventDispatcherObject {
public:
    FileReferenceObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool browse(ScriptObject* typeFilter);
    void cancel();
    void load();
    void save(Atom data, String* defaultFileName);
    ByteArrayObject* get_data();
    String* get_name();
    double get_size();
    String* get_type();
    ScriptObject* get_creationDate() { return fileDate(false); }
    ScriptObject* get_modificationDate() { return fileDate(true); }

    // A time from the file system as a Date holds it: NaN past the range of dates, else
    // whole milliseconds toward zero, never a negative zero.
    static double dateTimeOf(double milliseconds);

    // The engine side's calls.
    void deliver(const net::FileEvent& event);
    void engineGone() { m_fileReference = nullptr; }
    void hold(bool held);
    ByteArrayObject* loadTarget() const { return m_data.get(); }
    ByteArrayObject* saveSource() const { return m_saveSource.get(); }

private:
    // The engine file reference, made (and told its caller) now when there is none; null
    // without a player or once it has closed.
    net::FileReference* engine();
    // The engine file reference; IllegalOperationError 2037 when none holds a file.
    net::FileReference& withFile();
    coreplayer::SecurityContext* callerContext();
    int32_t callerSwfVersion();
    // IllegalOperationError `errorId`.
    [[noreturn]] void refuse(int32_t errorId);
    void requireStorage();
    // A new Date of the selected file's last modification or its creation; IOError 2038
    // when the file cannot be asked.
    ScriptObject* fileDate(bool modification);

    net::FileReference* m_fileReference = nullptr;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    Zunder::RCMember<ByteArrayObject> m_data;
    Zunder::RCMember<ByteArrayObject> m_saveSource;
    // gcTrace names m_data and m_saveSource.
};

}  // namespace Quenvar
