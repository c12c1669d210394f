#pragma once
// A group specifier as the transport reads it. The text is "G:" and pairs of hexadecimal
// digits (either case) that encode option records (length VLU, type VLU, value). The
// first empty record, "00", separates the group part from the authorizations part; the
// identity prefix is the text up to and including that "00" (the whole text without
// one), and only the prefix names the group, so specifiers that differ in their
// authorizations reach the same group.
//
// Group options count only before the separator; the multicast address, the bootstrap
// peers and the two authorizations count on either side. Unknown types are skipped.

#include <cstdint>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/SortedSet.h"

namespace net::p2p {

// The option types a specifier may carry.
enum class GroupOption : uint64_t {
    Routing = 0,
    Multicast = 1,
    ObjectReplication = 2,
    Posting = 3,
    PublishPasswordCheck = 5,  // salt, then the SHA-256 of salt and password
    PostingPasswordCheck = 7,
    IpMulticastAddress = 10,
    BootstrapPeer = 11,
    ServerChannel = 12,
    PeerToPeerDisabled = 13,
    UniqueTag = 14,  // read by no one, but part of the identity prefix
    PublishAuthorization = 21,
    PostingAuthorization = 23,
    IpMulticastMemberUpdates = 27,
    StreamDescription = 33,
    Version = 127,
};

// What a parse found. The objects belong to the parse's OwningList; the fields only point
// at them, and a field for something the text does not carry is null.
struct ParsedGroupText {
    static constexpr uint64_t kHighestVersion = 2;

    uint8_t routing = 0;
    uint8_t multicast = 0;
    uint8_t objectReplication = 0;
    uint8_t posting = 0;
    uint8_t serverChannel = 0;
    uint8_t peerToPeerDisabled = 0;
    uint8_t ipMulticastMemberUpdates = 0;
    // A password check's salt is present whenever its digest is, empty for no salt.
    DataBuffer* publishSalt = nullptr;
    DataBuffer* publishDigest = nullptr;
    DataBuffer* postingSalt = nullptr;
    DataBuffer* postingDigest = nullptr;
    DataBuffer* publishAuthorization = nullptr;
    DataBuffer* postingAuthorization = nullptr;
    HandleList* multicastAddresses = nullptr;  // MulticastAddressOptions, in text order
    UniqueSet* bootstrapPeers = nullptr;       // DataBuffers of peer ID bytes, by hash
    HandleList* streamDescriptions = nullptr;  // DataBuffers; only when asked for
    uint64_t version = 1;
    uint32_t identityPrefixLength = 0;
};

// What `classifyGroupSpecifier` answers.
enum GroupSpecifierKind : int {
    kNotAGroupSpecifier = 0,
    kPeerToPeerSpecifier = 1,
    kPeerToPeerDisabledSpecifier = 2
};

// 0 for a text that is missing, does not start with "G:", is not hexadecimal or has an
// option whose length or type cannot be read before the separator; otherwise 2 when a
// peer-to-peer-disabled option stands before the separator, else 1. Values are not
// checked.
int classifyGroupSpecifier(const char* text);

// The full parse; false for the faults of `classifyGroupSpecifier`, a password check
// shorter than its digest, a multicast address of another length or with a port below
// 1024, or a version that is no VLU or above kHighestVersion. Every object made is
// adopted by `owner`, also when the parse fails.
bool parseGroupSpecifier(const char* text, bool wantStreamDescriptions, OwningList& owner,
                         ParsedGroupText& parsed);

// Whether a feature that may need a password is open: never when the feature is off,
// always when the group sets no password, and otherwise only when the authorization's
// bytes after the salt hash to the digest.
bool checkAuthorization(bool featureEnabled, const DataBuffer* salt, const DataBuffer* digest,
                        const DataBuffer* authorization);

inline bool publishingAllowed(const ParsedGroupText& parsed) {
    return checkAuthorization(parsed.multicast, parsed.publishSalt, parsed.publishDigest,
                              parsed.publishAuthorization);
}

inline bool postingAllowed(const ParsedGroupText& parsed) {
    return checkAuthorization(parsed.posting, parsed.postingSalt, parsed.postingDigest,
                              parsed.postingAuthorization);
}

}  // namespace net::p2p
