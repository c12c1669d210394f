/*
 * Carries the script's 3D calls to a core object: a method checks its arguments, decodes
 * enumeration names, calls m_core and then usually reports the call through a Stage3DCallSpan.
 * m_core starts as an inert core, becomes a live one in attachCore and is inert again after
 * dispose, so most methods call it without asking which it is. Draw commands fail quietly unless
 * error checking is on, while resource factories raise on a disposed context. Factories check,
 * reserve memory, construct the script object and initialise it, in that order. Textures with
 * asynchronous uploads wait in four lists that serviceAsyncUploads walks.
 */
#include "api/display3D/Context3DObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/display3D/Context3DEnumerations.h"
#include "api/display3D/CubeTexture3DObject.h"
#include "api/display3D/IndexBuffer3DObject.h"
#include "api/display3D/Program3DObject.h"
#include "api/display3D/RectangleTexture3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "api/display3D/Stage3DObject.h"
#include "api/display3D/Texture3DObject.h"
#include "api/display3D/TextureVideo3DObject.h"
#include "api/display3D/UploadJob.h"
#include "api/display3D/VertexBuffer3DObject.h"
#include "api/geom/Matrix3DObject.h"
#include "api/geom/PointObject.h"
#include "api/geom/RectangleObject.h"
#include "devtools/telemetry/Telemetry.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/NullContext3D.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/Stage3DErrors.h"
#include "stage3d/core/TextureCore.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;
using namespace Context3DEnumerations;
using Call = Stage3DCallSpan::Call;

namespace {

// The factories compare with >=, so these three limits are the first values refused: 983039
// indices, 65535 vertices and 64 words per vertex still pass.
constexpr uint32_t kLargestIndexCount = 0xF0000;
constexpr uint32_t kLargestVertexCount = 0x10000;
constexpr uint32_t kLargestDwordsPerVertex = 65;
// Below this API version setRenderToTextureInternal ignores the script's antiAlias and passes 0
// samples.
constexpr int32_t kFirstApiWithRenderTargetAntiAlias = 36;
constexpr int32_t kFirstApiWithReadRectangle = 61;
constexpr int32_t kFirstSwfWithBackBufferRange = 30;
// Selects which of two error ids the content sees. The condition that raises the error is the same
// on both sides of this version.
constexpr int32_t kFirstSwfWithStandardWording = 30;
// As the largest uint32_t it would pass a test such as profile() < StandardExtended, so the two
// instanced entry points compare with it separately.
constexpr uint32_t kInvalidProfile = 0xFFFFFFFF;

// Clamps while the value is still signed: -4 becomes 0, where casting first would make it
// 4294967292 and give the maximum instead.
uint32_t clampAntiAlias(int32_t antiAlias) {
    return uint32_t(std::clamp<int32_t>(antiAlias, 0, stage3d::Context3DCore::kMaxAntiAlias));
}

}  // namespace

// Installs an inert core at once, so that m_core is not null before attachCore supplies a live
// one. The waiting lists are tied to the collector that owns this object, and the worker count is
// held by shared pointer.
Context3DObject::Context3DObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate),
      m_core(std::make_unique<stage3d::NullContext3D>(true, kInvalidProfile)),
      m_waitingTextures(Zunder::GC::gcOf(this)),
      m_waitingCubeTextures(Zunder::GC::gcOf(this)),
      m_waitingRectangleTextures(Zunder::GC::gcOf(this)),
      m_waitingVideoTextures(Zunder::GC::gcOf(this)),
      m_uploadWorkers(std::make_shared<UploadWorkerCount>()) {}

// The waiting textures are not touched here: a collection that finalises this object may
// finalise them too. Their workers may still write into the core, which goes only once
// none runs.
Context3DObject::~Context3DObject() {
    m_uploadWorkers->waitForNone();
    m_stage3D = nullptr;
    m_core.reset();
    m_driverInfo = nullptr;
}

// A field that holds a collected object has to be traced here, or the collector may reclaim the
// object while this context still points to it. The base class gets the same cursor and its answer
// is returned, so it decides whether tracing goes on.
bool Context3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_stage3D);
    gc->traceObjectPointer(m_driverInfo);
    m_waitingTextures.gcTrace(gc);
    m_waitingCubeTextures.gcTrace(gc);
    m_waitingRectangleTextures.gcTrace(gc);
    m_waitingVideoTextures.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Maps 0 to plain, 1 to cube and 2 to rectangle textures; any other number gives the video list,
// so callers must stay below kWaitingListCount. The reference is to the list itself, and changes
// through it are lasting.
Context3DObject::WaitingList& Context3DObject::waitingList(uint32_t kind) {
    return kind == 0   ? m_waitingTextures
           : kind == 1 ? m_waitingCubeTextures
           : kind == 2 ? m_waitingRectangleTextures
                       : m_waitingVideoTextures;
}

// A texture is entered once per list, however often it starts an upload. removeWaitingTexture
// relies on that, since it removes a single entry from each list.
void Context3DObject::addWaitingTexture(uint32_t kind, TextureBase3DObject* texture) {
    WaitingList& list = waitingList(kind);
    if (list.indexOf(texture) == Zunder::kListNotFound) list.add(texture);
}

// Searches every list, because the caller does not say which kind the texture was added under. A
// texture that is in none of them is ignored.
void Context3DObject::removeWaitingTexture(TextureBase3DObject* texture) {
    for (uint32_t kind = 0; kind < kWaitingListCount; ++kind) {
        WaitingList& list = waitingList(kind);
        const uint32_t index = list.indexOf(texture);
        if (index != Zunder::kListNotFound) list.removeAt(index);
    }
}

uint32_t Context3DObject::waitingTextureCount() const {
    return m_waitingTextures.length() + m_waitingCubeTextures.length() + m_waitingRectangleTextures.length() +
           m_waitingVideoTextures.length();
}

// Listeners run while the lists are walked and may start or end uploads, so each list
// is walked over a snapshot, and a texture leaves its list only if it is still there.
void Context3DObject::serviceAsyncUploads() {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    for (uint32_t kind = 0; kind < kWaitingListCount; ++kind) {
        WaitingList& list = waitingList(kind);
        if (list.length() == 0) continue;
        // A texture that a listener adds to this same list is first met on the next call, while
        // one added to the list of a later kind is still met in this call.
        Zunder::RCList<TextureBase3DObject> snapshot(gc, list.length());
        for (uint32_t i = 0; i < list.length(); ++i) snapshot.add(list.get(i));
        for (uint32_t i = 0; i < snapshot.length(); ++i) {
            TextureBase3DObject* texture = snapshot.get(i);
            if (!texture->uploadResultReady()) continue;
            texture->dispatchUploadResult();
            // A listener may start a new upload on this very texture. While that one is waiting,
            // or has no result yet, the texture keeps its place so that a later call can deliver
            // it.
            if (texture->uploadStillWaiting() || !texture->uploadResultReady()) continue;
            // The position is looked up afresh, because i counts in the snapshot and listeners may
            // have shifted the entries of the real list.
            const uint32_t index = list.indexOf(texture);
            if (index != Zunder::kListNotFound) list.removeAt(index);
        }
    }
}

