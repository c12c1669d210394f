// The JPEG XR sub-images of ZQT levels: endpoint images of the block sections and the
// pixel images of the uncompressed formats. A tiled image is decoded by tile rows on
// the pool's free workers, one decoder per row, in batches whose rows never touch the
// same block, so that every block gets its first colour before its second and the
// result is that of one decoder over the whole image.

#include <algorithm>
#include <thread>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/jobs/BackgroundThreadManager.h"
#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "stage3d/zqt/ZqtSectionLayout.h"

namespace stage3d {

namespace {

using codecs::jpegxr::JxrCodec;
using codecs::jpegxr::JxrContainer;

constexpr uint32_t kMaxTileRowsInParallel = 16;
constexpr int32_t kMaxTileRowWorkers = 15;

bool isPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// One decoder over the codestream, delivering to `target`: the whole image, or the
// macroblock rows of one tile row.
bool decodeCodestream(const ZqtCodestream& image, const ZqtSubImageTarget& target, int32_t tileRow) {
    JxrCodec::Owned codec(JxrCodec::create());
    if (!codec) return false;
    codec->setContainerInfo(image.pixelFormat, image.width, image.height, image.alphaOffset, image.imageBands,
                            image.alphaBands, 0);
    // The sink only reads the target; its blocks are the decoder's output.
    codec->setUserData(const_cast<ZqtSubImageTarget*>(&target));
    codec->setMacroblockSink(zqtSubImageCallback);
    if (tileRow >= 0) codec->setDecodeTileRow(tileRow);
    if (codec->decodeImage(image.bytes, image.size, 0) != 0) return false;
    return codec->getError() == 0 && codec->getWidth() == image.width && codec->getHeight() == image.height;
}

// The tile rows of one image decoded together at most: half of them for the formats
// without alpha, else as many as there are workers.
uint32_t tileRowBatchLimit(uint32_t formatCode, uint32_t tileRows) {
    return formatCode == 2 || formatCode == 12 ? tileRows / 2 : uint32_t(kMaxTileRowWorkers);
}

bool zqtDecodeTileRowJob(const ZqtCodestream& image, const ZqtSubImageTarget& target, int32_t tileRow) {
    return decodeCodestream(image, target, tileRow);
}

}  // namespace

// One tile row of a sub-image on a worker (job kind 7), with its own decoder.
struct ZqtDecoder::TileRowJob final : Zunder::TextureTileRowJob {
    const ZqtCodestream* image = nullptr;
    const ZqtSubImageTarget* target = nullptr;
    int32_t tileRow = 0;
    bool failed = false;

