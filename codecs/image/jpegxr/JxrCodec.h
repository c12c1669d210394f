#pragma once
// The one object through which a JPEG XR codestream is decoded or encoded: the image and plane
// parameters it carries, the tiling, the quantisers, the adaptive entropy-coding
// state and the macroblock-row buffers. A second object of the same type codes the
// separate alpha plane, owned by the first.
//
// The error word is sticky: 0 success, -1 bad argument or call out of order (also a
// bad start code), -2 bad signature, -5 an unsupported or inconsistent value, -6 out
// of memory. Every operation returns at once while it is set, getters then answer 0,
// and nothing reaches the macroblock sink unless the rows before it decoded cleanly.
// Profile and level are checked before any buffer the size of the image is made, and
// every such buffer is first offered to the owner's size limit.

#include <cstdint>
#include <memory>

#include "codecs/image/ImageStream.h"

namespace codecs::jpegxr {

class JxrCodec;
class JxrContainer;
class JxrStream;

// The plane's internal colour format (CLR_FMT).
enum JxrColorFormat : uint8_t {
    kYOnly = 0,
    kYuv420 = 1,
    kYuv422 = 2,
    kYuv444 = 3,
    kYuvK = 4,
    kNComponent = 6
};

// One macroblock of one channel in a row buffer.
struct JxrMacroblock {
    int32_t* coefficients = nullptr;  // 256: DC, 15 LP, 15 HP per block
    int32_t* predictors = nullptr;    // 7 values for the next macroblocks' DC/LP prediction
    // Bits 0-7 the LP quantiser index, 8-15 the HP quantiser value, 16-18 the HP
    // prediction direction.
    uint32_t quantizer = 0;
    uint32_t codedPattern = 0;  // after prediction, one bit per block
    uint8_t hpModelBits[2] = {};
};

// The adaptive code-table state of one symbol.
struct JxrVlcState {
    int32_t discriminant = 0;
    int32_t discriminant2 = 0;
    int32_t table = 0;
    int32_t delta1 = 0;
    int32_t delta2 = 0;
};

struct JxrModel {
    int32_t bits[2] = {};
    int32_t state[2] = {};

    static void reset(JxrModel& model, int band);
    // counts are the luma and chroma counts of significant values of one macroblock.
    static void update(JxrCodec& codec, int32_t counts[2], JxrModel& model, int band);
};

struct JxrScan {
    uint8_t order[15];
    uint32_t totals[15];
};

// The sink receives one 16 x 16 macroblock of pixels: 256 pixels in raster order,
// each (channels + alpha) 32-bit values. The YUV and direct CMYK outputs are planar
// instead, 256 values per channel and then the alpha's; their 4:2:0 and 4:2:2 chroma
// is not upsampled but comes as 8 x 8 or 8 x 16 samples (eight to a row) at the start
// of its channel's values.
using JxrMacroblockSink = int (*)(JxrCodec& codec, uint32_t column, uint32_t row, const int32_t* pixels);
// The encoder's source fills one macroblock of the padded image: 256 pixels in raster
// order, each (channels + alpha) 32-bit samples, alpha last; its result is not used.
using JxrMacroblockSource = int (*)(JxrCodec& codec, uint32_t column, uint32_t row, int32_t* pixels);

class JxrCodec {
public:
    // Margins: {explicit, top, left, bottom, right}.
    struct Margins {
        uint16_t explicitMargins = 0, top = 0, left = 0, bottom = 0, right = 0;
    };

    static JxrCodec* create();
    static JxrCodec* createForSize(uint32_t width, uint32_t height, Margins& margins);
    static void destroy(JxrCodec* codec);
    struct Deleter {
        void operator()(JxrCodec* codec) const { destroy(codec); }
    };
    using Owned = std::unique_ptr<JxrCodec, Deleter>;

    int32_t getError() const { return error; }
    // The owner's limit on image-sized buffers; asked before each is made.
    void setSizeLimit(ImageSizeLimit* limit) { sizeLimit = limit; }

