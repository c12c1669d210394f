#pragma once
// What the JPEG XR decoder and encoder tests share: the reference tools' output files
// read back (PNM, 32-bit BMP, TIFF and Radiance, samples in R, G, B, A order) and a
// whole-file decode through the container and the codec into the samples our decoder
// delivers, at the file's own pixel format.

#include <cstdint>
#include <string>
#include <vector>

namespace jxrtest {

std::vector<uint8_t> readJxrFile(const std::string& path);

// A reference picture, its samples in the decoder's channel order (R, G, B, A; C, M,
// Y, K for CMYK).
struct JxrPicture {
    int width = 0, height = 0, channels = 0;
    std::vector<int32_t> samples;
};

// A PNM file (P5 or P6, 8 or 16 bits).
bool readPnm(const std::vector<uint8_t>& bytes, JxrPicture& picture);
// A 32-bit BMP (B, G, R, A), or one with bit fields of 16 or 32 bits (R, G, B each
// under its mask, as the packed formats are written).
bool readBmp(const std::vector<uint8_t>& bytes, JxrPicture& picture);
// An uncompressed little-endian TIFF, as the reference decoder writes one: 8-, 16- or
// 32-bit samples kept as the codec delivers them (floats as their bits).
bool readTiff(const std::vector<uint8_t>& bytes, JxrPicture& picture);
// A flat (not run-length coded) Radiance file: R, G, B and the shared exponent.
bool readRadiance(const std::vector<uint8_t>& bytes, JxrPicture& picture);
// An uncompressed little-endian TIFF of one strip, as the reference encoder reads
// one (sample format 1 unsigned, 2 signed, 3 float; extra 2 marks the last sample as
// straight alpha).
std::vector<uint8_t> tiffOf(int width, int height, int samplesPerPixel, int bits, int sampleFormat,
                            int photometric, int extra, const std::vector<uint8_t>& body);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool endsWith(const std::string& text, const char* tail);
// By the file's extension: .tif, .hdr, .bmp, else PNM.
bool readPicture(const std::string& path, JxrPicture& picture);

// The samples of the first image, `stride` to a pixel (the format's channels, four for
// RGBE), or the first failing result.
struct JxrDecoded {
    int32_t result = 0;
    uint32_t width = 0, height = 0, stride = 0;
    uint32_t left = 0, top = 0;
    std::vector<int32_t> samples;
};

JxrDecoded decodeFile(const std::vector<uint8_t>& file);

// The premultiplied 0xAARRGGBB word a picture of pixel format `formatIndex` shows for
// one pixel of the codec's samples (`depth` the codestream's output bit depth): the
// samples as 8-bit values (floats of colours through the sRGB curve, but for the
// linear premultiplied float format; RGBE as its three floats; CMYK as RGB), then
// straight colours premultiplied and premultiplied ones cut to their alpha.
uint32_t expectedJxrWord(uint32_t formatIndex, uint32_t depth, const int32_t* samples);
// Whether each byte of two words lies within `tolerance` of the other.
bool wordsWithin(uint32_t a, uint32_t b, int tolerance);

}  // namespace jxrtest
