/*
 * Decodes the text of a group specifier and serves a quick classification, a full parse and a
 * password test. Both readers turn the hexadecimal digits into bytes and walk them with the same
 * record cursor, so they agree on what an unreadable record is. The full parse fills a plain
 * result whose pointers lead to objects adopted by the caller's owning list, so that list must
 * outlive every use of the result. The password test needs only buffers from such a result and
 * keeps no state.
 */
#include "net/p2p/groups/ParsedGroupText.h"

#include <cstring>

#include "net/p2p/groups/MulticastAddressOption.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Vlu.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p {

namespace {

constexpr uint32_t kPrefixMarkLength = 2;  // "G:"

// The option records of a decoded specifier, one at a time. A read fails when a length
// runs past the bytes or a type cannot be read inside its record.
class OptionRecords {
public:
    // A separator has type 0 and no value. Since 0 is also the Routing type, callers must test
    // `separator` before `type`. `value` points into the buffer being walked and is valid only as
    // long as that buffer.
    struct Record {
        bool separator;
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
    };

    explicit OptionRecords(const DataBuffer& bytes)
        : m_begin(bytes.bytes()), m_next(bytes.bytes()), m_end(bytes.bytes() + bytes.length()) {}

    bool atEnd() const { return m_next >= m_end; }
    // The bytes read so far, the last record's included.
    uint32_t consumed() const { return uint32_t(m_next - m_begin); }

    // The length covers the type as well as the value. The bytes 03 15 AA BB give type 21 and a
    // two-byte value, and the cursor moves on by four.
    bool read(Record& record) {
        uint64_t length;
        const uint32_t lengthBytes = readOptionLength(m_next, length, m_end);
        if (!lengthBytes) return false;
        m_next += lengthBytes;
        record = Record{length == 0, 0, nullptr, 0};
        if (record.separator) return true;
        const uint8_t* recordEnd = m_next + length;
        // Bounded by this record's end, so a type cannot take bytes from the record after it.
        const uint32_t typeBytes = readVLU(m_next, record.type, recordEnd);
        if (!typeBytes) return false;
        record.value = m_next + typeBytes;
        record.valueLength = uint32_t(recordEnd - record.value);
        m_next = recordEnd;
        return true;
    }

private:
    const uint8_t* m_begin;
    const uint8_t* m_next;
    const uint8_t* m_end;
};

// The option bytes after "G:", or false when the text is no specifier.
bool decodeSpecifier(const char* text, DataBuffer& bytes) {
    // The second character is looked at only when the first is 'G', so an empty text is never read
    // past its terminator.
    if (!text || text[0] != 'G' || text[1] != ':') return false;
    return bytes.init(nullptr, 0, DataBuffer::kGrowable) && bytes.appendHexString(text + kPrefixMarkLength);
}

// The types that `run` still takes after the separator. Other records there are skipped, but they
// must be readable.
bool isEitherSideOption(uint64_t type) {
    switch (GroupOption(type)) {
        case GroupOption::IpMulticastAddress:
        case GroupOption::BootstrapPeer:
        case GroupOption::PublishAuthorization:
        case GroupOption::PostingAuthorization:
            return true;
        default:
            return false;
    }
}

DataBuffer* adoptedCopy(OwningList& owner, const uint8_t* bytes, uint32_t length) {
    return owner.adopt(new DataBuffer(bytes, length));
}

// A password check: the salt, possibly empty, then the 32-byte digest.
bool readPasswordCheck(const OptionRecords::Record& record, OwningList& owner, DataBuffer*& salt,
                       DataBuffer*& digest) {
    // Also keeps the subtraction from wrapping. A 40-byte value splits into 8 bytes of salt and 32
    // of digest; one of exactly 32 bytes gives an empty salt that is still a non-null buffer.
    if (record.valueLength < kSha256DigestLength) return false;
    const uint32_t saltLength = record.valueLength - kSha256DigestLength;
    salt = adoptedCopy(owner, record.value, saltLength);
    digest = adoptedCopy(owner, record.value + saltLength, kSha256DigestLength);
    return true;
}

class SpecifierParse {
public:
    // Resets the result and makes its lists before any text is looked at, so even a failed parse
    // leaves no values from an earlier use.
    SpecifierParse(bool wantStreamDescriptions, OwningList& owner, ParsedGroupText& parsed)
        : m_wantStreamDescriptions(wantStreamDescriptions), m_owner(owner), m_parsed(parsed) {
        parsed = ParsedGroupText{};
        parsed.multicastAddresses = owner.adopt(new HandleList(retainCounted, releaseCounted));
        parsed.bootstrapPeers =
            owner.adopt(new UniqueSet(lessByBufferHash, equalByBufferBytes, retainCounted, releaseCounted));
        if (wantStreamDescriptions)
            parsed.streamDescriptions = owner.adopt(new HandleList(retainCounted, releaseCounted));
    }

