// The player's small services for the script API's natives, the renderers and the
// platform layer: the root content's origin, the policy-file log, the depth-and-stencil
// rule, the window lookups, the rasterizer allocators and the offscreen system display.

#include <cassert>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/media/CameraInstanceManager.h"
#include "api/net/NetStreamRegistry.h"
#include "api/notifications/RemoteNotifierRegistry.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "api/ui/GameInputManager.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "media/microphone/MicrophoneInstance.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/globals/LogFiles.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/view/DisplayContextCompositor.h"
#include "player/view/SystemDisplay.h"
#include "player/view/View.h"
#include "player/view/Window.h"
#include "storage/settings/SettingsManager.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"

namespace coreplayer {

// Answers short queries and hands out helper objects for the rest of the player. Several managers
// are built on first request and then kept by the player, while lookups that go through the
// process globals, a window or a view give null or a fixed answer when a link is absent. The
// storage and domain checks both start from the root movie's security context, fetched anew on
// each call. Work on display lists treats the player's own list apart from the manager's, and the
// system display is lent to one user at a time.
SecurityContext* CorePlayer::getRootSecurityContext() const {
    return securityContextOf(rootMovie);
}

// Either the player's own flag or the process-wide abort is enough; without process globals only
// the player's flag counts.
bool CorePlayer::isOutOfMemory() const {
    const CoreGlobals* process = globals();
    return memoryExhausted || (process && process->memoryAbort);
}

const char* CorePlayer::networkingModeName(int32_t mode) {
    switch (mode) {
        case kNetworkingInternal:
            return "internal";
        case kNetworkingNone:
            return "none";
        default:
            return "all";
    }
}

storage::SettingsManager& CorePlayer::settings() {
    // debuggerEnabled is passed on the first call only, so whichever caller comes first fixes the
    // moment it is read.
    if (!m_settings) m_settings = std::make_unique<storage::SettingsManager>(debuggerEnabled);
    return *m_settings;
}

// Takes ownership: the manager held before is destroyed, and a null argument leaves the player
// with none.
void CorePlayer::setGameInputManager(std::unique_ptr<GameInputManager> manager) {
    m_gameInputManager = std::move(manager);
}

CameraInstanceManager& CorePlayer::cameras() {
    if (!m_cameras) m_cameras = std::make_unique<CameraInstanceManager>(*this);
    return *m_cameras;
}

PlatformCameraManager* CorePlayer::cameraDevices() {
    return globals() ? globals()->cameraManager() : nullptr;
}

uint32_t CorePlayer::permissionStatus(int32_t kind) {
    if (!globals()) return kUnknownPermissionString;
    return globals()->deviceServices().permissions().getPermissionStatus(kind, this);
}

Quenvar::NetStreamRegistry& CorePlayer::netStreams() {
    if (!m_netStreams) m_netStreams = std::make_unique<Quenvar::NetStreamRegistry>(heap());
    return *m_netStreams;
}

Quenvar::RemoteNotifierRegistry* CorePlayer::remoteNotifiers() {
    // Tested before the lazy creation, so a closing player neither builds a registry nor hands out
    // one it already has. Callers must therefore expect null here, unlike with netStreams().
    if (closing) return nullptr;
    if (!m_remoteNotifiers) m_remoteNotifiers = std::make_unique<Quenvar::RemoteNotifierRegistry>(heap());
    return m_remoteNotifiers.get();
}

MicrophoneInstanceManager& CorePlayer::microphones() {
    if (!m_microphones) m_microphones = std::make_unique<MicrophoneInstanceManager>(*this);
    return *m_microphones;
}

bool CorePlayer::isLocalStorageAllowed() {
    SecurityContext* root = getRootSecurityContext();
    // The application, the runtime and local files (every sandbox but the remote one).
    if (!root || root->sandboxType != SecurityContext::kRemote) return true;
    // Mode 1 allows at once and mode 2 skips the user setting; any other mode, including the 0
    // used without globals, consults the setting first. Whatever is still undecided goes to the
    // host, so mode 2 alone is not a refusal.
    const int32_t processMode = globals() ? globals()->thirdPartyStorage : 0;
    if (processMode == 1) return true;
    if (processMode != 2 && settings().getBoolSetting("allowThirdPartyLSOAccess")) return true;
    return hostAllowsThirdPartyStorage(root);
}

bool CorePlayer::isRootFromMakerDomain() const {
    const SecurityContext* context = getRootSecurityContext();
    // A missing context counts as no match here, whereas isLocalStorageAllowed() answers true for
    // it.
    if (!context || context->sandboxType != SecurityContext::kRemote) return false;
    // The server's host: user information before an '@' names no host.
    std::string host = net::UrlResolution(context->url).getHost();
    // Only the host is lowered, so the comparison relies on kMakerWebDomain being lower case. The
    // cast keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view domain = kMakerWebDomain;
    // The host must be strictly longer than the suffix, which also keeps the subtraction from
    // wrapping; a host equal to the constant does not match.
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain;
}

// Each "%s" takes the next argument (none left: nothing), "%%" is one '%'.
std::string CorePlayer::formatLocalizedMessage(int32_t messageId, const std::vector<std::string>& arguments) {
    const std::string format = getLocalizedString(messageId);
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // With the single argument "a", the format "%s: 5%% %s" gives "a: 5% ". A '%' at the end
        // or before another character is copied unchanged, and inserted arguments are not scanned
        // again.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == '%')) {
            // The increment moves onto the character after '%', and the loop's own increment then
            // passes it.
            if (format[++i] == '%')
                text += '%';
            else if (next < arguments.size())
                text += arguments[next++];
            continue;
        }
        text += format[i];
    }
    return text;
}

