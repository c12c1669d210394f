#include "vm/textures/DXTCompressor.h"

#include <algorithm>
#include <cstring>

#include "base/jobs/BackgroundThreadManager.h"
#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "base/vmpi/VMPI.h"

namespace Quenvar {

namespace {

constexpr int32_t kMaxBands = 15;
constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

struct BlockColour {
    int32_t channel[3];  // blue, green, red
};

uint32_t toRGB565(const BlockColour& colour) {
    return uint32_t(colour.channel[kRed] >> 3) << 11 | uint32_t(colour.channel[kGreen] >> 2) << 5 |
           uint32_t(colour.channel[kBlue] >> 3);
}

// The 16 pixels of a block in raster order, colour channels only.
void readBlockColours(const uint8_t* block, uint32_t stride, BlockColour (&pixels)[16]) {
    for (int y = 0; y < 4; ++y) {
        const uint8_t* row = block + size_t(y) * stride;
        for (int x = 0; x < 4; ++x)
            for (int channel = 0; channel < 3; ++channel)
                pixels[4 * y + x].channel[channel] = row[4 * x + channel];
    }
}

// Chooses the two unquantised endpoints: the box corners for a nearly flat block,
// otherwise the low and high halves of a split on the widest channel, through their
// extremes for a moderate range and through their means for a wide one.
void chooseEndpoints(const BlockColour (&pixels)[16], BlockColour& e0, BlockColour& e1) {
    BlockColour lowest{{255, 255, 255}}, highest{{0, 0, 0}};
    for (const BlockColour& pixel : pixels)
        for (int channel = 0; channel < 3; ++channel) {
            lowest.channel[channel] = std::min(lowest.channel[channel], pixel.channel[channel]);
            highest.channel[channel] = std::max(highest.channel[channel], pixel.channel[channel]);
        }
    auto rangeOf = [&](int channel) { return highest.channel[channel] - lowest.channel[channel]; };
    int split = kBlue;
    if (rangeOf(kGreen) > rangeOf(kBlue)) split = kGreen;
    if (rangeOf(kRed) > rangeOf(split)) split = kRed;
    const int32_t range = rangeOf(split);
    if (range < 3) {
        e0 = highest;
        e1 = lowest;
        return;
    }
    const int32_t threshold = (lowest.channel[split] + highest.channel[split]) / 2;
    BlockColour lowMin{{255, 255, 255}}, highMax{{0, 0, 0}};
    int32_t lowSum[3] = {0, 0, 0}, highSum[3] = {0, 0, 0};
    int32_t lowCount = 0, highCount = 0;
    for (const BlockColour& pixel : pixels) {
        const bool high = pixel.channel[split] > threshold;
        (high ? highCount : lowCount) += 1;
        for (int channel = 0; channel < 3; ++channel) {
            if (high) {
                highMax.channel[channel] = std::max(highMax.channel[channel], pixel.channel[channel]);
                highSum[channel] += pixel.channel[channel];
            } else {
                lowMin.channel[channel] = std::min(lowMin.channel[channel], pixel.channel[channel]);
                lowSum[channel] += pixel.channel[channel];
            }
        }
    }
    if (range <= 64) {
        e0 = lowMin;
        e1 = highMax;
        return;
    }
    for (int channel = 0; channel < 3; ++channel) {
        e0.channel[channel] = lowSum[channel] / lowCount;
        e1.channel[channel] = highSum[channel] / highCount;
    }
}

// The number of thirds from e0 to e1 of each pixel's projection on the endpoint line,
// rounded to the nearest, as the code of the palette order color0 = e0, color1 = e1.
uint32_t projectColourCodes(const BlockColour (&pixels)[16], const BlockColour& e0, const BlockColour& e1) {
    static constexpr uint32_t kCodeForThirds[4] = {0, 2, 3, 1};
    int32_t direction[3];
    int64_t lengthSquared = 0;
    for (int channel = 0; channel < 3; ++channel) {
        direction[channel] = e1.channel[channel] - e0.channel[channel];
        lengthSquared += int64_t(direction[channel]) * direction[channel];
    }
    const int64_t factor = int64_t(3) * (int64_t(1) << 27) / lengthSquared;
    uint32_t codes = 0;
    for (int index = 0; index < 16; ++index) {
        int64_t projection = 0;
        for (int channel = 0; channel < 3; ++channel)
            projection += int64_t(pixels[index].channel[channel] - e0.channel[channel]) * direction[channel];
        const int64_t scaled = projection * factor + (int64_t(1) << 26);
        const int64_t thirds = scaled < 0 ? 0 : std::min<int64_t>(scaled >> 27, 3);
        codes |= kCodeForThirds[thirds] << (2 * index);
    }
    return codes;
}

uint64_t colourBlockWord(uint32_t color0, uint32_t color1, uint32_t codes) {
    return uint64_t(color0) | uint64_t(color1) << 16 | uint64_t(codes) << 32;
}

// Copies the image into an aligned buffer of whole blocks, repeating the last column
// and the last row into the added ones. Answers the copy's aligned start; `*allocation`
// is what to free.
uint8_t* makePaddedCopy(const uint8_t* pixels, int32_t width, int32_t height, uint32_t stride,
                        int32_t paddedWidth, int32_t paddedHeight, void** allocation) {
    const uint64_t paddedStride = uint64_t(paddedWidth) * 4;
    const uint64_t bytes = paddedStride * uint64_t(paddedHeight) + 32;
    if (bytes >= (uint64_t(1) << 31)) Zunder::GCHeap::signalObjectTooLarge();
    *allocation = Zunder::systemAlloc(size_t(bytes), 0);
    auto* copy = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(*allocation) + 15) & ~uintptr_t(15));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = copy + y * paddedStride;
        std::memcpy(row, pixels + size_t(y) * stride, size_t(width) * 4);
        for (int32_t x = width; x < paddedWidth; ++x) std::memcpy(row + 4 * x, row + 4 * (width - 1), 4);
    }
    for (int32_t y = height; y < paddedHeight; ++y)
        std::memcpy(copy + y * paddedStride, copy + (y - 1) * paddedStride, size_t(paddedStride));
    return copy;
}

