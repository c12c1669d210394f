#pragma once
// The native half of a FileReferenceList: its browse chooses any number of files through
// the player's multiple-file dialog, each becoming a new FileReference in `fileList` (a
// new Array for every browse), made for the content that called the browse. The list
// dispatches "select" or "cancel".
//
// The dialog holds the list's engine side weakly: a list collected while its dialog is
// open is told nothing.

#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"

namespace Quenvar {

class ArrayObject;

class FileReferenceListObject : public EventDispatcherObject {
public:
    FileReferenceListObject(VTable* vtable, ScriptObject* delegate);
    ~FileReferenceListObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    bool browse(ScriptObject* typeFilter);
    ScriptObject* get_fileList();

private:
    class Owner;
    std::shared_ptr<Owner> m_owner;
    Zunder::RCMember<ArrayObject> m_fileList;
    // gcTrace names m_fileList.
};

}  // namespace Quenvar