// Calls finishPendingUpload on listed textures and removes none itself. dispose runs this first,
// while the core that uploads write into still exists.
void Context3DObject::cancelAsyncUploads() {
    for (uint32_t kind = 0; kind < kWaitingListCount; ++kind) {
        WaitingList& list = waitingList(kind);
        for (uint32_t i = 0; i < list.length(); ++i) list.get(i)->finishPendingUpload();
    }
}

// Takes ownership of core and destroys the one held before. The new core is told the content's SWF
// version straight away, and the telemetry text is read from it, so both steps must follow the
// reset.
void Context3DObject::attachCore(Stage3DObject* stage3D, stage3d::Context3DCore* core) {
    m_core.reset(core);
    m_stage3D = stage3D;
    m_core->setContentSwfVersion(contentSwfVersion());
    coreplayer::CorePlayer* owner = player();
    if (owner && owner->telemetryActive())
        owner->telemetrySession()->sendMetric(".platform.3d.driverinfo", liveDriverInfo().c_str());
}

// Asks the core anew at each call; get_driverInfo does the caching. A profile without an entry
// adds no suffix.
std::string Context3DObject::liveDriverInfo() const {
    std::string text;
    m_core->getDriverInfo(text);
    // A live context is always on a GPU view here, so the profile's suffix follows.
    if (const stage3d::ProfileInfo* info = stage3d::profileInfo(m_core->profile()))
        text += info->driverInfoSuffix;
    return text;
}

// Returns null when the script core is not a player's core, so callers have to test the result or
// use a default, as apiVersion and contentSwfVersion do.
coreplayer::CorePlayer* Context3DObject::player() const {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(Quenvar::ScriptObject::core());
    return playerCore ? playerCore->player() : nullptr;
}

// Without a player the answer is 68, which is above both API thresholds in this file, so the newer
// behaviour applies.
int32_t Context3DObject::apiVersion() {
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->apiVersion : 68;
}

// Without a player the answer is 30, which just reaches the two SWF thresholds, so the newer
// errors apply.
int32_t Context3DObject::contentSwfVersion() {
    coreplayer::CorePlayer* owner = player();
    return owner ? owner->getEffectiveSwfVersion() : 30;
}

// Raises on a disposed context whatever the error-checking setting. The factories use this one,
// since they have to return a usable object, while commands use liveForCommand.
void Context3DObject::requireLive() {
    if (m_disposed) toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
}

// With error checking off, a command on a disposed context is dropped in silence, so callers must
// return when this gives false.
bool Context3DObject::liveForCommand() {
    if (!m_disposed) return true;
    if (m_enableErrorChecking) toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
    return false;
}

// validateDraw gets the first chance, with the toplevel at hand, to raise an error that says what
// is wrong with the state. The general operation error follows only if it returns without raising.
void Context3DObject::raiseCommandFailure() {
    m_core->validateDraw(m_core->state(), toplevel());
    stage3d::raiseScriptError(toplevel(), stage3d::ErrorClass::Error, Errors::Stage3DOperationFailed, nullptr,
                              nullptr, nullptr);
}

// Called after the argument checks and before the script object is constructed, so a refused
// reservation leaves no half-made resource behind.
void Context3DObject::reserveOrRaise(uint32_t kind, uint64_t bytes) {
    if (!m_core->reserveResource(kind, bytes)) toplevel()->throwError(Errors::Stage3DResourceLimit);
}

// ----- identity

String* Context3DObject::get_driverInfo() {
    // State 1 stands for the live text and 2 for the disposed one. The cached string is therefore
    // rebuilt on the first read after dispose, and later reads return the same String object.
    const uint32_t wanted = m_disposed ? 2 : 1;
    if (m_driverInfoState == wanted && m_driverInfo) return m_driverInfo.get();
    m_driverInfoState = wanted;
    const std::string text = m_disposed ? "Disposed" : liveDriverInfo();
    m_driverInfo = Quenvar::ScriptObject::core()->newStringLatin1(text.c_str());
    return m_driverInfo.get();
}

double Context3DObject::get_totalGPUMemory() {
    return m_core->totalGPUMemory();
}

// The name is read from the profile's entry, so a core whose profile has no entry gives null.
String* Context3DObject::get_profile() {
    const stage3d::ProfileInfo* info = stage3d::profileInfo(m_core->profile());
    return info ? Quenvar::ScriptObject::core()->internStringLatin1(info->scriptName) : nullptr;
}

// The core goes first, so that its shutdown detaches every resource; the inert core
// that replaces it answers every later call.
void Context3DObject::dispose(bool recreate) {
    cancelAsyncUploads();
    // Set before the core goes, so that anything its shutdown calls back already finds the context
    // disposed.
    m_disposed = true;
    m_core.reset();
    auto replacement = std::make_unique<stage3d::NullContext3D>(true, kInvalidProfile);
    if (!replacement->initialize()) toplevel()->throwError(Errors::Stage3DOperationFailed);
    m_core = std::move(replacement);
    // The link is cleared before the stage is told, so a dispose made from inside
    // onContextDisposed does not notify the stage a second time.
    if (Stage3DObject* stage3D = m_stage3D.get()) {
        m_stage3D = nullptr;
        stage3D->onContextDisposed(recreate);
    }
}

// ----- back buffer

void Context3DObject::configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias,
                                          bool enableDepthAndStencil, bool wantsBestResolution,
                                          bool wantsBestResolutionOnBrowserZoom) {
    // This check comes before requireLive, so a depth and stencil mismatch is reported even on a
    // disposed context. Without a player there is nothing to compare with and the check is
    // skipped.
    coreplayer::CorePlayer* owner = player();
    if (owner && !owner->depthAndStencilMatches(enableDepthAndStencil))
        toplevel()->throwError(Errors::DepthAndStencilMismatch);
    requireLive();
    // The request outlives this call because the two setters for the largest back buffer read it.
    // It is stored before the core has accepted the size; m_backBufferConfigured says whether it
    // did.
    if (!m_request) m_request = std::make_unique<BackBufferRequest>();
    *m_request = {uint32_t(width),       uint32_t(height),    clampAntiAlias(antiAlias),
                  enableDepthAndStencil, wantsBestResolution, wantsBestResolutionOnBrowserZoom};
    applyBackBuffer(m_request->width, m_request->height, m_request->antiAlias, enableDepthAndStencil);
    // Newer content gets an error that names the allowed range, width before height. Older content
    // skips both and can only meet the plain size error below.
    if (contentSwfVersion() >= kFirstSwfWithBackBufferRange) {
        const double smallest = stage3d::Context3DCore::kSmallestBackBuffer;
        if (!m_widthAccepted)
            stage3d::raiseScriptError(
                toplevel(), stage3d::ErrorClass::Error, Errors::BackBufferWidthOutOfRange,
                Quenvar::ScriptObject::core()->doubleToString(smallest),
                Quenvar::ScriptObject::core()->uintToString(m_core->maxBackBufferWidth()), nullptr);
        if (!m_heightAccepted)
            stage3d::raiseScriptError(
                toplevel(), stage3d::ErrorClass::Error, Errors::BackBufferHeightOutOfRange,
                Quenvar::ScriptObject::core()->doubleToString(smallest),
                Quenvar::ScriptObject::core()->uintToString(m_core->maxBackBufferHeight()), nullptr);
    }
    // Older content arrives here for any size the core refused, newer content when both sides were
    // in range and the core still refused.
    if (!m_backBufferConfigured) toplevel()->throwRangeError(Errors::BadInputSize);
    if (Stage3DObject* stage3D = m_stage3D.get()) stage3D->checkConstrainedBounds();
}

