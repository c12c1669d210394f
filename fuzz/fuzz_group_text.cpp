// Group specifier texts as the peer transport reads them: the classification, the full
// parse (with and without stream descriptions), the password checks and, for a text that
// parses, the group's identity and keys. Any text may be refused, never crash, read past
// its end or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/groups/GroupIdentity.h"
#include "net/p2p/groups/ParsedGroupText.h"
#include "net/p2p/support/AesCipher.h"

namespace {

using namespace net::p2p;

void readSpecifier(const std::string& text, bool wantStreamDescriptions, CryptoAdapter& crypto) {
    OwningList owner;
    ParsedGroupText parsed;
    if (!parseGroupSpecifier(text.c_str(), wantStreamDescriptions, owner, parsed)) return;
    publishingAllowed(parsed);
    postingAllowed(parsed);
    GroupIdentity identity;
    if (!identity.derive(text.c_str(), parsed, crypto)) return;
    Adopted<AesCipher> encrypt(new AesCipher);
    Adopted<AesCipher> decrypt(new AesCipher);
    Adopted<HmacSha256> mac(new HmacSha256);
    identity.keyGroup(*encrypt.get(), *decrypt.get(), *mac.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = (Zunder::GCHeap::init(Zunder::GCHeapConfig()), true);
    (void)heap;
    static CryptoAdapter* crypto = new CryptoAdapter(true);
    // The text ends at its first zero byte, as a C string does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string specifier = text.c_str();
    classifyGroupSpecifier(specifier.c_str());
    readSpecifier(specifier, false, *crypto);
    readSpecifier(specifier, true, *crypto);
    return 0;
}
