/*
 * Holds a File's native path, root and flags, and carries out the script's operations on them. A
 * synchronous operation checks privileges, turns the stored path into a root-checked one and calls
 * the thread's file manager; those that change the disk throw its last error on failure. The
 * asynchronous variants make the same checks within the call but leave the work to a job, whose
 * outcome returns through JobTarget. Path changes go through setPath, which also recomputes the
 * flags. A browse lends this path to the engine file reference, and the choice comes back through
 * fileChosen or, for several files, ChosenFiles.
 */
#include "api/filesystem/FileObject.h"

#include <optional>
#include <string_view>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/PlatformStage.h"
#include "api/events/CreationContextScope.h"
#include "api/net/file/FileReferenceChecks.h"
#include "base/jobs/AsyncJobThread.h"
#include "base/text/VantorFileString.h"
#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"
#include "net/fileref/MultipleFileBrowse.h"
#include "player/core/CorePlayer.h"
#include "player/globals/FileManager.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/PrivilegeCheck.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/ApplicationUrl.h"
#include "storage/file/FileAccess.h"
#include "storage/file/FileAsyncJob.h"
#include "storage/file/FileManagers.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using storage::FilePath;
using storage::FileRoot;

namespace {

constexpr std::string_view kApplicationScheme = "app";
constexpr std::string_view kApplicationStorageScheme = "app-storage";
constexpr std::string_view kFileScheme = "file";

// The parts of a URL text that the File reads: its scheme, its authority and its path;
// a query and a fragment are ignored.
struct UrlParts {
    // The scheme is a copy because it is lowercased, while the other two fields are views into the
    // parsed text, which must outlive this struct.
    std::string scheme;
    std::string_view authority;
    std::string_view path;
};

std::optional<UrlParts> urlPartsOf(std::string_view text) {
    const size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0 || text[schemeEnd] != ':') return std::nullopt;
    UrlParts parts;
    for (const char c : text.substr(0, schemeEnd))
        parts.scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string_view rest = text.substr(schemeEnd + 1);
    if (rest.substr(0, 2) == "//") {
        const size_t authorityEnd = std::min(rest.find_first_of("/?#", 2), rest.size());
        parts.authority = rest.substr(2, authorityEnd - 2);
        rest = rest.substr(authorityEnd);
    }
    parts.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
    return parts;
}

std::optional<std::string> fileUtf8Of(String* text) {
    Utf16StringHolder units(text);
    return FilePath::utf8Of(std::u16string_view(units.data, size_t(units.length)));
}

}  // namespace

FileObject::FileObject(VTable* vtable, ScriptObject* delegate) : FileReferenceObject(vtable, delegate) {}

FileObject::~FileObject() {
    m_path = nullptr;
    m_chosenFiles = nullptr;
}

bool FileObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // Both members point to collected objects, so they have to be reported here along with what
    // the base class traces; otherwise they could be collected while this File still uses them.
    gc->traceObjectPointer(m_path);
    gc->traceObjectPointer(m_chosenFiles);
    return FileReferenceObject::gcTrace(gc, cursor);
}

bool FileObject::isUrlText(String* text) {
    const std::optional<std::string> bytes = fileUtf8Of(text);
    // `bytes` stays a named local because the parts hold views into it.
    const std::optional<UrlParts> parts = bytes ? urlPartsOf(*bytes) : std::nullopt;
    return parts && (parts->scheme == kFileScheme || parts->scheme == kApplicationScheme ||
                     parts->scheme == kApplicationStorageScheme);
}

// The common gate for a File that has not been given a path: it throws here, before any privilege
// or disk work. The dereference relies on m_path holding text that converts to UTF-8, which is why
// paths from outside are checked before they reach setPath.
std::string FileObject::pathText() {
    if (!m_path) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    return *fileUtf8Of(m_path.get());
}

// A rooted file is checked against its root as the root is installed now and as the
// file system resolves it now, so a link placed after the URL was set is caught too.
std::string FileObject::checkedNativePath() {
    std::string path = pathText();
    if (m_root == FileRoot::None) return path;
    const std::string folder = storage::ApplicationFileRoots::folderOf(m_root);
    // Both tests are needed: relativeTo compares the path texts, while realLocationInside looks at
    // where the path really leads. A link inside the folder that points elsewhere passes the first
    // and fails the second. An empty folder means the root is not available, and is refused as
    // well.
    if (folder.empty() || !FilePath::relativeTo(path, folder) || !FilePath::realLocationInside(path, folder))
        toplevel()->throwIOError(coreplayer::PlayerErrorId::FileAccessDenied);
    return path;
}

