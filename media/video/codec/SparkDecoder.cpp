#include "media/video/codec/SparkDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/video/codec/CodecMemory.h"
#include "media/video/codec/H263Tables.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkInverseDct.h"
#include "media/video/codec/SparkPrediction.h"

namespace coreplayer {

namespace {

constexpr uint32_t kBorder = 16;
constexpr int32_t kStuffingIntra = 8, kStuffingInter = 20;

// Deblocking strength by quantiser.
constexpr int32_t kFilterStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4,  4,  4,  5,  5,  6,  6,  7,  7,
                                         7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

uint8_t saturate(int32_t value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// One edge position: p1 p2 | p3 p4 at `at - 2 step`, `at - step`, `at`, `at + step`.
void filterEdge(uint8_t* at, ptrdiff_t step, int32_t strength) {
    int32_t p1 = at[-2 * step], p2 = at[-step], p3 = at[0], p4 = at[step];
    const int32_t d = (p1 - 4 * p2 + 4 * p3 - p4) / 8;
    const int32_t magnitude = std::abs(d);
    int32_t d1 = std::max(0, magnitude - std::max(0, 2 * (magnitude - strength)));
    if (d < 0) d1 = -d1;
    const int32_t outer = p1 - p4;
    int32_t d2 = std::min(std::abs(outer) / 4, std::abs(d1) / 2);
    if (outer < 0) d2 = -d2;
    at[-step] = saturate(p2 + d1);
    at[0] = saturate(p3 - d1);
    at[-2 * step] = uint8_t(p1 - d2);
    at[step] = uint8_t(p4 + d2);
}

// An edge of `length` positions along `along`, across `across` (the step between p2 and p3).
void filterLine(uint8_t* start, ptrdiff_t along, ptrdiff_t across, uint32_t length, int32_t quantiser) {
    const int32_t strength = kFilterStrength[std::clamp(quantiser, 0, 31)];
    for (uint32_t i = 0; i < length; ++i) filterEdge(start + ptrdiff_t(i) * along, across, strength);
}

}  // namespace

std::unique_ptr<SparkDecoderCore> SparkDecoderCore::create(int32_t width, int32_t height, int32_t* result) {
    if (result) *result = SparkResult::kCreationFailed;
    if (width < 1 || height < 1 || width > 0x7FFF0 || height > 0x7FFF0) return nullptr;
    std::unique_ptr<SparkDecoderCore> core(new (std::nothrow) SparkDecoderCore());
    if (!core) return nullptr;
    core->m_trees = acquireDecoderCodeTrees();
    if (!core->m_trees) return nullptr;
    core->m_width = width;
    core->m_height = height;
    core->m_paddedWidth = (uint32_t(width) + 15) & ~15u;
    core->m_paddedHeight = (uint32_t(height) + 15) & ~15u;
    core->m_columns = core->m_paddedWidth / 16;
    core->m_rows = core->m_paddedHeight / 16;
    core->m_macroblockCount = core->m_columns * core->m_rows;
    core->m_lumaStride = core->m_paddedWidth + 2 * kBorder;
    core->m_chromaStride = core->m_paddedWidth / 2 + 2 * kBorder;
    const uint32_t lumaRows = core->m_paddedHeight + 2 * kBorder,
                   chromaRows = core->m_paddedHeight / 2 + 2 * kBorder;
    for (auto& frame : core->m_blocks) {
        const uint32_t sizes[3] = {lumaRows * core->m_lumaStride, chromaRows * core->m_chromaStride,
                                   chromaRows * core->m_chromaStride};
        for (int plane = 0; plane < 3; ++plane) {
            frame[plane] = codecAllocAligned(sizes[plane], 32);
            if (!frame[plane]) return nullptr;
            std::memset(frame[plane], 127, sizes[plane]);
        }
    }
    for (int f = 0; f < 2; ++f) {
        core->m_frames[f].planes[0] = core->m_blocks[f][0] + kBorder * core->m_lumaStride + kBorder;
        core->m_frames[f].planes[1] = core->m_blocks[f][1] + kBorder * core->m_chromaStride + kBorder;
        core->m_frames[f].planes[2] = core->m_blocks[f][2] + kBorder * core->m_chromaStride + kBorder;
    }
    core->m_types.reset(new (std::nothrow) int16_t[core->m_macroblockCount]());
    core->m_quantisers.reset(new (std::nothrow) int32_t[core->m_macroblockCount]());
    core->m_vectors.reset(new (std::nothrow) Vector[size_t(core->m_macroblockCount) * 4]());
    if (!core->m_types || !core->m_quantisers || !core->m_vectors) return nullptr;
    if (result) *result = SparkResult::kSuccess;
    return core;
}

SparkDecoderCore::~SparkDecoderCore() {
    if (m_trees) releaseDecoderCodeTrees();
    for (auto& frame : m_blocks)
        for (uint8_t* block : frame) codecFreeAligned(block);
}

int32_t SparkDecoderCore::readHeaderFields(SparkPictureHeader& header) {
    if (m_reader.remainingBits() < 17 || m_reader.readBits(17) != 1) return SparkResult::kInvalidData;
    header.version = m_reader.readBits(5);
    if (m_reader.error()) return SparkResult::kDataExhausted;
    if (header.version > 1) return SparkResult::kInvalidData;
    m_reader.readBits(8);  // temporal reference
    static constexpr int32_t kSizes[8][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                             {128, 96}, {320, 240}, {160, 120}, {0, 0}};
    const uint32_t sizeCode = m_reader.readBits(3);
    if (sizeCode == 7) return SparkResult::kInvalidData;
    if (sizeCode <= 1) {
        const uint32_t bits = sizeCode == 0 ? 8 : 16;
        header.width = int32_t(m_reader.readBits(bits));
        header.height = int32_t(m_reader.readBits(bits));
        if (!m_reader.error() && (header.width == 0 || header.height == 0)) return SparkResult::kInvalidData;
    } else {
        header.width = kSizes[sizeCode][0];
        header.height = kSizes[sizeCode][1];
    }
    header.pictureType = m_reader.readBits(2);
    header.deblocking = m_reader.readBits(1) != 0;
    header.quantiser = int32_t(m_reader.readBits(5));
    while (m_reader.readBits(1) && !m_reader.error()) m_reader.readBits(8);
    if (m_reader.error()) return SparkResult::kDataExhausted;
    return SparkResult::kSuccess;
}

int32_t SparkDecoderCore::readPictureHeader(const uint8_t* data, uint32_t length,
                                            SparkPictureHeader& header) {
    m_reader.attach(data, length);
    const int32_t result = readHeaderFields(header);
    m_reader.takeError();
    return result;
}

int32_t SparkDecoderCore::decodePicture(const uint8_t* data, uint32_t length, PlaneTable& planes,
                                        uint32_t& lumaStride, uint32_t& chromaStride) {
    m_dequant = currentDequantTable();
    if (!m_dequant) return SparkResult::kInvalidData;
    SparkPictureHeader header;
    m_reader.attach(data, length);
    int32_t result = readHeaderFields(header);
    if (result != SparkResult::kSuccess) {
        m_reader.takeError();
        return result;
    }
    if (header.width != m_width || header.height != m_height) return SparkResult::kSizeChanged;
    m_version = header.version;
    if (header.pictureType == 0)
        decodeIntraPicture(header.quantiser);
    else if (header.pictureType != 3)
        result = decodeInterPicture(header.quantiser);
    const uint32_t error = m_reader.takeError();
    if (error) return int32_t(error);
    if (result != SparkResult::kSuccess) return result;

    const Frame& current = m_frames[m_currentFrame];
    const Frame* output = &current;
    const bool filter = m_deblockingMode == 2 || (m_deblockingMode == 0 && header.deblocking);
    if (filter) {
        if (header.pictureType != 2) output = &m_frames[1 - m_currentFrame];
        deblockPicture(current, *output);
    }
    planes.y = output->planes[0];
    planes.u = output->planes[1];
    planes.v = output->planes[2];
    planes.a = nullptr;
    lumaStride = m_lumaStride;
    chromaStride = m_chromaStride;
    if (header.pictureType != 2) m_currentFrame = 1 - m_currentFrame;
    return SparkResult::kSuccess;
}

void SparkDecoderCore::decodeIntraPicture(int32_t quantiser) {
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            int32_t mcbpc;
            do mcbpc = m_reader.readCode(m_trees->intraMcbpc);
            while (mcbpc == kStuffingIntra && !m_reader.error());
            const int32_t cbpy = m_reader.readCode(m_trees->cbpy);
            if (mcbpc & 4) {
                static constexpr int32_t kChange[4] = {-1, -2, 1, 2};
                quantiser += kChange[m_reader.readBits(2)];
            }
            if (m_reader.error()) return;
            quantiser = std::clamp(quantiser, 1, 31);
            const uint32_t index = row * m_columns + column;
            m_quantisers[index] = quantiser;
            m_types[index] = int16_t(mcbpc & 4 ? 4 : 3);
            decodeIntraMacroblock(column, row, mcbpc, cbpy, quantiser);
            if (m_reader.error()) return;
        }
}

void SparkDecoderCore::decodeIntraMacroblock(uint32_t column, uint32_t row, int32_t mcbpc, int32_t cbpy,
                                             int32_t quantiser) {
    const Frame& frame = m_frames[m_currentFrame];
    uint8_t* luma = frame.planes[0] + size_t(row) * 16 * m_lumaStride + column * 16;
    for (uint32_t block = 0; block < 4; ++block) {
        uint8_t* at = luma + size_t(block / 2) * 8 * m_lumaStride + (block % 2) * 8;
        decodeIntraBlock(at, m_lumaStride, cbpy & (8 >> block), quantiser);
    }
    const size_t chromaOffset = size_t(row) * 8 * m_chromaStride + column * 8;
    decodeIntraBlock(frame.planes[1] + chromaOffset, m_chromaStride, mcbpc & 2, quantiser);
    decodeIntraBlock(frame.planes[2] + chromaOffset, m_chromaStride, mcbpc & 1, quantiser);
}

void SparkDecoderCore::decodeIntraBlock(uint8_t* pixels, uint32_t stride, bool coded, int32_t quantiser) {
    int32_t dc = int32_t(m_reader.readBits(8));
    if (dc == 255) dc = 128;
    if (!coded) {
        for (uint32_t row = 0; row < 8; ++row) std::memset(pixels + size_t(row) * stride, dc, 8);
        return;
    }
    int32_t coefficients[64] = {};
    coefficients[0] = dc * 8;
    uint32_t last = 0;
    if (!readBlockCoefficients(coefficients, 1, quantiser, last)) return;
    inverseDctToPixels(coefficients, pixels, stride);
}

bool SparkDecoderCore::readCoefficient(bool& last, uint32_t& run, int32_t& level) {
    const int32_t code = m_reader.readCode(m_trees->tcoef);
    if (m_reader.error()) return false;
    if (code != H263::kTcoefEscape) {
        last = code >= H263::kTcoefFirstLast;
        run = uint32_t(H263::kTcoefRun[code]);
        level = H263::kTcoefLevel[code];
        if (m_reader.readBits(1)) level = -level;
        return !m_reader.error();
    }
    uint32_t levelBits = 8;
    if (m_version == 1) levelBits = m_reader.readBits(1) ? 11 : 7;
    last = m_reader.readBits(1) != 0;
    run = m_reader.readBits(6);
    const uint32_t raw = m_reader.readBits(levelBits);
    // Two's complement of `levelBits` bits.
    level = int32_t(raw) - ((raw >> (levelBits - 1)) ? int32_t(1u << levelBits) : 0);
    return !m_reader.error();
}

bool SparkDecoderCore::readBlockCoefficients(int32_t* coefficients, uint32_t firstPosition, int32_t quantiser,
                                             uint32_t& lastPosition) {
    const int16_t* dequant = m_dequant + quantiser * 2048;
    uint32_t position = firstPosition;
    for (;;) {
        bool last = false;
        uint32_t run = 0;
        int32_t level = 0;
        if (!readCoefficient(last, run, level)) return false;
        position += run;
        // An event past the last position ends the block; such streams are invalid and
        // the block keeps what it has.
        if (position > 63) return true;
        coefficients[H263::kZigzag[position]] = dequant[level];
        lastPosition = position;
        ++position;
        if (last) return true;
    }
}

void SparkDecoderCore::decodeInterBlock(int16_t* residual, uint32_t stride, int32_t quantiser) {
    int32_t coefficients[64] = {};
    uint32_t last = 0;
    if (!readBlockCoefficients(coefficients, 0, quantiser, last)) return;
    inverseDctToResidual(coefficients, residual, stride);
}

SparkDecoderCore::Vector SparkDecoderCore::neighbourVector(int32_t column, int32_t row, uint32_t slot) const {
    if (column < 0 || row < 0 || column >= int32_t(m_columns)) return {};
    const uint32_t index = uint32_t(row) * m_columns + uint32_t(column);
    return m_vectors[size_t(index) * 4 + (m_types[index] == 2 ? slot : 0)];
}

SparkDecoderCore::Vector SparkDecoderCore::predictVector(uint32_t column, uint32_t row,
                                                         uint32_t block) const {
    const int32_t c = int32_t(column), r = int32_t(row);
    const Vector* own = &m_vectors[(size_t(row) * m_columns + column) * 4];
    Vector left, above, aboveRight;
    switch (block) {
        case 0:
            left = neighbourVector(c - 1, r, 1);
            above = neighbourVector(c, r - 1, 2);
            aboveRight = neighbourVector(c + 1, r - 1, 2);
            break;
        case 1:
            left = own[0];
            above = neighbourVector(c, r - 1, 3);
            aboveRight = neighbourVector(c + 1, r - 1, 2);
            break;
        case 2:
            left = neighbourVector(c - 1, r, 3);
            above = own[0];
            aboveRight = own[1];
            break;
        default:
            left = own[2];
            above = own[0];
            aboveRight = own[1];
            break;
    }
    if (row == 0 && block <= 1) return left;
    auto median = [](int32_t a, int32_t b, int32_t d) {
        return a + b + d - std::max({a, b, d}) - std::min({a, b, d});
    };
    return {median(left.x, above.x, aboveRight.x), median(left.y, above.y, aboveRight.y)};
}

void SparkDecoderCore::decodeMotionVectors(uint32_t column, uint32_t row, bool fourVectors) {
    Vector* own = &m_vectors[(size_t(row) * m_columns + column) * 4];
    auto wrap = [](int32_t v) { return v >= 32 ? v - 64 : (v <= -33 ? v + 64 : v); };
    for (uint32_t block = 0; block < (fourVectors ? 4u : 1u); ++block) {
        const int32_t dx = m_reader.readCode(m_trees->mvd);
        const int32_t dy = m_reader.readCode(m_trees->mvd);
        if (m_reader.error()) return;
        const Vector prediction = predictVector(column, row, block);
        own[block] = {wrap(prediction.x + dx), wrap(prediction.y + dy)};
    }
}

void SparkDecoderCore::copyMacroblock(uint32_t column, uint32_t row) {
    const Frame& current = m_frames[m_currentFrame];
    const Frame& reference = m_frames[1 - m_currentFrame];
    const size_t luma = size_t(row) * 16 * m_lumaStride + column * 16;
    for (uint32_t line = 0; line < 16; ++line)
        std::memcpy(current.planes[0] + luma + line * m_lumaStride,
                    reference.planes[0] + luma + line * m_lumaStride, 16);
    const size_t chroma = size_t(row) * 8 * m_chromaStride + column * 8;
    for (int plane = 1; plane < 3; ++plane)
        for (uint32_t line = 0; line < 8; ++line)
            std::memcpy(current.planes[plane] + chroma + line * m_chromaStride,
                        reference.planes[plane] + chroma + line * m_chromaStride, 8);
}

void SparkDecoderCore::reconstructInter(uint32_t column, uint32_t row, uint32_t codedBlocks,
                                        bool fourVectors) {
    const Frame& current = m_frames[m_currentFrame];
    const Frame& reference = m_frames[1 - m_currentFrame];
    const Vector* own = &m_vectors[(size_t(row) * m_columns + column) * 4];
    const size_t luma = size_t(row) * 16 * m_lumaStride + column * 16;
    for (uint32_t block = 0; block < 4; ++block) {
        const size_t offset = luma + size_t(block / 2) * 8 * m_lumaStride + (block % 2) * 8;
        const Vector& v = own[fourVectors ? block : 0];
        sparkPredictBlock(reference.planes[0] + offset, m_lumaStride, v.x, v.y, 8, current.planes[0] + offset,
                          m_lumaStride);
        if (codedBlocks & (32 >> block))
            sparkAddResidual(current.planes[0] + offset, m_lumaStride,
                             m_residual + (block / 2) * 128 + (block % 2) * 8, 16);
    }
    Vector chromaVector;
    if (fourVectors) {
        chromaVector = {sparkFourVectorChroma(own[0].x + own[1].x + own[2].x + own[3].x),
                        sparkFourVectorChroma(own[0].y + own[1].y + own[2].y + own[3].y)};
    } else {
        chromaVector = {sparkOneVectorChroma(own[0].x), sparkOneVectorChroma(own[0].y)};
    }
    const size_t chroma = size_t(row) * 8 * m_chromaStride + column * 8;
    for (uint32_t plane = 1; plane < 3; ++plane) {
        sparkPredictBlock(reference.planes[plane] + chroma, m_chromaStride, chromaVector.x, chromaVector.y, 8,
                          current.planes[plane] + chroma, m_chromaStride);
        if (codedBlocks & (2 >> (plane - 1)))
            sparkAddResidual(current.planes[plane] + chroma, m_chromaStride,
                             m_residual + 256 + (plane - 1) * 64, 8);
    }
}

int32_t SparkDecoderCore::decodeInterPicture(int32_t quantiser) {
    const Frame& reference = m_frames[1 - m_currentFrame];
    extendBorders(reference);
    std::fill(m_vectors.get(), m_vectors.get() + size_t(m_macroblockCount) * 4, Vector());
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            const uint32_t index = row * m_columns + column;
            int32_t mcbpc = kStuffingInter;
            bool skipped = false;
            while (mcbpc == kStuffingInter && !m_reader.error()) {
                if (m_reader.readBits(1)) {
                    skipped = true;
                    break;
                }
                mcbpc = m_reader.readCode(m_trees->interMcbpc);
            }
            if (m_reader.error()) return SparkResult::kSuccess;
            if (skipped) {
                copyMacroblock(column, row);
                m_types[index] = 0;
                continue;
            }
            const int32_t type = mcbpc >> 2;
            int32_t cbpy = m_reader.readCode(m_trees->cbpy);
            if (m_reader.error()) return SparkResult::kSuccess;
            if (type > 4) return SparkResult::kBadMacroblock;
            if (type == 1 || type == 4) {
                static constexpr int32_t kChange[4] = {-1, -2, 1, 2};
                quantiser = std::clamp(quantiser + kChange[m_reader.readBits(2)], 1, 31);
            } else if (quantiser == 0) {
                return SparkResult::kBadMacroblock;
            }
            m_types[index] = int16_t(type);
            m_quantisers[index] = quantiser;
            if (type >= 3) {
                decodeIntraMacroblock(column, row, mcbpc, cbpy, quantiser);
            } else {
                const bool fourVectors = type == 2;
                decodeMotionVectors(column, row, fourVectors);
                cbpy ^= 15;
                const uint32_t coded = uint32_t(cbpy) << 2 | uint32_t(mcbpc & 3);
                for (uint32_t block = 0; block < 6 && !m_reader.error(); ++block) {
                    if (!(coded & (32 >> block))) continue;
                    if (block < 4)
                        decodeInterBlock(m_residual + (block / 2) * 128 + (block % 2) * 8, 16, quantiser);
                    else
                        decodeInterBlock(m_residual + 256 + (block - 4) * 64, 8, quantiser);
                }
                if (m_reader.error()) return SparkResult::kSuccess;
                reconstructInter(column, row, coded, fourVectors);
            }
            if (m_reader.error()) return SparkResult::kSuccess;
        }
    return SparkResult::kSuccess;
}

