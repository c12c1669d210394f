/*
 * Builds test doubles over the core classes, so that tests can run the core's state handling and
 * validation without a graphics device. The context's create methods make a double, enter it in
 * the registry through keep and hand it to the test, which owns one reference and must release it.
 * The core calls back into executeCommand, the render targets and the present hooks, and these
 * count or store what they see in public fields. Other public fields are read as answers, so a
 * test sets them before the call they are meant to steer.
 */
#pragma once
// A Context3D core over a recording backend, with resources that keep everything in the
// core: a clear marks its buffers cleared, a draw answers what the test says, textures
// have storage at once (or, when the context says so, from their first upload) and
// record every upload, and programs take the shader summaries the test writes.

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "stage3d/core/BufferCores.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/TextureCore.h"

namespace stage3dtest {

using namespace stage3d;

// One call of a texture's `uploadPixels`, with the bytes it was given.
struct RecordedUpload {
    uint32_t level = 0, face = 0;
    std::vector<uint8_t> bytes;
    int64_t rowBytes = 0;
    uint32_t format = 0;
    int32_t width = 0, height = 0;
    bool bottomUp = false, onWorker = false;
};

// One template serves 2D, cube and rectangle textures. It inherits their constructors, so a
// wrapper is built with the arguments of the class it wraps.
template <typename Base>
class StoredTexture final : public Base {
public:
    using Base::Base;
    bool prepareStorage(bool, bool) override { return true; }
    // With storageOnFirstUpload set, the texture is invalid until an upload has been recorded, and
    // the base class's own rules apply on top. An upload answered with false counts too, as it is
    // recorded all the same.
    bool isValid() const override { return (!storageOnFirstUpload || !uploads.empty()) && Base::isValid(); }
    void beginBitmapUpload() override { ++begins; }
    void endBitmapUpload() override { ++ends; }
    // Compressed rows are counted in 4 x 4 blocks of the format's bytes.
    bool uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t format, int32_t width, int32_t height,
                      bool bottomUp, bool onWorker) override {
        RecordedUpload upload;
        // Level and face are read from the base where it has such members and otherwise stay 0.
        // The question is settled at compile time, as a plain access wouldn't compile for a base
        // without them.
        if constexpr (requires { this->uploadLevel; }) upload.level = this->uploadLevel;
        if constexpr (requires { this->uploadFace; }) upload.face = this->uploadFace;
        const int64_t rows = format == kFormatCompressed || format == kFormatCompressedAlpha
                                 ? std::max<int64_t>((height + 3) / 4, 1)
                                 : height;
        // Copies the bytes, so the record doesn't depend on the caller's buffer. Compressed data
        // of height 5 has (5 + 3) / 4 = 2 rows of blocks. Null data or a row length of 0 or less
        // still gives a record, but one without bytes.
        if (data && rowBytes > 0 && rows > 0) upload.bytes.assign(data, data + rowBytes * rows);
        upload.rowBytes = rowBytes;
        upload.format = format;
        upload.width = width;
        upload.height = height;
        upload.bottomUp = bottomUp;
        upload.onWorker = onWorker;
        uploads.push_back(std::move(upload));
        return uploadAnswer;
    }

    bool storageOnFirstUpload = false;
    bool uploadAnswer = true;
    int begins = 0, ends = 0;
    std::vector<RecordedUpload> uploads;
};

class SummarisedProgram final : public ProgramCore {
public:
    using ProgramCore::ProgramCore;
    // The vertex program comes first in this signature but second in validateAndAnalyze, so the
    // pairs change places in the call. A program that has lost its context uses validation level
    // 1.
    bool upload(const uint8_t* vertexBytes, uint32_t vertexLength, const uint8_t* fragmentBytes,
                uint32_t fragmentLength, Quenvar::Toplevel* toplevel, ProgramCheckError& error) override {
        return validateAndAnalyze(fragmentBytes, fragmentLength, vertexBytes, vertexLength,
                                  context ? context->shaderValidationLevel() : 1, toplevel, error);
    }
    // A program as if uploaded with these summaries.
    void take(const ShaderUsage& fragment, const ShaderUsage& vertex) {
        // No validation or analysis runs. A context takes over the new sampler declarations when
        // setProgram is called afterwards.
        fragmentUsage = fragment;
        vertexUsage = vertex;
        uploaded = true;
    }
};

// A render target that records its configuration and attachments.
class RecordingRenderTarget final : public RenderTarget3D {
public:
    // The counter belongs to the context and has to outlive the target, whose destructor still
    // writes to it.
    explicit RecordingRenderTarget(int* alive) : alive(alive) { ++*alive; }
    ~RecordingRenderTarget() override { --*alive; }
    // Size, anti-aliasing and depth decide whether a target can be used again. One that was never
    // configured matches nothing, and the scale isn't compared.
    bool matches(const RenderTargetConfig& wanted, uint32_t, bool) const override {
        return configured && wanted.width == config.width && wanted.height == config.height &&
               wanted.antiAlias == config.antiAlias &&
               wanted.enableDepthAndStencil == config.enableDepthAndStencil;
    }
    bool configure(const RenderTargetConfig& wanted, uint32_t, bool) override {
        config = wanted;
        configured = true;
        ++configures;
        return true;
    }
    void attach(uint32_t index, TextureCore* texture, uint32_t) override { attached[index] = texture; }
    void detach(uint32_t index) override { attached[index] = nullptr; }

