#pragma once
// The platform-independent half of a texture: the format the script asked for (which
// governs every check) and the format the GPU object has (which falls back to 32-bit
// pixels where the device lacks a compressed encoding), the bytes accounted with the
// owner, and which mipmap levels are present.
//
// Mipmap levels: bit n of a missing-levels mask means level n was not uploaded. With
// `streamingLevels` s, the s largest levels may be missing while the texture is sampled;
// `firstSampledLevel` is then one more than the largest missing level, and -1 once a
// level that may not be missing is missing.

#include <cstdint>
#include <memory>

#include "base/threads/PlatformCriticalSection.h"
#include "stage3d/core/Context3DTypes.h"
#include "stage3d/core/Resource3D.h"

namespace stage3d {

class TextureCore : public Resource3D {
public:
    TextureCore(Context3DCore* owner, uint32_t width, uint32_t format, bool optimizeForRenderToTexture,
                uint32_t streamingLevels);

    virtual bool isValid() const { return isValidFormat(format); }
    virtual void beginBitmapUpload() {}
    virtual void endBitmapUpload() {}
    virtual bool isComplete(bool noMip) const = 0;
    virtual void markAllLevelsPresent(uint32_t face) = 0;
    // With 0 (the device samples no such encoding) the GPU format falls back to the
    // 32-bit format of the same colour space; the requested format stays.
    virtual void setCompressedEncoding(uint32_t encoding);
    virtual uint32_t compressedEncodingInUse() const { return compressedEncoding; }
    // A backend creates the GPU storage, for a render target when asked.
    virtual bool prepareStorage(bool forRenderTarget, bool asynchronous) = 0;
    // Writes pixels of a format code of the format table (`dataWidth` x `dataHeight`,
    // rows `rowBytes` apart, the first row the bottom one when `bottomUp`) into the level
    // (and face) the caller chose first; `onWorker` on an upload worker whose own GL
    // context is current. The core has no GPU storage to write.
    virtual bool uploadPixels(const uint8_t* /*data*/, int64_t /*rowBytes*/, uint32_t /*dataFormat*/,
                              int32_t /*dataWidth*/, int32_t /*dataHeight*/, bool /*bottomUp*/,
                              bool /*onWorker*/) {
        return false;
    }

    void setAccountedBytes(uint64_t bytes) { accountedBytes = bytes; }
    // Returns the accounted bytes to the owner once; later calls do nothing.
    void releaseAccounting();
    void updateFirstSampledLevel(uint32_t mask);

    // Pixels of source format 1 (32-bit, bytes blue, green, red, alpha) or 9 and 10
    // (packed 16-bit) converted to `targetFormat`, with the output row length in
    // `rowBytes`; null for a pair without a conversion (the compressed targets need the
    // player's block encoder) or a size that cannot be allocated.
    std::unique_ptr<uint8_t[]> convertPixels(const uint8_t* source, uint32_t sourceFormat,
                                             uint32_t sourceRowBytes, uint32_t width, uint32_t height,
                                             uint32_t targetFormat, uint32_t& rowBytes) const;
    // Copies `rows` rows of `width` pixels (swapping red and blue of 32-bit pixels when
    // asked), zero-fills `padPixels` after each row and then `padRows` whole rows.
    static void copyRows(const uint8_t* source, uint32_t bytesPerPixel, uint32_t sourceRowBytes,
                         uint32_t destinationRowBytes, uint32_t width, uint32_t rows, uint32_t padPixels,
                         uint32_t padRows, uint8_t* destination, bool swapRedBlue);

    static uint32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t depth);
    static bool isPowerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }
    // Which ZQT data formats may be uploaded into a texture of `textureFormat`.
    static bool zqtFormatMatches(uint32_t textureFormat, uint32_t zqtFormat);

    bool optimizeForRenderToTexture;
    uint32_t format;
    uint32_t requestedFormat;
    uint64_t accountedBytes = 0;
    uint32_t streamingLevels;
    int32_t firstSampledLevel = 0;
    uint32_t compressedEncoding = 0;
    bool clearedFlag = false;
    bool hasContent = false;
    int32_t firstSamplerIndex = -1;
    uint32_t width;
};

class Texture2DCore : public TextureCore {
public:
    Texture2DCore(Context3DCore* owner, uint32_t width, uint32_t height, uint32_t format,
                  bool optimizeForRenderToTexture, uint32_t streamingLevels);
    uint32_t resourceType() const override { return uint32_t(ResourceKind::Texture); }
    bool isValid() const override { return width && height && isValidFormat(format); }
    bool isComplete(bool noMip) const override;
    void markAllLevelsPresent(uint32_t face) override;
    // Sides 1..the owner's largest texture, format valid.
    bool validateSize() const;