void FileObject::setPath(const std::string& path, FileRoot root) {
    m_path = core()->newStringUTF8(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()));
    m_root = root;
    // The flags are recomputed from the root at each call, which discards what was there. Code
    // that wants other flags, as listingOf, canonicalize and fileChosen do, has to assign m_flags
    // after calling setPath.
    m_flags =
        storage::fileInfoFlags(root == FileRoot::Application          ? storage::kFilePermissionAppResource
                               : root == FileRoot::ApplicationStorage ? storage::kFilePermissionLocalStore
                                                                      : 0);
}

void FileObject::requireReadAccess() {
    // Called only for its throw: a File without a path reports that before any missing privilege.
    // A null result from readCheckPrivilege means that this read needs no privilege.
    pathText();
    if (const char* privilege =
            storage::readCheckPrivilege(m_flags, coreplayer::callerIsApplicationContent(toplevel())))
        coreplayer::requirePrivilege(toplevel(), privilege);
}

void FileObject::requireWriteAccess() {
    pathText();
    // Unlike a read, a write may need several privileges, and the first one missing ends the loop
    // with a throw.
    for (const char* privilege : storage::writeCheckPrivileges(m_flags))
        coreplayer::requirePrivilege(toplevel(), privilege);
}

void FileObject::throwFileManagerError() {
    toplevel()->throwIOError(storage::threadFileManager().lastError());
}

// Checks both ends of a copy or move and returns their native paths, source first.
// `sourceIsWritten` is true for a move, since that takes the source away from its old place and so
// needs write access there. Privileges come before the root checks, so a caller without them
// learns nothing from the file system.
std::pair<std::string, std::string> FileObject::checkedTransferPaths(FileObject* destination,
                                                                     bool sourceIsWritten) {
    if (!destination) toplevel()->throwNullArgumentError("newLocation");
    destination->pathText();
    if (sourceIsWritten)
        requireWriteAccess();
    else
        requireReadAccess();
    destination->requireWriteAccess();
    return {checkedNativePath(), destination->checkedNativePath()};
}

std::pair<std::string, std::string> FileObject::transferPaths(FileObject* destination, bool sourceIsWritten) {
    std::pair<std::string, std::string> paths = checkedTransferPaths(destination, sourceIsWritten);
    // Made only for the synchronous calls. It runs before the file manager starts, so that copying
    // "/a" to "/a/b" is turned down with nothing written.
    if (storage::destinationContainsSource(storage::threadFileManager(), paths.first, paths.second))
        toplevel()->throwIOError(coreplayer::PlayerErrorId::DestinationContainsSource);
    return paths;
}

bool FileObject::get_exists() {
    requireReadAccess();
    // The temporary string returned by checkedNativePath lives until the end of the full
    // expression, so its c_str() stays valid during the call. The neighbouring one-line calls rely
    // on the same rule.
    return storage::threadFileManager().entryExists(checkedNativePath().c_str());
}

bool FileObject::get_isDirectory() {
    requireReadAccess();
    return storage::threadFileManager().entryIsDirectory(checkedNativePath().c_str());
}

bool FileObject::get_isHidden() {
    requireReadAccess();
    return storage::threadFileManager().entryIsHidden(checkedNativePath().c_str());
}

bool FileObject::get_isSymbolicLink() {
    requireReadAccess();
    return storage::threadFileManager().entryIsSymbolicLink(checkedNativePath().c_str());
}

void FileObject::createDirectory() {
    requireWriteAccess();
    const std::string path = checkedNativePath();
    coreplayer::FileManager& files = storage::threadFileManager();
    if (!files.createDirectory(path.c_str(), true)) throwFileManagerError();
    // The wish may have been recorded before the folder existed, when there was nothing on disk to
    // mark, so it is applied here. The comparison avoids writing an attribute that already has the
    // wanted value. The result of setting it is not looked at, so the directory still counts as
    // created.
    if (files.isExcludedFromBackup(path.c_str()) != m_preventBackupWish)
        files.setExcludedFromBackup(path.c_str(), m_preventBackupWish);
}

