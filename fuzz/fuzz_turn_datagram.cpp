// The TURN relay client's reading of what its relay socket receives. The first byte
// chooses the client's state: even, it is still allocating; odd, the server has granted
// an allocation and the client sends through a permission. The rest arrives from the
// server's address. Any input may be ignored or passed on, never crash, read past its
// end or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/TurnClient.h"
#include "net/p2p/support/PeerAddress.h"

namespace {

using namespace net::p2p;

struct QuietHost : RtmfpHost {};

// Keeps the last request so an answer can carry its transaction ID.
struct Delegate : TurnClientDelegate {
    void sendToServer(TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                      const PeerAddress&) override {
        last.assign(bytes, bytes + length);
    }
    void onDatagram(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const PeerAddress&,
                    int32_t) override {
        // A copy of exactly the length handed over, so a read past it is seen.
        std::vector<uint8_t> exact(bytes, bytes + length);
        passedOn += exact.size();
    }
    std::vector<uint8_t> last;
    size_t passedOn = 0;
};

PeerAddress* address(uint32_t host, uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(host);
    PeerAddress* made = new PeerAddress;
    made->setFromSocketAddress(reinterpret_cast<sockaddr*>(&socketAddress));
    return made;
}

// An Allocate success for the client's last request, relayed address 192.0.2.1:32853.
std::vector<uint8_t> allocateAnswer(const std::vector<uint8_t>& request) {
    std::vector<uint8_t> answer = {0x01, 0x03, 0, 12, 0x21, 0x12, 0xa4, 0x42};
    answer.insert(answer.end(), request.begin() + 8, request.begin() + 20);
    for (uint8_t byte : {0x00, 0x16, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47, 0xe1, 0x12, 0xa6, 0x43})
        answer.push_back(byte);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool heap = (Zunder::GCHeap::init(Zunder::GCHeapConfig()), true);
    (void)heap;
    static CryptoAdapter* adapter = new CryptoAdapter(true, "fuzz.example");
    if (!size) return 0;
    QuietHost host;
    RtmfpInstance* instance = RtmfpInstance::create(&host, adapter);
    if (!instance) return 0;
    Delegate delegate;
    TurnClient* client = TurnClient::create(*instance, &delegate, nullptr);
    PeerAddress* server = address(0xc6336407, 3478);
    PeerAddress* peer = address(0xc0000201, 40000);
    if (client && client->start(*server, AF_INET)) {
        instance->runTimers();
        if ((data[0] & 1) && delegate.last.size() >= 20) {
            std::vector<uint8_t> answer = allocateAnswer(delegate.last);
            client->onDatagram(answer.data(), uint32_t(answer.size()), *server, 3);
            const uint8_t payload[] = {1, 2, 3};
            client->sendTo(payload, sizeof payload, *peer);
        }
        std::vector<uint8_t> exact(data + 1, data + size);
        client->onDatagram(exact.data(), uint32_t(exact.size()), *server, 3);
        client->close();
    }
    release(peer);
    release(server);
    release(client);
    release(instance);
    return 0;
}
