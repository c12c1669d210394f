#pragma once
// A decoding tree for one variable-length code table: nodes of 256 entries, the root
// indexed by the next 8 bits of the stream and each child by the 8 bits after those. A
// code of L bits lives in the node reached through its first (L - r) / 8 whole bytes,
// where r = L mod 8 (8 when L is a multiple of 8), and fills the 2^(8 - r) entries its
// last r bits select; an entry of length 0 holds no code.

#include <cstdint>
#include <memory>

#include "media/video/codec/H263Tables.h"

namespace coreplayer {

class CodeTree {
public:
    struct Node;
    struct Entry {
        int32_t value = 0;
        uint32_t length = 0;
        Node* child = nullptr;
    };
    struct Node {
        Entry entries[256];
    };

    CodeTree() = default;
    CodeTree(const CodeTree&) = delete;
    CodeTree& operator=(const CodeTree&) = delete;
    ~CodeTree() { free(); }

    // 0, or 1 when memory runs out (the partial tree is freed).
    int32_t build(const CodeTable& table);
    void free();
    const Node* root() const { return m_root; }

private:
    Node* m_root = nullptr;
};

// The five trees of the Spark decoder, shared by every decoder core. A core holds the
// trees it was made with, so that dropping the shared references (as a memory-pressure
// answer does) frees them only once no core uses them.
struct SparkCodeTrees {
    CodeTree intraMcbpc, interMcbpc, cbpy, mvd, tcoef;
};
// One more reference to the shared trees, built on the first; null when memory runs out.
std::shared_ptr<const SparkCodeTrees> acquireDecoderCodeTrees();
// Drops one shared reference (none when there is none) and gives the count left.
uint32_t releaseDecoderCodeTrees();

// The writing form of a code table: each value's code and length.
class CodeWordTable {
public:
    // 0, or 1 when memory runs out.
    int32_t build(const CodeTable& table);
    void free();
    // Writes the code of `value`; a value outside the table sets "symbol outside table".
    void write(class CodecBitstream& stream, int32_t value) const;

private:
    struct Word {
        uint16_t value;
        uint32_t code;
        uint16_t length;
    };
    int32_t m_count = 0;
    int32_t m_base = 0;
    std::unique_ptr<Word[]> m_words;
};

// The five writing tables of the Spark encoder, shared by every encoder core as the
// trees are by the decoder cores.
struct SparkCodeWords {
    CodeWordTable intraMcbpc, interMcbpc, cbpy, mvd, tcoef;
};
// One more reference to the shared writing tables, built on the first; null when memory
// runs out.
std::shared_ptr<const SparkCodeWords> acquireEncoderCodeWords();
// Drops one shared reference (none when there is none) and gives the count left.
uint32_t releaseEncoderCodeWords();

}  // namespace coreplayer