void FileObject::deleteFile() {
    requireWriteAccess();
    if (!storage::threadFileManager().removeFile(checkedNativePath().c_str())) throwFileManagerError();
}

void FileObject::deleteDirectory(bool deleteDirectoryContents) {
    requireWriteAccess();
    if (!storage::threadFileManager().removeDirectory(checkedNativePath().c_str(), deleteDirectoryContents))
        throwFileManagerError();
}

void FileObject::moveToTrash() {
    requireWriteAccess();
    if (!storage::threadFileManager().removeToTrash(checkedNativePath().c_str())) throwFileManagerError();
}

void FileObject::copyTo(FileObject* newLocation, bool overwrite) {
    const auto [source, destination] = transferPaths(newLocation, false);
    if (!storage::threadFileManager().copyEntry(source.c_str(), destination.c_str(), overwrite))
        throwFileManagerError();
}

void FileObject::moveTo(FileObject* newLocation, bool overwrite) {
    const auto [source, destination] = transferPaths(newLocation, true);
    if (!storage::threadFileManager().moveEntry(source.c_str(), destination.c_str(), overwrite))
        throwFileManagerError();
}

ScriptObject* FileObject::getDirectoryListing() {
    requireReadAccess();
    const std::string path = checkedNativePath();
    coreplayer::FileManager& files = storage::threadFileManager();
    // Existence and kind are tested ahead of the listing so that the script gets a distinct error
    // for a missing entry and for one that is not a directory, instead of whatever the file
    // manager reports.
    if (!files.entryExists(path.c_str()))
        toplevel()->throwIOError(coreplayer::PlayerErrorId::FileDoesNotExist);
    if (!files.entryIsDirectory(path.c_str()))
        toplevel()->throwIOError(coreplayer::PlayerErrorId::NotADirectory);
    std::vector<coreplayer::DirectoryEntry> entries;
    if (!files.listDirectory(path.c_str(), entries)) throwFileManagerError();
    std::vector<std::string> names;
    for (coreplayer::DirectoryEntry& entry : entries) names.push_back(std::move(entry.name));
    return listingOf(path, names);
}

double FileObject::get_spaceAvailable() {
    requireReadAccess();
    uint64_t bytes = 0;
    // A failed query gives 0 and does not throw. The double below is exact for values up to 2^53
    // bytes.
    if (!storage::threadFileManager().getFreeSpace(checkedNativePath().c_str(), &bytes)) return 0;
    return double(bytes);
}

FileObject* FileObject::newFile(Toplevel* toplevel, const std::string& path, FileRoot root) {
    // Slot 0 of the array is the receiver and is not counted, so a count of 0 constructs without
    // arguments. The new File has no path until setPath runs below.
    Atom receiver[1] = {kNullObjectAtom};
    const Atom made =
        apiClass(toplevel, abcblock::Api::vantor_filesystem_File::classIndex)->construct(0, receiver);
    auto* file = static_cast<FileObject*>(atomObject(made));
    file->setPath(path, root);
    return file;
}

ScriptObject* FileObject::listingOf(const std::string& path, const std::vector<std::string>& names) {
    // Keeps the separator single: "/" stays "/", while "/a" becomes "/a/". The path must not be
    // empty, because back() on an empty string is undefined.
    const std::string prefix = path.back() == '/' ? path : path + "/";
    ArrayObject* listing = ArrayClass::of(toplevel())->newArray(uint32_t(names.size()));
    for (const std::string& name : names) {
        // A name that is not UTF-8 could not be named again by the File made for it.
        if (!FilePath::isWellFormedUtf8(name)) continue;
        FileObject* file = newFile(toplevel(), prefix + name, m_root);
        // Has to follow newFile, whose setPath derives the flags from the root alone. This File's
        // flags may differ from those, for example after a browse.
        file->m_flags = m_flags;
        const Atom made = objectToAtom(file);
        listing->push(&made, 1);
    }
    return listing;
}

// ----- the asynchronous operations

