/*
 * Decodes JPEG data through libjpeg into 32-bit words, optionally smoothing the 8x8 block edges on
 * the way. begin sets up the library and reads the first header or a set of tables, readHeader
 * goes on until a frame header is found and fixes the output size, and decode calls readHeader
 * itself before it produces rows. The library pulls its bytes through the source callbacks, which
 * share the ImageStream's position and note when the data ran out. Its fatal errors leave through
 * errorExit, which jumps back into the guarded call in progress and comes out as a negative code.
 * With the filter on, rows are collected in padded planes, passed through jpegDeblock and
 * converted to color at the end.
 */
#include "codecs/image/jpeg/JpegDecoder.h"

#include <jerror.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

namespace codecs {

namespace {

// Handed to the library in place of missing data, so that it finishes the image instead of waiting
// for bytes.
constexpr uint8_t kEndOfImage[2] = {0xFF, JPEG_EOI};
// A stream that ends its tables and starts again may do so a few times before its
// frame header; more than this many restarts is not an image.
constexpr int kMaxRestarts = 4;

// The library requires that error_exit does not return. The cast relies on the library's error
// manager being the first member of JpegErrorJump. Subtracting the message code gives each library
// error its own result, and running out of memory is flagged separately.
[[noreturn]] void errorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorJump*>(info->err);
    error->outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    error->code = JpegDecoder::kLibraryFailure - info->err->msg_code;
    std::longjmp(error->jump, 1);
}

// The library's default handlers print to stderr; these two keep it silent.
void quietMessage(j_common_ptr, int) {}
void quietOutput(j_common_ptr) {}

// Runs as the library's progress monitor, which it calls repeatedly while decoding. A small
// progressive file can hold a great many scans, each costing a pass over the whole image, so the
// number has to be bounded here.
void limitScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > JpegDecoder::kMaxScans) {
        // errorExit derives its result from msg_code, which would otherwise still hold whatever
        // message came before.
        info->err->msg_code = JERR_NOT_COMPILED;
        errorExit(info);
    }
}

JpegSource* sourceOf(j_decompress_ptr info) {
    return reinterpret_cast<JpegSource*>(info->src);
}

void initSource(j_decompress_ptr) {}

