#include "api/net/file/FileReferenceObject.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/display/PlatformStage.h"
#include "api/events/CreationContextScope.h"
#include "api/net/ScriptTransferRequest.h"
#include "api/net/URLRequestObject.h"
#include "api/net/file/FileDownloadLoader.h"
#include "api/net/file/FileReferenceChecks.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "avm1/actions/ActionList.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/UploadBody.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlStreamAccess.h"
#include "player/core/CorePlayer.h"
#include "player/core/QueryStringDecoding.h"
#include "player/globals/CoreGlobals.h"
#include "player/net/PlayerNetAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "storage/file/ScriptObjectHold.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
using net::FileOperation;

namespace {

// The engine file reference of one script object: its events and its byte arrays are the
// object's.
class ScriptFileReference final : public net::FileReference {
public:
    ScriptFileReference(net::FileReferenceManager* manager, FileReferenceObject* owner)
        : FileReference(manager), m_owner(owner) {}

    void ownerGone() { m_owner = nullptr; }

    bool scriptObjectAlive() const override { return m_owner != nullptr; }
    void deliverEvent(const net::FileEvent& event) override {
        if (m_owner) m_owner->deliver(event);
    }
    void managerGone() override {
        if (m_owner) m_owner->engineGone();
        m_owner = nullptr;
        FileReference::managerGone();
    }

protected:
    bool resizeLoadTarget(uint32_t length) override {
        ByteArrayObject* target = m_owner ? m_owner->loadTarget() : nullptr;
        if (!target) return false;
        AvmCore* core = target->core();
        ExceptionFrame frame(core);
        try {
            target->byteArray().ensureCapacity(length);
            return true;
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            core->reportUncaughtErrorForObject(m_owner, core->currentException);
            return false;
        }
    }
    // Appended past the end; the position stays at the start.
    void appendToLoadTarget(const uint8_t* bytes, size_t length) override {
        ByteArrayObject* target = m_owner ? m_owner->loadTarget() : nullptr;
        if (!target || length == 0) return;
        ByteArray& array = target->byteArray();
        const uint32_t at = array.length();
        array.setLength(at + uint32_t(length));
        std::memcpy(array.writableArray() + at, bytes, length);
    }
    uint32_t saveSourceLength() override {
        ByteArrayObject* source = m_owner ? m_owner->saveSource() : nullptr;
        return source ? source->byteArray().length() : 0;
    }
    void copyFromSaveSource(uint32_t offset, uint8_t* out, uint32_t length) override {
        ByteArrayObject* source = m_owner ? m_owner->saveSource() : nullptr;
        if (!source) return;
        const ByteArray& array = source->byteArray();
        if (offset > array.length() || length > array.length() - offset) return;
        std::memcpy(out, array.readableArray() + offset, length);
    }
    void pinOwner(bool pinned) override {
        if (m_owner) m_owner->hold(pinned);
    }
    void releaseScriptRefs() override {
        if (m_owner) m_owner->holdForUpload(false);
    }
    void startDownload() override {
        if (m_owner) m_owner->startDownloadTransfer();
    }
    void cancelDownloadLoader() override {
        if (m_owner) m_owner->cancelDownloadTransfer();
    }
    bool hasListener(const std::string& type) const override {
        if (!m_owner) return false;
        return m_owner->hasEventListener(m_owner->core()->internStringLatin1(type.c_str()));
    }

private:
    FileReferenceObject* m_owner;
};

coreplayer::CorePlayer* fileReferencePlayerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

String* textOf(AvmCore* core, const std::string& text) {
    return core->newStringUTF8FromCString(text.c_str());
}

}  // namespace

struct FileReferenceObject::PendingDownload {
    std::string url;
    net::URLStream::Request request;
    coreplayer::SecurityContext* caller = nullptr;
};

FileReferenceObject::FileReferenceObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

FileReferenceObject::~FileReferenceObject() {
    if (FileDownloadLoader* loader = std::exchange(m_downloadLoader, nullptr)) loader->cancel();
    if (net::FileReference* fileReference = std::exchange(m_fileReference, nullptr)) {
        static_cast<ScriptFileReference*>(fileReference)->ownerGone();
        if (net::FileReferenceManager* manager = fileReference->manager()) manager->remove(fileReference);
    }
}

