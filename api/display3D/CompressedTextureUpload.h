#pragma once
// The steps that the compressed (ZQT) uploads of Texture and CubeTexture share: the
// header checks on the script's bytes, the decode into the GPU block family the texture
// uses or the best one the device samples (32-bit pixels decoded on the CPU when none
// fits), and the upload of every decoded level and face into the texture core.
//
// The header checks bound the block by the bytes the array holds before anything is
// read past the first six bytes; the decoder then checks every length inside the block
// against what remains. Decoding touches no GPU state and may run on an upload worker;
// the level upload runs on the main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zunder {
class BackgroundThreadManager;
}

namespace stage3d {
class TextureCore;
class ZqtDecoder;
}  // namespace stage3d

namespace Quenvar {

class ScriptObject;
class Toplevel;

// The block the header names: its first byte in the array, its whole length (header
// included) and its format version (0 for the legacy header).
struct ZqtBlockExtent {
    uint32_t offset = 0;
    uint64_t length = 0;
    uint8_t version = 0;
};

// RangeError 3669 for a block the array cannot hold, ArgumentError 3677 for a wrong
// magic or an extended header the application's SWF version may not use, RangeError
// 3677 for a stated length that runs past 32 bits.
ZqtBlockExtent checkZqtHeader(Toplevel* toplevel, ScriptObject* byteArray, uint32_t offset,
                              int32_t applicationSwfVersion);

// How a compressed upload ended; each texture class numbers these as its upload states.
// Whether a texture format code is one of the compressed ones (6, 8, 12, 13), whose
// uploads take their pixels from ZQT data.
inline bool isCompressedFormatCode(uint32_t format) {
    return format == 6 || format == 8 || format == 12 || format == 13;
}

enum class CompressedOutcome : uint8_t {
    Done,
    DecodeFailed,
    FormatRefused,
    NotSquare,
    SizeMismatch,
    TooManyLevels,
    Decoded,
    ContextGone,
};

// The texture a compressed upload goes into, with the facts of its context read on the
// main thread when the upload started.
struct CompressedTarget {
    // The script object, which the upload metrics name; none sends no metrics.
    const ScriptObject* texture = nullptr;
    stage3d::TextureCore* core = nullptr;
    bool cube = false;
    uint32_t width = 0, height = 0;  // the cube's size twice
    uint32_t supportedEncodings = 0;
    bool strictFormats = true;
    bool strictMipLevels = true;
    int32_t applicationSwfVersion = 0;
    // The pool whose free workers share the decoding; null decodes on the calling thread.
    Zunder::BackgroundThreadManager* workers = nullptr;
};

// Makes a decoder over `data` (which must outlive it) into `decoder` and decodes it for
// the family the texture uses or can use; Decoded leaves the decoder for
// `uploadDecoded`, any other outcome destroys it.
CompressedOutcome decodeCompressed(const CompressedTarget& target, const uint8_t* data, size_t length,
                                   uint8_t version, std::unique_ptr<stage3d::ZqtDecoder>& decoder);

// Uploads every face and level of the decoded image and destroys the decoder. With
// `contextGone` nothing is uploaded (ContextGone). Levels already uploaded stay when a
// later level is refused. The upload sends its begin metric, each level's upload metric
// and, when every face went up, its end metric (main thread).
CompressedOutcome uploadDecoded(const CompressedTarget& target, std::unique_ptr<stage3d::ZqtDecoder>& decoder,
                                bool contextGone);

}  // namespace Quenvar