void FileObject::requireNoPendingJob() {
    // One File runs one job at a time, because m_pendingJob and m_jobHold have room for one only.
    // The asynchronous operations call this before startJob, which would otherwise overwrite both.
    if (m_pendingJob) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
}

// The job reaches the player's job thread, or is dropped at once when the player has
// none (a worker's toplevel, or a closing player), which reports nothing.
void FileObject::startJob(storage::FileAsyncJob::Kind kind, std::string path, std::string destination,
                          bool overwrite) {
    auto* job =
        new storage::FileAsyncJob(kind, m_jobTarget, std::move(path), std::move(destination), overwrite);
    // The pending job and its hold are recorded before the job is handed on or deleted, because a
    // dropped job ends through endJob, which clears both. Recorded afterwards, they would stay set
    // for a job that is gone, and later operations would be refused. The hold is there for this
    // File, which the job reaches through m_jobTarget.
    m_pendingJob = job;
    m_jobHold = std::make_unique<storage::ScriptObjectHold>(this);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) {
        delete job;
        return;
    }
    Zunder::AsyncJobThread::enqueueForPlayer(job, &player->asyncMessageOwner);
}

// Marks the File as idle and hands the hold over to the caller. The result must be kept in a local
// until the event has been sent; ignoring it would release the hold at once, while the caller
// still works with the File.
std::unique_ptr<storage::ScriptObjectHold> FileObject::endJob() {
    m_pendingJob = nullptr;
    return std::move(m_jobHold);
}

void FileObject::deleteFileAsync() {
    requireWriteAccess();
    requireNoPendingJob();
    // The path is checked while the argument is evaluated, before startJob runs. A refusal is
    // thrown to the caller and leaves no job pending.
    startJob(storage::FileAsyncJob::Kind::DeleteFile, checkedNativePath());
}

void FileObject::deleteDirectoryAsync(bool deleteDirectoryContents) {
    requireWriteAccess();
    requireNoPendingJob();
    startJob(deleteDirectoryContents ? storage::FileAsyncJob::Kind::DeleteDirectoryTree
                                     : storage::FileAsyncJob::Kind::DeleteDirectory,
             checkedNativePath());
}

void FileObject::moveToTrashAsync() {
    requireWriteAccess();
    requireNoPendingJob();
    startJob(storage::FileAsyncJob::Kind::MoveToTrash, checkedNativePath());
}

// A destination that contains the source is the job's ioError, not the call's.
void FileObject::copyToAsync(FileObject* newLocation, bool overwrite) {
    // The bindings are not const, unlike those of copyTo, so that both strings can be moved into
    // the job.
    auto [source, destination] = checkedTransferPaths(newLocation, false);
    requireNoPendingJob();
    startJob(storage::FileAsyncJob::Kind::Copy, std::move(source), std::move(destination), overwrite);
}

void FileObject::moveToAsync(FileObject* newLocation, bool overwrite) {
    auto [source, destination] = checkedTransferPaths(newLocation, true);
    requireNoPendingJob();
    startJob(storage::FileAsyncJob::Kind::Move, std::move(source), std::move(destination), overwrite);
}

void FileObject::getDirectoryListingAsync() {
    requireReadAccess();
    requireNoPendingJob();
    startJob(storage::FileAsyncJob::Kind::Listing, checkedNativePath());
}

void FileObject::cancel() {
    if (!m_pendingJob) return;
    // Must come before endJob, which clears m_pendingJob. Cancelling an idle File does nothing,
    // and cancelling a running job sends no event from here.
    m_pendingJob->detach();
    const std::unique_ptr<storage::ScriptObjectHold> hold = endJob();
}

void FileObject::dispatchJobFailure(int32_t errorId) {
    dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, nullptr);
}

void FileObject::JobTarget::fileJobFailed(int32_t errorId) {
    // The job is ended before the event goes out, so a handler may start another operation on the
    // same File without being refused. That new job sets its own m_jobHold, while the old hold
    // stays in this local until the dispatch returns.
    const std::unique_ptr<storage::ScriptObjectHold> hold = m_file.endJob();
    m_file.dispatchJobFailure(errorId);
}

void FileObject::JobTarget::fileJobCompleted() {
    const std::unique_ptr<storage::ScriptObjectHold> hold = m_file.endJob();
    m_file.dispatchPlainEvent(m_file.core()->internStringLatin1("complete"));
}

