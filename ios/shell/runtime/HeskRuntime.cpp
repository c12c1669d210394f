/*
 * Builds the player's script world around one runtime object, keeps that object's collected fields
 * alive, and takes everything down in a fixed order. start obtains the platform object and its
 * player; startContent then fills the fields inside a player entry, where later steps use what
 * earlier ones made. The calls after it work on that player to set the identity, directory,
 * content context and API version, and to open the first window. File-level globals hold the
 * instance and its state, so the static functions and the exit handler need no object.
 */
#include "ios/shell/runtime/HeskRuntime.h"

#include <algorithm>
#include <cstdlib>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/display/window/WindowInitOptionsObject.h"
#include "api/filesystem/FileObject.h"
#include "api/system/ApplicationClass.h"
#include "api/system/ApplicationObject.h"
#include "base/memory/GCRoot.h"
#include "base/text/TextEncoding.h"
#include "base/text/Utf8WellFormed.h"
#include "display/swf/ScriptPlayer.h"
#include "ios/shell/app/SWFPlayer.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/PlatformPaths.h"
#include "ios/shell/runtime/RuntimeDeleteable.h"
#include "net/security/SecurityContextTable.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/WindowInitOptions.h"
#include "player/workers/WorkerIsolate.h"
#include "storage/file/ApplicationFileRoots.h"
#include "storage/file/ApplicationUrl.h"
#include "storage/file/FileManagers.h"
#include "storage/file/SyncFileStream.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace ios {

namespace Api = abcblock::Api;
using coreplayer::enterPlayer;
using coreplayer::EntryOutcome;
using coreplayer::SecurityContextTable;

namespace {

HeskRuntime* g_runtime = nullptr;
bool g_destroyed = false;
// Starts true so that a teardown before the first getInstance does nothing; getInstance clears it
// once an instance exists.
bool g_tornDown = true;
bool g_exitHandlerRegistered = false;
bool g_started = false;

// The content directory of the first start, freed with the runtime.
class RememberedContentDirectory final : public runtime::Deleteable {
public:
    // The newest object becomes the current one. The destructor clears the pointer only if it
    // still names the object being deleted, so an older one cannot erase a newer one's entry.
    explicit RememberedContentDirectory(std::string path) : path(std::move(path)) { current = this; }
    ~RememberedContentDirectory() override {
        if (current == this) current = nullptr;
    }
    std::string path;
    static inline RememberedContentDirectory* current = nullptr;
};

std::string utf8Of(const char16_t* units) {
    if (!units) return std::string();
    const int32_t length = Zunder::utf16StrLen(units);
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so three per unit always suffice: 10 units get a buffer of 31 bytes.
    std::string text(size_t(length) * 3 + 1, '\0');
    const int32_t written = Zunder::utf16ToUtf8(units, length, text.data(), int32_t(text.size()));
    // Cuts the buffer to what was written; a negative result from the converter counts as zero and
    // gives an empty string.
    text.resize(size_t(std::max(written, 0)));
    return text;
}

Quenvar::Atom stringAtom(Quenvar::AvmCore* core, const std::string& text) {
    return Quenvar::stringToAtom(
        core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

Quenvar::Atom objectOrNull(Quenvar::ScriptObject* object) {
    return object ? object->toAtom() : Quenvar::kNullObjectAtom;
}

// Looks at the first three bytes only: FWS is an uncompressed SWF, CWS a zlib one and ZWS an LZMA
// one. The caller must supply at least three bytes; the version in the fourth is checked
// separately.
bool isSwfSignature(const uint8_t* header) {
    return (header[0] == 'F' || header[0] == 'C' || header[0] == 'Z') && header[1] == 'W' && header[2] == 'S';
}

}  // namespace

// The array's size must equal the number of rows. With a row too few, the last entry would have a
// null versionText, which the lookup's string_view comparison would read.
const std::array<HeskRuntime::NamespaceRow, 37> HeskRuntime::kNamespaceApiVersions = {{
    {"1.0", 1},   {"1.1", 1},   {"1.5", 3},   {"1.5.1", 4}, {"1.5.2", 6}, {"1.5.3", 6}, {"2.0", 8},
    {"2.5", 9},   {"2.6", 11},  {"2.7", 13},  {"3.0", 15},  {"3.1", 17},  {"3.2", 19},  {"3.3", 21},
    {"3.4", 23},  {"3.5", 25},  {"3.6", 27},  {"3.7", 29},  {"3.8", 31},  {"3.9", 33},  {"4.0", 35},
    {"13.0", 37}, {"14.0", 39}, {"15.0", 41}, {"16.0", 43}, {"17.0", 45}, {"18.0", 47}, {"19.0", 49},
    {"20.0", 51}, {"21.0", 53}, {"22.0", 55}, {"23.0", 57}, {"24.0", 59}, {"25.0", 61}, {"26.0", 63},
    {"27.0", 65}, {"28.0", 67},
}};

int32_t HeskRuntime::apiVersionForNamespace(std::string_view namespaceUri) {
    const std::string_view prefix = CTAppDescriptor::kDescriptorNamespacePrefix;
    if (namespaceUri.substr(0, prefix.size()) != prefix) return 1;
    // What follows the prefix must equal a row's text in full: "3.1" gives 17, while "3.1.0"
    // matches no row and falls back to 1.
    const std::string_view version = namespaceUri.substr(prefix.size());
    for (const NamespaceRow& row : kNamespaceApiVersions)
        if (version == row.versionText) return row.apiVersion;
    return 1;
}

// Between the two limits each SWF version adds two API versions: 10 gives 9, 20 gives 29 and 38
// gives 65. The formula itself would give 67 at 39, so the upper limit joins it without a jump.
int32_t HeskRuntime::apiVersionForSwfVersion(int32_t swfVersion) {
    if (swfVersion <= 9) return 1;
    if (swfVersion >= 39) return 67;
    return 2 * swfVersion - 11;
}

// Exactly traced: the fields change as the runtime starts, and each pass reads them anew.
class HeskRuntime::FieldRoots final : public Zunder::GCRoot {
public:
    FieldRoots(Zunder::GC* gc, const HeskRuntime& runtime)
        : Zunder::GCRoot(gc, this, sizeof(*this), false, true), m_runtime(runtime) {}

    // Names the collected fields afresh on each trace, null ones included. A new field of
    // HeskRuntime that points to a collected object needs a line here, or the collector may free
    // the object while the runtime still uses it.
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_runtime.rootToplevel);
        gc->traceObjectPointer(m_runtime.toplevel);
        gc->traceObjectPointer(m_runtime.rootDomain);
        gc->traceObjectPointer(m_runtime.rootDomainEnv);
        gc->traceObjectPointer(m_runtime.codeContext);
        gc->traceObjectPointer(m_runtime.rootMovie);
        gc->traceObjectPointer(m_runtime.m_runtimeClass);
        return false;
    }

private:
    const HeskRuntime& m_runtime;
};