// Hands the library all the stream's remaining bytes where they lie: the library's
// fast Huffman path needs a few kilobytes ahead of each MCU, which small refills would
// never give it.
boolean fillInput(j_decompress_ptr info) {
    JpegSource* source = sourceOf(info);
    ImageStream* stream = source->stream;
    const size_t count = stream ? stream->remaining() : 0;
    if (count == 0) {
        // decode reports this as `incomplete`, even when the end marker lets the picture finish.
        source->ranOut = true;
        // FALSE makes the library suspend, and its header call then returns JPEG_SUSPENDED.
        // Streams marked complete do not wait and take the end marker instead.
        if (source->suspendAtEnd && !(stream && stream->complete)) return FALSE;
        source->manager.next_input_byte = kEndOfImage;
        source->manager.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    source->manager.next_input_byte = stream->data + stream->pos;
    source->manager.bytes_in_buffer = count;
    // The stream now counts as fully read although the library has only been handed the bytes;
    // termSource corrects the position from what is left in the buffer.
    stream->pos += count;
    return TRUE;
}

// A skip may reach beyond the buffer. With 100 bytes buffered, a skip of 300 drops those 100 and,
// if the stream has no more, stops there with the other 200 unskipped.
void skipInput(j_decompress_ptr info, long count) {
    JpegSource* source = sourceOf(info);
    if (count <= 0) return;
    size_t left = size_t(count);
    while (left > source->manager.bytes_in_buffer) {
        left -= source->manager.bytes_in_buffer;
        source->manager.bytes_in_buffer = 0;
        // At the end of the data nothing more can be skipped: a suspending source stays
        // empty, the other keeps the end marker it supplied.
        if (source->stream && source->stream->remaining() == 0) {
            if (!source->suspendAtEnd || source->stream->complete) fillInput(info);
            return;
        }
        if (!fillInput(info)) return;
    }
    source->manager.next_input_byte += left;
    source->manager.bytes_in_buffer -= left;
}

// Gives the unread input back to the stream, then steps over the APPn segments that
// follow the image, so the stream stands after the JPEG data.
void termSource(j_decompress_ptr info) {
    JpegSource* source = sourceOf(info);
    ImageStream* stream = source->stream;
    if (!stream) return;
    // Uses what the library left over from the block fillInput handed out, so the position falls
    // just behind the last byte consumed.
    stream->unread(source->manager.bytes_in_buffer);
    source->manager.bytes_in_buffer = 0;
    while (stream->remaining() >= 4 && !stream->atEnd) {
        const uint8_t* at = stream->data + stream->pos;
        if (at[0] != 0xFF || (at[1] & 0xF0) != 0xE0) return;
        // The length counts its own two bytes but not the marker, so FF E1 00 10 spans 18 bytes. A
        // segment that is not all there is left unread. Lengths below 3 need no such check: they
        // advance by at most 4 bytes, which the loop condition has found present.
        const size_t length = size_t(at[2]) << 8 | at[3];
        if (length >= 3 && length + 2 > stream->remaining()) return;
        stream->pos += 2 + length;
    }
    if (stream->remaining() < 4) stream->atEnd = true;
}

// The guarded calls. Each sets the jump point in its own frame, which holds only
// trivially destructible values, and turns a fatal error into a negative result.
int32_t guardedCreate(j_decompress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    // Makes the library keep the APP14 segments; without this, marker_list would have nothing for
    // findDeblockingSegment to search.
    jpeg_save_markers(info, JPEG_APP0 + 14, 0xFFFF);
    return 0;
}

int32_t guardedReadHeader(j_decompress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    // FALSE accepts a stream that holds only tables, which is then reported as
    // JPEG_HEADER_TABLES_ONLY and not as an error.
    return jpeg_read_header(info, FALSE);
}

int32_t guardedCalcOutput(j_decompress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    jpeg_calc_output_dimensions(info);
    return 0;
}

int32_t guardedStart(j_decompress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    return jpeg_start_decompress(info) ? 1 : JpegDecoder::kIncomplete;
}

int32_t guardedReadRow(j_decompress_ptr info, JpegErrorJump* error, JSAMPROW row) {
    if (setjmp(error->jump)) return error->code;
    // Gives 1 for a row, 0 when the source suspended and a negative code for a fatal error, so
    // callers treat everything up to 0 as the end.
    return int32_t(jpeg_read_scanlines(info, &row, 1));
}

int32_t guardedFinish(j_decompress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    jpeg_finish_decompress(info);
    return 0;
}

uint8_t clampByte(int32_t value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// A missing table counts as 0.
uint32_t tableSum(const JQUANT_TBL* table) {
    uint32_t sum = 0;
    if (table)
        for (int i = 0; i < DCTSIZE2; ++i) sum += table->quantval[i];
    return sum;
}

// One row of samples into the padded plane at row y + 8 from column 8, with the first
// and last sample repeated into the borders.
void fillPlaneRow(uint8_t* plane, int32_t stride, int32_t y, const uint8_t* samples, int32_t step,
                  int32_t width) {
    // `step` is the number of interleaved components, so one call extracts one channel. For a
    // width of 100 the stride is 128: 8 border samples, 100 of the image and 20 more on the right.
    uint8_t* row = plane + size_t(y + 8) * size_t(stride);
    for (int32_t x = 0; x < width; ++x) row[8 + x] = samples[size_t(x) * step];
    std::memset(row, row[8], 8);
    std::memset(row + 8 + width, row[8 + width - 1], size_t(stride - 8 - width));
}

}  // namespace

void installJpegErrorJump(jpeg_common_struct& info, JpegErrorJump& error) {
    // jpeg_std_error fills in the whole manager, so the three handlers have to be replaced after
    // it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = errorExit;
    error.manager.emit_message = quietMessage;
    error.manager.output_message = quietOutput;
}

JpegDecoder::JpegDecoder() {
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_errorJump, 0, sizeof m_errorJump);
    std::memset(&m_source, 0, sizeof m_source);
    std::memset(&m_progress, 0, sizeof m_progress);
}

JpegDecoder::~JpegDecoder() {
    // Without a successful create there is nothing the library could release.
    if (m_created) jpeg_destroy_decompress(&m_info);
}

bool JpegDecoder::fail(int32_t code) {
    m_error = code;
    return false;
}

