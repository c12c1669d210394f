// The native handler of the legacy FileReference class (2204), by method index: browse
// (0), upload (1), download (2), cancel (3), the constructor (200), and the read-only
// properties name (300), type (301), size (303), modificationDate (304), creationDate
// (305), creator (307) and postData (309, its setter 310; 1000 is the setter that does
// nothing). Nothing here throws: a refusal answers false, and outcomes reach the object's
// handlers ("onSelect", "onCancel", "onOpen", "onProgress", "onComplete", "onHTTPError",
// "onIOError", "onSecurityError", "onUploadCompleteData"), each called with the object
// first.
//
// A file reference object is of kind kFileReferenceKind, its engine file reference its
// native data; the object's finalizer ends the engine side. The date properties are new
// Date objects of the file's times as the file system gives them, unclipped.

#include <string>
#include <vector>

#include "api/net/file/FileDownloadLoader.h"
#include "api/net/file/FileReferenceChecks.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/LegacyFileReferences.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/NativeObjectBuilders.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamSecurity.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"

namespace avm1 {

namespace {

using coreplayer::SecurityContext;
using net::FileReference;

// The order of the values matters: fileReferenceNativeHandler answers false in advance for
// everything below kFileConstruct, which covers the four methods, and leaves the result alone for
// the accessors above it. A new method numbered above 200 would not get that default answer.
enum FileReferenceMethod : uint32_t {
    kFileBrowse = 0,
    kFileUpload = 1,
    kFileDownload = 2,
    kFileCancel = 3,
    kFileConstruct = 200,
    kFileGetName = 300,
    kFileGetType = 301,
    kFileGetSize = 303,
    kFileGetModificationDate = 304,
    kFileGetCreationDate = 305,
    kFileGetCreator = 307,
    kFileGetPostData = 309,
    kFileSetPostData = 310,
    // Reaches the default branch of getter when a script assigns a read-only property, so the
    // assignment changes nothing.
    kFileNoSetter = 1000,
};

constexpr uint32_t kMostFilters = 1023;

// The text is passed as a C string, so anything after an embedded NUL byte is lost, and it is
// converted for the player's effective SWF version.
ScriptAtom textAtom(coreplayer::CorePlayer* player, const std::string& text) {
    ScriptAtom value = ScriptAtom::undefined();
    value.setCString(player->strings(), text.c_str(), player->getEffectiveSwfVersion());
    return value;
}

ScriptAtom numberAtom(coreplayer::CorePlayer* player, double number) {
    ScriptAtom value;
    value.setNumber(player->collector(), number);
    return value;
}

// The engine side of one script object. The manager owns it through adopt, while the script object
// holds a plain pointer to it as native data and m_object points back. Either side may go first:
// finalize handles the collected object and managerGone the departing manager, and each cuts the
// link so that the survivor holds no dangling pointer.
class LegacyFileReference final : public FileReference, public Quenvar::FileDownloadOwner {
public:
    LegacyFileReference(net::FileReferenceManager* manager, coreplayer::CorePlayer* player,
                        ScriptObject* object)
        : FileReference(manager), m_player(player), m_object(object) {}

    // The kind is tested before the native data is cast, because another native class may keep
    // something else there. An object whose link was cut by release is plain again and gives null
    // here.
    static LegacyFileReference* of(const ScriptObject* object) {
        if (!object || object->kind != kFileReferenceKind) return nullptr;
        return reinterpret_cast<LegacyFileReference*>(object->nativeData());
    }
    // Makes the engine side of `object`, a plain object.
    static LegacyFileReference* attach(coreplayer::CorePlayer* player, ScriptObject* object) {
        net::FileReferenceManager* manager = player->fileReferenceManager();
        // Without a manager the object stays plain, so its later method calls find no engine side
        // and answer false.
        if (!manager) return nullptr;
        // The manager takes ownership with the unique_ptr; the pointer kept from here on is a
        // borrowed one.
        auto* made = static_cast<LegacyFileReference*>(
            manager->adopt(std::make_unique<LegacyFileReference>(manager, player, object)));
        object->kind = kFileReferenceKind;
        // The pointer is stored as LegacyFileReference and must be read back as exactly that type.
        // The class has two bases, so a pointer to one of them passed through the integer may not
        // have the same address.
        object->setNativeData(reinterpret_cast<uint64_t>(made));
        object->setNativeFinalizer(&LegacyFileReference::finalize);
        return made;
    }

