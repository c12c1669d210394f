/*
 * Appends integers, raw bytes and texts to one heap block that is replaced by a larger one when it
 * runs out. The writers reserve room through ensureCapacity and then store at m_length, so a
 * reservation must cover all the bytes stored after it. A length whose value is not yet known can
 * be written as a placeholder and patched once the payload stands behind it.
 */
#include "devtools/debugger/DataRecorder.h"

#include <cstring>

#include "base/memory/SystemAlloc.h"

namespace coreplayer {

DataRecorder::DataRecorder()
    : m_data(static_cast<uint8_t*>(Zunder::systemAlloc(kInitialCapacity, Zunder::kSystemAllocZero))),
      m_capacity(kInitialCapacity) {}

DataRecorder::~DataRecorder() {
    Zunder::systemFree(m_data);
}

void DataRecorder::ensureCapacity(int32_t count) {
    if (int64_t(m_length) + count <= m_capacity) return;
    // With 1000 bytes held in the initial 1024, a request for 100 more gives 100 + 2000 + 8192 =
    // 10292. The sum is 64-bit so that it cannot wrap before the check below.
    const int64_t grown = int64_t(count) + 2 * int64_t(m_length) + kGrowthSlack;
    // A buffer past the signed count the format's lengths allow cannot be framed anyway.
    if (grown > INT32_MAX) Zunder::systemAllocOrAbort(SIZE_MAX, false);
    auto* block = static_cast<uint8_t*>(Zunder::systemAlloc(size_t(grown), Zunder::kSystemAllocZero));
    if (m_length > 0) std::memcpy(block, m_data, size_t(m_length));
    // Pointers taken from data() before a growth are dead from here on.
    Zunder::systemFree(m_data);
    m_data = block;
    m_capacity = int32_t(grown);
}

void DataRecorder::writeU8(uint8_t value) {
    ensureCapacity(1);
    m_data[m_length++] = value;
}

void DataRecorder::writeU16(uint16_t value) {
    ensureCapacity(2);
    m_data[m_length++] = uint8_t(value);
    m_data[m_length++] = uint8_t(value >> 8);
}

void DataRecorder::writeU32(uint32_t value) {
    ensureCapacity(4);
    for (int shift = 0; shift < 32; shift += 8) m_data[m_length++] = uint8_t(value >> shift);
}

void DataRecorder::writeU64(uint64_t value) {
    ensureCapacity(8);
    for (int shift = 0; shift < 64; shift += 8) m_data[m_length++] = uint8_t(value >> shift);
}

void DataRecorder::writeBytes(const void* bytes, int32_t count) {
    if (count <= 0) return;
    ensureCapacity(count);
    std::memcpy(m_data + m_length, bytes, size_t(count));
    m_length += count;
}

void DataRecorder::writeCString(const char* text) {
    writeText(text ? std::string_view(text) : std::string_view());
}

void DataRecorder::writeText(std::string_view text) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    writeBytes(text.data(), int32_t(text.size()));
    writeU8(0);
}

void DataRecorder::patchU32(int32_t offset, uint32_t value) {
    // A patch may only touch bytes already written; any other offset is ignored.
    if (offset < 0 || offset + 4 > m_length) return;
    for (int shift = 0; shift < 32; shift += 8) m_data[offset++] = uint8_t(value >> shift);
}

void DataRecorder::removeFront(int32_t count) {
    if (count <= 0) return;
    if (count >= m_length) {
        m_length = 0;
        return;
    }
    // The two ranges can overlap, hence memmove. The capacity stays as it was.
    std::memmove(m_data, m_data + count, size_t(m_length - count));
    m_length -= count;
}

void DataRecorder::clear() {
    std::memset(m_data, 0, size_t(m_capacity));
    m_length = 0;
}

}  // namespace coreplayer