HeskRuntime::HeskRuntime() = default;

HeskRuntime* HeskRuntime::getInstance() {
    if (g_runtime) return g_runtime;
    g_destroyed = false;
    // The list exists before the exit handler is registered, so it outlives the handler.
    (void)runtime::Deleteable::registeredCount();
    g_runtime = new HeskRuntime();
    g_tornDown = false;
    // One registration serves all instances, because tearDownOnce finds the current one through
    // the globals. The flag is therefore not reset by a teardown.
    if (!g_exitHandlerRegistered) {
        g_exitHandlerRegistered = true;
        std::atexit(&HeskRuntime::tearDownOnce);
    }
    return g_runtime;
}

HeskRuntime* HeskRuntime::existingInstance() {
    return g_runtime;
}

void HeskRuntime::tearDownOnce() {
    if (g_tornDown) return;
    // Set before the delete, so a call that arrives while the destructor runs returns at once
    // instead of deleting twice. g_runtime keeps its value until the destructor has finished, so
    // existingInstance still answers during the teardown.
    g_tornDown = true;
    HeskRuntime* runtime = g_runtime;
    delete runtime;
    g_runtime = nullptr;
    g_destroyed = true;
}

bool HeskRuntime::isStarted() {
    return g_started;
}

const std::string* HeskRuntime::contentDirectory() {
    // The pointer leads into the remembered object, so it is valid only until the teardown's
    // destroyAll; a caller that needs the text longer must copy it.
    return RememberedContentDirectory::current ? &RememberedContentDirectory::current->path : nullptr;
}

Quenvar::ScriptObject* HeskRuntime::initialWindow() {
    return g_runtime && g_runtime->core ? g_runtime->core->initialWindow() : nullptr;
}

