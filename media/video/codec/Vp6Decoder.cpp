/*
 * Decodes VP6 frames into bordered planar buffers and hands out the newest picture, converted into
 * a caller's buffer on request. The core's decodeFrame parses the header, updates the probability
 * models, then takes each macroblock through motion, coefficients, DC prediction and
 * reconstruction. Models, type and vector maps and the three frames live in one State that carries
 * over between frames, so frames must come in stream order from a key frame on. The outer decoder
 * publishes plane pointers in getFrame, and attachAlpha borrows the luma plane of a second
 * decoder.
 */
#include "media/video/codec/Vp6Decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/video/codec/CodecMemory.h"
#include "media/video/codec/H263Tables.h"
#include "media/video/codec/Vp6Tables.h"

namespace coreplayer {

namespace {

using namespace Vp6Tables;

// Bytes kept readable before and after a frame's block: vectors the bounds test admits
// may displace a block a little beyond the bordered planes.
constexpr uint32_t kGuard = 128;
constexpr uint32_t kAlign = 32;
// The neighbour search looks up to two cells away, so the maps carry spare cells on every side and
// need no edge tests. Those cells keep type 1, whose reference is 0, and so they match neither the
// previous nor the golden frame.
constexpr int kGridBorder = 3;

inline uint8_t clampPixel(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// Groups widen with the position in coding order: 1 is in group 0, 4 in group 1, 5 in group 2, and
// everything from 37 up in group 5.
inline int coefficientGroup(int index) {
    return index <= 1 ? 0 : index <= 4 ? 1 : index <= 10 ? 2 : index <= 21 ? 3 : index <= 36 ? 4 : 5;
}

// Raw bits, most significant first; past the end they read as zero.
class RawBitReader {
public:
    RawBitReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    uint32_t read(int count) {
        uint32_t value = 0;
        while (count-- > 0) {
            const uint32_t byte = m_position >> 3;
            const uint32_t bit = byte < m_size ? (m_data[byte] >> (7 - (m_position & 7))) & 1 : 0;
            value = value << 1 | bit;
            ++m_position;
        }
        return value;
    }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

// A binary arithmetic decoder. m_value is a 32-bit window whose top byte is weighed against
// m_range, and m_count is the number of doublings left before the lowest byte is empty and the
// next input byte is merged in. Past the end zero bytes are fed, so a short buffer yields bits
// instead of an error.
class BoolDecoder {
public:
    void start(const uint8_t* begin, const uint8_t* end) {
        m_range = 255;
        m_value = 0;
        m_position = begin;
        m_end = end;
        for (int i = 0; i < 4; ++i) m_value = m_value << 8 | nextByte();
        m_count = 8;
    }
    inline int read(uint32_t probability) {
        // The split lies between 1 and the range, and `probability` is the chance of a 0 in
        // 256ths. With range 255 and probability 128 it is 1 + (254 * 128 >> 8) = 128; a 0 then
        // leaves range 128 with no shift, a 1 leaves 127 and doubles it to 254.
        const int bit = decide(1 + (((m_range - 1) * probability) >> 8));
        while (m_range < 128) shift();
        return bit;
    }
    // Exactly one doubling, whatever the range: a range of 128 becomes 256.
    inline int readEven() {
        // The split equals that of read(128), but the doubling is unconditional. The two are not
        // interchangeable, because a different range afterwards changes the splits of later reads.
        const int bit = decide((m_range + 1) >> 1);
        shift();
        return bit;
    }
    uint32_t field(int bits) {
        uint32_t value = 0;
        while (bits-- > 0) value = value << 1 | uint32_t(readEven());
        return value;
    }
    uint8_t probability7() {
        // Seven bits are doubled to an even probability, and 0 is raised to 1: the results are 1
        // or 2 to 254.
        const uint32_t value = field(7) << 1;
        return uint8_t(value ? value : 1);
    }

private:
    inline int decide(uint32_t split) {
        // A 0 takes the lower part of the interval and keeps the value; a 1 takes the upper part,
        // so the split is subtracted from both range and value.
        if (m_value < split << 24) {
            m_range = split;
            return 0;
        }
        m_range -= split;
        m_value -= split << 24;
        return 1;
    }
    inline uint32_t nextByte() { return m_position < m_end ? *m_position++ : 0; }
    inline void shift() {
        m_range <<= 1;
        m_value <<= 1;
        // Eight doublings have emptied the low byte by the time the count reaches zero, so the new
        // byte can be or-ed in without touching live bits.
        if (--m_count == 0) {
            m_value |= nextByte();
            m_count = 8;
        }
    }

    uint32_t m_range = 255, m_value = 0;
    int m_count = 8;
    const uint8_t* m_position = nullptr;
    const uint8_t* m_end = nullptr;
};

// A token below the first node of the tree: `low` gives the probabilities of nodes 2 to
// 4, `high` those of nodes 5 to 10.
inline int readNonzeroToken(BoolDecoder& d, const uint8_t* low, const uint8_t* high) {
    // Tokens 1 to 4 are literal values and 5 to 10 name ranges that need extra bits. Bits 1, 0, 1,
    // 0 at nodes 2, 3, 4 and 5 give token 3. The DC caller passes a context table as `low`, which
    // has just nodes 0 to 4; the AC caller passes one table twice.
    if (!d.read(low[2])) return 1;
    if (!d.read(low[3])) return !d.read(low[4]) ? 2 : (d.read(high[5]) ? 4 : 3);
    if (!d.read(high[6])) return d.read(high[7]) ? 6 : 5;
    if (!d.read(high[8])) return d.read(high[9]) ? 8 : 7;
    return d.read(high[10]) ? 10 : 9;
}

// Huffman-mode bits over the coefficient partition, most significant first, refilled
// four bytes at a time; past the end they read as zero.
class HuffmanBitReader {
public:
    void start(const uint8_t* begin, const uint8_t* end) {
        m_position = begin;
        m_end = end;
        m_window = 0;
        m_bits = 0;
    }
    inline uint32_t bit() {
        // Refilling waits until the window is empty, so m_bits runs from 32 down to 0 and the
        // shift in the return stays below 32.
        if (m_bits == 0) refill();
        --m_bits;
        return (m_window >> m_bits) & 1;
    }
    uint32_t field(int bits) {
        uint32_t value = 0;
        while (bits-- > 0) value = value << 1 | bit();
        return value;
    }

private:
    void refill() {
        m_window = 0;
        for (int i = 0; i < 4; ++i) m_window = m_window << 8 | (m_position < m_end ? *m_position++ : 0u);
        m_bits = 32;
    }
    const uint8_t* m_position = nullptr;
    const uint8_t* m_end = nullptr;
    uint32_t m_window = 0;
    int m_bits = 0;
};

// A decoding tree: entries c and c + 1 give the codes reached from node c by bit 0 and 1;
// an odd code is the leaf of symbol code >> 1.
struct HuffmanTree {
    // Twelve symbols need eleven inner nodes of two entries each, so 22 of the 24 entries are the
    // most a tree fills.
    uint16_t nodes[2 * 12] = {};
};

// Leaf weights of the token tree (12 symbols, probabilities k0..k10) or the run tree
// (9 symbols, p0..p7).
void tokenTreeWeights(const uint8_t* k, uint32_t* weights) {
    // Shares a node's weight between its branches in proportion to the bool-mode probability. With
    // weight 256 and p 128 they get 128 and 127; the rounding loses a little and can leave a leaf
    // at 0, which buildHuffmanTree raises to 1.
    auto split = [](uint32_t weight, uint8_t p, uint32_t& zero, uint32_t& one) {
        zero = (weight * p) >> 8;
        one = (weight * (255 - p)) >> 8;
    };
    uint32_t n1, n2, n3, n4, n5, n6, n7, n8, n9, n10;
    split(256, k[0], n1, n2);
    // The zero branch is symbol 11, the end of the block, and the one branch is symbol 0, a zero
    // coefficient; readCoefficientsBool assigns the same node the same way.
    split(n1, k[1], weights[11], weights[0]);
    split(n2, k[2], weights[1], n3);
    split(n3, k[3], n4, n6);
    split(n4, k[4], weights[2], n5);
    split(n5, k[5], weights[3], weights[4]);
    split(n6, k[6], n7, n8);
    split(n7, k[7], weights[5], weights[6]);
    split(n8, k[8], n9, n10);
    split(n9, k[9], weights[7], weights[8]);
    split(n10, k[10], weights[9], weights[10]);
}

// Symbol s stands for a run of s + 1, and symbol 8 for a run of 9 or more whose excess follows as
// raw bits. The tree has the shape that readCoefficientsBool walks for its runs, so both modes
// share runProbabilities.
void runTreeWeights(const uint8_t* p, uint32_t* weights) {
    auto split = [](uint32_t weight, uint8_t q, uint32_t& zero, uint32_t& one) {
        zero = (weight * q) >> 8;
        one = (weight * (255 - q)) >> 8;
    };
    uint32_t n1, n2, n3, n4, n5, n6, n7;
    split(256, p[0], n1, n4);
    split(n1, p[1], n2, n3);
    split(n2, p[2], weights[0], weights[1]);
    split(n3, p[3], weights[2], weights[3]);
    split(n4, p[4], n5, weights[8]);
    split(n5, p[5], n6, n7);
    split(n6, p[6], weights[4], weights[5]);
    split(n7, p[7], weights[6], weights[7]);
}

void buildHuffmanTree(const uint32_t* leafWeights, int count, HuffmanTree& tree) {
    struct Entry {
        uint32_t weight;
        uint16_t code;
    };
    Entry list[12];
    int size = 0;
    // Keeps the list ascending by weight. A new entry goes in front of entries of equal weight,
    // and this tie rule is part of the format: another order would give other codes for the same
    // probabilities.
    auto insert = [&](Entry entry) {
        int at = 0;
        while (at < size && list[at].weight < entry.weight) ++at;
        for (int i = size; i > at; --i) list[i] = list[i - 1];
        list[at] = entry;
        ++size;
    };
    for (int s = 0; s < count; ++s) insert({std::max<uint32_t>(leafWeights[s], 1), uint16_t(2 * s + 1)});
    // Inner nodes are numbered from the top down in steps of two, so the last merge lands on node
    // 0, where decodeHuffman starts. For 12 symbols the first merge gets node 20 and the eleventh
    // gets node 0.
    uint16_t nextCode = uint16_t(2 * count - 4);
    while (size >= 2) {
        const Entry a = list[0], b = list[1];
        size -= 2;
        for (int i = 0; i < size; ++i) list[i] = list[i + 2];
        // The lighter of the two entries is reached by bit 0, the heavier by bit 1.
        tree.nodes[nextCode] = a.code;
        tree.nodes[nextCode + 1] = b.code;
        insert({a.weight + b.weight, nextCode});
        nextCode = uint16_t(nextCode - 2);
    }
}

inline int decodeHuffman(const HuffmanTree& tree, HuffmanBitReader& reader) {
    uint32_t code = 0;
    // Inner codes are even and index the next pair directly; the first odd code ends the walk. An
    // odd code of 23 is symbol 11.
    do code = tree.nodes[code + reader.bit()];
    while (!(code & 1));
    return int(code >> 1);
}

// The VP3 inverse transform of one row or column; `shift` 0 for the first pass, 4 with
// rounding for the second.
inline int32_t mul(int32_t a, int32_t c) {
    // The product is formed in 64 bits because a sum of 16-bit inputs times a constant near 65536
    // can exceed 32 bits. The shift floors negative products.
    return int32_t((int64_t(a) * c) >> 16);
}

// kCn is cos(n * pi / 16) scaled by 65536; kC4, for instance, is 0.70711 * 65536 = 46341.
constexpr int32_t kC1 = 64277, kC2 = 60547, kC3 = 54491, kC4 = 46341, kC5 = 36410, kC6 = 25080, kC7 = 12785;

template <typename Out>
inline void idct1d(const int16_t* in, int inStep, Out* out, int outStep, bool second) {
    const int32_t x0 = in[0], x1 = in[inStep], x2 = in[2 * inStep], x3 = in[3 * inStep], x4 = in[4 * inStep],
                  x5 = in[5 * inStep], x6 = in[6 * inStep], x7 = in[7 * inStep];
    // An all-zero line is common and skips the arithmetic. The result is the same in the second
    // pass too, where the rounding term alone gives 8 >> 4 = 0.
    if (!(x0 | x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        for (int i = 0; i < 8; ++i) out[i * outStep] = 0;
        return;
    }
    const int32_t a = mul(x1, kC1) + mul(x7, kC7);
    const int32_t b = mul(x1, kC7) - mul(x7, kC1);
    const int32_t c = mul(x3, kC3) + mul(x5, kC5);
    const int32_t d = mul(x5, kC3) - mul(x3, kC5);
    const int32_t ad = mul(a - c, kC4);
    const int32_t bd = mul(b - d, kC4);
    const int32_t cd = a + c;
    const int32_t dd = b + d;
    int32_t e = mul(x0 + x4, kC4);
    int32_t f = mul(x0 - x4, kC4);
    // Each output contains either e or f exactly once, so adding 8 to these two rounds all eight
    // results before the shift by 4.
    if (second) {
        e += 8;
        f += 8;
    }
    const int32_t g = mul(x2, kC2) + mul(x6, kC6);
    const int32_t h = mul(x2, kC6) - mul(x6, kC2);
    const int32_t ed = e - g;
    const int32_t gd = e + g;
    const int32_t add = f + ad;
    const int32_t bdd = bd - h;
    const int32_t fd = f - ad;
    const int32_t hd = bd + h;
    int32_t r[8] = {gd + cd, add + hd, add - hd, ed + dd, ed - dd, fd + bdd, fd - bdd, gd - cd};
    for (int i = 0; i < 8; ++i) out[i * outStep] = Out(second ? r[i] >> 4 : r[i]);
}

// The residual of a block from its dequantised coefficients in natural order.
void inverseTransform(const int16_t* coefficients, int32_t* residual) {
    // The row pass keeps its results unshifted in 16 bits; the column pass then removes the scale
    // and writes 32-bit values, which reconstruct saturates only after adding the prediction.
    int16_t rows[64];
    for (int row = 0; row < 8; ++row) idct1d(coefficients + row * 8, 1, rows + row * 8, 1, false);
    for (int column = 0; column < 8; ++column) idct1d(rows + column, 8, residual + column, 8, true);
}

struct Vector {
    int16_t x = 0, y = 0;
    bool operator==(const Vector& other) const { return x == other.x && y == other.y; }
};

// What a decoded block leaves for the blocks below and to the right of it. `kind` is the reference
// it was predicted from, and the initial 4 equals none of the references 0 to 2, so an untouched
// context takes no part in DC prediction. `dc` is the coefficient before dequantisation, and
// `nonzeroDc` tells whether a DC difference was coded.
struct BlockContext {
    uint8_t nonzeroDc = 0;
    uint16_t kind = 4;
    int16_t dc = 0;
};

// The reference each macroblock type predicts from: 0 none (intra), 1 previous, 2 golden.
constexpr uint8_t kTypeReference[10] = {1, 0, 1, 1, 1, 2, 2, 1, 2, 2};
// Offsets as {row, column} in search order. All of them point to macroblocks decoded earlier in
// raster order, and the first two, above and left, are the ones whose vector may serve as the base
// of a coded difference.
constexpr int kNeighbours[12][2] = {{-1, 0},  {0, -1},  {-1, -1}, {-1, 1}, {-2, 0},  {0, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1},  {-1, 2}, {-2, -2}, {-2, 2}};

}  // namespace

// Lays out guard, luma, u, v and guard in one zeroed block. The strides include the borders and
// are rounded up to 16, and y, u and v point at the first picture pixel, so negative offsets reach
// into the border. On failure the block and plane pointers are null although the dimensions are
// already set.
bool Vp6FrameBuffer::allocate(uint32_t frameWidth, uint32_t frameHeight, bool lumaOnly) {
    release();
    width = frameWidth;
    height = frameHeight;
    lumaStride = (width + 2 * kBorder + 15) & ~15u;
    chromaWidth = width / 2;
    chromaHeight = height / 2;
    chromaStride = (kBorder + width / 2 + 15) & ~15u;
    const size_t lumaBytes = size_t(lumaStride) * (height + 2 * kBorder + 1);
    const size_t chromaBytes = lumaOnly ? 0 : size_t(chromaStride) * (height / 2 + kBorder);
    const size_t total = kGuard + lumaBytes + 2 * chromaBytes + kGuard;
    // Tested before the narrowing to 32 bits below, which would otherwise cut a huge size to a
    // small one.
    if (total > 0x7FFFFFFF) return false;
    block = codecAllocAligned(uint32_t(total), kAlign);
    if (!block) return false;
    std::memset(block, 0, total);
    uint8_t* luma = block + kGuard;
    y = luma + size_t(kBorder) * lumaStride + kBorder;
    if (lumaOnly) {
        u = v = nullptr;
    } else {
        // Chroma has half the luma border, so the picture starts kBorder / 2 rows down and as many
        // pixels in.
        u = luma + lumaBytes + size_t(kBorder / 2) * chromaStride + kBorder / 2;
        v = u + chromaBytes;
    }
    return true;
}

void Vp6FrameBuffer::release() {
    codecFreeAligned(block);
    block = nullptr;
    y = u = v = nullptr;
}

// Everything that must survive from one frame to the next: filter settings, models, neighbour maps
// and frames. An inter frame changes only the parts its header mentions, so a key frame has to
// come first to fill the rest.
struct Vp6DecoderCore::State {
    // Header fields.
    uint32_t quantizer = 0, dequantizer = 0xFFFFFFFF;
    bool multistream = false, golden = false, huffman = false;
    uint32_t coefficientOffset = 0;
    uint32_t loopFilter = 0;
    uint32_t version = 0, profile = 0;
    uint32_t filterMode = 0, varianceThreshold = 0, maxVectorLength = 0, filterSelection = 16;
    int32_t boundRight = 0, boundBottom = 0;
    int32_t dcFactor = 0, acFactor = 0;
    uint32_t boolStart = 0;

    // Models.
    uint8_t typeStats[3][10][2] = {};
    // The chance, in 255ths, that a macroblock's type differs from the previous one, indexed by
    // vector context and previous type. It is the probability of the 0 bit that sends
    // readMacroblockType into typeTree.
    uint8_t samePrevious[3][10] = {};
    uint8_t typeTree[3][10][9] = {};
    uint8_t vectorSelector[2] = {}, vectorSign[2] = {}, shortVector[2][7] = {}, longVector[2][8] = {};
    uint8_t dcProbabilities[2][11] = {};
    uint8_t acProbabilities[2][3][6][11] = {};
    uint8_t runProbabilities[2][14] = {};
    uint8_t dcContext[2][3][5] = {};
    uint8_t reorder[64] = {};
    // Maps the coding order to a zigzag position; it is derived from `reorder` by rebuildScan and
    // goes stale if `reorder` changes without that call.
    uint8_t scan[64] = {};
    // For a number of positions read, gives how far the coefficients can reach in zigzag order;
    // reconstruct picks its transform variant by it.
    uint8_t selectorTable[64] = {};
    HuffmanTree dcTrees[2], acTrees[2][3][6], runTrees[2];
    // Huffman-mode repeat counts per plane kind: entry 0 is the number of further blocks with a
    // zero DC, entry 1 the number of further blocks that end right after the DC.
    uint32_t pending[2][2] = {};

    // Macroblock state.
    uint32_t mbColumns = 0, mbRows = 0, gridColumns = 0, gridRows = 0;
    std::vector<uint8_t> typeMap;
    std::vector<Vector> vectorMap;
    // One entry per block column, with four spare entries at each end, hence the + 4 in
    // decodeFrame's indices.
    std::vector<BlockContext> aboveY, aboveU, aboveV;
    // Entries 0 and 1 serve the upper and lower luma rows, 2 and 3 the two chroma planes.
    BlockContext left[4];
    // The latest DC by plane and reference, used when neither neighbour has the same reference.
    int16_t lastDc[3][3] = {};
    uint8_t previousType = 0;
    // Held in zigzag order and undequantised. The readers store only nonzero values, so a block
    // has to be zero before it is read; reconstruct clears it after use.
    int16_t coefficients[6][64] = {};
    uint8_t selectors[6] = {};
    Vector blockVectors[6];
    uint8_t blockTypes[4] = {};

    // `tokens` is used only when the coefficients have their own partition; otherwise they follow
    // the modes and vectors in the `header` decoder.
    BoolDecoder header, tokens;
    HuffmanBitReader huffmanBits;
    bool separateTokens = false;

    Vp6FrameBuffer frames[3];  // current, previous, golden
    // Indices into `frames`. Current and previous trade places after a frame instead of being
    // copied.
    int current = 0, previous = 1, goldenFrame = 2;

    void resetModelsForKeyFrame();
    void rebuildScan();
    void deriveTypeProbabilities();
    void parseMacroblockTypeModels();
    void parseVectorModels();
    void parseCoefficientModels(bool keyFrame);
    void findNearVectors(uint32_t cell, int reference, Vector& nearest, Vector& nearVector, int& nearestIndex,
                         int& context) const;
    int readMacroblockType(int context);
    Vector readVector();
    bool decodeMotion(uint32_t mbx, uint32_t mby, uint8_t& type);
    void readCoefficientsBool(BoolDecoder& decoder, int block, int plane, BlockContext& above,
                              BlockContext& leftC);
    void readCoefficientsHuffman(int block, int plane, BlockContext& above, BlockContext& leftC);
    uint32_t readPendingCount();
    void predictBlock(const Vp6FrameBuffer& reference, int plane, int x, int y, Vector vector,
                      uint8_t* prediction);
    void reconstruct(uint32_t mbx, uint32_t mby, uint8_t type, bool lumaOnly);
};

Vp6DecoderCore::Vp6DecoderCore() : m_state(std::make_unique<State>()) {}

Vp6DecoderCore::~Vp6DecoderCore() {
    for (auto& frame : m_state->frames) frame.release();
}

void Vp6DecoderCore::State::rebuildScan() {
    // A counting pass per band: positions are sorted by band and stay ascending within one, while
    // position 0 keeps its place at the front. Band values of 0 to 15 put each of the 63 other
    // positions in the table exactly once.
    int at = 1;
    scan[0] = 0;
    for (int band = 0; band < 16; ++band)
        for (int position = 1; position < 64; ++position)
            if (reorder[position] == band) scan[at++] = uint8_t(position);
    uint8_t largest = 0;
    for (int i = 0; i < 64; ++i) {
        // A running maximum over the scan. If it starts 0, 1, 4, 2, the table starts 0, 1, 4, 4,
        // or 1, 2, 5, 5 from version 7 on.
        largest = std::max(largest, scan[i]);
        selectorTable[i] = uint8_t(largest + (version >= 7 ? 1 : 0));
    }
}

void Vp6DecoderCore::State::resetModelsForKeyFrame() {
    std::memcpy(typeStats, kDefaultMacroblockTypeStats, sizeof typeStats);
    vectorSelector[0] = 162;
    vectorSelector[1] = 164;
    vectorSign[0] = vectorSign[1] = 128;
    std::memcpy(shortVector, kDefaultShortVectorProbabilities, sizeof shortVector);
    std::memcpy(longVector, kDefaultLongVectorProbabilities, sizeof longVector);
    // Key frames skip decodeMotion, so the map would keep the types of an older frame. Type 1
    // refers to no frame, which also hides the vectors still standing in vectorMap from the next
    // neighbour search.
    std::fill(typeMap.begin(), typeMap.end(), uint8_t(1));
    std::memcpy(reorder, kDefaultReorder, sizeof reorder);
    // Depends on `version`, so the header has to be parsed before the models are reset.
    rebuildScan();
}

void Vp6DecoderCore::State::deriveTypeProbabilities() {
    for (int context = 0; context < 3; ++context)
        for (int type = 0; type < 10; ++type) {
            const uint32_t s0 = typeStats[context][type][0], s1 = typeStats[context][type][1];
            // With both counts 50 this is 255 - 12750 / 101 = 129. The + 1 in the divisor keeps
            // two zero counts valid; they give 255.
            samePrevious[context][type] = uint8_t(255 - (255 * s0) / (s0 + s1 + 1));
            uint32_t w[10];
            // A switch to the current type is already covered by samePrevious, so its weight is 0
            // and the tree spends almost nothing on it.
            for (int k = 0; k < 10; ++k) w[k] = k == type ? 0 : 100u * typeStats[context][k][1];
            const uint32_t p02 = w[0] + w[2], p34 = w[3] + w[4], p17 = w[1] + w[7], p56 = w[5] + w[6],
                           p89 = w[8] + w[9];
            const uint32_t p5689 = p56 + p89, p0234 = p02 + p34, p156789 = p17 + p5689;
            uint8_t* q = typeTree[context][type];
            // Each node compares its zero branch with both branches together. The 1 in the divisor
            // keeps the quotient at 254 or less, so the results stay in 1 to 255 even for empty
            // branches. The grouping has to match the walk in readMacroblockType.
            q[0] = uint8_t(1 + 255 * p0234 / (1 + p0234 + p156789));
            q[1] = uint8_t(1 + 255 * p02 / (1 + p0234));
            q[2] = uint8_t(1 + 255 * p17 / (1 + p156789));
            q[3] = uint8_t(1 + 255 * w[0] / (1 + p02));
            q[4] = uint8_t(1 + 255 * w[3] / (1 + p34));
            q[5] = uint8_t(1 + 255 * w[1] / (1 + p17));
            q[6] = uint8_t(1 + 255 * p56 / (1 + p5689));
            q[7] = uint8_t(1 + 255 * w[5] / (1 + p56));
            q[8] = uint8_t(1 + 255 * w[8] / (1 + p89));
        }
}

void Vp6DecoderCore::State::parseMacroblockTypeModels() {
    for (int context = 0; context < 3; ++context) {
        if (header.read(174)) {
            const uint32_t set = header.field(4);
            // A predefined set replaces the counts first; the differences read next apply on top
            // of it.
            std::memcpy(typeStats[context], kPredefinedMacroblockTypeStats[set], sizeof typeStats[context]);
        }
        if (header.read(254)) {
            for (int type = 0; type < 10; ++type)
                for (int count = 0; count < 2; ++count) {
                    if (!header.read(205)) continue;
                    const bool negative = header.readEven();
                    int magnitude;
                    if (!header.read(171)) {
                        magnitude = header.read(83) ? 4 : 8;
                    } else if (header.read(199)) {
                        // The escape form covers multiples of 4 up to 508, so the sum can leave
                        // the byte range and is clamped below.
                        magnitude = 4 * int(header.field(7));
                    } else if (header.read(140)) {
                        magnitude = 12;
                    } else if (header.read(125)) {
                        magnitude = 16;
                    } else {
                        magnitude = header.read(104) ? 20 : 24;
                    }
                    const int value = typeStats[context][type][count] + (negative ? -magnitude : magnitude);
                    typeStats[context][type][count] = uint8_t(std::clamp(value, 0, 255));
                }
        }
    }
    // Done even when nothing was sent, because a key frame resets the counts without deriving the
    // probabilities.
    deriveTypeProbabilities();
}

void Vp6DecoderCore::State::parseVectorModels() {
    for (int component = 0; component < 2; ++component) {
        // The read order is fixed by the stream: selector and sign for both components, then all
        // short nodes, then all long ones. A value that is not sent keeps its last setting, back
        // to the defaults of the last key frame.
        if (header.read(kVectorSelectorSignUpdate[component][0]))
            vectorSelector[component] = header.probability7();
        if (header.read(kVectorSelectorSignUpdate[component][1]))
            vectorSign[component] = header.probability7();
    }
    for (int component = 0; component < 2; ++component)
        for (int node = 0; node < 7; ++node)
            if (header.read(kShortVectorUpdate[component][node]))
                shortVector[component][node] = header.probability7();
    for (int component = 0; component < 2; ++component)
        for (int node = 0; node < 8; ++node)
            if (header.read(kLongVectorUpdate[component][node]))
                longVector[component][node] = header.probability7();
}

void Vp6DecoderCore::State::parseCoefficientModels(bool keyFrame) {
    // Remembers the last value sent for each node number, across planes and from the DC tables on
    // into the AC tables. On a key frame a node that is not sent takes it: if node 3 was sent as
    // 200 for plane 0 and not for plane 1, both get 200. With nothing sent so far it is 128.
    uint8_t defaults[11];
    std::fill(std::begin(defaults), std::end(defaults), uint8_t(128));
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 11; ++node) {
            if (header.read(kDcUpdate[plane][node])) {
                defaults[node] = dcProbabilities[plane][node] = header.probability7();
            } else if (keyFrame) {
                dcProbabilities[plane][node] = defaults[node];
            }
        }
    if (header.read(128)) {
        // Position 0 is left out since the DC is coded first in any case. Four bits keep the band
        // within the 16 that rebuildScan visits.
        for (int position = 1; position < 64; ++position)
            if (header.read(kReorderUpdate[position])) reorder[position] = uint8_t(header.field(4));
    }
    rebuildScan();
    // The defaults must be in place before the updates that follow, which would be overwritten
    // otherwise.
    if (keyFrame) std::memcpy(runProbabilities, kDefaultRunProbabilities, sizeof runProbabilities);
    for (int table = 0; table < 2; ++table)
        for (int node = 0; node < 14; ++node)
            if (header.read(kRunUpdate[table][node])) runProbabilities[table][node] = header.probability7();
    for (int codeType = 0; codeType < 3; ++codeType)
        for (int plane = 0; plane < 2; ++plane)
            for (int group = 0; group < 6; ++group)
                for (int node = 0; node < 11; ++node) {
                    if (header.read(kAcUpdate[codeType][plane][group][node])) {
                        defaults[node] = acProbabilities[plane][codeType][group][node] =
                            header.probability7();
                    } else if (keyFrame) {
                        acProbabilities[plane][codeType][group][node] = defaults[node];
                    }
                }
    for (int plane = 0; plane < 2; ++plane)
        for (int context = 0; context < 3; ++context)
            for (int node = 0; node < 5; ++node) {
                // Adapts the first five DC nodes to the number of neighbours with a nonzero DC by
                // a scaled and offset copy. It is recomputed for every frame because the DC
                // probabilities may just have changed, and the clamp keeps a usable probability.
                const int value =
                    ((dcProbabilities[plane][node] * kDcLinearCombination[context][node][0] + 128) >> 8) +
                    kDcLinearCombination[context][node][1];
                dcContext[plane][context][node] = uint8_t(std::clamp(value, 1, 255));
            }
    // The trees depend on the probabilities just read, so they are rebuilt for each frame that
    // uses them.
    if (huffman) {
        uint32_t weights[12];
        for (int plane = 0; plane < 2; ++plane) {
            tokenTreeWeights(dcProbabilities[plane], weights);
            buildHuffmanTree(weights, 12, dcTrees[plane]);
            runTreeWeights(runProbabilities[plane], weights);
            buildHuffmanTree(weights, 9, runTrees[plane]);
            for (int codeType = 0; codeType < 3; ++codeType)
                for (int group = 0; group < 6; ++group) {
                    tokenTreeWeights(acProbabilities[plane][codeType][group], weights);
                    buildHuffmanTree(weights, 12, acTrees[plane][codeType][group]);
                }
        }
        // Repeat counts do not run on into the next frame.
        std::memset(pending, 0, sizeof pending);
    }
}

// Reads the fixed bits and the start of the arithmetic-coded header, and leaves `header`
// positioned at the model updates, which decodeFrame reads next. It returns -1 for empty data, an
// unsupported key frame, a key frame without a size or whose buffers cannot be allocated, and an
// inter frame before a size is known.
int32_t Vp6DecoderCore::parseHeader(const uint8_t* data, uint32_t size) {
    State& s = *m_state;
    if (!data || size < 1) return -1;
    RawBitReader raw(data, size);
    const bool keyFrame = raw.read(1) == 0;
    const uint32_t quantizer = raw.read(6);
    const bool multistream = raw.read(1);
    uint32_t coefficientOffset = 0;
    if (keyFrame) {
        const uint32_t version = raw.read(5), profile = raw.read(2), interlace = raw.read(1);
        if (version > 8 || interlace) return -1;
        // The fixed part is 1 + 6 + 1 + 5 + 2 + 1 = 16 bits, two bytes; the partition offset adds
        // two more. An inter frame has only the first eight bits, so it starts at 1 or 3.
        uint32_t start = 2;
        if (multistream || profile == 0) {
            coefficientOffset = raw.read(16);
            start = 4;
        }
        // The start is limited to the buffer, so a truncated frame gives an empty decoder. It
        // reads zeros, and a key frame cut off here is refused below for having no rows.
        s.header.start(data + std::min(start, size), data + size);
        const uint32_t rows = s.header.field(8), columns = s.header.field(8);
        // These 18 bits are not used here but have to be consumed to reach the filter settings.
        s.header.field(8);
        s.header.field(8);
        s.header.field(2);
        // Zero rows or columns never make a size, not even the zero size of a decoder
        // that has seen no key frame yet.
        if (rows == 0 || columns == 0) return -1;
        // The stored counts are in blocks of 8 pixels, the header's in macroblocks of 16. Resizing
        // only on a change keeps the existing frames and maps otherwise.
        if (2 * rows != m_blockRows || 2 * columns != m_blockColumns) {
            if (!resize(16 * columns, 16 * rows)) return -1;
        }
        s.version = version;
        s.profile = profile;
        // Profile 0 leaves older filter settings standing; predictBlock tests the profile before
        // it uses them.
        if (profile != 0) {
            if (s.header.read(128)) {
                s.filterMode = 2;
                s.varianceThreshold = s.header.field(5);
                // Below version 8 the threshold comes in units of 32: a field of 3 means 96.
                if (version < 8) s.varianceThreshold <<= 5;
                s.maxVectorLength = s.header.field(3);
            } else {
                s.filterMode = s.header.read(128) ? 1 : 0;
            }
            s.filterSelection = version >= 8 ? s.header.field(4) : 16;
        }
        s.golden = false;
        s.loopFilter = 0;
    } else {
        if (m_blockColumns == 0 || m_blockRows == 0) return -1;
        uint32_t start = 1;
        // An inter frame carries no profile, so the one from the last key frame decides whether an
        // offset is present.
        if (multistream || s.profile == 0) {
            coefficientOffset = raw.read(16);
            start = 3;
        }
        s.header.start(data + std::min(start, size), data + size);
        s.golden = s.header.read(128);
        s.loopFilter = 0;
        if (s.profile != 0) {
            if (s.header.read(128)) s.loopFilter = 2 + uint32_t(s.header.read(128));
            if (s.version < 8) {
                s.filterSelection = 16;
            } else if (s.header.read(128)) {
                if (s.header.read(128)) {
                    s.filterMode = 2;
                    s.varianceThreshold = s.header.field(5);
                    s.maxVectorLength = s.header.field(3);
                } else {
                    s.filterMode = s.header.read(128) ? 1 : 0;
                }
                s.filterSelection = s.header.field(4);
            }
        }
    }
    s.huffman = s.header.read(128);
    m_keyFrame = keyFrame;
    s.quantizer = quantizer;
    s.multistream = multistream;
    s.coefficientOffset = coefficientOffset;
    // The factors depend on the quantiser alone. The initial dequantizer is beyond any 6-bit
    // value, so the first header computes them.
    if (s.dequantizer != quantizer) {
        s.dequantizer = quantizer;
        s.dcFactor = 4 * kDcDequant[quantizer];
        s.acFactor = 4 * kAcDequant[quantizer];
    }
    // Quarter-pel limits in the grid coordinates of decodeMotion, where a macroblock spans 64
    // units. They change only with the size but are refreshed for each header.
    s.boundRight = int32_t(s.gridColumns) * 64 + 376;
    s.boundBottom = int32_t(s.gridRows) * 64 - 8;
    return 0;
}

bool Vp6DecoderCore::resize(uint32_t width, uint32_t height) {
    State& s = *m_state;
    // The size is withdrawn first and published only at the end, so a failed resize leaves the
    // decoder refusing inter frames until a key frame succeeds.
    m_blockColumns = m_blockRows = 0;
    for (auto& frame : s.frames) frame.release();
    s.mbColumns = width / 16;
    s.mbRows = height / 16;
    s.gridColumns = s.mbColumns + 2 * kGridBorder;
    s.gridRows = s.mbRows + 2 * kGridBorder;
    const size_t cells = size_t(s.gridColumns) * s.gridRows;
    s.typeMap.assign(cells, uint8_t(1));
    s.vectorMap.assign(cells, Vector{});
    s.aboveY.assign(size_t(width / 8) + 8, BlockContext{});
    s.aboveU.assign(size_t(width / 16) + 8, BlockContext{});
    s.aboveV.assign(size_t(width / 16) + 8, BlockContext{});
    for (auto& frame : s.frames)
        if (!frame.allocate(width, height, m_lumaOnly)) {
            // A later frame may fail after earlier ones were allocated, so all three are given
            // back.
            for (auto& f : s.frames) f.release();
            return false;
        }
    m_blockColumns = width / 8;
    m_blockRows = height / 8;
    return true;
}

// Walks the neighbours in their fixed order, passing over those with another reference or a zero
// vector. With (4, 0) above, (4, 0) left and (0, 8) above-left, nearest is (4, 0) at index 0,
// nearVector is (0, 8) and the context is 0. Finding one distinct vector gives context 2, none
// gives 1 with zero vectors and index -1.
void Vp6DecoderCore::State::findNearVectors(uint32_t cell, int reference, Vector& nearest, Vector& nearVector,
                                            int& nearestIndex, int& context) const {
    nearest = nearVector = Vector{};
    nearestIndex = -1;
    bool haveNear = false;
    for (int i = 0; i < 12; ++i) {
        const uint32_t neighbour =
            uint32_t(int32_t(cell) + kNeighbours[i][0] * int32_t(gridColumns) + kNeighbours[i][1]);
        if (kTypeReference[typeMap[neighbour]] != reference) continue;
        const Vector v = vectorMap[neighbour];
        if (v.x == 0 && v.y == 0) continue;
        if (nearestIndex < 0) {
            nearest = v;
            nearestIndex = i;
        } else if (!(v == nearest)) {
            nearVector = v;
            haveNear = true;
            break;
        }
    }
    context = nearestIndex < 0 ? 1 : haveNear ? 0 : 2;
}

int Vp6DecoderCore::State::readMacroblockType(int context) {
    // A 1 repeats the previous macroblock's type. Otherwise the tree for that previous type is
    // walked, with the groups {0, 2}, {3, 4}, {1, 7}, {5, 6} and {8, 9} at its ends.
    if (header.read(samePrevious[context][previousType])) return previousType;
    const uint8_t* q = typeTree[context][previousType];
    if (!header.read(q[0])) {
        if (!header.read(q[1])) return header.read(q[3]) ? 2 : 0;
        return header.read(q[4]) ? 4 : 3;
    }
    if (!header.read(q[2])) return header.read(q[5]) ? 7 : 1;
    if (header.read(q[6])) return header.read(q[8]) ? 9 : 8;
    return header.read(q[7]) ? 6 : 5;
}

Vector Vp6DecoderCore::State::readVector() {
    int16_t components[2];
    for (int c = 0; c < 2; ++c) {
        int value;
        if (header.read(vectorSelector[c])) {
            value = 0;
            // Bit 3 is missing here because it may be implied. It is sent last, and only if one of
            // the bits 4 to 7 is set; without those the value would be below 8 and belong to the
            // short form, so the bit must be 1. Low bits of 5 with no high bits therefore give 13.
            static constexpr int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
            for (int bit : kOrder) value |= header.read(longVector[c][bit]) << bit;
            if (value & 0xF0) {
                value |= header.read(longVector[c][3]) << 3;
            } else {
                value |= 8;
            }
        } else {
            const uint8_t* p = shortVector[c];
            if (header.read(p[0])) {
                // The short form is a three-level tree over the values 0 to 7.
                value = header.read(p[4]) ? 6 + header.read(p[6]) : 4 + header.read(p[5]);
            } else {
                value = header.read(p[1]) ? 2 + header.read(p[3]) : header.read(p[2]);
            }
        }
        // Zero has no sign bit, so reading one for it would put the decoder out of step.
        if (value && header.read(vectorSign[c])) value = -value;
        components[c] = int16_t(value);
    }
    return Vector{components[0], components[1]};
}

// Reads the type and vectors of one macroblock and records them in the maps for later neighbours.
// It returns false, with typeOut untouched, when a vector leads too far outside the frame.
bool Vp6DecoderCore::State::decodeMotion(uint32_t mbx, uint32_t mby, uint8_t& typeOut) {
    const uint32_t cell = (mby + kGridBorder) * gridColumns + mbx + kGridBorder;
    Vector nearest, nearVector;
    int nearestIndex, context;
    // The search in the previous frame is made for every type, since its context selects the
    // probabilities the type is read with.
    findNearVectors(cell, 1, nearest, nearVector, nearestIndex, context);
    const int type = readMacroblockType(context);
    previousType = uint8_t(type);
    typeMap[cell] = uint8_t(type);
    Vector vector;
    switch (type) {
        case 3:
            vector = nearest;
            break;
        case 4:
            vector = nearVector;
            break;
        case 2: {
            const Vector delta = readVector();
            // The nearest vector is a base only if it was found directly above or to the left;
            // from farther away the difference counts from zero.
            const Vector base = nearestIndex >= 0 && nearestIndex <= 1 ? nearest : Vector{};
            vector = Vector{int16_t(base.x + delta.x), int16_t(base.y + delta.y)};
            break;
        }
        case 6:
        case 8:
        case 9: {
            Vector goldenNearest, goldenNear;
            int goldenIndex, goldenContext;
            // Types that use the golden frame need their own search, since neighbours are compared
            // only within the same reference.
            findNearVectors(cell, 2, goldenNearest, goldenNear, goldenIndex, goldenContext);
            if (type == 8) {
                vector = goldenNearest;
            } else if (type == 9) {
                vector = goldenNear;
            } else {
                const Vector delta = readVector();
                const Vector base = goldenIndex >= 0 && goldenIndex <= 1 ? goldenNearest : Vector{};
                vector = Vector{int16_t(base.x + delta.x), int16_t(base.y + delta.y)};
            }
            break;
        }
        default:
            break;
    }
    // At macroblock (0, 0) these are 384 and 192, so with the lower limit of 8 a vector may go
    // down to -376 horizontally and -184 vertically, which is 94 and 46 pixels.
    const int32_t x0 = int32_t(mbx + kGridBorder) * 64 + 192, y0 = int32_t(mby + kGridBorder) * 64;
    auto inBounds = [&](int32_t x, int32_t y, Vector v, int32_t extent) {
        x += v.x;
        y += v.y;
        return x >= 8 && x + extent < boundRight && y >= 8 && y + extent < boundBottom;
    };
    if (type == 7) {
        int32_t sx = 0, sy = 0;
        // The kinds of the four luma blocks come first, then the vectors they read.
        static constexpr uint8_t kKinds[4] = {0, 2, 3, 4};
        for (int b = 0; b < 4; ++b) blockTypes[b] = kKinds[header.field(2)];
        for (int b = 0; b < 4; ++b) {
            const uint8_t kind = blockTypes[b];
            Vector v;
            if (kind == 2) {
                const Vector delta = readVector();
                const Vector base = nearestIndex >= 0 && nearestIndex <= 1 ? nearest : Vector{};
                v = Vector{int16_t(base.x + delta.x), int16_t(base.y + delta.y)};
            } else if (kind == 3) {
                v = nearest;
            } else if (kind == 4) {
                v = nearVector;
            }
            blockVectors[b] = v;
            sx += v.x;
            sy += v.y;
        }
        // Checked only after all four vectors are read, each block with its own 8-pixel extent of
        // 32 units.
        for (int b = 0; b < 4; ++b)
            if (!inBounds(x0 + (b & 1) * 32, y0 + (b >> 1) * 32, blockVectors[b], 32)) return false;
        // Averages four vectors to the nearest integer with halves going away from zero: 6 gives 2
        // and -6 gives -2. The average needs no halving for chroma, because predictBlock takes
        // chroma vectors in eighths of a pixel.
        auto round = [](int32_t sum) { return int16_t(sum >= 0 ? (sum + 2) >> 2 : (sum + 1) >> 2); };
        blockVectors[4] = blockVectors[5] = Vector{round(sx), round(sy)};
        // Later neighbours see the macroblock as having the vector of its last luma block.
        vectorMap[cell] = blockVectors[3];
    } else {
        for (int b = 0; b < 6; ++b) blockVectors[b] = vector;
        for (int b = 0; b < 4; ++b) blockTypes[b] = uint8_t(type);
        vectorMap[cell] = vector;
        if (!inBounds(x0, y0, vector, 64)) return false;
    }
    typeOut = uint8_t(type);
    return true;
}

// Reads one block from an arithmetic decoder into its zigzag-ordered array. `index` counts coding
// positions, and codeType sums up the token before: 0 for a zero, 1 for a magnitude of 1, 2 for a
// larger one. The block ends at token 11 or once `index` reaches 64.
void Vp6DecoderCore::State::readCoefficientsBool(BoolDecoder& d, int block, int plane, BlockContext& above,
                                                 BlockContext& leftC) {
    int16_t* out = coefficients[block];
    int codeType = 0;
    int index = 0;
    bool dcNonzero = false;
    while (index < 64) {
        const uint8_t* k = index == 0 ? nullptr : acProbabilities[plane][codeType][coefficientGroup(index)];
        int token;
        if (index == 0) {
            const uint8_t* context = dcContext[plane][above.nonzeroDc + leftC.nonzeroDc];
            const uint8_t* model = dcProbabilities[plane];
            token = d.read(context[0]) ? readNonzeroToken(d, context, model) : 0;
        } else {
            // After a zero run the next token cannot be another zero or the end, so node 0 is not
            // in the stream. Position 1 is the exception: a zero DC carries no run, and the node
            // must still be read.
            if ((index > 1 && codeType == 0) || d.read(k[0])) {
                token = readNonzeroToken(d, k, k);
            } else {
                token = d.read(k[1]) ? 0 : 11;
            }
        }
        if (token == 11) break;
        if (token == 0) {
            codeType = 0;
            if (index == 0) {
                index = 1;
                continue;
            }
            const uint8_t* p = runProbabilities[index >= 6 ? 1 : 0];
            int run;
            if (!d.read(p[0])) {
                run = !d.read(p[1]) ? 1 + d.read(p[2]) : 3 + d.read(p[3]);
            } else if (!d.read(p[4])) {
                run = !d.read(p[5]) ? 5 + d.read(p[6]) : 7 + d.read(p[7]);
            } else {
                run = 9;
                // The six extra bits come least significant first, each with its own probability,
                // so a run is at most 9 + 63 = 72 and can push `index` past 64, which ends the
                // loop.
                for (int bit = 0; bit < 6; ++bit) run += d.read(p[8 + bit]) << bit;
            }
            index += run;
            continue;
        }
        int value;
        if (token <= 4) {
            value = token;
        } else {
            // Token 5 covers 5 and 6, token 6 covers 7 to 10, and so on up to token 10, which
            // starts at 67 and has 11 extra bits.
            static constexpr uint8_t kBase[6] = {5, 7, 11, 19, 35, 67};
            static constexpr uint8_t kBits[6][11] = {{159},
                                                     {145, 165},
                                                     {140, 148, 173},
                                                     {135, 140, 155, 176},
                                                     {130, 134, 141, 157, 180},
                                                     {129, 130, 133, 140, 153, 177, 196, 230, 243, 254, 254}};
            const int category = token - 5;
            int extra = 0;
            // The extra bits come most significant first; bit k (from the least
            // significant) is read with the category's k-th probability.
            const int bits = category < 5 ? category + 1 : 11;
            for (int bit = bits - 1; bit >= 0; --bit) extra |= d.read(kBits[category][bit]) << bit;
            value = kBase[category] + extra;
        }
        if (d.readEven()) value = -value;
        if (index == 0) dcNonzero = true;
        out[scan[index]] = int16_t(value);
        codeType = value == 1 || value == -1 ? 1 : 2;
        ++index;
    }
    // This records the coded difference, before DC prediction, which is what the token context is
    // defined on.
    above.nonzeroDc = leftC.nonzeroDc = dcNonzero ? 1 : 0;
    // A long run can leave `index` beyond the table, hence the limit.
    selectors[block] = selectorTable[std::min(index, 63)];
}

uint32_t Vp6DecoderCore::State::readPendingCount() {
    // A prefix code: 0 and 1 stand for themselves, prefix 2 covers 2 to 5, and prefix 3 covers 6
    // to 9 with two more bits or 10 to 73 with six.
    const uint32_t v = huffmanBits.field(2);
    if (v <= 1) return v;
    if (v == 2) return 2 + huffmanBits.field(2);
    const uint32_t b = huffmanBits.bit();
    return 6 + 4 * b + huffmanBits.field(int(2 + 4 * b));
}

// The Huffman counterpart of readCoefficientsBool, with the same position and codeType rules but
// fixed code trees and repeat counts that span blocks. The counts make the order of blocks
// significant: skipping a block would shift them for the rest of the plane kind.
void Vp6DecoderCore::State::readCoefficientsHuffman(int block, int plane, BlockContext& above,
                                                    BlockContext& leftC) {
    int16_t* out = coefficients[block];
    int codeType = 0;
    int index = 0;
    bool dcNonzero = false;
    while (index < 64) {
        // A running count replaces the symbol altogether. At position 0 it means a zero DC with
        // the AC part still to come, at position 1 the end of the block.
        if (index <= 1 && pending[plane][index]) {
            --pending[plane][index];
            if (index == 0) {
                index = 1;
                continue;
            }
            break;
        }
        const HuffmanTree& tree =
            index == 0 ? dcTrees[plane] : acTrees[plane][codeType][std::min(coefficientGroup(index), 3)];
        const int symbol = decodeHuffman(tree, huffmanBits);
        if (symbol == 0) {
            codeType = 0;
            if (index == 0) {
                pending[plane][0] = readPendingCount();
                index = 1;
                continue;
            }
            int run = decodeHuffman(runTrees[index >= 6 ? 1 : 0], huffmanBits) + 1;
            // Symbol 8 became 9 here and takes six plain bits, most significant first, unlike the
            // bool mode.
            if (run == 9) run += int(huffmanBits.field(6));
            index += run;
            continue;
        }
        if (symbol == 11) {
            // Only an end directly after the DC opens a repeat count; an end further on stands for
            // this block alone.
            if (index == 1) pending[plane][1] = readPendingCount();
            break;
        }
        static constexpr uint8_t kBase[11] = {0, 1, 2, 3, 4, 5, 7, 11, 19, 35, 67};
        static constexpr uint8_t kExtra[11] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 11};
        int value = kBase[symbol] + int(huffmanBits.field(kExtra[symbol]));
        codeType = value == 1 ? 1 : 2;
        if (huffmanBits.bit()) value = -value;
        if (index == 0) dcNonzero = true;
        out[scan[index]] = int16_t(value);
        ++index;
    }
    above.nonzeroDc = leftC.nonzeroDc = dcNonzero ? 1 : 0;
    selectors[block] = selectorTable[std::min(index, 63)];
}

namespace {

// Smooths twelve lines across one edge. `pixels` is the first pixel past the edge, `across` steps
// over it and `along` follows it; two pixels on each side are read and the inner one on each side
// is changed.
void loopFilterEdge(uint8_t* pixels, int along, int across, int threshold) {
    for (int line = 0; line < 12; ++line, pixels += along) {
        const int a = pixels[-2 * across], b = pixels[-across], c = pixels[0], d = pixels[across];
        const int v = (a - d + 3 * (c - b) + 4) >> 3;
        const int magnitude = std::abs(v);
        if (magnitude >= 2 * threshold) continue;
        // The correction rises with the difference up to the threshold and then falls back to
        // zero, so strong edges in the picture survive. With a threshold of 10, a value of 4
        // corrects by 4, 14 by 6, and 20 or more by nothing.
        const int correction = (v < 0 ? -1 : 1) * (threshold - std::abs(magnitude - threshold));
        pixels[-across] = clampPixel(b + correction);
        pixels[0] = clampPixel(c - correction);
    }
}

void bilinear(const uint8_t* source, int stride, int step, int fraction, uint8_t* out, int outStride,
              int rows) {
    // The fraction is in eighths of a pixel and the weights add up to 128; a fraction of 4
    // averages the two pixels equally.
    const int w0 = 128 - 16 * fraction, w1 = 16 * fraction;
    for (int row = 0; row < rows; ++row, source += stride, out += outStride)
        for (int x = 0; x < 8; ++x) out[x] = uint8_t((source[x] * w0 + source[x + step] * w1 + 64) >> 7);
}

void fourTap(const uint8_t* source, int stride, int step, const int16_t* taps, uint8_t* out, int outStride,
             int rows) {
    for (int row = 0; row < rows; ++row, source += stride, out += outStride)
        for (int x = 0; x < 8; ++x) {
            // Reads one step before and two steps after each pixel, which fixes the margins
            // predictBlock has to provide. The result can overshoot and is clamped.
            const int sum = taps[0] * source[x - step] + taps[1] * source[x] + taps[2] * source[x + step] +
                            taps[3] * source[x + 2 * step];
            out[x] = clampPixel((sum + 64) >> 7);
        }
}

}  // namespace

void Vp6DecoderCore::State::predictBlock(const Vp6FrameBuffer& reference, int plane, int x, int y,
                                         Vector vector, uint8_t* prediction) {
    const int shift = plane == 0 ? 2 : 3, mask = plane == 0 ? 3 : 7;
    // Division truncates toward zero while the mask yields the positive remainder, so the two do
    // not add up for negative vectors until `offset` moves back one pixel. A luma x of -5 gives dx
    // -1 and fx 3; starting at -2, three quarters further is -1.25.
    const int dx = vector.x / (1 << shift), dy = vector.y / (1 << shift);
    const int fx = vector.x & mask, fy = vector.y & mask;
    const uint8_t* planeBase = plane == 0 ? reference.y : plane == 1 ? reference.u : reference.v;
    int stride = int(plane == 0 ? reference.lumaStride : reference.chromaStride);
    const uint8_t* source = planeBase + ptrdiff_t(y + dy) * stride + (x + dx);
    // The 8x8 block with two pixels around it, enough for the four-tap filter even when its start
    // moves back by one pixel.
    uint8_t scratch[12 * 12];
    if (profile != 0 && loopFilter != 0) {
        for (int row = 0; row < 12; ++row)
            std::memcpy(scratch + row * 12, source + ptrdiff_t(row - 2) * stride - 2, 12);
        const int threshold = kLoopFilterThreshold[quantizer];
        // Finds where an 8-pixel block edge of the reference crosses the block: with dx 3 it is at
        // column 5. At 0 the edge falls on the block's own border and is not filtered. The filter
        // works on the copy, so the reference frame stays unchanged.
        const int column = (-dx) & 7, row = (-dy) & 7;
        if (column) loopFilterEdge(scratch + 2 + column, 12, 1, threshold);
        if (row) loopFilterEdge(scratch + (2 + row) * 12, 1, 12, threshold);
        source = scratch + 2 * 12 + 2;
        stride = 12;
    }
    // Names the second sample of the interpolation relative to `source`: one pixel in the vector's
    // horizontal direction, one row in its vertical direction, or both. Zero means a whole-pixel
    // vector and a plain copy.
    const int offset = (fx ? (vector.x > 0 ? 1 : -1) : 0) + (fy ? (vector.y > 0 ? stride : -stride) : 0);
    if (offset == 0) {
        for (int row = 0; row < 8; ++row)
            std::memcpy(prediction + row * 8, source + ptrdiff_t(row) * stride, 8);
        return;
    }
    int fractionX = fx, fractionY = fy;
    bool useFourTap = false;
    if (plane == 0) {
        // Quarter-pel luma fractions are doubled to the eighths that the filters and chroma
        // vectors use.
        fractionX *= 2;
        fractionY *= 2;
        if (profile != 0 && filterMode != 0) {
            useFourTap = true;
            if (filterMode == 2) {
                // A limit of 0 switches this test off. A field of 3 allows 16 quarter-pels, or 4
                // pixels; longer vectors use the bilinear filter.
                if (maxVectorLength && (std::abs(vector.x) > (2 << maxVectorLength) ||
                                        std::abs(vector.y) > (2 << maxVectorLength)))
                    useFourTap = false;
                if (useFourTap && varianceThreshold) {
                    uint32_t sum = 0, squares = 0;
                    for (int row = 0; row < 8; row += 2)
                        for (int column = 0; column < 8; column += 2) {
                            const uint32_t p = source[ptrdiff_t(row) * stride + column];
                            sum += p;
                            squares += p * p;
                        }
                    // Sixteen samples, every second pixel of every second row, give the variance
                    // as (16 * squares - sum * sum) / 256. Flat blocks stay with the bilinear
                    // filter.
                    if (((16 * squares - sum * sum) >> 8) < varianceThreshold) useFourTap = false;
                }
            }
        }
    }
    // The filters run right and down from their base, so a negative offset moves the base to the
    // earlier sample.
    const uint8_t* base = offset < 0 ? source + offset : source;
    const int difference = std::abs(offset);
    if (difference == 1 || difference == stride) {
        const int step = difference;
        const int fraction = difference == 1 ? fractionX : fractionY;
        if (useFourTap) {
            fourTap(base, stride, step, kBicubicFilter[filterSelection][fraction], prediction, 8, 8);
        } else {
            bilinear(base, stride, step, fraction, prediction, 8, 8);
        }
        return;
    }
    // For a diagonal with opposite signs the two samples are the upper right and lower left
    // corners, stride - 1 apart. One step left from the upper right reaches the upper left corner
    // the two passes need.
    if (difference == stride - 1) base -= 1;
    uint8_t temporary[8 * 11];
    if (useFourTap) {
        // The vertical pass needs one row above and two below the block, so the horizontal pass
        // makes 11 rows and the vertical one starts at the second. The bilinear case needs only 9
        // rows.
        fourTap(base - stride, stride, 1, kBicubicFilter[filterSelection][fractionX], temporary, 8, 11);
        fourTap(temporary + 8, 8, 8, kBicubicFilter[filterSelection][fractionY], prediction, 8, 8);
    } else {
        bilinear(base, stride, 1, fractionX, temporary, 8, 9);
        bilinear(temporary, 8, 8, fractionY, prediction, 8, 8);
    }
}

// Turns the coefficients of one macroblock into pixels of the current frame. It expects the DC
// prediction to be already added and the vectors to be set by decodeMotion, and it clears the
// coefficients of each block it handles for the next macroblock.
void Vp6DecoderCore::State::reconstruct(uint32_t mbx, uint32_t mby, uint8_t type, bool lumaOnly) {
    const Vp6FrameBuffer& target = frames[current];
    const int reference = kTypeReference[type];
    const Vp6FrameBuffer& source = frames[type == 5 || reference == 2 ? goldenFrame : previous];
    for (int b = 0; b < (lumaOnly ? 4 : 6); ++b) {
        const int plane = b < 4 ? 0 : b - 3;
        const int x = plane == 0 ? int(mbx * 16 + (b & 1) * 8) : int(mbx * 8);
        const int y = plane == 0 ? int(mby * 16 + (b >> 1) * 8) : int(mby * 8);
        const int stride = int(plane == 0 ? target.lumaStride : target.chromaStride);
        uint8_t* out = (plane == 0 ? target.y : plane == 1 ? target.u : target.v) + ptrdiff_t(y) * stride + x;
        // Dequantise into natural order, keeping only what the block's variant reads.
        int16_t natural[64] = {};
        int32_t residual[64];
        int16_t* coefficients = this->coefficients[b];
        const int selector = selectors[b];
        // With a selector of 0 or 1 only the DC counts and the block is flat: a dequantised DC of
        // 640 gives (640 + 15) >> 5 = 20 for all pixels.
        if (selector <= 1) {
            const int value = (int16_t(coefficients[0] * dcFactor) + 15) >> 5;
            for (int i = 0; i < 64; ++i) residual[i] = value;
        } else {
            const int limit = selector <= 3 ? 3 : selector <= 10 ? 10 : 64;
            natural[0] = int16_t(coefficients[0] * dcFactor);
            for (int i = 1; i < limit; ++i)
                if (coefficients[i]) natural[H263::kZigzag[i]] = int16_t(coefficients[i] * acFactor);
            inverseTransform(natural, residual);
        }
        // The readers skip zero coefficients without storing them, so leftovers would show up in
        // the next macroblock.
        std::memset(coefficients, 0, 64 * sizeof(int16_t));
        const uint8_t blockType = b < 4 ? (type == 7 ? blockTypes[b] : type) : type;
        // Intra blocks have no reference picture; mid-grey 128 stands in for the prediction.
        if (type == 1) {
            for (int row = 0; row < 8; ++row)
                for (int column = 0; column < 8; ++column)
                    out[ptrdiff_t(row) * stride + column] = clampPixel(residual[row * 8 + column] + 128);
            continue;
        }
        uint8_t prediction[64];
        const uint8_t* predicted;
        int predictedStride;
        // These types have a zero vector, so the reference pixels are used in place, without the
        // copy through predictBlock.
        if (blockType == 0 || blockType == 5) {
            const uint8_t* plane0 = plane == 0 ? source.y : plane == 1 ? source.u : source.v;
            predicted = plane0 + ptrdiff_t(y) * stride + x;
            predictedStride = stride;
        } else {
            predictBlock(source, plane, x, y, blockVectors[b], prediction);
            predicted = prediction;
            predictedStride = 8;
        }
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                out[ptrdiff_t(row) * stride + column] = clampPixel(
                    predicted[ptrdiff_t(row) * predictedStride + column] + residual[row * 8 + column]);
    }
}

namespace {

// Repeats the edge pixels outward. The side borders come first, because the rows copied above and
// below include them and so fill the corners. Width and height must be at least 1.
void extendPlane(uint8_t* plane, uint32_t width, uint32_t height, uint32_t stride, uint32_t border) {
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* line = plane + size_t(row) * stride;
        std::memset(line - border, line[0], border);
        std::memset(line + width, line[width - 1], border);
    }
    const uint8_t* first = plane - border;
    const uint8_t* last = plane + size_t(height - 1) * stride - border;
    for (uint32_t row = 1; row <= border; ++row) {
        std::memcpy(const_cast<uint8_t*>(first) - size_t(row) * stride, first, width + 2 * border);
        std::memcpy(const_cast<uint8_t*>(last) + size_t(row) * stride, last, width + 2 * border);
    }
}

void extendBorders(Vp6FrameBuffer& frame, bool lumaOnly) {
    extendPlane(frame.y, frame.width, frame.height, frame.lumaStride, Vp6FrameBuffer::kBorder);
    if (lumaOnly || !frame.u) return;
    extendPlane(frame.u, frame.chromaWidth, frame.chromaHeight, frame.chromaStride,
                Vp6FrameBuffer::kBorder / 2);
    extendPlane(frame.v, frame.chromaWidth, frame.chromaHeight, frame.chromaStride,
                Vp6FrameBuffer::kBorder / 2);
}

// Copies the visible pixels only, so the target's borders have to be extended again afterwards.
void copyPicture(const Vp6FrameBuffer& from, Vp6FrameBuffer& to, bool lumaOnly) {
    for (uint32_t row = 0; row < from.height; ++row)
        std::memcpy(to.y + size_t(row) * to.lumaStride, from.y + size_t(row) * from.lumaStride, from.width);
    if (lumaOnly || !from.u || !to.u) return;
    for (uint32_t row = 0; row < from.chromaHeight; ++row) {
        std::memcpy(to.u + size_t(row) * to.chromaStride, from.u + size_t(row) * from.chromaStride,
                    from.chromaWidth);
        std::memcpy(to.v + size_t(row) * to.chromaStride, from.v + size_t(row) * from.chromaStride,
                    from.chromaWidth);
    }
}

}  // namespace

// Decodes one frame into the current buffer and then makes it the previous one. A header failure
// returns -1 before any pixels are written. A vector out of bounds ends the macroblock loop early;
// the rest of the buffer keeps its older pixels, m_macroblocksDecoded tells how many were done,
// and the result is still 0.
int32_t Vp6DecoderCore::decodeFrame(const uint8_t* data, uint32_t size) {
    if (parseHeader(data, size) != 0) return -1;
    State& s = *m_state;
    // A luma-only decoder made before it was flagged still has chroma planes: they are
    // simply left alone.
    const bool lumaOnly = m_lumaOnly;
    // Profile 0 has a separate coefficient partition by definition, other profiles only when the
    // multistream bit is set. The offset counts from the start of the frame data and is limited to
    // its size.
    s.separateTokens = s.multistream || s.profile == 0;
    if (s.separateTokens) {
        const uint8_t* begin = data + std::min(s.coefficientOffset, size);
        if (s.huffman) {
            s.huffmanBits.start(begin, data + size);
        } else {
            s.tokens.start(begin, data + size);
        }
    }
    // Huffman codes exist only in a partition of their own; without one the coefficients are
    // arithmetic-coded whatever the flag says.
    const bool huffmanTokens = s.huffman && s.separateTokens;
    if (m_keyFrame) {
        s.resetModelsForKeyFrame();
    } else {
        s.parseMacroblockTypeModels();
        s.parseVectorModels();
        s.previousType = 0;
    }
    const bool huffman = s.huffman;
    // parseCoefficientModels looks at this flag to decide on building trees, so it is set for the
    // call to what will really be used and then put back.
    s.huffman = huffmanTokens;
    s.parseCoefficientModels(m_keyFrame);
    s.huffman = huffman;

    for (auto& context : s.aboveY) context = BlockContext{};
    for (auto& context : s.aboveU) context = BlockContext{};
    for (auto& context : s.aboveV) context = BlockContext{};
    for (auto& row : s.lastDc)
        for (auto& value : row) value = 0;
    // Only the intra entries of the two chroma planes start at 128; luma and the inter references
    // start at 0.
    s.lastDc[1][0] = s.lastDc[2][0] = 128;
    BoolDecoder& tokens = s.separateTokens ? s.tokens : s.header;
    const uint32_t total = s.mbColumns * s.mbRows;
    m_macroblocksDecoded = total;
    bool stopped = false;
    for (uint32_t mby = 0; mby < s.mbRows && !stopped; ++mby) {
        for (auto& context : s.left) context = BlockContext{};
        for (uint32_t mbx = 0; mbx < s.mbColumns; ++mbx) {
            uint8_t type = 1;
            if (!m_keyFrame && !s.decodeMotion(mbx, mby, type)) {
                m_macroblocksDecoded = mby * s.mbColumns + mbx;
                stopped = true;
                break;
            }
            // The lower luma blocks use the same above entries as the upper ones, which by then
            // hold the upper blocks' results. The left entries work alike from block 0 to 1, so
            // the blocks must be taken in ascending order.
            BlockContext* above[6] = {&s.aboveY[2 * mbx + 4], &s.aboveY[2 * mbx + 5], &s.aboveY[2 * mbx + 4],
                                      &s.aboveY[2 * mbx + 5], &s.aboveU[mbx + 4],     &s.aboveV[mbx + 4]};
            BlockContext* left[6] = {&s.left[0], &s.left[0], &s.left[1], &s.left[1], &s.left[2], &s.left[3]};
            for (int b = 0; b < 6; ++b) {
                // The two chroma planes share one set of models, whereas the DC prediction below
                // tells them apart.
                const int plane = b < 4 ? 0 : 1;
                if (huffmanTokens) {
                    s.readCoefficientsHuffman(b, plane, *above[b], *left[b]);
                } else {
                    s.readCoefficientsBool(tokens, b, plane, *above[b], *left[b]);
                }
            }
            const uint16_t reference = kTypeReference[type];
            // A second pass over the same contexts is possible because it touches only `dc` and
            // `kind`, while the readers touch only `nonzeroDc`.
            for (int b = 0; b < 6; ++b) {
                const int plane = b < 4 ? 0 : b - 3;
                BlockContext& a = *above[b];
                BlockContext& l = *left[b];
                int prediction;
                if (a.kind == reference && l.kind == reference) {
                    // Only neighbours with the same reference count. Two of them are averaged with
                    // truncation toward zero: 10 and -3 give 3.
                    prediction = (a.dc + l.dc) / 2;
                } else if (a.kind == reference) {
                    prediction = a.dc;
                } else if (l.kind == reference) {
                    prediction = l.dc;
                } else {
                    prediction = s.lastDc[plane][reference];
                }
                const int16_t dc = int16_t(s.coefficients[b][0] + prediction);
                s.coefficients[b][0] = dc;
                s.lastDc[plane][reference] = dc;
                a.dc = l.dc = dc;
                a.kind = l.kind = reference;
            }
            // Must come after the DC prediction, since it consumes and clears the coefficients.
            s.reconstruct(mbx, mby, type, lumaOnly);
        }
    }
    std::swap(s.current, s.previous);
    // The next frame's vectors may point outside the picture, so the borders must be filled before
    // this frame serves as a reference.
    extendBorders(s.frames[s.previous], lumaOnly);
    if (m_keyFrame || s.golden) {
        // The golden frame is a real copy because the previous buffer is written again two frames
        // later.
        copyPicture(s.frames[s.previous], s.frames[s.goldenFrame], lumaOnly);
        extendBorders(s.frames[s.goldenFrame], lumaOnly);
    }
    return 0;
}

// The planes point into the decoder's own buffer, which `previous` names after the swap. The next
// decode only reads it, the one after writes over it, and a change of size frees it.
Vp6Picture Vp6DecoderCore::picture() const {
    const Vp6FrameBuffer& frame = m_state->frames[m_state->previous];
    Vp6Picture picture;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.lumaStride = frame.lumaStride;
    picture.chromaWidth = frame.chromaWidth;
    picture.chromaHeight = frame.chromaHeight;
    picture.chromaStride = frame.chromaStride;
    picture.y = frame.y;
    picture.u = frame.u;
    picture.v = frame.v;
    return picture;
}

Vp6Decoder::Vp6Decoder() = default;
Vp6Decoder::~Vp6Decoder() = default;

// Returns null if there is no converter. The converter is a plain pointer, so a finished decoder
// must go through destroy, which deletes it as well.
Vp6Decoder* Vp6Decoder::create() {
    auto* decoder = new Vp6Decoder();
    decoder->converter = YuvRgbConverter::create(0, false);
    decoder->m_core = std::make_unique<Vp6DecoderCore>();
    if (!decoder->converter) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

uint32_t Vp6Decoder::destroy(Vp6Decoder* decoder) {
    if (!decoder) return 0;
    delete decoder->converter;
    delete decoder;
    return 0;
}

uint32_t Vp6Decoder::setPostProcessing(int32_t level, int32_t) {
    // A level of -1 is stored as 0.
    if (level == -1) level = 0;
    if (level == m_postProcessing) return 0;
    m_postProcessing = level;
    return 0;
}

void Vp6Decoder::clearPicture() {
    // The alpha plane and its stride are left alone, so an attached alpha picture survives a new
    // frame.
    planes.y = planes.u = planes.v = nullptr;
    width = height = 0;
    lumaStride = chromaStride = 0;
}

uint32_t Vp6Decoder::parseHeader(const uint8_t* data, uint32_t size, uint32_t* codedWidth,
                                 uint32_t* codedHeight) {
    clearPicture();
    if (m_core->parseHeader(data, size) != 0) return Vp6Result::kBadHeader;
    if (codedWidth) *codedWidth = m_core->codedWidth();
    if (codedHeight) *codedHeight = m_core->codedHeight();
    return Vp6Result::kSuccess;
}

uint32_t Vp6Decoder::decodeFrame(const uint8_t* data, uint32_t size) {
    const bool failed = m_core->decodeFrame(data, size) != 0;
    // The outcome is stored in the core, and getFrame refuses to publish a picture after a
    // failure.
    m_core->setDecodeFailed(failed);
    return failed ? Vp6Result::kDecodeFailed : Vp6Result::kSuccess;
}

// Publishes the last decoded picture in this object's fields and converts it if a destination is
// given. The alpha size is tested first, and a mismatch there leaves the earlier picture in place;
// later failures leave the fields cleared.
uint32_t Vp6Decoder::getFrame(const PixelBufferDesc* destination, int32_t displayWidth, int32_t displayHeight,
                              void* callbackContext, Vp6RowCallback callback) {
    if (m_alphaWidth && m_alphaHeight &&
        (int32_t(m_alphaWidth) != displayWidth || int32_t(m_alphaHeight) != displayHeight))
        return Vp6Result::kAlphaSize;
    clearPicture();
    if (m_core->decodeFailed() || m_core->codedWidth() == 0) return Vp6Result::kDecodeFailed;
    const Vp6Picture picture = m_core->picture();
    if (callback) {
        const uint8_t* const planeArray[4] = {picture.y, picture.u, picture.v, planes.a};
        // The callback gets the whole coded height in one call and runs before the display size is
        // tested, so it is called even if that test then fails.
        callback(callbackContext, 0, picture.height, planeArray, picture.lumaStride, picture.chromaStride);
    }
    // The display size may be smaller than the coded one, which is a multiple of 16, but not
    // larger.
    if (displayWidth < 0 || displayHeight < 0 || int64_t(picture.width) < displayWidth ||
        int64_t(picture.height) < displayHeight)
        return Vp6Result::kDecodeFailed;
    planes.y = picture.y;
    planes.u = picture.u;
    planes.v = picture.v;
    width = displayWidth;
    height = displayHeight;
    lumaStride = picture.lumaStride;
    chromaStride = picture.chromaStride;
    if (!destination) return Vp6Result::kSuccess;
    // The conversion is handed this object, so the planes, size and strides have to be set before
    // it.
    return convertPictureToBuffer(this, destination) != 0 ? Vp6Result::kConversionFailed
                                                          : Vp6Result::kSuccess;
}

// Borrows the luma plane of another decoder as alpha, or detaches it when given null. The size and
// plane come from fields that the other decoder's getFrame fills, so that call has to come first,
// and the attachment must be renewed after each of its frames because its buffers trade places. A
// size mismatch detaches.
uint32_t Vp6Decoder::attachAlpha(Vp6Decoder* alphaDecoder) {
    auto detach = [&] {
        alphaStride = 0;
        planes.a = nullptr;
    };
    if (!alphaDecoder) {
        detach();
        return Vp6Result::kSuccess;
    }
    if (width && height && (width != alphaDecoder->width || height != alphaDecoder->height)) {
        detach();
        return Vp6Result::kAlphaSize;
    }
    // From the next frame on the alpha decoder rebuilds luma only; its chroma coefficients are
    // still read to stay in step with the stream.
    alphaDecoder->m_core->setLumaOnly();
    m_alphaWidth = uint32_t(alphaDecoder->width);
    m_alphaHeight = uint32_t(alphaDecoder->height);
    alphaStride = alphaDecoder->lumaStride;
    planes.a = alphaDecoder->planes.y;
    return Vp6Result::kSuccess;
}

uint32_t Vp6Decoder::getPlanes(const uint8_t* planeTable[4], uint32_t* luma, uint32_t* chroma,
                               uint32_t* alpha) const {
    // Each output is optional. The pointers are those of the last getFrame and are null after a
    // header parse, apart from the alpha plane.
    if (planeTable) {
        planeTable[0] = planes.y;
        planeTable[1] = planes.u;
        planeTable[2] = planes.v;
        planeTable[3] = planes.a;
    }
    if (luma) *luma = lumaStride;
    if (chroma) *chroma = chromaStride;
    if (alpha) *alpha = alphaStride;
    return Vp6Result::kSuccess;
}

}  // namespace coreplayer
