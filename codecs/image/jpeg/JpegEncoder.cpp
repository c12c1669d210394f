#include "codecs/image/jpeg/JpegEncoder.h"

#include <jerror.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "codecs/image/jpeg/JpegDecoder.h"

namespace codecs {

namespace {

constexpr size_t kDestinationBufferSize = 4096;

struct JpegDestination {
    jpeg_destination_mgr manager;
    uint8_t buffer[kDestinationBufferSize];
    JpegSink* sink;
};

JpegDestination* destinationOf(j_compress_ptr info) {
    return reinterpret_cast<JpegDestination*>(info->dest);
}

[[noreturn]] void failWrite(j_compress_ptr info) {
    info->err->msg_code = JERR_FILE_WRITE;
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    // error_exit does not come back; this keeps the promise should it ever.
    std::abort();
}

void initDestination(j_compress_ptr info) {
    JpegDestination* destination = destinationOf(info);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = sizeof destination->buffer;
}

// The library calls this with the buffer full, whatever its free count says.
boolean emptyDestination(j_compress_ptr info) {
    JpegDestination* destination = destinationOf(info);
    if (!destination->sink->write(destination->buffer, sizeof destination->buffer)) failWrite(info);
    initDestination(info);
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    JpegDestination* destination = destinationOf(info);
    const uint32_t used = uint32_t(sizeof destination->buffer - destination->manager.free_in_buffer);
    if (used && !destination->sink->write(destination->buffer, used)) failWrite(info);
}

// The guarded calls: each sets the jump point in its own frame, which holds only
// trivially destructible values, and turns a fatal error into a negative result.
int32_t guardedCreateCompress(j_compress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    jpeg_CreateCompress(info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    return 0;
}

int32_t guardedStartCompress(j_compress_ptr info, JpegErrorJump* error, int quality) {
    if (setjmp(error->jump)) return error->code;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, FALSE);
    jpeg_start_compress(info, TRUE);
    return 0;
}

int32_t guardedWriteRow(j_compress_ptr info, JpegErrorJump* error, JSAMPROW row) {
    if (setjmp(error->jump)) return error->code;
    return int32_t(jpeg_write_scanlines(info, &row, 1));
}

int32_t guardedFinishCompress(j_compress_ptr info, JpegErrorJump* error) {
    if (setjmp(error->jump)) return error->code;
    jpeg_finish_compress(info);
    return 0;
}

struct JpegCompressor {
    JpegCompressor() {
        std::memset(&info, 0, sizeof info);
        std::memset(&error, 0, sizeof error);
        std::memset(&destination, 0, sizeof destination);
    }
    ~JpegCompressor() {
        if (created) jpeg_destroy_compress(&info);
    }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    jpeg_compress_struct info;
    JpegErrorJump error;
    JpegDestination destination;
    bool created = false;
};

// One row of words as R, G, B bytes.
void jpegRowToRgb(const uint8_t* words, int32_t width, bool premultiplied, uint8_t* rgb) {
    for (int32_t x = 0; x < width; ++x, rgb += 3) {
        uint32_t word;
        std::memcpy(&word, words + size_t(x) * 4, 4);
        if (premultiplied) word = Zunder::unpremultiplyARGB(word);
        rgb[0] = uint8_t(word >> 16);
        rgb[1] = uint8_t(word >> 8);
        rgb[2] = uint8_t(word);
    }
}

}  // namespace

bool encodeJpeg(JpegSink& sink, const JpegPixels& pixels, uint32_t quality) {
    if (!pixels.first || pixels.width <= 0 || pixels.height <= 0) return false;
    if (pixels.width > kJpegMaxEncodedSide || pixels.height > kJpegMaxEncodedSide) return false;
    JpegCompressor compressor;
    installJpegErrorJump(*reinterpret_cast<j_common_ptr>(&compressor.info), compressor.error);
    if (guardedCreateCompress(&compressor.info, &compressor.error) < 0) return false;
    compressor.created = true;
    compressor.info.mem->max_memory_to_use = long(kWorkingAllowance);
    compressor.destination.manager.init_destination = initDestination;
    compressor.destination.manager.empty_output_buffer = emptyDestination;
    compressor.destination.manager.term_destination = termDestination;
    compressor.destination.sink = &sink;
    compressor.info.dest = &compressor.destination.manager;
    compressor.info.image_width = JDIMENSION(pixels.width);
    compressor.info.image_height = JDIMENSION(pixels.height);
    compressor.info.input_components = 3;
    compressor.info.in_color_space = JCS_RGB;
    if (guardedStartCompress(&compressor.info, &compressor.error, int(std::min<uint32_t>(quality, 100))) < 0)
        return false;
    std::vector<uint8_t> row(size_t(pixels.width) * 3);
    for (int32_t y = 0; y < pixels.height; ++y) {
        jpegRowToRgb(pixels.first + size_t(y) * size_t(pixels.rowBytes), pixels.width, pixels.premultiplied,
                     row.data());
        if (guardedWriteRow(&compressor.info, &compressor.error, row.data()) != 1) return false;
    }
    return guardedFinishCompress(&compressor.info, &compressor.error) == 0;
}

}  // namespace codecs