bool FileReferenceObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_data);
    gc->traceObjectPointer(m_saveSource);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

net::FileReference* FileReferenceObject::engine() {
    if (!m_fileReference) {
        coreplayer::CorePlayer* player = fileReferencePlayerOf(core());
        net::FileReferenceManager* manager = player ? player->fileReferenceManager() : nullptr;
        if (!manager) return nullptr;
        m_fileReference = manager->adopt(std::make_unique<ScriptFileReference>(manager, this));
    }
    m_fileReference->setCaller(callerRecord(callerContext()));
    return m_fileReference;
}

net::FileCaller FileReferenceObject::callerRecord(coreplayer::SecurityContext* context) {
    net::FileCaller caller;
    if (context) {
        caller.known = true;
        caller.url = caller.realUrl = context->url;
        caller.swfVersion = uint32_t(context->swfVersion);
    }
    return caller;
}

net::FileReference* FileReferenceObject::engineFileReferenceAt(ArrayObject* files, size_t index) {
    const Atom entry = files ? files->getUintProperty(uint32_t(index)) : kUndefinedAtom;
    auto* reference = isObjectAtom(entry) ? dynamic_cast<FileReferenceObject*>(atomObject(entry)) : nullptr;
    return reference ? reference->engineFileReference() : nullptr;
}

net::FileReference* FileReferenceObject::selectFile(const std::string& path, const net::FileCaller& caller) {
    net::FileReference* fileReference = engine();
    if (!fileReference) return nullptr;
    fileReference->setCaller(caller);
    fileReference->clearFile();
    fileReference->setFile(path, net::FileReference::kMayUpload | net::FileReference::kMayLoad);
    return fileReference;
}

net::FileReference& FileReferenceObject::withFile() {
    net::FileReference* fileReference = m_fileReference;
    if (!fileReference || !fileReference->hasFile()) refuse(PlayerErrorId::CallsOutOfSequence);
    return *fileReference;
}

// The content whose code calls, or the root's outside any code.
coreplayer::SecurityContext* FileReferenceObject::callerContext() {
    return filecheck::callerContext(toplevel());
}

int32_t FileReferenceObject::callerSwfVersion() {
    coreplayer::SecurityContext* context = callerContext();
    return context ? context->swfVersion : 0;
}

void FileReferenceObject::refuse(int32_t errorId) {
    toplevel()->throwIllegalOperationError(errorId);
}

void FileReferenceObject::requireStorage() {
    coreplayer::CorePlayer* player = fileReferencePlayerOf(core());
    coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    if (!globals) return;
    const uint32_t status = globals->deviceServices().permissions().getPermissionStatus(
        coreplayer::PermissionManager::kStorage, player);
    if (status == coreplayer::kGrantedString) return;
    if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()))
        playerToplevel->throwApiError(abcblock::Api::vantor_errors_PermissionError::classIndex,
                                      PlayerErrorId::PermissionRequired,
                                      core()->internStringLatin1("Storage"));
}

void FileReferenceObject::hold(bool held) {
    if (held && !m_hold)
        m_hold = std::make_unique<storage::ScriptObjectHold>(this);
    else if (!held)
        m_hold.reset();
}

bool FileReferenceObject::browse(ScriptObject* typeFilter) {
    if (!PlatformStage::runsInTheRootPlayer(core())) return false;
    filecheck::requireNetworking(toplevel(), "FileReference.browse");
    requireTransferAllowed(true);
    requireUserAction();
    net::FileReference* fileReference = engine();
    if (!fileReference) return false;
    net::FileReferenceManager* manager = fileReference->manager();
    if (manager->dialogCurrent()) refuse(PlayerErrorId::OneBrowseSessionAtATime);
    const bool checksOperation = callerSwfVersion() >= 10;
    if (checksOperation && !fileReference->beginOperation(FileOperation::BrowseOrUpload))
        refuse(PlayerErrorId::OneFileOperationAtATime);
    std::vector<host::FileDialogFilter> filters;
    try {
        requireStorage();
        filters = filecheck::dialogFiltersOf(dynamic_cast<ArrayObject*>(typeFilter), toplevel());
    } catch (...) {
        fileReference->endOperation();
        throw;
    }
    return manager->browse(fileReference, std::move(filters));
}

