/*
 * Keeps the render state of a 3D context, checks what is put into it and books the memory and
 * count of each resource kind. The setters record what a later command will use; `clear` and
 * `drawTriangles` fill in the command fields and pass the state to the backend through `execute`.
 * `present` closes a frame: it unbinds the render targets, deletes deferred resources that are no
 * longer in use, and resets the draw and clear records. `shutdown` empties the state before it
 * deletes or detaches the resources.
 */
#include "stage3d/core/Context3DCore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "devtools/PlayerTelemetry.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/Stage3DErrors.h"
#include "stage3d/core/TextureCore.h"
#include "vm/core/ErrorId.h"

namespace stage3d {

namespace {

// Count and memory limits per resource kind; programs and video textures count 1 byte.
constexpr uint32_t kCountLimits[kResourceKindCount] = {0, 4096, 4096, 0, 4096, 4096, 4096, 4096, 4};
// In bytes, indexed by `ResourceKind` like the counts: 536870912 is 512 MiB and 16777216 is 16
// MiB. A kind whose limits are 0 cannot reserve anything.
constexpr uint64_t kMemoryLimits[kResourceKindCount] = {0,         536870912, 268435456, 0, 16777216,
                                                        134217728, 268435456, 536870912, 4};

constexpr uint32_t kStencilFaceFront = 1, kStencilFaceBack = 2, kStencilFaceBoth = 3;
constexpr uint32_t kEnhancedSharedSamplers = 4;

}  // namespace

Context3DCore::Context3DCore(uint32_t profile) : m_profile(profile) {
    std::copy(std::begin(kMemoryLimits), std::end(kMemoryLimits), m_memoryLimit);
    std::copy(std::begin(kCountLimits), std::end(kCountLimits), m_countLimit);
}

Context3DCore::~Context3DCore() = default;

uint32_t Context3DCore::maxTextureSize() const {
    return maxTextureSizeOf(m_profile);
}

// The counter goes from 0xFFFFFFFE back to 1, so wrapping produces neither 0 nor 0xFFFFFFFF. After
// a wrap, ids handed out earlier come round again.
uint32_t Context3DCore::nextResourceId() {
    uint32_t id = m_nextId;
    m_nextId = m_nextId >= 0xFFFFFFFE ? 1 : m_nextId + 1;
    return id;
}

// ---- back-buffer limits

uint32_t Context3DCore::maxBackBufferWidth() {
    // A stored 0 means that no limit was set, and the answer then follows `maxBackBufferSize()` at
    // each call.
    return m_maxBackBufferWidth ? m_maxBackBufferWidth : std::min(maxBackBufferSize(), kLargestBackBuffer);
}

uint32_t Context3DCore::maxBackBufferHeight() {
    return m_maxBackBufferHeight ? m_maxBackBufferHeight : std::min(maxBackBufferSize(), kLargestBackBuffer);
}

void Context3DCore::setMaxBackBufferWidth(uint32_t width) {
    // A width out of range is moved to the nearest bound, not refused. `std::clamp` needs its
    // lower bound to be no larger than its upper one, so `maxBackBufferSize()` must be at least
    // `kSmallestBackBuffer`.
    m_maxBackBufferWidth =
        std::clamp(width, kSmallestBackBuffer, std::min(maxBackBufferSize(), kLargestBackBuffer));
}

void Context3DCore::setMaxBackBufferHeight(uint32_t height) {
    m_maxBackBufferHeight =
        std::clamp(height, kSmallestBackBuffer, std::min(maxBackBufferSize(), kLargestBackBuffer));
}

bool Context3DCore::isBackBufferWidthAllowed(uint32_t width) {
    return width >= kSmallestBackBuffer && width <= maxBackBufferWidth();
}

bool Context3DCore::isBackBufferHeightAllowed(uint32_t height) {
    return height >= kSmallestBackBuffer && height <= maxBackBufferHeight();
}

// ---- back buffer and render targets

// An unchanged configuration succeeds at once. Any other first forgets the back buffer,
// so that a refused one leaves draws failing with 3698 until a valid one is made.
bool Context3DCore::configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                        bool enableDepthAndStencil, const BackBufferScale& scale) {
    RenderTargetConfig& backBuffer = m_state.backBuffer;
    // The maximums are tested even for an unchanged size because they can be lowered after that
    // size was accepted; it then falls through to the refusal below.
    if (width <= maxBackBufferWidth() && height <= maxBackBufferHeight() && width == backBuffer.width &&
        height == backBuffer.height && antiAlias == backBuffer.antiAlias &&
        enableDepthAndStencil == backBuffer.enableDepthAndStencil)
        return true;
    backBuffer.width = 0;
    backBuffer.height = 0;
    if (width < kSmallestBackBuffer || height < kSmallestBackBuffer || width > maxBackBufferWidth() ||
        antiAlias > kMaxAntiAlias || height > maxBackBufferHeight())
        return false;
    if (m_switches.resetClearOnConfigure) m_backBufferCleared = 0;
    backBuffer = RenderTargetConfig{
        width, height, enableDepthAndStencil, uint8_t(antiAlias), scale.contentsScale, scale.zoomScale};
    // `currentTarget` follows the texture in slot 0 and falls back to the back buffer only when
    // that slot is empty. With a texture bound, the new configuration waits in `backBuffer` until
    // `unbindRenderTarget` copies it.
    if (!m_state.targets[0].texture) m_state.currentTarget = backBuffer;
    return true;
}