// The stage's scale factors are 1 on this platform's stages, so the requested size is
// the size the core configures.
void Context3DObject::applyBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                      bool enableDepthAndStencil) {
    Stage3DCallSpan span(player());
    // The outcome is kept in flags and nothing is raised here, so the stage's layer rectangle is
    // updated even after a refusal. configureBackBuffer turns the flags into errors afterwards.
    m_backBufferConfigured = m_core->configureBackBuffer(width, height, antiAlias, enableDepthAndStencil,
                                                         stage3d::BackBufferScale{});
    span.send(Call::ConfigureBackBuffer, {width, height, antiAlias, enableDepthAndStencil});
    m_widthAccepted = m_core->isBackBufferWidthAllowed(width);
    m_heightAccepted = m_core->isBackBufferHeightAllowed(height);
    if (Stage3DObject* stage3D = m_stage3D.get()) stage3D->updateLayerRect();
}

// Gives 0 until the core has accepted a size, and 0 again after dispose, whatever the core itself
// holds.
int32_t Context3DObject::get_backBufferWidth() {
    return m_backBufferConfigured && !m_disposed ? int32_t(m_core->backBufferWidth()) : 0;
}

int32_t Context3DObject::get_backBufferHeight() {
    return m_backBufferConfigured && !m_disposed ? int32_t(m_core->backBufferHeight()) : 0;
}

int32_t Context3DObject::get_maxBackBufferWidth() {
    return int32_t(m_core->maxBackBufferWidth());
}

int32_t Context3DObject::get_maxBackBufferHeight() {
    return int32_t(m_core->maxBackBufferHeight());
}

// The limit cannot go below the width in use: with 800 configured, a script that sets 500 gets
// 800. The comparison is made in 64 bits, because a mix of signed and unsigned 32-bit values would
// read -1 as 4294967295. With nothing configured, a negative limit becomes 0.
void Context3DObject::set_maxBackBufferWidth(int32_t width) {
    if (m_backBufferConfigured && !m_disposed && m_request && int64_t(m_request->width) > width)
        width = int32_t(m_request->width);
    m_core->setMaxBackBufferWidth(uint32_t(std::max(width, 0)));
}

// Follows the rule of the width setter with the requested height: with 600 configured, setting 400
// keeps 600.
void Context3DObject::set_maxBackBufferHeight(int32_t height) {
    if (m_backBufferConfigured && !m_disposed && m_request && int64_t(m_request->height) > height)
        height = int32_t(m_request->height);
    m_core->setMaxBackBufferHeight(uint32_t(std::max(height, 0)));
}

// ----- commands

void Context3DObject::clear(double red, double green, double blue, double alpha, double depth,
                            uint32_t stencil, uint32_t mask) {
    if (!liveForCommand()) return;
    Stage3DCallSpan span(player());
    // NaN is kept out of the clamp, which needs ordered values, and goes on to the core as NaN.
    // Other depths are limited: 1.5 becomes 1 and -2 becomes 0.
    if (!std::isnan(depth)) depth = std::clamp(depth, 0.0, 1.0);
    // Limited before narrowing: 300 becomes 255, where a bare cast to eight bits would give 44.
    const uint8_t stencilValue = uint8_t(std::min<uint32_t>(stencil, 255));
    const bool done = m_core->clear(stencilValue, uint8_t(mask & stage3d::kClearAll), m_enableErrorChecking,
                                    float(red), float(green), float(blue), float(alpha), float(depth));
    // Telemetry gets the clamped depth and stencil but the mask as the script gave it. It is sent
    // before a failure is raised, so a failed clear is reported as well.
    span.send(Call::Clear, {red, green, blue, alpha, depth, stencilValue, mask});
    if (!done && m_enableErrorChecking) raiseCommandFailure();
}

void Context3DObject::drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex,
                                    int32_t numTriangles) {
    // drawIndexed does not test for disposal itself, so both of its callers have to do it first.
    if (!liveForCommand()) return;
    drawIndexed(indexBuffer, firstIndex, numTriangles, 0, false);
}

void Context3DObject::drawTrianglesInstanced(IndexBuffer3DObject* indexBuffer, int32_t numInstances,
                                             int32_t firstIndex, int32_t numTriangles) {
    if (numInstances < 0)
        static_cast<coreplayer::PlayerToplevel*>(toplevel())->checkNonNegative(numInstances, "numInstances");
    // This runs ahead of the disposed test. The inert core set by dispose was made with
    // kInvalidProfile, so instanced drawing on a disposed context raises the profile error, even
    // with error checking off.
    if (m_core->profile() == kInvalidProfile ||
        m_core->profile() < uint32_t(stage3d::Profile::StandardExtended))
        toplevel()->throwError(Errors::RequiresStandardExtendedProfile);
    if (!liveForCommand()) return;
    drawIndexed(indexBuffer, firstIndex, numTriangles, uint32_t(numInstances), true);
}

// The core takes the script's -1 triangles as "every whole triangle" and checks
// firstIndex + 3 x numTriangles against the buffer in 64 bits.
void Context3DObject::drawIndexed(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles,
                                  uint32_t numInstances, bool instanced) {
    Stage3DCallSpan span(player());
    // The throw helpers do not return, and the code below depends on that when it uses
    // indexBuffer.
    if (!indexBuffer) toplevel()->throwNullArgumentError("indexBuffer");
    // A draw over the budget is dropped before it reaches the core and sends no telemetry. It
    // raises an error only with error checking on.
    if (!m_core->countDrawCall()) {
        if (m_enableErrorChecking) toplevel()->throwError(Errors::TooManyDrawCalls);
        return;
    }
    const bool done =
        m_core->drawTriangles(indexBuffer->resource(), uint32_t(numTriangles), uint32_t(firstIndex),
                              m_enableErrorChecking, numInstances, instanced);
    if (instanced)
        span.send(Call::DrawTrianglesInstanced, {indexBuffer, numInstances, firstIndex, numTriangles});
    else
        span.send(Call::DrawTriangles, {indexBuffer, firstIndex, numTriangles});
    // Comes after the telemetry, so a draw the core refused is still reported before the error
    // leaves this method.
    if (!done && m_enableErrorChecking) raiseCommandFailure();
}

