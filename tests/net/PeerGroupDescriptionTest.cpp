// Group specifiers as the peer transport reads them: the quick classification, the full
// parse with its option sides and value checks, the password checks of publishing and
// posting, and the group's identity, name and keys against digests worked out by hand.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/groups/GroupIdentity.h"
#include "net/p2p/groups/MulticastAddressOption.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/Random.h"
#include "net/p2p/support/Sha256.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p::groupspecifiertest {
namespace {

using PeerGroupDescription = PeerHeap;
using Bytes = std::vector<uint8_t>;

// Builds group specifier texts record by record and compares what the parser, the password checks
// and the identity derivation make of them with fixed results. A text is "G:" followed by
// hexadecimal records, and a record of length zero is the separator. Most cases turn on that
// separator: features and the version count only before it, addresses and bootstrap peers count on
// both sides, and the group's name comes from the text up to and including it. Parse stops after
// parsing, while Identity carries the same text on into derive. The identity tests take their
// random bytes from a counting source, so derived texts can be predicted.
std::string textOf(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), buffer.length());
}

// Digests and cipher blocks are compared as text in this form, so the digits must come out in
// lower case to match the expected constants.
std::string hexText(const void* bytes, size_t length) {
    DataBuffer text;
    text.appendHexOf(bytes, uint32_t(length));
    return textOf(text);
}

// The text of one option record: length, type, value, all hexadecimal.
std::string option(uint32_t type, const std::string& valueHex = "") {
    // The length counts the type byte as well as the value, and two hexadecimal digits make one
    // value byte. For option(14, "61") it is 1 + 1 = 2, which gives "020e61"; an option without a
    // value has length 1.
    const uint32_t length = 1 + uint32_t(valueHex.size() / 2);
    // Only the first byte of each integer in memory is written, its low byte on a little-endian
    // host. Lengths and types have to stay below 128, because a larger number needs a second VLU
    // byte: type 129 is written 8101.
    return hexText(reinterpret_cast<const uint8_t*>(&length), 1) +
           hexText(reinterpret_cast<const uint8_t*>(&type), 1) + valueHex;
}

std::string sha256Hex(const std::string& bytes) {
    uint8_t digest[kSha256DigestLength];
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_TRUE(sha256(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), digest));
    return hexText(digest, sizeof digest);
}

struct Parse {
    explicit Parse(const char* text, bool streams = false)
        : ok(parseGroupSpecifier(text, streams, owner, parsed)) {}
    // Members are initialised in the order they are declared, and the initialiser of ok hands
    // owner and parsed to the parser. Both must therefore stay declared before ok.
    OwningList owner;
    ParsedGroupText parsed;
    bool ok;
};

TEST_F(PeerGroupDescription, ClassifiesByPrefixHexAndThePeerToPeerOptionBeforeTheSeparator) {
    struct Case {
        const char* text;
        int kind;
    };
    // Kind 0 is a text that is no specifier, 1 a group, and 2 a group with option 13 (0d) before
    // the separator. Only the shape of the records counts here, so a text of kind 1 can still fail
    // the full parse. In "G:028080" both bytes after the length have the continuation bit set, so
    // the type is still open when the record ends.
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"x", 0},
        {"g:0100", 0},  // only a capital G
        {"G:", 1},      // an empty group
        {"G:0100", 1},
        {"G:010d", 2},
        {"G:010D00", 2},  // either case
        {"G:00010d", 1},  // after the separator it does not count
        {"G:01", 0},      // the option runs past the end
        {"G:010", 0},     // odd digits
        {"G:01x0", 0},
        {"G:028080", 0},            // a type that never ends inside its record
        {"G:040e616263000201", 1},  // past the separator nothing is read
        {"G:027f0900", 1},          // values are not checked
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyGroupSpecifier(c.text), c.kind) << (c.text ? c.text : "null");
}

