/*
 * Turns flow signatures that are plain byte buffers into bytes and back, and answers false or null
 * to anything about groups.
 */
#include "net/p2p/RawSignatureCodec.h"

namespace net::p2p {

bool RawSignatureCodec::encodeSignature(const RefCounted* object, DataBuffer& out) const {
    // Null and objects of another class both come out null here, so they fail like an empty
    // buffer.
    const DataBuffer* signature = dynamic_cast<const DataBuffer*>(object);
    if (!signature || !signature->length()) return false;
    return out.append(signature->bytes(), signature->length());
}

// The result belongs to the caller, who gives it back through releaseSignature.
RefCounted* RawSignatureCodec::decodeSignature(const uint8_t* bytes, uint32_t length) const {
    if (!bytes && length) return nullptr;
    DataBuffer* signature = new DataBuffer;
    if (length && !signature->append(bytes, length)) {
        release(signature);
        return nullptr;
    }
    return signature;
}

void RawSignatureCodec::releaseSignature(RefCounted* signature) const {
    release(signature);
}

bool RawSignatureCodec::groupFlowKind(const RefCounted*, uint64_t&) const {
    return false;
}

RefCounted* RawSignatureCodec::makeGroupSignature(uint64_t) const {
    return nullptr;
}

}  // namespace net::p2p