    // The variables an upload sends, as the script set them.
    std::string postData;

    // The legacy cancel: the upload and the download stop; the operation stays recorded.
    void cancelLegacy() { cancelTransfers(); }

    bool scriptObjectAlive() const override { return m_object != nullptr; }
    // The script object is made plain first, so a script that still holds it gets refusals instead
    // of reaching an engine side whose manager has ended.
    void managerGone() override {
        release();
        FileReference::managerGone();
    }

    // The outcomes as the object's handlers.
    void deliverEvent(const net::FileEvent& event) override {
        // A null object means that it was collected or released; the event is then dropped, as it
        // is while the player is closing.
        ScriptObject* object = m_object;
        if (!object || m_player->closing.load()) return;
        std::vector<ScriptAtom> arguments;
        const char* handler = nullptr;
        // Maps the event type to a handler name and its extra arguments. Types not named here
        // leave the handler null and are dropped below.
        if (event.type == "select") {
            handler = "onSelect";
        } else if (event.type == "cancel") {
            handler = "onCancel";
        } else if (event.type == "open") {
            handler = "onOpen";
        } else if (event.type == "progress") {
            handler = "onProgress";
            arguments = {numberAtom(m_player, event.bytesLoaded), numberAtom(m_player, event.bytesTotal)};
        } else if (event.type == "complete") {
            handler = "onComplete";
        } else if (event.type == "ioError") {
            handler = "onIOError";
        } else if (event.type == "securityError") {
            handler = "onSecurityError";
            arguments = {textAtom(m_player, "securitySandboxError")};
        } else if (event.type == "httpStatus") {
            handler = "onHTTPError";
            arguments = {numberAtom(m_player, event.status)};
        } else if (event.type == "uploadCompleteData") {
            handler = "onUploadCompleteData";
            arguments = {textAtom(m_player, event.data)};
        }
        if (!handler) return;
        coreplayer::ActionScriptStack& stack = m_player->scriptStack();
        // Arguments go on the stack in reverse, so the first one ends nearest the top with the
        // object above it. For onProgress the pushes are total, loaded, object, with a count of 3,
        // and the handler receives object, loaded, total.
        for (size_t i = arguments.size(); i > 0; --i) stack.push(arguments[i - 1]);
        stack.push(object->atom());
        const bool queued = m_player->callMethodByName(object->atom(), nullptr, handler,
                                                       uint32_t(arguments.size() + 1), nullptr);
        stack.pop();
        if (queued) m_player->doActions(0);
    }

