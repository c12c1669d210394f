#include "codecs/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "codecs/image/png/PngDecoder.h"

namespace codecs {

namespace {

using png::kPngSignature;
constexpr uint8_t kJpegXrSignature[4] = {'I', 'I', 0xBC, 0x01};
// Some writers put an end-of-image and a new start-of-image marker before the image.
constexpr uint8_t kErroneousJpegHeader[4] = {0xFF, 0xD9, 0xFF, 0xD8};
// A stream that ends its tables and starts again may do so a few times before its
// frame header; more than this many restarts is not an image.
constexpr int kMaxJpegRestarts = 4;

bool startsWith(const uint8_t* data, size_t length, const uint8_t* prefix, size_t prefixLength) {
    return length >= prefixLength && std::memcmp(data, prefix, prefixLength) == 0;
}

size_t workingMemoryFor(const ImageHeader& header) {
    return kWorkingAllowance + size_t(header.width) * size_t(header.height) * kWorkingBytesPerPixel;
}

// libjpeg reports a fatal error through `error_exit`, which must not return: it jumps
// back to the decode, which gives the decompressor back.
struct JpegErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool outOfMemory = false;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegErrorJump*>(info->err);
    error->outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(error->jump, 1);
}

void jpegQuietMessage(j_common_ptr, int) {}

void jpegProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxJpegScans) jpegErrorExit(info);
}

void skipErroneousHeader(const uint8_t*& data, size_t& length) {
    if (startsWith(data, length, kErroneousJpegHeader, sizeof kErroneousJpegHeader)) {
        data += 2;
        length -= 2;
    }
}

// One pass of libjpeg over the source: the header always, the pixels when `pixels` is
// given. No object with a destructor lives in this frame, since an error jumps out of
// libjpeg back into it.
DecodeStatus runJpeg(const ImageSource& source, ImageHeader& header, uint8_t* pixels, int32_t rowBytes) {
    jpeg_decompress_struct info;
    JpegErrorJump error;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegQuietMessage;
    progress.progress_monitor = jpegProgress;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return error.outOfMemory ? DecodeStatus::kLimitHit : DecodeStatus::kFailed;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    info.mem->max_memory_to_use = long(kWorkingAllowance);
    if (source.tables) {
        const uint8_t* tables = source.tables;
        size_t tablesLength = source.tablesLength;
        skipErroneousHeader(tables, tablesLength);
        jpeg_mem_src(&info, tables, static_cast<unsigned long>(tablesLength));
        jpeg_read_header(&info, FALSE);
    }
    const uint8_t* data = source.data;
    size_t length = source.length;
    skipErroneousHeader(data, length);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    int restarts = 0;
    while (jpeg_read_header(&info, FALSE) != JPEG_HEADER_OK) {
        if (++restarts > kMaxJpegRestarts) jpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    if (!pixels) {
        header.width = int32_t(info.image_width);
        header.height = int32_t(info.image_height);
        header.alpha = false;
        jpeg_destroy_decompress(&info);
        return DecodeStatus::kDone;
    }
    if (int32_t(info.image_width) != header.width || int32_t(info.image_height) != header.height)
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    info.mem->max_memory_to_use = long(workingMemoryFor(header));
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (int32_t(info.output_width) != header.width || int32_t(info.output_height) != header.height ||
        info.output_components != 4) {
        jpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + ptrdiff_t(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    return DecodeStatus::kDone;
}

// The caller checks the size against its limits and allocates the pixels; the decoder
// fills them.
struct CallerPixels final : png::PngTarget {
    bool isSizeAllowed(int32_t, int32_t) override { return true; }
    uint8_t* allocatePixels(int32_t width, int32_t height, bool, int32_t& stride) override {
        if (!pixels || width != header.width || height != header.height) return nullptr;
        stride = rowBytes;
        return pixels;
    }
    ImageHeader header;
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
};

DecodeStatus runPng(const ImageSource& source, ImageHeader& header, uint8_t* pixels, int32_t rowBytes) {
    if (source.length > UINT32_MAX) return DecodeStatus::kFailed;
    CallerPixels target;
    target.header = header;
    target.pixels = pixels;
    target.rowBytes = rowBytes;
    png::PngDecoder decoder(source.data, uint32_t(source.length), target);
    if (!decoder.readHeader()) return DecodeStatus::kFailed;
    if (!pixels) {
        header.width = decoder.width();
        header.height = decoder.height();
        header.alpha = decoder.hasAlpha();
        return DecodeStatus::kDone;
    }
    if (decoder.width() != header.width || decoder.height() != header.height) return DecodeStatus::kFailed;
    return decoder.decode() ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

DecodeStatus readGifHeader(const ImageSource& source, ImageHeader& header) {
    if (source.length < 10) return DecodeStatus::kFailed;
    header.width = source.data[6] | source.data[7] << 8;
    header.height = source.data[8] | source.data[9] << 8;
    header.alpha = true;
    return header.width > 0 && header.height > 0 ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

}  // namespace

ImageKind imageKindOf(const uint8_t* data, size_t length) {
    if (startsWith(data, length, kPngSignature, sizeof kPngSignature)) return ImageKind::kPng;
    if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageKind::kGif;
    if (startsWith(data, length, kJpegXrSignature, sizeof kJpegXrSignature)) return ImageKind::kJpegXr;
    if (length >= 3 && std::memcmp(data, "ZQT", 3) == 0) return ImageKind::kZqt;
    return ImageKind::kJpeg;
}

DecodeStatus readImageHeader(ImageKind kind, const ImageSource& source, ImageHeader& header) {
    header = {};
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, header, nullptr, 0);
        case ImageKind::kPng:
            return runPng(source, header, nullptr, 0);
        case ImageKind::kGif:
            return readGifHeader(source, header);
        case ImageKind::kJpegXr:
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

DecodeStatus decodeImage(ImageKind kind, const ImageSource& source, const ImageHeader& header,
                         uint8_t* pixels, int32_t rowBytes) {
    if (!pixels || header.width <= 0 || header.height <= 0 || int64_t(rowBytes) < 4 * int64_t(header.width))
        return DecodeStatus::kFailed;
    ImageHeader expected = header;
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, expected, pixels, rowBytes);
        case ImageKind::kPng:
            return runPng(source, expected, pixels, rowBytes);
        case ImageKind::kGif:
        case ImageKind::kJpegXr:
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

}  // namespace codecs
