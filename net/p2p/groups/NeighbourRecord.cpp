/*
 * Builds the record from a ring address and a peer ID, and supplies the two comparisons that
 * sorted sets of records need.
 */
#include "net/p2p/groups/NeighbourRecord.h"

#include <cstring>

#include "net/p2p/support/Uint256.h"

namespace net::p2p {

namespace {

constexpr uint8_t kTextEnd = 0;

// The zero byte is part of the stored content, which lets the header's accessors return the bytes
// as C strings.
bool storeText(DataBuffer& buffer, const void* text, uint32_t length) {
    return buffer.init(nullptr, 0, DataBuffer::kGrowable) && buffer.append(text, length) &&
           buffer.append(&kTextEnd, 1);
}

}  // namespace

NeighbourRecord* NeighbourRecord::create(const Uint256& ringAddress, const char* peerIdText) {
    if (!peerIdText) return nullptr;
    uint8_t bytes[32];
    ringAddress.toBytes(bytes);
    DataBuffer digits;
    auto* record = new NeighbourRecord;
    if (!digits.appendHexOf(bytes, sizeof bytes) ||
        !storeText(record->m_groupAddress, digits.bytes(), digits.length()) ||
        !storeText(record->m_peerId, peerIdText, uint32_t(std::strlen(peerIdText)))) {
        // Releasing the record also frees a text that was already stored.
        release(record);
        return nullptr;
    }
    return record;
}

// Compares hashes only, so different addresses may tie; equal then tells them apart by text. The
// peer ID takes part in neither, so two records with one address count as the same.
bool NeighbourRecord::less(const void* left, const void* right) {
    return static_cast<const NeighbourRecord*>(left)->m_groupAddress.hash() <
           static_cast<const NeighbourRecord*>(right)->m_groupAddress.hash();
}

bool NeighbourRecord::equal(const void* left, const void* right) {
    return static_cast<const NeighbourRecord*>(left)->m_groupAddress.equals(
        &static_cast<const NeighbourRecord*>(right)->m_groupAddress);
}

}  // namespace net::p2p
