/*
 * Answers process-wide questions from static state: the resolution flag and the scale are computed
 * once and cached, the interface orientation sits in one atomic, and names come from fixed tables.
 * A rotation takes two steps: interfaceWillRotateToOrientation posts the first notification and
 * schedules a timer, whose call stores the new value and posts the second. Between the two,
 * orientation() still gives the old value. The first call of isHighResSupported or scale fixes its
 * answer for the life of the process, so the active descriptor must be in place by then.
 */
#include "ios/shell/view/CTUtilities.h"

#include <array>
#include <atomic>

#include "host/foundation/NSNotificationCenter.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIScreen.h"

namespace ios {

namespace {

// Shared by the nameless table entry and the out-of-range answer of stringForLocalizedId. The
// static_assert below compares pointers, so the table must use this constant and not a second
// literal with the same text.
constexpr const char* kUnnamedConsoleMessage = "IDS_<?>";

// Console message ids 1 to 101 in order; id 79 (a socket to a high port of the
// requester's own host) has no name.
constexpr std::array<const char*, 101> kConsoleMessageKeys = {
    "IDS_CONSOLE_CASE",
    "IDS_CONSOLE_SANDBOX",
    "IDS_CONSOLE_NOT_PERMITTED",
    "IDS_CONSOLE_TITLE",
    "IDS_CONSOLE_FSCOMMAND_HALTED",
    "IDS_CONSOLE_URL_HALTED",
    "IDS_CONSOLE_SECURITY_CONTEXT",
    "IDS_CONSOLE_SECURITY_NULL",
    "IDS_CONSOLE_SECURITY_PLAYER",
    "IDS_CONSOLE_WARN_NO_PROP",
    "IDS_CONSOLE_WARN_NOT_A_FUNC",
    "IDS_CONSOLE_WARN_NOT_DEFINED",
    "IDS_CONSOLE_WARN_400",
    "IDS_CONSOLE_WARN_401",
    "IDS_CONSOLE_WARN_402",
    "IDS_CONSOLE_WARN_403",
    "IDS_CONSOLE_WARN_404",
    "IDS_CONSOLE_WARN_405",
    "IDS_CONSOLE_WARN_406",
    "IDS_CONSOLE_WARN_500",
    "IDS_CONSOLE_WARN_501",
    "IDS_CONSOLE_WARN_502",
    "IDS_CONSOLE_WARN_503",
    "IDS_CONSOLE_WARN_504",
    "IDS_CONSOLE_WARN_505",
    "IDS_CONSOLE_WARN_NO_CONNECT",
    "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL",
    "IDS_CONSOLE_WARN_CORRUPT_DATA",
    "IDS_CONSOLE_WARN_FAIL_PLACE",
    "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR",
    "IDS_CONSOLE_WARN_FTP_FILE",
    "IDS_CONSOLE_WARN_HTTP_REQUEST",
    "IDS_CONSOLE_WARN_HTTP_QUERY",
    "IDS_CONSOLE_WARN_HTTP_SEND",
    "IDS_CONSOLE_WARN_NET_CONNECT",
    "IDS_CONSOLE_WARN_NET_OPEN",
    "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE",
    "IDS_CONSOLE_WARN_BAD_PORT",
    "IDS_CONSOLE_WARN_WARNING_LIMIT",
    "IDS_CONSOLE_WARN_UNDECLARED_PROP",
    "IDS_CONSOLE_WARN_UNDECLARED_VAR",
    "IDS_CONSOLE_WARN_SOCKET_ERROR",
    "IDS_CONSOLE_WARN_STACK",
    "IDS_CONSOLE_WARN_HOST",
    "IDS_CONSOLE_WARN_GENERIC_HOST",
    "IDS_CONSOLE_WARN_EXCEPTION",
    "IDS_CONSOLE_WARN_HTTP_STATUS",
    "IDS_CONSOLE_WARN_NO_URL",
    "IDS_CONSOLE_SECURITY_DIALOG",
    "IDS_CONSOLE_LOCAL_OUTBOUND",
    "IDS_CONSOLE_LOCAL_INBOUND",
    "IDS_CONSOLE_WARN_AVM1_LOADED_AVM2",
    "IDS_CONSOLE_WINDOW_HALTED",
    "IDS_CONSOLE_ALLOW_NETWORK",
    "IDS_CONSOLE_NO_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE",
    "IDS_CONSOLE_PREFIX_OK",
    "IDS_CONSOLE_PREFIX_WARNING",
    "IDS_CONSOLE_PREFIX_ERROR",
    "IDS_CONSOLE_GOOD_POLICY_FILE",
    "IDS_CONSOLE_BAD_POLICY_FILE_TYPE",
    "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
    "IDS_CONSOLE_POLICY_FILE_NO_HEADERS",
    "IDS_CONSOLE_POLICY_FILE_REDIRECT",
    "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
    "IDS_CONSOLE_TOP_URL",
    "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_HDR_FTP",
    "IDS_CONSOLE_META_POLICY_HDR_CONFLICT",
    "IDS_CONSOLE_META_POLICY_HDR_PREV",
    "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP",
    "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
    "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE",
    "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
    "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE",
    "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_FILE_PREV",
    "IDS_CONSOLE_META_POLICY_DEFAULT",
    kUnnamedConsoleMessage,
    "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT",
    "IDS_CONSOLE_META_POLICY_IMPLICIT",
    "IDS_CONSOLE_META_POLICY_REJECT",
    "IDS_CONSOLE_POLICY_FILE_TOO_BIG",
    "IDS_CONSOLE_MASTER_SELF_INVALIDATED",
    "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
    "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW",
    "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
    "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
    "IDS_CONSOLE_SOCKET_UNAVAILABLE",
    "IDS_CONSOLE_NO_ASFUNCTION",
    "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR",
    "IDS_CONSOLE_POLICY_REASON_DATA",
    "IDS_CONSOLE_POLICY_REASON_HEADERS",
    "IDS_CONSOLE_QUESTIONABLE_SCRIPTING",
    "IDS_CONSOLE_WARN_ALLOW_NEVER",
    "IDS_CONSOLE_WARN_ALLOW_SAMEDOM",
    "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG",
    "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
    "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET",
    "IDS_CONSOLE_USER_ACTION_REQUIRED",
};

// Id n sits at index n - 1, so index 78 is id 79. Missing initialisers would leave null pointers
// at the end of the array, which the second test catches; the first catches a shift among the
// entries up to id 79.
static_assert(kConsoleMessageKeys[78] == kUnnamedConsoleMessage && kConsoleMessageKeys[100] != nullptr,
              "every console message id from 1 to 101 has its entry");

// Indexed directly by the device code, 0 to 6, whereas the interface table below starts at code 1.
// The landscape names stand in opposite order in the two: code 3 is left for the device and right
// for the interface.
constexpr std::array<const char*, 7> kDeviceOrientationNames = {
    "UIDeviceOrientationUnknown",
    "UIDeviceOrientationPortrait",
    "UIDeviceOrientationPortraitUpsideDown",
    "UIDeviceOrientationLandscapeLeft",
    "UIDeviceOrientationLandscapeRight",
    "UIDeviceOrientationFaceUp",
    "UIDeviceOrientationFaceDown",
};

// Interface orientations 1 to 4.
constexpr std::array<const char*, 4> kInterfaceOrientationNames = {
    "UIInterfaceOrientationPortrait",
    "UIInterfaceOrientationPortraitUpsideDown",
    "UIInterfaceOrientationLandscapeRight",
    "UIInterfaceOrientationLandscapeLeft",
};

// Interface orientations are recorded by the main thread's timers and read anywhere.
std::atomic<int64_t> recordedOrientation{1};

// In seconds, as it is added to RunLoop::now().
constexpr double kRotationRecordDelay = 0.00025;

// The function-local static is built on the first call, so the order in which files initialise
// their globals does not matter.
std::shared_ptr<void>& tracer() {
    static std::shared_ptr<void> kept;
    return kept;
}

}  // namespace

// Caches nothing and judges the descriptor it is given. With mode "high" on a 2.0 screen a listed
// machine gets false; with another mode a listed machine gets true. On a 1.0 screen the list has
// no effect.
bool CTUtilities::highResolutionAnswerFor(CTAppDescriptor& descriptor) {
    bool highResolution = descriptor.displayMode() == "high";
    auto excludedDevices = descriptor.displayModeExcludedDevices();
    // The list is tested first because the last operand dereferences it.
    if (excludedDevices && host::UIScreen::mainScreen().scale() > 1.0 &&
        CTAppDescriptor::deviceListNamesMachine(*excludedDevices, host::UIDevice::currentDevice().machine()))
        highResolution = !highResolution;
    return highResolution;
}

bool CTUtilities::isHighResSupported() {
    // C++ runs this initialiser once, even with concurrent first callers; a later change of the
    // active descriptor does not alter the answer.
    static const bool answer = highResolutionAnswerFor(CTAppDescriptor::activeDescriptor());
    return answer;
}

double CTUtilities::scale() {
    // With high resolution off the screen's own scale is ignored: 100 points stay 100 pixels even
    // on a 2.0 screen.
    static const double answer = isHighResSupported() ? host::UIScreen::mainScreen().scale() : 1.0;
    return answer;
}

int64_t CTUtilities::orientation() {
    return recordedOrientation.load();
}

bool CTUtilities::orientationIsLandscape() {
    // The atomic is read once into a local. With two reads, a change from 4 to 3 between them
    // could fail both tests and report a landscape screen as not landscape.
    int64_t recorded = orientation();
    return recorded == 3 || recorded == 4;
}

const void* CTUtilities::notificationObject() {
    // Only the address counts: it is unique and stays the same for the whole process, so a poster
    // and an observer can match on it.
    static const char classObject = 0;
    return &classObject;
}

void CTUtilities::interfaceWillRotateToOrientation(int64_t orientation) {
    // The comparison is with the recorded value, which a pending timer has not changed yet. With 1
    // recorded, a call with 1 does nothing, while a call with 3 posts at once and leaves 1
    // recorded until the timer fires.
    if (orientation == CTUtilities::orientation()) return;
    host::NSNotificationCenter::defaultCenter().postNotificationName_object(kInterfaceWillRotateNotification,
                                                                            notificationObject());
    // The orientation is captured by value because this call has returned when the timer fires.
    // The recording depends on the current thread's run loop being run.
    host::RunLoop::current()->addTimer(std::make_shared<host::RunLoopTimer>(
        host::RunLoop::now() + kRotationRecordDelay, 0,
        [orientation](host::RunLoopTimer&) { _interfaceDidRotateToOrientation(orientation); }));
}

void CTUtilities::_interfaceDidRotateToOrientation(int64_t timerOrientation) {
    // Stored before the notification is posted, so an observer that calls orientation() reads the
    // new value. The cast keeps the low 32 bits: 4294967299 is recorded as 3.
    recordedOrientation.store(static_cast<int32_t>(timerOrientation));
    host::NSNotificationCenter::defaultCenter().postNotificationName_object(kInterfaceDidRotateNotification,
                                                                            notificationObject());
}

const char* CTUtilities::stringForDeviceOrientation(int64_t orientation) {
    // The range is tested on the signed value, before the cast, since a negative code would become
    // a huge index.
    if (orientation < 0 || orientation >= static_cast<int64_t>(kDeviceOrientationNames.size()))
        return "UIDeviceOrientation<?>";
    return kDeviceOrientationNames[static_cast<size_t>(orientation)];
}

const char* CTUtilities::stringForInterfaceOrientation(int64_t orientation) {
    // Code 0 gets the fallback here, although the device table has a name for it. Code 3 reads
    // index 2, landscape right.
    if (orientation < 1 || orientation > static_cast<int64_t>(kInterfaceOrientationNames.size()))
        return "UIInterfaceOrientation<?>";
    return kInterfaceOrientationNames[static_cast<size_t>(orientation - 1)];
}

const char* CTUtilities::stringForLocalizedId(int id) {
    // Ids 0 and 102 both stop here; ids 1 and 101 read the first and last entries. The result is a
    // static string in either case, so the caller must not free it.
    if (id < 1 || id > static_cast<int>(kConsoleMessageKeys.size())) return kUnnamedConsoleMessage;
    return kConsoleMessageKeys[static_cast<size_t>(id - 1)];
}

void CTUtilities::setTracer(std::shared_ptr<void> object) {
    // Replacing the kept object drops this reference to the previous one; a null argument leaves
    // nothing kept.
    tracer() = std::move(object);
}

}  // namespace ios
