#include "codecs/image/jpegxr/JxrCodec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/image/jpegxr/JxrPixelFormats.h"

namespace codecs::jpegxr {

// An owned block: its header, then the zero-filled bytes.
struct JxrCodec::Allocation {
    Allocation* next;
    alignas(16) unsigned char bytes[1];
};

namespace {

constexpr uint64_t kLargestAllocation = 0x7FFFFFFF;

uint32_t chromaWords(uint8_t internalFormat) {
    return internalFormat == kYuv420 ? 76 : internalFormat == kYuv422 ? 136 : 256;
}

}  // namespace

JxrCodec* JxrCodec::create() {
    JxrCodec* codec = new (std::nothrow) JxrCodec();
    if (!codec) return nullptr;
    codec->imageFlags2 = 0x80;
    codec->decodeTileRow = -1;
    codec->isPrimary = 1;
    codec->planeFlags = 1;
    return codec;
}

JxrCodec* JxrCodec::createForSize(uint32_t width, uint32_t height, Margins& margins) {
    if (width == 0 || height == 0) return nullptr;
    if (margins.explicitMargins != 1) {
        margins.top = margins.left = 0;
        margins.bottom = uint16_t((16 - height % 16) % 16);
        margins.right = uint16_t((16 - width % 16) % 16);
    }
    const uint64_t padWidth = uint64_t(margins.left) + width + margins.right;
    const uint64_t padHeight = uint64_t(margins.top) + height + margins.bottom;
    if (padWidth % 16 || padHeight % 16 || padWidth > 0xFFFFFFF0u || padHeight > 0xFFFFFFF0u) return nullptr;
    JxrCodec* codec = create();
    if (!codec) return nullptr;
    codec->widthMinus1 = width - 1;
    codec->heightMinus1 = height - 1;
    codec->paddedWidth = uint32_t(padWidth);
    codec->paddedHeight = uint32_t(padHeight);
    codec->topMargin = margins.top;
    codec->leftMargin = margins.left;
    codec->bottomMargin = margins.bottom;
    codec->rightMargin = margins.right;
    codec->planeFlags = uint8_t((codec->planeFlags & ~0x3E) | 0x2A);
    codec->lpQpCount = codec->hpQpCount = 1;
    return codec;
}

JxrCodec::~JxrCodec() {
    while (allocations) {
        Allocation* next = allocations->next;
        std::free(allocations);
        allocations = next;
    }
}

void JxrCodec::destroy(JxrCodec* codec) {
    if (!codec) return;
    destroy(codec->alphaCodec);
    delete codec;
}

void* JxrCodec::allocateOwned(uint64_t bytes) {
    if (error) return nullptr;
    if (bytes == 0 || bytes > kLargestAllocation) return fail(-6), nullptr;
    void* memory = std::calloc(1, offsetof(Allocation, bytes) + size_t(bytes));
    if (!memory) return fail(-6), nullptr;
    Allocation* block = static_cast<Allocation*>(memory);
    block->next = allocations;
    allocations = block;
    return block->bytes;
}

void JxrCodec::setInternalColorFormat(uint32_t format, uint32_t channels) {
    if (error) return;
    internalColorFormat = uint8_t(format);
    switch (format) {
        case kYOnly:
            channelCount = 1;
            break;
        case kYuv420:
        case kYuv422:
        case kYuv444:
            channelCount = 3;
            break;
        case kYuvK:
            channelCount = 4;
            break;
        default:
            channelCount = uint8_t(channels);
            break;
    }
}

void JxrCodec::setOutputColorFormat(uint32_t format) {
    if (error) return;
    externalColorFormat = format;
    if (format > 8) {
        std::fprintf(stderr, "Unsupported external color format (%d)! \n", int(format));
        return;
    }
    outputFormat = uint8_t(outputFormat | format << 4);
}

void JxrCodec::setOutputBitDepth(uint32_t depth) {
    if (error) return;
    outputFormat = uint8_t((outputFormat & 0xF0) | (depth & 15));
}

void JxrCodec::setBandsPresent(uint32_t bands) {
    if (error) return;
    bandsPresent = bandsWanted = uint8_t(bands);
}

void JxrCodec::setFrequencyMode(uint32_t on) {
    if (error) return;
    if (on > 1) return void(fail(-5));
    imageFlags1 = uint8_t(on ? imageFlags1 | 0x44 : imageFlags1 & ~0x40);
}

void JxrCodec::setAlphaPlane(uint32_t on) {
    if (error) return;
    if (on > 1) return void(fail(-5));
    imageFlags2 = uint8_t((imageFlags2 & ~1) | on);
}

void JxrCodec::setProfile(uint32_t value) {
    if (error) return;
    if (value > 255) return void(fail(-5));
    profile = uint8_t(value);
}

void JxrCodec::setLevel(uint32_t value) {
    if (error) return;
    if (value > 255) return void(fail(-5));
    level = uint8_t(value);
}

void JxrCodec::setLongWordFlag(uint32_t on) {
    if (error) return;
    if (on > 1) return void(fail(-5));
    imageFlags2 = uint8_t((imageFlags2 & ~0x40) | on << 6);
}

void JxrCodec::setTrimFlexbits(uint32_t trim) {
    if (error) return;
    if (trim > 15) return void(fail(-5));
    trimFlexbits = uint8_t(trim);
}

void JxrCodec::setOverlapMode(uint32_t mode) {
    if (error) return;
    if (mode > 3) return void(fail(-5));
    imageFlags1 = uint8_t((imageFlags1 & ~3) | mode);
}

void JxrCodec::setHardTilingFlag(uint32_t on) {
    if (error) return;
    hardTilingFlag = on;
}

void JxrCodec::setTileColumnCount(uint32_t count) {
    if (error) return;
    if (count < 1 || count > 4096) return void(fail(-5));
    tileColumnCount = count;
    if (count >= 2) imageFlags1 |= 0x84;
}

void JxrCodec::setTileRowCount(uint32_t count) {
    if (error) return;
    if (count < 1 || count > 4096) return void(fail(-5));
    tileRowCount = count;
    if (count >= 2) imageFlags1 |= 0x84;
}

namespace {

// Fills sizes and starts of `count` tiles over `macroblocks` when the first size is 0.
void fillTileSizes(uint32_t* sizes, uint32_t count, uint32_t macroblocks) {
    uint32_t* starts = sizes + count;
    if (sizes[0] != 0) return;
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        starts[i] = start;
        sizes[i] = i + 1 < count ? macroblocks / count : macroblocks - start;
        start += sizes[i];
    }
}

}  // namespace

