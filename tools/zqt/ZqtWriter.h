#pragma once
// Writes ZQT texture blocks for tests: the legacy or the extended header, then the
// level records as a list of sub-streams (a length field and its bytes) in the order
// the caller adds them (face by face, level by level, section by section). The caller
// makes the sub-streams' contents (raw blocks, LZMA streams, JPEG XR images); the
// writer lays them out. Fault switches break one header rule at a time.

#include <cstdint>
#include <vector>

namespace zqtwriter {

struct ZqtHeader {
    uint8_t formatCode = 0;
    bool cube = false;
    uint8_t log2Width = 0, log2Height = 0, levels = 1;
    // -1 writes the legacy header (24-bit lengths); 0 and above the extended header
    // with that format version (24-bit lengths for version 0, else 32-bit).
    int version = -1;
};

struct ZqtFaults {
    bool wrongMagic = false;
    // Added to the payload length the header states.
    int64_t payloadLengthDelta = 0;
    // Bytes cut from the end of the block.
    uint32_t truncateBy = 0;
};

class ZqtWriter {
public:
    explicit ZqtWriter(const ZqtHeader& header) : m_header(header) {}

    ZqtWriter& subStream(const std::vector<uint8_t>& bytes);
    ZqtWriter& absent() { return subStream({}); }
    ZqtWriter& absent(int count);
    // A length field that claims `length` bytes with nothing after it.
    ZqtWriter& lengthOnly(uint32_t length);

    std::vector<uint8_t> bytes(const ZqtFaults& faults = {}) const;

private:
    void length(uint32_t value);

    ZqtHeader m_header;
    std::vector<uint8_t> m_payload;
};

}  // namespace zqtwriter