// The workers end and the timers stop while the player is whole; the services go before
// the core that names them; the player, its core and its collector go with the platform
// object, and the globals after them.
HeskRuntime::~HeskRuntime() {
    if (player) {
        CTPlayer* stopping = player;
        enterPlayer(*stopping, [&] {
            if (core) core->shutDownWorkers();
            if (platform) platform->stopPlayer();
            // The core holds a plain pointer to the services that this runtime owns, so it is
            // cleared before services.reset() frees them.
            if (core) core->hostServices = nullptr;
        });
    }
    // The platform object deletes the player and its collector.
    m_fieldRoots.reset();
    g_started = false;
    rootToplevel = toplevel = nullptr;
    rootDomain = nullptr;
    rootDomainEnv = nullptr;
    codeContext = nullptr;
    runtimeSecurityContext = contentSecurityContext = nullptr;
    if (player && player->runtime == this) player->runtime = nullptr;
    player = nullptr;
    core = nullptr;
    rootMovie = nullptr;
    m_runtimeClass = nullptr;
    // Clears the process-wide roots only if this runtime set them, so a runtime that never started
    // leaves another owner's roots alone.
    if (m_installedRoots) storage::ApplicationFileRoots::install({});
    services.reset();
    // Ends the remembered content directory and the interface text table, among others. This comes
    // before the platform object goes, because the text table still holds a pointer to the player
    // that the platform deletes.
    runtime::Deleteable::destroyAll();
    delete platform;
    platform = nullptr;
    gc = nullptr;
}

void HeskRuntime::start(const char16_t* applicationDirectory, const char16_t* contentDirectory,
                        bool debugMode, bool debugBuiltin, const char16_t* /*debugHost*/) {
    platform = SWFPlayer::getInstance(debugMode);
    CTPlayer* made = platform->getPlayer();
    // Without a player the start ends here and isStarted stays false; the platform pointer stays
    // set, so the destructor still deletes that object.
    if (!made) return;
    startContent(made, applicationDirectory, contentDirectory, debugMode, debugBuiltin);
}

void HeskRuntime::startContent(CTPlayer* madePlayer, const char16_t* applicationDirectory,
                               const char16_t* contentDirectory, bool debugFlag, bool debugBuiltin) {
    debugMode = debugFlag;
    player = madePlayer;
    gc = player->heap();
    // Made inside the entry: a pending shutdown that runs instead deletes the collector.
    const EntryOutcome outcome = enterPlayer(*player, [&] {
        // Made while the fields are still null, so that whatever the following steps store is
        // already visible to the collector if one of them triggers a collection.
        m_fieldRoots = std::make_unique<FieldRoots>(gc, *this);
        swfVersion = kInitialSwfVersion;
        rootMovie = player->rootMovie;
        player->runtime = this;
        core = new coreplayer::PlayerAvmCore(player, debugMode);
        player->setAvmCore(core);

        // The root movie starts under the runtime's own context, which must be in place before the
        // toplevel is made for that movie below. createContentSecurityContext later swaps in the
        // content's.
        runtimeSecurityContext = player->securityContexts.getContext(
            net::UrlResolution(SecurityContextTable::kRuntimeUrl), kRuntimeContextSwfVersion, true, 1);
        rootMovie->securityContext = runtimeSecurityContext;
        rootMovie->presetContext = true;

        // Both names refer to the same toplevel from here on. The code context comes from it,
        // while the domain environment is looked up by movie and gives the domain.
        rootToplevel = toplevel = core->playerToplevelForMovie(rootMovie);
        codeContext = rootToplevel->getCodeContext();
        rootDomainEnv = core->domainEnvForMovie(rootMovie);
        rootDomain = rootDomainEnv->domain();

        applicationDirectoryText = utf8Of(applicationDirectory);
        // A second start under the same runtime keeps the first directory. A teardown deletes the
        // remembered one, so the next runtime's start records its own.
        if (!RememberedContentDirectory::current) new RememberedContentDirectory(utf8Of(contentDirectory));

        services = std::make_unique<HeskRuntimeServices>(*this);
        core->hostServices = services.get();
        // Needs the services, which supply the storage directory, and so follows their creation.
        // It replaces the installed roots entirely: a directory passed to
        // setApplicationDirectoryPath before the start is lost here.
        storage::ApplicationFileRoots::install(
            {applicationDirectoryText, services->getRuntimeStorageDirectory()});
        m_installedRoots = true;

        // Declared outside the try block so that the handler can still use it. The method frame
        // lies inside and is already unwound when the error is reported.
        Quenvar::ExceptionFrame frame(core);
        try {
            Quenvar::MethodFrameScope method(core, codeContext);
            onStarted(debugMode, debugBuiltin);
        } catch (const Quenvar::ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            reportStartError();
        }
        // Reached after a caught script error as well. An exception of another type skips it and
        // leaves isStarted false.
        g_started = true;
    });
    // A pending shutdown deleted the player.
    if (outcome == EntryOutcome::ShutdownRan) {
        // The platform must drop its pointer too, or its own deletion would delete the player a
        // second time. The block above did not run in this case, so no field roots or services
        // exist, and callers can recognise the outcome by the null player.
        platform->forgetPlayer();
        gc = nullptr;
        player = nullptr;
        core = nullptr;
        rootMovie = nullptr;
    }
}

