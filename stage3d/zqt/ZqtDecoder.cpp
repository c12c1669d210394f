/*
 * Turns a ZQT block into one memory image: a header, then the levels of each face in the form the
 * target asks for. `decode` parses the header, walks the payload once by its lengths alone,
 * allocates the output and walks the payload again to fill it. `m_cursor` tracks the input and
 * `m_outputCursor` the output, both with faces outside and levels inside. `levelBytes` serves the
 * allocation, the output cursor and `levelData`, so any change to a level's size belongs there.
 */
#include "stage3d/zqt/ZqtDecoder.h"

#include <algorithm>
#include <cstring>

#include "base/memory/GCHeap.h"
#include "base/memory/SystemAlloc.h"
#include "stage3d/zqt/TextureBlockDecoders.h"
#include "stage3d/zqt/ZqtSectionLayout.h"

namespace stage3d {

namespace {

constexpr int32_t kExtendedHeaderSwfVersion = 30;
constexpr int32_t kVersion3SwfVersion = 46;
constexpr uint8_t kExtendedMarker = 0xFF;

bool isBlockFormat(uint32_t code) {
    switch (code) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 10:
        case 11:
        case 12:
        case 13:
            return true;
        default:
            return false;
    }
}

bool isAlphaFormat(uint32_t code) {
    switch (code) {
        case 1:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
        case 13:
            return true;
        default:
            return false;
    }
}

// Relies on the order of the enum: `Rgba` must stay the first of the CPU targets, with the GPU
// targets before it.
bool isCpuTarget(ZqtTarget target) {
    return uint32_t(target) >= uint32_t(ZqtTarget::Rgba);
}

// The bytes 00 01 02 give 258. At most four bytes fit the result.
uint32_t readBigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// Lets a `unique_ptr` hold memory from `systemAlloc`, which must go back through `systemFree` and
// not `delete[]`.
void ZqtSystemFree::operator()(uint8_t* bytes) const {
    Zunder::systemFree(bytes);
}

// With null data the length becomes 0, so `parseHeader` refuses the block at its length check
// before it reads a byte.
ZqtDecoder::ZqtDecoder(int32_t applicationSwfVersion, const uint8_t* data, size_t length,
                       bool allowCompressedAlpha, uint8_t assumedVersion)
    : m_applicationSwfVersion(applicationSwfVersion),
      m_data(data),
      m_length(data ? length : 0),
      m_allowCompressedAlpha(allowCompressedAlpha),
      m_assumedVersion(assumedVersion) {}

ZqtDecoder::~ZqtDecoder() {
    releaseOutput();
}

void ZqtDecoder::releaseOutput() {
    Zunder::systemFree(m_output);
    m_output = nullptr;
    m_outputSize = 0;
}

// Can be called again for another target: the cursor, the empty marks and the old output are reset
// first, so pointers from an earlier `levelData` call become invalid. When a level fails, the
// partly filled output stays allocated until the next call or the destructor, so the result has to
// be checked before the pixels are used.
bool ZqtDecoder::decode(ZqtTarget target) {
    std::memset(m_levelEmpty, 0, sizeof m_levelEmpty);
    releaseOutput();
    m_cursor = 0;
    m_target = target;
    if (!parseHeader(target)) return false;
    if (!payloadHoldsEveryRecord()) return false;

    const uint32_t faces = isCube() ? 6 : 1;
    uint64_t size = sizeof(ZqtImageHeader);
    for (uint32_t level = 0; level < m_levelCount; ++level) size += levelBytes(level) * faces;
    if (size >= 0xFFFFFFFFull) Zunder::GCHeap::signalObjectTooLarge();
    // The memory has to start as zeros, because a level without data is skipped and not written.
    m_output = static_cast<uint8_t*>(Zunder::systemAlloc(size, Zunder::kSystemAllocZero));
    // Set before `writeImageHeader`, which derives the header's data size from it.
    m_outputSize = size;
    writeImageHeader();
    m_outputCursor = sizeof(ZqtImageHeader);

    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t index = 0; index < m_levelCount; ++index) {
            const uint32_t width = std::max(1u, (1u << m_log2Width) >> index);
            const uint32_t height = std::max(1u, (1u << m_log2Height) >> index);
            // Sides are clamped to 1 pixel and to 1 block, but to 2 blocks for PVRTC. A 2 x 8
            // level has 1 x 2 blocks, and 2 x 2 PVRTC blocks.
            const Level level{index,
                              width,
                              height,
                              std::max(width / 4, 1u),
                              std::max(height / 4, 1u),
                              std::max(width, 8u) / 4,
                              std::max(height, 8u) / 4};
            if (!decodeLevel(level)) return false;
            m_outputCursor += levelBytes(index);
        }
    }
    return true;
}