bool needsPaddedCopy(const uint8_t* pixels, int32_t width, int32_t height, uint32_t stride) {
    return stride % 16 != 0 || width % 4 != 0 || height % 4 != 0 ||
           reinterpret_cast<uintptr_t>(pixels) % 16 != 0;
}

// At most two bands per worker free now, never more than the block rows or columns.
int32_t bandCount(int32_t blockRows, int32_t blockColumns, Zunder::BackgroundThreadManager* threads) {
    if (!threads) return 1;
    const int32_t available = threads->acquireThreads(kMaxBands, nullptr, true);
    return std::max(1, std::min({kMaxBands, blockRows, blockColumns, 2 * available}));
}

// Bands go out from the last one down: each pass gives one band to every worker it can
// get and encodes the next one on this thread, then waits for those workers.
void runBands(DXTCompressJob* bands, int32_t count, Zunder::BackgroundThreadManager* threads) {
    if (count == 1) {
        runDXTCompressJob(bands[0]);
        return;
    }
    Zunder::BackgroundThread* workers[kMaxBands];
    int32_t remaining = count;
    while (remaining > 0) {
        const int32_t acquired = threads->acquireThreads(remaining, workers, false);
        for (int32_t index = 0; index < acquired; ++index)
            workers[index]->startJob(
                Zunder::kBackgroundJobBlockCompression,
                static_cast<Zunder::BlockCompressionJob*>(&bands[remaining - 1 - index]));
        remaining -= acquired;
        if (remaining > 0) {
            --remaining;
            runDXTCompressJob(bands[remaining]);
        }
        for (int32_t index = 0; index < acquired; ++index) workers[index]->waitForJob();
    }
}

}  // namespace

void DXTCompressJob::compressBand() {
    runDXTCompressJob(*this);
}

void runDXTCompressJob(DXTCompressJob& job) {
    for (int32_t row = 0; row < job.blockRows; ++row) {
        for (int32_t column = 0; column < job.blockColumns; ++column) {
            job.encodeBlock(job.pixels + 16 * size_t(column), job.stride, job.output);
            job.output += job.wordsPerBlock;
        }
        job.pixels += 4 * size_t(job.stride);
    }
}

