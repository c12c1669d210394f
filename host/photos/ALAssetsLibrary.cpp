/*
 * Answers photo group enumerations according to the access status, writes images into an album
 * folder as numbered JPEG files, and turns JPEG files back into images. Enumerations made while
 * access is undetermined queue in the single `PhotoLibraryService` until `answerAccess` releases
 * them. Reading a picture takes two separate passes over the same bytes: libjpeg yields the
 * pixels, and a small segment walk finds the orientation. An album save runs later, on the main
 * run loop, where its target also hears the outcome.
 */
#include "host/photos/ALAssetsLibrary.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/foundation/NSSearchPath.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/JpegLanding.h"
#include "host/uikit/UIImageRepresentation.h"

namespace host {

namespace {

constexpr int64_t kNoOrientation = -1;

// Byte i of the result, counted from the lowest, comes from the front in little-endian data and
// from the back otherwise: big-endian 01 12 gives 0x12 | 0x01 << 8 = 0x0112. The caller checks
// that `size` bytes are there.
uint32_t readValue(const uint8_t* at, size_t size, bool littleEndian) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t(at[littleEndian ? i : size - 1 - i]) << (8 * i);
    return value;
}

// The EXIF orientation (1..8) of a JPEG's first APP1 "Exif" segment, or none.
int64_t exifOrientation(const std::vector<uint8_t>& file) {
    // Skips the two-byte start marker, which `pictureFromFile` has already checked.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        const size_t length = (size_t(file[at + 2]) << 8) | file[at + 3];
        // The length counts its own two bytes but not the marker's two, so below 2 it is
        // malformed. 0xDA starts the compressed scan, where the walk over header segments has to
        // end.
        if (marker == 0xDA || length < 2 || at + 2 + length > file.size()) break;
        const uint8_t* segment = file.data() + at + 4;
        const size_t size = length - 2;
        // Fourteen bytes hold the six of the "Exif" tag and the eight of the TIFF header, so the
        // byte order and the directory offset can be read below.
        if (marker == 0xE1 && size >= 14 && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = segment + 6;
            const size_t tiffSize = size - 6;
            const bool little = tiff[0] == 'I';
            const uint32_t ifd = readValue(tiff + 4, 4, little);
            if (ifd + 2 > tiffSize) return kNoOrientation;
            const uint32_t entries = readValue(tiff + ifd, 2, little);
            for (uint32_t i = 0; i < entries; ++i) {
                // Entries are 12 bytes each and follow a two-byte count: with the directory at 8,
                // entry 1 starts at 8 + 2 + 12 = 22 and its value at 30. Offsets count from the
                // TIFF header, not from the file's start.
                const size_t entry = ifd + 2 + size_t(i) * 12;
                if (entry + 12 > tiffSize) break;
                if (readValue(tiff + entry, 2, little) == 0x0112)
                    return readValue(tiff + entry + 8, 2, little);
            }
            return kNoOrientation;
        }
        at += 2 + length;
    }
    return kNoOrientation;
}

// The picture-file orientation as the image orientation that turns it upright.
int64_t imageOrientationOf(int64_t exif) {
    switch (exif) {
        case 2:
            return UIImage::kUIImageOrientationUpMirrored;
        case 3:
            return UIImage::kUIImageOrientationDown;
        case 4:
            return UIImage::kUIImageOrientationDownMirrored;
        case 5:
            return UIImage::kUIImageOrientationLeftMirrored;
        case 6:
            return UIImage::kUIImageOrientationRight;
        case 7:
            return UIImage::kUIImageOrientationRightMirrored;
        case 8:
            return UIImage::kUIImageOrientationLeft;
        // Covers 1, `kNoOrientation` and values outside 1..8, so a picture without usable EXIF
        // data is shown as stored.
        default:
            return UIImage::kUIImageOrientationUp;
    }
}

// libjpeg's jump lands in this frame, whose locals are all trivially destructible; the
// decoded words go through `store`, a plain function of the caller's vector.
using StoreRow = void (*)(void* context, const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t row);

bool decompress(const uint8_t* bytes, size_t size, void* context, StoreRow store) {
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    // libjpeg's stock handler ends the process, and a replacement must not return to the library,
    // hence the jump.
    failure.manager.error_exit = jpegErrorExit;
    if (setjmp(failure.landing)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    // Has to stand between the two calls around it: reading the header sets a default colour
    // space, and starting the decompression fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    uint8_t row[3 * 8192];
    if (info.output_width > 8192) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row};
        // Taken before the read, which advances `output_scanline`; afterwards it would name the
        // next row.
        const uint32_t index = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        store(context, row, info.output_width, info.output_height, index);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

void storeRow(void* context, const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t row) {
    auto& decoded = *static_cast<Decoded*>(context);
    // The first row brings the dimensions, so the buffer is sized once; `pixels` still empty after
    // decoding means no row arrived.
    if (decoded.pixels.empty()) {
        decoded.width = width;
        decoded.height = height;
        decoded.pixels.resize(size_t(width) * height);
    }
    // Packs each pixel as opaque 0xAARRGGBB: the bytes 10 20 30 become 0xFF102030.
    for (uint32_t x = 0; x < width; ++x)
        decoded.pixels[size_t(row) * width + x] =
            0xFF000000u | uint32_t(rgb[3 * x]) << 16 | uint32_t(rgb[3 * x + 1]) << 8 | rgb[3 * x + 2];
}

}  // namespace

