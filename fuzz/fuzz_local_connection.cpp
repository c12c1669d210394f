// A LocalConnection segment as another player may have left it: the registry and the
// message slot are the input, and a player's manager polls it with a listener for the
// slot's own target (so the message is copied out and delivered) and, by switch, a
// message of its own waiting to be posted. Whatever the bytes, the walks stay inside
// the registry, a delivery never exceeds the slot, a header that parses ends inside the
// message, and the slot is freed once a delivery took it.
//
// Input: a switch byte (bit 0 fills the rest of the registry with non-NUL bytes, bits 1-2
// the listener's sandbox type, bit 3 queues a post, bits 4-7 the lock time's lead over
// the time stamp in 32 ticks), the size word (4 bytes, little-endian), the message's
// length (2 bytes, big-endian), the message, then the registry's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/localconnection/LocalConnectionAccess.h"
#include "net/localconnection/LocalConnectionHeader.h"
#include "net/localconnection/LocalConnectionManager.h"
#include "net/localconnection/LocalConnectionSegment.h"
#include "net/localconnection/LocalConnectionStore.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class FuzzStore final : public net::LocalConnectionStore {
public:
    FuzzStore() : memory(net::kLocalConnectionSegmentSize) {
        segment = memory.data();
        initialiseSegment(segment);
    }
    int lock() override { return ++depth; }
    void unlock() override {
        check(depth > 0);
        --depth;
    }
    uint32_t lockTime() const override { return now; }
    uint32_t messageTimeout() const override { return 300; }
    uint32_t sizeWord() const {
        uint32_t size;
        std::memcpy(&size, memory.data() + net::kLocalConnectionSizeOffset, 4);
        return size;
    }

    std::vector<uint8_t> memory;
    uint32_t now = 0;
    int depth = 0;
};

class FuzzListener final : public net::LocalConnectionListener {
public:
    FuzzListener(std::string name, int32_t sandbox, const FuzzStore& store)
        : LocalConnectionListener(std::move(name), sandbox), m_store(store) {}
    const void* object() const override { return this; }
    void deliver(const uint8_t* data, size_t size, net::LocalConnectionViolation& violation) override {
        check(m_store.depth == 0 && m_store.sizeWord() == 0);
        check(size > 0 && size <= net::kLocalConnectionMessageCapacity);
        net::LocalConnectionHeader header;
        const size_t consumed = net::parseLocalConnectionHeader(data, size, header);
        check(consumed <= size);
        if (consumed == 0) return;
        check(header.form >= 6 && header.form <= 9);
        net::LocalConnectionAccessHooks hooks;
        hooks.askReceiver = [&](const char*, const std::string& host) -> std::optional<bool> {
            if (host.size() % 3 == 0) return std::nullopt;
            return host.size() % 3 == 1;
        };
        hooks.receiverDomain = [](bool exact) { return std::string(exact ? "www.b.example" : "b.example"); };
        hooks.inexactDomainOfHost = [](const std::string& host) { return host.substr(host.find('.') + 1); };
        const net::LocalConnectionReceiver receiver{false, "http://b.example/r.swf", 10, sandboxType()};
        net::checkLocalConnectionAccess(header, &receiver, hooks, violation);
    }

private:
    const FuzzStore& m_store;
};

class FuzzMessage final : public net::LocalConnectionMessage {
public:
    explicit FuzzMessage(std::vector<uint8_t> bytes) : LocalConnectionMessage(3, 11, 2, std::move(bytes)) {}
    void notifyStatus(bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const uint8_t switches = data[0];
    uint32_t sizeWord;
    std::memcpy(&sizeWord, data + 1, 4);
    const size_t messageLength = std::min<size_t>(size_t(data[5]) << 8 | data[6], size - 7);
    const uint8_t* message = data + 7;
    const uint8_t* registry = message + messageLength;
    const size_t registryLength = std::min(size - 7 - messageLength, net::kLocalConnectionRegistrySize);

    auto owned = std::make_unique<FuzzStore>();
    FuzzStore& store = *owned;
    uint8_t* segment = store.memory.data();
    std::memset(segment + net::kLocalConnectionRegistryOffset, switches & 1 ? 'q' : 0,
                net::kLocalConnectionRegistrySize);
    std::memcpy(segment + net::kLocalConnectionRegistryOffset, registry, registryLength);
    std::memcpy(segment + net::kLocalConnectionMessageOffset, message,
                std::min(messageLength, net::kLocalConnectionMessageCapacity));
    std::memcpy(segment + net::kLocalConnectionSizeOffset, &sizeWord, 4);
    const uint32_t stamp = 1000;
    std::memcpy(segment + net::kLocalConnectionTimeStampOffset, &stamp, 4);
    store.now = stamp + uint32_t(switches >> 4) * 32;

    const int32_t sandbox = (switches >> 1) & 3;
    net::LocalConnectionManager manager(std::move(owned), {});
    std::string target;
    if (manager.platform().readMessageTarget(target, net::kLocalConnectionTargetBufferSize)) {
        check(target.size() < net::kLocalConnectionTargetBufferSize);
        manager.registerListener(std::make_shared<FuzzListener>(target, sandbox, store));
        manager.platform().getListenerVersion(target, 3);
    }
    manager.registerListener(std::make_shared<FuzzListener>("_fuzz", sandbox, store));
    manager.platform().listListeners("", "");
    if (switches & 8)
        manager.queueMessage(std::make_unique<FuzzMessage>(std::vector<uint8_t>(message, registry)));
    for (int frame = 0; frame < 2; ++frame) manager.poll();
    check(store.depth == 0);
    return 0;
}
