// The peer transport's wire values: variable-length integers and option records,
// socket addresses in wire and text form, ring positions and the packet checksum.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Uint256.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerVlu = PeerHeap;
using PeerAddressText = PeerHeap;
using PeerRing = PeerHeap;

using Bytes = std::vector<uint8_t>;

TEST_F(PeerVlu, WritesSevenBitGroupsMostSignificantFirst) {
    struct Case {
        uint64_t value;
        Bytes encoded;
    };
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7f}},
        {128, {0x81, 0x00}},
        {16383, {0xff, 0x7f}},
        {16384, {0x81, 0x80, 0x00}},
        {UINT64_MAX, {0x81, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
    };
    for (const Case& c : cases) {
        uint8_t output[kMaxVluLength] = {};
        uint32_t length = writeVLU(c.value, output);
        EXPECT_EQ(Bytes(output, output + length), c.encoded) << c.value;
        EXPECT_EQ(writeVLU(c.value, nullptr), c.encoded.size()) << "the length alone, " << c.value;
        uint64_t read = 1;
        EXPECT_EQ(readVLU(c.encoded.data(), read, c.encoded.data() + c.encoded.size()), c.encoded.size());
        EXPECT_EQ(read, c.value);
    }
}

TEST_F(PeerVlu, ReadsStopAtTheLimitAndSaturateWideValues) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t limit;  // bytes available; the whole input when larger
        bool unbounded;
        uint32_t consumed;
        uint64_t value;
    };
    Bytes wide(11, 0xff);
    wide.push_back(0x00);
    const Case cases[] = {
        {"eleven continuation bytes then a last one", wide, 12, false, 12, UINT64_MAX},
        {"the same without a limit", wide, 12, true, 12, UINT64_MAX},
        {"a continuation byte at the limit", {0x81, 0x80, 0x00}, 2, false, 0, 7},
        {"already at the limit", {0x05}, 0, false, 0, 7},
        {"one byte inside the limit", {0x05, 0x81}, 1, false, 1, 5},
        {"65 bits", {0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 10, false, 10, UINT64_MAX},
    };
    for (const Case& c : cases) {
        // The input is copied into a buffer of exactly the limit, so a read past it shows
        // under the address sanitizer.
        std::vector<uint8_t> exact(c.bytes.begin(),
                                   c.bytes.begin() + std::min<size_t>(c.limit, c.bytes.size()));
        uint64_t value = 7;
        const uint8_t* start = c.unbounded ? c.bytes.data() : exact.data();
        const uint8_t* limit = c.unbounded ? nullptr : exact.data() + exact.size();
        EXPECT_EQ(readVLU(start, value, limit), c.consumed) << c.what;
        EXPECT_EQ(value, c.value) << c.what << ": a failed read leaves the value";
    }
    uint64_t value = 7;
    EXPECT_EQ(readVLU(nullptr, value, nullptr), 0u);
    Bytes truncated = {0x81};
    EXPECT_EQ(readVLUValue(truncated.data(), &value, truncated.data() + 1), 0u);
    EXPECT_EQ(value, 0u) << "the second form reports 0 on failure";
}

