/*
 * Answers the stage's script properties from the display list, its view, the root movie and the
 * platform stage. setDisplayList supplies the list and builds the platform stage over it; while
 * either is missing, the members that need it return a fallback or do nothing. Many members begin
 * with requireOwnerPermissions, which throws for a caller without access to the root's content, so
 * a refused call changes nothing. The scale mode and the alignment share the list's layoutFlags,
 * and a change to either has the view layout recalculated. Removing or swapping children checks
 * access to the children concerned before ContainerObject does the work.
 */
#include "api/display/StageObject.h"

#include <cmath>

#include "api/display/PlatformStage.h"
#include "api/display/window/WindowObject.h"
#include "api/geom/RectangleObject.h"
#include "avm1/actions/ActionList.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/SObjectChildList.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "render/gpu/context/DisplayContext.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

namespace {

// A stage is made only by a player core, whose toplevels are all player toplevels.
coreplayer::PlayerToplevel* playerToplevel(const ScriptObject* object) {
    return static_cast<coreplayer::PlayerToplevel*>(object->toplevel());
}

// The table serves both directions, mode to name in the getter and name to mode in the setter. The
// null name ends it.
const coreplayer::PlayerToplevel::EnumName kScaleModes[] = {
    {"noBorder", coreplayer::DisplayList::kNoBorder},
    {"exactFit", coreplayer::DisplayList::kExactFit},
    {"noScale", coreplayer::DisplayList::kNoScale},
    {"showAll", coreplayer::DisplayList::kShowAll},
    {nullptr, 0},
};

// The mask of the four alignment bits, used to compare and replace them without touching the other
// layout flags.
constexpr uint32_t kAlignmentBits =
    coreplayer::DisplayList::kAlignLeft | coreplayer::DisplayList::kAlignRight |
    coreplayer::DisplayList::kAlignTop | coreplayer::DisplayList::kAlignBottom;

// The alignment letters in the order the getter writes them.
struct AlignmentLetter {
    char16_t letter;
    uint32_t bit;
};
constexpr AlignmentLetter kAlignmentLetters[] = {
    {u'T', coreplayer::DisplayList::kAlignTop},
    {u'B', coreplayer::DisplayList::kAlignBottom},
    {u'L', coreplayer::DisplayList::kAlignLeft},
    {u'R', coreplayer::DisplayList::kAlignRight},
};

// Letters above 0x60 are taken in upper case.
uint32_t alignmentBitOf(char16_t unit) {
    // For example 't' is 0x74 and becomes 0x54, 'T'. Other characters above 0x60 are shifted too,
    // but land on none of the four letters.
    if (unit > 0x60) unit = char16_t(unit - 0x20);
    for (const AlignmentLetter& entry : kAlignmentLetters)
        if (entry.letter == unit) return entry.bit;
    // An unknown letter adds no bit, so set_align ignores it.
    return 0;
}

// Zero and negative rates become the lowest rate, rates from the highest on the highest;
// a positive rate below the lowest is kept. NaN is refused before this.
double clampedFrameRate(double rate) {
    // NaN fails both comparisons and would come back unchanged, which is why the setter tests for
    // it first.
    if (rate <= 0) return StageObject::kLowestFrameRate;
    if (rate >= StageObject::kHighestFrameRate) return StageObject::kHighestFrameRate;
    return rate;
}

}  // namespace

StageObject::StageObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate) {
    // Starts as a rectangle of zeros, which stays until setSoftKeyboardRect replaces it.
    m_softKeyboardRect = atomObject(playerToplevel(this)->createRectangle(0, 0, 0, 0));
}

StageObject::~StageObject() {
    m_platformStage = nullptr;
    m_softKeyboardRect = nullptr;
    m_displayList = nullptr;
    m_nativeWindow = nullptr;
}

bool StageObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The same four references the destructor clears; the base class traces its own after them.
    gc->traceObjectPointer(m_platformStage);
    gc->traceObjectPointer(m_softKeyboardRect);
    gc->traceObjectPointer(m_displayList);
    gc->traceObjectPointer(m_nativeWindow);
    return ContainerObject::gcTrace(gc, cursor);
}