TEST_F(PeerGroupDescription, RefusesTextsThatAreNoSpecifierOrCarryABadValue) {
    // The numbers are chosen to break one rule each. In 070ae00000fe0050 the length 7 covers the
    // type, four address bytes and port 0x0050, which is 80. The nine-byte record has two bytes
    // left after address and port, too few for an IPv4 source. The value ff is one byte where a
    // password check needs at least the 32 of its digest.
    const char* refused[] = {
        nullptr,
        "x",
        "g:0100",
        "G:010",
        "G:01x0",
        "G:01",
        "G:027f03",                  // version 3
        "G:017f",                    // a version without its VLU
        "G:027f80",                  // a version VLU that never ends
        "G:070ae00000fe0050",        // port 80
        "G:090ae00000fe75300000",    // eight address bytes
        "G:0205ff",                  // a password check shorter than its digest
        "G:00090ae00000fe75300000",  // an address after the separator is still read
    };
    for (const char* text : refused) EXPECT_FALSE(Parse(text).ok) << (text ? text : "null");
}

TEST_F(PeerGroupDescription, ReadsGroupOptionsOnlyBeforeTheSeparatorAndTheIdentityPrefixEndsThere) {
    // Seven records without a value, four characters each. They set seven different flags when
    // they stand before the separator and none when they stand after it.
    const std::string flags =
        option(0) + option(1) + option(2) + option(3) + option(12) + option(13) + option(27);
    const Parse before(("G:" + flags + "00").c_str());
    ASSERT_TRUE(before.ok);
    const ParsedGroupText& p = before.parsed;
    EXPECT_EQ(std::vector<int>({p.routing, p.multicast, p.objectReplication, p.posting, p.serverChannel,
                                p.peerToPeerDisabled, p.ipMulticastMemberUpdates}),
              std::vector<int>(7, 1));
    // The prefix length is in characters and takes in both "G:" and the separator: 2 + 7 * 4 + 2 =
    // 32.
    EXPECT_EQ(p.identityPrefixLength, 2 + flags.size() + 2);

    // There are two separators here. The first one ends the identity prefix, and the second does
    // not open the group part again, so neither the flags nor the version 2 record has an effect.
    const Parse after(("G:" + option(14, "61") + "00" + flags + "00" + option(127, "02")).c_str());
    ASSERT_TRUE(after.ok);
    const ParsedGroupText& q = after.parsed;
    EXPECT_EQ(std::vector<int>({q.routing, q.multicast, q.objectReplication, q.posting, q.serverChannel,
                                q.peerToPeerDisabled, q.ipMulticastMemberUpdates}),
              std::vector<int>(7, 0));
    EXPECT_EQ(q.version, 1u) << "a version after the separator is not read";
    EXPECT_EQ(q.identityPrefixLength, std::strlen("G:030e6100"));

    // Without a separator the prefix is the whole text, down to the two characters of a bare "G:".
    // A record of an unknown type is stepped over by its length but still belongs to the prefix,
    // so it changes the group's identity.
    const Parse empty("G:");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.parsed.identityPrefixLength, 2u);
    const Parse noSeparator("G:040e616263");
    ASSERT_TRUE(noSeparator.ok);
    EXPECT_EQ(noSeparator.parsed.identityPrefixLength, std::strlen("G:040e616263"));
    const Parse unknown("G:0364ffff0381017f00");  // type 100, and a two-byte type 129
    ASSERT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.parsed.identityPrefixLength, std::strlen("G:0364ffff0381017f00"));
}

TEST_F(PeerGroupDescription, TakesTheVersionFromItsOptionOneWhenAbsent) {
    struct Case {
        const char* text;
        uint64_t version;
    };
    // Only the first element names Case, since the element type of the list is deduced from it.
    // The last row shows that a written version 0 stays 0 and is not replaced by the default.
    for (const Case& c :
         {Case{"G:040e61626300", 1}, {"G:027f02040e61626300", 2}, {"G:027f0100", 1}, {"G:027f0000", 0}})
        EXPECT_EQ(Parse(c.text).parsed.version, c.version) << c.text;
}