// Marks the levels of the bound target textures as present once a clear has filled them, so they
// no longer count as missing an upload. Below the standard profile only slot 0 is looked at.
// Zeroing the mask at the end makes this happen once per clear, however many slots are unbound
// afterwards.
void Context3DCore::markTargetsCleared() {
    uint32_t slots = isStandardOrAbove(m_profile) ? kRenderTargetSlots : 1;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        TextureCore* texture = m_state.targets[slot].texture;
        if (texture) texture->markAllLevelsPresent(m_state.targets[slot].surfaceSelector);
    }
    m_textureTargetCleared = 0;
}

void Context3DCore::unbindRenderTarget(uint32_t slot) {
    RenderTargetSlot& target = m_state.targets[slot];
    if (!target.texture) return;
    // This must run while the texture and its surface selector are still in the slot, since both
    // are read to mark the cleared levels.
    if (m_textureTargetCleared) markTargetsCleared();
    replaceCounted(target.texture, static_cast<TextureCore*>(nullptr));
    target.surfaceSelector = 0;
    target.config = RenderTargetConfig{};
    if (slot == 0) m_state.currentTarget = m_state.backBuffer;
}

bool Context3DCore::setRenderToTexture(TextureCore* texture, bool enableDepthAndStencil,
                                       uint32_t surfaceSelector, uint32_t antiAlias, uint32_t outputIndex) {
    if (outputIndex >= kRenderTargetSlots) return false;
    if (texture) {
        const TextureFormatInfo* info = textureFormatInfo(texture->requestedFormat);
        if (info && info->renderable &&
            (!texture->prepareStorage(true, false) || texture->context != this || !texture->isValid()))
            return false;
    }
    RenderTargetSlot& target = m_state.targets[outputIndex];
    // Binding the same texture with the same settings stops here, because the unbind below would
    // use up the recorded clear. The scales are compared with 1 since that is what a texture
    // target is given further down.
    if (texture && target.texture == texture &&
        target.config.enableDepthAndStencil == enableDepthAndStencil &&
        target.surfaceSelector == surfaceSelector && target.config.antiAlias == antiAlias &&
        target.config.contentsScale == 1.0f && target.config.zoomScale == 1.0f)
        return true;
    // The old target goes before the new texture's kind and size are checked. A texture refused
    // after this point leaves the slot empty, and for slot 0 the back buffer becomes the current
    // target.
    if (target.texture) unbindRenderTarget(outputIndex);
    if (!texture) return true;
    uint32_t width = 0, height = 0;
    switch (ResourceKind(texture->resourceType())) {
        case ResourceKind::Texture:
            width = texture->width;
            height = static_cast<Texture2DCore*>(texture)->height;
            break;
        case ResourceKind::RectangleTexture:
            width = texture->width;
            height = static_cast<RectangleTextureCore*>(texture)->height;
            break;
        case ResourceKind::CubeTexture:
            // Cube faces are square, so one edge gives both sizes.
            width = height = texture->width;
            break;
        default:
            return false;
    }
    if (width == 0 && height == 0) return false;
    replaceCounted(target.texture, texture);
    target.surfaceSelector = surfaceSelector;
    target.config = RenderTargetConfig{width, height, enableDepthAndStencil, uint8_t(antiAlias), 1.0f, 1.0f};
    if (outputIndex == 0) m_state.currentTarget = target.config;
    return true;
}

