#pragma once
// The VP6 video decoder: key and inter frames of both profiles, boolean or Huffman coded
// coefficients, motion compensation from the previous or the golden frame with bilinear
// or four-tap interpolation and the optional loop filter on the reference. Pictures are
// planar 4:2:0, top row first, in frames with a 48-pixel luma border (24 for chroma) that
// each decoded frame fills by repeating its edge pixels. A decoder serving as the alpha
// channel of another one decodes a complete stream but reconstructs its luma only.

#include <cstdint>
#include <memory>

#include "media/video/codec/YuvRgbConverter.h"

namespace coreplayer {

namespace Vp6Result {
constexpr uint32_t kSuccess = 0, kBadHeader = 5, kConversionFailed = 6, kDecodeFailed = 7, kAlphaSize = 12;
}

struct Vp6Picture {
    uint32_t width = 0, height = 0, lumaStride = 0;
    uint32_t chromaWidth = 0, chromaHeight = 0, chromaStride = 0;
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
};

struct Vp6FrameBuffer {
    static constexpr uint32_t kBorder = 48;
    uint32_t width = 0, height = 0, lumaStride = 0;
    uint32_t chromaWidth = 0, chromaHeight = 0, chromaStride = 0;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint8_t* block = nullptr;

    bool allocate(uint32_t frameWidth, uint32_t frameHeight, bool lumaOnly);
    void release();
};

// Called once per delivered picture with the first row, the row count, the Y, U, V and
// alpha plane pointers and the two strides.
using Vp6RowCallback = void (*)(void* context, uint32_t firstRow, uint32_t rowCount,
                                const uint8_t* const planes[4], uint32_t lumaStride, uint32_t chromaStride);

class Vp6DecoderCore;

class Vp6Decoder : public SoftwareVideoHandle {
public:
    static Vp6Decoder* create();
    static uint32_t destroy(Vp6Decoder* decoder);

    uint32_t setPostProcessing(int32_t level, int32_t autoFlag);
    // The coded size of a key frame (a multiple of 16 each way), reallocating for a new one.
    uint32_t parseHeader(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height);
    uint32_t decodeFrame(const uint8_t* data, uint32_t size);
    // Delivers the last decoded picture at a display size no larger than the coded one,
    // converted into `destination` when one is given.
    uint32_t getFrame(const PixelBufferDesc* destination, int32_t width, int32_t height,
                      void* callbackContext, Vp6RowCallback callback);
    uint32_t attachAlpha(Vp6Decoder* alphaDecoder);
    uint32_t getPlanes(const uint8_t* planeTable[4], uint32_t* lumaStride, uint32_t* chromaStride,
                       uint32_t* alphaStride) const;

    Vp6DecoderCore* core() const { return m_core.get(); }
    int32_t postProcessing() const { return m_postProcessing; }

private:
    Vp6Decoder();
    ~Vp6Decoder();
    void clearPicture();

    std::unique_ptr<Vp6DecoderCore> m_core;
    uint32_t m_alphaWidth = 0, m_alphaHeight = 0;
    int32_t m_postProcessing = 0;
};

// The decoding state of one stream: header fields, models, the macroblock maps and the
// three frames.
class Vp6DecoderCore {
public:
    Vp6DecoderCore();
    ~Vp6DecoderCore();

    // 0, or -1 when the header is rejected.
    int32_t parseHeader(const uint8_t* data, uint32_t size);
    // 0, or -1 when the header is rejected; the picture is then unchanged.
    int32_t decodeFrame(const uint8_t* data, uint32_t size);
    Vp6Picture picture() const;

    uint32_t codedWidth() const { return m_blockColumns * 8; }
    uint32_t codedHeight() const { return m_blockRows * 8; }
    bool decodeFailed() const { return m_decodeFailed; }
    void setDecodeFailed(bool failed) { m_decodeFailed = failed; }
    void setLumaOnly() { m_lumaOnly = true; }
    bool lumaOnly() const { return m_lumaOnly; }
    // The macroblock the last frame's loop stopped at when a vector was out of bounds,
    // or the macroblock count when every macroblock was decoded.
    uint32_t macroblocksDecoded() const { return m_macroblocksDecoded; }

    struct State;

private:
    bool resize(uint32_t width, uint32_t height);

    std::unique_ptr<State> m_state;
    uint32_t m_blockColumns = 0, m_blockRows = 0;
    bool m_keyFrame = false;
    bool m_decodeFailed = false;
    bool m_lumaOnly = false;
    uint32_t m_macroblocksDecoded = 0;
};

}  // namespace coreplayer