// The header steps in order; the cursor ends on the first level record.
bool ZqtDecoder::parseHeader(ZqtTarget target) {
    if (m_length < 7 || std::memcmp(m_data, "ZQT", 3) != 0) return false;
    // With a 3-byte length, byte 6 of the short header is the format byte. The marker cannot be
    // mistaken for one there, as 0xFF would give code 127, which is refused below.
    const bool extended = m_data[6] == kExtendedMarker;
    if (extended) {
        if (m_applicationSwfVersion < kExtendedHeaderSwfVersion) return false;
        m_formatVersion = m_length > 7 ? m_data[7] : 0;
        if (m_formatVersion >= 3 && m_applicationSwfVersion < kVersion3SwfVersion) return false;
        m_cursor = 8;
    } else {
        m_formatVersion = m_assumedVersion;
        m_cursor = 3;
    }
    if (target == ZqtTarget::Etc2 && m_formatVersion < 3) return false;

    // An extended block of version 2 has its length in bytes 8 to 11 and its format byte at 12.
    const int lengthBytes = m_formatVersion == 0 ? 3 : 4;
    if (m_cursor + lengthBytes > m_length) return false;
    m_payloadLength = readBigEndian(m_data + m_cursor, lengthBytes);
    m_cursor += lengthBytes;
    if (m_length < m_payloadLength + (extended ? 12 : 6)) return false;

    auto nextByte = [this]() -> uint32_t {
        // Past the end this yields 0 but still moves the cursor, so the final comparison with
        // `m_length` catches a header that was cut short.
        return m_cursor < m_length ? m_data[m_cursor++] : (m_cursor++, 0u);
    };
    m_formatByte = uint8_t(nextByte());
    // The top bit is not part of the format code.
    const uint32_t code = m_formatByte & 0x7F;
    if (code > (m_formatVersion < 3 ? 11u : 13u)) return false;
    m_log2Width = nextByte();
    m_log2Height = nextByte();
    if (m_log2Width > 12 || m_log2Height > 12) return false;
    m_levelCount = nextByte();
    if (m_levelCount < 1 || m_levelCount > kMaxLevels) return false;
    // The chain may run until the longer side reaches 1: a 16 x 4 texture has at most five levels,
    // 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    if (m_levelCount - 1 > m_log2Width && m_levelCount - 1 > m_log2Height) return false;
    // Block textures with a side of 2048 or more must bring at least two levels.
    if (isBlockFormat(code) && std::max(m_log2Width, m_log2Height) >= 11 && m_levelCount < 2) return false;
    m_alpha = isAlphaFormat(code);
    m_etc2V3Layout = code == 12 || code == 13;
    if ((code == 4 || code == 5) && !m_allowCompressedAlpha) return false;
    m_payloadStart = m_cursor;
    return m_cursor <= m_length;
}

// Steps over every sub-stream of every level record by its length field alone, so that
// a block whose lengths run past its data is refused before the output is allocated.
bool ZqtDecoder::payloadHoldsEveryRecord() {
    const uint32_t faces = isCube() ? 6 : 1;
    const uint32_t code = m_formatByte & 0x7F;
    bool holds = true;
    for (uint32_t face = 0; face < faces && holds; ++face) {
        for (uint32_t index = 0; index < m_levelCount && holds; ++index) {
            if (!isBlockFormat(code)) {
                uint64_t length;
                // The comma expression moves the cursor only when the length was read, and then
                // yields true.
                holds = readLength(length) && (m_cursor += length, true);
                continue;
            }
            const Level level{index, 1, 1, 1, 1, 2, 2};  // the sub-stream counts do not depend on the size
            for (int family = 0; family < sectionCount() && holds; ++family)
                holds = stepOver(sectionOf(family, level));
        }
    }
    // Rewinds to the first record, since the decoding pass reads the same lengths again.
    m_cursor = m_payloadStart;
    return holds;
}