// ---- render state

void Context3DCore::setDepthTest(bool depthMask, uint32_t compare) {
    // Depth and colour writes share one set of flags, so this replaces only the depth bit and
    // leaves the colour bits to `setColorMask`.
    m_state.writeFlags = (m_state.writeFlags & ~kWriteDepth) | (depthMask ? kWriteDepth : 0);
    m_state.depthCompare = compare;
}

void Context3DCore::setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_state.scissorX = x;
    m_state.scissorY = y;
    m_state.scissorWidth = width;
    m_state.scissorHeight = height;
}

void Context3DCore::setColorMask(bool red, bool green, bool blue, bool alpha) {
    // Red and blue alone give 1 + 4 = 5, to which the depth bit kept from `setDepthTest` is added.
    m_state.writeFlags = (m_state.writeFlags & kWriteDepth) | (red ? 1 : 0) | (green ? 2 : 0) |
                         (blue ? 4 : 0) | (alpha ? 8 : 0);
}

void Context3DCore::setBlendFactors(uint32_t source, uint32_t destination) {
    m_state.blendSource = source;
    m_state.blendDestination = destination;
}

void Context3DCore::setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask) {
    m_state.stencilWriteMask = uint8_t(writeMask);
    m_state.stencilReadMask = uint8_t(readMask);
    // Reference 0xAB with read mask 0x0F is stored as 0x0B, or as 0xAB when the switch asks for
    // the unmasked value. The mask is applied at this moment, so the stored reference depends on
    // the read mask passed in the same call.
    m_state.stencilReference =
        m_switches.unmaskedStencilReference ? uint8_t(reference) : uint8_t(reference & readMask);
}

bool Context3DCore::setStencilActions(uint32_t face, uint32_t compare, uint32_t actionOnDepthFail,
                                      uint32_t actionOnDepthPassStencilFail, uint32_t actionOnBothPass) {
    // A face of 0 is an error, while a value above 3 succeeds and changes neither side.
    if (face == 0) return false;
    StencilFace settings{compare, actionOnDepthFail, actionOnDepthPassStencilFail, actionOnBothPass};
    if (face == kStencilFaceBack || face == kStencilFaceBoth) m_state.backStencil = settings;
    if (face == kStencilFaceFront || face == kStencilFaceBoth) m_state.frontStencil = settings;
    return true;
}

bool Context3DCore::setVertexBufferAt(uint32_t index, VertexBufferCore* buffer, uint32_t bufferOffset,
                                      uint32_t format, Quenvar::Toplevel* toplevel) {
    if (index >= kVertexStreams) return failRange(toplevel, Quenvar::ErrorId::IndexOutOfBounds);
    VertexStream& stream = m_state.streams[index];
    // The offset arrives in dwords and is kept in bytes: 3 becomes 12.
    stream.byteOffset = 4 * bufferOffset;
    // Format 0 goes with an empty stream, so the format argument is ignored when there is no
    // buffer.
    stream.format = buffer ? format : 0;
    replaceCounted(stream.buffer, buffer);
    return true;
}