void SparkDecoderCore::extendBorders(const Frame& frame) {
    const uint32_t widths[3] = {m_paddedWidth, m_paddedWidth / 2, m_paddedWidth / 2};
    const uint32_t heights[3] = {m_paddedHeight, m_paddedHeight / 2, m_paddedHeight / 2};
    const uint32_t strides[3] = {m_lumaStride, m_chromaStride, m_chromaStride};
    for (int plane = 0; plane < 3; ++plane) {
        uint8_t* first = frame.planes[plane];
        const uint32_t stride = strides[plane], width = widths[plane];
        for (uint32_t row = 0; row < heights[plane]; ++row) {
            uint8_t* line = first + size_t(row) * stride;
            std::memset(line - kBorder, line[0], kBorder);
            std::memset(line + width, line[width - 1], kBorder);
        }
        const uint8_t* top = first - kBorder;
        const uint8_t* bottom = first + size_t(heights[plane] - 1) * stride - kBorder;
        for (uint32_t row = 1; row <= kBorder; ++row) {
            std::memcpy(const_cast<uint8_t*>(top) - size_t(row) * stride, top, width + 2 * kBorder);
            std::memcpy(const_cast<uint8_t*>(bottom) + size_t(row) * stride, bottom, width + 2 * kBorder);
        }
    }
}