void HeskRuntime::reportStartError() {
    Quenvar::Exception* exception = core->currentException;
    // With no current exception in the core there is nothing to print. The holder below owns the
    // UTF-8 bytes and has to live until they are written.
    if (!exception) return;
    Quenvar::Utf8StringHolder text(core->coerceToString(exception->atom));
    core->console.writeBytes(text.data, size_t(text.length)).writeChar('\n');
}

void HeskRuntime::setExitCode(int32_t code) {
    if (!m_exitDelegate) return;
    // The code is handed over before the flag is cleared, so the delegate already knows it when
    // the exit sequence flag changes. exit and, unless overridden, exitProcess end here too.
    m_exitDelegate->setExitCode(code);
    m_exitDelegate->setInSystemInitiatedExitSequence(false);
}

void HeskRuntime::clearSystemInitiatedExit() {
    if (m_exitDelegate) m_exitDelegate->setInSystemInitiatedExitSequence(false);
}

std::string HeskRuntime::applicationPath() {
    // This is the bundle's path; it does not follow a directory set through
    // setApplicationDirectoryPath.
    return bundlePath();
}

// The roots of `app:` URLs first; then the application object keeps a File of the
// directory, and the workers get the path as the roots keep it.
void HeskRuntime::setApplicationDirectoryPath(const std::string& path) {
    // Starts from the installed folders and changes one of them, so the runtime storage directory
    // set by the start survives.
    storage::ApplicationFileRoots::Folders folders = storage::ApplicationFileRoots::installed();
    folders.applicationDirectory = path;
    storage::ApplicationFileRoots::install(folders);
    m_installedRoots = true;
    const std::string directory = storage::ApplicationFileRoots::folderOf(storage::FileRoot::Application);
    // The roots are already updated at this point; without a started player, or with an empty
    // folder, only the workers and the application object are left out.
    if (!player || !core || !rootToplevel || directory.empty()) return;
    enterPlayer(*player, [&] {
        coreplayer::recordApplicationDirectoryForWorkers(*core, directory);
        Quenvar::MethodFrameScope method(core, codeContext);
        auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
            Quenvar::apiClass(rootToplevel, Api::vantor_desktop_NativeApplication::classIndex));
        // Without a singleton there is no object to hold the File, and the call does not make one.
        // setApplicationIdentity does, so it should run first if the application object is to
        // receive the directory.
        if (Quenvar::ApplicationObject* application =
                applicationClass ? applicationClass->singleton() : nullptr)
            application->setApplicationDirectory(
                Quenvar::FileObject::newFile(rootToplevel, directory, storage::FileRoot::Application));
    });
}

void HeskRuntime::setApplicationIdentity(coreplayer::PlayerToplevel* inToplevel,
                                         const std::string& applicationId, const std::string& publisherId) {
    // Stored before the player check, so the identity can be read back even without a player, and
    // before the singleton is made, so it is available during that construction.
    m_applicationId = applicationId;
    m_publisherId = publisherId;
    if (!player || !inToplevel) return;
    enterPlayer(*player, [&] {
        Quenvar::MethodFrameScope method(core, inToplevel->getCodeContext());
        auto* applicationClass = static_cast<Quenvar::ApplicationClass*>(
            Quenvar::apiClass(inToplevel, Api::vantor_desktop_NativeApplication::classIndex));
        // An existing singleton is kept, so a repeated call changes the stored identity without
        // making a second application object.
        if (applicationClass && !applicationClass->singleton()) applicationClass->_createSingleton();
    });
}

