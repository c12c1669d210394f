/*
 * Decodes image tags into bitmap buffers, at once or as a background job, and builds the smaller
 * mip levels. A decode passes a BuildBitsContext through three stages: prepare parses the tag and
 * picks a decoder, decodeByKind writes the pixels, and finish applies requests that were put off
 * meanwhile and enters the bitmap in the cache. decodeSync runs all three in a row;
 * BitmapDecodeJob leaves only the middle one to its run. The bitmap's decodeQueued flag, guarded
 * by its lock and announced through decodeDone, makes decodeSync wait for a job instead of
 * decoding beside it.
 */
#include "render/bitmaps/ImageDecoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/containers/SharedDataBuffer.h"
#include "base/memory/CriticalSection.h"
#include "base/memory/HeapEntryFrame.h"
#include "codecs/ImageCodecs.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/BitmapCacheItems.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/raster/PixelTables.h"
#include "stage3d/zqt/JxrBitmapDecoder.h"

namespace render {

namespace {

using Zunder::CriticalSectionLocker;
using Zunder::PlatformCondition;
using Zunder::SharedDataBuffer;

// The tag header's length field is at most this; a longer tag is not read.
constexpr uint32_t kMaxTagLength = 0x1FFFFFFF;

// The defining tag's bytes, bounded by what its source holds.
bool tagBytesOf(const SBitmapCore& bitmap, const uint8_t*& tag, int32_t& length) {
    const SharedDataBuffer* source = bitmap.sourceData;
    // Without a shared buffer the pointer and length are taken as they stand; there is nothing to
    // check them against.
    if (!source) {
        tag = bitmap.sourceTag;
        length = bitmap.sourceLength;
        return tag != nullptr && length > 0;
    }
    const int32_t offset = bitmap.sourceOffset;
    if (!source->data || offset < 0) return false;
    int64_t available = bitmap.sourceLength;
    // The two marker lengths say nothing about the buffer's real size, so only the tag's own
    // length bounds the read then. Otherwise a 1000-byte buffer with offset 900 and a 200-byte tag
    // yields 100 bytes.
    if (source->length != SharedDataBuffer::kUnboundedLength &&
        source->length != SharedDataBuffer::kUnknownLength)
        available = std::min<int64_t>(available, int64_t(source->length) - offset);
    if (available <= 0) return false;
    tag = source->data + offset;
    length = int32_t(available);
    return true;
}

// Inflates into `out` until it is full, the stream ends or the input runs out (both
// counted as the end). False on any other zlib error.
bool inflateInto(z_stream& stream, uint8_t* out, uint32_t size, bool& ended) {
    // The stream keeps its position between calls, so calling this once per row yields successive
    // rows of one zlib stream.
    stream.next_out = out;
    stream.avail_out = size;
    while (stream.avail_out > 0 && !ended) {
        const int result = inflate(&stream, Z_NO_FLUSH);
        // The whole input was handed over when the stream was set up, so running dry means the
        // data is cut short. What was inflated up to there is kept.
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && stream.avail_in == 0)) {
            ended = true;
        } else if (result != Z_OK) {
            return false;
        }
    }
    // Pads the unfilled tail with zeros. Once ended is set the loop above is skipped, so later
    // calls yield all zeros. avail_out keeps its value, which lets a caller see how much was
    // short.
    std::memset(stream.next_out, 0, stream.avail_out);
    return true;
}