void FileReferenceObject::cancel() {
    if (m_fileReference) m_fileReference->cancel();
}

void FileReferenceObject::requireTransferAllowed(bool upload, bool anyList) {
    filecheck::requireTransferAllowed(toplevel(), upload, anyList);
}

void FileReferenceObject::requireUserAction() {
    filecheck::requireUserAction(toplevel());
}

void FileReferenceObject::holdForUpload(bool held) {
    if (held && !m_uploadHold)
        m_uploadHold = std::make_unique<storage::ScriptObjectHold>(this);
    else if (!held)
        m_uploadHold.reset();
}

void FileReferenceObject::upload(ScriptObject* request, String* uploadDataFieldName, bool) {
    requireTransferAllowed(true);
    if (!request) toplevel()->throwNullArgumentError("request");
    if (!uploadDataFieldName) toplevel()->throwNullArgumentError("uploadDataFieldName");
    if (uploadDataFieldName->isEmpty())
        toplevel()->throwArgumentError(ErrorId::EmptyStringParameter, "uploadDataFieldName");
    startUpload(static_cast<URLRequestObject*>(request), uploadDataFieldName, false);
}

void FileReferenceObject::uploadUnencoded(ScriptObject* request) {
    requireTransferAllowed(true);
    if (!request) toplevel()->throwNullArgumentError("request");
    startUpload(static_cast<URLRequestObject*>(request), nullptr, true);
}

namespace {

bool holdsByteArray(URLRequestObject& request) {
    const Atom data = request.get_data();
    return isObjectAtom(data) && dynamic_cast<ByteArrayObject*>(atomObject(data)) != nullptr;
}

}  // namespace

FileReferenceObject::Transfer FileReferenceObject::transferParties() {
    Transfer transfer{engine(), fileReferencePlayerOf(core()),
                      dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()), callerContext()};
    if (!transfer.fileReference || !transfer.player || !transfer.toplevel || !transfer.caller)
        refuse(PlayerErrorId::CallsOutOfSequence);
    return transfer;
}

// The checks of the request, then the operation; every failure after the operation began
// ends it first. The upload itself waits for the URL's policy check.
void FileReferenceObject::startUpload(URLRequestObject* request, String* fieldName, bool unencoded) {
    const std::string method = utf8Copy(request->get_method());
    const bool methodAccepted = unencoded ? method != "GET" : (method == "POST" || method == "GET");
    if (!methodAccepted) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    if (holdsByteArray(*request)) toplevel()->throwArgumentError(PlayerErrorId::ByteArrayPostData);
    const auto [fileReference, player, playerToplevel, caller] = transferParties();
    if (callerSwfVersion() >= 10 && !fileReference->beginOperation(FileOperation::BrowseOrUpload))
        refuse(PlayerErrorId::OneFileOperationAtATime);
    net::UploadRequest upload;
    std::string url;
    try {
        if (!(fileReference->flags() & net::FileReference::kMayUpload))
            refuse(PlayerErrorId::CallsOutOfSequence);
        const net::UrlResolution base(caller->url);
        const net::UrlResolution target(request->urlForLoad(), &base);
        url = target.url();
        const char* apiName = unencoded ? "FileReference.uploadUnencoded" : "FileReference.upload";
        checkScriptLoadUrl(playerToplevel, *player, *caller, url, net::UrlAccessMode::DataRead, apiName);
        if (target.kind() != net::UrlResolution::KindWeb) {
            fileReference->endOperation();
            dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false,
                                 PlayerErrorId::InvalidRemoteProtocol, textOf(core(), url));
            return;
        }
        const bool wasGet = method == "GET";
        upload.unencoded = unencoded;
        if (fieldName) upload.fieldName = utf8Copy(fieldName);
        bool binary = false;
        if (!(wasGet && !unencoded))
            if (std::optional<std::string> body = request->bodyForLoad(binary)) upload.variables = *body;
        upload.manageCookies = request->get_manageCookies();
        if (unencoded) upload.method = method;
        if (String* agent = request->get_userAgent()) upload.userAgent = utf8Copy(agent);
        bool sendContentType = false;
        const std::string block = request->headerBlockForLoad(sendContentType).value_or(std::string());
        upload.extraHeaderLines =
            !unencoded || !sendContentType ? net::UploadBody::extraHeaderLines(block) : block;
        const int32_t version = caller->swfVersion;
        upload.decodeVariable = [version](std::string_view text) {
            std::string decoded;
            for (size_t position = 0; position < text.size();)
                position = coreplayer::decodeUrlUnit(text, position, decoded, version, false, false, false);
            return decoded;
        };
    } catch (...) {
        fileReference->endOperation();
        throw;
    }
    fileReference->setUploadRequest(std::move(upload));
    fileReference->setUrl(url);
    holdForUpload(true);
    filecheck::startUploadPolicyCheck(*player, *fileReference, caller);
}