void SparkDecoderCore::deblockPicture(const Frame& current, const Frame& output) {
    if (&current != &output) {
        std::memcpy(output.planes[0], current.planes[0], size_t(m_paddedHeight) * m_lumaStride);
        for (int plane = 1; plane < 3; ++plane)
            std::memcpy(output.planes[plane], current.planes[plane],
                        size_t(m_paddedHeight / 2) * m_chromaStride);
    }
    const ptrdiff_t luma = ptrdiff_t(m_lumaStride), chroma = ptrdiff_t(m_chromaStride);
    for (uint32_t row = 0; row < m_rows; ++row)
        for (uint32_t column = 0; column < m_columns; ++column) {
            const int32_t own = m_quantisers[row * m_columns + column];
            uint8_t* y = output.planes[0] + size_t(row) * 16 * m_lumaStride + column * 16;
            filterLine(y + 8 * luma, 1, luma, 16, own);
            if (row + 1 == m_rows) continue;
            const int32_t below = m_quantisers[(row + 1) * m_columns + column];
            filterLine(y + 16 * luma, 1, luma, 16, below);
            const size_t c = size_t(row) * 8 * m_chromaStride + column * 8;
            filterLine(output.planes[1] + c + 8 * chroma, 1, chroma, 8, below);
            filterLine(output.planes[2] + c + 8 * chroma, 1, chroma, 8, below);
        }
    for (uint32_t column = 0; column < m_columns; ++column)
        for (uint32_t row = 0; row < m_rows; ++row) {
            const int32_t own = m_quantisers[row * m_columns + column];
            uint8_t* y = output.planes[0] + size_t(row) * 16 * m_lumaStride + column * 16;
            filterLine(y + 8, luma, 1, 16, own);
            if (column + 1 == m_columns) continue;
            const int32_t right = m_quantisers[row * m_columns + column + 1];
            filterLine(y + 16, luma, 1, 16, right);
            const size_t c = size_t(row) * 8 * m_chromaStride + column * 8;
            filterLine(output.planes[1] + c + 8, chroma, 1, 8, right);
            filterLine(output.planes[2] + c + 8, chroma, 1, 8, right);
        }
}