// Succeeds for a tables-only stream too, with m_headerDone still false. The library keeps those
// tables, so once setStream has switched to the image's own stream, readHeader goes on with them
// in place.
bool JpegDecoder::begin(ImageStream& stream, bool& incomplete) {
    incomplete = false;
    installJpegErrorJump(*reinterpret_cast<j_common_ptr>(&m_info), m_errorJump);
    // The error manager has to be installed before this, since creating can already fail. The
    // library object is created once and reused by later calls.
    if (!m_created) {
        const int32_t created = guardedCreate(&m_info, &m_errorJump);
        if (created < 0) return fail(created);
        m_created = true;
    }
    // Must follow the create, which clears the rest of the structure and sets up its memory
    // manager.
    m_progress.progress_monitor = limitScans;
    m_info.progress = &m_progress;
    // The image's size is not known yet, so only the fixed allowance applies; decode raises it.
    m_info.mem->max_memory_to_use = long(kWorkingAllowance);
    m_source.manager.init_source = initSource;
    m_source.manager.fill_input_buffer = fillInput;
    m_source.manager.skip_input_data = skipInput;
    m_source.manager.resync_to_restart = jpeg_resync_to_restart;
    m_source.manager.term_source = termSource;
    m_info.src = &m_source.manager;
    m_source.suspendAtEnd = true;
    setStream(stream);
    return readHeaderOnce(incomplete);
}

bool JpegDecoder::readHeaderOnce(bool& incomplete) {
    const int32_t result = guardedReadHeader(&m_info, &m_errorJump);
    if (result == JPEG_SUSPENDED) {
        incomplete = true;
        return fail(kIncomplete);
    }
    if (result < 0) return fail(result);
    if (result == JPEG_HEADER_OK) {
        m_headerDone = true;
        findDeblockingSegment();
    }
    return true;
}

// Emptying the buffer makes the library's next read call fillInput; otherwise it would go on with
// bytes of the previous stream.
void JpegDecoder::setStream(ImageStream& stream) {
    assert((stream.data || stream.length == 0) && stream.pos <= stream.length &&
           "the stream is a window over its caller's bytes");
    m_source.stream = &stream;
    m_source.manager.next_input_byte = nullptr;
    m_source.manager.bytes_in_buffer = 0;
    m_source.ranOut = false;
}

// The strength is big-endian in bytes 7 and 8, in 1/256: 0x01 0x80 is 384, or 1.5. If several
// segments match, the last one in the list wins. The value is copied because the library drops its
// marker list when it is reset.
void JpegDecoder::findDeblockingSegment() {
    m_hasSegment = false;
    m_segmentValue = 0;
    for (jpeg_saved_marker_ptr marker = m_info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 14 || marker->data_length < 9) continue;
        if (std::memcmp(marker->data, kDeblockingTag, sizeof kDeblockingTag) != 0) continue;
        m_hasSegment = true;
        m_segmentValue = uint32_t(marker->data[7]) << 8 | marker->data[8];
    }
}

// Does not parse again when a header is already pending, so asking for the size and then decoding
// reads the header once.
bool JpegDecoder::readHeader(int32_t reduction, bool& incomplete) {
    incomplete = false;
    if (!m_created) return fail(kLibraryFailure);
    m_source.suspendAtEnd = true;
    // Each round that finds only tables leaves m_headerDone false and tries again; five reads are
    // made at most.
    for (int restarts = 0; !m_headerDone; ++restarts) {
        if (restarts > kMaxRestarts) return fail(kLibraryFailure);
        if (!readHeaderOnce(incomplete)) return false;
    }
    m_info.scale_num = 1;
    // Any other reduction is taken as 1. The library rounds up, so a width of 101 at 1/2 becomes
    // 51.
    m_info.scale_denom = unsigned(reduction == 2 || reduction == 4 || reduction == 8 ? reduction : 1);
    const int32_t result = guardedCalcOutput(&m_info, &m_errorJump);
    if (result < 0) return fail(result);
    m_width = int32_t(m_info.output_width);
    m_height = int32_t(m_info.output_height);
    if (m_width > kMaxDimension || m_height > kMaxDimension) return fail(kTooLarge);
    return true;
}