    bool run(const char* text, const DataBuffer& bytes) {
        OptionRecords records(bytes);
        bool inGroupPart = true;
        while (!records.atEnd()) {
            OptionRecords::Record record;
            if (!records.read(record)) return false;
            if (record.separator) {
                // Two digits for each byte read, plus the mark. In "G:010000" the separator ends
                // at byte 3, so the prefix is 2 + 2 * 3 = 8 characters, the whole text. Later
                // empty records do not move it.
                if (inGroupPart) m_parsed.identityPrefixLength = kPrefixMarkLength + 2 * records.consumed();
                inGroupPart = false;
                continue;
            }
            if ((inGroupPart || isEitherSideOption(record.type)) && !take(record)) return false;
        }
        if (inGroupPart) m_parsed.identityPrefixLength = uint32_t(std::strlen(text));
        return true;
    }

private:
    // Returning false fails the whole parse. When a single-valued option is repeated the last one
    // wins, while the buffers it replaces stay with the owner; the lists take in each occurrence.
    bool take(const OptionRecords::Record& record) {
        ParsedGroupText& p = m_parsed;
        switch (GroupOption(record.type)) {
            case GroupOption::Routing:
                p.routing = 1;
                return true;
            case GroupOption::Multicast:
                p.multicast = 1;
                return true;
            case GroupOption::ObjectReplication:
                p.objectReplication = 1;
                return true;
            case GroupOption::Posting:
                p.posting = 1;
                return true;
            case GroupOption::ServerChannel:
                p.serverChannel = 1;
                return true;
            case GroupOption::PeerToPeerDisabled:
                p.peerToPeerDisabled = 1;
                return true;
            case GroupOption::IpMulticastMemberUpdates:
                p.ipMulticastMemberUpdates = 1;
                return true;
            case GroupOption::PublishPasswordCheck:
                return readPasswordCheck(record, m_owner, p.publishSalt, p.publishDigest);
            case GroupOption::PostingPasswordCheck:
                return readPasswordCheck(record, m_owner, p.postingSalt, p.postingDigest);
            case GroupOption::PublishAuthorization:
                p.publishAuthorization = adoptedCopy(m_owner, record.value, record.valueLength);
                return true;
            case GroupOption::PostingAuthorization:
                p.postingAuthorization = adoptedCopy(m_owner, record.value, record.valueLength);
                return true;
            case GroupOption::IpMulticastAddress: {
                auto* option =
                    m_owner.adopt(MulticastAddressOption::fromOptionValue(record.value, record.valueLength));
                // A null option means that the value was refused, so it is tested before the
                // append.
                return option && p.multicastAddresses->append(option) >= 0;
            }
            case GroupOption::BootstrapPeer:
                return p.bootstrapPeers->insert(adoptedCopy(m_owner, record.value, record.valueLength));
            case GroupOption::StreamDescription:
                // Accepted without a copy, because the list exists only when the caller asked for
                // it.
                if (!m_wantStreamDescriptions) return true;
                return p.streamDescriptions->append(adoptedCopy(m_owner, record.value, record.valueLength)) >=
                       0;
            case GroupOption::Version: {
                uint64_t version;
                if (!readVLU(record.value, version, record.value + record.valueLength)) return false;
                // With a highest version of 2, a value of 2 passes and 3 fails the parse. Without
                // this option the field keeps its default of 1.
                if (version > ParsedGroupText::kHighestVersion) return false;
                p.version = version;
                return true;
            }
            default:
                return true;
        }
    }

    bool m_wantStreamDescriptions;
    OwningList& m_owner;
    ParsedGroupText& m_parsed;
};

}  // namespace

int classifyGroupSpecifier(const char* text) {
    DataBuffer bytes;
    if (!decodeSpecifier(text, bytes)) return kNotAGroupSpecifier;
    OptionRecords records(bytes);
    bool peerToPeerDisabled = false;
    while (!records.atEnd()) {
        OptionRecords::Record record;
        if (!records.read(record)) return kNotAGroupSpecifier;
        // Nothing after the separator is read here, so a text can be classified and still fail the
        // full parse on a later record.
        if (record.separator) break;
        // Only noted, not returned at once, because an unreadable record further on must still
        // make the text no specifier.
        if (record.type == uint64_t(GroupOption::PeerToPeerDisabled)) peerToPeerDisabled = true;
    }
    return peerToPeerDisabled ? kPeerToPeerDisabledSpecifier : kPeerToPeerSpecifier;
}

bool parseGroupSpecifier(const char* text, bool wantStreamDescriptions, OwningList& owner,
                         ParsedGroupText& parsed) {
    // Constructed before the decoding, so `parsed` is reset even when the text turns out to be no
    // specifier.
    SpecifierParse parse(wantStreamDescriptions, owner, parsed);
    DataBuffer bytes;
    return decodeSpecifier(text, bytes) && parse.run(text, bytes);
}

bool checkAuthorization(bool featureEnabled, const DataBuffer* salt, const DataBuffer* digest,
                        const DataBuffer* authorization) {
    if (!featureEnabled) return false;
    // No digest means that the group sets no password, so a missing authorization does not matter.
    if (!digest) return true;
    // The digest's length is checked here because the comparison below reads a full 32 bytes from
    // it.
    if (!salt || !authorization || digest->length() != kSha256DigestLength) return false;
    Sha256 hash;
    uint8_t computed[kSha256DigestLength];
    const bool hashed = hash.update(salt->bytes(), salt->length()) &&
                        hash.update(authorization->bytes(), authorization->length()) && hash.finish(computed);
    // `computed` holds a digest only if all the hashing steps succeeded, so `hashed` guards the
    // comparison. Its constant time keeps the duration from telling how many leading bytes agree.
    const bool matches = hashed && equalInConstantTime(computed, digest->bytes(), kSha256DigestLength);
    wipe(computed, sizeof computed);
    return matches;
}

}  // namespace net::p2p