void JxrCodec::setTileColumnWidths(uint32_t* widths) {
    if (error) return;
    if (!widths || tileColumnCount == 0) return void(fail(-5));
    tileColumnWidths = widths;
    tileColumnStarts = widths + tileColumnCount;
    fillTileSizes(widths, tileColumnCount, paddedWidth / 16);
}

void JxrCodec::setTileRowHeights(uint32_t* heights) {
    if (error) return;
    if (!heights || tileRowCount == 0) return void(fail(-5));
    tileRowHeights = heights;
    tileRowStarts = heights + tileRowCount;
    fillTileSizes(heights, tileRowCount, paddedHeight / 16);
}

uint32_t JxrCodec::getTileColumnWidth(uint32_t i) const {
    if (error || i > tileColumnCount) return 0;
    if (i == tileColumnCount || !tileColumnWidths)
        return i == 0 || !tileColumnStarts ? paddedWidth / 16 : paddedWidth / 16 - tileColumnStarts[i - 1];
    return tileColumnWidths[i];
}

uint32_t JxrCodec::getTileRowHeight(uint32_t i) const {
    if (error || i > tileRowCount) return 0;
    if (i == tileRowCount || !tileRowHeights)
        return i == 0 || !tileRowStarts ? paddedHeight / 16 : paddedHeight / 16 - tileRowStarts[i - 1];
    return tileRowHeights[i];
}

void JxrCodec::setPixelFormatIndex(uint32_t index) {
    if (error) return;
    pixelFormatIndex = index;
}