    // Parameters.
    void setInternalColorFormat(uint32_t format, uint32_t channels);
    void setOutputColorFormat(uint32_t format);
    void setOutputBitDepth(uint32_t depth);
    uint32_t getOutputBitDepth() const { return error ? 0 : outputFormat & 15; }
    void setBandsPresent(uint32_t bands);
    void setFrequencyMode(uint32_t on);
    void setAlphaPlane(uint32_t on);
    void setProfile(uint32_t value);
    void setLevel(uint32_t value);
    void setLongWordFlag(uint32_t on);
    void setTrimFlexbits(uint32_t trim);
    void setOverlapMode(uint32_t mode);
    void setHardTilingFlag(uint32_t on);
    void setTileColumnCount(uint32_t count);
    void setTileRowCount(uint32_t count);
    void setTileColumnWidths(uint32_t* widths);
    void setTileRowHeights(uint32_t* heights);
    void setPixelFormatIndex(uint32_t index);
    void setContainerInfo(uint32_t index, uint32_t width, uint32_t height, uint32_t alphaOffset,
                          uint8_t imageBands, uint8_t alphaBands, uint32_t flag);
    void setDecodeTileRow(int32_t row);
    void setMacroblockSink(JxrMacroblockSink sink);
    void setUserData(void* data);
    void* getUserData() const { return userData; }
    void setLossless();
    void setChannelQp(const uint8_t* qp);
    void setUniformQp(uint8_t qp);

    // Getters (0 while the error is set).
    uint32_t getWidth() const { return error ? 0 : widthMinus1 + 1; }
    uint32_t getHeight() const { return error ? 0 : heightMinus1 + 1; }
    uint32_t getPaddedWidth() const { return error ? 0 : paddedWidth; }
    uint32_t getPaddedHeight() const { return error ? 0 : paddedHeight; }
    uint32_t getTilingFlag() const { return error ? 0 : imageFlags1 >> 7; }
    uint32_t getTileColumnCount() const { return error ? 0 : tileColumnCount; }
    uint32_t getTileRowCount() const { return error ? 0 : tileRowCount; }
    uint32_t getChannelCount() const { return error ? 0 : channelCount; }
    uint32_t hasAlphaPlane() const { return error ? 0 : imageFlags2 & 1; }
    uint32_t getTileColumnWidth(uint32_t i) const;
    uint32_t getTileRowHeight(uint32_t i) const;

    int32_t checkProfile(bool byRange);
    int32_t checkLevel(bool byRange);
    // The checks of the image's size against the limits, then for the encoder the row,
    // cache and frequency-order buffers of its pipeline; the decoder keeps its own
    // macroblock store and takes the checks alone.
    int32_t allocateBuffers(bool encoding);
    int32_t allocateFrequencyBuffers(uint32_t rows, bool checksOnly);

    // Shared coding state.
    int32_t quantizerStep(uint32_t qp, uint32_t extra) const;
    void resetVlcTable(int k);
    void adaptTwoTableVlc(int k);
    void adaptMultiTableVlc(int k, int maxIndex);
    void adaptLowpassVlcTables();
    void adaptHighpassVlcTables();
    void resetLowpassContexts();
    void resetHighpassContexts();
    void resetCbpVlcTables();
    void resetCbpPredictors();
    void resetLpCbpCounters();
    void updateLpCbpCounters(uint32_t pattern, uint32_t full);
    void resetLowpassScan();
    void resetHighpassScans();
    void resetLowpassScanTotals();
    void resetHighpassScanTotals();
    bool isTileStart(uint32_t tx, uint32_t ty, uint32_t x, uint32_t y) const;
    bool isAdaptPoint(uint32_t tileColumn, uint32_t x);
    bool isContextResetPoint(uint32_t x) const { return !error && x % 16 == 0; }
    void updateCbpPredictor(int cls, int weightedCount);
    // The prediction of a coded pattern against the decoder's macroblock store: layout 0 the 16-bit,
    // 1 the 8-bit (4:2:2 chroma), 2 the 4-bit (4:2:0 chroma) pattern of the macroblock at
    // (column, row), whose left and upper neighbours in the tile exist or not.
    uint32_t decodeStoredCbp(int layout, uint32_t coded, uint32_t channel, uint32_t column, uint32_t row,
                             bool hasLeft, bool hasTop);
    // The DC and LP prediction of the macroblock at (column, row) of the store, with
    // its left and upper neighbours present or not inside the tile.
    void predictDcLp(uint32_t column, uint32_t row, bool hasLeft, bool hasTop);
    int deliverMacroblock(uint32_t x, uint32_t y, const int32_t* buffer);
    static int absLevelTableIndex(int band, bool chroma);

    // Decoding (JxrDecoding.cpp). Bit 0 of flags asks for the image header alone.
    int32_t decodeImage(const uint8_t* data, uint32_t size, uint32_t flags);
    // Reconstruction and output (JxrReconstruction.cpp, JxrOutput.cpp): a macroblock
    // row across the whole width is complete; finishRows after the last one.
    int32_t rowDecoded(int32_t row);
    int32_t finishRows();
    int32_t outputRow(int32_t row);