bool Context3DCore::setTextureAt(uint32_t sampler, TextureCore* texture, Quenvar::Toplevel* toplevel) {
    if (sampler >= kFragmentSamplers) return failRange(toplevel, Quenvar::ErrorId::IndexOutOfBounds);
    replaceCounted(m_state.textures[sampler], texture);
    // In the Enhanced profile samplers 0 to 3 are shared by both stages, so the vertex table must
    // receive the same texture. `setSamplerStateAt` keeps the vertex descriptors in step in the
    // same way.
    if (m_profile == uint32_t(Profile::Enhanced) && sampler < kEnhancedSharedSamplers)
        replaceCounted(m_state.vertexTextures[sampler], texture);
    return true;
}

bool Context3DCore::setSamplerStateAt(uint32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                                      Quenvar::Toplevel* toplevel) {
    if (sampler >= kFragmentSamplers) return failRange(toplevel, Quenvar::ErrorId::IndexOutOfBounds);
    // Mind the order: `withSampling` takes the mip filter before the filter, the reverse of this
    // method's parameters. Swapping them would still compile, as all are plain integers.
    m_state.samplers[sampler] = sampler::withSampling(m_state.samplers[sampler], wrap, mipFilter, filter);
    if (m_profile == uint32_t(Profile::Enhanced) && sampler < kEnhancedSharedSamplers)
        m_state.vertexSamplers[sampler] =
            sampler::withSampling(m_state.vertexSamplers[sampler], wrap, mipFilter, filter);
    return true;
}

namespace {

// A declared sampler replaces the state's descriptor, keeping the state's sampling when
// the declaration asks for it; an undeclared one only marks the state's as unread.
uint64_t appliedDeclaration(uint64_t state, uint64_t declaration) {
    if (!sampler::isDeclared(declaration)) return sampler::withoutRegisterType(state);
    if (declaration & sampler::kKeepStateFlag)
        return (declaration & ~sampler::kSamplingBits) | (state & sampler::kSamplingBits);
    return declaration;
}

}  // namespace

// The sampler declarations are applied even when the program is already the current one, which is
// what `refreshProgram` relies on; only `onProgramChanged` is kept for a real change. The result
// is written over the state's own descriptors, so sampling set later through `setSamplerStateAt`
// holds until a program is set or refreshed again. A null program leaves the descriptors as they
// are.
void Context3DCore::setProgram(ProgramCore* program) {
    if (program != m_state.program) {
        replaceCounted(m_state.program, program);
        onProgramChanged();
    }
    if (!program) return;
    for (int k = 0; k < kFragmentSamplers; ++k)
        m_state.samplers[k] =
            appliedDeclaration(m_state.samplers[k], program->fragmentUsage.fragmentSamplers[k]);
    for (int k = 0; k < kVertexSamplers; ++k)
        m_state.vertexSamplers[k] =
            appliedDeclaration(m_state.vertexSamplers[k], program->vertexUsage.vertexSamplers[k]);
}

// A program that is not current needs nothing here, since its declarations are applied when it is
// set.
void Context3DCore::refreshProgram(ProgramCore* program) {
    if (program && program == m_state.program) setProgram(program);
}

template <typename Value>
bool Context3DCore::setProgramConstants(uint32_t programType, const Value* data, uint32_t firstRegister,
                                        uint32_t numRegisters, Quenvar::Toplevel* toplevel) {
    // Null data or an unknown program type just answers false; only a bad register range goes
    // through `failRange`.
    if (!data || programType > 1) return false;
    uint32_t registers = programType == 0 ? kVertexConstantRegisters : kFragmentConstantRegisters;
    // The range may end exactly at the last register, and a first register equal to the limit is
    // accepted with a count of 0.
    if (int32_t(firstRegister) < 0 || int32_t(numRegisters) < 0 ||
        uint64_t(firstRegister) + numRegisters > registers)
        return failRange(toplevel, Quenvar::ErrorId::IndexOutOfBounds);
    if (numRegisters == 0) return true;
    float(*target)[4] = programType == 0 ? m_state.vertexConstants : m_state.fragmentConstants;
    float* out = target[firstRegister];
    // A register is four floats. Setting 3 registers from register 2 writes 12 floats, starting at
    // the ninth float of the table. Doubles are narrowed to float here.
    for (uint32_t i = 0; i < 4 * numRegisters; ++i) out[i] = float(data[i]);
    return true;
}

