// Flow signatures as the first fragments of a flow carry them: the tags and values of
// each kind, what does not decode, and the byte-buffer codec of the group layer.

#include <gtest/gtest.h>

#include <vector>

#include "net/p2p/FlowSignature.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RawSignatureCodec.h"
#include "tests/net/PeerBytes.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerSignature = PeerHeap;
using Bytes = std::vector<uint8_t>;

// An empty result has two causes, a signature the codec refuses and one that encodes to no bytes,
// so a test that expects empty accepts either.
Bytes encoded(const FlowSignatureCodec& codec, const RefCounted* signature) {
    DataBuffer out;
    if (!codec.encodeSignature(signature, out)) return {};
    return bytesOf(out);
}

// The caller owns the one reference this returns. The result of setKind is not looked at, so a
// kind it refuses would come back as an unset signature.
FlowSignature* tagged(int32_t kind) {
    FlowSignature* signature = new FlowSignature;
    signature->setKind(kind);
    return signature;
}

TEST_F(PeerSignature, EachKindEncodesAsItsTagAndValue) {
    FlowSignatureCodec codec;
    struct Case {
        FlowSignature* signature;
        Bytes bytes;
    };
    // Numbers are written seven bits to a byte, high part first, with the top bit set on each byte
    // but the last: 300 is 2 * 128 + 44, so 0x82 0x2c, and 200 is 1 * 128 + 72, so 0x81 0x48. In
    // the stream flags 0x04 announces a stream ID and 0x01 follows the third argument, so both
    // together give 0x05.
    Case cases[] = {
        {FlowSignature::groupFlow(28), {'G', 'R', 28}},
        {FlowSignature::groupFlow(300), {'G', 'R', 0x82, 0x2c}},
        {FlowSignature::streamFlow(false, 0, true), {'T', 'C', 0x01}},
        {FlowSignature::streamFlow(true, 5, false), {'T', 'C', 0x04, 5}},
        {FlowSignature::streamFlow(true, 200, true), {'T', 'C', 0x05, 0x81, 0x48}},
        {tagged(FlowSignature::kTaggedGC), {'G', 'C'}},
        {tagged(FlowSignature::kTaggedFC), {'F', 'C'}},
        {tagged(FlowSignature::kTaggedFD), {'F', 'D'}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(encoded(codec, c.signature), c.bytes) << c.signature->kind();
        // And back to the same signature.
        Adopted<RefCounted> decoded(codec.decodeSignature(c.bytes.data(), uint32_t(c.bytes.size())));
        // The decoder hands out the base type because each codec has its own signature class, so
        // the cast also checks which class was made.
        auto* back = dynamic_cast<FlowSignature*>(decoded.get());
        ASSERT_NE(back, nullptr) << c.signature->kind();
        EXPECT_EQ(back->kind(), c.signature->kind());
        EXPECT_EQ(back->value(), c.signature->value());
        EXPECT_EQ(back->hasValue(), c.signature->hasValue());
        EXPECT_EQ(back->isControl(), c.signature->isControl());
        // The table holds plain pointers with one reference each, given back here once the last
        // comparison has read the signature.
        release(c.signature);
    }
    // An unset signature has no bytes.
    Adopted<FlowSignature> unset(new FlowSignature);
    EXPECT_TRUE(encoded(codec, unset.get()).empty());
}

TEST_F(PeerSignature, OnlyWellFormedBytesDecode) {
    // The constructor argument decides whether the GC, FC and FD tags are accepted. The default
    // codec of the test above decodes them, so it behaves like the extended one here.
    FlowSignatureCodec extended(true), plain(false);
    struct Case {
        Bytes bytes;
        bool decodes;
        bool decodesWithoutExtendedKinds;
    };
    // The third column differs from the second just for GC, FC and FD. A byte after such a tag
    // does no harm, as the FD row with its trailing 9 shows, while a number whose last byte still
    // has its top bit set is refused. Tags are case sensitive, hence the lower-case row.
    const Case cases[] = {
        {{'G', 'R', 28}, true, true},
        {{'G', 'R'}, false, false},              // no kind
        {{'G', 'R', 0x80}, false, false},        // a kind that never ends
        {{'T', 'C'}, false, false},              // no flags byte
        {{'T', 'C', 0x04}, false, false},        // a stream ID announced but missing
        {{'T', 'C', 0x04, 0x81}, false, false},  // a stream ID cut short
        {{'T', 'C', 0x00}, true, true},
        {{'G', 'C'}, true, false},
        {{'F', 'C'}, true, false},
        {{'F', 'D', 9}, true, false},
        {{'G'}, false, false},
        {{}, false, false},
        {{'X', 'Y', 1}, false, false},
        {{'t', 'c', 0}, false, false},
    };
    for (const Case& c : cases) {
        Adopted<RefCounted> withExtended(extended.decodeSignature(c.bytes.data(), uint32_t(c.bytes.size())));
        Adopted<RefCounted> without(plain.decodeSignature(c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(withExtended.get() != nullptr, c.decodes) << testing::PrintToString(c.bytes);
        EXPECT_EQ(without.get() != nullptr, c.decodesWithoutExtendedKinds) << testing::PrintToString(c.bytes);
    }
    // A null pointer with a length of 3 must be refused before a byte is read.
    EXPECT_EQ(extended.decodeSignature(nullptr, 3), nullptr);
}

TEST_F(PeerSignature, GroupSignaturesCarryTheirGroupFlowKind) {
    FlowSignatureCodec codec;
    const uint8_t bytes[] = {'G', 'R', 28};
    Adopted<RefCounted> group(codec.decodeSignature(bytes, sizeof bytes));
    uint64_t kind = 0;
    // The kind comes back through the second argument and the return value says whether the
    // signature is a group one, so 0 needs no special meaning.
    ASSERT_TRUE(codec.groupFlowKind(group.get(), kind));
    EXPECT_EQ(kind, 28u);
    Adopted<RefCounted> made(codec.makeGroupSignature(17));
    // Encoding the made signature ties makeGroupSignature to the same GR tag and number form that
    // decodeSignature reads.
    EXPECT_EQ(encoded(codec, made.get()), (Bytes{'G', 'R', 17}));
    Adopted<FlowSignature> stream(FlowSignature::streamFlow(true, 3, false));
    // A stream signature and a null one both answer false, so a caller may ask without checking
    // the type first.
    EXPECT_FALSE(codec.groupFlowKind(stream.get(), kind));
    EXPECT_FALSE(codec.groupFlowKind(nullptr, kind));
}

TEST_F(PeerSignature, AKindIsSetOnceAndNeverToTheStreamKind) {
    Adopted<FlowSignature> signature(new FlowSignature);
    // These three refusals must leave the signature unset, or the valid call after them would fail
    // under the set-once rule. Stream signatures come from streamFlow instead, which also supplies
    // the flags and the ID.
    EXPECT_FALSE(signature->setKind(FlowSignature::kStreamFlow));
    EXPECT_FALSE(signature->setKind(5));
    EXPECT_FALSE(signature->setKind(FlowSignature::kUnset));
    EXPECT_TRUE(signature->setKind(FlowSignature::kTaggedFC));
    // The refused second call must also leave the first kind in place, which the next line checks.
    EXPECT_FALSE(signature->setKind(FlowSignature::kTaggedFD));
    EXPECT_EQ(signature->kind(), FlowSignature::kTaggedFC);
}

TEST_F(PeerSignature, TheRawCodecCopiesBytesAndKnowsNoGroups) {
    RawSignatureCodec codec;
    const uint8_t name[] = {'s', 't', 'r', 'e', 'a', 'm'};
    Adopted<RefCounted> decoded(codec.decodeSignature(name, sizeof name));
    // This codec's signatures are plain DataBuffers, with no tag and no structure, so the decoded
    // bytes must equal the input and encode back to it.
    auto* buffer = dynamic_cast<DataBuffer*>(decoded.get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(bytesOf(*buffer), Bytes(name, name + sizeof name));
    EXPECT_EQ(encoded(codec, buffer), Bytes(name, name + sizeof name));
    Adopted<DataBuffer> empty(new DataBuffer);
    EXPECT_TRUE(encoded(codec, empty.get()).empty());
    // A flow signature is no byte buffer.
    Adopted<FlowSignature> signature(FlowSignature::groupFlow(1));
    EXPECT_TRUE(encoded(codec, signature.get()).empty());
    uint64_t kind = 0;
    EXPECT_FALSE(codec.groupFlowKind(buffer, kind));
    // With no notion of groups the codec returns null here, so a caller has to check the result
    // before using it.
    EXPECT_EQ(codec.makeGroupSignature(1), nullptr);
}

}  // namespace
}  // namespace net::p2p
