#include "api/display/PlatformStage.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/CTPlatformStage.h"
#include "api/display/StageObject.h"
#include "api/display/WorkerPlatformStage.h"
#include "api/geom/RectangleObject.h"
#include "avm1/actions/ActionList.h"
#include "display/list/DisplayList.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

namespace {

const coreplayer::PlayerToplevel::EnumName kDisplayStates[] = {
    {"fullScreen", int32_t(PlatformStage::DisplayState::kFullScreen)},
    {"fullScreenInteractive", int32_t(PlatformStage::DisplayState::kFullScreenInteractive)},
    {"normal", int32_t(PlatformStage::DisplayState::kNormal)},
    {nullptr, 0},
};

struct OrientationName {
    coreplayer::ViewClient::Orientation code;
    const char* name;
};
constexpr OrientationName kOrientationNames[] = {
    {coreplayer::ViewClient::Orientation::kDefault, "default"},
    {coreplayer::ViewClient::Orientation::kRotatedRight, "rotatedRight"},
    {coreplayer::ViewClient::Orientation::kRotatedLeft, "rotatedLeft"},
    {coreplayer::ViewClient::Orientation::kUpsideDown, "upsideDown"},
    {coreplayer::ViewClient::Orientation::kUnknown, "unknown"},
};

bool isEmpty(const Zunder::SRECT& rect) {
    return rect.xmin == Zunder::SRECT::kEmpty;
}

}  // namespace

// A worker's player runs on a core bound to an isolate that is not the primordial one.
bool PlatformStage::isWorkerCore(AvmCore* core) {
    Isolate* isolate = core ? core->boundIsolate() : nullptr;
    return isolate && !isolate->isPrimordial();
}

bool PlatformStage::runsInTheRootPlayer(AvmCore* core) {
    if (isWorkerCore(core)) return false;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    return !player || player->rootPlayer == player;
}

PlatformStage* PlatformStage::create(coreplayer::DisplayList* displayList,
                                     coreplayer::PlayerToplevel* toplevel) {
    Zunder::GC* gc = toplevel->core()->gc;
    if (isWorkerCore(toplevel->core())) return new (gc) WorkerPlatformStage(displayList, toplevel);
    return new (gc) CTPlatformStage(displayList, toplevel);
}

PlatformStage* PlatformStage::createForClass(coreplayer::CorePlayer* player) {
    if (isWorkerCore(player->avmCore())) return new (player->heap()) WorkerPlatformStage(player);
    return new (player->heap()) CTPlatformStage(player);
}

PlatformStage::PlatformStage(coreplayer::DisplayList* displayList, coreplayer::PlayerToplevel* toplevel)
    : m_displayList(displayList), m_toplevel(toplevel) {}

PlatformStage::PlatformStage(coreplayer::CorePlayer* player) : m_player(player) {}

PlatformStage::~PlatformStage() {
    m_stageVideos = nullptr;
    m_supportedOrientations = nullptr;
    m_stage3Ds = nullptr;
    m_displayList = nullptr;
    m_toplevel = nullptr;
}

bool PlatformStage::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_displayList);
    gc->traceObjectPointer(m_toplevel);
    gc->traceObjectPointer(m_stageVideos);
    gc->traceObjectPointer(m_supportedOrientations);
    gc->traceObjectPointer(m_stage3Ds);
    return false;
}

coreplayer::View* PlatformStage::view() const {
    return m_displayList ? m_displayList->view.get() : nullptr;
}

coreplayer::CorePlayer* PlatformStage::owningPlayer() const {
    return m_displayList ? m_displayList->player : m_player;
}

String* PlatformStage::newString(const char* text) const {
    return m_toplevel->core()->internStringLatin1(text);
}

coreplayer::SecurityContext* PlatformStage::callerContext() const {
    auto* context = dynamic_cast<coreplayer::PlayerCodeContext*>(m_toplevel->core()->codeContext());
    return context ? context->securityContext() : nullptr;
}

ScriptObject* PlatformStage::newStringVector(const char* const* names, uint32_t count) const {
    ScriptObject* vector =
        VectorClass::of(m_toplevel.get())->newVector(m_toplevel->builtinClass(Toplevel::kStringClass), count);
    for (uint32_t i = 0; i < count; ++i) vector->setUintProperty(i, newString(names[i])->toAtom());
    return vector;
}

coreplayer::ViewClient::Orientation PlatformStage::orientationCode(const String* name) {
    for (const OrientationName& entry : kOrientationNames)
        if (name && name->equalsLatin1(entry.name)) return entry.code;
    return coreplayer::ViewClient::Orientation::kUnknown;
}

coreplayer::ViewClient::AspectRatio PlatformStage::aspectRatioCode(const String* name) {
    if (name && name->equalsLatin1("portrait")) return coreplayer::ViewClient::AspectRatio::kPortrait;
    if (name && name->equalsLatin1("landscape")) return coreplayer::ViewClient::AspectRatio::kLandscape;
    return coreplayer::ViewClient::AspectRatio::kAny;
}