void FileReferenceObject::download(ScriptObject* requestObject, String* defaultFileName) {
    if (!PlatformStage::runsInTheRootPlayer(core())) refuse(PlayerErrorId::NotAvailableInThisContext);
    requireTransferAllowed(false);
    if (!requestObject) toplevel()->throwNullArgumentError("request");
    auto* request = static_cast<URLRequestObject*>(requestObject);
    requireUserAction();
    if (holdsByteArray(*request)) toplevel()->throwArgumentError(PlayerErrorId::ByteArrayPostData);
    const auto [fileReference, player, playerToplevel, caller] = transferParties();
    net::FileReferenceManager* manager = fileReference->manager();
    if (manager->dialogCurrent()) refuse(PlayerErrorId::OneBrowseSessionAtATime);
    if (callerSwfVersion() >= 10 && !fileReference->beginOperation(FileOperation::Download))
        refuse(PlayerErrorId::OneFileOperationAtATime);
    int result = 0;
    try {
        requireStorage();
        const std::string name = defaultFileName ? utf8Copy(defaultFileName) : std::string();
        if (!net::FileReferenceManager::isValidFileName(name)) refuse(PlayerErrorId::ProhibitedFileName);
        const net::UrlResolution base(caller->url);
        const net::UrlResolution target(request->urlForLoad(), &base);
        checkScriptLoadUrl(playerToplevel, *player, *caller, target.url(), net::UrlAccessMode::DataRead,
                           "FileReference.download");
        auto pending = std::make_unique<PendingDownload>();
        pending->url = target.url();
        pending->request = scriptTransferRequest(*request, *player, target, caller);
        pending->caller = caller;
        result = manager->download(fileReference, target.url(), caller->url, name);
        if (result == net::FileReferenceManager::kDownloadStarted) m_pendingDownload = std::move(pending);
    } catch (...) {
        fileReference->endOperation();
        throw;
    }
    if (result == net::FileReferenceManager::kDownloadStarted) return;
    fileReference->endOperation();
    switch (result) {
        case net::FileReferenceManager::kDialogBusy:
            refuse(PlayerErrorId::OneBrowseSessionAtATime);
        case net::FileReferenceManager::kNotNetworkUrl:
        case net::FileReferenceManager::kNoFileName:
            refuse(PlayerErrorId::InvalidRemoteProtocol);
        case net::FileReferenceManager::kForbiddenName:
            refuse(PlayerErrorId::ProhibitedFileName);
        default:
            return;
    }
}

void FileReferenceObject::startDownloadTransfer() {
    std::unique_ptr<PendingDownload> pending = std::move(m_pendingDownload);
    coreplayer::CorePlayer* player = fileReferencePlayerOf(core());
    net::FileReference* fileReference = m_fileReference;
    if (!pending || !player || !fileReference) return;
    if (FileDownloadLoader* earlier = std::exchange(m_downloadLoader, nullptr)) earlier->cancel();
    fileReference->takeTransferId();
    FileDownloadLoader* loader = FileDownloadLoader::open(
        *player, *this, pending->url, std::move(pending->request), pending->caller, fileReference->path());
    if (!loader)
        return fileReference->dispatchStatus(net::FileReference::kTransferFailed,
                                             net::FileReference::kDetailIo);
    m_downloadLoader = loader;
    m_downloadHold = std::make_unique<storage::ScriptObjectHold>(this);
}