TEST_F(PeerGroupDescription, ReadsMulticastAddressesWithTheirPortAndSource) {
    const std::string v6 = "ff0e0000000000000000000000000001";
    const std::string source6 = "20010db8000000000000000000000002";
    // The length of the value decides how it is read: 6 bytes are an IPv4 address and port, 10 add
    // an IPv4 source, 18 are an IPv6 address and port, and 34 add an IPv6 source. Port 7530 is
    // 30000. All four records stand after the separator.
    const Parse parse(("G:00" + option(10, "e00000fe7530") + option(10, "e00000fe7531c0a80001") +
                       option(10, v6 + "7530") + option(10, v6 + "7530" + source6))
                          .c_str());
    ASSERT_TRUE(parse.ok);
    HandleList& list = *parse.parsed.multicastAddresses;
    ASSERT_EQ(list.count(), 4u);
    struct Expected {
        const char* address;
        const char* source;
    };
    const Expected expected[] = {{"224.0.0.254:30000", nullptr},
                                 {"224.0.0.254:30001", "192.168.0.1"},
                                 {"[ff0e::1]:30000", nullptr},
                                 {"[ff0e::1]:30000", "2001:db8::2"}};
    // next(0) gives the first handle, and each further call steps from the current one. The count
    // was asserted beforehand, so the loop over four expectations cannot run off the list.
    int32_t handle = list.next(0);
    for (const Expected& e : expected) {
        auto* record = static_cast<MulticastAddressOption*>(list.objectAt(handle));
        char text[PeerAddress::kTextCapacity];
        record->address()->toText(text);
        EXPECT_STREQ(text, e.address);
        if (e.source) {
            ASSERT_NE(record->source(), nullptr) << e.address;
            // A source is written without a port in the option, so its text is asked for without
            // one and its port reads 0.
            record->source()->toText(text, PeerAddress::kTextWithoutPort);
            EXPECT_STREQ(text, e.source);
            EXPECT_EQ(record->source()->port(), 0);
        } else {
            EXPECT_EQ(record->source(), nullptr) << e.address;
        }
        // Parsing fills in only the addresses; both of these fields are still at -1 afterwards.
        EXPECT_EQ(record->socketListHandle, -1);
        EXPECT_EQ(record->interfaceId, -1);
        handle = list.next(handle);
    }
}

TEST_F(PeerGroupDescription, MulticastRecordsAreEqualByBothAddresses) {
    // fromOptionValue takes the value alone, without the length and type bytes that come before it
    // in a specifier.
    const uint8_t plain[] = {224, 0, 0, 254, 0x75, 0x30};
    const uint8_t sourced[] = {224, 0, 0, 254, 0x75, 0x30, 10, 0, 0, 1};
    Adopted<MulticastAddressOption> a(MulticastAddressOption::fromOptionValue(plain, sizeof plain));
    Adopted<MulticastAddressOption> same(MulticastAddressOption::fromOptionValue(plain, sizeof plain));
    Adopted<MulticastAddressOption> b(MulticastAddressOption::fromOptionValue(sourced, sizeof sourced));
    EXPECT_TRUE(MulticastAddressOption::equal(a.get(), same.get()));
    EXPECT_FALSE(MulticastAddressOption::equal(a.get(), b.get()));
    EXPECT_TRUE(MulticastAddressOption::less(a.get(), b.get())) << "a missing source sorts first";
    EXPECT_FALSE(MulticastAddressOption::less(b.get(), a.get()));
    UniqueSet set(MulticastAddressOption::less, MulticastAddressOption::equal, retainCounted, releaseCounted);
    EXPECT_TRUE(set.insert(a.get()));
    // insert returns true for an equal record too, so its result does not tell whether anything
    // was added. The count of 2 after three inserts shows that the duplicate was not.
    EXPECT_TRUE(set.insert(same.get()));
    EXPECT_TRUE(set.insert(b.get()));
    EXPECT_EQ(set.count(), 2u);
}

TEST_F(PeerGroupDescription, BootstrapPeersAndAuthorizationsCountOnEitherSide) {
    // Peer aa01 is named once on each side of the separator and bb02 only after it, so duplicates
    // are dropped across the sides. The authorization values 7077 and 7178 are the letters "pw"
    // and "qx".
    const Parse parse(("G:" + option(11, "aa01") + option(0) + "00" + option(11, "bb02") +
                       option(11, "aa01") + option(21, "7077") + option(23, "7178"))
                          .c_str());
    ASSERT_TRUE(parse.ok);
    const ParsedGroupText& p = parse.parsed;
    EXPECT_EQ(p.bootstrapPeers->count(), 2u) << "a peer named twice is kept once";
    const DataBuffer first(Bytes{0xaa, 0x01}.data(), 2);
    const DataBuffer second(Bytes{0xbb, 0x02}.data(), 2);
    // The buffers asked about are new objects, so a peer is found by its bytes and not by its
    // pointer.
    EXPECT_TRUE(p.bootstrapPeers->contains(&first));
    EXPECT_TRUE(p.bootstrapPeers->contains(&second));
    ASSERT_NE(p.publishAuthorization, nullptr);
    EXPECT_EQ(textOf(*p.publishAuthorization), "pw");
    ASSERT_NE(p.postingAuthorization, nullptr);
    EXPECT_EQ(textOf(*p.postingAuthorization), "qx");
    EXPECT_EQ(p.routing, 1);
}