const char* PlatformStage::orientationName(coreplayer::ViewClient::Orientation code) {
    for (const OrientationName& entry : kOrientationNames)
        if (entry.code == code) return entry.name;
    return "unknown";
}

String* PlatformStage::getDisplayState() {
    coreplayer::View* shown = view();
    DisplayState state = DisplayState::kNormal;
    if (shown && shown->isFullScreen())
        state = shown->isFullScreenInteractive() ? DisplayState::kFullScreenInteractive
                                                 : DisplayState::kFullScreen;
    return m_toplevel->enumValueToString(kDisplayStates, "displayState", int32_t(state));
}

bool PlatformStage::isCallerTrusted() const {
    const coreplayer::SecurityContext* caller = callerContext();
    if (!caller) return true;
    if (caller->sandboxType == coreplayer::SecurityContext::kApplication ||
        caller->sandboxType == coreplayer::SecurityContext::kRuntime)
        return true;
    coreplayer::CoreGlobals* globals = owningPlayer()->globals();
    return globals && globals->overrideUserInvokedActions;
}

void PlatformStage::checkDisplayStateAllowed(DisplayState state) {
    coreplayer::CorePlayer* player = owningPlayer();
    coreplayer::View* shown = view();
    coreplayer::CoreGlobals* globals = player->globals();
    const coreplayer::SecurityContext* caller = callerContext();
    const bool wantsFullScreen = state != DisplayState::kNormal;
    bool refused = shown && shown->isFullScreenChanging() && wantsFullScreen != shown->isFullScreen();
    if (state == DisplayState::kFullScreenInteractive)
        refused = refused || !player->allowsFullScreenInteractive() ||
                  (globals && globals->isFullScreenInteractiveDisabled(caller));
    if (state == DisplayState::kFullScreen)
        refused =
            refused || !player->allowsFullScreen() || (globals && globals->isFullScreenDisabled(caller));
    if (wantsFullScreen) refused = refused || !isCallerTrusted();
    if (refused) m_toplevel->throwSecurityError(coreplayer::PlayerErrorId::FullScreenNotAllowed);
}

void PlatformStage::setDisplayState(StageObject* /*stage*/, String* name) {
    const auto state = DisplayState(m_toplevel->enumStringToValue(kDisplayStates, "displayState", name));
    checkDisplayStateAllowed(state);
    if (coreplayer::View* shown = view())
        shown->setFullScreen(state != DisplayState::kNormal, state == DisplayState::kFullScreenInteractive);
}

ScriptObject* PlatformStage::getFullScreenSourceRect() {
    const Zunder::SRECT& rect = owningPlayer()->fullScreenSourceRect;
    if (isEmpty(rect)) return nullptr;
    return atomObject(
        m_toplevel->createRectangle(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin));
}

// A null or inverted rectangle clears the stored one; a zero width or height is kept.
void PlatformStage::setFullScreenSourceRect(RectangleObject* rectangle) {
    Zunder::SRECT rect = {Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                          Zunder::SRECT::kEmpty};
    if (rectangle) {
        const Zunder::SRECT edges = rectangle->toSRECT();
        if (edges.xmin <= edges.xmax && edges.ymin <= edges.ymax) rect = edges;
    }
    owningPlayer()->setFullScreenSourceRect(rect);
}

// The view's size in device pixels, in stage units.
uint32_t PlatformStage::getFullScreenWidth() {
    coreplayer::View* shown = view();
    if (!shown) return 0;
    Zunder::SRECT content;
    shown->getContentRect(&content);
    return uint32_t(m_displayList->scaleFactors.toStageUnits(content.xmax - content.xmin));
}

uint32_t PlatformStage::getFullScreenHeight() {
    coreplayer::View* shown = view();
    if (!shown) return 0;
    Zunder::SRECT content;
    shown->getContentRect(&content);
    return uint32_t(m_displayList->scaleFactors.toStageUnits(content.ymax - content.ymin));
}

ScriptObject* PlatformStage::getStageVideos(StageObject* /*stage*/) {
    if (!m_stageVideos)
        m_stageVideos =
            VectorClass::of(m_toplevel.get())
                ->newVector(apiClass(m_toplevel.get(), abcblock::Api::vantor_media_StageVideo::classIndex));
    return m_stageVideos.get();
}

ScriptObject* PlatformStage::getStage3Ds(StageObject* /*stage*/) {
    if (!m_stage3Ds)
        m_stage3Ds =
            VectorClass::of(m_toplevel.get())
                ->newVector(apiClass(m_toplevel.get(), abcblock::Api::vantor_display_Stage3D::classIndex));
    return m_stage3Ds.get();
}

bool PlatformStage::isWmodeGPU() {
    coreplayer::View* shown = view();
    return shown && shown->renderMode == kRenderModeGpu;
}

bool PlatformStage::allowsFullScreen() {
    coreplayer::CorePlayer* player = owningPlayer();
    coreplayer::CoreGlobals* globals = player->globals();
    return player->allowsFullScreen() && !(globals && globals->fullScreenDisable);
}

ScriptObject* PlatformStage::getNativeWindow(StageObject* /*stage*/) {
    return nullptr;
}

}  // namespace Quenvar