void StageObject::setNativeWindow(WindowObject* window) {
    m_nativeWindow = window;
    // The link runs both ways, so the window learns its stage here. Passing null clears the
    // stage's side alone.
    if (window) window->setStage(this);
}

void StageObject::setDisplayList(coreplayer::DisplayList* list) {
    m_displayList = list;
    // A new list comes with a new platform stage, so one built over an earlier list is not kept.
    m_platformStage = PlatformStage::create(list, playerToplevel(this));
}

void StageObject::releaseDisplayList() {
    // The platform stage lets go of the list but stays itself, so members that ask it still reach
    // it, while those that read m_displayList take their fallback.
    if (m_platformStage) m_platformStage->releaseDisplayList();
    m_displayList = nullptr;
}

void StageObject::setSoftKeyboardRect(ScriptObject* rectangle) {
    m_softKeyboardRect = rectangle;
}

coreplayer::View* StageObject::view() const {
    // Null both without a display list and for a list without a view, so callers need just one
    // test.
    return m_displayList ? m_displayList->view.get() : nullptr;
}

void StageObject::requireOwnerPermissions() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::SecurityContext* caller = callerSecurityContext();
    coreplayer::SecurityContext* root = owner ? owner->getRootSecurityContext() : nullptr;
    // The one result that lets the caller through is 1. Any other ends in a SecurityError that
    // names the caller's URL first and the root's second.
    if (contentAccessResult(caller, root) == 1) return;
    AvmCore* avm = core();
    playerToplevel(this)->throwSecurityError(coreplayer::PlayerErrorId::StageOwnerAccessDenied,
                                             avm->newStringUTF8FromCString(caller->url.c_str()),
                                             avm->newStringUTF8FromCString(root->url.c_str()));
}

// ----- frame rate, invalidation, layout

double StageObject::get_frameRate() {
    coreplayer::CorePlayer* owner = player();
    // Without a player the rate reads as 0.
    return owner ? owner->rootFrameRate() : 0;
}

void StageObject::set_frameRate(double rate) {
    requireOwnerPermissions();
    coreplayer::CorePlayer* owner = player();
    // The permission check has already run, so a refused caller gets its error even for NaN. For a
    // permitted caller NaN leaves the rate as it was.
    if (std::isnan(rate) || !owner || !owner->rootMovie) return;
    const double clamped = clampedFrameRate(rate);
    owner->rootMovie->frameRate = clamped;
    // The period is in milliseconds: a clamped rate of 25 gives 1000 / 25 = 40. Rate, period and
    // frame clock are updated together so that they agree.
    owner->rootMovie->framePeriod = 1000.0 / clamped;
    owner->frameClock.retimeNextFrame(owner->rootMovie->framePeriod);
}

void StageObject::invalidate() {
    if (m_displayList) m_displayList->invalidateForRender(callerSecurityContext());
}

String* StageObject::get_scaleMode() {
    requireOwnerPermissions();
    // Without a display list the mode reads as showAll.
    const int32_t mode = m_displayList
                             ? int32_t(m_displayList->layoutFlags & coreplayer::DisplayList::kScaleModeBits)
                             : int32_t(coreplayer::DisplayList::kShowAll);
    return playerToplevel(this)->enumValueToString(kScaleModes, "scaleMode", mode);
}

void StageObject::set_scaleMode(String* name) {
    requireOwnerPermissions();
    // Converted before the display list is looked at, so a name the conversion refuses is refused
    // with or without a list.
    const auto mode = uint32_t(playerToplevel(this)->enumStringToValue(kScaleModes, "scaleMode", name));
    // Setting the mode already in force costs no new layout.
    if (!m_displayList || (m_displayList->layoutFlags & coreplayer::DisplayList::kScaleModeBits) == mode)
        return;
    // The old mode bits are cleared before the new ones go in, and the alignment bits in the same
    // word stay as they are.
    m_displayList->layoutFlags =
        (m_displayList->layoutFlags & ~coreplayer::DisplayList::kScaleModeBits) | mode;
    m_displayList->recalculateViewLayout(coreplayer::DisplayList::Repaint::kDirty);
}