// Owns a zlib stream over what is left of a reader. The reader's position does not move, and its
// data must stay valid while the stream is used.
struct Inflater {
    explicit Inflater(const TagReader& reader) {
        // zlib declares its input pointer non-const by default but does not write through it.
        stream.next_in = const_cast<Bytef*>(reader.data + reader.pos);
        stream.avail_in = uInt(reader.remaining());
        ready = inflateInit(&stream) == Z_OK;
    }
    ~Inflater() {
        // inflateEnd is valid only for a stream whose inflateInit succeeded.
        if (ready) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
    bool ready = false;
    bool ended = false;
};

// Keeps a refusal by the size limit apart from plain bad data, since finish signals the host only
// for the former.
void markFailed(BuildBitsContext& context, codecs::DecodeStatus status) {
    context.failed = 1;
    if (status == codecs::DecodeStatus::kLimitHit) context.limitHit = 1;
}

void failWithLimit(BuildBitsContext& context) {
    context.limitHit = 1;
    context.failed = 1;
}

// The owner's size limit as the codecs ask for it.
struct HostSizeLimit final : codecs::ImageSizeLimit {
    explicit HostSizeLimit(BitmapDecodeHost& owner) : host(owner) {}
    bool isSizeAllowed(int32_t width, int32_t height) override {
        return host.isBitmapSizeAllowed(width, height);
    }
    BitmapDecodeHost& host;
};

// A GIF's indices go into the bitmap as 8-bit palette pixels, allocated once the
// decoder knows its palette and only at a size the owner allows.
struct BitmapGifTarget final : codecs::GifTarget {
    BitmapGifTarget(SBitmapCore& target, BitmapDecodeHost& owner) : bitmap(target), host(owner) {}
    uint8_t* allocateIndexed(int32_t width, int32_t height, const uint32_t* paletteWithCount, bool hasAlpha,
                             int32_t& rowBytes) override {
        if (!host.isBitmapSizeAllowed(width, height)) {
            refused = true;
            return nullptr;
        }
        if (!bitmap.allocBits(SBitmapCore::kIndexed8, width, height, paletteWithCount, false, false)) {
            bitmap.releaseBits(false);
            // A failed allocation counts as a refusal too, so decodeCodec reports both as a limit
            // hit.
            refused = true;
            return nullptr;
        }
        bitmap.transparent = hasAlpha;
        rowBytes = bitmap.rowBytes.get();
        return bitmap.bits.get();
    }
    SBitmapCore& bitmap;
    BitmapDecodeHost& host;
    bool refused = false;
};

// A source pixel as a premultiplied word, for the formats half-size levels read.
bool readWord(const SBitmapCore& bitmap, const uint8_t* pixels, int32_t x, int32_t y, uint32_t& word) {
    const uint8_t* row = pixels + int64_t(y) * bitmap.rowBytes.get();
    switch (bitmap.format.get()) {
        case SBitmapCore::kIndexed8:
            // Entry 0 of a palette holds the colour count, so the colour of index i is entry 1 +
            // i.
            word = bitmap.palette ? bitmap.palette[1 + row[x]] : 0;
            return true;
        case SBitmapCore::kRGB555: {
            // The copy avoids reading a 16-bit value through a byte pointer that might not be
            // aligned for it.
            uint16_t p;
            std::memcpy(&p, row + 2 * x, 2);
            word = 0xFF000000u | uint32_t(Expand5[(p >> 10) & 31]) << 16 |
                   uint32_t(Expand5[(p >> 5) & 31]) << 8 | Expand5[p & 31];
            return true;
        }
        case SBitmapCore::kARGB32:
            std::memcpy(&word, row + 4 * x, 4);
            return true;
        // The caller stops building the level when it meets a format without a case here.
        default:
            return false;
    }
}

// Each output word is the lane-wise average (truncated) of its 2x2 block.
uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes 255, 255, 255 and 0 add up to 765 and give 191. Each lane is summed apart, so no
        // carry reaches its neighbour.
        const uint32_t sum =
            (a >> shift & 255) + (b >> shift & 255) + (c >> shift & 255) + (d >> shift & 255);
        out |= (sum / 4) << shift;
    }
    return out;
}

}  // namespace

// The overrun flag sticks: after the first short read each later one yields 0 and leaves pos
// alone. A caller can therefore read several fields and test overrun once.
bool TagReader::has(int32_t count) {
    if (overrun || remaining() < count) {
        overrun = 1;
        return false;
    }
    return true;
}

uint8_t TagReader::byte() {
    return has(1) ? data[pos++] : 0;
}

