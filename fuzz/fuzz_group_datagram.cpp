// What a group's IP multicast socket receives. The first byte chooses the form: even,
// the rest is an option list that the fuzzer seals with the group's own keys, so the
// reading of the options is reached; odd, the rest arrives as it is, and must fail the
// length or MAC checks unless it is a sealed datagram; with the second bit set as well,
// the sealed option list starts with option 1 naming the group's one stream, so its
// fragment options (13) reach that stream. The group enables member updates and
// multicast streams and has a server flow-less manager, so announcements add peers,
// hints are refused and stream descriptions (33) make streams. Any input may be dropped
// or taken, never crash, read past its end or leak.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupDatagram.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/MulticastSocketHost.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Vlu.h"

namespace {

using namespace net::p2p;

// Routing, multicast streams, member updates and 239.1.2.3:5000.
constexpr char kGroup[] = "G:0100010101020103011b070aef010203138800";
constexpr uint8_t kStreamIdByte = 0x61;

// The metadata record of the stream every run starts with.
std::vector<uint8_t> knownStream() {
    DataBuffer record;
    const uint8_t mark = MulticastStream::kMetadataMark;
    record.append(&mark, 1);
    appendOption(MulticastStream::kOptionName, "live", 4, &record);
    const std::vector<uint8_t> id(MulticastStream::kStreamIdLength, kStreamIdByte);
    appendOption(MulticastStream::kOptionStreamId, id.data(), uint32_t(id.size()), &record);
    return std::vector<uint8_t>(record.bytes(), record.bytes() + record.length());
}

struct ClockHost : RtmfpHost {
    uint32_t now() override { return time; }
    uint32_t time = 1000;
};

// Keeps the record handle of the one socket and what is sent.
struct Sockets : MulticastSocketHost {
    int32_t open(GroupManager*, GroupContext*, const PeerAddress&, const PeerAddress*,
                 int32_t handle) override {
        record = handle;
        return 4;
    }
    void close(GroupManager*, GroupContext*, int32_t) override {}
    void send(GroupManager*, const uint8_t* bytes, uint32_t length, const PeerAddress&) override {
        std::vector<uint8_t> exact(bytes, bytes + length);
        sent += exact.size();
    }
    int32_t record = -1;
    size_t sent = 0;
};

struct Quiet : GroupListener {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = (Zunder::GCHeap::init(Zunder::GCHeapConfig()), true);
    (void)heap;
    static CryptoAdapter* adapter = new CryptoAdapter(true, "fuzz.example");
    if (!size || size > groupdatagram::kMaxLength + 1) return 0;
    ClockHost host;
    RtmfpInstance* instance = RtmfpInstance::create(&host, adapter);
    if (!instance) return 0;
    Sockets sockets;
    Quiet listener;
    auto* manager = new GroupManager(*instance, &sockets);
    GroupHandle* handle = manager->join(kGroup, nullptr, &listener);
    if (handle && sockets.record > 0) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(40000);
        from.sin_addr.s_addr = htonl(0xc0000207);
        PeerAddress* sender = new PeerAddress;
        sender->setFromSocketAddress(reinterpret_cast<sockaddr*>(&from));
        const std::vector<uint8_t> stream = knownStream();
        handle->peerGroup()->subscribe(stream.data(), uint32_t(stream.size()));
        std::vector<uint8_t> bytes;
        if (data[0] & 1) {
            bytes.assign(data + 1, data + size);
        } else {
            GroupContext* context = handle->context();
            DataBuffer prefix;
            if (data[0] & 2) {
                const std::vector<uint8_t> id(MulticastStream::kStreamIdLength, kStreamIdByte);
                appendOption(1, id.data(), uint32_t(id.size()), &prefix);
            }
            bytes.assign(groupdatagram::kMaxLength, 0);
            const size_t plain = std::min<size_t>(prefix.length() + size - 1, groupdatagram::kMaxPlaintext);
            if (prefix.length()) std::memcpy(bytes.data(), prefix.bytes(), prefix.length());
            std::memcpy(bytes.data() + prefix.length(), data + 1, plain - prefix.length());
            bytes.resize(
                groupdatagram::seal(bytes.data(), uint32_t(plain), context->encryptCipher(), context->mac()));
        }
        // A copy of exactly the datagram's length, so a read past it is seen.
        std::vector<uint8_t> exact(bytes);
        manager->onMulticastDatagram(exact.data(), uint32_t(exact.size()), *sender, sockets.record);
        host.time += 600;
        instance->runTimers();
        release(sender);
    }
    if (handle) {
        handle->close();
        release(handle);
    }
    manager->closeAll();
    release(manager);
    release(instance);
    return 0;
}