// The player's telemetry is asked for at every present, since a session may start or
// end while the context lives.
void Context3DObject::present() {
    if (!liveForCommand()) return;
    coreplayer::CorePlayer* owner = player();
    Stage3DCallSpan span(owner);
    // Has to come before sendResourceTelemetry, so that the core reports to the current telemetry
    // and not to one from an earlier present. Without a player it is set to null.
    m_core->setTelemetry(owner ? owner->telemetry : nullptr);
    m_core->sendResourceTelemetry();
    // The core's present writes its answer here and afterPresent needs it, so the stage is told
    // last.
    bool firstPresentAfterClear = false;
    m_core->present(m_enableErrorChecking, toplevel(), &firstPresentAfterClear);
    span.send(Call::Present);
    if (Stage3DObject* stage3D = m_stage3D.get()) stage3D->afterPresent(m_core.get(), firstPresentAfterClear);
}

// ----- render state

void Context3DObject::setFillMode(String* fillMode) {
    // There is no disposed test here or in the state setters below: after dispose the inert core
    // takes the call. An unknown name still raises, because the name is decoded first.
    m_core->setFillMode(uint32_t(decode(toplevel(), kFillModes, "fillmode", fillMode)));
}

void Context3DObject::setVertexBufferAt(int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset,
                                        String* format) {
    Stage3DCallSpan span(player());
    stage3d::VertexBufferCore* core = buffer ? buffer->resource() : nullptr;
    // A null buffer, or one without a core, empties the stream. Offset and format are then not
    // looked at, so even an unknown format name raises nothing.
    if (!core) {
        m_core->setVertexBufferAt(uint32_t(index), nullptr, 0, 0, toplevel());
        span.send(Call::SetVertexBufferAt, {index, buffer, 0, 0});
        return;
    }
    const int32_t code = decode(toplevel(), kVertexStreamFormats, "vertexStreamFormat", format);
    // Index and offset are not checked here; a negative one reaches the core as a large unsigned
    // number. The core gets the toplevel along with them.
    m_core->setVertexBufferAt(uint32_t(index), core, uint32_t(bufferOffset), uint32_t(code), toplevel());
    span.send(Call::SetVertexBufferAt, {index, buffer, bufferOffset, code});
}

// A null program is accepted and handed to the core as null.
void Context3DObject::setProgram(Program3DObject* program) {
    Stage3DCallSpan span(player());
    m_core->setProgram(program ? program->resource() : nullptr);
    span.send(Call::SetProgram, {program});
}

void Context3DObject::setProgramConstantsFromVector(String* programType, int32_t firstRegister,
                                                    ScriptObject* data, int32_t numRegisters) {
    Stage3DCallSpan span(player());
    if (!data) toplevel()->throwNullArgumentError("data");
    // The cast is unchecked, so the caller must pass a vector of doubles.
    auto* vector = static_cast<DoubleVectorObject*>(data);
    const uint32_t length = vector->getLength();
    // One register takes four numbers and a remainder is left out: a vector of 10 holds 2
    // registers. A count of -1 then sends 8 numbers and ignores the last two, while a count of 3
    // raises the size error.
    const int64_t wholeRegisters = length / 4;
    const int64_t registers = numRegisters < 0 ? wholeRegisters : numRegisters;
    if (registers > wholeRegisters) toplevel()->throwRangeError(Errors::BadInputSize);
    const int32_t type = decode(toplevel(), kProgramTypes, "programType", programType);
    // The numbers are copied into one contiguous block because the core reads them through a plain
    // pointer. The size check above keeps the index within the vector.
    std::vector<double> values(size_t(registers) * 4);
    for (size_t i = 0; i < values.size(); ++i) values[i] = vector->list().get(uint32_t(i));
    m_core->setProgramConstantsFromDoubles(uint32_t(type), values.data(), uint32_t(firstRegister),
                                           uint32_t(registers), toplevel());
    // The span receives the raw pointer, so values must still be alive at this point.
    span.send(Call::SetProgramConstantsDouble, {type, firstRegister, values.data(), registers});
}

void Context3DObject::setProgramConstantsFromMatrix(String* programType, int32_t firstRegister,
                                                    ScriptObject* matrix, bool transposedMatrix) {
    Stage3DCallSpan span(player());
    if (!matrix) toplevel()->throwNullArgumentError("matrix");
    const int32_t type = decode(toplevel(), kProgramTypes, "programType", programType);
    // The cast is unchecked, so the caller must pass a Matrix3D. The stored array is only read;
    // any reordering happens in the local copy.
    const float* stored = static_cast<Matrix3DObject*>(matrix)->matrix().m;
    float values[16];
    // With transposedMatrix set, rows and columns change places: entry 1 comes from stored[4] and
    // entry 4 from stored[1], while 0, 5, 10 and 15 stay. The sixteen values fill the four
    // registers passed below.
    for (int i = 0; i < 16; ++i) values[i] = transposedMatrix ? stored[(i % 4) * 4 + i / 4] : stored[i];
    m_core->setProgramConstantsFromFloats(uint32_t(type), values, uint32_t(firstRegister), 4, toplevel());
    span.send(Call::SetProgramConstants, {type, firstRegister, static_cast<const void*>(values), 4});
}

// A negative register count is refused with the size error: it would otherwise pass the
// byte check as a negative size and reach the core as a huge count.
void Context3DObject::setProgramConstantsFromByteArray(String* programType, int32_t firstRegister,
                                                       int32_t numRegisters, ScriptObject* data,
                                                       uint32_t byteArrayOffset) {
    Stage3DCallSpan span(player());
    if (!data) toplevel()->throwNullArgumentError("data");
    const int32_t type = decode(toplevel(), kProgramTypes, "programType", programType);
    ByteArray& bytes = static_cast<ByteArrayObject*>(data)->byteArray();
    const uint64_t length = bytes.length();
    // The offset is compared first so that the unsigned subtraction cannot wrap. Two registers
    // need 32 bytes: with 40 bytes, offset 8 leaves 32 and passes, offset 12 leaves 28 and raises.
    // An offset at or past the end is refused even for 0 registers.
    if (numRegisters < 0 || length <= byteArrayOffset ||
        length - byteArrayOffset < 16 * uint64_t(uint32_t(numRegisters)))
        toplevel()->throwRangeError(Errors::BadInputSize);
    const uint8_t* source = bytes.readableArray() + byteArrayOffset;
    std::vector<float> values(size_t(numRegisters) * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        // Each float is put together from four bytes, lowest first, whatever byte order the array
        // is set to and wherever the offset falls. Bytes 00 00 80 3F give the bits 3F800000, which
        // is 1.0.
        const uint32_t bits = uint32_t(source[4 * i]) | uint32_t(source[4 * i + 1]) << 8 |
                              uint32_t(source[4 * i + 2]) << 16 | uint32_t(source[4 * i + 3]) << 24;
        // Copying the bits reinterprets them as a float; an assignment would convert the integer's
        // value instead.
        std::memcpy(&values[i], &bits, 4);
    }
    m_core->setProgramConstantsFromFloats(uint32_t(type), values.data(), uint32_t(firstRegister),
                                          uint32_t(numRegisters), toplevel());
    span.send(Call::SetProgramConstants, {type, firstRegister, values.data(), numRegisters});
}

