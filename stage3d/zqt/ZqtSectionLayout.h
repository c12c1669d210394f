#pragma once
// The shapes the ZQT decoder walks: one level of the mip chain with its block counts,
// and one family section of a block-format level as the list of its sub-streams, each
// saying what it holds and where its entries go in the blocks. Shared by the decoder's
// level loop and its section readers; nothing outside the decoder includes it.

#include <cstdint>

#include "stage3d/zqt/ZqtDecoder.h"

namespace codecs::jpegxr {
class JxrCodec;
}

namespace stage3d {

enum ZqtFamily : int { kZqtDxt = 0, kZqtPvrtc = 1, kZqtEtc1 = 2, kZqtEtc2 = 3, kZqtNoFamily = -1 };

// JPEG XR pixel format indices of the codec's table.
enum ZqtJxrFormat : uint32_t {
    kJxr24bppBGR = 1,
    kJxr32bppBGRA = 11,
    kJxr8bppGray = 48,
    kJxr16bppBGR555 = 55,
    kJxr16bppBGR565 = 56,
};

struct ZqtDecoder::Level {
    uint32_t index;
    uint32_t width, height;
    uint32_t blockColumns, blockRows;  // max(side / 4, 1)
    uint32_t pvrtcColumns, pvrtcRows;  // max(side, 8) / 4
};

// How an endpoint image's halves fill the blocks.
enum class ZqtAssembly : uint8_t {
    None,
    Dxt1Colours,         // 1: colours 0 and 1 of DXT1 blocks
    Dxt5Endpoints,       // 2: alphas (one channel) or colours (three) of DXT5 blocks
    Etc1Bases,           // 3: the two base colours of ETC1 blocks
    PvrtcOpaqueColours,  // 5: colours A and B with their opaque flags
    PvrtcColours,        // 6: colours A and B, flags from the flag stream
    Etc2Colours,         // 8: ETC2 colour blocks of 8 bytes
    Etc2RgbaColours,     // 9: the colour half of ETC2 RGBA blocks, or the EAC base alpha
};

struct ZqtDecoder::SubStream {
    enum class Kind : uint8_t { Raw, Lzma, Image };
    // How LZMA entries go into the blocks.
    enum class Place : uint8_t { Set, Or, PvrtcFlags, ModeCodes };

    Kind kind = Kind::Raw;
    // Raw: the exact byte count. LZMA: the unpacked entries (of which the first
    // `usedEntries` are placed) of `entrySize` bytes, at `offset` of each block.
    uint64_t rawBytes = 0;
    uint64_t entries = 0, usedEntries = 0;
    uint32_t entrySize = 0, offset = 0;
    Place place = Place::Set;
    // Placed only after the next endpoint image.
    bool afterImage = false;
    // Image: the pixel format, the largest size, and the assembly.
    uint32_t pixelFormat = 0, columns = 0, rows = 0;
    ZqtAssembly assembly = ZqtAssembly::None;
};

struct ZqtDecoder::Section {
    static constexpr int kMaxSubStreams = 7;
    int family = kZqtNoFamily;
    int count = 0;
    SubStream streams[kMaxSubStreams];
    uint64_t blockCount = 0;
    uint32_t blockBytes = 0;
    bool twiddled = false;  // PVRTC: endpoint pixels go to twiddled block indices

    SubStream& add(SubStream stream) { return streams[count++] = stream; }
};

// Where a decoded JPEG XR image goes: the buffer (the output from the level's cursor,
// or a CPU target's block buffer) and how its pixels become block fields or, for the
// uncompressed formats (assembly None), texture pixels of the level.
struct ZqtSubImageTarget {
    uint8_t* base = nullptr;
    uint64_t room = 0;
    ZqtAssembly assembly = ZqtAssembly::None;
    uint32_t blockBytes = 0;
    bool twiddled = false;
    uint32_t formatCode = 0;
    bool v3Layout = false;
    uint32_t levelWidth = 0, levelHeight = 0;
    // Set by the decode: the image's own size.
    uint32_t imageWidth = 0, imageHeight = 0;
};

// One JPEG XR codestream of a sub-stream, as its container describes it.
struct ZqtCodestream {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t pixelFormat = 0;
    uint32_t width = 0, height = 0;
    uint32_t alphaOffset = 0;
    uint8_t imageBands = 0, alphaBands = 0;
};

// The macroblock sink of every sub-image decoder; its user data is the
// `ZqtSubImageTarget`, which it only reads (ZqtSections.cpp).
int zqtSubImageCallback(codecs::jpegxr::JxrCodec& codec, uint32_t column, uint32_t row,
                        const int32_t* pixels);

}  // namespace stage3d