bool JpegDecoder::decode(uint8_t* pixels, int32_t rowBytes, bool& incomplete, uint32_t deblocking,
                         int32_t reduction) {
    incomplete = false;
    m_error = 0;
    if (!readHeader(reduction, incomplete)) return false;
    // The filter's strength: the file's own segment scaled by the caller's value, or the
    // caller's value alone.
    uint32_t strength = 256;
    bool filter = deblocking != 0;
    // A segment of 384 with a caller's value of 128 gives 384 * 128 >> 8 = 192; with a caller's
    // value of 0 the segment's 384 is used as it is. Strengths end at 65535.
    if (m_hasSegment) {
        filter = m_segmentValue != 0 || deblocking != 0;
        strength = m_segmentValue;
        if (deblocking)
            strength = uint32_t(std::min<uint64_t>(uint64_t(m_segmentValue) * deblocking >> 8, 65535));
    } else if (deblocking) {
        strength = std::min<uint32_t>(deblocking & 0xFFFFFF, 65535);
    }
    if (filter) {
        // The filter works on brightness and color difference planes, so the library is told to
        // leave out its own conversion to RGB. Images in other color spaces are decoded
        // unfiltered.
        if (m_info.jpeg_color_space == JCS_GRAYSCALE || m_info.jpeg_color_space == JCS_YCbCr)
            m_info.out_color_space = m_info.jpeg_color_space;
        else
            filter = false;
    }
#ifdef JCS_EXTENSIONS
    // Without the filter the library's RGB goes straight into the words.
    if (!filter && m_info.out_color_space == JCS_RGB) m_info.out_color_space = JCS_EXT_BGRA;
#endif
    // Repeated because the output color space may have changed, and with it the number of
    // components per pixel.
    int32_t result = guardedCalcOutput(&m_info, &m_errorJump);
    if (result < 0) return fail(result);
    const int32_t width = int32_t(m_info.output_width), height = int32_t(m_info.output_height);
    if (width > kMaxDimension || height > kMaxDimension) return fail(kTooLarge);
    // The caller allocated for the size readHeader gave, so anything else must not be written. The
    // row size is compared in 64 bits to keep 4 * width from overflowing.
    if (!pixels || width != m_width || height != m_height || width <= 0 || height <= 0 ||
        int64_t(rowBytes) < 4 * int64_t(width))
        return fail(kNoMemory);
    const int32_t components = m_info.output_components;
    // Rounds to whole blocks with 8 samples before the image and 16 to 23 after it: 100 becomes
    // 128. A border of exactly 8 keeps the image's block edges on multiples of 8 in the plane, and
    // gives the filter samples to read near the image's sides.
    const int32_t paddedWidth = (width + 31) & ~7, paddedHeight = (height + 31) & ~7;
    if (filter && m_limit && !m_limit->isSizeAllowed(paddedWidth, paddedHeight)) return fail(kNoMemory);
    // The size is known and checked now, so the bound can grow with it: 1000 x 1000 pixels allow
    // 16777216 + 8000000 bytes.
    m_info.mem->max_memory_to_use =
        long(kWorkingAllowance + size_t(width) * size_t(height) * kWorkingBytesPerPixel);
    // From here on a shortage of data must not suspend: the library gets an end marker and fills
    // in what is missing, so a cut file still gives a full-size picture.
    m_source.suspendAtEnd = false;
    result = guardedStart(&m_info, &m_errorJump);
    if (result < 0) {
        // Resets the library object for another image. m_headerDone has to be cleared along with
        // it, because the parsed header is gone.
        jpeg_abort_decompress(&m_info);
        m_headerDone = false;
        return fail(result);
    }
    const size_t planeSize = size_t(paddedWidth) * size_t(paddedHeight);
    std::unique_ptr<uint8_t[]> planes, scratch, rowBuffer;
    // CMYK also has four components per pixel but needs converting, so the count alone is not
    // enough.
    const bool straight = !filter && components == 4 && m_info.out_color_space != JCS_CMYK;
    if (filter) {
        planes.reset(new (std::nothrow) uint8_t[planeSize * size_t(components)]);
        scratch.reset(new (std::nothrow) uint8_t[planeSize]);
    }
    if (!straight) rowBuffer.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(components)]);
    // The allocations return null instead of throwing, and the decompression already started has
    // to be aborted before leaving.
    if ((filter && (!planes || !scratch)) || (!straight && !rowBuffer)) {
        jpeg_abort_decompress(&m_info);
        m_headerDone = false;
        return fail(kNoMemory);
    }
    const J_COLOR_SPACE space = m_info.out_color_space;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = pixels + size_t(y) * size_t(rowBytes);
        // Interleaved samples for the planes and other layouts go through the row buffer.
        uint8_t* samples = straight ? out : rowBuffer.get();
        result = guardedReadRow(&m_info, &m_errorJump, samples);
        if (result <= 0) break;
        auto* words = reinterpret_cast<uint32_t*>(out);
        if (filter) {
            for (int32_t c = 0; c < components; ++c)
                fillPlaneRow(planes.get() + planeSize * size_t(c), paddedWidth, y, samples + c, components,
                             width);
        } else if (straight) {
            // The library's 4-byte RGB already has its fourth byte 0xFF.
        } else if (space == JCS_GRAYSCALE) {
            for (int32_t x = 0; x < width; ++x) words[x] = 0xFF000000u | uint32_t(samples[x]) * 0x010101u;
        } else if (space == JCS_RGB && components == 3) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* s = samples + 3 * x;
                words[x] = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
            }
        } else if (space == JCS_CMYK && components == 4) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* s = samples + 4 * x;
                words[x] = 0xFF000000u | uint32_t(jpegCmykChannel(s[0], s[3])) << 16 |
                           uint32_t(jpegCmykChannel(s[1], s[3])) << 8 | jpegCmykChannel(s[2], s[3]);
            }
        } else {
            // Layouts with no conversion here give fully transparent rows.
            std::memset(out, 0, size_t(width) * 4);
        }
    }
    incomplete = m_source.ranOut;
    if (result <= 0) {
        jpeg_abort_decompress(&m_info);
        m_headerDone = false;
        if (result == 0) {
            incomplete = true;
            return fail(kIncomplete);
        }
        return fail(result);
    }
    if (filter) {
        // fillPlaneRow wrote rows 8 to height + 7 only. The rows above and below are still
        // uninitialised and get copies of the nearest image row, since the filter reads and
        // smooths them as well.
        for (int32_t c = 0; c < components; ++c) {
            uint8_t* plane = planes.get() + planeSize * size_t(c);
            for (int32_t y = 0; y < 8; ++y)
                std::memcpy(plane + size_t(y) * paddedWidth, plane + size_t(8) * paddedWidth,
                            size_t(paddedWidth));
            for (int32_t y = height + 8; y < paddedHeight; ++y)
                std::memcpy(plane + size_t(y) * paddedWidth, plane + size_t(height + 7) * paddedWidth,
                            size_t(paddedWidth));
        }
        const uint32_t lumaSum = tableSum(m_info.quant_tbl_ptrs[0]);
        // 16384 is 64 coefficients times the 256 that stands for full strength, so this is the
        // table's mean step scaled. A sum of 1024 at strength 256 gives 16. Coarser quantisation
        // leaves stronger block edges and so gets a stronger filter.
        const int32_t luma = m_info.quant_tbl_ptrs[0] ? int32_t(uint64_t(lumaSum) * strength / 16384) : 0;
        // Stays in use for the color planes when the file has no second table.
        int32_t chroma = luma;
        if (m_info.quant_tbl_ptrs[1])
            chroma = int32_t((uint64_t(luma) + tableSum(m_info.quant_tbl_ptrs[1])) * strength / 16384);
        for (int32_t c = 0; c < components; ++c)
            jpegDeblock(paddedWidth, paddedWidth / 8, paddedHeight / 8, planes.get() + planeSize * size_t(c),
                        scratch.get(), c == 0 ? luma : chroma);
        for (int32_t y = 0; y < height; ++y) {
            auto* words = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(rowBytes));
            // Steps over the border of 8 rows and 8 columns; the same offset holds in each plane.
            const size_t at = size_t(y + 8) * paddedWidth + 8;
            const uint8_t* luminance = planes.get() + at;
            if (components == 1) {
                for (int32_t x = 0; x < width; ++x)
                    words[x] = 0xFF000000u | uint32_t(luminance[x]) * 0x010101u;
                continue;
            }
            const uint8_t* blue = planes.get() + planeSize + at;
            const uint8_t* red = planes.get() + 2 * planeSize + at;
            for (int32_t x = 0; x < width; ++x) words[x] = jpegYCbCrToArgb(luminance[x], blue[x], red[x]);
        }
    }
    // Reads to the end of the image and runs termSource, which leaves the stream behind the JPEG
    // data.
    result = guardedFinish(&m_info, &m_errorJump);
    m_headerDone = false;
    // Taken again because finishing may itself have run out of data.
    incomplete = m_source.ranOut;
    if (result < 0) {
        jpeg_abort_decompress(&m_info);
        return fail(result);
    }
    return true;
}