void Context3DObject::setStencilActions(String* triangleFace, String* compareMode, String* actionOnBothPass,
                                        String* actionOnDepthFail, String* actionOnDepthPassStencilFail) {
    Stage3DCallSpan span(player());
    Toplevel* here = toplevel();
    // The names are decoded in parameter order, so with several bad names the error is about the
    // first. The core is called after the last one, and a bad name leaves its stencil state as it
    // was.
    const int32_t face = decode(here, kTriangleFaces, "triangleFace", triangleFace);
    const int32_t compare = decode(here, kCompareModes, "compareMode", compareMode);
    const int32_t bothPass = decode(here, kStencilActions, "actionOnBothPass", actionOnBothPass);
    const int32_t depthFail = decode(here, kStencilActions, "actionOnDepthFail", actionOnDepthFail);
    const int32_t stencilFail =
        decode(here, kStencilActions, "actionOnDepthPassStencilFail", actionOnDepthPassStencilFail);
    // The core takes the both-pass action last, while the script and the telemetry have it first.
    // The arguments must not be lined up with the parameter list.
    m_core->setStencilActions(uint32_t(face), uint32_t(compare), uint32_t(depthFail), uint32_t(stencilFail),
                              uint32_t(bothPass));
    span.send(Call::SetStencilActions, {face, compare, bothPass, depthFail, stencilFail});
}

void Context3DObject::setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask,
                                               uint32_t writeMask) {
    Stage3DCallSpan span(player());
    m_core->setStencilReferenceValue(referenceValue, readMask, writeMask);
    span.send(Call::SetStencilReferenceValue, {referenceValue, readMask, writeMask});
}

void Context3DObject::setDepthTest(bool depthMask, String* passCompareMode) {
    Stage3DCallSpan span(player());
    // Decoded before the core is called, so a bad name changes neither the depth mask nor the
    // comparison.
    const int32_t compare = decode(toplevel(), kCompareModes, "passCompareMode", passCompareMode);
    m_core->setDepthTest(depthMask, uint32_t(compare));
    span.send(Call::SetDepthTest, {depthMask, compare});
}

void Context3DObject::setScissorRectangle(ScriptObject* rectangle) {
    Stage3DCallSpan span(player());
    // A null rectangle is passed on as four zeros.
    int32_t x = 0, y = 0, width = 0, height = 0;
    if (rectangle) {
        const Zunder::SRECT edges = static_cast<RectangleObject*>(rectangle)->toSRECT();
        x = edges.xmin;
        y = edges.ymin;
        // The subtraction is done in 64 bits, because the distance between two far-apart 32-bit
        // edges can overflow a signed int. Edges -10 and 30 give a width of 40.
        width = int32_t(int64_t(edges.xmax) - edges.xmin);
        height = int32_t(int64_t(edges.ymax) - edges.ymin);
    }
    m_core->setScissorRectangle(x, y, width, height);
    span.send(Call::SetScissorRectangle, {x, y, width, height});
}

void Context3DObject::setSamplerStateAt(int32_t sampler, String* wrap, String* filter, String* mipfilter) {
    Stage3DCallSpan span(player());
    Toplevel* here = toplevel();
    // The three names are decoded before the core is called, so one bad name leaves the sampler as
    // it was. The sampler number itself is not checked here.
    const int32_t wrapCode = decode(here, kWrapModes, "wrap", wrap);
    const int32_t filterCode = decode(here, kTextureFilters, "filter", filter);
    const int32_t mipCode = decode(here, kMipFilters, "mipfilter", mipfilter);
    m_core->setSamplerStateAt(uint32_t(sampler), uint32_t(wrapCode), uint32_t(filterCode), uint32_t(mipCode),
                              here);
    span.send(Call::SetSamplerStateAt, {sampler, wrapCode, filterCode, mipCode});
}

void Context3DObject::setCulling(String* triangleFaceToCull) {
    Stage3DCallSpan span(player());
    const int32_t face = decode(toplevel(), kTriangleFaces, "triangleFaceToCull", triangleFaceToCull);
    m_core->setCulling(uint32_t(face));
    span.send(Call::SetCulling, {face});
}

void Context3DObject::setBlendFactors(String* sourceFactor, String* destinationFactor) {
    Stage3DCallSpan span(player());
    // The source is decoded first, so when both names are bad the error is about sourceFactor.
    const int32_t source = decode(toplevel(), kBlendFactors, "sourceFactor", sourceFactor);
    const int32_t destination = decode(toplevel(), kBlendFactors, "destinationFactor", destinationFactor);
    m_core->setBlendFactors(uint32_t(source), uint32_t(destination));
    span.send(Call::SetBlendFactors, {source, destination});
}

void Context3DObject::setColorMask(bool red, bool green, bool blue, bool alpha) {
    Stage3DCallSpan span(player());
    m_core->setColorMask(red, green, blue, alpha);
    span.send(Call::SetColorMask, {red, green, blue, alpha});
}

void Context3DObject::setRenderToBackBuffer() {
    // Clears every colour output and not just slot 0, since a target left in a higher slot would
    // stay bound. One span is opened and sent per slot.
    for (uint32_t slot = 0; slot < uint32_t(stage3d::kRenderTargetSlots); ++slot) {
        Stage3DCallSpan span(player());
        m_core->setRenderToTexture(nullptr, false, 0, 0, slot);
        // The cast gives the null a pointer type, so that the span takes it as an object argument.
        span.send(Call::SetRenderToTexture, {static_cast<const ScriptObject*>(nullptr), false, 0, 0, slot});
    }
}

// Kinds 1 Texture, 2 CubeTexture, 3 RectangleTexture; a texture of another kind changes
// nothing.
void Context3DObject::setRenderToTextureInternal(ScriptObject* texture, int32_t targetType,
                                                 bool enableDepthAndStencil, int32_t antiAlias,
                                                 int32_t surfaceSelector, int32_t colorOutputIndex) {
    Stage3DCallSpan span(player());
    // Clamped to the core's range, or 0 for content on an older API version.
    const uint32_t samples =
        apiVersion() >= kFirstApiWithRenderTargetAntiAlias ? clampAntiAlias(antiAlias) : 0;
    stage3d::TextureCore* target = nullptr;
    // With a null texture neither targetType nor surfaceSelector is looked at, and a null target
    // is set for the chosen slot.
    if (texture) {
        switch (targetType) {
            case 1:
                if (surfaceSelector != 0) toplevel()->throwArgumentError(Errors::TextureNeedsSurfaceZero);
                target = static_cast<Texture3DObject*>(texture)->resource();
                break;
            case 2:
                // The cast covers negative numbers too: -1 becomes 4294967295 and is refused,
                // while 0 to 5, one per cube face, pass.
                if (uint32_t(surfaceSelector) >= 6)
                    toplevel()->throwArgumentError(Errors::CubeTextureSurfaceOutOfRange);
                target = static_cast<CubeTexture3DObject*>(texture)->resource();
                break;
            case 3:
                if (surfaceSelector != 0)
                    toplevel()->throwArgumentError(Errors::RectangleTextureNeedsSurfaceZero);
                target = static_cast<RectangleTexture3DObject*>(texture)->resource();
                break;
            default:
                // Leaves before the slot checks, so a bad colorOutputIndex raises nothing when the
                // kind is unknown.
                return;
        }
    }
    if (colorOutputIndex < 0 || colorOutputIndex >= stage3d::kRenderTargetSlots)
        toplevel()->throwArgumentError(Errors::ColorOutputIndexOutOfRange);
    // Slot 0 is open to every profile; higher slots need Standard or better. The SWF version
    // affects only which error id is raised.
    if (colorOutputIndex >= 1 && m_core->profile() < uint32_t(stage3d::Profile::Standard))
        toplevel()->throwArgumentError(contentSwfVersion() < kFirstSwfWithStandardWording
                                           ? Errors::RequiresStandardProfile
                                           : Errors::RequiresStandardProfileOrAbove);
    m_core->setRenderToTexture(target, enableDepthAndStencil, uint32_t(surfaceSelector), samples,
                               uint32_t(colorOutputIndex));
    span.send(Call::SetRenderToTexture,
              {texture, enableDepthAndStencil, surfaceSelector, samples, colorOutputIndex});
}

