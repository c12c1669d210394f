#include "api/net/file/FileReferenceListObject.h"

#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/PlatformStage.h"
#include "api/events/CreationContextScope.h"
#include "api/net/file/FileReferenceChecks.h"
#include "api/net/file/FileReferenceObject.h"
#include "avm1/actions/ActionList.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/MultipleFileBrowse.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// The list as its dialog sees it. It lives as long as the list object, and the dialog
// reaches it only while it does.
class FileReferenceListObject::Owner final : public net::FileListOwner {
public:
    Owner(FileReferenceListObject& list, net::FileCaller caller)
        : m_list(list), m_caller(std::move(caller)) {}

    net::FileReference* addFile(const std::string& path) override {
        ArrayObject* files = m_list.m_fileList.get();
        if (!files) return nullptr;
        auto* made = dynamic_cast<FileReferenceObject*>(constructBlockClass(
            m_list.toplevel(), ClassBlock::Api, abcblock::Api::vantor_net_FileReference::classIndex, {}));
        net::FileReference* fileReference = made ? made->selectFile(path, m_caller) : nullptr;
        if (!fileReference) return nullptr;
        const Atom value = made->toAtom();
        files->push(&value, 1);
        return fileReference;
    }
    size_t fileCount() const override {
        ArrayObject* files = m_list.m_fileList.get();
        return files ? files->getLengthProperty() : 0;
    }
    net::FileReference* file(size_t index) const override {
        return FileReferenceObject::engineFileReferenceAt(m_list.m_fileList.get(), index);
    }
    void notifyList(int code) override {
        String* type =
            m_list.core()->internStringLatin1(code == net::FileReference::kSelected ? "select" : "cancel");
        runInCreationContext(&m_list, [&] { m_list.dispatchPlainEvent(type); });
    }

private:
    FileReferenceListObject& m_list;
    net::FileCaller m_caller;
};

FileReferenceListObject::FileReferenceListObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

FileReferenceListObject::~FileReferenceListObject() = default;

bool FileReferenceListObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_fileList);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

ScriptObject* FileReferenceListObject::get_fileList() {
    return m_fileList.get();
}

bool FileReferenceListObject::browse(ScriptObject* typeFilter) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    net::FileReferenceManager* manager = player ? player->fileReferenceManager() : nullptr;
    if (!manager || !PlatformStage::runsInTheRootPlayer(core())) return false;
    filecheck::requireNetworking(toplevel(), "FileReferenceList.browse");
    filecheck::requireTransferAllowed(toplevel(), true);
    filecheck::requireUserAction(toplevel());
    if (manager->dialogCurrent())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::OneBrowseSessionAtATime);
    m_fileList = ArrayClass::of(toplevel())->newArray();
    std::vector<host::FileDialogFilter> filters =
        filecheck::dialogFiltersOf(dynamic_cast<ArrayObject*>(typeFilter), toplevel());
    // A new owner for each browse: a dialog of an earlier one can reach nothing of this.
    m_owner = std::make_shared<Owner>(
        *this, FileReferenceObject::callerRecord(filecheck::callerContext(toplevel())));
    return manager->browseMultiple(m_owner, std::move(filters));
}

}  // namespace Quenvar