    // Encoding (JxrEncoder*.cpp): the configured codec writes one codestream into the
    // container's stream; nothing is appended unless all of it was coded.
    void setMacroblockSource(JxrMacroblockSource source);
    int32_t encodeImage(JxrContainer& container);
    int32_t writePlaneHeader(JxrStream& out);
    int32_t writeProfileLevelInfo(JxrStream& out);
    int32_t writeDcQp(JxrStream& out);
    int32_t writeLpQps(JxrStream& out);
    int32_t writeHpQps(JxrStream& out);
    uint32_t writeComponentMode(JxrStream& out);
    int32_t writeTiles(JxrStream& out);
    int32_t writeSpatialTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow);
    // The packets of a tile in frequency order (DC, LP, HP, flexbits, those of the
    // bands present), the end of each in `out` stored in `ends`.
    int32_t writeFrequencyTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow, uint64_t* ends);
    int32_t advanceRows(uint32_t tileColumn, uint32_t tileRow, uint32_t row, bool compute);
    int32_t saveRow(uint32_t cacheRow);
    int32_t restoreRow(uint32_t cacheRow);
    int32_t rotateRowBuffers();
    void convertRgbToYuv();
    int32_t downsampleChromaHorizontal();
    int32_t transformRow(uint32_t tileRow);
    // The overlap pre-filters of one channel (first level on samples, second on block
    // DC values) on the rows transformRow works on next.
    int32_t overlapPreFilter1(uint32_t channel, uint32_t tileRow);
    int32_t overlapPreFilter1Chroma420(uint32_t channel, uint32_t tileRow);
    int32_t overlapPreFilter1Chroma422(uint32_t channel, uint32_t tileRow);
    int32_t overlapPreFilter2(uint32_t channel, uint32_t tileRow);
    int32_t overlapPreFilter2Chroma420(uint32_t channel, uint32_t tileRow);
    int32_t overlapPreFilter2Chroma422(uint32_t channel, uint32_t tileRow);
    int32_t encodeMacroblockDc(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y);
    int32_t encodeMacroblockLowpass(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y);
    int32_t encodeMacroblockCbp(JxrStream& out, uint32_t tileColumn, uint32_t x, uint32_t y);
    // The HP band of a macroblock into `out`, its flexbits (with all bands) into
    // `flexbits`: the same stream in spatial order, the flexbits packet in frequency order.
    int32_t encodeMacroblockHighpass(JxrStream& out, JxrStream& flexbits, uint32_t tileColumn, uint32_t x,
                                     uint32_t y);
    uint32_t encodeCbp444(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y);
    uint32_t encodeCbp422(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y);
    uint32_t encodeCbp420(uint32_t channel, uint32_t tileColumn, uint32_t x, uint32_t y);

    // The per-channel buffers.
    struct ChannelBuffers {
        JxrMacroblock* rows[5] = {};
        int32_t* sideBlock = nullptr;
        int32_t* chromaLine = nullptr;
    };
    struct QuantizerRecord {
        uint8_t dc[16];
        uint8_t lp[16][16];
        uint8_t hp[16][16];
    };

    // Fields, in the codestream's terms.
    int32_t error = 0;
    uint32_t widthMinus1 = 0, heightMinus1 = 0;
    uint32_t paddedWidth = 0, paddedHeight = 0;
    uint8_t imageFlags1 = 0;
    uint8_t imageFlags2 = 0;
    uint8_t outputFormat = 0;
    uint32_t externalColorFormat = 0;
    uint8_t internalColorFormat = 0;
    uint32_t pixelFormatIndex = 0;
    uint8_t trimFlexbits = 0;
    uint8_t bandsPresent = 0;
    uint8_t bandsWanted = 0;
    uint8_t channelCount = 0;
    uint32_t hardTilingFlag = 0;
    uint32_t tileRowCount = 0, tileColumnCount = 0;
    uint32_t* tileRowHeights = nullptr;
    uint32_t* tileColumnWidths = nullptr;
    uint32_t* tileColumnStarts = nullptr;
    uint32_t* tileRowStarts = nullptr;
    bool ownsTileTables = false;
    uint64_t* indexTable = nullptr;
    int32_t indexEntryCount = 0;
    int32_t decodeTileRow = -1;
    uint16_t topMargin = 0, leftMargin = 0, bottomMargin = 0, rightMargin = 0;
    uint8_t planeFlags = 0;
    // Decoding: bit 0 discards the HP coefficients, bit 1 the flexbits.
    uint8_t decodeOptions = 0;
    uint32_t lpQpCount = 0, hpQpCount = 0;
    int32_t currentRow = 0;
    ChannelBuffers channels[16];
    JxrMacroblock* frequencyBuffers[16] = {};
    JxrMacroblock* tileRowBuffers[16] = {};
    JxrVlcState vlcTables[20];
    int32_t lpCbpCounters[2] = {};
    int32_t cbpMode[2] = {}, cbpCounterA[2] = {}, cbpCounterB[2] = {};
    JxrScan lowpassScan = {}, horizontalScan = {}, verticalScan = {};
    uint32_t channelModes[3] = {};
    uint8_t dcQp[16] = {};
    uint8_t lpQp[16][16] = {};
    uint8_t hpQp[16][16] = {};
    QuantizerRecord* tileQp = nullptr;
    JxrModel models[3];
    uint8_t* tileColumnState[2] = {};
    JxrMacroblockSink macroblockSink = nullptr;
    JxrMacroblockSource macroblockSource = nullptr;
    // Encoding: one macroblock of source pixels (up to 16 samples per pixel).
    int32_t* sourceBuffer = nullptr;
    void* userData = nullptr;
    JxrCodec* alphaCodec = nullptr;
    uint32_t isPrimary = 0;
    uint8_t profile = 0;
    uint8_t level = 0;
    uint32_t containerWidth = 0, containerHeight = 0;
    uint8_t containerChannels = 0;
    uint8_t containerHasAlpha = 0;
    uint8_t containerSeparateAlpha = 0;
    uint32_t containerBitDepth = 0, containerColorFormat = 0;
    uint8_t imageBandPresence = 0, alphaBandPresence = 0;
    uint8_t containerFlag = 0;
    // Plane header values beyond the flag bytes.
    uint8_t chromaCenteringX = 0, chromaCenteringY = 0;
    int8_t shiftBits = 0;
    uint8_t mantissa = 0;
    int8_t exponentBias = 0;
    ImageSizeLimit* sizeLimit = nullptr;
    // Decoding: the macroblock rows held across the width (a ring of storeRows rows of
    // macroblock records per channel), the rows that reached each stage, the output
    // buffer of one macroblock and the tile of every macroblock column. Encoding with
    // overlap filtering: the columns, rows and tiles the filters keep to.
    JxrMacroblock* store[16] = {};
    uint32_t storeRows = 0;
    uint32_t macroblockColumns = 0, macroblockRows = 0;
    int32_t* outputBuffer = nullptr;
    uint32_t* tileOfColumn = nullptr;
    uint32_t* tileOfRow = nullptr;
    int32_t firstRow = 0, endRow = 0;
    bool wantsLowpass = false;
    JxrMacroblock& macroblockAt(uint32_t channel, uint32_t column, uint32_t row) {
        return store[channel][(row % storeRows) * macroblockColumns + column];
    }
    // Every allocation this object made, freed by destroy.
    struct Allocation;
    Allocation* allocations = nullptr;

    // Zero-filled memory of `bytes`, owned by this codec; null with -6.
    void* allocateOwned(uint64_t bytes);
    int32_t fail(int32_t code) { return error = code; }

    void copyParametersOf(const JxrCodec& codec);

private:
    JxrCodec() = default;
    JxrCodec& operator=(const JxrCodec&) = default;
    ~JxrCodec();
    bool allocateMacroblocks(JxrMacroblock*& records, uint32_t count, uint32_t coefficientWords);
};

inline bool jxrIsYuv(uint8_t format) {
    return format == kYuv420 || format == kYuv422 || format == kYuv444;
}

inline bool jxrIsSubsampledChroma(const JxrCodec& codec, uint32_t channel) {
    return channel > 0 && (codec.internalColorFormat == kYuv420 || codec.internalColorFormat == kYuv422);
}

// The number of 4 x 4 blocks of a channel's macroblock: 16, 8 (4:2:2 chroma) or 4.
inline uint32_t jxrBlockCount(const JxrCodec& codec, uint32_t channel) {
    if (!jxrIsSubsampledChroma(codec, channel)) return 16;
    return codec.internalColorFormat == kYuv420 ? 4 : 8;
}

}  // namespace codecs::jpegxr