TEST_F(PeerVlu, OptionRecordsAndTheirLengths) {
    DataBuffer buffer;
    const uint8_t value[3] = {0xa, 0xb, 0xc};
    ASSERT_TRUE(appendOption(5, value, 3, &buffer));
    EXPECT_EQ(bytesOf(buffer), (Bytes{0x04, 0x05, 0xa, 0xb, 0xc}));
    ASSERT_TRUE(appendOption(200, nullptr, 0, &buffer));
    EXPECT_EQ(bytesOf(buffer), (Bytes{0x04, 0x05, 0xa, 0xb, 0xc, 0x02, 0x81, 0x48}));
    EXPECT_FALSE(appendOption(1, nullptr, 2, &buffer)) << "a value length without bytes";
    EXPECT_EQ(buffer.length(), 8u) << "a failed append leaves the buffer as it was";
    EXPECT_FALSE(appendOption(1, value, 1, nullptr));
    EXPECT_FALSE(appendVLU(1, nullptr));

    // A bounded buffer that runs out part way through a record is cut back.
    uint8_t room[4];
    DataBuffer bounded;
    ASSERT_TRUE(bounded.init(room, 4, DataBuffer::kBounded));
    ASSERT_TRUE(bounded.setLength(0));
    ASSERT_TRUE(appendOption(5, value, 1, &bounded));
    EXPECT_FALSE(appendOption(5, value, 3, &bounded));
    EXPECT_EQ(bounded.length(), 3u);

    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t consumed;
        uint64_t length;
    };
    const Case cases[] = {
        {"five announced, four there", {0x05, 1, 2, 3, 4}, 0, 99},
        {"five announced, five there", {0x05, 1, 2, 3, 4, 5}, 1, 5},
        {"a marker", {0x00}, 1, 0},
        {"a truncated length", {0x81}, 0, 99},
        {"a two-byte length of 128, one byte there", {0x81, 0x00, 1}, 0, 99},
    };
    for (const Case& c : cases) {
        uint64_t length = 99;
        EXPECT_EQ(readOptionLength(c.bytes.data(), length, c.bytes.data() + c.bytes.size()), c.consumed)
            << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
    Bytes marker = {0x00};
    uint64_t length = 99;
    EXPECT_EQ(readOptionLength(marker.data(), length, nullptr), 0u) << "a missing limit";
    EXPECT_EQ(readOptionLength(marker.data() + 1, length, marker.data()), 0u) << "a limit before the start";
}