String* StageObject::get_align() {
    requireOwnerPermissions();
    const uint32_t flags = m_displayList ? m_displayList->layoutFlags : 0;
    // Room for all four letters and a closing zero. Top and left set give "TL" with length 2; no
    // bit set gives an empty string.
    char text[5] = {};
    int length = 0;
    for (const AlignmentLetter& entry : kAlignmentLetters)
        if (flags & entry.bit) text[length++] = char(entry.letter);
    return core()->newStringLatin1(text, length);
}

void StageObject::set_align(String* text) {
    requireOwnerPermissions();
    playerToplevel(this)->checkNullArgument(text, "align");
    uint32_t bits = 0;
    const int32_t length = text->length();
    // Letters are read one by one, so their order and repeats do not matter: "rb" sets the right
    // and bottom bits and reads back as "BR". An empty string clears all four.
    for (int32_t i = 0; i < length; ++i) bits |= alignmentBitOf(text->charAt(i));
    // As with the scale mode, an unchanged alignment brings no new layout.
    if (!m_displayList || (m_displayList->layoutFlags & kAlignmentBits) == bits) return;
    m_displayList->layoutFlags = (m_displayList->layoutFlags & ~kAlignmentBits) | bits;
    m_displayList->recalculateViewLayout(coreplayer::DisplayList::Repaint::kDirty);
}

// From content version 10 the size the layout computed; otherwise the size of the view
// of the stage's native window, and no native window shows a stage here.
int32_t StageObject::stageExtent(bool vertical) {
    requireOwnerPermissions();
    coreplayer::CorePlayer* owner = player();
    if (!owner || !m_displayList) return 0;
    // Both size getters come through here and differ just in the field they pick.
    const int32_t computed = vertical ? m_displayList->stageHeight : m_displayList->stageWidth;
    if (owner->getEffectiveSwfVersion() >= kFirstVersionWithComputedStageSize && computed != 0)
        return computed;
    return 0;
}

int32_t StageObject::get_stageWidth() {
    return stageExtent(false);
}

int32_t StageObject::get_stageHeight() {
    return stageExtent(true);
}

// The platform window keeps the size its view gives it, so only the layout's size is
// taken again.
void StageObject::setStageSize(int32_t /*width*/, int32_t /*height*/) {
    requireOwnerPermissions();
    if (m_displayList) m_displayList->updateStageSize();
}

void StageObject::set_stageWidth(int32_t width) {
    coreplayer::View* shown = view();
    // A width below 1, or any width while the view is full screen, is ignored without an error.
    if (width < 1 || (shown && shown->isFullScreen())) return;
    // The other dimension is read back so that setStageSize gets a full pair.
    const int32_t height = get_stageHeight();
    requireOwnerPermissions();
    setStageSize(width, height);
}

void StageObject::set_stageHeight(int32_t height) {
    coreplayer::View* shown = view();
    if (height < 1 || (shown && shown->isFullScreen())) return;
    // get_stageWidth checks the permissions while the argument is worked out, before setStageSize
    // checks them again.
    setStageSize(get_stageWidth(), height);
}

// ----- context menu, focus

bool StageObject::get_showDefaultContextMenu() {
    requireOwnerPermissions();
    return m_displayList && m_displayList->showDefaultContextMenu;
}

void StageObject::set_showDefaultContextMenu(bool show) {
    requireOwnerPermissions();
    // An unchanged value returns here, so the player command below is sent for real changes alone.
    if (!m_displayList || bool(m_displayList->showDefaultContextMenu) == show) return;
    m_displayList->showDefaultContextMenu = show;
    // The new value travels as the text "true" or "false", after the flag is stored.
    if (coreplayer::CorePlayer* owner = player())
        owner->platformCommand("FSCommand:showmenu", show ? "true" : "false");
}

DisplayObject* StageObject::focusedObject() const {
    // Null when there is no display list or nothing has the focus.
    coreplayer::SObject* focused = m_displayList ? m_displayList->focusedObject.get() : nullptr;
    return focused ? focused->getScriptObject() : nullptr;
}

ScriptObject* StageObject::get_focus() {
    DisplayObject* focused = focusedObject();
    // A focused object the caller may not access reads as null, just like no focus at all.
    // isFocusInaccessible tells the two apart.
    if (!focused || contentAccessResult(callerSecurityContext(), focused->securityContext()) != 1)
        return nullptr;
    return focused;
}

