#pragma once
// What a background worker can be asked to do. A job is a kind number and an argument
// block; the block belongs to the subsystem that starts the job, which lays it out as
// it likes and makes it implement the interface of the job's kind below. The worker
// converts the argument back to that interface and calls its one operation, so the
// caller must pass a pointer to the interface itself (converted to `void*` from the
// interface type, not from the block's own class). Kind 5 and kinds outside 1 to 10
// complete at once without work.

#include <cstdint>

namespace Zunder {

enum BackgroundJobKind : int32_t {
    kBackgroundJobRenderRows = 1,          // RowBandRenderJob
    kBackgroundJobFilterBand = 2,          // FilterBandPassJob
    kBackgroundJobColorTransformBand = 3,  // ColorTransformBandJob
    kBackgroundJobPixelCopyBand = 4,       // PixelCopyBandJob
    kBackgroundJobNothing = 5,
    kBackgroundJobFrameConversion = 6,     // FrameConversionJob
    kBackgroundJobTextureTileRow = 7,      // TextureTileRowJob
    kBackgroundJobTextureUnpackBytes = 8,  // TextureUnpackBytesJob
    kBackgroundJobTextureUnpackWords = 9,  // TextureUnpackWordsJob
    kBackgroundJobBlockCompression = 10,   // BlockCompressionJob
};

// A rasterizer context that renders the band of rows it keeps.
class RowBandRenderJob {
public:
    virtual ~RowBandRenderJob() = default;
    virtual void renderRowBand() = 0;
};

// One band of a bitmap filter pass.
class FilterBandPassJob {
public:
    virtual ~FilterBandPassJob() = default;
    virtual void runFilterBand() = 0;
};

// One band of a cached surface's colour transform.
class ColorTransformBandJob {
public:
    virtual ~ColorTransformBandJob() = default;
    virtual void transformBand() = 0;
};

// One band of a cached surface's pixel copy.
class PixelCopyBandJob {
public:
    virtual ~PixelCopyBandJob() = default;
    virtual void copyBand() = 0;
};

// An image or video frame conversion.
class FrameConversionJob {
public:
    virtual ~FrameConversionJob() = default;
    virtual void convertFrame() = 0;
};

// The three steps of compressed-texture decoding.
class TextureTileRowJob {
public:
    virtual ~TextureTileRowJob() = default;
    virtual void decodeTileRow() = 0;
};

class TextureUnpackBytesJob {
public:
    virtual ~TextureUnpackBytesJob() = default;
    virtual void unpackBytes() = 0;
};

class TextureUnpackWordsJob {
public:
    virtual ~TextureUnpackWordsJob() = default;
    virtual void unpackWords() = 0;
};

// One band of block texture compression.
class BlockCompressionJob {
public:
    virtual ~BlockCompressionJob() = default;
    virtual void compressBand() = 0;
};

}  // namespace Zunder
