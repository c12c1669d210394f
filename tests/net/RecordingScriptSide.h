#pragma once
// A connection core whose script side records what the core asks of it: the statuses it
// delivers, the methods and responders it calls, the messages it sends (unless they go
// to the connection's queue for a transport).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/rtmp/NetConnectionCore.h"
#include "tests/net/CommandValueFixture.h"

namespace nettest {

struct NamedResponder final : net::CallResponder {
    NamedResponder(std::string name, bool hasOnResult, bool hasOnStatus)
        : name(std::move(name)), hasOnResult(hasOnResult), hasOnStatus(hasOnStatus) {}
    std::string name;
    bool hasOnResult;
    bool hasOnStatus;
};

// A script side that records what the core asks of it.
class RecordingScriptSide : public net::NetConnectionCore {
public:
    // Sends go to the connection's queue (for a transport) instead of `sent`.
    bool toQueue = false;
    // Delivered statuses as "code level [description]"; an info value as "info:" and its
    // code member.
    std::vector<std::string> statuses;
    std::vector<std::string> calls;
    std::vector<net::RtmpMessage> sent;
    std::map<std::string, Value> methods;  // the client's methods and their results
    std::function<void()> onDispatch;
    std::optional<bool> connected = false;
    bool alive = true;
    bool scriptVm = false;
    uint32_t encoding = 0;
    int detaches = 0;

    // Whether the connect answer opened the queues again.
    bool queuesOpen() {
        bool gated = false;
        takePendingConnectMessage(gated);
        return !gated;
    }
    size_t decodeLimit = 0;

    using NetConnectionCore::setNextTransactionId;
    using NetConnectionCore::setNull;
    // A message onto the connection's own queue, as the script side's sends go.
    void queue(const char* name) {
        NetConnectionCore::sendMessage(net::RtmpMessage::make(20, 0, 0, nettest::encode({Value::of(name)})));
    }

    bool scriptObjectAlive() const override { return alive; }
    std::optional<bool> connectedMember() const override { return connected; }
    void setConnectedMember(bool value) override { connected = value; }
    bool deliverStatus(const net::NetStatus& status, bool) override {
        std::string text = status.code + " " + status.level;
        if (status.description) text += " " + *status.description;
        statuses.push_back(text);
        if (onDispatch) onDispatch();
        return false;
    }
    void deliverStatusValue(const net::CommandValues& values, size_t index) override {
        if (values.isObject(index))
            statuses.push_back("info:" + values.textMember(index, "code").value_or(""));
    }
    bool callMethodByPath(const std::string& name, const net::CommandValues& values, size_t first,
                          std::vector<uint8_t>& result) override {
        calls.push_back(name + "/" + std::to_string(values.size() - first));
        auto method = methods.find(name);
        if (method == methods.end()) return false;
        result = nettest::encode({method->second});
        return true;
    }
    bool callResponder(net::CallResponder& responder, bool isResult, const net::CommandValues& values,
                       size_t index) override {
        auto& named = static_cast<NamedResponder&>(responder);
        if (isResult ? !named.hasOnResult : !named.hasOnStatus) return false;
        const std::optional<double> number = values.number(index);
        calls.push_back(
            named.name + (isResult ? ".onResult " : ".onStatus ") +
            (number ? std::to_string(int(*number)) : values.textMember(index, "code").value_or("")));
        return true;
    }
    std::unique_ptr<net::CommandValues> decodeCommand(const uint8_t* bytes, size_t length,
                                                      size_t limit) override {
        decodeLimit = limit;
        return std::make_unique<nettest::FixtureValues>(nettest::decode(bytes, length, limit));
    }
    bool hasScriptVmObject() const override { return scriptVm; }
    uint32_t objectEncoding() const override { return encoding; }
    void detachScriptObject() override { ++detaches; }
    uint32_t playerTimeMs() const override { return 4321; }
    void sendMessage(net::RtmpMessage message) override {
        if (toQueue)
            NetConnectionCore::sendMessage(std::move(message));
        else
            sent.push_back(std::move(message));
    }
};

}  // namespace nettest
