/*
 * Holds one picture's planes in a single block and supplies what is needed to convert them to RGB.
 * `copyPlanes` fills the buffer, allocating only when the current block does not fit, and
 * `softwareHandle` lends out the planes with a converter made on demand. Those pointers are
 * borrowed: a new allocation invalidates the planes, and a changed colour space or range
 * invalidates the converter. Nothing here locks, so callers have to keep writing and reading
 * apart.
 */
#include "media/video/YuvFrameBuffer.h"

#include <cstring>

#include "media/video/codec/CodecMemory.h"

namespace coreplayer {

YuvFrameBuffer::~YuvFrameBuffer() {
    delete m_converter;
    freePlanes();
}

// Resets the plane pointers along with the block they point into. Size, strides and layout keep
// their old values, so a caller that leaves the buffer empty sets the layout itself.
void YuvFrameBuffer::freePlanes() {
    if (m_ownsAllocation) codecFree(m_allocation);
    m_allocation = nullptr;
    m_ownsAllocation = false;
    m_planes = PlaneTable();
}

// Works from `m_height`, which must be set beforehand. For height 5, strides 8, 4 and 8 and
// alignment 4, the planes take 40 + 12 + 12 + 40 bytes, as 5 rows need 3 chroma rows, and 3 spare
// bytes make 107.
bool YuvFrameBuffer::allocate(uint32_t lumaStride, uint32_t chromaStride, uint32_t alphaStride,
                              uint32_t alignment) {
    freePlanes();
    const uint64_t chromaRows = (uint64_t(m_height) + 1) / 2;
    const uint64_t lumaBytes = uint64_t(m_height) * lumaStride, chromaBytes = chromaRows * chromaStride;
    const uint64_t alphaBytes = uint64_t(m_height) * alphaStride;
    const uint64_t total = lumaBytes + 2 * chromaBytes + alphaBytes + (alignment ? alignment - 1 : 0);
    // The sum is kept in 64 bits so that an oversized picture is refused here and not cut down to
    // a small allocation.
    uint8_t* block = total <= UINT32_MAX ? codecAlloc(uint32_t(total)) : nullptr;
    if (!block) {
        m_useCount = 0;
        m_layout = kLayoutEmpty;
        return false;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Rounds up to the next multiple: address 1001 with alignment 4 becomes 1004. The spare bytes
    // in the total cover this shift, and `m_allocation` keeps the unshifted address for freeing.
    if (alignment > 1) start = (start + alignment - 1) / alignment * alignment;
    uint8_t* y = reinterpret_cast<uint8_t*>(start);
    m_allocation = block;
    m_ownsAllocation = true;
    m_alignment = alignment;
    m_planes.y = y;
    m_planes.u = y + lumaBytes;
    m_planes.v = m_planes.u + chromaBytes;
    m_planes.a = alphaStride ? m_planes.v + chromaBytes : nullptr;
    m_lumaStride = lumaStride;
    m_chromaStride = chromaStride;
    m_alphaStride = alphaStride;
    return true;
}

void YuvFrameBuffer::copyPlanes(const SoftwareVideoHandle& picture, uint32_t width, uint32_t height) {
    if (width == 0) width = uint32_t(picture.width > 0 ? picture.width : 0);
    if (height == 0) height = uint32_t(picture.height > 0 ? picture.height : 0);
    const uint32_t alphaStride = picture.planes.a ? picture.alphaStride : 0;
    // A picture without size or luma plane empties the buffer, so the previous picture does not
    // linger.
    if (width == 0 || height == 0 || !picture.planes.y) {
        freePlanes();
        m_width = m_height = 0;
        m_layout = kLayoutEmpty;
        return;
    }
    // Width is not compared, because strides and height alone fix the size of the block. After a
    // failed allocation the old strides remain, but the cleared ownership flag prevents a false
    // match.
    const bool reusable = m_ownsAllocation && m_lumaStride == picture.lumaStride &&
                          m_chromaStride == picture.chromaStride && m_alphaStride == alphaStride &&
                          m_height == height;
    m_width = width;
    m_height = height;
    if (!reusable && !allocate(picture.lumaStride, picture.chromaStride, alphaStride, 4)) return;
    const uint32_t chromaRows = (height + 1) / 2;
    // Whole strides are copied, padding included, which works because source and buffer have equal
    // strides here. The casts only undo the table's const pointers; the bytes belong to this
    // buffer.
    std::memcpy(const_cast<uint8_t*>(m_planes.y), picture.planes.y, size_t(height) * m_lumaStride);
    std::memcpy(const_cast<uint8_t*>(m_planes.u), picture.planes.u, size_t(chromaRows) * m_chromaStride);
    std::memcpy(const_cast<uint8_t*>(m_planes.v), picture.planes.v, size_t(chromaRows) * m_chromaStride);
    if (alphaStride)
        std::memcpy(const_cast<uint8_t*>(m_planes.a), picture.planes.a, size_t(height) * m_alphaStride);
    m_layout = alphaStride ? kLayoutWithAlpha : kLayoutThreePlanes;
}

void YuvFrameBuffer::setColorSpace(uint32_t colourSpace, bool fullRange) {
    if (colourSpace == UINT32_MAX) colourSpace = 0;
    // Returning early on equal values keeps the converter, and pointers to it already handed out,
    // alive.
    if (colourSpace == m_colourSpace && fullRange == m_fullRange) return;
    delete m_converter;
    m_converter = nullptr;
    m_colourSpace = colourSpace;
    m_fullRange = fullRange;
}

YuvRgbConverter* YuvFrameBuffer::converter() {
    if (!m_converter) m_converter = YuvRgbConverter::create(int32_t(m_colourSpace), m_fullRange);
    return m_converter;
}

namespace {

// Sets a to a x b, both row by row. The product is built aside because every entry of a row still
// needs that row's old values.
void multiplyMatrix3(float a[9], const float b[9]) {
    float product[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * b[k * 3 + j];
            product[i * 3 + j] = sum;
        }
    std::memcpy(a, product, sizeof(product));
}

}  // namespace

void computeYuvToRgbMatrix(uint32_t colourSpace, bool fullRange, float out[9]) {
    // The weights of blue and red in luma; green is the rest. Space 0 and unknown spaces use this
    // first pair, so green is 0.587.
    double kb = 0.114, kr = 0.299;
    if (colourSpace == 1) kb = 0.0722, kr = 0.2126;
    if (colourSpace == 2) kb = 0.087, kr = 0.212;
    if (colourSpace == 3) kb = 0.11, kr = 0.30;
    const double kg = 1.0 - kr - kb;
    // Limited range stretches 219 luma steps and 224 chroma steps to 255, hence 255/219 and
    // 255/224. For space 0 the second entry is then 1.772 x 1.13839, about 2.017.
    const double lumaScale = fullRange ? 1.0 : double(1.1643835f);
    const double chromaScale = fullRange ? 1.0 : 1.1383928571428572;
    const double values[9] = {lumaScale,
                              (2 - 2 * kb) * chromaScale,
                              0,
                              lumaScale,
                              kg != 0 ? -kb * (2 - 2 * kb) * chromaScale / kg : 0,
                              kg != 0 ? -kr * (2 - 2 * kr) * chromaScale / kg : 0,
                              lumaScale,
                              0,
                              (2 - 2 * kr) * chromaScale};
    for (int i = 0; i < 9; ++i) out[i] = float(values[i]);
    static constexpr float kPrimaries[3][9] = {
        {0.4306f, 0.3415f, 0.1783f, 0.2220f, 0.7066f, 0.0713f, 0.0202f, 0.1296f, 0.9391f},
        {0.4125f, 0.3576f, 0.1804f, 0.2127f, 0.7152f, 0.0722f, 0.0193f, 0.1192f, 0.9503f},
        {0.3936f, 0.3652f, 0.1916f, 0.2124f, 0.7010f, 0.0865f, 0.0187f, 0.1119f, 0.9582f},
    };
    static constexpr float kXyzToRgb[9] = {3.2405f, -1.5371f, -0.4985f, -0.9683f, 1.8760f,
                                           0.0416f, 0.0556f,  -0.2040f, 1.0572f};
    // Spaces 2 and 3 share the last table, and a space above 3 skips this step. For space 1 the
    // table and `kXyzToRgb` nearly cancel out (their product starts with about 1.0004), so its
    // matrix hardly changes.
    if (colourSpace <= 3) multiplyMatrix3(out, kPrimaries[colourSpace == 3 ? 2 : colourSpace]);
    multiplyMatrix3(out, kXyzToRgb);
}

SoftwareVideoHandle YuvFrameBuffer::softwareHandle() {
    SoftwareVideoHandle picture;
    picture.converter = converter();
    picture.width = int32_t(m_width);
    picture.height = int32_t(m_height);
    picture.planes = m_planes;
    picture.lumaStride = m_lumaStride;
    picture.chromaStride = m_chromaStride;
    picture.alphaStride = m_alphaStride;
    return picture;
}

}  // namespace coreplayer