    // Downloads: the request kept until the save dialog chose the target.
    void setPendingDownload(std::string url, SecurityContext* caller) {
        // Stores what startDownload needs later, since the target path is not known until the save
        // dialog is done. A second call replaces the request of the first.
        m_pendingUrl = std::move(url);
        m_pendingCaller = caller;
        m_downloadPending = true;
    }
    void startDownload() override {
        // The flag is cleared before anything else happens, so one stored request starts at most
        // one transfer. A call without a pending request or without a living object does nothing.
        if (!m_downloadPending || !m_object) return;
        m_downloadPending = false;
        // An earlier loader is cancelled before the new one takes its place, as m_loader can hold
        // just one.
        cancelLoader();
        takeTransferId();
        net::URLStream::Request request;
        request.method = "GET";
        request.security = std::make_unique<net::UrlStreamSecurity>();
        request.security->context = m_pendingCaller;
        request.security->checkKind = 1;
        // The caller may be null; the request then carries SWF version 0.
        request.playerSwfVersion = m_pendingCaller ? m_pendingCaller->swfVersion : 0;
        m_loader = Quenvar::FileDownloadLoader::open(*m_player, *this, m_pendingUrl, std::move(request),
                                                     m_pendingCaller, path());
        // The script's download call has already answered true by now, so a loader that cannot be
        // opened is reported as a failed transfer with the I/O detail.
        if (!m_loader) dispatchStatus(kTransferFailed, kDetailIo);
    }
    // Clearing the flag covers a cancel that comes while the save dialog is still open:
    // startDownload then finds nothing pending and returns.
    void cancelDownloadLoader() override {
        m_downloadPending = false;
        cancelLoader();
    }
    void downloadStatus(int code, int detail) override {
        // An I/O failure that follows a cancel is a result of the cancel itself and is not
        // reported to the script.
        if (code == kTransferFailed && detail == kDetailIo && cancelled()) return;
        // Progress still owed is delivered before completion, so a script that was last told 600
        // of 1000 hears 1000 of 1000 before onComplete. The flag is cleared first, so the same
        // figures are not sent twice.
        if (code == kTransferComplete && progressPending) {
            progressPending = false;
            dispatchProgress(pendingLoaded, pendingTotal);
        }
        // Any status other than the opening one ends the debt: a failed transfer sends no late
        // progress.
        if (code != kTransferOpened) progressPending = false;
        dispatchStatus(code, detail);
    }
    // Keeps just the latest figures. Two reports of 100 and 200 bytes leave 200 pending.
    void downloadProgressOwed(double loaded, double total) override {
        progressPending = true;
        pendingLoaded = loaded;
        pendingTotal = total;
    }
    void loaderGone(const net::URLStreamCallback* loader) override {
        // The comparison keeps a late notice from a replaced loader from clearing the pointer to
        // the current one.
        if (m_loader == loader) m_loader = nullptr;
    }

protected:
    // Legacy content has no load or save.
    bool resizeLoadTarget(uint32_t) override { return false; }
    void appendToLoadTarget(const uint8_t*, size_t) override {}
    uint32_t saveSourceLength() override { return 0; }
    void copyFromSaveSource(uint32_t, uint8_t*, uint32_t) override {}

private:
    void cancelLoader() {
        // The member is emptied before cancel runs, so a loaderGone call made during the cancel
        // finds nothing to clear and a nested cancelLoader does nothing.
        if (Quenvar::FileDownloadLoader* loader = std::exchange(m_loader, nullptr)) loader->cancel();
    }
    void release() {
        // Undoes attach for the object: no native data, plain kind. A second call finds m_object
        // null and returns.
        if (!m_object) return;
        m_object->setNativeData(0);
        m_object->kind = kPlainObjectKind;
        m_object = nullptr;
    }
    // The object is being collected: its engine side goes.
    static void finalize(ScriptObject*, uint64_t nativeData) {
        // Null native data means that release already cut the link, so there is nothing left to
        // end.
        auto* self = reinterpret_cast<LegacyFileReference*>(nativeData);
        if (!self) return;
        // The back pointer goes first, so a status raised while the loader is cancelled is not
        // delivered to an object under collection. Removal from the manager comes last because the
        // manager owns this instance; nothing may use it afterwards.
        self->m_object = nullptr;
        self->cancelLoader();
        if (net::FileReferenceManager* manager = self->manager()) manager->remove(self);
    }

