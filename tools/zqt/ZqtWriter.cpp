#include "tools/zqt/ZqtWriter.h"

#include <algorithm>

namespace zqtwriter {

namespace {

void bigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

void ZqtWriter::length(uint32_t value) {
    bigEndian(m_payload, value, m_header.version <= 0 ? 3 : 4);
}

ZqtWriter& ZqtWriter::subStream(const std::vector<uint8_t>& bytes) {
    length(uint32_t(bytes.size()));
    m_payload.insert(m_payload.end(), bytes.begin(), bytes.end());
    return *this;
}

ZqtWriter& ZqtWriter::absent(int count) {
    for (int i = 0; i < count; ++i) absent();
    return *this;
}

ZqtWriter& ZqtWriter::lengthOnly(uint32_t value) {
    length(value);
    return *this;
}

std::vector<uint8_t> ZqtWriter::bytes(const ZqtFaults& faults) const {
    std::vector<uint8_t> out = {uint8_t(faults.wrongMagic ? 'X' : 'Z'), 'Q', 'T'};
    std::vector<uint8_t> body = {uint8_t(m_header.formatCode | (m_header.cube ? 0x80 : 0)),
                                 m_header.log2Width, m_header.log2Height, m_header.levels};
    body.insert(body.end(), m_payload.begin(), m_payload.end());
    if (m_header.version < 0) {
        // The length counts from offset 6, the format byte, to the end.
        bigEndian(out, uint64_t(int64_t(body.size()) + faults.payloadLengthDelta), 3);
    } else {
        bigEndian(out, 0, 3);
        out.push_back(0xFF);
        out.push_back(uint8_t(m_header.version));
        // The length counts from offset 12 to the end; with version 0 the 24-bit field
        // puts the format byte at offset 11, outside the count.
        const int64_t counted = int64_t(body.size()) - (m_header.version == 0 ? 1 : 0);
        bigEndian(out, uint64_t(counted + faults.payloadLengthDelta), m_header.version == 0 ? 3 : 4);
    }
    out.insert(out.end(), body.begin(), body.end());
    out.resize(out.size() - std::min<size_t>(faults.truncateBy, out.size()));
    return out;
}

}  // namespace zqtwriter