bool Context3DCore::setProgramConstantsFromDoubles(uint32_t programType, const double* data,
                                                   uint32_t firstRegister, uint32_t numRegisters,
                                                   Quenvar::Toplevel* toplevel) {
    return setProgramConstants(programType, data, firstRegister, numRegisters, toplevel);
}

bool Context3DCore::setProgramConstantsFromFloats(uint32_t programType, const float* data,
                                                  uint32_t firstRegister, uint32_t numRegisters,
                                                  Quenvar::Toplevel* toplevel) {
    return setProgramConstants(programType, data, firstRegister, numRegisters, toplevel);
}

// ---- commands

// The state is out of reach while the backend executes, so nothing it calls can change
// it under the command; a script error thrown inside still restores it.
bool Context3DCore::execute() {
    struct Restore {
        Context3DCore* core;
        ~Restore() { core->m_stateInReach = &core->m_state; }
    } restore{this};
    m_stateInReach = nullptr;
    return executeCommand();
}

bool Context3DCore::clear(uint8_t stencil, uint8_t mask, bool, float red, float green, float blue,
                          float alpha, float depth) {
    m_state.command = uint32_t(Command3D::Clear);
    m_state.clearRed = red;
    m_state.clearGreen = green;
    m_state.clearBlue = blue;
    m_state.clearAlpha = alpha;
    m_state.clearDepth = depth;
    m_state.clearStencil = stencil;
    m_state.clearMask = mask;
    // A clear reads no indices, so the buffer of the last draw is let go instead of staying bound
    // in the state.
    replaceCounted(m_state.indexBuffer, static_cast<IndexBufferCore*>(nullptr));
    // The textures are flagged before the command runs, so they count as cleared and filled
    // whatever `execute` answers.
    for (RenderTargetSlot& target : m_state.targets) {
        if (!target.texture) continue;
        target.texture->clearedFlag = true;
        target.texture->hasContent = true;
    }
    return execute();
}

bool Context3DCore::drawTriangles(IndexBufferCore* indexBuffer, uint32_t numTriangles, uint32_t firstIndex,
                                  bool, uint32_t numInstances, bool instanced) {
    m_state.command = uint32_t(Command3D::DrawTriangles);
    m_state.instanced = instanced;
    m_state.numInstances = numInstances;
    // The buffer is stored even when it is null, so a draw refused on the next line also drops the
    // one used before.
    replaceCounted(m_state.indexBuffer, indexBuffer);
    if (!indexBuffer) return false;
    // 0xFFFFFFFF stands for all the whole triangles the buffer can hold: 36 indices give 12, and
    // 38 also give 12.
    if (numTriangles == 0xFFFFFFFF) numTriangles = indexBuffer->numIndices / 3;
    m_state.firstIndex = firstIndex;
    m_state.numTriangles = numTriangles;
    if (!canExecute()) return false;
    return execute();
}

// A refused call is not counted, so the counter stops at the limit and further draws keep being
// refused until `present` gets through and resets it.
bool Context3DCore::countDrawCall() {
    if (m_drawCallsThisFrame >= kMaxDrawCallsPerFrame) return false;
    ++m_drawCallsThisFrame;
    return true;
}

