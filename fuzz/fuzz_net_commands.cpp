// Command messages of a media server as the connection core takes them, their values read
// by the script VM's AMF0 reader: connect answers, answers to waiting calls, statuses
// and the server's calls. The first byte sets the connection: bit 0 its object speaks
// AMF3 (type 17 commands start with their 0 byte), bit 1 the connect is still waiting
// for its answer, bit 2 the client has every method the server calls. The rest is
// messages, each a type byte (bit 0: 17, else 20), a 16-bit length and the payload.
// Any message may be dropped, never crash or hang; each is handled in the frame it
// arrives in, and none is answered more than once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/net/ScriptCommandValues.h"
#include "fuzz/FuzzWorld.h"
#include "net/rtmp/NetConnectionCore.h"

namespace {

class FuzzedConnection final : public net::NetConnectionCore {
public:
    FuzzedConnection(Quenvar::Toplevel* toplevel, bool amf3, bool connectWaiting, bool clientAnswers)
        : m_toplevel(toplevel), m_amf3(amf3), m_clientAnswers(clientAnswers) {
        if (!connectWaiting) setNextTransactionId(kConnectTransactionId + 1);
        m_connected = !connectWaiting;
    }

    size_t sent = 0;

private:
    bool scriptObjectAlive() const override { return true; }
    std::optional<bool> connectedMember() const override { return m_connected; }
    void setConnectedMember(bool connected) override { m_connected = connected; }
    bool deliverStatus(const net::NetStatus& status, bool wantResult) override {
        return wantResult && status.code.size() % 2 == 0;
    }
    void deliverStatusValue(const net::CommandValues& values, size_t index) override {
        (void)values.textMember(index, "level");
        (void)values.textMember(index, "code");
    }
    // The first argument, written back as the client's answer.
    bool callMethodByPath(const std::string& name, const net::CommandValues& values, size_t first,
                          std::vector<uint8_t>& result) override {
        if (!m_clientAnswers || name.empty() || name.find('/') != std::string::npos) return false;
        const auto& script = static_cast<const Quenvar::ScriptCommandValues&>(values);
        fuzzing::refusalIsAnAnswer(m_toplevel->core(), [&] {
            net::ByteVectorOutput output(m_toplevel);
            net::Amf0Writer writer(m_toplevel, output);
            writer.writeValue(script.at(first));
            result = std::move(output.bytes);
        });
        return true;
    }
    bool callResponder(net::CallResponder&, bool isResult, const net::CommandValues& values,
                       size_t index) override {
        (void)values.number(index);
        return isResult;
    }
    std::unique_ptr<net::CommandValues> decodeCommand(const uint8_t* bytes, size_t length,
                                                      size_t limit) override {
        return Quenvar::ScriptCommandValues::decode(m_toplevel, bytes, length, limit);
    }
    bool hasScriptVmObject() const override { return true; }
    uint32_t objectEncoding() const override { return m_amf3 ? 3 : 0; }
    uint32_t playerTimeMs() const override { return 0; }
    void sendMessage(net::RtmpMessage message) override {
        (void)message;
        ++sent;
    }

    Quenvar::Toplevel* const m_toplevel;
    const bool m_amf3;
    const bool m_clientAnswers;
    std::optional<bool> m_connected;
};

// A responder that holds nothing.
struct NoResponder final : net::CallResponder {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::aliasedBuiltinWorld();
    fuzzing::limitStack(world, 1024 * 1024);
    if (size == 0) return 0;
    FuzzedConnection connection(world.toplevel, data[0] & 1, data[0] & 2, data[0] & 4);
    // Calls waiting for their answers: ids 2 and 3 with responders, one without.
    connection.call("first", std::make_unique<NoResponder>(), {});
    connection.call("second", std::make_unique<NoResponder>(), {});
    connection.call("plain", nullptr, {});
    const size_t sentCalls = connection.sent;
    size_t messages = 0;
    for (size_t at = 1; at + 3 <= size; ++messages) {
        const uint8_t type = (data[at] & 1) ? net::rtmp::kAmf3Command : net::rtmp::kAmf0Command;
        const size_t length = std::min(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        at += 3;
        connection.appendReceived(
            net::RtmpMessage::make(type, 0, 0, std::vector<uint8_t>(data + at, data + at + length)));
        at += length;
        connection.processCommands();
        if (connection.takeReceived(net::rtmp::kAmf0Command)) __builtin_trap();
    }
    // At most one reply per message: only a server call is answered.
    if (connection.sent > sentCalls + messages) __builtin_trap();
    return 0;
}
