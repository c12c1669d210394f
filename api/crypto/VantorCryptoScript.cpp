/*
 * Fills a new byte array from a freshly made secure random source and turns a failure into a
 * script error. The factory sits in an atomic, so it can be swapped while requests read it; each
 * request that reaches it makes a source of its own, which a scoped holder releases.
 */
#include "api/crypto/VantorCryptoScript.h"

#include "base/platform/PlatformSecureRandom.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

Zunder::PlatformSecureRandom* platformSecureRandom() {
    return Zunder::PlatformSecureRandom::create();
}

// Ends the source however the request leaves.
class SourceHolder {
public:
    explicit SourceHolder(Zunder::PlatformSecureRandom* source) : source(source) {}
    ~SourceHolder() { Zunder::PlatformSecureRandom::release(source); }
    // Not copyable, since two holders of one source would release it twice.
    SourceHolder(const SourceHolder&) = delete;
    SourceHolder& operator=(const SourceHolder&) = delete;

    Zunder::PlatformSecureRandom* const source;
};

}  // namespace

std::atomic<VantorCryptoScript::SecureRandomFactory> VantorCryptoScript::s_factory{platformSecureRandom};

VantorCryptoScript::SecureRandomFactory VantorCryptoScript::setSecureRandomFactory(
    SecureRandomFactory factory) {
    // Null is replaced before the exchange, so the stored factory is never null and a request
    // calls it without a check.
    return s_factory.exchange(factory ? factory : platformSecureRandom);
}

// The bytes are filled in place; a failing source leaves the new array unreachable, so
// no script sees what it wrote.
ByteArrayObject* VantorCryptoScript::generateRandomBytes(ScriptObject* global, uint32_t count) {
    if (count == 0) return nullptr;
    Toplevel* toplevel = global->toplevel();
    // 1024 bytes pass; 1025 raise the error here, before an array or a source is made.
    if (count > kMaxRandomBytes) toplevel->throwError(ErrorId::InvalidParam);
    ByteArrayObject* bytes = ByteArrayObject::create(toplevel);
    SourceHolder holder(s_factory.load()());
    if (!holder.source) toplevel->throwError(ErrorId::OutOfMemory);
    // The length comes first so that the writable buffer has room for count bytes.
    bytes->byteArray().setLength(count);
    const int status = holder.source->getRandomBytes(bytes->byteArray().writableArray(), count);
    if (status != Zunder::PlatformSecureRandom::kOK)
        toplevel->throwError(status == Zunder::PlatformSecureRandom::kNoBuffer
                                 ? ErrorId::InvalidParam
                                 : coreplayer::PlayerErrorId::OperationFailed);
    return bytes;
}

}  // namespace Quenvar