void FileReferenceObject::cancelDownloadTransfer() {
    m_pendingDownload.reset();
    if (FileDownloadLoader* loader = std::exchange(m_downloadLoader, nullptr)) loader->cancel();
    m_downloadHold.reset();
}

void FileReferenceObject::loaderGone(const net::URLStreamCallback* loader) {
    if (m_downloadLoader == loader) m_downloadLoader = nullptr;
}

// A completion first gives the progress still owed.
void FileReferenceObject::downloadStatus(int code, int detail) {
    net::FileReference* fileReference = m_fileReference;
    if (!fileReference) return;
    if (code == net::FileReference::kTransferFailed && detail == net::FileReference::kDetailIo &&
        fileReference->cancelled())
        return;
    if (code == net::FileReference::kTransferComplete && fileReference->progressPending) {
        fileReference->progressPending = false;
        fileReference->dispatchProgress(fileReference->pendingLoaded, fileReference->pendingTotal);
    }
    if (code != net::FileReference::kTransferOpened) fileReference->progressPending = false;
    // The hold ends once the outcome has been told.
    std::unique_ptr<storage::ScriptObjectHold> ending;
    if (code != net::FileReference::kTransferOpened) ending = std::move(m_downloadHold);
    fileReference->dispatchStatus(code, detail);
}

void FileReferenceObject::downloadProgressOwed(double loaded, double total) {
    net::FileReference* fileReference = m_fileReference;
    if (!fileReference) return;
    fileReference->progressPending = true;
    fileReference->pendingLoaded = loaded;
    fileReference->pendingTotal = total;
}

void FileReferenceObject::requestPermission() {
    coreplayer::CorePlayer* player = fileReferencePlayerOf(core());
    coreplayer::CoreGlobals* globals = player ? player->globals() : nullptr;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!globals || !playerCore) return;
    const uint32_t status = globals->deviceServices().permissions().getPermissionStatus(
        coreplayer::PermissionManager::kStorage, player);
    dispatchPermissionEvent(core()->internStringLatin1("permissionStatus"), false, false,
                            playerCore->constantString(status));
}

// This platform reports creator codes: the file's own, or null when it has none.
String* FileReferenceObject::get_creator() {
    const std::optional<std::string> creator = withFile().getCreator();
    return creator ? textOf(core(), *creator) : nullptr;
}

void FileReferenceObject::load() {
    if (callerSwfVersion() < 10) refuse(PlayerErrorId::FeatureNotAvailableNow);
    requireTransferAllowed(true, true);
    net::FileReference* fileReference = engine();
    if (!fileReference) refuse(PlayerErrorId::CallsOutOfSequence);
    if (!fileReference->beginOperation(FileOperation::Load)) refuse(PlayerErrorId::OneFileOperationAtATime);
    if (!(fileReference->flags() & net::FileReference::kMayLoad)) {
        fileReference->endOperation();
        refuse(PlayerErrorId::CallsOutOfSequence);
    }
    ByteArrayObject* target = ByteArrayObject::create(toplevel());
    if (!fileReference->startLoad()) {
        fileReference->endOperation();
        refuse(PlayerErrorId::CallsOutOfSequence);
    }
    // The chunks reach it in the frame's poll, after this call.
    m_data = target;
}

void FileReferenceObject::save(Atom data, String* defaultFileName) {
    if (callerSwfVersion() < 10) refuse(PlayerErrorId::FeatureNotAvailableNow);
    requireTransferAllowed(false, true);
    requireUserAction();
    net::FileReference* fileReference = engine();
    if (!fileReference) refuse(PlayerErrorId::CallsOutOfSequence);
    if (!fileReference->beginOperation(FileOperation::Save)) refuse(PlayerErrorId::OneFileOperationAtATime);
    net::FileReferenceManager* manager = fileReference->manager();
    if (manager->dialogCurrent()) {
        fileReference->endOperation();
        refuse(PlayerErrorId::OneBrowseSessionAtATime);
    }
    const std::string name = defaultFileName ? utf8Copy(defaultFileName) : std::string();
    if (!net::FileReferenceManager::isValidFileName(name)) {
        fileReference->endOperation();
        refuse(PlayerErrorId::ProhibitedFileName);
    }
    // A ByteArray is written as it is; any other value as the UTF-8 of its text.
    auto* bytes = isObjectAtom(data) ? dynamic_cast<ByteArrayObject*>(atomObject(data)) : nullptr;
    if (!bytes) {
        bytes = ByteArrayObject::create(toplevel());
        const std::string text = utf8Copy(core()->coerceToString(data));
        bytes->byteArray().write(text.data(), uint32_t(text.size()));
    }
    m_saveSource = bytes;
    if (!fileReference->startSave()) {
        fileReference->endOperation();
        refuse(PlayerErrorId::CallsOutOfSequence);
    }
    manager->save(fileReference, name);
}