// Read as a FileStream reads: the file opened is checked to lie inside the root, so a
// link swapped in after the path was checked is caught too.
std::optional<int32_t> HeskRuntime::probeRootSwfVersion(const std::string& url) {
    // The match is case-sensitive and covers exactly four characters; a shorter URL simply
    // compares unequal.
    if (url.compare(0, 4, "app:") != 0) return std::nullopt;
    const storage::ApplicationFileRoots::Folders roots = storage::ApplicationFileRoots::installed();
    const storage::ApplicationUrlPath path = storage::ApplicationUrl::realPathOf(url, roots);
    if (path.isRefused()) return std::nullopt;
    // Zeroed, so bytes that were never read cannot pass for a signature or a version.
    uint8_t header[4] = {};
    try {
        storage::SyncFileStream file(storage::threadFileManager(), path.nativePath, coreplayer::kOpenRead);
        if (!file.isOpenInside(roots.applicationDirectory)) return std::nullopt;
        file.readBytes(header, sizeof header);
    } catch (const storage::FileStreamError&) {
        return std::nullopt;
    }
    // The fourth byte is the version: the bytes C, W, S, 0x1C give 28.
    if (!isSwfSignature(header) || header[3] == 0) return std::nullopt;
    return int32_t(header[3]);
}

// Combines the two version limits and lowers the player's API version to the result. With
// swfVersion 28, a root movie of version 20 and a namespace version of 67, the movie allows 29,
// and the player runs at 29 or at a lower value it already had.
bool HeskRuntime::setApiVersions(const std::string& url, int32_t namespaceApiVersion) {
    if (player) player->namespaceApiVersion = namespaceApiVersion;
    int32_t version = swfVersion;
    // A root movie that cannot be probed is not refused; swfVersion stands in for its version. The
    // same value is kept for a newer movie admitted by allowNewerSwf.
    if (std::optional<int32_t> probed = probeRootSwfVersion(url)) {
        if (*probed > swfVersion && !allowNewerSwf) return false;
        if (*probed <= swfVersion) version = *probed;
    }
    const int32_t apiVersion = std::min(apiVersionForSwfVersion(version), namespaceApiVersion);
    // Only ever lowers the value, so a later call with higher versions cannot raise it again.
    if (player && apiVersion < player->apiVersion) player->apiVersion = apiVersion;
    return true;
}

void HeskRuntime::createContentSecurityContext(const std::string& url,
                                               coreplayer::PlayerToplevel* /*inToplevel*/) {
    if (!player) return;
    // Uses swfVersion as it stands at this call; a change made afterwards by openInitialWindow
    // does not fetch the context again.
    contentSecurityContext =
        player->securityContexts.getContext(net::UrlResolution(url), swfVersion, true, 1);
    player->rootMovie->securityContext = contentSecurityContext;
    player->rootMovie->presetContext = true;
    // The stage is the root content's: made with the runtime's toplevel before the content
    // had a context, it takes the content's, so that the events of the content's objects
    // travel up to the stage and the stage's listeners reach the content.
    if (auto* stage = dynamic_cast<Quenvar::DisplayObject*>(core ? core->stage() : nullptr))
        stage->setSecurityContext(contentSecurityContext);
}