// The size of one level of one face in the output. It depends on the current target, so it
// describes the output only until the next `decode`. A 16 x 16 level with alpha takes 16 blocks x
// 16 = 256 bytes for `Dxt` and 16 x 16 x 4 = 1024 for a CPU target.
uint64_t ZqtDecoder::levelBytes(uint32_t level) const {
    const uint64_t width = std::max(1u, (1u << m_log2Width) >> level);
    const uint64_t height = std::max(1u, (1u << m_log2Height) >> level);
    const uint64_t blocks = std::max<uint64_t>(width / 4, 1) * std::max<uint64_t>(height / 4, 1);
    const uint32_t code = m_formatByte & 0x7F;
    if (!isBlockFormat(code)) return width * height * (code >= 6 && code <= 9 ? 2 : 4);
    switch (m_target) {
        case ZqtTarget::Dxt:
        case ZqtTarget::Etc1:
            return blocks * 8 * (m_alpha ? 2 : 1);
        case ZqtTarget::Pvrtc: {
            // Small levels still take 2 x 2 blocks, so a 4 x 4 level needs 32 bytes. Only formats
            // 10 and 11 store a second PVRTC image; the other alpha formats have one.
            const uint64_t pvrtcBlocks =
                (std::max<uint64_t>(width, 8) / 4) * (std::max<uint64_t>(height, 8) / 4);
            return pvrtcBlocks * 8 * (code == 10 || code == 11 ? 2 : 1);
        }
        case ZqtTarget::Etc2:
            // The version 3 layout adds one byte for every four blocks, rounded up: 16 blocks add
            // 4 bytes, a single block adds 1.
            return blocks * 8 * (m_alpha ? 2 : 1) + (m_etc2V3Layout ? (blocks + 3) / 4 : 0);
        default:
            return width * height * 4;
    }
}

void ZqtDecoder::writeImageHeader() {
    const uint32_t code = m_formatByte & 0x7F;
    // Value initialisation leaves every field that is not set below at zero.
    ZqtImageHeader header{};
    header.headerSize = sizeof(ZqtImageHeader);
    header.height = 1u << m_log2Height;
    header.width = 1u << m_log2Width;
    header.extraLevels = m_levelCount - 1;
    header.dataSize = uint32_t(m_outputSize - sizeof(ZqtImageHeader));
    std::memcpy(&header.magic, "PVR!", 4);
    header.surfaces = 1;
    uint32_t type = 0, flags = 0;
    const uint32_t blockAlphaMask = m_alpha ? 0xFFFFFFFF : 0;
    auto masks = [&header](uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
        header.redMask = red, header.greenMask = green, header.blueMask = blue, header.alphaMask = alpha;
    };
    // Block formats decoded on the CPU are plain 32-bit pixels by now, so they are described like
    // format 0 and not by their block family.
    if (code == 0 || code == 1 || (isBlockFormat(code) && isCpuTarget(m_target))) {
        type = code == 1 ? 0x12 : 0x15;
        header.bitsPerPixel = 32;
        masks(0xFF, 0xFF, 0xFF, code == 1 ? 0xFF : 0);
    } else if (code == 6 || code == 7) {
        type = 0x10, header.bitsPerPixel = 16, flags = ZqtImageHeader::kVerticalFlip;
        masks(0xF, 0xF, 0xF, 0xF);
    } else if (code == 8 || code == 9) {
        type = 0x13, header.bitsPerPixel = 16, flags = ZqtImageHeader::kVerticalFlip;
        masks(0x1F, 0x3F, 0x1F, 0);
    } else {
        masks(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, blockAlphaMask);
        const uint32_t blockBits = m_alpha ? 8 : 4;
        switch (m_target) {
            case ZqtTarget::Dxt:
                type = m_alpha ? 0x24 : 0x20, header.bitsPerPixel = blockBits;
                break;
            case ZqtTarget::Pvrtc:
                type = 0x19, header.bitsPerPixel = 4,
                flags = ZqtImageHeader::kVerticalFlip | ZqtImageHeader::kTwiddled;
                break;
            case ZqtTarget::Etc1:
                type = 0x36, header.bitsPerPixel = blockBits, flags = ZqtImageHeader::kVerticalFlip;
                break;
            // `Etc2` ends up here; the CPU targets already took the first branch.
            default:
                type = m_alpha ? 0x38 : 0x37, header.bitsPerPixel = blockBits,
                flags = ZqtImageHeader::kVerticalFlip;
                break;
        }
    }
    if (m_levelCount > 1) flags |= ZqtImageHeader::kMipMaps;
    if (isCube()) flags |= ZqtImageHeader::kCubeMap;
    if (code == 10 || code == 11) flags |= ZqtImageHeader::kYCoCg;
    header.typeAndFlags = type | flags;
    std::memcpy(m_output, &header, sizeof header);
}