    void decodeTileRow() override { failed = !zqtDecodeTileRowJob(*image, *target, tileRow); }
};

// The image header alone: the tile layout, and whether a tile row decodes alone as it
// does inside the whole image (hard tiles, or no overlap filtering across them).
bool ZqtDecoder::probeSubImageTiles(const ZqtCodestream& image, SubImageTiles& tiles) {
    tiles = {};
    JxrCodec::Owned codec(JxrCodec::create());
    if (!codec) return false;
    codec->setContainerInfo(image.pixelFormat, image.width, image.height, image.alphaOffset, image.imageBands,
                            image.alphaBands, 0);
    if (codec->decodeImage(image.bytes, image.size, 1) != 0 || codec->getError() != 0) return false;
    tiles.tiled = codec->getTilingFlag() != 0;
    tiles.columns = codec->getTileColumnCount();
    tiles.rows = codec->getTileRowCount();
    tiles.rowsStandAlone = codec->hardTilingFlag || (codec->imageFlags1 & 3) == 0;
    tiles.topMargin = codec->topMargin;
    if (tiles.rows > kMaxTileRowsInParallel) return true;
    for (uint32_t i = 0; i < tiles.rows; ++i) {
        tiles.rowStarts[i] = codec->tileRowStarts[i];
        tiles.rowHeights[i] = codec->tileRowHeights[i];
    }
    return true;
}

// How many of the `wanted` tile rows from `first` on can run together: the first
// colours (upper half) and second colours (lower half) they hold must fall in
// different blocks. The halves are assumed for every endpoint image (an image with one
// half only runs fewer rows together), none for texture pixels.
uint32_t ZqtDecoder::tileRowsWithoutSharedBlocks(const SubImageTiles& tiles, const ZqtSubImageTarget& target,
                                                 uint32_t first, uint32_t wanted) const {
    if (target.assembly == ZqtAssembly::None) return wanted;
    const int64_t height = target.imageHeight, half = height / 2;
    const auto pixelRow = [&](uint64_t macroblockRow) {
        return std::clamp<int64_t>(int64_t(macroblockRow) * 16 - tiles.topMargin, 0, height);
    };
    const int64_t top = pixelRow(tiles.rowStarts[first]);
    uint32_t count = 1;
    while (count < wanted) {
        const uint32_t last = first + count;
        const int64_t bottom = pixelRow(uint64_t(tiles.rowStarts[last]) + tiles.rowHeights[last]);
        // Block rows with a first colour: [top, min(bottom, half)); with a second
        // colour: [max(top, half) - half, bottom - half).
        const int64_t firstEnd = std::min(bottom, half);
        const int64_t secondStart = std::max(top, half) - half, secondEnd = bottom - half;
        if (top < firstEnd && secondStart < secondEnd &&
            std::max(top, secondStart) < std::min(firstEnd, secondEnd))
            break;
        ++count;
    }
    return count;
}

// The tile rows in batches on the pool's workers; the calling thread waits for every
// job of a batch before the next one starts and before it returns. A batch that gets
// no worker is one row decoded here, so no decode waits on a pool that stays busy.
bool ZqtDecoder::decodeByTileRows(const ZqtCodestream& image, const SubImageTiles& tiles,
                                  const ZqtSubImageTarget& target) {
    const uint32_t batchLimit = tileRowBatchLimit(m_formatByte & 0x7F, tiles.rows);
    bool failed = false;
    for (uint32_t next = 0; next < tiles.rows && !failed;) {
        const int32_t free =
            std::min(m_workers->acquireThreads(kMaxTileRowWorkers, nullptr, true), kMaxTileRowWorkers);
        uint32_t wanted = std::min({batchLimit, tiles.rows - next, uint32_t(std::max(free, 1))});
        wanted = tileRowsWithoutSharedBlocks(tiles, target, next, wanted);
        Zunder::BackgroundThread* workers[kMaxTileRowWorkers];
        const int32_t taken = m_workers->acquireThreads(int32_t(wanted), workers, true);
        if (taken <= 0) {
            failed = !zqtDecodeTileRowJob(image, target, int32_t(next));
            ++next;
            continue;
        }
        TileRowJob jobs[kMaxTileRowWorkers];
        for (int32_t k = 0; k < taken; ++k) {
            jobs[k].image = &image;
            jobs[k].target = &target;
            jobs[k].tileRow = int32_t(next) + k;
            workers[k]->startJob(Zunder::kBackgroundJobTextureTileRow,
                                 static_cast<Zunder::TextureTileRowJob*>(&jobs[k]));
        }
        // A worker whose thread stopped may not have run its row: the row is decoded
        // here (placing the same samples again changes nothing).
        for (int32_t k = 0; k < taken; ++k)
            if (!workers[k]->waitForJob()) jobs[k].decodeTileRow();
        for (int32_t k = 0; k < taken; ++k) failed = failed || jobs[k].failed;
        next += uint32_t(taken);
    }
    return !failed;
}

// One JPEG XR sub-stream at the cursor: it must be a container whose first image has
// the expected pixel format and is no larger than expected. A tiled image goes by tile
// rows when the pool has a free worker; any other one to one decoder here.
bool ZqtDecoder::decodeSubImage(uint64_t length, uint32_t pixelFormat, uint32_t columns, uint32_t rows,
                                ZqtSubImageTarget& target) {
    if (length > 0x7FFFFFFF) return false;
    const uint8_t* bytes = m_data + m_cursor;
    auto container = JxrContainer::create();
    if (!container || container->parse(bytes, int32_t(length)) != 0 || container->getError() != 0)
        return false;
    const uint32_t images = container->getImageCount();
    if (images < 1 || images > JxrContainer::kMaxImages) return false;
    const uint32_t width = container->getImageWidth(0), height = container->getImageHeight(0);
    const uint32_t offset = container->getImageOffset(0);
    uint32_t byteCount = container->getImageByteCount(0);
    if (container->getPixelFormatIndex(0) != pixelFormat || container->getError() != 0) return false;
    if (width == 0 || height == 0 || width >= 65536 || height >= 65536) return false;
    if (width > columns || height > rows) return false;
    if (offset >= length) return false;
    byteCount = uint32_t(std::min<uint64_t>(byteCount, length - offset));

    ZqtCodestream image;
    image.bytes = bytes + offset;
    image.size = byteCount;
    image.pixelFormat = pixelFormat;
    image.width = width, image.height = height;
    image.alphaOffset = container->getAlphaOffset(0);
    image.imageBands = container->getImageBandPresence(0);
    image.alphaBands = container->getAlphaBandPresence(0);
    target.imageWidth = width;
    target.imageHeight = height;

    if (m_workers) {
        SubImageTiles tiles;
        // Twiddled blocks are one block per pixel of a half only for power-of-two
        // halves of an even image.
        const bool blocksOneToOne =
            !target.twiddled || (isPowerOfTwo(width) && height % 2 == 0 && isPowerOfTwo(height / 2));
        if (probeSubImageTiles(image, tiles) && tiles.tiled && tiles.rowsStandAlone && blocksOneToOne &&
            tiles.rows <= kMaxTileRowsInParallel && uint64_t(tiles.columns) * tiles.rows >= 2 &&
            tileRowBatchLimit(m_formatByte & 0x7F, tiles.rows) >= 2 &&
            m_workers->acquireThreads(kMaxTileRowWorkers, nullptr, true) >= 1)
            return decodeByTileRows(image, tiles, target);
    }
    return decodeCodestream(image, target, -1);
}

}  // namespace stage3d