void Context3DCore::sendResourceTelemetry() {
    if (!m_telemetry || !m_telemetry->records3D()) return;
    auto kind = [](ResourceKind k) { return uint32_t(k); };
    const uint32_t texture = kind(ResourceKind::Texture), cube = kind(ResourceKind::CubeTexture),
                   program = kind(ResourceKind::Program), indices = kind(ResourceKind::IndexBuffer),
                   vertices = kind(ResourceKind::VertexBuffer),
                   rectangle = kind(ResourceKind::RectangleTexture);
    const std::pair<const char*, uint64_t> metrics[] = {
        {".3d.resource.drawCalls", m_drawCallsThisFrame},
        {".3d.resource.count.texture", m_countUsed[texture]},
        {".3d.resource.mem.texture", m_memoryUsed[texture]},
        {".3d.resource.count.cubetexture", m_countUsed[cube]},
        {".3d.resource.mem.cubetexture", m_memoryUsed[cube]},
        {".3d.resource.count.program", m_countUsed[program]},
        {".3d.resource.mem.program", m_memoryUsed[program]},
        {".3d.resource.count.indexbuffer", m_countUsed[indices]},
        {".3d.resource.mem.indexbuffer", m_memoryUsed[indices]},
        {".3d.resource.count.vertexbuffer", m_countUsed[vertices]},
        {".3d.resource.mem.vertexbuffer", m_memoryUsed[vertices]},
        {".3d.resource.count.texture.compressed", m_compressedCount[0]},
        {".3d.resource.mem.texture.compressed", m_compressedMemory[0]},
        {".3d.resource.count.cubetexture.compressed", m_compressedCount[1]},
        {".3d.resource.mem.cubetexture.compressed", m_compressedMemory[1]},
        {".3d.resource.count.rectangletexture", m_countUsed[rectangle]},
        {".3d.resource.mem.rectangletexture", m_memoryUsed[rectangle]},
        {".3d.resource.count.rectangletexture.compressed", m_compressedCount[2]},
        {".3d.resource.mem.rectangletexture.compressed", m_compressedMemory[2]},
    };
    // The position of a row is the slot under which `sendMetricIfChanged` is told about it, so
    // inserting a row in the middle moves the slots of all rows after it.
    uint32_t slot = 0;
    for (const auto& [name, value] : metrics) m_telemetry->sendMetricIfChanged(slot++, name, value);
}

// Ends the frame. The telemetry goes out first because the draw count is reset at the end. The
// targets are unbound and the deferred resources collected even when the call then fails for want
// of a clear.
bool Context3DCore::present(bool errorChecking, Quenvar::Toplevel* toplevel, bool* firstPresentAfterClear) {
    sendResourceTelemetry();
    for (uint32_t slot = 0; slot < kRenderTargetSlots; ++slot) unbindRenderTarget(slot);
    collectDeferred(false);
    bool first = false;
    // Only a colour clear of the back buffer counts; clearing depth or stencil alone does not.
    // `first` is true for the first present in a run of cleared ones: cleared, cleared, uncleared,
    // cleared answers true, false, false, true.
    if (m_backBufferCleared & kClearColor) {
        first = !m_presentedAfterClear;
        m_presentedAfterClear = true;
    } else {
        m_presentedAfterClear = false;
        if (firstPresentAfterClear) *firstPresentAfterClear = false;
        // This failure returns before the resets below, so the draw count keeps growing across
        // refused presents. Without error checking an uncleared frame goes on and is presented.
        if (errorChecking) return fail(toplevel, Stage3DErrorId::BuffersNotCleared);
    }
    if (firstPresentAfterClear) *firstPresentAfterClear = first;
    // Decided once before presenting, so that a span is sent only if its start time was taken.
    const bool span = m_telemetry && m_telemetry->records3D();
    const uint64_t start = span ? m_telemetry->regionStartTime() : 0;
    const uint32_t presentNumber = m_presentCount++;
    platformPresent();
    if (span) m_telemetry->send3DSpan(".rend.tarnbeck.present", start, presentNumber);
    m_drawCallsThisFrame = 0;
    m_backBufferCleared = 0;
    m_textureTargetCleared = 0;
    return true;
}