    int* alive;
    bool configured = false;
    int configures = 0;
    RenderTargetConfig config;
    // Plain pointers that hold no reference, one for each target slot.
    TextureCore* attached[4] = {};
};

class RecordingContext3D final : public Context3DCore {
public:
    explicit RecordingContext3D(uint32_t profile = uint32_t(Profile::Standard)) : Context3DCore(profile) {}
    ~RecordingContext3D() override {
        // Both calls belong here and not in the base destructor: releasing the targets counts down
        // aliveTargets, which must still exist, and virtual calls made from the base would no
        // longer reach this class.
        shutdown();
        releaseRenderTargetPool();
    }
    std::unique_ptr<RenderTarget3D> createRenderTarget(bool backBuffer) override {
        ++(backBuffer ? backBufferTargetsMade : poolTargetsMade);
        return std::make_unique<RecordingRenderTarget>(&aliveTargets);
    }

    void setReadRectangle(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void setReadOffset(uint32_t, uint32_t) override {}
    bool executeCommand() override {
        ++executed;
        // Taken during the command so that a test can see what state() gives while it runs. The
        // backend itself reads through renderState().
        stateWhileExecuting = state();
        const RenderState3D& current = renderState();
        if (current.command == uint32_t(Command3D::Clear)) {
            // A clear tells the core which buffers are now cleared and succeeds whatever
            // drawSucceeds says.
            noteCleared(&current);
            return true;
        }
        return drawSucceeds;
    }
    Texture2DCore* createTexture(uint32_t width, uint32_t height, uint32_t format, bool optimize,
                                 uint32_t streamingLevels) override {
        return keep(
            stored(new StoredTexture<Texture2DCore>(this, width, height, format, optimize, streamingLevels)));
    }
    CubeTextureCore* createCubeTexture(uint32_t size, uint32_t format, bool optimize,
                                       uint32_t streamingLevels) override {
        return keep(
            stored(new StoredTexture<CubeTextureCore>(this, size, format, optimize, streamingLevels)));
    }
    RectangleTextureCore* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                 bool optimize) override {
        return keep(stored(new StoredTexture<RectangleTextureCore>(this, width, height, format, optimize)));
    }
    // Video textures have no recording wrapper; the core class is used as it is.
    VideoTextureCore* createVideoTexture() override { return keep(new VideoTextureCore(this)); }
    ProgramCore* createProgram() override { return keep(new SummarisedProgram(this)); }
    IndexBufferCore* createIndexBuffer(uint32_t numIndices, uint32_t usage) override {
        return keep(new IndexBufferCore(this, numIndices, usage));
    }
    VertexBufferCore* createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex, uint32_t usage,
                                         uint32_t instancesPerElement) override {
        return keep(new VertexBufferCore(this, numVertices, dwordsPerVertex, usage, instancesPerElement));
    }
    bool presentToDisplay() override {
        ++presentsToDisplay;
        return composites;
    }
    bool drawToBitmap(render::Canvas*) override { return true; }
    uint32_t driverKind() override { return 2; }
    void getDriverInfo(std::string& info) override { info = "Recording"; }
    bool isContextLost(bool) override { return contextLost; }
    // How often the platform was asked to composite the back buffer, and its answer.
    int presentsToDisplay = 0;
    bool composites = false;
    uint32_t supportedCompressedEncodings() override { return compressedEncodings; }
    void platformPresent() override {
        ++presents;
        // Handed on after counting, so that the core's own part of the present still happens.
        Context3DCore::platformPresent();
    }

    void skipResourceIdsTo(uint32_t next) { m_nextId = next; }

    int poolTargetsMade = 0;
    int backBufferTargetsMade = 0;
    int aliveTargets = 0;
    bool drawSucceeds = true;
    bool contextLost = false;
    uint32_t compressedEncodings = 0;
    // Textures made from now on have no storage until their first upload.
    bool texturesStartWithoutStorage = false;
    int executed = 0;
    int presents = 0;
    RenderState3D* stateWhileExecuting = nullptr;

private:
    template <typename Texture>
    Texture* stored(Texture* texture) {
        // Copied when the texture is made, so a later change of the context's flag leaves existing
        // textures alone.
        texture->storageOnFirstUpload = texturesStartWithoutStorage;
        return texture;
    }
    template <typename Resource>
    Resource* keep(Resource* resource) {
        // Registration is what lets the context find the resource again, for instance to detach it
        // when the context goes first.
        registerResource(resource);
        return resource;
    }
};

// A declared sampler operand.
inline uint64_t declaredSampler(uint32_t reg, uint32_t dimension = 0, uint32_t wrap = 0, uint32_t mip = 0,
                                uint32_t filter = 0, uint32_t readMode = 0, uint32_t bias = 0) {
    // Each value is widened to 64 bits before its shift, because shifting a 32-bit value by 32 or
    // more is undefined. Nothing is masked, so an argument too big for its field would spill into
    // the next. declaredSampler(1, 0, 1) gives 0x0010000500000001, with register 1 at the bottom
    // and wrap 1 at bit 52.
    return uint64_t(reg) | uint64_t(bias) << 16 | uint64_t(5) << 32 | uint64_t(readMode) << 40 |
           uint64_t(dimension) << 44 | uint64_t(wrap) << 52 | uint64_t(mip) << 56 | uint64_t(filter) << 60;
}

}  // namespace stage3dtest
