// The native handler of the legacy FileReferenceList class (2205): its one method,
// browse (0), with an optional filter array. A browse replaces the list's "fileList" by
// a new empty Array and opens the multiple-file dialog; each file chosen becomes a new
// object of the legacy constructor `vantor.net.FileReference` appended to "fileList",
// and the list then hears "onSelect" (list) or "onCancel" (list). Nothing here throws:
// a refusal answers false.
//
// The list's engine side is a `LegacyFileList` held by the object (native data with a
// finalizer) and reached weakly by the dialog, so a list collected while its dialog is
// open is told nothing.

#include <memory>
#include <string>
#include <vector>

#include "api/net/file/FileReferenceChecks.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyFileReferences.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "display/swf/ScriptPlayer.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/MultipleFileBrowse.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

namespace {

using coreplayer::SecurityContext;

enum FileReferenceListMethod : uint32_t { kListBrowse = 0 };

class LegacyFileList final : public net::FileListOwner {
public:
    LegacyFileList(coreplayer::CorePlayer& player, ScriptObject* list, SecurityContext* caller)
        : m_player(player), m_list(list), m_caller(caller) {}

    // A plain object, or a list that browsed before; no object of another native class.
    static bool canHold(ScriptObject* list) { return list->isPlainObject() || holds(list); }
    // The list's current owner, kept by the list object; a new browse replaces it.
    static void keep(ScriptObject* list, std::shared_ptr<LegacyFileList> owner) {
        auto* holder = reinterpret_cast<std::shared_ptr<LegacyFileList>*>(list->nativeData());
        if (holds(list) && holder) {
            if (*holder) (*holder)->m_list = nullptr;
            *holder = std::move(owner);
            return;
        }
        list->setNativeData(
            reinterpret_cast<uint64_t>(new std::shared_ptr<LegacyFileList>(std::move(owner))));
        list->setNativeFinalizer(&finalize);
    }

    // A new legacy FileReference made by the class's constructor, holding the path,
    // appended to the list's own "fileList" when that is an Array.
    net::FileReference* addFile(const std::string& path) override {
        ScriptObject* files = m_list ? fileList() : nullptr;
        static const char* const kPath[] = {"vantor", "net", "FileReference"};
        ScriptObject* classObject = files ? classAtPath(m_player, kPath, 3) : nullptr;
        if (!classObject) return nullptr;
        coreplayer::ActionScriptStack& stack = m_player.scriptStack();
        m_player.callFunctionAndDoActions(ScriptAtom::undefined(), m_player.rootMovie,
                                          ScriptAtom::undefined(), 0, classObject, true);
        const ScriptAtom made = stack.count() ? stack.pop() : ScriptAtom::undefined();
        net::FileReference* fileReference = selectLegacyFile(objectOf(made), path, m_caller);
        if (fileReference) files->appendElement(made, 0);
        return fileReference;
    }
    // The files belong to their own objects: the dialog makes none of them active.
    size_t fileCount() const override { return 0; }
    net::FileReference* file(size_t) const override { return nullptr; }

    void notifyList(int code) override {
        ScriptObject* list = m_list;
        if (!list || m_player.closing.load()) return;
        const char* handler = code == net::FileReference::kSelected ? "onSelect" : "onCancel";
        coreplayer::ActionScriptStack& stack = m_player.scriptStack();
        stack.push(list->atom());
        const bool queued = m_player.callMethodByName(list->atom(), nullptr, handler, 1, nullptr);
        stack.pop();
        if (queued) m_player.doActions(0);
    }

private:
    static bool holds(ScriptObject* list) {
        const AuxiliaryData* auxiliary = list->auxiliaryData();
        return auxiliary && auxiliary->nativeFinalizer == &finalize;
    }
    ScriptObject* fileList() const {
        ScriptMember* member = m_list->findOwnMemberByName("fileList");
        ScriptObject* files = member ? objectOf(member->value.get()) : nullptr;
        return files && files->kind == kArrayObjectKind ? files : nullptr;
    }
    // The list object is being collected: its owner goes, and its dialog with it.
    static void finalize(ScriptObject*, uint64_t nativeData) {
        auto* holder = reinterpret_cast<std::shared_ptr<LegacyFileList>*>(nativeData);
        if (holder && *holder) (*holder)->m_list = nullptr;
        delete holder;
    }

    coreplayer::CorePlayer& m_player;
    ScriptObject* m_list;
    SecurityContext* m_caller;
};

bool browse(coreplayer::CorePlayer& player, NativeCallInfo& call, ScriptObject* list) {
    if (!LegacyFileList::canHold(list)) return false;
    SecurityContext* caller = callerSecurityContext(&player, call);
    if (!Quenvar::filecheck::transferAllowed(player, caller, true)) return false;
    if (player.getNetworkingMode() == coreplayer::CorePlayer::kNetworkingNone) return false;
    if (!Quenvar::filecheck::userActionAllowed(player, caller)) return false;
    std::vector<host::FileDialogFilter> filters;
    if (call.argc >= 1 && !readLegacyFileFilters(&player, call.args[0], filters)) return false;
    ScriptObject* files = player.createArray(0);
    if (!files) return false;
    list->setMember(player.nameOf("fileList"), files->atom(), 0);
    net::FileReferenceManager* manager = player.fileReferenceManager();
    if (!manager || manager->dialogCurrent()) return false;
    auto owner = std::make_shared<LegacyFileList>(player, list, caller);
    LegacyFileList::keep(list, owner);
    return manager->browseMultiple(owner, std::move(filters));
}

}  // namespace

void fileReferenceListNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    ScriptObject* list = objectOf(call.thisValue);
    if (!player || !list || call.nativeData != kListBrowse) return;
    call.result.setBoolean(browse(*player, call, list) ? 1 : 0);
}

}  // namespace avm1