// The listing's Files keep to this File's root and carry its flags, as those of the
// synchronous listing do: a File of the application directory listed is still one.
void FileObject::JobTarget::fileJobListed(const std::vector<std::string>& names) {
    // Copied out first: endJob sets m_pendingJob to null, after which the job can no longer be
    // reached through it.
    const std::string path = m_file.m_pendingJob->path();
    const std::unique_ptr<storage::ScriptObjectHold> hold = m_file.endJob();
    FileObject& file = m_file;
    file.dispatchFileListEvent(file.core()->internStringLatin1("directoryListing"), false, false,
                               file.listingOf(path, names));
}

void FileObject::JobTarget::fileJobDropped() {
    // No event is sent for a dropped job. The File becomes idle, and the hold is released on
    // return.
    const std::unique_ptr<storage::ScriptObjectHold> hold = m_file.endJob();
}

String* FileObject::get_nativePath() {
    // Uses the root-checked path, so reading this property throws for a rooted File whose real
    // location has left its root. The url getter compares path texts only.
    const std::string path = checkedNativePath();
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()));
}

void FileObject::set_nativePath(String* value) {
    if (!value) toplevel()->throwArgumentError(ErrorId::NullPointer);
    const std::optional<std::string> path = fileUtf8Of(value);
    // Emptiness is tested before the first character is read. Text that does not convert to UTF-8
    // gets the same error as a relative path, while null has an error of its own above.
    if (!path || path->empty() || (*path)[0] != '/') toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // The root is reset to none even when the path lies in an application folder, so a File set by
    // native path does not gain that root's flags.
    setPath(FilePath::normalized(*path), FileRoot::None);
}

String* FileObject::get_url() {
    const std::string path = pathText();
    std::string url;
    if (m_root == FileRoot::None) {
        url = "file://" + FilePath::percentEncoded(path, true);
    } else {
        const std::optional<std::string> relative =
            FilePath::relativeTo(path, storage::ApplicationFileRoots::folderOf(m_root));
        // Reached when the stored path no longer lies under the root's folder as it is now, in
        // which case there is no application URL to give.
        if (!relative) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
        url = std::string(m_root == FileRoot::Application ? kApplicationScheme : kApplicationStorageScheme) +
              ":";
        size_t start = 0;
        // Encodes one component at a time, so "x/y" under the application root adds "/x" and then
        // "/y" to give "app:/x/y". After the last component `start` is size + 1, which ends the
        // loop. An empty relative path, the root folder itself, skips the loop and becomes "app:/"
        // below.
        while (!relative->empty() && start <= relative->size()) {
            size_t end = std::min(relative->find('/', start), relative->size());
            url +=
                "/" + FilePath::percentEncoded(std::string_view(*relative).substr(start, end - start), false);
            start = end + 1;
        }
        if (relative->empty()) url += "/";
    }
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
}

void FileObject::set_url(String* value) {
    const std::optional<std::string> text = value ? fileUtf8Of(value) : std::nullopt;
    const std::optional<UrlParts> parts = text ? urlPartsOf(*text) : std::nullopt;
    if (!parts || (!parts->authority.empty() && parts->authority != "localhost") || parts->path.empty() ||
        parts->path[0] != '/')
        toplevel()->throwArgumentError(ErrorId::InvalidParam);
    if (parts->scheme == kFileScheme) {
        const std::optional<std::string> decoded = FilePath::percentDecoded(parts->path);
        if (!decoded) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        setPath(FilePath::normalized(*decoded), FileRoot::None);
        return;
    }
    // The whole text is passed, not the parts found above, because ApplicationUrl does its own
    // reading of application URLs. A missing root is reported apart from a malformed URL: the
    // first depends on the state of the application, the second on the argument.
    const storage::ApplicationUrlPath rooted =
        storage::ApplicationUrl::lexicalPathOf(*text, storage::ApplicationFileRoots::installed());
    if (rooted.refusal == storage::ApplicationUrlRefusal::NoRoot)
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    if (rooted.isRefused()) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    setPath(rooted.nativePath, rooted.root);
}

// ----- paths resolved from this File