// The correction for a step across an edge. Small steps are taken as block artifacts and returned
// whole, larger ones fade out, and big ones are left alone as picture detail. With strength 64, m
// is 16: a step of 10 gives 10, 20 gives 32 - 20 = 12, and 40 gives 0. Negative steps mirror this.
int32_t jpegDeblockDelta(int32_t strength, int32_t step) {
    if (step < -256 || step > 255) return 0;
    const int32_t m = std::min(strength / 4, 127);
    const int32_t size = step < 0 ? -step : step;
    if (size < m) return step;
    if (size < 2 * m) return step < 0 ? -(2 * m - size) : 2 * m - size;
    return 0;
}

namespace {

// Rewrites the 8 samples p3..q3 around one edge; `in` points at q0 in the source line
// and `out` at q0 in the destination, samples `step` apart.
void filterEdge(const uint8_t* in, uint8_t* out, ptrdiff_t step, const int32_t* table) {
    int32_t v[14];
    // v[7] is q0, so v[3] to v[10] are the eight samples around the edge, and three more on each
    // side feed the smoothing.
    for (int i = 0; i < 14; ++i) v[i] = in[(i - 7) * step];
    int equal = 0;
    for (int i = 3; i < 10; ++i) equal += v[i] == v[i + 1];
    // At least 6 of the 7 neighbouring pairs are equal, so the area is flat apart from one
    // possible step, where an edge shows most. All eight samples get a weighted mean. With 100 on
    // the left and 108 on the right, p0 becomes 103 and q0 105.
    if (equal >= 6) {
        for (int i = 3; i <= 10; ++i)
            out[(i - 7) * step] = uint8_t(
                (v[i - 3] + v[i - 2] + v[i - 1] + 2 * v[i] + v[i + 1] + v[i + 2] + v[i + 3] + 4) >> 3);
        return;
    }
    const int32_t p1 = v[5], p0 = v[6], q0 = v[7], q1 = v[8];
    // For byte samples the shifted value lies between -127 and 128, well inside the table. With
    // p1, p0, q0, q1 of 100, 102, 110, 112 it is (24 - 12 + 4) >> 3 = 2, and at strength 64 p0
    // becomes 104 and q0 108.
    const int32_t delta = table[((3 * (q0 - p0) + (p1 - q1) + 4) >> 3) + 256];
    out[-step] = clampByte(p0 + delta);
    out[0] = clampByte(q0 - delta);
}

}  // namespace