uint16_t TagReader::word() {
    if (!has(2)) return 0;
    const uint16_t value = uint16_t(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return value;
}

uint32_t TagReader::dword() {
    if (!has(4)) return 0;
    // The top byte is widened to unsigned before its shift, because a byte of 128 or more moved up
    // by 24 does not fit a signed int.
    const uint32_t value =
        uint32_t(data[pos]) | data[pos + 1] << 8 | data[pos + 2] << 16 | uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return value;
}

void ImageTagDecoder::decodeSync(SBitmapCore& bitmap, bool headerOnly) {
    // The lock count is read only once no job can be writing the bitmap.
    uint32_t lockCount = 0;
    {
        CriticalSectionLocker locker(&bitmap.lock);
        // A job already has this bitmap. Its result is awaited and nothing is decoded here, so the
        // bitmap may still lack pixels if the job failed or was cancelled.
        if (bitmap.decodeQueued) {
            while (bitmap.decodeQueued) bitmap.decodeDone.wait(&bitmap.lock, PlatformCondition::kWaitForever);
            return;
        }
        lockCount = bitmap.lockCount;
    }
    BuildBitsContext context;
    context.bitmap = &bitmap;
    context.host = &m_host;
    prepare(context, headerOnly);
    decodeByKind(context);
    finish(context);
    // The stages above may release, allocate and lock the bitmap; putting the saved count back
    // keeps the locks its users already held.
    bitmap.lockCount = lockCount;
}

// Fills the context before any decoding. When the bitmap already has pixels the tag is not read,
// so no decoder is chosen and the later stages leave those pixels as they are.
void ImageTagDecoder::prepare(BuildBitsContext& context, bool headerOnly) {
    SBitmapCore& bitmap = *context.bitmap;
    context.headerOnly = headerOnly;
    { CriticalSectionLocker barrier(&bitmap.lock); }
    // The cache item is made on the first request, even one for the header alone. Later header
    // requests do not touch the cache entry.
    if (!bitmap.cacheItem) {
        bitmap.cacheItem = new ImageCacheItem(m_host.bitmapCache(), this, &bitmap);
    } else if (!headerOnly && bitmap.cacheItem->cache) {
        bitmap.cacheItem->cache->touch(bitmap.cacheItem);
    }
    if (bitmap.bits.get()) return;
    bitmap.releaseBits(false);
    readTag(context);
}

void ImageTagDecoder::readTag(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    const uint8_t* tag = nullptr;
    int32_t length = 0;
    if (!tagBytesOf(bitmap, tag, length)) {
        failWithLimit(context);
        return;
    }
    TagReader& parser = context.parser;
    parser = {tag, 0, length, 0};
    const uint16_t codeAndLength = parser.word();
    // The low 6 bits are the length and the rest is the tag code: 0x057F gives code 21 and length
    // 63. A length of 63 means that the real one follows in 32 bits.
    uint32_t tagLength = codeAndLength & 0x3F;
    if (tagLength == 0x3F) tagLength = parser.dword();
    if (parser.overrun || tagLength > kMaxTagLength) {
        failWithLimit(context);
        return;
    }
    context.tagCode = codeAndLength >> 6;
    // A tag that claims more than its source holds is cut to it: at pos 6, a claimed 500 bytes in
    // a 300-byte source end at 300.
    parser.end = int32_t(std::min<int64_t>(int64_t(parser.pos) + tagLength, length));
    parser.word();  // the character id
    switch (context.tagCode) {
        case kDefineBits:
            // The encoding tables of this tag are kept outside it. Without them no decoder is set,
            // and the tag gives no pixels and no failure.
            if (m_host.jpegTables(context.tables, context.tablesLength)) {
                context.kind = DecoderKind::kJpeg;
                bitmap.usesSharedJpegTables = 1;
            }
            context.tagEnd = parser.end;
            context.imageLength = uint32_t(parser.remaining());
            return;
        case kDefineBitsLossless:
        case kDefineBitsLossless2:
            context.tagEnd = parser.end;
            context.kind = DecoderKind::kLossless;
            return;
        case kDefineBitsJpeg2:
        case kDefineBitsJpeg3:
        case kDefineBitsJpeg4: {
            // Saved before parser.end is narrowed to the image, because an alpha plane may sit
            // between the image's end and the tag's.
            context.tagEnd = parser.end;
            // The first of these three tags has no length field: its image runs to the end of the
            // tag.
            if (context.tagCode != kDefineBitsJpeg2) {
                const uint32_t imageLength = parser.dword();
                // Lengths and positions are signed 32-bit further on, so a length with the top bit
                // set is refused here.
                if (imageLength & 0x80000000u) {
                    failWithLimit(context);
                    return;
                }
                // The image starts after the deblocking parameter of tag 90.
                if (context.tagCode == kDefineBitsJpeg4) context.deblocking = parser.word();
                parser.end = int32_t(std::min<int64_t>(int64_t(parser.pos) + imageLength, parser.end));
            }
            context.imageLength = uint32_t(parser.remaining());
            // The image's leading bytes choose the decoder, not the tag code, so a tag named for
            // JPEG may hold another format. The casts here and in decodeCodec need DecoderKind and
            // ImageKind to share their numbers.
            context.kind =
                DecoderKind(uint32_t(codecs::imageKindOf(parser.data + parser.pos, context.imageLength)));
            return;
        }
        default:
            return;
    }
}

void ImageTagDecoder::decodeByKind(BuildBitsContext& context) {
    // A failure found while parsing is carried through untouched; finish deals with it.
    if (context.failed) return;
    switch (context.kind) {
        case DecoderKind::kNone:
            return;
        case DecoderKind::kLossless:
            decodeLossless(context);
            return;
        case DecoderKind::kJpegXr:
            decodeJpegXr(context);
            return;
        default:
            decodeCodec(context);
            return;
    }
}

void ImageTagDecoder::decodeCodec(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    TagReader& parser = context.parser;
    const auto kind = codecs::ImageKind(uint32_t(context.kind));
    codecs::ImageSource source;
    source.data = parser.data + parser.pos;
    source.length = context.imageLength;
    source.tables = context.tables;
    source.tablesLength = context.tablesLength;
    source.deblocking = context.deblocking;
    HostSizeLimit limit(m_host);
    source.limit = &limit;
    codecs::ImageHeader header;
    // The header comes first because its size must pass the owner's limit before memory is
    // allocated for the pixels.
    codecs::DecodeStatus status = codecs::readImageHeader(kind, source, header);
    if (status != codecs::DecodeStatus::kDone) {
        markFailed(context, status);
        return;
    }
    // Tag 35 is taken to carry an alpha plane whenever its image is a JPEG, tag 90 only if bytes
    // remain: with pos 20, a 300-byte image and tagEnd 400, the last 80 bytes are alpha.
    const bool alphaFollows =
        kind == codecs::ImageKind::kJpeg &&
        (context.tagCode == kDefineBitsJpeg3 ||
         (context.tagCode == kDefineBitsJpeg4 && int64_t(parser.pos) + context.imageLength < context.tagEnd));
    // Gives the bitmap its format and size without allocating a buffer, so bits stays null.
    if (context.headerOnly) {
        bitmap.setFormat(kind == codecs::ImageKind::kGif ? SBitmapCore::kIndexed8 : SBitmapCore::kARGB32);
        bitmap.width = header.width;
        bitmap.height = header.height;
        bitmap.transparent = kind == codecs::ImageKind::kGif || header.alpha || alphaFollows;
        // Whether a GIF has transparency is settled only when its palette is decoded, so the value
        // set above is provisional and BitmapGifTarget replaces it.
        bitmap.transparencyAfterDecode = kind == codecs::ImageKind::kGif;
        return;
    }
    if (kind == codecs::ImageKind::kGif) {
        BitmapGifTarget target(bitmap, m_host);
        // There is no allocation here: the decoder calls back into the target for the buffer once
        // it has the palette.
        status = codecs::decodeIndexedImage(source, target);
        if (status != codecs::DecodeStatus::kDone) {
            // Drops a partly decoded image so that a non-null bits stands for a finished one.
            bitmap.releaseBits(false);
            if (target.refused) status = codecs::DecodeStatus::kLimitHit;
            markFailed(context, status);
            return;
        }
        parser.pos += int32_t(context.imageLength);
        return;
    }
    if (!m_host.isBitmapSizeAllowed(header.width, header.height) ||
        !bitmap.allocBits(SBitmapCore::kARGB32, header.width, header.height, nullptr, false, false)) {
        failWithLimit(context);
        return;
    }
    status = codecs::decodeImage(kind, source, header, bitmap.bits.get(), bitmap.rowBytes.get());
    if (status != codecs::DecodeStatus::kDone) {
        bitmap.releaseBits(false);
        markFailed(context, status);
        return;
    }
    bitmap.transparent = header.alpha;
    // mergeJpegAlpha inflates from parser.pos, so the position must pass the image first.
    parser.pos += int32_t(context.imageLength);
    if (alphaFollows) mergeJpegAlpha(context);
}

// The header alone asks nothing of the size limit (the full decode does, before it
// allocates); a refused size is reported as the player's limit.
void ImageTagDecoder::decodeJpegXr(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    TagReader& parser = context.parser;
    HostSizeLimit limit(m_host);
    stage3d::JxrBitmapDecoder decoder(parser.data + parser.pos, context.imageLength,
                                      context.headerOnly ? nullptr : &limit);
    // decode runs only after a good header and is left out for a header request, which needs just
    // the size and alpha facts.
    const bool decoded = decoder.readHeader() && (context.headerOnly || decoder.decode(bitmap));
    if (!decoded) {
        if (decoder.limitHit())
            failWithLimit(context);
        else
            markFailed(context, codecs::DecodeStatus::kFailed);
        return;
    }
    if (context.headerOnly) {
        bitmap.setFormat(SBitmapCore::kARGB32);
        bitmap.width = decoder.width();
        bitmap.height = decoder.height();
        bitmap.transparent = decoder.hasAlpha();
        bitmap.transparencyAfterDecode = decoder.transparencyAfterDecode();
        return;
    }
    parser.pos += int32_t(context.imageLength);
}

// The alpha plane follows the JPEG data as one zlib stream of width bytes per row. A
// colour byte above its pixel's alpha is lowered to it, so the pixels stay
// premultiplied. Rows the stream does not reach get alpha 0; a broken stream keeps the
// rows merged so far.
void ImageTagDecoder::mergeJpegAlpha(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    // readTag had narrowed the end to the image; without widening it again the inflater would get
    // no input.
    context.parser.end = context.tagEnd;
    Inflater inflater(context.parser);
    if (!inflater.ready) return;
    const int32_t width = bitmap.width.get(), height = bitmap.height.get(), stride = bitmap.rowBytes.get();
    std::vector<uint8_t> alphaRow(static_cast<size_t>(width));
    bitmap.lockBits(true);
    uint8_t* pixels = bitmap.lockedBits.get();
    for (int32_t y = 0; pixels && y < height; ++y) {
        if (!inflateInto(inflater.stream, alphaRow.data(), uint32_t(width), inflater.ended)) break;
        uint8_t* pixel = pixels + int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, pixel += 4) {
            const uint8_t alpha = alphaRow[size_t(x)];
            // With alpha 128, a colour byte of 200 becomes 128 and one of 100 stays.
            for (int c = 0; c < 3; ++c) pixel[c] = std::min(pixel[c], alpha);
            pixel[3] = alpha;
        }
    }
    bitmap.unlockBits();
    bitmap.transparent = 1;
}