std::pair<std::string, FileRoot> FileObject::resolved(std::string_view relative) {
    const std::string base = pathText();
    // Works on the path text alone, without asking the file system, so the result need not exist.
    // Links are looked at later, when checkedNativePath is called on the File made from it.
    const std::string path = FilePath::normalized(base + "/" + std::string(relative));
    if (m_root == FileRoot::None) return {path, FileRoot::None};
    const std::string folder = storage::ApplicationFileRoots::folderOf(m_root);
    if (folder.empty() || !FilePath::relativeTo(base, folder))
        toplevel()->throwIOError(coreplayer::PlayerErrorId::FileAccessDenied);
    // Climbing out of a root does not throw but stops at the root's folder. With folder "/r" and
    // base "/r/a", "../../x" normalizes to "/x", which is outside, so "/r" is returned with the
    // root kept.
    if (!FilePath::relativeTo(path, folder)) return {folder, m_root};
    return {path, m_root};
}

// "\\", "%2E" and "%2F" are ordinary characters of a name here: the separator is "/"
// alone and a native path is never percent-decoded.
FileObject* FileObject::resolvePath(String* path) {
    if (!path) toplevel()->throwArgumentError(ErrorId::NullPointer);
    const std::optional<std::string> text = fileUtf8Of(path);
    if (!text) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    // Absolute paths and URLs do not depend on this File, so they go to the File constructor as
    // its one argument. Only the three known schemes count as URLs: "http:x" is taken as an
    // ordinary name below this File.
    if (text->starts_with('/') || isUrlText(path)) {
        Atom arguments[2] = {kNullObjectAtom, stringToAtom(path)};
        const Atom made =
            apiClass(toplevel(), abcblock::Api::vantor_filesystem_File::classIndex)->construct(1, arguments);
        return static_cast<FileObject*>(atomObject(made));
    }
    const auto [resolvedPath, root] = resolved(*text);
    return newFile(toplevel(), resolvedPath, root);
}

namespace {

// Empty components are skipped, so "/a//b/" gives "a" and "b". The views point into `path`, which
// the caller has to keep alive.
std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> components;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Two paths that share no more than a mount folder lie on different volumes.
bool sharesOnlyAMountFolder(const std::vector<std::string_view>& from, size_t shared) {
    // "/mnt/a" and "/mnt/b" share just "mnt", so they count as separate volumes. Under any other
    // first folder, sharing one component or none still allows a relative path.
    return shared <= 1 && !from.empty() && (from[0] == "mnt" || from[0] == "Volumes");
}

}  // namespace

// Counts the leading components the two paths share, climbs with ".." from the rest of this one
// and appends the rest of the other. From "/a/b" to "/a/c/d" one is shared, which gives "../c/d".
// Null means that no relative path can be given; an empty string means that both paths have the
// same components.
String* FileObject::getRelativePath(ScriptObject* ref, bool useDotDot) {
    if (!ref) toplevel()->throwArgumentError(ErrorId::NullPointer);
    requireReadAccess();
    auto* other = dynamic_cast<FileObject*>(ref);
    if (!other) toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    other->requireReadAccess();
    // Files under different roots have no relative path, even if their native paths share folders.
    if (other->m_root != m_root) return nullptr;
    const std::string fromPath = pathText(), toPath = other->pathText();
    const std::vector<std::string_view> from = componentsOf(fromPath), to = componentsOf(toPath);
    size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
    // Without "..", the other path must start with all of this File's components, so the shared
    // count has to equal their number.
    if (useDotDot ? sharesOnlyAMountFolder(from, shared) : shared != from.size()) return nullptr;
    std::string relative;
    for (size_t i = shared; i < from.size(); ++i) relative += relative.empty() ? ".." : "/..";
    for (size_t i = shared; i < to.size(); ++i) {
        if (!relative.empty()) relative += '/';
        relative += to[i];
    }
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(relative.data()), int32_t(relative.size()));
}

FileObject* FileObject::get_parent() {
    const auto [parentPath, root] = resolved("..");
    // At the top of a root, resolved stops at the root's folder and returns the same path again.
    // An unchanged path therefore means that there is no parent.
    if (parentPath == pathText()) return nullptr;
    return newFile(toplevel(), parentPath, root);
}