void JxrCodec::setContainerInfo(uint32_t index, uint32_t width, uint32_t height, uint32_t alphaOffset,
                                uint8_t imageBands, uint8_t alphaBands, uint32_t flag) {
    if (error) return;
    containerWidth = width;
    containerHeight = height;
    containerSeparateAlpha = alphaOffset != 0;
    imageBandPresence = imageBands;
    alphaBandPresence = alphaBands;
    containerFlag = flag != 0;
    const JxrPixelFormat* format = pixelFormatAt(index);
    if (!format) return void(fail(-5));
    containerChannels = format->channels;
    containerHasAlpha = format->alpha;
    containerBitDepth = format->bitDepth;
    containerColorFormat = format->colorFormat;
}

void JxrCodec::setDecodeTileRow(int32_t row) {
    if (error) return;
    decodeTileRow = row;
}

void JxrCodec::setMacroblockSink(JxrMacroblockSink sink) {
    if (error) return;
    macroblockSink = sink;
}

void JxrCodec::setUserData(void* data) {
    if (error) return;
    userData = data;
}

void JxrCodec::setUniformQp(uint8_t qp) {
    if (error) return;
    channelModes[0] = channelModes[1] = channelModes[2] = 0;
    planeFlags = uint8_t((planeFlags & ~0x3F) | 0x2A | (qp != 0 || bandsPresent != 0 ? 1 : 0));
    lpQpCount = hpQpCount = 1;
    for (int c = 0; c < 16; ++c) dcQp[c] = lpQp[c][0] = hpQp[c][0] = qp;
}

void JxrCodec::setChannelQp(const uint8_t* qp) {
    if (error) return;
    const uint32_t mode = channelCount == 1 ? 0 : 2;
    channelModes[0] = channelModes[1] = channelModes[2] = mode;
    bool scaled = bandsPresent != 0;
    for (uint32_t c = 0; c < channelCount && c < 16; ++c) scaled |= qp[c] != 0;
    planeFlags = uint8_t((planeFlags & ~0x3F) | 0x2A | (scaled ? 1 : 0));
    lpQpCount = hpQpCount = 1;
    for (int c = 0; c < 16; ++c) dcQp[c] = lpQp[c][0] = hpQp[c][0] = qp[c];
}

void JxrCodec::setLossless() {
    if (error) return;
    const uint8_t zeros[16] = {};
    setChannelQp(zeros);
    if (channelCount == 3) {
        channelModes[0] = 0;
        channelModes[1] = channelModes[2] = 1;
    } else if (channelCount == 1) {
        channelModes[0] = channelModes[1] = channelModes[2] = 0;
    }
}

int32_t JxrCodec::checkProfile(bool byRange) {
    if (error) return error;
    const uint32_t format = externalColorFormat;
    const uint32_t depth = outputFormat & 15;
    const uint32_t channels = channelCount;
    enum { kSubBaseline, kBaseline, kMain, kAdvanced } judged;
    if (!byRange) {
        switch (profile) {
            case 44:
                judged = kSubBaseline;
                break;
            case 55:
                judged = kBaseline;
                break;
            case 66:
                judged = kMain;
                break;
            case 111:
                judged = kAdvanced;
                break;
            default:
                return fail(-5);
        }
    } else if (profile < 45) {
        judged = kSubBaseline;
    } else if (profile <= 55) {
        judged = kBaseline;
    } else if (profile <= 66) {
        judged = kMain;
    } else if (profile <= 111) {
        judged = kAdvanced;
    } else {
        return fail(-5);
    }
    const bool alphaPlane = alphaCodec != nullptr || (imageFlags2 & 1);
    const bool rgbOrGray = format == 0 || format == 7;
    switch (judged) {
        case kAdvanced:
            return 0;
        case kMain:
            return format >= 1 && format <= 5 && format != 4 ? fail(-5) : 0;
        case kBaseline:
            if ((channels != 1 && channels != 3) || alphaPlane) return fail(-5);
            if (!(depth & 8) && (depth == 4 || depth == 6 || depth == 7)) return fail(-5);
            return rgbOrGray ? 0 : fail(-5);
        case kSubBaseline:
            if ((imageFlags1 & 3) == 2 || (imageFlags2 & 0x40)) return fail(-5);
            if ((channels != 1 && channels != 3) || alphaPlane) return fail(-5);
            if (depth == 2 || depth == 3 || depth == 4 || depth == 6 || depth == 7) return fail(-5);
            return rgbOrGray ? 0 : fail(-5);
    }
    return 0;
}