// This and the three methods below differ in the cast alone. The cast is unchecked, so each must
// be called with its own kind of texture. Null is passed to the core as a null texture.
void Context3DObject::setTextureInternal(int32_t sampler, ScriptObject* texture) {
    Stage3DCallSpan span(player());
    m_core->setTextureAt(uint32_t(sampler),
                         texture ? static_cast<Texture3DObject*>(texture)->resource() : nullptr, toplevel());
    span.send(Call::SetTextureAt, {sampler, texture});
}

void Context3DObject::setCubeTextureInternal(int32_t sampler, ScriptObject* texture) {
    Stage3DCallSpan span(player());
    m_core->setTextureAt(uint32_t(sampler),
                         texture ? static_cast<CubeTexture3DObject*>(texture)->resource() : nullptr,
                         toplevel());
    span.send(Call::SetTextureAt, {sampler, texture});
}

void Context3DObject::setRectangleTextureInternal(int32_t sampler, ScriptObject* texture) {
    Stage3DCallSpan span(player());
    m_core->setTextureAt(uint32_t(sampler),
                         texture ? static_cast<RectangleTexture3DObject*>(texture)->resource() : nullptr,
                         toplevel());
    span.send(Call::SetTextureAt, {sampler, texture});
}

void Context3DObject::setVideoTextureInternal(int32_t sampler, ScriptObject* texture) {
    Stage3DCallSpan span(player());
    m_core->setTextureAt(uint32_t(sampler),
                         texture ? static_cast<TextureVideo3DObject*>(texture)->resource() : nullptr,
                         toplevel());
    span.send(Call::SetTextureAt, {sampler, texture});
}

// ----- resources

IndexBuffer3DObject* Context3DObject::createIndexBuffer(int32_t numIndices, String* bufferUsage) {
    Stage3DCallSpan span(player());
    requireLive();
    if (numIndices < 0) toplevel()->throwError(ErrorId::InvalidParam);
    // The negative test above comes first, because the cast would turn -1 into a huge count and
    // report the wrong error.
    if (uint32_t(numIndices) >= kLargestIndexCount) toplevel()->throwArgumentError(Errors::BufferTooBig);
    if (numIndices == 0) toplevel()->throwArgumentError(Errors::BufferZeroSize);
    const int32_t usage = decode(toplevel(), kBufferUsages, "bufferUsage", bufferUsage);
    // Two bytes are reserved per index, so 300 indices take 600 bytes.
    reserveOrRaise(uint32_t(stage3d::ResourceKind::IndexBuffer), 2 * uint64_t(numIndices));
    // The class is constructed without arguments, so the object learns its core, size and usage
    // from init, which has to run before the buffer is handed out. The other factories follow the
    // same two steps.
    auto* buffer = static_cast<IndexBuffer3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_IndexBuffer3D::classIndex, {}));
    buffer->init(m_core.get(), uint32_t(numIndices), uint32_t(usage));
    span.send(Call::CreateIndexBuffer, {numIndices, buffer});
    return buffer;
}

VertexBuffer3DObject* Context3DObject::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex,
                                                          String* bufferUsage) {
    requireLive();
    if (numVertices < 0 || data32PerVertex < 0) toplevel()->throwError(ErrorId::InvalidParam);
    // The 0 marks an ordinary per-vertex buffer. makeVertexBuffer also uses it to choose which
    // call is reported.
    return makeVertexBuffer(numVertices, data32PerVertex, 0, bufferUsage);
}

VertexBuffer3DObject* Context3DObject::createVertexBufferForInstances(int32_t numVertices,
                                                                      int32_t data32PerVertex,
                                                                      int32_t instancesPerElement,
                                                                      String* bufferUsage) {
    // As in drawTrianglesInstanced, this comes before the disposed test, so a disposed context
    // raises the profile error here.
    if (m_core->profile() == kInvalidProfile ||
        m_core->profile() < uint32_t(stage3d::Profile::StandardExtended))
        toplevel()->throwError(Errors::RequiresStandardExtendedProfile);
    requireLive();
    if (numVertices < 0 || data32PerVertex < 0) toplevel()->throwError(ErrorId::InvalidParam);
    // Zero has to be refused, because makeVertexBuffer would take it as the mark of a buffer
    // without instancing.
    if (instancesPerElement <= 0) toplevel()->throwError(Errors::InstancesPerElementNotPositive);
    return makeVertexBuffer(numVertices, data32PerVertex, uint32_t(instancesPerElement), bufferUsage);
}

// The checks both vertex-buffer factories share once the counts are known not negative;
// the reservation is 4 x count x words, in 64 bits.
VertexBuffer3DObject* Context3DObject::makeVertexBuffer(int32_t numVertices, int32_t data32PerVertex,
                                                        uint32_t instancesPerElement, String* bufferUsage) {
    Stage3DCallSpan span(player());
    // Both counts are already known not to be negative, which is what makes these casts exact. A
    // caller added later has to check that itself.
    if (uint32_t(numVertices) >= kLargestVertexCount || uint32_t(data32PerVertex) >= kLargestDwordsPerVertex)
        toplevel()->throwArgumentError(Errors::BufferTooBig);
    if (numVertices == 0 || data32PerVertex == 0) toplevel()->throwArgumentError(Errors::BufferZeroSize);
    const int32_t usage = decode(toplevel(), kBufferUsages, "bufferUsage", bufferUsage);
    // For 100 vertices of 8 words this reserves 3200 bytes.
    reserveOrRaise(uint32_t(stage3d::ResourceKind::VertexBuffer),
                   4 * uint64_t(numVertices) * uint64_t(data32PerVertex));
    auto* buffer = static_cast<VertexBuffer3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_VertexBuffer3D::classIndex, {}));
    buffer->init(m_core.get(), uint32_t(numVertices), uint32_t(data32PerVertex), uint32_t(usage),
                 instancesPerElement);
    if (instancesPerElement == 0)
        span.send(Call::CreateVertexBuffer, {numVertices, data32PerVertex, buffer});
    else
        span.send(Call::CreateVertexBufferForInstances,
                  {numVertices, data32PerVertex, instancesPerElement, buffer});
    return buffer;
}