// After the id: the format byte, width and height, for the indexed formats the colour
// count less one, then one zlib stream of the colour table and the rows. Rows are
// stored with the bitmap's own row padding; 32-bit words and 16-bit pixels big-endian.
void ImageTagDecoder::decodeLossless(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    TagReader& parser = context.parser;
    const bool withAlpha = context.tagCode == kDefineBitsLossless2;
    const int32_t format = parser.byte();
    const int32_t width = parser.word(), height = parser.word();
    // A stored 255 stands for 256 colours, the most the table below can hold. The direct-colour
    // formats have no such byte.
    const uint32_t colours = format <= SBitmapCore::kIndexed8 ? uint32_t(parser.byte()) + 1 : 0;
    // Format 6 has no buffer of its own, so a tag cannot give its pixels.
    if (parser.overrun || format >= SBitmapCore::kExternal) {
        context.failed = 1;
        return;
    }
    if (context.headerOnly) {
        bitmap.setFormat(format);
        bitmap.width = width;
        bitmap.height = height;
        bitmap.transparent = withAlpha;
        return;
    }
    if (width == 0 || height == 0) {
        context.failed = 1;
        return;
    }
    if (!m_host.isBitmapSizeAllowed(width, height)) {
        failWithLimit(context);
        return;
    }
    Inflater inflater(parser);
    if (!inflater.ready) {
        context.failed = 1;
        return;
    }
    // Entry 0 carries the colour count, the layout that readWord relies on when it looks a colour
    // up.
    uint32_t table[1 + 256] = {colours};
    if (colours > 0) {
        const uint32_t entryBytes = withAlpha ? 4 : 3;
        uint8_t raw[256 * 4];
        // A short colour table is an error, although short row data is not. inflateInto pads and
        // reports success in both cases, so avail_out has to be tested as well.
        if (!inflateInto(inflater.stream, raw, colours * entryBytes, inflater.ended) ||
            inflater.stream.avail_out) {
            context.failed = 1;
            return;
        }
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* entry = raw + i * entryBytes;
            const uint32_t alpha = withAlpha ? entry[3] : 255;
            // Three-byte entries have no alpha and become opaque; 10, 20, 30 gives 0xFF0A141E.
            table[1 + i] = alpha << 24 | uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2];
        }
    }
    if (!bitmap.allocBits(format, width, height, colours ? table : nullptr, false, false)) {
        failWithLimit(context);
        return;
    }
    bitmap.transparent = withAlpha;
    bitmap.lockBits(true);
    uint8_t* pixels = bitmap.lockedBits.get();
    const int32_t stride = bitmap.rowBytes.get();
    for (int32_t y = 0; pixels && y < height && !inflater.ended; ++y) {
        uint8_t* row = pixels + int64_t(y) * stride;
        // A whole stride is inflated, padding included, so that the next row starts in step with
        // the stream. The row in which the data ends is zero-filled and still converted.
        if (!inflateInto(inflater.stream, row, uint32_t(stride), inflater.ended)) {
            context.failed = 1;
            // Leaves the loop instead of returning, so that unlockBits still runs.
            break;
        }
        if (format == SBitmapCore::kARGB32) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* word = row + 4 * x;
                // The two swaps reverse the bytes A, R, G, B into B, G, R, A, which is the
                // little-endian form of the 0xAARRGGBB word.
                std::swap(word[0], word[3]);
                std::swap(word[1], word[2]);
                // Without alpha the first byte of each pixel is reserved: the pixel is opaque.
                if (!withAlpha) word[3] = 255;
            }
        } else if (format == SBitmapCore::kRGB555) {
            for (int32_t x = 0; x < width; ++x) std::swap(row[2 * x], row[2 * x + 1]);
        }
    }
    bitmap.unlockBits();
}