SparkDecoder* SparkDecoder::create(int32_t width, int32_t height) {
    auto* decoder = new (std::nothrow) SparkDecoder();
    if (!decoder) return nullptr;
    decoder->width = width;
    decoder->height = height;
    decoder->m_core = SparkDecoderCore::create(width, height);
    decoder->converter = YuvRgbConverter::create(0, false);
    return decoder;
}

void SparkDecoder::destroy(SparkDecoder* decoder) {
    delete decoder;
}

SparkDecoder::~SparkDecoder() {
    delete converter;
}

int32_t SparkDecoder::decode(const uint8_t* data, uint32_t length, const PixelBufferDesc* dest) {
    if (!m_core) return SparkResult::kNoCore;
    PlaneTable delivered;
    uint32_t luma = 0, chroma = 0;
    const int32_t result = m_core->decodePicture(data, length, delivered, luma, chroma);
    if (result != SparkResult::kSuccess) return result;
    planes = delivered;
    lumaStride = luma;
    chromaStride = chroma;
    alphaStride = 0;
    if (dest) return convertPictureToBuffer(this, dest);
    return result;
}

int32_t SparkDecoder::parseHeader(const uint8_t* data, uint32_t length, uint32_t* pictureType, int32_t* width,
                                  int32_t* height) {
    if (!m_core) return SparkResult::kNoCore;
    SparkPictureHeader header;
    const int32_t result = m_core->readPictureHeader(data, length, header);
    if (result == SparkResult::kDataExhausted) return SparkResult::kInvalidData;
    if (result != SparkResult::kSuccess) return result;
    if (pictureType) *pictureType = header.pictureType;
    if (width) *width = header.width;
    if (height) *height = header.height;
    return SparkResult::kSuccess;
}

int32_t SparkDecoder::setOption(const Option& option) {
    if (option.size != 8) return SparkResult::kBadOptionRecord;
    if (!m_core) return SparkResult::kNoCore;
    m_core->setDeblockingMode(option.value);
    return SparkResult::kSuccess;
}

}  // namespace coreplayer