// The flags stay those of this File's root only while the canonical path lies under it.
void FileObject::canonicalize() {
    const std::string path = checkedNativePath();
    Zunder::VantorFileString canonical(path.c_str());
    // When the file manager cannot resolve the path, the checked one is used as it stands, so the
    // call does not throw for that.
    if (!storage::threadFileManager().canonicalizePath(canonical)) canonical.assign(path.c_str());
    std::string result = canonical.utf8();
    // The resolved text must meet the same conditions as other paths before it is stored, since
    // pathText converts it back later. If it does not, the earlier path is kept.
    if (result.empty() || result[0] != '/' || !FilePath::isWellFormedUtf8(result)) result = path;
    result = FilePath::normalized(result);
    // Saved now because setPath below overwrites the flags. They are put back only if the root is
    // kept; a path that resolves outside its root gets the flags of an unrooted File.
    const uint8_t flags = m_flags;
    const FileRoot root =
        m_root != FileRoot::None &&
                FilePath::relativeTo(result, storage::ApplicationFileRoots::folderOf(m_root))
            ? m_root
            : FileRoot::None;
    setPath(result, root);
    if (root != FileRoot::None) m_flags = flags;
}

// ----- the backup exclusion

std::string FileObject::existingEntryPath() {
    if (!m_path) return {};
    std::string path = checkedNativePath();
    return storage::threadFileManager().entryExists(path.c_str()) ? path : std::string();
}

bool FileObject::get_preventBackup() {
    const std::string path = existingEntryPath();
    // The remembered wish answers only while there is no entry; once one exists, its state on disk
    // counts.
    if (path.empty()) return m_preventBackupWish;
    return storage::threadFileManager().isExcludedFromBackup(path.c_str());
}

void FileObject::set_preventBackup(bool value) {
    // Recorded whether or not the entry exists, so that a later createDirectory can apply it.
    m_preventBackupWish = value;
    const std::string path = existingEntryPath();
    if (!path.empty()) storage::threadFileManager().setExcludedFromBackup(path.c_str(), value);
}

// ----- the browse dialogs

// The Files an open-multiple dialog chose, collected in the File's `m_chosenFiles`, and
// the dialog's outcome told to the File. It lives as long as the File's browse does.
class FileObject::ChosenFiles final : public net::FileListOwner {
public:
    ChosenFiles(FileObject& file, net::FileCaller caller) : m_file(file), m_caller(std::move(caller)) {}

    // A chosen path that is not absolute or not UTF-8 could not be named again by a File.
    net::FileReference* addFile(const std::string& path) override {
        // Read from the File at the time of the call, since the list belongs to the File and this
        // object keeps no pointer to it. Without a list the choice is declined with null.
        ArrayObject* files = m_file.m_chosenFiles.get();
        if (!files || path.empty() || path[0] != '/' || !FilePath::isWellFormedUtf8(path)) return nullptr;
        FileObject* chosen = newFile(m_file.toplevel(), FilePath::normalized(path), FileRoot::None);
        // Follows newFile, which has just set the flags for an unrooted File, and replaces them
        // with the upload permission.
        chosen->m_flags = storage::fileInfoFlags(storage::kFilePermissionUpload);
        net::FileReference* fileReference = chosen->selectFile(path, m_caller);
        // Tested before the push, so a file the engine reference did not accept does not appear in
        // the list given to the script.
        if (!fileReference) return nullptr;
        const Atom value = chosen->toAtom();
        files->push(&value, 1);
        return fileReference;
    }
    size_t fileCount() const override {
        ArrayObject* files = m_file.m_chosenFiles.get();
        return files ? files->getLengthProperty() : 0;
    }
    net::FileReference* file(size_t index) const override {
        return engineFileReferenceAt(m_file.m_chosenFiles.get(), index);
    }
    void notifyList(int code) override {
        FileObject& file = m_file;
        auto dispatch = [&] {
            if (code == net::FileReference::kSelected)
                file.dispatchFileListEvent(file.core()->internStringLatin1("selectMultiple"), false, false,
                                           file.m_chosenFiles.get());
            else
                file.dispatchPlainEvent(file.core()->internStringLatin1("cancel"));
        };
        // The lambda captures its locals by reference, so it may only run during this call. Codes
        // other than kSelected end as "cancel".
        runInCreationContext(&file, dispatch);
    }

private:
    FileObject& m_file;
    net::FileCaller m_caller;
};