Program3DObject* Context3DObject::createProgram() {
    Stage3DCallSpan span(player());
    requireLive();
    // No program size is known yet, so a single byte is reserved.
    reserveOrRaise(uint32_t(stage3d::ResourceKind::Program), 1);
    auto* program = static_cast<Program3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_Program3D::classIndex, {}));
    program->init(m_core.get());
    span.send(Call::CreateProgram, {program});
    return program;
}

// Sides are taken in 64 bits, so that a negative one is below 1 and no product wraps.
uint32_t Context3DObject::checkTextureRequest(String* format, int64_t width, int64_t height,
                                              int32_t streamingLevels, bool cube) {
    // The order of the checks decides which error a request with several faults raises: disposal,
    // format name, zero size, power of two, largest size, block size, profile, then streaming
    // levels.
    requireLive();
    const uint32_t code = uint32_t(decode(toplevel(), kTextureFormats, "format", format));
    if (width < 1 || height < 1) toplevel()->throwArgumentError(Errors::TextureSizeZero);
    // Both sides are at least 1 here and came from int32_t, so the casts lose nothing.
    if (!stage3d::TextureCore::isPowerOfTwo(uint32_t(width)) ||
        !stage3d::TextureCore::isPowerOfTwo(uint32_t(height)))
        toplevel()->throwArgumentError(Errors::TextureSizeNotPowerOfTwo);
    // A cube edge is held against a fixed limit, other textures against the limit of the current
    // core, which is also given in the error.
    if (cube) {
        if (width > stage3d::CubeTextureCore::kLargestEdge)
            toplevel()->throwArgumentError(Errors::CubeTextureTooBig);
    } else if (width > m_core->maxTextureSize() || height > m_core->maxTextureSize()) {
        toplevel()->throwArgumentError(Errors::TextureTooBig,
                                       Quenvar::ScriptObject::core()->uintToString(m_core->maxTextureSize()));
    }
    // The result is used without a null test, so every code in kTextureFormats needs an entry in
    // the core's format table.
    const stage3d::TextureFormatInfo* info = stage3d::textureFormatInfo(code);
    // Applies only when the core has strictFormats on. With a block edge of 4, a 2 x 8 request is
    // refused and a 4 x 8 one passes.
    if (m_core->switches().strictFormats && (info->blockEdge > width || info->blockEdge > height))
        toplevel()->throwArgumentError(Errors::CompressedTextureTooSmall);
    checkFormatProfile(code);
    if (streamingLevels < 0) toplevel()->throwError(ErrorId::InvalidParam);
    // At least one mip level has to remain outside the streamed ones: if the chain has 9 levels, 8
    // streaming levels pass and 9 are refused.
    if (stage3d::TextureCore::mipLevelCount(uint32_t(width), uint32_t(height), 0) <=
        uint32_t(streamingLevels))
        toplevel()->throwArgumentError(Errors::StreamingLevelsTooLarge);
    return code;
}

// Profiles are compared by number. kInvalidProfile is the highest, so a core with that profile
// refuses no format here; both callers test for disposal first.
void Context3DObject::checkFormatProfile(uint32_t format) {
    if (stage3d::textureFormatInfo(format)->minimumProfile > m_core->profile())
        toplevel()->throwArgumentError(Errors::TextureFormatNotInProfile);
}

ScriptObject* Context3DObject::createTexture(int32_t width, int32_t height, String* format,
                                             bool optimizeForRenderToTexture, int32_t streamingLevels) {
    Stage3DCallSpan span(player());
    const uint32_t code = checkTextureRequest(format, width, height, streamingLevels, false);
    const uint64_t bytes =
        stage3d::Context3DCore::textureByteSize(uint32_t(width), uint32_t(height), code, false);
    reserveOrRaise(uint32_t(stage3d::ResourceKind::Texture), bytes);
    // Slot 0 counts compressed flat textures; createCubeTexture uses slot 1. Formats that are not
    // counted skip the statistics but are reserved like the rest.
    if (stage3d::isCountedCompressedFormat(code)) m_core->addCompressedStats(0, bytes);
    // The script's wish is honoured only for a renderable format without streaming levels.
    // Otherwise it is dropped without an error, and the telemetry still shows what the script
    // asked for.
    const bool optimize =
        optimizeForRenderToTexture && streamingLevels == 0 && stage3d::textureFormatInfo(code)->renderable;
    auto* texture = static_cast<Texture3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_textures_Texture::classIndex, {}));
    texture->init(this, m_core.get(), uint32_t(width), uint32_t(height), code, optimize,
                  uint32_t(streamingLevels));
    span.send(Call::CreateTexture,
              {width, height, code, optimizeForRenderToTexture, streamingLevels, texture});
    // The texture keeps the same byte count that was reserved above, so the two must be computed
    // once and stay equal.
    texture->setAccountedBytes(bytes);
    return texture;
}

ScriptObject* Context3DObject::createCubeTexture(int32_t size, String* format,
                                                 bool optimizeForRenderToTexture, int32_t streamingLevels) {
    Stage3DCallSpan span(player());
    const uint32_t code = checkTextureRequest(format, size, size, streamingLevels, true);
    // Six faces of equal size are reserved, so a face of 1024 bytes makes 6144 for the whole cube.
    const uint64_t bytes =
        6 * stage3d::Context3DCore::textureByteSize(uint32_t(size), uint32_t(size), code, false);
    reserveOrRaise(uint32_t(stage3d::ResourceKind::CubeTexture), bytes);
    if (stage3d::isCountedCompressedFormat(code)) m_core->addCompressedStats(1, bytes);
    const bool optimize =
        optimizeForRenderToTexture && streamingLevels == 0 && stage3d::textureFormatInfo(code)->renderable;
    auto* texture = static_cast<CubeTexture3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_textures_CubeTexture::classIndex, {}));
    texture->init(this, m_core.get(), uint32_t(size), code, optimize, uint32_t(streamingLevels));
    span.send(Call::CreateCubeTexture, {size, code, optimizeForRenderToTexture, streamingLevels, texture});
    texture->setAccountedBytes(bytes);
    return texture;
}