// Filters the vertical edges from plane into scratch, then the horizontal ones from scratch back
// into plane. `scratch` must be as large as the plane. The plane's outer edges are skipped, since
// filterEdge reads 7 samples before an edge and 6 after it.
void jpegDeblock(int32_t stride, int32_t blockColumns, int32_t blockRows, uint8_t* plane, uint8_t* scratch,
                 int32_t strength) {
    int32_t table[512];
    for (int32_t d = -256; d < 256; ++d) table[d + 256] = jpegDeblockDelta(strength, d);
    const int32_t rows = blockRows * 8;
    const size_t size = size_t(stride) * size_t(rows);
    // Neighbouring edges overlap: one may rewrite 4 samples on each side while the next reads 7
    // back. Reading one buffer and writing the other gives each edge samples the current pass has
    // not changed, and the copy supplies those no edge rewrites.
    std::memcpy(scratch, plane, size);
    for (int32_t y = 0; y < rows; ++y) {
        const size_t line = size_t(y) * stride;
        for (int32_t b = 1; b < blockColumns; ++b)
            filterEdge(plane + line + 8 * b, scratch + line + 8 * b, 1, table);
    }
    // The second pass writes only around the horizontal edges, so the plane must first hold the
    // first pass's result everywhere else.
    std::memcpy(plane, scratch, size);
    for (int32_t b = 1; b < blockRows; ++b) {
        const size_t edge = size_t(8 * b) * stride;
        for (int32_t x = 0; x < blockColumns * 8; ++x)
            filterEdge(scratch + edge + x, plane + edge + x, stride, table);
    }
}

// The factors are fixed point with 16 fraction bits, so 91881 is about 1.402. For y 100, cb 128
// and cr 228, red is 100 + 140 = 240, green 100 - 71 = 29 and blue stays 100. Strong colors can
// leave the byte range, hence the clamping.
uint32_t jpegYCbCrToArgb(int32_t y, int32_t cb, int32_t cr) {
    const int32_t blue = cb - 128, red = cr - 128;
    const uint8_t r = clampByte(y + ((91881 * red) >> 16));
    const uint8_t g = clampByte(y - ((22554 * blue + 46802 * red) >> 16));
    const uint8_t b = clampByte(y + ((116130 * blue) >> 16));
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace codecs