// Must follow each decode, failed ones too, because invalidations and releases requested meanwhile
// are only noted in the bitmap's pending flags.
void ImageTagDecoder::finish(BuildBitsContext& context) {
    SBitmapCore& bitmap = *context.bitmap;
    {
        CriticalSectionLocker locker(&bitmap.lock);
        if (bitmap.invalidatePending) {
            bitmap.invalidatePending = 0;
            // The smaller levels derive from this bitmap's pixels, so their textures are
            // invalidated along with its own.
            for (SBitmapCore* level = &bitmap; level; level = level->mipChild)
                level->invalidateTexture(level->gpuRenderInterface, 0);
        }
        if (bitmap.releasePending) {
            const bool deleteMips = bitmap.releasePendingDeleteMips;
            bitmap.releasePending = bitmap.releasePendingDeleteMips = 0;
            bitmap.releaseBits(deleteMips);
        }
    }
    if (context.limitHit) m_host.signalResourceLimitHit();
    // A header request, a failure or the release just above leaves nothing to account for, so the
    // item stays out of the cache.
    if (!context.failed && bitmap.bits.get() && bitmap.cacheItem) bitmap.cacheItem->addToCache();
}

BitmapDecodeJob* ImageTagDecoder::startBackgroundDecode(SBitmapCore& bitmap,
                                                        std::function<void(SBitmapCore&)> ready,
                                                        std::function<void()> gone) {
    {
        CriticalSectionLocker locker(&bitmap.lock);
        // With a job already queued the caller gets null, and neither of its callbacks is called.
        if (bitmap.decodeQueued) return nullptr;
        // From here decodeSync waits on this bitmap, so the returned job must be run or cancelled,
        // or the waiters would stay blocked.
        bitmap.decodeQueued = 1;
    }
    auto* job = new BitmapDecodeJob(*this, bitmap, std::move(ready), std::move(gone));
    prepare(job->m_context, false);
    return job;
}

