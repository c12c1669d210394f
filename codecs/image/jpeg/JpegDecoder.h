#pragma once
// JPEG decoding over the system's libjpeg into 32-bit 0xAARRGGBB words, with a
// deblocking filter of our own that smooths the edges of the 8x8 blocks.
//
// libjpeg reads an ImageStream's memory in place: each refill hands it all the bytes
// left, and the bytes it has not used go back to the stream at the end. While the
// header is read the source suspends when the data runs out, so a header that is not
// all there yet reports kIncomplete and the `incomplete` flag; once decoding began, a
// source that runs out supplies an end-of-image marker, the library ends the image
// cleanly and the decode reports `incomplete` with the rows it could make. libjpeg's
// fatal errors come back as negative results of the call in progress: each call into
// the library goes through a wrapper that sets the jump point in a frame of its own,
// holding nothing with a destructor.
//
// The deblocking strength comes from the caller (in 1/256 units, 0 for none) and from
// a private APP14 segment in the file: its data begins with the five bytes "GHDBF"
// (kDeblockingTag), then a 16-bit zero and the 16-bit big-endian strength, at least 9
// data bytes in all. The movie writer puts this segment into the JPEG data of the image
// tags that ask for deblocking.
//
// Output dimensions above 65500 fail with kTooLarge before anything is allocated, and
// the deblocking planes are allocated only when the caller's ImageSizeLimit allows
// their padded size. The library's own working memory is bounded by the image's size.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "codecs/image/ImageStream.h"

namespace codecs {

struct JpegErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    int32_t code;
    bool outOfMemory;
};

// Points `info`'s error manager at `error`: messages are dropped and a fatal error
// jumps to `error.jump` with the failure code (kLibraryFailure less the message code).
void installJpegErrorJump(jpeg_common_struct& info, JpegErrorJump& error);

struct JpegSource {
    jpeg_source_mgr manager;
    ImageStream* stream;
    // Header reads suspend at the end of the data; decodes supply an end marker.
    bool suspendAtEnd;
    bool ranOut;
};

class JpegDecoder {
public:
    static constexpr int32_t kIncomplete = -9;
    static constexpr int32_t kTooLarge = -42;
    static constexpr int32_t kNoMemory = -56;
    // A library failure is kLibraryFailure less the library's message code.
    static constexpr int32_t kLibraryFailure = -1000;
    static constexpr int32_t kMaxDimension = 65500;
    static constexpr uint8_t kDeblockingTag[5] = {'G', 'H', 'D', 'B', 'F'};
    // A progressive file with more scans than this is refused.
    static constexpr int32_t kMaxScans = 200;

    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Creates the decompressor over `stream` and reads what header it holds (tables
    // alone are enough). True on success; a header cut short sets `incomplete`.
    bool begin(ImageStream& stream, bool& incomplete);
    // The library reads from this stream from now on (the image after its tables).
    void setStream(ImageStream& stream);
    // Reads the header up to the image's frame; the output size at 1/`reduction`
    // (1, 2, 4 or 8) is then in getWidth and getHeight.
    bool readHeader(int32_t reduction, bool& incomplete);
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    // Decodes at 1/`reduction` into `pixels`, which hold getHeight rows of getWidth
    // words `rowBytes` apart. `deblocking` is the caller's filter strength in 1/256.
    bool decode(uint8_t* pixels, int32_t rowBytes, bool& incomplete, uint32_t deblocking, int32_t reduction);

    // The owner's size limit for the deblocking planes; null allows them.
    void setSizeLimit(ImageSizeLimit* limit) { m_limit = limit; }
    // The code of the last failure (0 after success).
    int32_t error() const { return m_error; }
    bool outOfMemory() const { return m_errorJump.outOfMemory; }
    // The deblocking segment read with the header: present, and its value.
    bool hasDeblockingSegment() const { return m_hasSegment; }
    uint32_t deblockingSegmentValue() const { return m_segmentValue; }

private:
    bool fail(int32_t code);
    // One header read; false on a failure or a header cut short.
    bool readHeaderOnce(bool& incomplete);
    void findDeblockingSegment();

    jpeg_decompress_struct m_info;
    JpegErrorJump m_errorJump;
    JpegSource m_source;
    jpeg_progress_mgr m_progress;
    ImageSizeLimit* m_limit = nullptr;
    int32_t m_error = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_segmentValue = 0;
    bool m_created = false;
    bool m_headerDone = false;
    bool m_hasSegment = false;
};

// The table of the deblocking filter for strength t: the delta for a step d of
// -256..255 across a block edge.
int32_t jpegDeblockDelta(int32_t strength, int32_t step);
// Filters the block edges of a plane of `stride` x `blockRows` * 8 samples
// (`blockColumns` = stride / 8), vertical edges first into `scratch`, then horizontal
// ones back into `plane`.
void jpegDeblock(int32_t stride, int32_t blockColumns, int32_t blockRows, uint8_t* plane, uint8_t* scratch,
                 int32_t strength);
// The filter's own YCbCr conversion, as an opaque 0xAARRGGBB word.
uint32_t jpegYCbCrToArgb(int32_t y, int32_t cb, int32_t cr);
// An Adobe CMYK sample pair (colour c, black k) as one colour byte.
inline uint8_t jpegCmykChannel(uint32_t c, uint32_t k) {
    const uint32_t product = c * k;
    return uint8_t((product + (product >> 8) + 1) >> 8);
}

}  // namespace codecs
