/*
 * Translates signatures through one table of two-letter tags, searched by kind when encoding and
 * by the first two bytes when decoding. The tag settles what follows it: a VLU, a flags byte with
 * an optional VLU, or nothing. Signatures arrive as the base type and go through dynamic_cast, so
 * a null or foreign object is refused.
 */
#include "net/p2p/FlowSignatureCodec.h"

#include "net/p2p/FlowSignature.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p {

namespace {

constexpr uint8_t kSignatureStreamIdFollows = 0x04;
constexpr uint8_t kSignatureControlFlow = 0x01;

struct SignatureTag {
    char first;
    char second;
    int32_t kind;
};
constexpr SignatureTag kSignatureTags[] = {
    {'G', 'R', FlowSignature::kGroupFlow}, {'T', 'C', FlowSignature::kStreamFlow},
    {'G', 'C', FlowSignature::kTaggedGC},  {'F', 'C', FlowSignature::kTaggedFC},
    {'F', 'D', FlowSignature::kTaggedFD},
};

// Returns null for kUnset, which has no row in the table; that is why an unset signature cannot be
// encoded.
const SignatureTag* signatureTagOfKind(int32_t kind) {
    for (const SignatureTag& tag : kSignatureTags)
        if (tag.kind == kind) return &tag;
    return nullptr;
}

// Reads two bytes without a length check, so the caller must have made sure of them.
const SignatureTag* signatureTagOfBytes(const uint8_t* bytes) {
    for (const SignatureTag& tag : kSignatureTags)
        if (bytes[0] == uint8_t(tag.first) && bytes[1] == uint8_t(tag.second)) return &tag;
    return nullptr;
}

}  // namespace

bool FlowSignatureCodec::encodeSignature(const RefCounted* object, DataBuffer& out) const {
    const FlowSignature* signature = dynamic_cast<const FlowSignature*>(object);
    const SignatureTag* tag = signature ? signatureTagOfKind(signature->kind()) : nullptr;
    if (!tag) return false;
    // Sized for the largest form: two tag bytes, the flags byte and the longest VLU.
    uint8_t bytes[3 + kMaxVluLength] = {uint8_t(tag->first), uint8_t(tag->second)};
    uint32_t length = 2;
    if (tag->kind == FlowSignature::kGroupFlow) {
        length += writeVLU(signature->value(), bytes + length);
    } else if (tag->kind == FlowSignature::kStreamFlow) {
        // A control flow with a stream ID gets 0x04 | 0x01 = 0x05 here; without an ID the
        // signature ends after this byte.
        bytes[length++] = uint8_t((signature->hasValue() ? kSignatureStreamIdFollows : 0) |
                                  (signature->isControl() ? kSignatureControlFlow : 0));
        if (signature->hasValue()) length += writeVLU(signature->value(), bytes + length);
    }
    return out.append(bytes, length);
}

RefCounted* FlowSignatureCodec::decodeSignature(const uint8_t* bytes, uint32_t length) const {
    if (!bytes || length < 2) return nullptr;
    const SignatureTag* tag = signatureTagOfBytes(bytes);
    if (!tag) return nullptr;
    const uint8_t* end = bytes + length;
    uint64_t value = 0;
    switch (tag->kind) {
        case FlowSignature::kGroupFlow:
            if (length < 3 || !readVLU(bytes + 2, value, end)) return nullptr;
            return FlowSignature::groupFlow(value);
        case FlowSignature::kStreamFlow: {
            if (length < 3) return nullptr;
            uint8_t flags = bytes[2];
            bool hasStreamId = flags & kSignatureStreamIdFollows;
            // With a length of 3 the VLU would start at `end`, so the decode depends on readVLU
            // reporting failure there. Without the flag, value stays 0.
            if (hasStreamId && !readVLU(bytes + 3, value, end)) return nullptr;
            return FlowSignature::streamFlow(hasStreamId, value, flags & kSignatureControlFlow);
        }
        default: {
            // This gates decoding alone: encodeSignature writes the tagged kinds whatever the
            // setting.
            if (!m_extendedKinds) return nullptr;
            FlowSignature* signature = new FlowSignature;
            // Succeeds because the signature is still unset and the table leaves only kinds 2 to 4
            // for this branch.
            signature->setKind(tag->kind);
            return signature;
        }
    }
}

void FlowSignatureCodec::releaseSignature(RefCounted* signature) const {
    release(signature);
}

bool FlowSignatureCodec::groupFlowKind(const RefCounted* object, uint64_t& kind) const {
    const FlowSignature* signature = dynamic_cast<const FlowSignature*>(object);
    if (!signature || signature->kind() != FlowSignature::kGroupFlow) return false;
    kind = signature->value();
    return true;
}

RefCounted* FlowSignatureCodec::makeGroupSignature(uint64_t kind) const {
    return FlowSignature::groupFlow(kind);
}

}  // namespace net::p2p
