/*
 * Builds the GroupSpecifier class object and its two natives, which hash a byte array or draw
 * random bytes in a fixed local buffer and return the result as hexadecimal text through one
 * shared helper.
 */
#include "api/net/GroupDescriptionClass.h"

#include "api/net/GroupDescriptionObject.h"
#include "base/platform/RandomBytes.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Wipe.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Two characters per byte, so a 32-byte digest gives 64 characters.
String* hexText(AvmCore* core, const uint8_t* bytes, uint32_t count) {
    net::p2p::DataBuffer text;
    text.appendHexOf(bytes, count);
    return core->internStringLatin1(reinterpret_cast<const char*>(text.bytes()), int32_t(text.length()));
}

}  // namespace

GroupDescriptionClass::GroupDescriptionClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<GroupDescriptionObject>) {
    createVanillaPrototype();
}

String* GroupDescriptionClass::calcSHA256Digest(ScriptObject* bytes) {
    auto* array = dynamic_cast<ByteArrayObject*>(bytes);
    // The cast also yields null for an object that is no byte array, which gets the same error as
    // null.
    if (!array) toplevel()->throwNullArgumentError("bytes");
    const ByteArray& content = array->byteArray();
    uint8_t digest[net::p2p::kSha256DigestLength];
    if (!net::p2p::sha256(content.readableArray(), content.length(), digest))
        toplevel()->throwError(ErrorId::OutOfMemory);
    return hexText(core(), digest, sizeof digest);
}

String* GroupDescriptionClass::GetCryptoRandomString(uint32_t count) {
    // This check must precede the fill, as the buffer holds only kMostRandomBytes.
    if (count > kMostRandomBytes) return nullptr;
    uint8_t random[kMostRandomBytes];
    const bool drawn = Zunder::fillRandomBytes(random, int(count));
    String* text = drawn ? hexText(core(), random, count) : nullptr;
    // Clears the whole buffer, after a failed draw too, so the raw bytes don't linger on the
    // stack.
    net::p2p::wipe(random, sizeof random);
    return text;
}

}  // namespace Quenvar