// ---- resource accounting

bool Context3DCore::reserveResource(uint32_t kind, uint64_t bytes) {
    if (kind >= kResourceKindCount) return false;
    if (m_countUsed[kind] >= m_countLimit[kind]) return false;
    // The first test keeps the subtraction in the second from going below zero. With a limit of
    // 100 and 60 in use, 40 bytes still fit exactly and 41 are refused; adding instead could
    // overflow for a huge size.
    if (bytes > m_memoryLimit[kind] || m_memoryUsed[kind] > m_memoryLimit[kind] - bytes) return false;
    m_memoryUsed[kind] += bytes;
    ++m_countUsed[kind];
    return true;
}

void Context3DCore::releaseResource(uint32_t kind, uint64_t bytes) {
    if (kind >= kResourceKindCount) return;
    // Releasing more than is booked stops at 0 instead of wrapping to a huge total that would
    // block later reservations.
    m_memoryUsed[kind] -= std::min(bytes, m_memoryUsed[kind]);
    if (m_countUsed[kind]) --m_countUsed[kind];
}

// The index is 0 for textures, 1 for cube textures and 2 for rectangle textures, as the telemetry
// table reads them. These totals are statistics only and no limit is checked against them.
void Context3DCore::addCompressedStats(uint32_t index, uint64_t bytes) {
    if (index >= 3) return;
    m_compressedMemory[index] += bytes;
    ++m_compressedCount[index];
}

void Context3DCore::removeCompressedStats(uint32_t index, uint64_t bytes) {
    if (index >= 3) return;
    m_compressedMemory[index] -= std::min(bytes, m_compressedMemory[index]);
    if (m_compressedCount[index]) --m_compressedCount[index];
}

uint64_t Context3DCore::textureByteSize(uint32_t width, uint32_t height, uint32_t format, bool noMipmaps) {
    const TextureFormatInfo* info = textureFormatInfo(format);
    if (!info) return 0;
    uint64_t block = info->blockEdge;
    // Partial blocks count as whole ones. A 10 by 10 texture in blocks of 4 by 4 pixels and 8
    // bytes takes 3 * 3 * 8 = 72 bytes.
    uint64_t bytes = ((uint64_t(width) + block - 1) / block) * ((uint64_t(height) + block - 1) / block) *
                     info->bytesPerBlock;
    // A flat allowance for the smaller levels, making 72 bytes into 108. The full chain of a large
    // square texture adds only about a third.
    if (!noMipmaps) bytes += bytes / 2;
    return bytes;
}

double Context3DCore::totalGPUMemory() const {
    double total = 0;
    // Stops before video textures, whose booked byte is a placeholder and not a size.
    for (uint32_t kind = 0; kind < uint32_t(ResourceKind::VideoTexture); ++kind)
        total += double(m_memoryUsed[kind]);
    return total;
}

// ---- resource registry

void Context3DCore::registerResource(Resource3D* resource) {
    m_resources.push_back(resource);
}

// A resource that is not in the list is ignored, so one that `shutdown` has already taken out may
// still unregister itself.
void Context3DCore::unregisterResource(Resource3D* resource) {
    auto at = std::find(m_resources.begin(), m_resources.end(), resource);
    if (at != m_resources.end()) m_resources.erase(at);
}

// Hands the resource over for deletion by `collectDeferred`. It must be handed over only once, as
// each entry in the list is deleted.
void Context3DCore::deferRelease(Resource3D* resource) {
    m_deferred.push_back(resource);
}

void Context3DCore::collectDeferred(bool force) {
    for (size_t i = 0; i < m_deferred.size();) {
        Resource3D* resource = m_deferred[i];
        // Entries with pending uses stay for a later pass, unless `force` deletes them regardless.
        if (!force && resource->pendingUses != 0) {
            ++i;
            continue;
        }
        // The last entry fills the gap, so `i` stays put to examine it next. The entry leaves the
        // list before the delete, so the list holds no dead pointer while the destructor runs.
        m_deferred[i] = m_deferred.back();
        m_deferred.pop_back();
        delete resource;
    }
}

