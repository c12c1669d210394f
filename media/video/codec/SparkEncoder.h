#pragma once
// The Sorenson Spark video encoder: camera frames in, the pictures the Spark decoder
// reads out. A core codes YUV 4:2:0 planes of one size into I, P and disposable P
// pictures, with one or four half-pel vectors per macroblock, intra macroblocks inside
// P pictures, skipped macroblocks and per-macroblock quantiser changes steered by a rate
// control. A cyclic intra refresh with random phases (the process's `rand`, seeded with
// 0 at core creation) codes every macroblock intra at least once in 132 P pictures.
//
// The core keeps its own reconstruction in two frames that take turns exactly as the
// decoder's do, so that what it predicts from is what a decoder holds. Each frame has
// four luma planes (full-pel and the horizontal, vertical and diagonal half-pel planes,
// computed once per reference when motion search is on) with 32-pixel borders, and two
// chroma planes with 16-pixel borders.

#include <cstdint>
#include <memory>

#include "media/video/codec/CodeTree.h"
#include "media/video/codec/CodecBitstream.h"
#include "media/video/codec/SparkRateControl.h"
#include "media/video/codec/YuvRgbConverter.h"

namespace coreplayer {

namespace SparkEncodeResult {
constexpr int32_t kSuccess = 0, kCreationFailed = 1, kOutputFull = 2, kUnsupportedFormat = 6,
                  kSymbolOutsideTable = 13, kBadParameterRecord = 16, kBadMacroblockMode = 44,
                  kBadQuantChange = 47, kBadVectorDifference = 48;
}

struct SparkEncoderParameters {
    uint32_t size = 48;
    uint32_t referenceInterval = 0;
    uint64_t quantLimit = 0;
    uint32_t limitQuality = 0;
    uint64_t motionSearchOff = 0;
    uint64_t deblocking = 0;
    uint64_t keyQuantSource = 1;
};

static_assert(sizeof(SparkEncoderParameters) == 48, "the parameter record is 48 bytes");

// What one encoded picture leaves behind: its type and the reconstruction (the planes
// of the core's current frame), valid until the next picture.
struct SparkEncodedPicture {
    uint32_t pictureType = 0;
    PlaneTable planes;
    uint32_t lumaStride = 0;
    uint32_t chromaStride = 0;
};

class SparkEncoderCore {
public:
    // A core for pictures of this size, or null (with `result` 1) when the size is below
    // 1 or memory runs out.
    static std::unique_ptr<SparkEncoderCore> create(int32_t width, int32_t height, int32_t* result = nullptr);
    ~SparkEncoderCore();

    // Codes the input planes (padded size, luma stride the padded width, chroma stride
    // half of it) into `output`; `outputSize` is the capacity in and the bytes written
    // out (0 for a dropped picture). On an error nothing is output and the frames stay.
    int32_t encodePicture(const uint8_t* const input[3], bool key, uint32_t budgetBytes, int32_t quality,
                          uint8_t* output, uint32_t& outputSize, float frameRate,
                          SparkEncodedPicture& picture, int32_t* similarity);

    void setParameters(const SparkEncoderParameters& parameters);
    void getParameters(SparkEncoderParameters& parameters) const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t paddedWidth() const { return m_paddedWidth; }
    uint32_t paddedHeight() const { return m_paddedHeight; }
    int32_t picturesEncoded() const { return m_picturesEncoded; }
    const SparkRateControl& rateControl() const { return m_rate; }
    SparkRateControl& rateControl() { return m_rate; }
    // The macroblock modes of the last picture (0 one vector, 2 four vectors, 3 intra;
    // 1 and 4 with a quantiser change).
    const int16_t* modes() const { return m_modes.get(); }
    uint32_t macroblockCount() const { return m_macroblockCount; }

private:
    struct Frame {
        uint8_t* luma[4] = {};  // first visible pixel of the full-pel and the three half-pel planes
        uint8_t* chroma[2] = {};
    };
    struct Block {
        int32_t levels[64] = {};
        bool coded = false;
    };

