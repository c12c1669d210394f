#pragma once
// The pixels of bitmaps whose source is a movie's image tag: the tag is read again, its
// codec chosen, the alpha of JPEG images merged and lossless bitmaps inflated, on
// demand (decodeSync) or on the player's job thread (BitmapDecodeJob); and the
// half-size levels built from the larger ones, or for a JPEG tag whose larger levels
// have no pixels, decoded at the level's own scale.
//
// A decode never allocates before its size is allowed: `BitmapDecodeHost::
// isBitmapSizeAllowed` bounds every pixel buffer, so a header that asks for more ends
// the decode with `limitHit` and `failed`. Reads stay inside the tag (`TagReader`),
// and an inflated stream fills at most the rows of the bitmap. A failed decode leaves
// the bitmap without pixels, or with the rows done so far, and out of the cache; a
// later access tries again.
//
// While a background decode is queued (`decodeQueued`), the main thread reads no
// pixels of its bitmap without first waiting on `decodeDone`; the job's `run` and its
// `cancel` exclude each other through the bitmap's lock, so `cancel` never returns
// while `run` can still touch the bitmap.

#include <cstdint>
#include <functional>

#include "base/jobs/AsyncJob.h"
#include "base/memory/AbortUnwindObject.h"
#include "base/threads/PlatformCriticalSection.h"
#include "render/bitmaps/BitmapDecodeService.h"

namespace render {

class BitmapCache;
class SBitmapCore;

// What decoding needs of the player and of the movie that defined the image.
class BitmapDecodeHost {
public:
    virtual bool isBitmapSizeAllowed(int32_t width, int32_t height) = 0;
    virtual void signalResourceLimitHit() = 0;
    virtual BitmapCache* bitmapCache() = 0;
    // The movie's shared JPEG tables for its tag-6 images; false when it has none. The
    // bytes stay valid until the decode that asked ends.
    virtual bool jpegTables(const uint8_t*& data, size_t& length) = 0;

protected:
    ~BitmapDecodeHost() = default;
};

// A bounded reader over one defining tag: a read past `end` reads 0 and sets `overrun`.
struct TagReader {
    const uint8_t* data = nullptr;
    int32_t pos = 0;
    int32_t end = 0;
    uint8_t overrun = 0;

    bool has(int32_t count);
    uint8_t byte();
    uint16_t word();
    uint32_t dword();
    int32_t remaining() const { return end > pos ? end - pos : 0; }
};

enum class DecoderKind : uint32_t {
    kNone = 0,
    kGif = 1,
    kPng = 2,
    kJpeg = 3,
    kJpegXr = 4,
    kZqt = 5,
    kLossless = 6
};

// One decode of one bitmap.
struct BuildBitsContext {
    SBitmapCore* bitmap = nullptr;
    BitmapDecodeHost* host = nullptr;
    TagReader parser;
    uint32_t imageLength = 0;
    int32_t tagEnd = 0;
    uint32_t tagCode = 0;
    uint8_t headerOnly = 0;
    uint16_t deblocking = 0;
    uint8_t limitHit = 0;
    uint8_t failed = 0;
    DecoderKind kind = DecoderKind::kNone;
    // The movie's shared JPEG tables, for tag 6.
    const uint8_t* tables = nullptr;
    size_t tablesLength = 0;
};

class BitmapDecodeJob;

class ImageTagDecoder final : public BitmapDecodeService {
public:
    // Tag codes of the image tags.
    static constexpr uint32_t kDefineBits = 6, kDefineBitsLossless = 20, kDefineBitsJpeg2 = 21,
                              kDefineBitsJpeg3 = 35, kDefineBitsLossless2 = 36, kDefineBitsJpeg4 = 90;

    explicit ImageTagDecoder(BitmapDecodeHost& host) : m_host(host) {}

    // Decodes the bitmap's tag now, or waits for its background decode. With
    // `headerOnly` only the format, size and transparency are set.
    void decodeSync(SBitmapCore& bitmap, bool headerOnly);
    // A job that decodes the bitmap on another thread, or null when one is queued
    // already. `ready` runs on the main thread once the pixels are in place; otherwise
    // `gone`, when given, runs as the job is deleted (the queue dropped or cancelled it).
    BitmapDecodeJob* startBackgroundDecode(SBitmapCore& bitmap, std::function<void(SBitmapCore&)> ready,
                                           std::function<void()> gone = {});
    // Builds the rectangle (inclusive; the whole level without one) of a half-size
    // level from the nearest larger level that has pixels.
    void buildMipLevel(SBitmapCore& level, const int32_t* rect);

    void decodeNow(SBitmapCore& bitmap) override { decodeSync(bitmap, false); }
    void buildMipLevel(SBitmapCore& level) override { buildMipLevel(level, nullptr); }
    void rebuildMipRect(SBitmapCore& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;

private:
    friend class BitmapDecodeJob;

    void prepare(BuildBitsContext& context, bool headerOnly);
    // Reads the defining tag's header into the context: its kind and the image's bytes.
    void readTag(BuildBitsContext& context);
    // Decodes the top bitmap's JPEG at 1/factor into the level; false for any other
    // image or any failure.
    bool decodeScaled(SBitmapCore& level, SBitmapCore& top, int32_t factor);
    void decodeByKind(BuildBitsContext& context);
    void finish(BuildBitsContext& context);
    void decodeCodec(BuildBitsContext& context);
    void decodeJpegXr(BuildBitsContext& context);
    void mergeJpegAlpha(BuildBitsContext& context);
    void decodeLossless(BuildBitsContext& context);

    BitmapDecodeHost& m_host;
};

// The job of a background decode: `run` on the job thread, then `complete` or `cancel`
// on the main thread; the job thread deletes it after either. `run` holds the job's own
// lock while it decodes and `cancel` takes it, so `cancel` returns only once no decode
// runs, and a `run` that begins after it touches nothing: the bitmap may be gone by then.
// While it decodes, the job is registered with its thread's heap entry frame: an
// out-of-memory abort that unwinds through the decode clears the bitmap's decode flags
// and wakes its waiters (`unwind`), which the skipped end of the decode would have done.
class BitmapDecodeJob final : public Zunder::AsyncJob, private Zunder::AbortUnwindObject {
public:
    BitmapDecodeJob(ImageTagDecoder& decoder, SBitmapCore& bitmap, std::function<void(SBitmapCore&)> ready,
                    std::function<void()> gone);
    ~BitmapDecodeJob() override;

    void run(Zunder::AsyncJobContext& context) override;
    void complete(Zunder::NetworkASyncPlayer* player) override;
    void cancel() override;
    // Cancels the job for the one that asked for it: neither `ready` nor `gone` runs any
    // more. Main thread.
    void abandon();
    // The decoding part of `run`, on whatever thread runs the job.
    void runDecode();

private:
    friend class ImageTagDecoder;

    void unwind() override;

    ImageTagDecoder& m_decoder;
    BuildBitsContext m_context;
    std::function<void(SBitmapCore&)> m_ready;
    std::function<void()> m_gone;
    // Held by the decoding part of `run` and taken by `cancel`; it outlives the bitmap.
    Zunder::PlatformCriticalSection m_runLock;
    uint8_t m_cancelled = 0;
    uint8_t m_runBegan = 0;
    SBitmapCore* m_bitmap;
};

}  // namespace render
