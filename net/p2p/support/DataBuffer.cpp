#include "net/p2p/support/DataBuffer.h"

#include <cstdlib>
#include <cstring>

#include "base/memory/FixedMalloc.h"
#include "base/text/ByteString.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

DataBuffer::DataBuffer(const void* data, uint32_t length, uint32_t options) {
    if (!init(data, length, options)) std::abort();
}

// Buffers carry keys and secrets: owned bytes are wiped before they go.
DataBuffer::~DataBuffer() {
    if (!m_bytes || !isOwned()) return;
    wipe(m_bytes, m_length);
    Zunder::fixedFree(m_bytes);
}

bool DataBuffer::init(const void* data, uint32_t length, uint32_t options) {
    if (m_bytes) return false;
    if (options & kBorrow) {
        if (!data) return false;
        m_bytes = static_cast<uint8_t*>(const_cast<void*>(data));
    } else {
        m_bytes = static_cast<uint8_t*>(Zunder::fixedCalloc(length ? length : 1, 1));
        if (data && length) std::memcpy(m_bytes, data, length);
        m_flags |= kOwnedFlag | kGrowableFlag;
    }
    m_length = length;
    m_capacity = length;
    m_flags |= uint8_t((options & (kOwned | kGrowable | kBounded)) >> 1);
    return true;
}

// A growable buffer reallocates to exactly the new length on every growth (a borrowed
// one moves into memory of its own first, for the caller's bytes cannot be resized);
// any other buffer stays within its capacity.
bool DataBuffer::setLength(uint32_t length) {
    if (!m_bytes) return init(nullptr, length, 0);
    if (length > m_capacity && (isBounded() || !isGrowable())) return false;
    if (length > m_length && isGrowable()) {
        if (isOwned()) {
            m_bytes = static_cast<uint8_t*>(Zunder::fixedRealloc(m_bytes, length));
        } else {
            auto* own = static_cast<uint8_t*>(Zunder::fixedMalloc(length));
            std::memcpy(own, m_bytes, m_length);
            m_bytes = own;
            m_flags |= kOwnedFlag;
        }
        std::memset(m_bytes + m_length, 0, length - m_length);
    }
    m_length = length;
    return true;
}

bool DataBuffer::grow(uint32_t count) {
    const uint32_t length = m_length + count;
    if (length < m_length) return false;
    return setLength(length);
}

bool DataBuffer::append(const void* data, uint32_t count) {
    const uint32_t start = m_length;
    if (start + count < start || !setLength(start + count)) return false;
    if (data && count) std::memcpy(m_bytes + start, data, count);
    return true;
}

bool DataBuffer::appendBuffer(const DataBuffer* other) {
    return other && append(other->bytes(), other->length());
}

bool DataBuffer::appendHexString(const char* text) {
    if (!text) return true;
    const size_t digits = std::strlen(text);
    if (digits % 2) return false;
    const uint32_t start = m_length;
    for (size_t i = 0; i < digits; i += 2) {
        const int high = Zunder::hexDigitValue(uint8_t(text[i]));
        const int low = Zunder::hexDigitValue(uint8_t(text[i + 1]));
        const uint8_t byte = uint8_t(high * 16 + low);
        if (high < 0 || low < 0 || !append(&byte, 1)) {
            setLength(start);
            return false;
        }
    }
    return true;
}

bool DataBuffer::appendHexOf(const void* data, uint32_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const uint32_t start = m_length;
    if (count > UINT32_MAX / 2 || !grow(count * 2)) return false;
    auto* source = static_cast<const uint8_t*>(data);
    char* out = reinterpret_cast<char*>(m_bytes + start);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = source ? source[i] : 0;
        out[2 * i] = kDigits[byte >> 4];
        out[2 * i + 1] = kDigits[byte & 15];
    }
    return true;
}

uint32_t DataBuffer::hash() const {
    uint32_t h = 0;
    for (uint32_t i = 0; m_bytes && i < m_length; ++i) h = h * 65587u + uint32_t(int32_t(int8_t(m_bytes[i])));
    return h;
}

int DataBuffer::compare(const void* data, uint32_t count) const {
    if (!data && count > 0) return 1;
    const uint32_t shorter = m_length < count ? m_length : count;
    if (shorter) {
        const int order = std::memcmp(m_bytes, data, shorter);
        if (order) return order < 0 ? -1 : 1;
    }
    if (m_length == count) return 0;
    return m_length < count ? -1 : 1;
}

int DataBuffer::compareTo(const DataBuffer* other) const {
    if (!other) return -1;
    return compare(other->bytes() ? other->bytes() : reinterpret_cast<const uint8_t*>(""), other->length());
}

}  // namespace net::p2p