// A message reaches standard error, the policy-file log and a connected debugger.
void CorePlayer::logPolicyFileMessage(int32_t kind, int32_t messageId, bool toFile,
                                      const std::vector<std::string>& arguments) {
    CoreGlobals* process = globals();
    // Kind 0 never reaches standard error, though it can still go to the file and the debugger.
    const bool toLog = kind != 0 && process && process->errorReportingEnable;
    PlayerDebugger* debugger = connectedDebugger();
    // Leaves before any string is looked up or formatted when nobody would receive the message.
    if (!toLog && !toFile && !debugger) return;
    // kind indexes the prefix table below, so other values must stop here.
    if (kind != 0 && kind != 2 && kind != 3) return;
    const std::string prefix = getLocalizedString(kPolicyFilePrefixIds[kind]);
    if (prefix.empty()) return;
    const std::string message = formatLocalizedMessage(messageId, arguments);
    if (message.empty()) return;
    // The debugger gets the message without the newline that the other two outputs need.
    if (debugger) debugger->trace(prefix + message);
    const std::string text = prefix + message + "\n";
    // The text goes in as an argument, not as the format, so a '%' in a message is printed
    // literally. toLog already implies that process is not null.
    if (toLog) process->printToStderr("%s", text.c_str());
    if (toFile && process && process->diagnosticLogFileManager)
        writeLogFile(*process->diagnosticLogFileManager, kPolicyFileLogName, text.c_str(), LogWrite::Append);
}

// A mismatch is reported only when the running code carries the compatibility flag and the
// player's setting is known; every other case counts as a match.
bool CorePlayer::depthAndStencilMatches(bool requested) const {
    if (!m_avmCore || !depthAndStencilKnown) return true;
    const Quenvar::CodeContext* running = m_avmCore->codeContext();
    const Quenvar::CompatibilityFlags* flags = running ? running->compatibilityFlags() : nullptr;
    if (!flags || !flags->has(Quenvar::CompatibilityFlags::kDepthAndStencilMatch)) return true;
    return requested == depthAndStencil;
}

View* CorePlayer::getWindowView() {
    Window* own = getWindow();
    return own ? own->view.get() : nullptr;
}

Window* CorePlayer::createWindow(Window* owner, const WindowInitOptions* options, DisplayList* displayList) {
    return componentFactory()->createWindowFor(*this, owner, options, displayList);
}

