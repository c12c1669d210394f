#pragma once
// The names and keys a group specifier gives its group. H1 is the SHA-256 of the
// identity prefix's characters ("G:" included) and H2 the SHA-256 of H1. The group id is
// H2 from version 2 on and H1 before; the group name, its 64 lower-case hexadecimal
// digits, keys the group manager's map, so every specifier with one identity prefix
// reaches one group. The identity text handed to the peer group is the prefix, followed
// when peer-to-peer is disabled by 64 hexadecimal digits of fresh random bytes, so that
// no other peer derives the same group.
//
// The group's announcement keys are those the peers speak: AES-128 keyed with the first
// half of H1 whatever the version, and an HMAC-SHA256 keyed with the prefix's characters.
// H1 is the public group id of a version-1 group, so for such a group the cipher hides
// nothing from anyone who knows the group; the HMAC is what a receiver checks before it
// decrypts.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Sha256.h"

namespace net::p2p {

class AesCipher;
class CryptoAdapter;
struct ParsedGroupText;

class GroupIdentity {
public:
    static constexpr uint32_t kGroupNameDigits = 2 * kSha256DigestLength;

    GroupIdentity() = default;
    GroupIdentity(const GroupIdentity&) = delete;
    GroupIdentity& operator=(const GroupIdentity&) = delete;
    ~GroupIdentity();

    // From the specifier `text` that `parsed` was read from; false when hashing fails or,
    // for a group without peer-to-peer, when the adapter has no random bytes.
    bool derive(const char* text, const ParsedGroupText& parsed, CryptoAdapter& crypto);

    const uint8_t* h1() const { return m_h1; }
    const uint8_t* h2() const { return m_h2; }
    const uint8_t* groupId() const { return m_version >= 2 ? m_h2 : m_h1; }
    // The group id's digits and a zero byte.
    const DataBuffer& groupName() const { return m_groupName; }
    // The prefix's characters and a zero byte.
    const DataBuffer& identityPrefix() const { return m_identityPrefix; }
    // What the peer group is joined with, zero-terminated.
    const DataBuffer& identityText() const { return m_identityText; }

    // Keys one cipher for each direction and the MAC.
    bool keyGroup(AesCipher& encrypt, AesCipher& decrypt, HmacSha256& mac) const;

private:
    uint8_t m_h1[kSha256DigestLength] = {};
    uint8_t m_h2[kSha256DigestLength] = {};
    uint64_t m_version = 1;
    DataBuffer m_groupName;
    DataBuffer m_identityPrefix;
    DataBuffer m_identityText;
};

}  // namespace net::p2p