TEST_F(PeerGroupDescription, KeepsStreamDescriptionsOnlyWhenAskedFor) {
    const std::string text = "G:" + option(33, "0102") + option(33, "03") + "00";
    // Leaving the descriptions out is no parse error: the text is accepted and the list stays
    // null, which callers have to expect.
    const Parse without(text.c_str());
    ASSERT_TRUE(without.ok);
    EXPECT_EQ(without.parsed.streamDescriptions, nullptr);
    const Parse with(text.c_str(), true);
    ASSERT_TRUE(with.ok);
    ASSERT_EQ(with.parsed.streamDescriptions->count(), 2u);
    // The list keeps the order of the text, and each buffer holds the value without its length and
    // type.
    EXPECT_EQ(bytesOf(*static_cast<DataBuffer*>(with.parsed.streamDescriptions->first())), (Bytes{1, 2}));
    EXPECT_EQ(bytesOf(*static_cast<DataBuffer*>(with.parsed.streamDescriptions->last())), (Bytes{3}));
}

// A password check of `salt` and `password` as the script class writes it.
std::string passwordCheck(uint32_t type, const std::string& salt, const std::string& password) {
    // The value is the salt followed by the digest of salt and password together. As the digest
    // has a fixed 32 bytes, whatever stands before it is the salt. With salt "ab" the value has 2
    // + 32 = 34 bytes and the record length is 35. The password itself is not in the record.
    const std::string value =
        hexText(reinterpret_cast<const uint8_t*>(salt.data()), salt.size()) + sha256Hex(salt + password);
    const uint32_t length = 1 + uint32_t(value.size() / 2);
    return hexText(reinterpret_cast<const uint8_t*>(&length), 1) +
           hexText(reinterpret_cast<const uint8_t*>(&type), 1) + value;
}