// ----- the library

int64_t ALAssetsLibrary::authorizationStatus() {
    return PhotoLibraryService::shared().authorizationStatus();
}

void ALAssetsLibrary::enumerateGroupsWithTypes_usingBlock_failureBlock(uint64_t types, GroupBlock block,
                                                                       FailureBlock failure) {
    PhotoLibraryService& library = PhotoLibraryService::shared();
    // Recorded before the status is looked at, so refused and waiting requests are listed too.
    library.m_enumerations.push_back(types);
    switch (library.authorizationStatus()) {
        case ALAuthorizationStatusAuthorized: {
            bool stop = false;
            const ALAssetsGroup savedPhotos{ALAssetsGroupSavedPhotos, "Camera Roll"};
            if (block) block(&savedPhotos, &stop);
            if (block) block(nullptr, &stop);
            return;
        }
        case ALAuthorizationStatusNotDetermined:
            library.m_waiting.push_back({std::move(block), std::move(failure)});
            return;
        default:
            if (failure) failure(NSError{NSError::Domain::Other, -3311});
    }
}

PhotoLibraryService& PhotoLibraryService::shared() {
    static PhotoLibraryService service;
    return service;
}

void PhotoLibraryService::reset() {
    m_status = ALAuthorizationStatusNotDetermined;
    m_waiting.clear();
    m_enumerations.clear();
    m_albumDirectory.clear();
    m_failNextSave = false;
    m_savedFiles.clear();
}

void PhotoLibraryService::answerAccess(bool granted) {
    m_status = granted ? ALAuthorizationStatusAuthorized : ALAuthorizationStatusDenied;
    // Taking the list out first lets a callback start another enumeration or call `reset` without
    // disturbing this loop. The status is already updated, so such an enumeration is answered at
    // once rather than queued.
    std::vector<Waiting> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (Waiting& asked : waiting) {
        if (granted) {
            bool stop = false;
            const ALAssetsGroup savedPhotos{ALAssetsGroupSavedPhotos, "Camera Roll"};
            if (asked.block) asked.block(&savedPhotos, &stop);
            if (asked.block) asked.block(nullptr, &stop);
        } else if (asked.failure) {
            asked.failure(NSError{NSError::Domain::Other, -3311});
        }
    }
}

std::string PhotoLibraryService::albumDirectory() const {
    return m_albumDirectory.empty() ? NSHomeDirectory() + "/Media/DCIM/100APPLE" : m_albumDirectory;
}

std::string PhotoLibraryService::save(const UIImage& image) {
    // Reading the flag also clears it, so one request fails exactly one save.
    if (std::exchange(m_failNextSave, false)) return {};
    const std::optional<std::vector<uint8_t>> jpeg = UIImageJPEGRepresentation(image, 0.9);
    if (!jpeg) return {};
    std::error_code error;
    const std::filesystem::path folder(albumDirectory());
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    char name[32];
    // Numbers follow the count of successful saves, so a failed save's number is used again: after
    // 11 saves the next is IMG_0012.JPG.
    std::snprintf(name, sizeof name, "IMG_%04zu.JPG", m_savedFiles.size() + 1);
    const std::string path = (folder / name).string();
    // Written beside its place and moved there whole, so the album never shows part of it.
    const std::string partial = path + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    out.close();
    std::filesystem::rename(partial, path, error);
    if (!out || error) {
        std::filesystem::remove(partial, error);
        return {};
    }
    m_savedFiles.push_back(path);
    return path;
}

std::shared_ptr<UIImage> PhotoLibraryService::pictureFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return nullptr;
    Decoded decoded;
    // Rows stored before a decoding error are dropped with `decoded`, so a failed decode never
    // yields a partial image.
    if (!decompress(file.data(), file.size(), &decoded, &storeRow) || decoded.pixels.empty()) return nullptr;
    auto pixels = std::make_shared<CGImage>();
    pixels->width = decoded.width;
    pixels->height = decoded.height;
    pixels->pixels = std::move(decoded.pixels);
    pixels->alphaInfo = 6;  // a photograph has no alpha
    return UIImage::imageWithCGImage(std::move(pixels), 1, imageOrientationOf(exifOrientation(file)));
}

// ----- the album

void UIImageWriteToSavedPhotosAlbum(std::shared_ptr<UIImage> image, std::shared_ptr<UIImageSaveTarget> target,
                                    void* contextInfo) {
    if (!image) return;
    // The captured pointers keep image and target alive until the loop runs this. `contextInfo` is
    // handed back untouched and stays the caller's to keep valid.
    RunLoop::mainRunLoop()->perform([image, target, contextInfo] {
        const bool saved = !PhotoLibraryService::shared().save(*image).empty();
        // Lives only for the duration of the callback, so a target that needs the error later must
        // copy it.
        const NSError failure{NSError::Domain::Cocoa, NSFileWriteUnknownError};
        if (target)
            target->image_didFinishSavingWithError_contextInfo(*image, saved ? nullptr : &failure,
                                                               contextInfo);
    });
}

}  // namespace host