    coreplayer::CorePlayer* const m_player;
    // Null once the object is collected or the manager is gone; deliverEvent and startDownload
    // test it before they act.
    ScriptObject* m_object;
    Quenvar::FileDownloadLoader* m_loader = nullptr;
    // True from setPendingDownload until startDownload uses the request or a cancel drops it.
    bool m_downloadPending = false;
    std::string m_pendingUrl;
    SecurityContext* m_pendingCaller = nullptr;
};

// The filters of a legacy filter array: 1 to 1023 objects, each with its own non-empty
// "description" and "extension", and "macType" on all or on none (non-empty where it
// is). False when any entry breaks a rule.
bool legacyFilters(coreplayer::CorePlayer* player, ScriptAtom value,
                   std::vector<host::FileDialogFilter>& out) {
    ScriptObject* array = objectOf(value);
    if (!array) return false;
    const int32_t length = array->getLength();
    // Zero and negative lengths are refused before the cast to unsigned. An empty array is
    // therefore a refusal, while a browse without an argument simply has no filters.
    if (length < 1 || uint32_t(length) > kMostFilters) return false;
    bool usesMacType = false;
    for (int32_t index = 0; index < length; ++index) {
        // Entries are looked up as members named "0", "1" and so on. A gap in the array gives no
        // object and fails the whole list.
        ScriptObject* entry =
            objectOf(player->findMemberValue(array, player->nameOf(std::to_string(index).c_str())));
        if (!entry) return false;
        // The present flag separates a missing member from one whose text is empty, a difference
        // the macType rule below depends on.
        auto ownText = [&](const char* name, bool& present) {
            ScriptMember* member = entry->findOwnMemberByName(name);
            present = member != nullptr;
            return member ? textOfAtom(player, member->value.get()) : std::string();
        };
        bool present = false, macPresent = false;
        const std::string description = ownText("description", present);
        if (!present || description.empty()) return false;
        const std::string extension = ownText("extension", present);
        if (!present || extension.empty()) return false;
        const std::string macType = ownText("macType", macPresent);
        // The first entry decides for the list. If entry 0 has a macType and entry 1 has none, the
        // list fails, and so does the reverse.
        if (index == 0) usesMacType = macPresent;
        if (macPresent != usesMacType || (macPresent && macType.empty())) return false;
        // Entries are appended as they pass, so after a failure the output still holds those
        // before the bad one; a caller must not use it when the answer is false.
        out.push_back({description, extension, macType});
    }
    return true;
}

// The four characters "null" are refused like a real null, as is empty text. The output may have
// been overwritten even when the answer is false.
bool validText(coreplayer::CorePlayer* player, ScriptAtom value, std::string& out) {
    if (value.isUndefined() || value.isNull()) return false;
    out = textOfAtom(player, value);
    return !out.empty() && out != "null";
}

net::FileCaller callerRecordOf(SecurityContext* context) {
    // Without a context the record is not marked as known and carries no URL or version.
    net::FileCaller caller;
    caller.scriptVm = false;
    if (context) {
        caller.known = true;
        caller.url = caller.realUrl = context->url;
        caller.swfVersion = uint32_t(context->swfVersion);
    }
    return caller;
}

// The methods' common refusal: a transfer switch off, or both domain lists on and neither
// naming the movie. Application and runtime content is never refused.
bool refusedBySettings(coreplayer::CorePlayer* player, SecurityContext* caller) {
    coreplayer::CoreGlobals* settings = player->globals();
    if (!settings || (caller && (caller->sandboxType == SecurityContext::kApplication ||
                                 caller->sandboxType == SecurityContext::kRuntime)))
        return false;
    // One switch is enough: content that may not download is also refused uploads here, and the
    // other way round.
    if (settings->fileUploadDisable || settings->fileDownloadDisable) return true;
    const char* url = caller ? caller->url.c_str() : nullptr;
    // All four conditions are needed. If just one of the two lists has entries, this test refuses
    // nothing, and the decision falls to the checks in the single methods.
    return !settings->fileUploadEnabledDomains.empty() && !settings->fileDownloadEnabledDomains.empty() &&
           !settings->isFileUploadDomainEnabled(url) && !settings->isFileDownloadDomainEnabled(url);
}

bool browse(coreplayer::CorePlayer* player, NativeCallInfo& call, LegacyFileReference& fileReference,
            SecurityContext* caller) {
    if (player->getNetworkingMode() == coreplayer::CorePlayer::kNetworkingNone) return false;
    if (!Quenvar::filecheck::transferAllowed(*player, caller, true)) return false;
    if (!Quenvar::filecheck::userActionAllowed(*player, caller)) return false;
    std::vector<host::FileDialogFilter> filters;
    if (call.argc >= 1 && !legacyFilters(player, call.args[0], filters)) return false;
    // The caller is recorded after the refusals above, so a refused browse leaves the previous
    // caller in place.
    fileReference.setCaller(callerRecordOf(caller));
    net::FileReferenceManager* manager = fileReference.manager();
    return manager && manager->browse(&fileReference, std::move(filters));
}

bool upload(coreplayer::CorePlayer* player, NativeCallInfo& call, LegacyFileReference& fileReference,
            SecurityContext* caller) {
    if (!Quenvar::filecheck::transferAllowed(*player, caller, true)) return false;
    // The upload flag comes with a chosen file, as in selectLegacyFile; a reference that has no
    // file yet is refused without an event.
    if (!(fileReference.flags() & FileReference::kMayUpload) || call.argc == 0) return false;
    // The default name is used when no second argument is passed. An explicit undefined, null or
    // empty one refuses the upload.
    std::string field = "Filedata";
    if (call.argc >= 2 && !validText(player, call.args[1], field)) return false;
    const std::string text = textOfAtom(player, call.args[0]);
    // A relative target is resolved against the URL of the calling movie, or against an empty base
    // when there is no caller.
    const net::UrlResolution base(caller ? caller->url : std::string());
    const net::UrlResolution target(text, &base);
    // Caller and target are recorded before the next two refusals, since those also send a status
    // to the script.
    fileReference.setCaller(callerRecordOf(caller));
    fileReference.setUrl(target.url());
    if (text.empty() || target.kind() != net::UrlResolution::KindWeb) {
        fileReference.dispatchStatus(FileReference::kUploadRefused, FileReference::kDetailIo);
        return false;
    }
    if (!player->urlDataReadAllowed(target.url(), caller)) {
        fileReference.dispatchStatus(FileReference::kUploadRefused, FileReference::kDetailSecurity);
        return false;
    }
    net::UploadRequest request;
    request.fieldName = field;
    request.variables = fileReference.postData;
    fileReference.setUploadRequest(std::move(request));
    Quenvar::filecheck::startUploadPolicyCheck(*player, fileReference, caller);
    // True means that the policy check has been started, not that the upload succeeded. What
    // follows reaches the script through its handlers.
    return true;
}

bool download(coreplayer::CorePlayer* player, NativeCallInfo& call, LegacyFileReference& fileReference,
              SecurityContext* caller) {
    if (!Quenvar::filecheck::transferAllowed(*player, caller, false)) return false;
    if (!Quenvar::filecheck::userActionAllowed(*player, caller)) return false;
    std::string url, name;
    if (call.argc == 0 || !validText(player, call.args[0], url)) return false;
    // An undefined or null name counts as not given and stays empty; any other value must be a
    // valid file name or the download is refused.
    if (call.argc >= 2 && !call.args[1].isUndefined() && !call.args[1].isNull()) {
        name = textOfAtom(player, call.args[1]);
        if (!net::FileReferenceManager::isValidFileName(name)) return false;
    }
    fileReference.setCaller(callerRecordOf(caller));
    if (!player->urlDataReadAllowed(url, caller)) {
        fileReference.setUrl(url);
        fileReference.dispatchStatus(FileReference::kTransferFailed, FileReference::kDetailSecurity);
        return false;
    }
    net::FileReferenceManager* manager = fileReference.manager();
    if (!manager) return false;
    const std::string realUrl = caller ? caller->url : std::string();
    if (manager->download(&fileReference, url, realUrl, name) != net::FileReferenceManager::kDownloadStarted)
        return false;
    // The request is stored after the manager has accepted the download, so a refused one leaves
    // nothing pending. The URL is read back from the file reference, not taken from the script's
    // argument.
    fileReference.setPendingDownload(fileReference.url(), caller);
    return true;
}

// Each case writes the result just when it has a value; otherwise the result stays as the call
// brought it.
void getter(coreplayer::CorePlayer* player, NativeCallInfo& call, LegacyFileReference& fileReference) {
    const bool hasPath = fileReference.hasFile();
    switch (call.nativeData) {
        case kFileGetName:
            if (!fileReference.name().empty()) call.result = textAtom(player, fileReference.name());
            return;
        case kFileGetType: {
            const std::string& name = fileReference.name();
            // The type is the last extension with its dot: "a.tar.gz" gives ".gz", while "readme"
            // and "readme." give nothing.
            const size_t dot = name.rfind('.');
            if (hasPath && dot != std::string::npos && dot + 1 < name.size())
                call.result = textAtom(player, name.substr(dot));
            return;
        }
        case kFileGetSize:
            if (hasPath) {
                // The size starts at 0, so that is what a script reads when the file's size cannot
                // be obtained.
                uint32_t size = 0;
                fileReference.getSize(size);
                call.result = numberAtom(player, size);
            }
            return;
        case kFileGetModificationDate:
        case kFileGetCreationDate: {
            double creation = 0, modification = 0;
            if (hasPath && fileReference.getTimes(creation, modification))
                buildDateObject(call, call.nativeData == kFileGetCreationDate ? creation : modification);
            return;
        }
        case kFileGetCreator:
            if (hasPath) {
                const std::optional<std::string> creator = fileReference.getCreator();
                // A file without a creator gives null, whereas a reference without a file leaves
                // the result unset.
                call.result = creator ? textAtom(player, *creator) : ScriptAtom::null();
            }
            return;
        case kFileGetPostData:
            if (!fileReference.postData.empty()) call.result = textAtom(player, fileReference.postData);
            return;
        default:
            return;
    }
}

}  // namespace

// Gives a script object its file on behalf of the multiple-file dialog. Null means that the object
// has no engine side, and the list then does not append it. The old file is cleared before the new
// path is set with permission to upload and load.
net::FileReference* selectLegacyFile(ScriptObject* object, const std::string& path,
                                     coreplayer::SecurityContext* caller) {
    LegacyFileReference* fileReference = LegacyFileReference::of(object);
    if (!fileReference) return nullptr;
    fileReference->setCaller(callerRecordOf(caller));
    fileReference->clearFile();
    fileReference->setFile(path, FileReference::kMayUpload | FileReference::kMayLoad);
    return fileReference;
}

bool readLegacyFileFilters(coreplayer::CorePlayer* player, ScriptAtom value,
                           std::vector<host::FileDialogFilter>& out) {
    return legacyFilters(player, value, out);
}

void fileReferenceNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    ScriptObject* object = objectOf(call.thisValue);
    if (!player || !object) return;
    if (call.nativeData == kFileConstruct) {
        static const char* const kNames[] = {"name",         "type",   "size", "modificationDate",
                                             "creationDate", "creator"};
        static const uint32_t kGetters[] = {kFileGetName,         kFileGetType,
                                            kFileGetSize,         kFileGetModificationDate,
                                            kFileGetCreationDate, kFileGetCreator};
        // The two tables are parallel: the getter at position i belongs to the name at position i,
        // so an entry must be added to both.
        for (size_t i = 0; i < std::size(kNames); ++i)
            object->addNativeAccessor(kNames[i], fileReferenceNativeHandler, kGetters[i], kFileNoSetter,
                                      kMemberReadOnly);
        object->addNativeAccessor("postData", fileReferenceNativeHandler, kFileGetPostData, kFileSetPostData,
                                  0);
        // An object that already has native data or another kind is left alone, so running the
        // constructor again does not attach a second engine side.
        if (object->isPlainObject() && !object->nativeData()) LegacyFileReference::attach(player, object);
        return;
    }
    SecurityContext* caller = callerSecurityContext(player, call);
    // Set before the two early returns below, so a refused method or one called on a foreign
    // object answers false. Property reads get no such default.
    if (call.nativeData < kFileConstruct) call.result.setBoolean(0);
    // This applies to property access and cancel as well: under a refusal cancel stops nothing and
    // answers false, and a property read gives no value.
    if (refusedBySettings(player, caller)) return;
    LegacyFileReference* fileReference = LegacyFileReference::of(object);
    if (!fileReference) return;
    switch (call.nativeData) {
        case kFileBrowse:
            call.result.setBoolean(browse(player, call, *fileReference, caller) ? 1 : 0);
            return;
        case kFileUpload:
            call.result.setBoolean(upload(player, call, *fileReference, caller) ? 1 : 0);
            return;
        case kFileDownload:
            call.result.setBoolean(download(player, call, *fileReference, caller) ? 1 : 0);
            return;
        case kFileCancel:
            // A cancel that was carried out answers undefined in place of the false set above.
            call.result = ScriptAtom::undefined();
            fileReference->cancelLegacy();
            return;
        case kFileSetPostData: {
            std::string text;
            // Undefined, null, empty text and "null" leave the earlier variables in place.
            if (validText(player, call.arg(0), text)) fileReference->postData = text;
            return;
        }
        default:
            getter(player, call, *fileReference);
            return;
    }
}

}  // namespace avm1