// Unlike the check, this carries the password itself: type 21 answers a check of type 5 for
// publishing, and type 23 one of type 7 for posting.
std::string authorization(uint32_t type, const std::string& password) {
    return option(type, hexText(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
}

TEST_F(PeerGroupDescription, PublishingAndPostingNeedTheirFeatureAndTheMatchingPassword) {
    // The helper is held against a fixed digest first, because the cases below use it to build
    // their texts and would not notice a mistake in it.
    EXPECT_EQ(sha256Hex("abpw"), "4baddc36f254f7f11dbe0420cb9c2759e44898eb23dde704d3acca479c9bb702");
    struct Case {
        const char* name;
        std::string text;
        bool publishing;
        bool posting;
    };
    // A feature is allowed when its option, 1 for publishing or 3 for posting, is on and either no
    // check is set for it or the authorization of its own kind hashes to the check's digest. A
    // right password does not switch on a feature whose option is absent.
    const Case cases[] = {
        {"nothing enabled", "G:00", false, false},
        {"features without passwords", "G:" + option(1) + option(3) + "00", true, true},
        {"a salted password given",
         "G:" + option(1) + passwordCheck(5, "ab", "pw") + "00" + authorization(21, "pw"), true, false},
        {"an unsalted password given",
         "G:" + option(3) + passwordCheck(7, "", "pw") + "00" + authorization(23, "pw"), false, true},
        {"a password check but no authorization", "G:" + option(1) + passwordCheck(5, "ab", "pw") + "00",
         false, false},
        {"the wrong password",
         "G:" + option(1) + passwordCheck(5, "ab", "pw") + "00" + authorization(21, "px"), false, false},
        {"the other feature's password",
         "G:" + option(1) + passwordCheck(5, "ab", "pw") + "00" + authorization(23, "pw"), false, false},
        {"a password for a feature that is off",
         "G:" + passwordCheck(5, "", "pw") + "00" + authorization(21, "pw"), false, false},
    };
    for (const Case& c : cases) {
        const Parse parse(c.text.c_str());
        // A wrong or absent password does not make the parse fail; it is only weighed by the two
        // permission functions.
        ASSERT_TRUE(parse.ok) << c.name;
        EXPECT_EQ(publishingAllowed(parse.parsed), c.publishing) << c.name;
        EXPECT_EQ(postingAllowed(parse.parsed), c.posting) << c.name;
    }
    const Parse salted(("G:" + passwordCheck(5, "ab", "pw") + "00").c_str());
    EXPECT_EQ(textOf(*salted.parsed.publishSalt), "ab");
    EXPECT_EQ(hexText(salted.parsed.publishDigest->bytes(), 32), sha256Hex("abpw"));
}

// Random bytes 0, 1, 2, ... on every fill.
class CountingRandom final : public RandomFill {
public:
    bool fill(void* buffer, size_t length) override {
        // The buffer is filled even when working is false, so a caller learns of the failure from
        // the result alone.
        for (size_t i = 0; i < length; ++i) static_cast<uint8_t*>(buffer)[i] = uint8_t(i);
        return working;
    }
    bool isValid() const override { return true; }
    bool working = true;
};

struct Identity {
    explicit Identity(const std::string& specifier, CryptoAdapter& crypto) : text(specifier) {
        // derive needs the parts that belong to exactly this text, so parsing comes first and both
        // calls get the same string. When parsing fails, derive is not called and derived stays
        // false.
        parsed = parseGroupSpecifier(text.c_str(), false, owner, specifierParts);
        derived = parsed && identity.derive(text.c_str(), specifierParts, crypto);
    }
    std::string name() const { return textOf(identity.groupName()); }
    std::string text;
    OwningList owner;
    ParsedGroupText specifierParts;
    GroupIdentity identity;
    bool parsed;
    bool derived = false;
};

class PeerGroupIdentityTest : public PeerHeap {
protected:
    void SetUp() override {
        PeerHeap::SetUp();
        random = retain(new CountingRandom);
        crypto = new CryptoAdapter(true, nullptr, random);
    }
    void TearDown() override {
        // The adapter was built with the random source, so it is released first, and the base
        // fixture is torn down last, the reverse of SetUp.
        release(crypto);
        release(random);
        PeerHeap::TearDown();
    }
    CountingRandom* random = nullptr;
    CryptoAdapter* crypto = nullptr;
};

// SHA-256("G:040e61626300"), and SHA-256 of that digest.
constexpr const char* kVersion1H1 = "91b95f06f15e9c1d75c9122d4b3f7391658ed8d3651b62e95df8b97f8b051834";
constexpr const char* kVersion1H2 = "a61c4d4b2e209966399ec56c9ad773a2b45ac92148be2f34998ed28bc7019094";
// SHA-256("G:027f02040e61626300"), and SHA-256 of that digest.
constexpr const char* kVersion2H1 = "1687e6a37f636a593ede56624e0dc578b5b3a7a9522dd0262cde6f18fa185d21";
constexpr const char* kVersion2H2 = "b538b37b930521a13c99d535d5d99bae93f7010bf217e092dac8c04596e420f7";

TEST_F(PeerGroupIdentityTest, TheGroupIdIsH1BeforeVersionTwoAndH2From) {
    struct Case {
        const char* text;
        const char* prefix;
        const char* h1;
        const char* h2;
        const char* groupId;
    };
    // The second text adds an authorization and a bootstrap peer after the separator and keeps the
    // prefix and digests of the first. The third states version 2, which changes the prefix and so
    // both digests, and moves the group id from h1 to h2.
    const Case cases[] = {
        {"G:040e61626300", "G:040e61626300", kVersion1H1, kVersion1H2, kVersion1H1},
        {"G:040e6162630003150102020baa", "G:040e61626300", kVersion1H1, kVersion1H2, kVersion1H1},
        {"G:027f02040e61626300", "G:027f02040e61626300", kVersion2H1, kVersion2H2, kVersion2H2},
    };
    for (const Case& c : cases) {
        const Identity id(c.text, *crypto);
        ASSERT_TRUE(id.derived) << c.text;
        EXPECT_EQ(hexText(id.identity.h1(), 32), c.h1) << c.text;
        EXPECT_EQ(hexText(id.identity.h2(), 32), c.h2) << c.text;
        // The name's length includes a closing NUL, so it is 64 digits and one byte more. It is
        // added as a character because a "\0" literal would append nothing.
        EXPECT_EQ(id.name(), std::string(c.groupId) + '\0') << c.text;
        EXPECT_EQ(textOf(id.identity.identityText()), std::string(c.prefix) + '\0') << c.text;
    }
}

TEST_F(PeerGroupIdentityTest, OnlyTheIdentityPrefixNamesTheGroup) {
    // plain and authorized differ only after the separator and share a name. routed has one more
    // option before it, which makes it another group.
    const Identity plain("G:" + option(1) + "00", *crypto);
    const Identity authorized("G:" + option(1) + "00" + authorization(21, "pw") + option(11, "aa"), *crypto);
    const Identity routed("G:" + option(1) + option(0) + "00", *crypto);
    ASSERT_TRUE(plain.derived && authorized.derived && routed.derived);
    EXPECT_EQ(plain.name(), authorized.name());
    EXPECT_NE(plain.name(), routed.name());
    EXPECT_EQ(textOf(authorized.identity.identityPrefix()), "G:010100" + std::string(1, '\0'));
}

TEST_F(PeerGroupIdentityTest, AGroupWithoutPeerToPeerGetsARandomTailOnItsIdentityText) {
    const Identity lonely("G:" + option(13) + "00", *crypto);
    ASSERT_TRUE(lonely.derived);
    std::string tail;
    // The expected tail is the 32 bytes the counting source delivers, 00 to 1f, written as 64
    // digits. It goes between the prefix and the closing NUL.
    for (int i = 0; i < 32; ++i) tail += hexText(reinterpret_cast<const uint8_t*>(&i), 1);
    EXPECT_EQ(textOf(lonely.identity.identityText()), "G:010d00" + tail + '\0');
    EXPECT_EQ(lonely.name(), sha256Hex("G:010d00") + '\0') << "the name stays the prefix's";
    // This comes after lonely has been derived and holds for both groups below: the one with
    // option 13 fails with the source, and the other still succeeds.
    random->working = false;
    EXPECT_FALSE(Identity("G:" + option(13) + "00", *crypto).derived);
    EXPECT_TRUE(Identity("G:" + option(1) + "00", *crypto).derived) << "only a lonely group draws";
}

TEST_F(PeerGroupIdentityTest, KeysTheGroupWithHalfOfH1AndThePrefixWhateverTheVersion) {
    const Identity id("G:027f02040e61626300", *crypto);
    ASSERT_TRUE(id.derived);
    Adopted<AesCipher> encrypt(new AesCipher);
    Adopted<AesCipher> decrypt(new AesCipher);
    Adopted<HmacSha256> mac(new HmacSha256);
    // keyGroup sets the key of all three objects, so it has to come before any use of them. The
    // AES key is the first 16 bytes of h1 even here, where version 2 takes h2 as the group id; the
    // MAC key is the identity prefix.
    ASSERT_TRUE(id.identity.keyGroup(*encrypt.get(), *decrypt.get(), *mac.get()));
    // AES-128 of a zero block under 1687e6a37f636a593ede56624e0dc578.
    const uint8_t zero[16] = {};
    uint8_t block[16];
    ASSERT_TRUE(encrypt->encryptBlock(zero, block));
    EXPECT_EQ(hexText(block, 16), "47eebd74b2bd26fb76f157e570cb2b20");
    uint8_t back[16];
    // The second cipher is keyed separately, and getting the zero block back shows that it holds
    // the same key as the first.
    ASSERT_TRUE(decrypt->decryptBlock(block, back));
    EXPECT_EQ(hexText(back, 16), hexText(zero, 16));
    // HMAC-SHA256 keyed with "G:027f02040e61626300" over "announce".
    ASSERT_TRUE(mac->update("announce", 8));
    uint8_t tag[kSha256DigestLength];
    ASSERT_TRUE(mac->finish(tag));
    EXPECT_EQ(hexText(tag, 32), "f50e907b179e2b8b4ed308bab9b872d1f24ecf14f145dd5a429bcc9140b8a25a");
}

}  // namespace
}  // namespace net::p2p::groupspecifiertest