    SparkEncoderCore() = default;
    void writePictureHeader(uint32_t type);
    int32_t encodeIntraPicture(const uint8_t* const input[3], int32_t* similarity, float frameRate);
    int32_t encodeInterPicture(const uint8_t* const input[3], int32_t* similarity, float frameRate,
                               uint32_t& intraCount);
    int32_t encodeIntraMacroblock(const uint8_t* const input[3], uint32_t column, uint32_t row, int32_t mode,
                                  bool inP);
    bool encodeIntraBlock(const uint8_t* source, uint32_t sourceStride, uint8_t* recon, uint32_t reconStride,
                          int32_t quant, Block& block);
    bool encodeInterBlock(const uint8_t* source, uint32_t sourceStride, uint8_t* recon, uint32_t reconStride,
                          int32_t quant, Block& block);
    void predictMacroblock(uint32_t column, uint32_t row, bool fourVectors);
    void interpolateReference();
    void estimateMotion(const uint8_t* const input[3], bool wantSimilarity, uint32_t& maxDifference);
    int32_t searchBlock(const uint8_t* source, int32_t x, int32_t y, int32_t size, int32_t xFrom, int32_t xTo,
                        int32_t yFrom, int32_t yTo, int32_t best, bool skipCentre, int32_t& vx, int32_t& vy);
    uint32_t measureKeySimilarity(const uint8_t* luma) const;
    void refreshCounters();
    int32_t writeVector(uint32_t column, uint32_t row, uint32_t block);
    int32_t predictedVector(uint32_t column, uint32_t row, uint32_t block, int32_t component) const;
    void writeIntraCoefficients(const Block& block);
    void writeEvents(const Block& block, uint32_t first);
    void writeEvent(bool last, uint32_t run, int32_t level);
    int32_t* vectors(uint32_t index) { return &m_vectors[size_t(index) * 10]; }

    int32_t m_picturesEncoded = 0;
    uint32_t m_temporalReference = 0xFFFFFFFFu;
    uint32_t m_pictureType = 0;
    int32_t m_width = 0, m_height = 0;
    uint32_t m_paddedWidth = 0, m_paddedHeight = 0;
    uint32_t m_rows = 0, m_columns = 0, m_macroblockCount = 0;
    bool m_deblocking = false;
    SparkRateControl m_rate;
    CodecBitstream m_writer;
    uint32_t m_lumaStride = 0, m_lumaPlaneSize = 0, m_chromaStride = 0, m_chromaPlaneSize = 0;
    int32_t m_xMax = 0, m_yMax = 0;  // the search limits of a macroblock's corner, -8 up to these
    uint32_t m_currentFrame = 0;
    Frame m_frames[2];
    uint8_t* m_blocks[2][3] = {};  // the aligned allocations behind the planes
    std::unique_ptr<uint32_t[]> m_refreshCounters;
    std::unique_ptr<int32_t[]> m_vectors;  // ten per macroblock: the one vector, then the four block vectors
    std::unique_ptr<int16_t[]> m_modes;
    bool m_firstRow = false;
    bool m_motionSearchOff = false;
    uint32_t m_referenceInterval = 0, m_referenceCountdown = 0;
    bool m_quantLimit = false;
    uint32_t m_limitQuality = 0;
    int32_t m_keyQuantSource = 1;
    const int16_t* m_quant = nullptr;
    int32_t m_deadZone[32] = {};  // by quantiser: the largest magnitude every level of which up to it is 0
    const int16_t* m_dequant = nullptr;
    std::shared_ptr<const SparkCodeWords> m_words;
    uint8_t m_lastCodes[325] = {};   // TCOEF value + 1 by level + 12 x run, LAST 0
    uint8_t m_finalCodes[124] = {};  // TCOEF value + 1 by level + 3 x run, LAST 1
    Block m_blocksOfMacroblock[6];
};

// The encoder handle: a core, a converter and the input planes the captured frames are
// converted into. After a successful `encode` the handle's planes are the
// reconstruction, which the loopback view converts like a decoded picture.
class SparkEncoder : public SoftwareVideoHandle {
public:
    static SparkEncoder* create(int32_t width, int32_t height);
    static void destroy(SparkEncoder* encoder);

    // Converts `source` (24-bit or 32-bit pixels of the encoder's size) and codes it;
    // `outputSize` is the capacity in and the bytes written out.
    int32_t encode(const PixelBufferDesc& source, bool key, uint32_t budgetBytes, int32_t quality,
                   uint8_t* output, uint32_t& outputSize, float frameRate, SparkEncodedPicture& picture,
                   int32_t* similarity = nullptr);
    int32_t setParameters(const SparkEncoderParameters& parameters);
    int32_t getParameters(SparkEncoderParameters& parameters) const;
    SparkEncoderCore* core() const { return m_core.get(); }

private:
    SparkEncoder() = default;
    ~SparkEncoder();

    std::unique_ptr<SparkEncoderCore> m_core;
    uint8_t* m_input[3] = {};
};

}  // namespace coreplayer