void FileObject::browseForOpen(String* title, ScriptObject* typeFilter) {
    browseFor(net::FileReferenceManager::kBrowseOpen, title, typeFilter);
}

void FileObject::browseForOpenMultiple(String* title, ScriptObject* typeFilter) {
    browseFor(net::FileReferenceManager::kBrowseOpenMultiple, title, typeFilter);
}

void FileObject::browseForSave(String* title) {
    browseFor(net::FileReferenceManager::kBrowseSave, title, nullptr);
}

void FileObject::browseForDirectory(String* title) {
    browseFor(net::FileReferenceManager::kBrowseDirectory, title, nullptr);
}

// The checks come in a fixed order: the root player, whether dialogs can be shown, the
// storage permission (opening one file and saving), the privilege, the title, a dialog
// already open, the filters. The engine file reference then holds this File's path, so
// that the dialog starts there (and a save offers its name).
void FileObject::browseFor(int mode, String* title, ScriptObject* typeFilter) {
    using Manager = net::FileReferenceManager;
    if (!PlatformStage::runsInTheRootPlayer(core())) return;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) return;
    // Lack of dialog support is reported as an ioError event, not as an exception, and comes
    // before the privilege and title checks. A script therefore sees this event even when its
    // title is null.
    if (!player->canBrowseForFiles()) {
        dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false,
                             coreplayer::PlayerErrorId::BrowseUnsupported, nullptr);
        return;
    }
    if (mode == Manager::kBrowseOpen || mode == Manager::kBrowseSave) requireStorage();
    coreplayer::requirePrivilege(toplevel(), mode == Manager::kBrowseSave ? storage::kPrivilegeFileWrite
                                                                          : storage::kPrivilegeFileRead);
    if (!title) toplevel()->throwNullArgumentError("title");
    net::FileReference* fileReference = engine();
    if (!fileReference) return;
    Manager* manager = fileReference->manager();
    if (!manager) return;
    // Checked before m_chosenFiles is touched below, so a second attempt cannot replace the list
    // that an open dialog is still filling.
    if (manager->dialogCurrent())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::OneBrowseSessionAtATime);
    std::vector<host::FileDialogFilter> filters;
    if (mode == Manager::kBrowseOpen || mode == Manager::kBrowseOpenMultiple)
        filters = filecheck::dialogFiltersOf(dynamic_cast<ArrayObject*>(typeFilter), toplevel());
    // A File without a path clears the reference, so that a file left there by an earlier browse
    // is not used as the starting point.
    if (m_path)
        fileReference->setFile(pathText(), fileReference->flags());
    else
        fileReference->clearFile();
    // The manager receives a weak pointer and so does not keep ChosenFiles alive. That matters
    // because ChosenFiles refers to this File by plain reference; the owning pointer stays in
    // m_chosenFilesOwner. For the other modes the weak pointer is empty.
    std::weak_ptr<net::FileListOwner> chosenFiles;
    if (mode == Manager::kBrowseOpenMultiple) {
        // A fresh array for each browse, so earlier choices do not show up again. It is in place
        // before the dialog opens, because addFile turns files away while there is none.
        m_chosenFiles = ArrayClass::of(toplevel())->newArray();
        m_chosenFilesOwner =
            std::make_shared<ChosenFiles>(*this, callerRecord(filecheck::callerContext(toplevel())));
        chosenFiles = m_chosenFilesOwner;
    }
    manager->browseForFile(mode, fileReference, utf8Copy(title), std::move(filters), chosenFiles);
}

// The dialog's choice is a native path of its own, outside any application root.
void FileObject::fileChosen(net::FileReference& fileReference) {
    const std::string& path = fileReference.path();
    // A choice that cannot be stored as a path leaves the File's path, root and flags as they
    // were.
    if (path.empty() || path[0] != '/' || !FilePath::isWellFormedUtf8(path)) return;
    setPath(FilePath::normalized(path), FileRoot::None);
    // Comes after setPath, which has just reset the flags; the reference's own flags are the ones
    // that apply to a chosen file.
    m_flags = uint8_t(fileReference.flags());
}

}  // namespace Quenvar