void StageObject::_assignFocus(ScriptObject* object, String* /*direction*/) {
    if (!m_displayList) return;
    auto* target = dynamic_cast<DisplayObject*>(object);
    // Null, or an object that is no DisplayObject, passes a null node as the new focus.
    m_displayList->setScriptFocus(target ? target->sobject() : nullptr);
    // Notes that script assigned the focus while a key-down event was being dispatched.
    // Assignments at other times leave the flag alone.
    if (coreplayer::CorePlayer* owner = m_displayList->player;
        owner && (owner->keyEventFlags & coreplayer::CorePlayer::kKeyDownDispatching))
        owner->keyEventFlags |= coreplayer::CorePlayer::kFocusAssignedByScript;
}

bool StageObject::isFocusInaccessible() {
    // False when nothing has the focus, so true means that an object has it and the caller may not
    // reach it.
    DisplayObject* focused = focusedObject();
    return focused && contentAccessResult(callerSecurityContext(), focused->securityContext()) != 1;
}

bool StageObject::get_stageFocusRect() {
    requireOwnerPermissions();
    return m_displayList && m_displayList->showFocusRect;
}

void StageObject::set_stageFocusRect(bool on) {
    requireOwnerPermissions();
    if (m_displayList) m_displayList->showFocusRect = on;
}

String* StageObject::get_colorCorrectionSupport() {
    // A fixed answer that depends on neither the display list nor the view.
    return core()->internStringLatin1("notSupported");
}

// ----- quality

String* StageObject::get_quality() {
    requireOwnerPermissions();
    coreplayer::CorePlayer* owner = player();
    const char* name = owner ? owner->getQualityName() : nullptr;
    // No player or no quality name gives null instead of an empty string.
    return name ? core()->internStringLatin1(name) : nullptr;
}

// An unknown name changes nothing and raises nothing; names match in any letter case.
void StageObject::set_quality(String* name) {
    requireOwnerPermissions();
    playerToplevel(this)->checkNullArgument(name, "quality");
    coreplayer::CorePlayer* owner = player();
    // A named local, so that the UTF-8 text lives until setQualityByName has read it.
    Utf8StringHolder text(name);
    // The quality belongs to the player, so the player's own display list is laid out again rather
    // than m_displayList.
    if (owner && owner->setQualityByName(text.data))
        owner->displayList.recalculateViewLayout(coreplayer::DisplayList::Repaint::kDirty);
}

// ----- platform stage

String* StageObject::get_displayState() {
    requireOwnerPermissions();
    return m_platformStage ? m_platformStage->getDisplayState() : nullptr;
}

void StageObject::set_displayState(String* name) {
    requireOwnerPermissions();
    // Checked before the platform stage is looked at, so null raises the error even when there is
    // none.
    playerToplevel(this)->checkNullArgument(name, "displayState");
    if (m_platformStage) m_platformStage->setDisplayState(this, name);
}

ScriptObject* StageObject::get_fullScreenSourceRect() {
    requireOwnerPermissions();
    return m_platformStage ? m_platformStage->getFullScreenSourceRect() : nullptr;
}

void StageObject::set_fullScreenSourceRect(ScriptObject* rectangle) {
    requireOwnerPermissions();
    // Null is not refused here, unlike in set_displayState, and is handed on as null.
    if (m_platformStage) m_platformStage->setFullScreenSourceRect(static_cast<RectangleObject*>(rectangle));
}

uint32_t StageObject::get_fullScreenWidth() {
    requireOwnerPermissions();
    return m_platformStage ? m_platformStage->getFullScreenWidth() : 0;
}

uint32_t StageObject::get_fullScreenHeight() {
    requireOwnerPermissions();
    return m_platformStage ? m_platformStage->getFullScreenHeight() : 0;
}

bool StageObject::get_mouseLock() {
    requireOwnerPermissions();
    coreplayer::View* shown = view();
    // Reads false while no view shows the stage.
    return shown && shown->getMouseLock();
}

