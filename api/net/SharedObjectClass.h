#pragma once
// The class object of SharedObject: `getLocal` and `getRemote` take the legacy
// SharedObject class's road (avm1/natives/SharedObjectNatives.cpp), for the caller's
// content: its finding id (202, 203) answers the face of the live object, whose script
// object is the answer; else a new script object gets a new legacy face of kind 39,
// which the opening id (302, 303) takes over as the face of the object it makes or finds
// free, read from its file. So both runtimes make and find objects by one path, and each
// stored object has one script object (SharedObjectObject.h). `deleteAll` and
// `getDiskUsage` are the legacy runtime's, called by name on its global SharedObject class.

#include <cstdint>

#include "base/legacy/ScriptAtom.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
struct SharedObjectRequester;
}

namespace Quenvar {

class SharedObjectObject;
class String;

class SharedObjectClass : public ClassClosure {
public:
    explicit SharedObjectClass(VTable* classVTable);

    // ----- natives
    // TypeError 2007 for a null name; SecurityError 2146 with networking "none"; Error
    // 2134 when the player has no store or refuses the request (local storage not
    // allowed, a bad name or local path, a secure object for content not loaded over
    // "https:"). getRemote refuses the same way, local storage needed for a local copy.
    SharedObjectObject* getLocal(String* name, String* localPath, bool secure);
    // Through the legacy runtime's SharedObject class: TypeError 2007 for a null URL;
    // IllegalOperationError 2014 when it answers no number (content other than the
    // application's root content, or a URL it refuses).
    // A remote object of the player's registry, found by the requester's key, the last
    // media-server URL of `remotePath` and the flags; the same script object while it
    // lives. TypeError 2007 for a null name, ArgumentError 2005 for a persistence that is
    // neither a Boolean nor a String, Error 2134 for a refused request (no name or
    // remote path, a bad one, a secure object for content not loaded over "https:").
    SharedObjectObject* getRemote(String* name, String* remotePath, Atom persistence, bool secure);
    int32_t deleteAll(String* url);
    int32_t getDiskUsage(String* url);
    // Whether the player's "#SharedObjects" folders are kept out of device backups
    // (PlayerSharedObjects::foldersExcludedFromBackup): always false for an application
    // below version 29. A folder not made yet answers the value last set, which a
    // flush that makes it applies. `preventBackup` is the same setting.
    bool get_preventBackupImpl();
    void set_preventBackupImpl(bool value);
    bool get_preventBackup() { return get_preventBackupImpl(); }
    void set_preventBackup(bool value) { set_preventBackupImpl(value); }

    // The application version from which the setting reaches the folders.
    static constexpr int32_t kFirstBackupVersion = 29;

private:
    SharedObjectObject* openThroughLegacyClass(uint32_t findId, uint32_t openId,
                                               const avm1::ScriptAtom* values, uint32_t count,
                                               const coreplayer::SharedObjectRequester& requester);
    int32_t callLegacyClass(const char* method, String* url);
    bool m_preventBackup = false;
};

}  // namespace Quenvar