// The corners are in the level's own pixels and inclusive: 2, 3, 5, 5 rebuilds 4 x 3 pixels.
void ImageTagDecoder::rebuildMipRect(SBitmapCore& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t rect[4] = {x0, y0, x1, y1};
    buildMipLevel(level, rect);
}

// Each level pixel averages its block of the nearest larger level that has pixels,
// one 2x2 halving per level between, each halving truncating as a level of its own
// would.
void ImageTagDecoder::buildMipLevel(SBitmapCore& level, const int32_t* rect) {
    const int32_t width = level.width.get(), height = level.height.get();
    int32_t x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (rect) {
        x0 = std::max(rect[0], 0);
        y0 = std::max(rect[1], 0);
        // Widened before adding 1, so the largest 32-bit coordinate does not wrap.
        x1 = std::min<int64_t>(width, int64_t(rect[2]) + 1);
        y1 = std::min<int64_t>(height, int64_t(rect[3]) + 1);
    }
    if (x0 >= x1 || y0 >= y1 || !level.mipParent) {
        if (level.cacheItem) level.cacheItem->addToCache();
        return;
    }
    SBitmapCore* source = level.mipParent;
    int32_t steps = 1;
    // Counts the halvings on the way up: a quarter-size level whose half-size parent has no pixels
    // ends at the top with steps 2 and a factor of 4.
    while (!source->bits.get() && source->mipParent) {
        source = source->mipParent;
        ++steps;
    }
    // Without the top's pixels, a JPEG level is decoded at its own scale; a level 16 or
    // more times smaller is built from the one 8 times smaller.
    if (!source->bits.get()) {
        if (steps >= 4) {
            SBitmapCore* eighth = source->mipChild ? source->mipChild->mipChild : nullptr;
            eighth = eighth ? eighth->mipChild : nullptr;
            if (eighth) {
                // Goes one level deep at most: the levels above this one were just found empty, so
                // the inner call counts 3 steps and tries decodeScaled.
                buildMipLevel(*eighth, nullptr);
                if (eighth->bits.get()) {
                    source = eighth;
                    // A level at 1/32 had 5 steps from the top and has 2 left from the eighth-size
                    // one.
                    steps -= 3;
                }
            }
        } else if (decodeScaled(level, *source, 1 << steps)) {
            if (level.cacheItem) level.cacheItem->addToCache();
            return;
        }
    }
    source->lockBits(false);
    const uint8_t* sourcePixels = source->lockedBits.get();
    if (!sourcePixels) {
        source->unlockBits();
        return;
    }
    if (!level.bits.get()) {
        // The count is kept across the allocation, and a holder of an existing lock is then
        // pointed at the new buffer.
        const uint32_t lockCount = level.lockCount;
        const bool allocated = level.allocBits(SBitmapCore::kARGB32, width, height, nullptr, true, false);
        level.lockCount = lockCount;
        if (!allocated) {
            source->unlockBits();
            return;
        }
        if (lockCount > 0) level.lockedBits = level.bits.get();
        level.transparent = source->transparent;
    }
    const int32_t factor = 1 << steps;
    const int32_t blockWidth = (x1 - x0) * factor;
    const int32_t sourceWidth = source->width.get(), sourceHeight = source->height.get();
    // Holds the source pixels behind one output row: 10 pixels at factor 4 need 40 x 4 words.
    std::vector<uint32_t> scratch(size_t(blockWidth) * size_t(factor));
    uint8_t* levelPixels = level.bits.get();
    bool readable = true;
    for (int32_t y = y0; y < y1 && readable; ++y) {
        for (int32_t sy = 0; sy < factor && readable; ++sy) {
            const int32_t row = std::min(y * factor + sy, sourceHeight - 1);
            for (int32_t sx = 0; sx < blockWidth && readable; ++sx) {
                // Repeats the last column when a block crosses the edge: in a 5-wide source at
                // factor 2, level pixel 2 reads columns 4 and 5, and the latter becomes 4.
                const int32_t column = std::min(x0 * factor + sx, sourceWidth - 1);
                readable =
                    readWord(*source, sourcePixels, column, row, scratch[size_t(sy) * blockWidth + sx]);
            }
        }
        if (!readable) break;
        int32_t w = blockWidth, h = factor;
        // Halves the block in place, 40 x 4 to 20 x 2 to 10 x 1. Each result lands at or before
        // the pixels it came from, so no unread input is overwritten. The row step stays
        // blockWidth throughout.
        while (h > 1) {
            for (int32_t oy = 0; oy < h / 2; ++oy) {
                for (int32_t ox = 0; ox < w / 2; ++ox) {
                    const uint32_t* top = &scratch[size_t(2 * oy) * blockWidth + 2 * ox];
                    const uint32_t* bottom = top + blockWidth;
                    scratch[size_t(oy) * blockWidth + ox] = average4(top[0], top[1], bottom[0], bottom[1]);
                }
            }
            w /= 2;
            h /= 2;
        }
        std::memcpy(levelPixels + int64_t(y) * level.rowBytes.get() + 4 * x0, scratch.data(),
                    size_t(x1 - x0) * 4);
    }
    source->unlockBits();
    if (level.cacheItem) level.cacheItem->addToCache();
}