    void resetLevels();
    void levelUploaded();

    uint32_t height;
    uint32_t uploadLevel = 0;
    uint32_t missingLevels = 0xFFFFFFFF;
    bool renderedInto = false;
};

class CubeTextureCore : public TextureCore {
public:
    static constexpr uint32_t kFaces = 6;
    static constexpr uint32_t kLargestEdge = 1024;

    CubeTextureCore(Context3DCore* owner, uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
                    uint32_t streamingLevels);
    uint32_t resourceType() const override { return uint32_t(ResourceKind::CubeTexture); }
    bool isValid() const override { return width && isValidFormat(format); }
    bool isComplete(bool noMip) const override;
    // A face outside 0..5 changes nothing.
    void markAllLevelsPresent(uint32_t face) override;
    bool validateSize() const { return width >= 1 && width <= kLargestEdge && isValidFormat(format); }
    // The edge the script asked for (a backend may store a smaller one).
    virtual uint32_t size() const { return width; }

    void resetLevels();
    void levelUploaded();

    uint32_t uploadLevel = 0;
    uint32_t uploadFace = 0;
    uint32_t missingLevels[kFaces];
    uint32_t missingAny = 0xFFFFFFFF;
    uint32_t renderedFaces = 0;

private:
    void recomputeMissingAny();
};

class RectangleTextureCore : public TextureCore {
public:
    RectangleTextureCore(Context3DCore* owner, uint32_t width, uint32_t height, uint32_t format,
                         bool optimizeForRenderToTexture);
    uint32_t resourceType() const override { return uint32_t(ResourceKind::RectangleTexture); }
    bool isValid() const override { return width && height && isValidFormat(format); }
    bool isComplete(bool) const override { return !notUploaded; }
    void markAllLevelsPresent(uint32_t) override { notUploaded = false; }
    void setCompressedEncoding(uint32_t) override {}
    uint32_t compressedEncodingInUse() const override { return 0; }
    // Each side up to the larger of the owner's largest texture and back buffer; no
    // compressed format.
    bool validateSize() const;

    uint32_t height;
    bool notUploaded = true;
};

class VideoTextureCore : public TextureCore {
public:
    static constexpr uint32_t kFrameRecordBytes = 36;

    explicit VideoTextureCore(Context3DCore* owner);
    ~VideoTextureCore() override;
    uint32_t resourceType() const override { return uint32_t(ResourceKind::VideoTexture); }
    bool isComplete(bool) const override { return true; }
    void markAllLevelsPresent(uint32_t) override {}
    void setCompressedEncoding(uint32_t) override {}
    uint32_t compressedEncodingInUse() const override { return 0; }
    bool prepareStorage(bool, bool) override { return true; }
    // Records the size of the frames the video side delivers; a backend also resizes its
    // frame source.
    virtual bool setVideoSize(uint32_t w, uint32_t h) {
        frameWidth = w;
        frameHeight = h;
        return true;
    }
    // The frame source that keeps the delivered frames for draws: made before the first
    // frame, gone with the texture. The core has none and refuses.
    virtual bool createFrameSource() { return false; }
    virtual void destroyFrameSource() {}
    // A new frame of `width` x `height` 32-bit premultiplied pixels in the engine's BGRA
    // byte order, the top row at `pixels` and each next row `rowBytes` on (negative for
    // rows stored bottom up), valid during the call. The core
    // records its size; a backend keeps a copy for the next draw. False when it cannot.
    virtual bool takePicture(const uint8_t* pixels, int64_t rowBytes, int32_t width, int32_t height);
    // Asked before a draw to latch the current frame; the argument is the backend's.
    virtual uint32_t latchFrame(void*) { return 0; }
    // A new frame waits to be latched by the next draw.
    virtual void markFrameDirty() {}
    // Whether a frame can be drawn.
    virtual bool hasFrame() const { return true; }
    // Copies the frame record (null clears it) under the frame lock.
    void setFrameInfo(const uint8_t* record, uint32_t newFrameFormat, float value);

    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint8_t frameRecord[kFrameRecordBytes] = {};
    uint32_t frameFormat = 5;
    float frameValue = 0;
    Zunder::PlatformCriticalSection frameLock;
};

}  // namespace stage3d