ByteArrayObject* FileReferenceObject::get_data() {
    if (callerSwfVersion() < 10) refuse(PlayerErrorId::FeatureNotAvailableNow);
    return m_fileReference && m_fileReference->loadFinished() ? m_data.get() : nullptr;
}

String* FileReferenceObject::get_name() {
    if (!m_fileReference || m_fileReference->name().empty()) refuse(PlayerErrorId::CallsOutOfSequence);
    return textOf(core(), m_fileReference->name());
}

double FileReferenceObject::get_size() {
    net::FileReference& fileReference = withFile();
    uint32_t size = 0;
    if (!fileReference.getSize(size)) toplevel()->throwIOError(PlayerErrorId::FileIOError);
    return double(size);
}

// The type of a file is its extension with the dot; null when its name has none.
String* FileReferenceObject::get_type() {
    net::FileReference& fileReference = withFile();
    const std::string& name = fileReference.name();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return nullptr;
    return textOf(core(), name.substr(dot));
}

double FileReferenceObject::dateTimeOf(double milliseconds) {
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 8.64e15) return std::nan("");
    const double whole = std::trunc(milliseconds);
    return whole == 0 ? 0.0 : whole;
}

ScriptObject* FileReferenceObject::fileDate(bool modification) {
    net::FileReference& fileReference = withFile();
    double creation = 0, modified = 0;
    if (!fileReference.getTimes(creation, modified)) toplevel()->throwIOError(PlayerErrorId::FileIOError);
    ClassClosure* dates = toplevel()->builtinClass(DateClass::kClassId)->asClassClosure();
    return DateObject::create(dates->ivtable(), dates->prototypePtr(),
                              dateTimeOf(modification ? modified : creation));
}

void FileReferenceObject::deliver(const net::FileEvent& event) {
    if (event.type == "select" && m_fileReference) fileChosen(*m_fileReference);
    auto dispatch = [&] {
        AvmCore* vm = core();
        String* type = textOf(vm, event.type);
        if (event.type == "progress") {
            dispatchProgressEvent(type, false, false, uint64_t(event.bytesLoaded),
                                  uint64_t(event.bytesTotal));
        } else if (event.type == "ioError") {
            dispatchIOErrorEvent(type, false, false, int32_t(event.errorId),
                                 event.text.empty() ? nullptr : textOf(vm, event.text));
        } else if (event.type == "httpResponseStatus") {
            String* requestUrl = textOf(vm, m_fileReference ? m_fileReference->url() : std::string());
            String* responseUrl = textOf(vm, event.responseUrl);
            callDispatchHttpStatusEvent(uint32_t(event.status), requestUrl, responseUrl, responseUrl,
                                        textOf(vm, event.responseHeaders));
        } else if (event.type == "httpStatus") {
            String* requestUrl = textOf(vm, m_fileReference ? m_fileReference->url() : std::string());
            dispatchHttpStatus(type, false, false, event.status, requestUrl,
                               event.responseUrl.empty() ? requestUrl : textOf(vm, event.responseUrl));
        } else if (event.type == "uploadCompleteData") {
            dispatchDataEvent(type, false, false, textOf(vm, event.data));
        } else if (event.type == "securityError") {
            String* arguments[2] = {nullptr, nullptr};
            for (size_t i = 0; i < 2 && i < event.messageArguments.size(); ++i)
                arguments[i] = textOf(vm, event.messageArguments[i]);
            dispatchSecurityErrorEvent(int32_t(event.errorId), arguments[0], arguments[1]);
        } else {
            dispatchPlainEvent(type);
        }
    };
    runInCreationContext(this, dispatch);
}

}  // namespace Quenvar