// The JPEG data of tags 21, 35 and 90 decoded at 1/factor straight into the level;
// an alpha plane is inflated factor rows at a time and each pixel takes the average of
// its factor x factor block, its colours clamped to it.
bool ImageTagDecoder::decodeScaled(SBitmapCore& level, SBitmapCore& top, int32_t factor) {
    if (factor != 2 && factor != 4 && factor != 8) return false;
    BuildBitsContext context;
    context.bitmap = &top;
    context.host = &m_host;
    readTag(context);
    // A tag that depends on the shared tables is turned down, because they are not passed to the
    // codec here.
    if (context.failed || context.kind != DecoderKind::kJpeg || context.tagCode == kDefineBits) return false;
    TagReader& parser = context.parser;
    codecs::ImageSource source;
    source.data = parser.data + parser.pos;
    source.length = context.imageLength;
    source.deblocking = context.deblocking;
    source.reduction = factor;
    HostSizeLimit limit(m_host);
    source.limit = &limit;
    codecs::ImageHeader header;
    const int32_t width = level.width.get(), height = level.height.get();
    // With a reduction set, the header's size is compared with the level's own. It must match
    // exactly, since the codec writes straight into the level's buffer.
    if (codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header) != codecs::DecodeStatus::kDone ||
        header.width != width || header.height != height || !m_host.isBitmapSizeAllowed(width, height))
        return false;
    const uint32_t lockCount = level.lockCount;
    const bool allocated = level.allocBits(SBitmapCore::kARGB32, width, height, nullptr, true, false);
    level.lockCount = lockCount;
    if (!allocated || codecs::decodeImage(codecs::ImageKind::kJpeg, source, header, level.bits.get(),
                                          level.rowBytes.get()) != codecs::DecodeStatus::kDone) {
        // Leaves the level without pixels, so buildMipLevel allocates afresh when it falls back to
        // averaging.
        level.releaseBits(false);
        return false;
    }
    if (lockCount > 0) level.lockedBits = level.bits.get();
    parser.pos += int32_t(context.imageLength);
    const bool alphaFollows = context.tagCode == kDefineBitsJpeg3 ||
                              (context.tagCode == kDefineBitsJpeg4 && parser.pos < context.tagEnd);
    level.transparent = alphaFollows;
    if (!alphaFollows) return true;
    parser.end = context.tagEnd;
    Inflater inflater(parser);
    if (!inflater.ready) return true;
    const int32_t topWidth = top.width.get(), stride = level.rowBytes.get();
    // Alpha rows have the top's full width. This keeps x * factor + dx inside a row: 13 pixels at
    // factor 8 would need 104 columns, more than a 100-wide row has.
    if (int64_t(topWidth) < int64_t(width) * factor) return true;
    std::vector<uint8_t> rows(size_t(topWidth) * size_t(factor));
    for (int32_t y = 0; y < height; ++y) {
        if (!inflateInto(inflater.stream, rows.data(), uint32_t(rows.size()), inflater.ended)) break;
        uint8_t* pixel = level.bits.get() + int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, pixel += 4) {
            uint32_t sum = 0;
            for (int32_t dy = 0; dy < factor; ++dy)
                for (int32_t dx = 0; dx < factor; ++dx)
                    sum += rows[size_t(dy) * topWidth + size_t(x * factor + dx)];
            // At factor 2, alphas 255, 255, 0 and 0 add up to 510 and give 127.
            const uint8_t alpha = uint8_t(sum / uint32_t(factor * factor));
            for (int c = 0; c < 3; ++c) pixel[c] = std::min(pixel[c], alpha);
            pixel[3] = alpha;
        }
    }
    return true;
}