ScriptObject* Context3DObject::createRectangleTexture(int32_t width, int32_t height, String* format,
                                                      bool optimizeForRenderToTexture) {
    Stage3DCallSpan span(player());
    requireLive();
    const uint32_t code = uint32_t(decode(toplevel(), kTextureFormats, "format", format));
    // Negative sides stop here as well, so the casts to unsigned further down are exact. Sides
    // need not be powers of two, unlike those of the other sized textures.
    if (width < 1 || height < 1) toplevel()->throwArgumentError(Errors::TextureSizeZero);
    // Only the lowest profile is refused. The SWF version picks the error id.
    if (m_core->profile() == uint32_t(stage3d::Profile::BaselineConstrained))
        toplevel()->throwError(contentSwfVersion() < kFirstSwfWithStandardWording
                                   ? Errors::RequiresBaselineOrBaselineExtended
                                   : Errors::RequiresBaselineOrAbove);
    checkFormatProfile(code);
    // Every rectangle texture must have a renderable format, whether or not the script asks to
    // render into it.
    if (!stage3d::textureFormatInfo(code)->renderable)
        toplevel()->throwArgumentError(Errors::RectangleTextureFormatUnsupported);
    if (uint32_t(width) > m_core->maxTextureSize() || uint32_t(height) > m_core->maxTextureSize())
        toplevel()->throwArgumentError(Errors::RectangleTextureTooBig,
                                       Quenvar::ScriptObject::core()->uintToString(m_core->maxTextureSize()));
    // The last argument is true here and false in the other two factories, so the size is computed
    // as that of a rectangle texture.
    const uint64_t bytes =
        stage3d::Context3DCore::textureByteSize(uint32_t(width), uint32_t(height), code, true);
    reserveOrRaise(uint32_t(stage3d::ResourceKind::RectangleTexture), bytes);
    auto* texture = static_cast<RectangleTexture3DObject*>(
        constructBlockClass(toplevel(), ClassBlock::Api,
                            abcblock::Api::vantor_display3D_textures_RectangleTexture::classIndex, {}));
    // The optimise flag goes through as given: formats that cannot be rendered to were refused
    // above, and there are no streaming levels to rule it out.
    texture->init(this, m_core.get(), uint32_t(width), uint32_t(height), code, optimizeForRenderToTexture);
    span.send(Call::CreateRectangleTexture, {width, height, code, optimizeForRenderToTexture, texture});
    texture->setAccountedBytes(bytes);
    return texture;
}

ScriptObject* Context3DObject::createVideoTexture() {
    requireLive();
    // No width or height is given, so a single byte is reserved, and the same number is recorded
    // on the texture below.
    reserveOrRaise(uint32_t(stage3d::ResourceKind::VideoTexture), 1);
    auto* texture = static_cast<TextureVideo3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_textures_VideoTexture::classIndex, {}));
    texture->init(this, m_core.get());
    texture->setAccountedBytes(1);
    return texture;
}

// ----- read-back

void Context3DObject::drawToBitmapData(ScriptObject* destination, ScriptObject* sourceRect,
                                       ScriptObject* destPoint) {
    Stage3DCallSpan span(player());
    requireLive();
    if (!destination) toplevel()->throwNullArgumentError("destination");
    auto* bitmap = static_cast<BitmapDataObject*>(destination);
    // Held as doubles, so that the rectangle's fractions and NaN can be compared without
    // converting them first.
    const double bufferWidth = m_core->backBufferWidth(), bufferHeight = m_core->backBufferHeight();
    const auto* rect = static_cast<RectangleObject*>(sourceRect);
    if (rect) {
        const auto& r = rect->m_slots;
        // NaN is tested by name, because comparisons with it are false and it would slip through
        // the range tests. An x equal to the buffer width passes here and is treated as an empty
        // area below.
        if (std::isnan(r.width) || std::isnan(r.height) || std::isnan(r.y) || std::isnan(r.x) ||
            r.x > bufferWidth || r.y > bufferHeight || r.x < 0 || r.y < 0)
            toplevel()->throwArgumentError(Errors::OffsetOutsideStageBounds);
    }
    const auto* point = static_cast<PointObject*>(destPoint);
    if (point) {
        const auto& p = point->m_slots;
        // Checked against the destination bitmap, not the back buffer. This also raises before the
        // quiet returns below, so a bad point is reported even when the rectangle is empty.
        if (std::isnan(p.x) || std::isnan(p.y) || p.x > bitmap->get_width() || p.y > bitmap->get_height() ||
            p.x < 0 || p.y < 0)
            toplevel()->throwArgumentError(Errors::OffsetOutsideStageBounds);
    }
    // An area with nothing in it is no error: on an 800-wide buffer x = 800 returns without
    // drawing, while x = 801 has already raised.
    if (rect && (rect->m_slots.x == bufferWidth || rect->m_slots.y == bufferHeight ||
                 rect->m_slots.width <= 0 || rect->m_slots.height <= 0))
        return;
    if (point && (point->m_slots.x == bitmap->get_width() || point->m_slots.y == bitmap->get_height()))
        return;
    if (bufferWidth == 0 || bufferHeight == 0) return;
    render::BitmapDataCore* pixels = bitmap->sharedCore().get();
    if (!pixels) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    // Runs before the canvas is requested and the read rectangle is set, so if it raises, neither
    // the bitmap nor the core's read settings have changed.
    m_core->validateReadback(toplevel());
    render::Canvas* canvas = pixels->writableCanvas();
    if (!canvas) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    // Older API versions have their rectangle and point checked above, but the core is not given
    // them. The casts drop fractions, so x = 10.7 reads from 10.
    if (apiVersion() >= kFirstApiWithReadRectangle) {
        if (rect)
            m_core->setReadRectangle(uint32_t(rect->m_slots.x), uint32_t(rect->m_slots.y),
                                     uint32_t(rect->m_slots.width), uint32_t(rect->m_slots.height));
        if (point) m_core->setReadOffset(uint32_t(point->m_slots.x), uint32_t(point->m_slots.y));
    }
    // The canvas is locked only after a successful read, and unlocked only inside this block. If
    // either step fails, the pixels are left alone, but the resets below still run.
    if (m_core->drawToBitmap(canvas) && canvas->lock(nullptr, 0)) {
        // Premultiplied pixels never have a colour byte above their alpha.
        const int32_t width = std::min<int32_t>(canvas->width.get(), int32_t(bufferWidth));
        const int32_t height = std::min<int32_t>(canvas->height.get(), int32_t(bufferHeight));
        for (int32_t y = 0; y < height; ++y) {
            // Rows are found through getRowBytes and not width x 4, since a row may be longer than
            // its pixels.
            auto* row =
                reinterpret_cast<uint32_t*>(canvas->getBaseAddress() + size_t(y) * canvas->getRowBytes());
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pixel = row[x];
                const uint32_t colour = std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF});
                // Raises the alpha to the largest colour byte and leaves the colours alone:
                // 0x40806020 has alpha 40 below 80 and becomes 0x80806020. A pixel whose alpha is
                // high enough is not written.
                if ((pixel >> 24) < colour) row[x] = (pixel & 0x00FFFFFF) | colour << 24;
            }
        }
        canvas->unlock(0);
        // The edges are given as left, right, top, bottom. This follows the unlock and covers just
        // the area that was walked.
        pixels->invalidateRect(Zunder::SRECT{0, width, 0, height}, true);
    }
    // The rectangle and offset stay in the core until replaced, so they are put back to zero, or
    // the next read without them would reuse these.
    if (rect) m_core->setReadRectangle(0, 0, 0, 0);
    if (point) m_core->setReadOffset(0, 0);
    // Starts the count that drawIndexed checks anew, also after a failed read. The early returns
    // above leave it as it was.
    m_core->resetDrawCalls();
    span.send(Call::DrawToBitmapData);
}

}  // namespace Quenvar