TEST_F(PeerVlu, ChecksumAddsAnOddByteAsTheLowOrderByte) {
    struct Case {
        Bytes bytes;
        uint16_t sum;
    };
    const Case cases[] = {
        {{}, 0xffff},
        {{0x01, 0x02, 0x03}, static_cast<uint16_t>(~(0x0102 + 0x03))},
        {{0x01, 0x02, 0x03, 0x04}, static_cast<uint16_t>(~(0x0102 + 0x0304))},
        // The example of RFC 1071: the sum folds its carries back in.
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, static_cast<uint16_t>(~0xddf2)},
        {{0xff, 0xff, 0xff, 0xff}, 0x0000},
        {{0xff, 0xff, 0x00, 0x01}, static_cast<uint16_t>(~0x0001)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(internetChecksum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.sum);
}

PeerAddress* ipv4(const char* text, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    PeerAddress* peer = new PeerAddress();
    peer->setFromSocketAddress(reinterpret_cast<sockaddr*>(&address));
    return peer;
}

PeerAddress* ipv6(const char* text, uint16_t port, uint32_t scope = 0) {
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    PeerAddress* peer = new PeerAddress();
    peer->setFromSocketAddress(reinterpret_cast<sockaddr*>(&address));
    return peer;
}

std::string textOf(const PeerAddress* address, uint32_t flags = 0) {
    char text[PeerAddress::kTextCapacity];
    std::memset(text, 'x', sizeof text);
    uint32_t length = address->toText(text, flags);
    EXPECT_EQ(std::strlen(text), length);
    return text;
}

TEST_F(PeerAddressText, TextFormsWithThePortAndWithout) {
    struct Case {
        bool v6;
        const char* address;
        const char* text;
        const char* bare;
    };
    const Case cases[] = {
        {false, "10.0.0.1", "10.0.0.1:1935", "10.0.0.1"},
        {false, "0.0.0.0", "0.0.0.0:1935", "0.0.0.0"},
        {true, "2001:db8:0:0:1:0:0:1", "[2001:db8::1:0:0:1]:1935", "2001:db8::1:0:0:1"},
        {true, "::", "[::]:1935", "::"},
        {true, "::1", "[::1]:1935", "::1"},
        {true, "1::", "[1::]:1935", "1::"},
        {true, "::ffff:10.0.0.1", "[::ffff:10.0.0.1]:1935", "::ffff:10.0.0.1"},
        {true, "::10.0.0.1", "[::10.0.0.1]:1935", "::10.0.0.1"},
        {true, "::fffe:10.0.0.1", "[::fffe:a00:1]:1935", "::fffe:a00:1"},
        {true, "1:0:1:1:1:1:1:1", "[1:0:1:1:1:1:1:1]:1935", "1:0:1:1:1:1:1:1"},
        {true, "1:0:0:1:0:0:0:1", "[1:0:0:1::1]:1935", "1:0:0:1::1"},
        {true, "fe80::abcd:12", "[fe80::abcd:12]:1935", "fe80::abcd:12"},
        {true, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:1935",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const Case& c : cases) {
        Adopted<PeerAddress> address(c.v6 ? ipv6(c.address, 1935) : ipv4(c.address, 1935));
        EXPECT_EQ(textOf(address.get()), c.text);
        EXPECT_EQ(textOf(address.get(), PeerAddress::kTextWithoutPort), c.bare);
    }
    PeerAddress none;
    EXPECT_EQ(textOf(&none), "");
}

TEST_F(PeerAddressText, WireFormCarriesTheOrigin) {
    struct Case {
        bool v6;
        const char* address;
        uint32_t origin;
        Bytes wire;
    };
    const Case cases[] = {
        {false, "10.1.2.3", 2, {0x02, 10, 1, 2, 3, 0x07, 0x8f}},
        {true,
         "2001:db8::1",
         1,
         {0x81, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x07, 0x8f}},
    };
    for (const Case& c : cases) {
        Adopted<PeerAddress> address(c.v6 ? ipv6(c.address, 1935) : ipv4(c.address, 1935));
        address->setOrigin(c.origin);
        uint8_t wire[PeerAddress::kWireLength6] = {};
        ASSERT_EQ(address->writeWire(wire), c.wire.size());
        EXPECT_EQ(Bytes(wire, wire + c.wire.size()), c.wire);
        PeerAddress back;
        EXPECT_EQ(back.readWire(c.wire.data(), c.wire.data() + c.wire.size()), c.wire.size());
        EXPECT_TRUE(back.equalTo(address.get()));
        EXPECT_EQ(back.origin(), c.origin);
        EXPECT_EQ(back.readWire(c.wire.data(), c.wire.data() + c.wire.size() - 1), 0u) << "one byte short";
    }
    // Flags 0x7e: IPv4 (bit 7 clear), origin 2, the other bits ignored.
    Bytes flagged = {0x7e, 127, 0, 0, 1, 0x00, 0x50};
    PeerAddress read;
    ASSERT_EQ(read.readWire(flagged.data(), flagged.data() + flagged.size()), 7u);
    EXPECT_EQ(read.family(), AF_INET);
    EXPECT_EQ(read.origin(), 2u);
    EXPECT_EQ(read.port(), 80);
    EXPECT_EQ(textOf(&read), "127.0.0.1:80");

    PeerAddress none;
    uint8_t zeros[PeerAddress::kWireLength4];
    std::memset(zeros, 0xaa, sizeof zeros);
    EXPECT_EQ(none.writeWire(zeros), 7u);
    EXPECT_EQ(Bytes(zeros, zeros + 7), Bytes(7, 0));
}

TEST_F(PeerAddressText, FamiliesConvertOnlyThroughTheMappedPrefix) {
    Adopted<PeerAddress> v4(ipv4("192.0.2.7", 4000));
    ASSERT_TRUE(v4->canConvert(AF_INET6));
    ASSERT_TRUE(v4->setFamily(AF_INET6, true));
    EXPECT_EQ(textOf(v4.get()), "[::ffff:192.0.2.7]:4000");
    EXPECT_EQ(v4->socketAddressLength(), sizeof(sockaddr_in6));
    ASSERT_TRUE(v4->setFamily(AF_INET, true));
    EXPECT_EQ(textOf(v4.get()), "192.0.2.7:4000");

    Adopted<PeerAddress> v6(ipv6("2001:db8::7", 4000));
    EXPECT_FALSE(v6->canConvert(AF_INET));
    EXPECT_FALSE(v6->setFamily(AF_INET, true));
    EXPECT_EQ(textOf(v6.get()), "[2001:db8::7]:4000") << "a failed conversion changes nothing";
    EXPECT_FALSE(v6->setFamily(AF_UNIX, false));
    ASSERT_TRUE(v6->setFamily(AF_INET, false));
    EXPECT_EQ(textOf(v6.get()), "0.0.0.0:4000") << "without keeping, the port stays and the address clears";

    PeerAddress none;
    EXPECT_EQ(none.port(), 0);
    EXPECT_FALSE(none.setPort(1));
    EXPECT_EQ(none.addressBytes(), nullptr);
    sockaddr_in6 out = {};
    socklen_t length = sizeof out;
    EXPECT_FALSE(none.getSocketAddress(reinterpret_cast<sockaddr*>(&out), length));
    length = sizeof(sockaddr_in) - 1;
    EXPECT_FALSE(v6->getSocketAddress(reinterpret_cast<sockaddr*>(&out), length)) << "too small an output";
    length = sizeof out;
    ASSERT_TRUE(v6->getSocketAddress(reinterpret_cast<sockaddr*>(&out), length));
    EXPECT_EQ(length, sizeof(sockaddr_in));
    EXPECT_FALSE(none.copyFrom(&none));
}

TEST_F(PeerAddressText, EqualityAndHashIgnoreScopeAndOrigin) {
    Adopted<PeerAddress> a(ipv6("fe80::1", 10, 3));
    Adopted<PeerAddress> b(ipv6("fe80::1", 10, 4));
    b->setOrigin(3);
    EXPECT_TRUE(a->equalTo(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    Adopted<PeerAddress> otherPort(ipv6("fe80::1", 11));
    EXPECT_FALSE(a->equalTo(otherPort.get()));
    Adopted<PeerAddress> mapped(ipv6("::ffff:10.0.0.1", 10));
    Adopted<PeerAddress> plain(ipv4("10.0.0.1", 10));
    EXPECT_FALSE(mapped->equalTo(plain.get())) << "families differ";
    PeerAddress none;
    PeerAddress alsoNone;
    EXPECT_TRUE(none.equalTo(&alsoNone));
    EXPECT_TRUE(none.equalTo(nullptr));
    EXPECT_FALSE(a->equalTo(nullptr));
    EXPECT_FALSE(a->equalTo(&none));

    PeerAddress copy;
    copy.setOrigin(1);
    ASSERT_TRUE(copy.copyFrom(b.get()));
    EXPECT_TRUE(copy.equalTo(b.get()));
    EXPECT_EQ(copy.origin(), 1u) << "the origin is not copied";
}

TEST_F(PeerAddressText, AddressListsSkipOtherFamilies) {
    sockaddr_in v4 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(5);
    sockaddr_in6 v6 = {};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(6);
    sockaddr_storage local = {};
    local.ss_family = AF_UNIX;
    const sockaddr* entries[] = {reinterpret_cast<sockaddr*>(&v4), nullptr,
                                 reinterpret_cast<sockaddr*>(&local), reinterpret_cast<sockaddr*>(&v6)};
    Adopted<HandleList> list(addressListFromSocketAddresses(entries, 4));
    ASSERT_NE(list.get(), nullptr);
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(static_cast<PeerAddress*>(list->first())->port(), 5);
    EXPECT_EQ(static_cast<PeerAddress*>(list->last())->port(), 6);
    EXPECT_EQ(addressListFromSocketAddresses(nullptr, 1), nullptr);
    Adopted<HandleList> empty(addressListFromSocketAddresses(nullptr, 0));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(empty->count(), 0u);
}

Uint256 ringValue(uint32_t top, uint32_t bottom) {
    uint8_t bytes[32] = {};
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(top >> (24 - 8 * i));
        bytes[28 + i] = static_cast<uint8_t>(bottom >> (24 - 8 * i));
    }
    Uint256 value;
    value.fromBytes(bytes);
    return value;
}

TEST_F(PeerRing, ArithmeticWrapsAndDistancesGoTheShortWay) {
    Uint256 one;
    one.setOne();
    Uint256 max;
    max.setMax();
    Uint256 result;
    Uint256::add(max, one, result);
    EXPECT_TRUE(result.isZero()) << "2^256 - 1 + 1 wraps";
    Uint256::subtract(one, max, result);
    EXPECT_TRUE(result.equalTo(ringValue(0, 2)));
    Uint256::ringDistance(one, max, result);
    EXPECT_TRUE(result.equalTo(ringValue(0, 2)));
    Uint256::ringDistance(max, one, result);
    EXPECT_TRUE(result.equalTo(ringValue(0, 2))) << "either way round";
    Uint256 half;
    half.setHalf();
    Uint256 zero;
    Uint256::ringDistance(half, zero, result);
    EXPECT_TRUE(result.equalTo(half)) << "half the ring is the farthest";
    Uint256::negate(one, result);
    EXPECT_TRUE(result.equalTo(max));
    Uint256 carried = ringValue(0, 0xffffffff);
    Uint256::add(carried, one, result);
    uint8_t bytes[32];
    result.toBytes(bytes);
    EXPECT_EQ(bytes[27], 1) << "the carry crosses a word";
    Uint256 shifted(half);
    shifted.shiftRight1();
    EXPECT_EQ(shifted.word(0), 0x40000000u);
    Uint256 low = ringValue(1, 0);
    low.shiftRight1();
    EXPECT_EQ(low.word(1), 0x80000000u) << "a bit moves into the next word";
    EXPECT_TRUE(one.lessThan(max));
    EXPECT_FALSE(max.lessThan(one));
    EXPECT_TRUE(one.notEqualTo(max));
}

TEST_F(PeerRing, ArcsIncludeBothEndsAndMayWrap) {
    struct Case {
        uint32_t start, end, x;
        bool inside;
    };
    const Case cases[] = {
        {5, 5, 5, true},          {5, 5, 4, false},
        {5, 5, 6, false},         {5, 10, 5, true},
        {5, 10, 10, true},        {5, 10, 11, false},
        {5, 10, 4, false},        {0xfffffff0, 3, 0xfffffff8, true},
        {0xfffffff0, 3, 2, true}, {0xfffffff0, 3, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Uint256::inArc(ringValue(c.start, 0), ringValue(c.end, 0), ringValue(c.x, 0)), c.inside)
            << c.start << ".." << c.end << " holds " << c.x;
}

TEST_F(PeerRing, FractionsOfTheRing) {
    Uint256 value;
    value.fromFraction(0.5);
    Uint256 half;
    half.setHalf();
    EXPECT_TRUE(value.equalTo(half));
    EXPECT_EQ(value.toFraction(), 0.5);
    value.fromFraction(-1);
    EXPECT_TRUE(value.isZero());
    value.fromFraction(1);
    Uint256 max;
    max.setMax();
    EXPECT_TRUE(value.equalTo(max));
    EXPECT_LT(max.toFraction(), 1.0) << "the top of the ring stays below 1";
    value.fromFraction(0.25 + 1.0 / 4294967296.0 / 2);
    EXPECT_EQ(value.word(0), 0x40000000u);
    EXPECT_EQ(value.word(1), 0x80000000u) << "the remainder carries into the next word";
}

}  // namespace
}  // namespace net::p2p