// The order matters. The state first lets go of everything it has bound, then the deferred
// resources are deleted whatever their pending uses, and those still registered are detached but
// not deleted, since others may hold them.
void Context3DCore::shutdown() {
    detachAppliedTargets();
    RenderState3D& state = m_state;
    replaceCounted(state.program, static_cast<ProgramCore*>(nullptr));
    replaceCounted(state.indexBuffer, static_cast<IndexBufferCore*>(nullptr));
    for (VertexStream& stream : state.streams)
        replaceCounted(stream.buffer, static_cast<VertexBufferCore*>(nullptr));
    for (TextureCore*& texture : state.textures) replaceCounted(texture, static_cast<TextureCore*>(nullptr));
    for (TextureCore*& texture : state.vertexTextures)
        replaceCounted(texture, static_cast<TextureCore*>(nullptr));
    for (RenderTargetSlot& target : state.targets)
        replaceCounted(target.texture, static_cast<TextureCore*>(nullptr));
    collectDeferred(true);
    while (!m_resources.empty()) {
        // Taken off the list before it is detached, so the loop ends even if the resource does not
        // unregister, and does not meet it twice.
        Resource3D* resource = m_resources.back();
        m_resources.pop_back();
        resource->detachContext();
    }
}

// ---- for backends

void Context3DCore::noteCleared(const RenderState3D* state) {
    if (!state->targets[0].texture)
        m_backBufferCleared |= state->clearMask;
    else
        m_textureTargetCleared |= state->clearMask;
}

// Tells whose stencil settings count: 0 for nobody's, 1 for the back face's, 2 for the front
// face's, 3 for both. When the two faces agree, the back settings speak for both. When they
// differ, culling decides: with no culling both are needed, and with culling 2 only the front ones
// are read.
uint32_t Context3DCore::stencilHasEffect(const RenderState3D* state) const {
    if (!state->currentTarget.enableDepthAndStencil) return 0;
    bool differ = !(state->frontStencil == state->backStencil);
    if (differ && (state->culling == 0 || state->culling == kCullingFrontAndBack)) return 3;
    if (differ && state->culling == 2) return state->frontStencil.any() ? 2 : 0;
    return state->backStencil.any() ? 1 : 0;
}

// A clear with an empty mask does nothing. A draw does nothing when both faces are culled, when it
// has no triangles, or when it writes neither colour nor depth and the stencil has no effect
// either.
bool Context3DCore::isNoOpCommand(const RenderState3D* state) const {
    if (state->command == uint32_t(Command3D::Clear)) return state->clearMask == 0;
    return state->culling == kCullingFrontAndBack || state->numTriangles == 0 ||
           (state->writeFlags == 0 && stencilHasEffect(state) == 0);
}

void Context3DCore::prepareVideoSamplers(void* argument) {
    // The resource type is compared first because `static_cast` does not check what the texture
    // really is.
    for (TextureCore* texture : m_state.textures)
        if (texture && texture->resourceType() == uint32_t(ResourceKind::VideoTexture))
            static_cast<VideoTextureCore*>(texture)->latchFrame(argument);
}

void Context3DCore::flipRowsVertically(uint32_t* pixels, int32_t widthInPixels, int32_t rows,
                                       int32_t rowBytes) {
    if (rows < 2 || widthInPixels <= 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    // Pixels are 4 bytes wide. `rowBytes` may be larger than this length, in which case the
    // padding at the end of each row stays where it is.
    size_t length = size_t(widthInPixels) * 4;
    // Rows are swapped in place from both ends inwards. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bytes + size_t(top) * rowBytes, bytes + size_t(top) * rowBytes + length,
                         bytes + size_t(bottom) * rowBytes);
}

}  // namespace stage3d