// Keeps plain references to the decoder and the bitmap, so both must outlive the job.
BitmapDecodeJob::BitmapDecodeJob(ImageTagDecoder& decoder, SBitmapCore& bitmap,
                                 std::function<void(SBitmapCore&)> ready, std::function<void()> gone)
    : m_decoder(decoder), m_ready(std::move(ready)), m_gone(std::move(gone)), m_bitmap(&bitmap) {
    m_context.bitmap = &bitmap;
    m_context.host = &decoder.m_host;
    m_runLock.initMutex();
}

BitmapDecodeJob::~BitmapDecodeJob() {
    m_runLock.destroyMutex();
    // Still set here when the job neither completed nor was abandoned, which includes a job that
    // was only cancelled.
    if (std::function<void()> gone = std::move(m_gone)) gone();
}

void BitmapDecodeJob::run(Zunder::AsyncJobContext&) {
    runDecode();
}

void BitmapDecodeJob::runDecode() {
    // Held for the whole decode, so cancel cannot get past its own locking of m_runLock while
    // pixels are being written.
    CriticalSectionLocker running(&m_runLock);
    if (m_cancelled) return;
    {
        CriticalSectionLocker locker(&m_bitmap->lock);
        // Tells cancel that unwind clears the queue flag for this job.
        m_runBegan = 1;
        m_bitmap->decodeRunning = 1;
    }
    Zunder::HeapEntryFrame* frame = Zunder::HeapEntryFrame::current();
    // Registers the job for the time of the decode, so that an abort can still reach unwind.
    // Otherwise decodeQueued would stay set and decodeSync would wait without end.
    if (frame) frame->addAbortUnwindObject(this);
    m_decoder.decodeByKind(m_context);
    if (frame) frame->removeAbortUnwindObject(this);
    unwind();
}

void BitmapDecodeJob::unwind() {
    CriticalSectionLocker locker(&m_bitmap->lock);
    m_bitmap->decodeQueued = 0;
    m_bitmap->decodeRunning = 0;
    // Wakes all waiters, since several threads may be in decodeSync and cancel at once.
    m_bitmap->decodeDone.broadcast();
}

// `ready` is told instead of `gone`.
void BitmapDecodeJob::complete(Zunder::NetworkASyncPlayer*) {
    if (m_cancelled) return;
    // Runs before the callback, so ready sees the bitmap with any put-off release or invalidation
    // already applied.
    m_decoder.finish(m_context);
    m_gone = nullptr;
    // Moving the callback into a local keeps it alive during the call, even if it destroys this
    // job.
    if (const std::function<void(SBitmapCore&)> ready = std::move(m_ready)) ready(*m_bitmap);
}

void BitmapDecodeJob::cancel() {
    {
        // Takes m_runLock before the bitmap's lock, the same order as runDecode; the reverse could
        // deadlock the two.
        CriticalSectionLocker running(&m_runLock);
        if (m_cancelled) return;
        m_cancelled = 1;
        CriticalSectionLocker locker(&m_bitmap->lock);
        while (m_bitmap->decodeRunning)
            m_bitmap->decodeDone.wait(&m_bitmap->lock, PlatformCondition::kWaitForever);
        // A job that never began has no unwind to clear its flag, so the waiters are released
        // here.
        if (!m_runBegan) {
            m_bitmap->decodeQueued = 0;
            m_bitmap->decodeDone.broadcast();
        }
    }
    // Called after both locks are dropped, as finish takes the bitmap's lock itself. Requests put
    // off while the job was pending are carried out now.
    m_decoder.finish(m_context);
}

void BitmapDecodeJob::abandon() {
    // Cleared before cancelling, so the destructor has nothing to call. This also holds for a job
    // that was already cancelled, where cancel returns at once.
    m_ready = nullptr;
    m_gone = nullptr;
    cancel();
}

}  // namespace render