// Adds up all levels for the size of a face and notes the running sum at the wanted level. For 4 x
// 4 RGBA with three levels a face is 64 + 16 + 4 = 84 bytes, so level 1 of face 2 starts 2 x 84 +
// 64 = 232 bytes after the header. Null when there is no output or an index is out of range.
uint8_t* ZqtDecoder::levelData(uint32_t level, uint32_t face) const {
    if (!m_output || level >= m_levelCount || face >= (isCube() ? 6u : 1u)) return nullptr;
    uint64_t faceBytes = 0, before = 0;
    for (uint32_t l = 0; l < m_levelCount; ++l) {
        if (l == level) before = faceBytes;
        faceBytes += levelBytes(l);
    }
    return m_output + sizeof(ZqtImageHeader) + face * faceBytes + before;
}

bool ZqtDecoder::decodeLevel(const Level& level) {
    return isBlockFormat(m_formatByte & 0x7F) ? decodeBlockLevel(level) : decodeUncompressedLevel(level);
}

// Formats 0, 1, 6 and 8 hold one JPEG XR image of the level; 7 and 9 the raw 16-bit
// pixels (or nothing, which leaves the level zero).
bool ZqtDecoder::decodeUncompressedLevel(const Level& level) {
    uint64_t length;
    if (!readLength(length)) return false;
    m_levelEmpty[level.index] = length == 0;
    const uint32_t code = m_formatByte & 0x7F;
    uint8_t* out = m_output + m_outputCursor;
    const uint64_t levelSize = levelBytes(level.index);
    if (code == 7 || code == 9) {
        // Raw pixels are copied as they are, so any length other than 0 or the exact level size is
        // refused before the copy.
        if (length != 0 && length != levelSize) return false;
        std::memcpy(out, m_data + m_cursor, length);
        m_cursor += length;
        return true;
    }
    if (length == 0) return true;
    // Indexed by the format code. The zero entries are not reached: 2 to 5 are block formats and 7
    // has returned above, as has 9, which would lie past the end.
    static constexpr uint32_t kPixelFormats[9] = {kJxr24bppBGR,   kJxr32bppBGRA, 0, 0, 0, 0, kJxr32bppBGRA, 0,
                                                  kJxr16bppBGR565};
    ZqtSubImageTarget target;
    target.base = out;
    target.room = m_outputSize - m_outputCursor;
    target.formatCode = code;
    target.levelWidth = level.width;
    target.levelHeight = level.height;
    if (!decodeSubImage(length, kPixelFormats[code], level.width, level.height, target)) return false;
    m_cursor += length;
    return true;
}