void CorePlayer::initWindow(Window& window, const WindowInitOptions* options, DisplayList* displayList) {
    View* view = window.view.get();
    // The list is tied to its window, view and compositor before open() runs, so anything opening
    // triggers finds these links set. Without a list the window is just opened.
    if (displayList) {
        if (view && view->displayCompositor) displayList->setGPUCompositor(view->displayCompositor.get());
        displayList->window = &window;
        displayList->view = view;
    }
    window.open(options);
}

DisplayList* CorePlayer::getWindowDisplayList() {
    View* view = getWindowView();
    return view ? view->display.get() : nullptr;
}

void CorePlayer::removeDisplayList(DisplayList* list) {
    // The player's own list is a member and must stay, so asking to remove it does nothing.
    if (!list || list == &displayList) return;
    // Taken out of the manager first, so the list is no longer registered while its children are
    // being destroyed. The list object itself is not deleted here.
    displayListManager.remove(list);
    list->getRoot()->destroyChildren();
}

void CorePlayer::setShowRedrawRegions(bool show) {
    // Only switching from on to off repaints everything, which clears the region marks left on
    // screen.
    if (showRedrawRegions && !show) {
        displayList.invalidateAll();
        DisplayListIterator lists(displayListManager, false);
        while (DisplayList* list = lists.next()) list->invalidateAll();
    }
    showRedrawRegions = show;
}

// Reaches the lists that exist now and does not request a repaint.
void CorePlayer::setRedrawRegionColor(uint32_t argb) {
    displayList.redrawRegionColor = argb;
    DisplayListIterator lists(displayListManager, false);
    while (DisplayList* list = lists.next()) list->redrawRegionColor = argb;
}

Zunder::BackgroundThreadManager* CorePlayer::backgroundThreads() const {
    // A pool set on the player wins even if parallel rendering is not allowed; with none set and
    // no permission, this returns null.
    if (m_backgroundThreads || !allowsParallelRendering()) return m_backgroundThreads;
    const CoreGlobals* processGlobals = globals();
    return processGlobals ? processGlobals->backgroundThreadManager.get() : nullptr;
}

void CorePlayer::useBackgroundThreads(Zunder::BackgroundThreadManager* pool) {
    m_backgroundThreads = pool;
    // Passes the result of backgroundThreads() instead of pool, so a null pool falls back to the
    // process-wide one where parallel rendering is allowed.
    if (displayList.rasterSlots) displayList.rasterSlots->useThreads(backgroundThreads());
}

render::RasterThreadSlots::SlotAllocators& CorePlayer::getRasterAllocators(int index, int32_t key) {
    // The range is checked only in builds with assertions on; callers must keep index below
    // kThreadSlots.
    assert(index >= 0 && index < render::RasterThreadSlots::kThreadSlots);
    return rasterAllocators.allocatorsFor(index, key);
}

// A surface the view cannot make leaves the display free, so a later request may try
// again.
SystemDisplay* CorePlayer::acquireSystemDisplay(View* view, const Zunder::SRECT& rect, uint32_t format) {
    if (systemDisplayInUse) return nullptr;
    const int32_t width = rect.xmax - rect.xmin, height = rect.ymax - rect.ymin;
    // A kept display is reused if it fits the view, size and format; otherwise it is destroyed
    // before a new surface is requested.
    if (systemDisplay) {
        if (systemDisplay->fits(view, width, height, format))
            systemDisplay->touch();
        else
            releaseSystemDisplay();
    }
    // Set after releaseSystemDisplay(), which clears it, and before the surface is made, so a
    // nested request during creation gets null.
    systemDisplayInUse = true;
    if (systemDisplay) return systemDisplay.get();
    std::unique_ptr<render::Canvas> surface =
        view ? view->createBitmapSurface(width, height, format, View::kPlatformSurface) : nullptr;
    if (!surface) {
        systemDisplayInUse = false;
        return nullptr;
    }
    systemDisplay = std::make_unique<SystemDisplay>(view, std::move(surface), rect, format, *this);
    return systemDisplay.get();
}

// Destroys the display as well as freeing the slot, so pointers from acquireSystemDisplay() dangle
// afterwards.
void CorePlayer::releaseSystemDisplay() {
    systemDisplay.reset();
    systemDisplayInUse = false;
}

}  // namespace coreplayer