void StageObject::set_mouseLock(bool /*locked*/) {
    // A refused caller gets the SecurityError; any other gets the error below, whichever value it
    // passes.
    requireOwnerPermissions();
    toplevel()->throwError(coreplayer::PlayerErrorId::FeatureNotAvailable);
}

ScriptObject* StageObject::get_stageVideos() {
    return m_platformStage ? m_platformStage->getStageVideos(this) : nullptr;
}

void StageObject::listenerAdded(String* type) {
    if (!type->equalsLatin1("stageVideoAvailability")) return;
    // Called for its effect on the platform stage; the result is not used.
    if (m_platformStage) m_platformStage->getStageVideos(this);
    // The event is not sent from here but by the next flushStageVideoAvailability. Two listeners
    // added before that flush share one event.
    m_stageVideoAvailabilityPending = true;
}

void StageObject::flushStageVideoAvailability() {
    if (!m_stageVideoAvailabilityPending) return;
    // Cleared before the event goes out, so a listener added while it is dispatched asks for
    // another one at a later flush. The request is also used up when there is no display context.
    m_stageVideoAvailabilityPending = false;
    coreplayer::View* shown = view();
    if (!shown || !shown->displayContext) return;
    // One stage video is enough to count as available.
    const bool available = shown->getStageVideoCount() >= 1;
    // Has to outlive the dispatch, because the driver text passed to it may point into this
    // string.
    std::string info;
    dispatchStageVideoAvailability(available, stageVideoReason(available),
                                   stageVideoDriverInfo(available, info));
}

int32_t StageObject::stageVideoReason(bool available) const {
    if (available) return kNoError;
    coreplayer::View* shown = view();
    // Hardware display being disallowed is reported as the user's choice. A missing view falls
    // under the other reason.
    return shown && !shown->hardwareDisplayAllowed ? kUserDisabled : kWmodeIncompatible;
}

const char* StageObject::stageVideoDriverInfo(bool available, std::string& info) const {
    // The result is either a literal or a pointer into info, so it holds as long as the caller
    // leaves info alone.
    if (!available) return "unknown";
    coreplayer::View* shown = view();
    coreplayer::CorePlayer* owner = player();
    coreplayer::CoreGlobals* globals = owner ? owner->globals() : nullptr;
    render::DisplayContext* context = shown ? shown->displayContext : nullptr;
    // Hardware is reported when a context exists, the globals do not disable video planes and the
    // context is accelerated. Missing globals count as not disabling them. If the context gives no
    // details, the plain word "hardware" stands in.
    if (context && !(globals && globals->disableHWVideoPlanes) && context->isHardwareAccelerated())
        return context->getInfoString(info) ? info.c_str() : "hardware";
    return "software";
}

void StageObject::dispatchStageVideoAvailability(bool available, int32_t reason, const char* driver) {
    // Indexed by the reason code, so the order has to follow the reason constants.
    static constexpr const char* kReasonNames[] = {"noError", "wModeIncompatible", "userDisabled",
                                                   "driverTooOld"};
    AvmCore* scriptCore = core();
    // A code outside 0 to 3 gets a general name instead of reading past the table.
    const char* reasonName = reason >= 0 && reason < 4 ? kReasonNames[reason] : "unavailable";
    dispatchStageVideoAvailabilityEvent(
        scriptCore->internStringLatin1("stageVideoAvailability"), false, false,
        scriptCore->internStringLatin1(available ? "available" : "unavailable"),
        scriptCore->internStringLatin1(reasonName),
        scriptCore->internString(scriptCore->newStringUTF8FromCString(driver)));
}

ScriptObject* StageObject::get_stage3Ds() {
    return m_platformStage ? m_platformStage->getStage3Ds(this) : nullptr;
}

uint32_t StageObject::get_color() {
    return m_displayList ? m_displayList->backgroundColor : 0;
}

void StageObject::set_color(uint32_t color) {
    requireOwnerPermissions();
    // The top byte is forced to 0xFF, so the background is opaque whatever alpha the script gives:
    // 0x00336699 and 0x80336699 both become 0xFF336699.
    if (m_displayList) m_displayList->setBackgroundColor(color | 0xFF000000u, -1);
}

bool StageObject::get_wmodeGPU() {
    return m_platformStage && m_platformStage->isWmodeGPU();
}