// Steps: endpoints, quantisation, and then either a one-colour block or the projected
// codes in the order that keeps color0 above color1.
void encodeDXT1Block(const uint8_t* block, uint32_t stride, uint64_t* out) {
    BlockColour pixels[16];
    readBlockColours(block, stride, pixels);
    BlockColour e0, e1;
    chooseEndpoints(pixels, e0, e1);
    const uint32_t a = toRGB565(e0);
    const uint32_t b = toRGB565(e1);
    if (a == b) {
        *out = colourBlockWord(a, 0, 0);
        return;
    }
    const uint32_t codes = projectColourCodes(pixels, e0, e1);
    *out = a > b ? colourBlockWord(a, b, codes) : colourBlockWord(b, a, codes ^ 0x55555555u);
}

// alpha0 = the greatest alpha and alpha1 the least; each pixel's code is its number of
// sevenths from the least, rounded to the nearest, in the eight-value order.
void encodeDXT5Block(const uint8_t* block, uint32_t stride, uint64_t* out) {
    static constexpr uint64_t kCodeForSevenths[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    uint32_t alphas[16];
    uint32_t lo = 255, hi = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t alpha = block[size_t(y) * stride + 4 * x + 3];
            alphas[4 * y + x] = alpha;
            lo = std::min(lo, alpha);
            hi = std::max(hi, alpha);
        }
    uint64_t word = uint64_t(hi) | uint64_t(lo) << 8;
    if (lo != hi) {
        const uint32_t factor = 0x700000u / (hi - lo);
        for (int index = 0; index < 16; ++index) {
            const uint32_t sevenths = ((alphas[index] - lo) * factor + 0x80000u) >> 20;
            word |= kCodeForSevenths[sevenths] << (16 + 3 * index);
        }
    }
    out[0] = word;
    encodeDXT1Block(block, stride, out + 1);
}

// Steps: checks, the output buffer, the padded copy when the image is not whole
// aligned blocks, the band records, the bands, and the copy's release.
bool compressToDXT(const uint8_t* pixels, int32_t width, int32_t height, uint32_t stride, int32_t format,
                   uint8_t** outBuffer, uint32_t* outSize, Zunder::BackgroundThreadManager* threads) {
    if (!pixels || width < 1 || height < 1 || uint64_t(width) * 4 > stride || !outBuffer || !outSize)
        return false;
    if (format != kDXTFormatDXT1 && format != kDXTFormatDXT1Alternate && format != kDXTFormatDXT5)
        return false;
    const uint32_t wordsPerBlock = format == kDXTFormatDXT5 ? 2 : 1;
    const int32_t blockColumns = int32_t((int64_t(width) + 3) / 4);
    const int32_t blockRows = int32_t((int64_t(height) + 3) / 4);
    const uint64_t size = uint64_t(blockRows) * uint64_t(blockColumns) * wordsPerBlock * 8;
    if (size > UINT32_MAX) return false;

    *outSize = uint32_t(size);
    *outBuffer = static_cast<uint8_t*>(Zunder::systemAlloc(size_t(size), 0));

    void* copyAllocation = nullptr;
    const uint8_t* image = pixels;
    uint32_t imageStride = stride;
    if (needsPaddedCopy(pixels, width, height, stride)) {
        image =
            makePaddedCopy(pixels, width, height, stride, blockColumns * 4, blockRows * 4, &copyAllocation);
        imageStride = uint32_t(blockColumns) * 16;
    }

    const int32_t bands = bandCount(blockRows, blockColumns, threads);
    const int32_t rowsPerBand = blockRows / bands;
    DXTCompressJob records[kMaxBands];
    for (int32_t band = 0; band < bands; ++band) {
        DXTCompressJob& record = records[band];
        const int32_t firstRow = band * rowsPerBand;
        record.encodeBlock = format == kDXTFormatDXT5 ? encodeDXT5Block : encodeDXT1Block;
        record.blockRows = band == bands - 1 ? blockRows - rowsPerBand * (bands - 1) : rowsPerBand;
        record.blockColumns = blockColumns;
        record.wordsPerBlock = wordsPerBlock;
        record.output =
            reinterpret_cast<uint64_t*>(*outBuffer) + size_t(firstRow) * blockColumns * wordsPerBlock;
        record.pixels = image + size_t(firstRow) * 4 * imageStride;
        record.stride = imageStride;
    }
    runBands(records, bands, threads);

    if (copyAllocation) Zunder::vmpiFree(copyAllocation);
    return true;
}

}  // namespace Quenvar
