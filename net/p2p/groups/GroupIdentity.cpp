/*
 * Derives a group's hashes, name and identity text from its specifier, and keys the ciphers and
 * the MAC from the results. `derive` has to succeed before `keyGroup` or the accessors are used,
 * because they read the members it fills.
 */
#include "net/p2p/groups/GroupIdentity.h"

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {

constexpr uint32_t kAes128 = 0;  // the size index of a 16-byte key
constexpr uint8_t kTerminator = 0;

bool startText(DataBuffer& buffer) {
    return buffer.init(nullptr, 0, DataBuffer::kGrowable);
}

}  // namespace

GroupIdentity::~GroupIdentity() {
    wipe(m_h1, sizeof m_h1);
    wipe(m_h2, sizeof m_h2);
}

bool GroupIdentity::derive(const char* text, const ParsedGroupText& parsed, CryptoAdapter& crypto) {
    const uint32_t prefixLength = parsed.identityPrefixLength;
    if (!sha256(reinterpret_cast<const uint8_t*>(text), prefixLength, m_h1) ||
        !sha256(m_h1, kSha256DigestLength, m_h2))
        return false;
    // Has to come before the group name is built: `groupId()` picks the hash by this field, which
    // starts at 1, so a version-2 group would otherwise be named after H1.
    m_version = parsed.version;
    if (!startText(m_groupName) || !m_groupName.appendHexOf(groupId(), kSha256DigestLength) ||
        !m_groupName.append(&kTerminator, 1))
        return false;
    if (!startText(m_identityPrefix) || !m_identityPrefix.append(text, prefixLength) ||
        !m_identityPrefix.append(&kTerminator, 1))
        return false;
    if (!startText(m_identityText) || !m_identityText.append(text, prefixLength)) return false;
    if (parsed.peerToPeerDisabled) {
        uint8_t lonely[kSha256DigestLength];
        const bool drawn =
            crypto.randomBytes(lonely, sizeof lonely) && m_identityText.appendHexOf(lonely, sizeof lonely);
        // Runs whether or not the draw succeeded, before the early return below.
        wipe(lonely, sizeof lonely);
        if (!drawn) return false;
    }
    return m_identityText.append(&kTerminator, 1);
}

bool GroupIdentity::keyGroup(AesCipher& encrypt, AesCipher& decrypt, HmacSha256& mac) const {
    // The stored prefix ends in a zero byte that is not part of the key; an empty prefix gives 0
    // instead of wrapping round.
    const uint32_t prefixLength = m_identityPrefix.length() ? m_identityPrefix.length() - 1 : 0;
    return encrypt.setKey(m_h1, kAes128, false) && decrypt.setKey(m_h1, kAes128, true) &&
           mac.setKey(m_identityPrefix.bytes(), prefixLength);
}

}  // namespace net::p2p