int32_t JxrCodec::checkLevel(bool byRange) {
    if (error) return error;
    struct Limits {
        uint32_t level, tiles, size, tileSize;
        uint64_t buffer;  // largest allowed buffer size (inclusive)
    };
    constexpr uint64_t kNoLimit = ~uint64_t(0);
    static constexpr Limits kLevels[] = {
        {4, 15, 1023, 1023, 0x3FFFFF},
        {8, 31, 2047, 2047, (uint64_t(1) << 24) - 1},
        {16, 63, 4095, 4095, (uint64_t(1) << 26) - 1},
        {32, 127, 8191, 4095, (uint64_t(1) << 28) - 1},
        {64, 255, 16383, 4095, (uint64_t(1) << 30) - 1},
        {128, 1023, 65535, 4095, (uint64_t(1) << 32) - 1},
        {255, 4095, 0xFFFFFFFF, 0xFFFFFFFF, kNoLimit},
    };
    const Limits* row = nullptr;
    if (!byRange) {
        for (const Limits& limits : kLevels)
            if (limits.level == level) row = &limits;
    } else {
        for (const Limits& limits : kLevels)
            if (level >= limits.level && limits.level != 255) row = &limits;
        if (level == 255) row = &kLevels[6];
    }
    if (!row) return fail(-5);
    const uint32_t columns = tileColumnCount ? tileColumnCount : 1;
    const uint32_t rows = tileRowCount ? tileRowCount : 1;
    const uint32_t tiles = (columns > rows ? columns : rows) - 1;
    const uint32_t size = (paddedWidth > paddedHeight ? paddedWidth : paddedHeight) - 1;
    uint32_t widest = 0;
    for (uint32_t i = 0; i < columns; ++i)
        if (getTileColumnWidth(i) > widest) widest = getTileColumnWidth(i);
    for (uint32_t i = 0; i < rows; ++i)
        if (getTileRowHeight(i) > widest) widest = getTileRowHeight(i);
    const uint64_t c = uint64_t(channelCount) + (alphaCodec || (imageFlags2 & 1) ? 1 : 0);
    const uint64_t w = paddedWidth, h = paddedHeight;
    uint64_t buffer = 0;
    switch (outputFormat & 15) {
        case 0:
        case 15:
            buffer = ((h + 7) & ~uint64_t(7)) * ((w + 7) / 8);
            break;
        case 1:
            buffer = w * h * c;
            break;
        case 2:
        case 3:
        case 4:
            buffer = w * h * c * 2;
            break;
        case 6:
        case 7:
            buffer = w * h * c * 4;
            break;
        case 8:
        case 10:
            buffer = w * h * 2;
            break;
        case 9:
            buffer = externalColorFormat == 7 ? w * h * 4 : w * h * c * 2;
            break;
        default:
            return fail(-5);
    }
    if (tiles > row->tiles || size > row->size || widest > row->tileSize || buffer > row->buffer)
        return fail(-5);
    return 0;
}

bool JxrCodec::allocateMacroblocks(JxrMacroblock*& records, uint32_t count, uint32_t coefficientWords) {
    records = static_cast<JxrMacroblock*>(allocateOwned(uint64_t(count) * sizeof(JxrMacroblock)));
    int32_t* coefficients = static_cast<int32_t*>(allocateOwned(uint64_t(count) * coefficientWords * 4));
    int32_t* predictors = static_cast<int32_t*>(allocateOwned(uint64_t(count) * 7 * 4));
    if (error) return false;
    for (uint32_t i = 0; i < count; ++i) {
        new (&records[i]) JxrMacroblock();
        records[i].coefficients = coefficients + uint64_t(i) * coefficientWords;
        records[i].predictors = predictors + uint64_t(i) * 7;
    }
    return true;
}

