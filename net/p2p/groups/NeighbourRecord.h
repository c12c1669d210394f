#pragma once
// A neighbour of a group as its members are told of it: its place on the ring as 64
// lower-case hexadecimal digits and its peer ID in text form, each zero-terminated. Sets
// of records order them by the hash of the address text and hold one record per text.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class Uint256;

class NeighbourRecord final : public RefCounted {
public:
    // Null when the texts cannot be stored.
    static NeighbourRecord* create(const Uint256& ringAddress, const char* peerIdText);

    const char* groupAddressText() const { return reinterpret_cast<const char*>(m_groupAddress.bytes()); }
    const char* peerIdText() const { return reinterpret_cast<const char*>(m_peerId.bytes()); }

    static bool less(const void* left, const void* right);
    static bool equal(const void* left, const void* right);

private:
    NeighbourRecord() = default;

    DataBuffer m_groupAddress;
    DataBuffer m_peerId;
};

}  // namespace net::p2p