// Block formats: the target's family section decoded into the output (GPU targets) or
// into a block buffer that is then converted to pixels (CPU targets).
bool ZqtDecoder::decodeBlockLevel(const Level& level) {
    const uint32_t code = m_formatByte & 0x7F;
    const bool cpu = isCpuTarget(m_target);
    // Indexed by the target's value, so it must follow the order of the enum. `Rgba` has no fixed
    // family and takes the first section that is not empty.
    static constexpr int kFamilyOfTarget[8] = {kZqtDxt,      kZqtPvrtc, kZqtEtc1,  kZqtEtc2,
                                               kZqtNoFamily, kZqtDxt,   kZqtPvrtc, kZqtEtc1};
    const int wanted = kFamilyOfTarget[uint32_t(m_target)];

    // The byte size of one image at 8 bytes a block, which is also the offset of the second image
    // in the block buffer.
    const uint64_t secondImage = uint64_t(level.blockColumns) * level.blockRows * 8;
    const uint64_t pvrtcImage = uint64_t(level.pvrtcColumns) * level.pvrtcRows * 8;
    uint64_t bufferSize = 0;
    if (cpu && (code == 10 || code == 11)) {
        // The PVRTC pair of these formats reads a whole PVRTC image from the second
        // image's start, which for sides below 4 lies past max(w,2) x max(h,2) x 8.
        bufferSize = std::max(uint64_t(std::max(level.width, 2u)) * std::max(level.height, 2u) * 8,
                              secondImage + pvrtcImage);
    } else if (cpu) {
        // PVRTC has at least as many blocks as the other families at any size, so this also holds
        // a DXT or ETC1 colour and alpha pair.
        bufferSize = pvrtcImage * 2;
    }
    // A failed allocation takes the out-of-memory path.
    std::unique_ptr<uint8_t[], ZqtSystemFree> blockBuffer(
        cpu ? static_cast<uint8_t*>(Zunder::systemAlloc(bufferSize, Zunder::kSystemAllocZero)) : nullptr);
    // GPU targets are decoded straight into the output; CPU targets go through the buffer, which
    // is freed on every return.
    uint8_t* blocks = cpu ? blockBuffer.get() : m_output + m_outputCursor;
    const uint64_t room = cpu ? bufferSize : m_outputSize - m_outputCursor;

    int decoded = kZqtNoFamily;
    // Sections that are not wanted are still stepped over, also after the wanted one, because the
    // next level's record starts behind the last section.
    for (int family = 0; family < sectionCount(); ++family) {
        const Section section = sectionOf(family, level);
        bool take = family == wanted;
        if (wanted == kZqtNoFamily && decoded == kZqtNoFamily) take = !sectionIsEmpty(section);
        if (!take) {
            if (!stepOver(section)) return false;
            continue;
        }
        if (!readSection(section, blocks, room, level.index)) return false;
        decoded = family;
    }
    if (!cpu) return true;
    if (decoded == kZqtNoFamily) {
        // No section was taken, as with `Rgba` when all are empty. The pixels stay zero and the
        // mark tells the caller to skip the level.
        m_levelEmpty[level.index] = 1;
        return true;
    }

    uint8_t* pixels = m_output + m_outputCursor;
    const uint32_t w = level.width, h = level.height;
    switch (decoded) {
        case kZqtDxt:
            if (m_alpha)
                decodeDxt5ToArgb(blocks, pixels, w, h);
            else
                decodeDxt1ToArgb(blocks, pixels, w, h);
            break;
        case kZqtPvrtc:
            decodePvrtc4ToArgb(blocks, pixels, w, h, false);
            // The alpha pass comes second because it changes only the alpha byte of the words that
            // the colour pass wrote; the ETC1 pair below works the same way.
            if (code == 10 || code == 11) decodePvrtc4ToArgb(blocks + secondImage, pixels, w, h, true);
            break;
        case kZqtEtc1:
            decodeEtc1ToArgb(blocks, pixels, w, h, false);
            if (m_alpha) decodeEtc1ToArgb(blocks + secondImage, pixels, w, h, true);
            break;
        default:
            // Without alpha the alpha bytes stay 0, as the output was allocated zeroed.
            decodeEtc2ToArgb(blocks, pixels, w, h, m_alpha);
            break;
    }
    // Must follow both passes: Y is in the alpha byte, which PVRTC and ETC1 fill from the second
    // image.
    if (code == 10 || code == 11) convertYCoCgToArgb(pixels, pixels, w, h);
    return true;
}

}  // namespace stage3d