int32_t JxrCodec::allocateFrequencyBuffers(uint32_t rows, bool checksOnly) {
    if (error) return error;
    const uint64_t n = uint64_t(paddedWidth / 16) * rows;
    if (n >= 0x800000) return fail(-1);
    if (sizeLimit && !sizeLimit->isSizeAllowed(int32_t(paddedWidth), int32_t(rows * 16))) return fail(-6);
    if (checksOnly) return 0;
    for (uint32_t c = 0; c < channelCount; ++c)
        if (!allocateMacroblocks(frequencyBuffers[c], uint32_t(n),
                                 c == 0 ? 256 : chromaWords(internalColorFormat)))
            return error;
    return 0;
}

int32_t JxrCodec::allocateBuffers(bool encoding) {
    if (error) return error;
    const bool checksOnly = !encoding;
    if (channels[0].rows[0] || channelCount == 0 || channelCount > 15 || paddedWidth / 16 >= 0xFFFFFF)
        return fail(-5);
    const uint32_t m = paddedWidth / 16;
    // Four rows of macroblocks across the width: the part of the image the decoder
    // holds at once.
    if (sizeLimit && !sizeLimit->isSizeAllowed(int32_t(paddedWidth), 64)) return fail(-6);
    const bool subsampled = internalColorFormat == kYuv420 || internalColorFormat == kYuv422;
    for (uint32_t c = 0; c < channelCount && !checksOnly; ++c) {
        for (int r = 0; r < 5; ++r)
            if (!allocateMacroblocks(channels[c].rows[r], m + 1, 256)) return error;
        if (c > 0 && subsampled) channels[c].sideBlock = static_cast<int32_t*>(allocateOwned(64));
        if (c > 0 && internalColorFormat == kYuv420)
            channels[c].chromaLine =
                static_cast<int32_t*>(allocateOwned(uint64_t((paddedWidth / 2) & ~7u) * 4 + 4));
        if (error) return error;
    }
    const bool frequencyMode = imageFlags1 & 0x40;
    const bool indexTablePresent = imageFlags1 & 0x04;
    if (frequencyMode) {
        if (allocateFrequencyBuffers(paddedHeight / 16, checksOnly)) return error;
    } else if (indexTablePresent) {
        uint32_t tallest = 0;
        for (uint32_t i = 0; i < (tileRowCount ? tileRowCount : 1); ++i)
            if (getTileRowHeight(i) > tallest) tallest = getTileRowHeight(i);
        if (allocateFrequencyBuffers(tallest, checksOnly)) return error;
        for (uint32_t c = 0; c < channelCount && !checksOnly; ++c)
            if (!allocateMacroblocks(tileRowBuffers[c], 4 * m,
                                     c == 0 ? 256 : chromaWords(internalColorFormat)))
                return error;
    }
    if (tileColumnCount >= 2) {
        tileColumnState[0] = static_cast<uint8_t*>(allocateOwned(uint64_t(tileColumnCount) * 16));
        tileColumnState[1] = static_cast<uint8_t*>(allocateOwned(uint64_t(tileColumnCount) * 32));
        if (error) return error;
    }
    currentRow = -1;
    return 0;
}

void JxrCodec::copyParametersOf(const JxrCodec& codec) {
    Allocation* const own = allocations;
    *this = codec;
    allocations = own;
    for (ChannelBuffers& buffers : channels) buffers = {};
    for (int c = 0; c < 16; ++c) frequencyBuffers[c] = tileRowBuffers[c] = store[c] = nullptr;
    tileQp = nullptr;
    tileColumnState[0] = tileColumnState[1] = nullptr;
    alphaCodec = nullptr;
    indexTable = nullptr;
    outputBuffer = nullptr;
    tileOfColumn = tileOfRow = nullptr;
    macroblockSink = nullptr;
    isPrimary = 0;
}

}  // namespace codecs::jpegxr