bool StageObject::get_allowsFullScreen() {
    return m_platformStage && m_platformStage->allowsFullScreen();
}

bool StageObject::get_allowsFullScreenInteractive() {
    coreplayer::CorePlayer* owner = player();
    if (!owner) return false;
    coreplayer::CoreGlobals* globals = owner->globals();
    // Missing globals do not forbid the mode; the player's own setting then decides.
    if (globals && globals->isFullScreenInteractiveDisabled(nullptr)) return false;
    // While a request for the mode is pending the answer is false, even if the player allows it.
    return owner->allowsFullScreenInteractive() && !owner->fullScreenInteractivePending;
}

double StageObject::get_contentsScaleFactor() {
    // Index 0 holds the contents scale and index 1 the browser zoom. Both read as 1.0, unscaled,
    // without a display list.
    return m_displayList ? double(m_displayList->scaleFactors.get(0)) : 1.0;
}

double StageObject::get_browserZoomFactor() {
    return m_displayList ? double(m_displayList->scaleFactors.get(1)) : 1.0;
}

// No renderer answers display-context information yet.
String* StageObject::get_displayContextInfo() {
    coreplayer::CorePlayer* owner = player();
    // Null is the answer without a player or when isRootFromMakerDomain() is false; otherwise the
    // call ends in the error below.
    if (!owner || !owner->isRootFromMakerDomain()) return nullptr;
    toplevel()->throwError(coreplayer::PlayerErrorId::NotSufficientlyLoaded);
    return nullptr;  // not reached: the error unwinds
}

String* StageObject::get_orientation() {
    coreplayer::View* shown = view();
    if (!shown) return nullptr;
    // Taken from the view's client, while the device orientation below comes from the platform
    // stage.
    return core()->internStringLatin1(PlatformStage::orientationName(shown->getClient()->getOrientation()));
}

String* StageObject::get_deviceOrientation() {
    return m_platformStage ? m_platformStage->getDeviceOrientation() : nullptr;
}

bool StageObject::get_autoOrients() {
    return m_platformStage && m_platformStage->getAutoOrients();
}

ScriptObject* StageObject::get_supportedOrientations() {
    return m_platformStage ? m_platformStage->getSupportedOrientations() : nullptr;
}

ScriptObject* StageObject::get__nativeWindow() {
    return m_platformStage ? m_platformStage->getNativeWindow(this) : nullptr;
}

void StageObject::set__orientation(String* name) {
    // Without a platform stage the value is dropped, not kept for a later one; the same goes for
    // the next two setters.
    if (m_platformStage) m_platformStage->setOrientation(name);
}

void StageObject::set__aspectRatio(String* name) {
    if (m_platformStage) m_platformStage->setAspectRatio(name);
}

void StageObject::setAutoOrients(bool autoOrients) {
    if (m_platformStage) m_platformStage->setAutoOrients(autoOrients);
}

// ----- children

DisplayObject* StageObject::scriptChildAt(int32_t index, const char* member) {
    const int32_t count = get_numChildren();
    // With three children the indexes 0 to 2 are valid, and -1 or 3 raises the RangeError before
    // the child list is read.
    if (index < 0 || index >= count) toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    coreplayer::SObject* child = sobject()->childList()->children.get(uint32_t(index));
    // A child without a script object gives null, which the callers take as a reason to change
    // nothing.
    DisplayObject* object = child ? child->getScriptObject() : nullptr;
    // The member name tells the access check which call is asking.
    if (object) checkAccessTo(object, member);
    return object;
}

DisplayObject* StageObject::removeChildAt(int32_t index) {
    // The lookup runs first for its range and access checks, so a refusal leaves the child in
    // place.
    if (!scriptChildAt(index, "Stage.removeChildAt")) return nullptr;
    return ContainerObject::removeChildAt(index);
}

void StageObject::swapChildrenAt(int32_t index1, int32_t index2) {
    // Both children are checked before either moves, so a refusal for the second leaves the first
    // where it was.
    if (!scriptChildAt(index1, "Stage.swapChildrenAt") || !scriptChildAt(index2, "Stage.swapChildrenAt"))
        return;
    ContainerObject::swapChildrenAt(index1, index2);
}

}  // namespace Quenvar