Quenvar::ScriptObject* HeskRuntime::openInitialWindow(const std::string& rootUrl,
                                                      const std::optional<std::string>& title,
                                                      const coreplayer::WindowInitOptions* options,
                                                      CTAppDescriptor& descriptor,
                                                      const std::string& namespaceUri) {
    if (!player) return nullptr;
    // Stays null if a pending shutdown runs in place of the block, so callers must expect null
    // even when a player existed.
    Quenvar::ScriptObject* window = nullptr;
    enterPlayer(*player, [&] {
        // Must precede setApiVersions, which measures the root movie against this field. The
        // refusal comes before anything is constructed, so a movie that is too new leaves no
        // window behind.
        swfVersion = descriptor.maxSWFMajorVersion();
        if (!setApiVersions(rootUrl, apiVersionForNamespace(namespaceUri)))
            rootToplevel->throwError(kSwfVersionTooNewError);
        Quenvar::MethodFrameScope method(core, codeContext);
        auto* made = static_cast<Quenvar::WindowInitOptionsObject*>(Quenvar::constructBlockClass(
            toplevel, Quenvar::ClassBlock::Api, Api::vantor_display_NativeWindowInitOptions::classIndex, {}));
        coreplayer::WindowInitOptions& copy = *made->options();
        // The caller's options are copied into the script object's own set, which is then passed
        // to the window's constructor; the caller's object is not tied to the window.
        if (options) copy.copyOptionsFrom(*options);
        window = Quenvar::constructBlockClass(toplevel, Quenvar::ClassBlock::Api,
                                              Api::vantor_display_NativeWindow::classIndex, {made->toAtom()});
        const Quenvar::Multiname titleName(core->publicNamespaces, core->internStringLatin1("title"));
        const Quenvar::Atom windowAtom = window->toAtom();
        // Set as a script property on the finished window. A missing title is written as an empty
        // string, not skipped.
        toplevel->setproperty(windowAtom, &titleName, stringAtom(core, title.value_or(std::string())),
                              toplevel->toVTable(windowAtom));
        loadRootMovie(rootUrl);
    });
    return window;
}

void HeskRuntime::loadRootMovie(const std::string& rootUrl) {
    auto origin = std::make_unique<coreplayer::RequestOrigin>();
    // The request is made in the runtime's context, not the content's. The function relies on its
    // caller for a non-null player and for the player entry.
    origin->context = runtimeSecurityContext;
    origin->kind = coreplayer::RequestOrigin::kPlayerRequest;
    player->loadMovie(rootUrl, origin);
}

Quenvar::ScriptObject* HeskRuntime::newFile(const std::string& path) {
    if (!player) return nullptr;
    // The runtime keeps no reference to the new File, and its field roots do not cover it, so the
    // caller has to keep it reachable. newInvokeEvent's result is in the same position.
    Quenvar::ScriptObject* made = nullptr;
    enterPlayer(*player, [&] {
        Quenvar::MethodFrameScope method(core, codeContext);
        made =
            Quenvar::constructBlockClass(rootToplevel, Quenvar::ClassBlock::Api,
                                         Api::vantor_filesystem_File::classIndex, {stringAtom(core, path)});
    });
    return made;
}

Quenvar::ScriptObject* HeskRuntime::newInvokeEvent(const std::string& type, bool bubbles, bool cancelable,
                                                   Quenvar::ScriptObject* currentDirectory,
                                                   Quenvar::ScriptObject* arguments,
                                                   const std::string& reason) {
    if (!player) return nullptr;
    Quenvar::ScriptObject* made = nullptr;
    enterPlayer(*player, [&] {
        Quenvar::MethodFrameScope method(core, codeContext);
        // The arguments are positional for the event's constructor, so their order matters. A null
        // directory or argument list is passed as script null.
        made = Quenvar::constructBlockClass(
            rootToplevel, Quenvar::ClassBlock::Api, Api::vantor_events_InvokeEvent::classIndex,
            {stringAtom(core, type), bubbles ? Quenvar::kTrueAtom : Quenvar::kFalseAtom,
             cancelable ? Quenvar::kTrueAtom : Quenvar::kFalseAtom, objectOrNull(currentDirectory),
             objectOrNull(arguments), stringAtom(core, reason)});
    });
    return made;
}

std::unique_ptr<char16_t[]> copyCFStringToUtf16(const std::string* text) {
    if (!text || !Zunder::isWellFormedUtf8(*text)) return nullptr;
    // No UTF-16 form is longer in units than the UTF-8 form in bytes.
    const int32_t capacity = int32_t(text->size()) + 1;
    // One unit beyond the capacity given to the converter leaves room for the terminator even if
    // it fills all of it: "abc" has capacity 4 and a buffer of 5, and its NUL goes to index 3.
    auto units = std::make_unique<char16_t[]>(size_t(capacity) + 1);
    const int32_t written =
        text->empty() ? 0 : Zunder::utf8ToUtf16(text->data(), int32_t(text->size()), units.get(), capacity);
    // Zero units is a failure only for non-empty text. Empty text skips the converter and returns
    // a buffer holding just the NUL, which keeps it distinct from the null returned for bad input.
    if (!text->empty() && written <= 0) return nullptr;
    units[size_t(written)] = 0;
    return units;
}

}  // namespace ios
