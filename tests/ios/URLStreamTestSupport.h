#pragma once
// The pieces the platform stream's tests share: a player whose messages run on the run
// loop of the thread that made it, as the platform player's do, and a client that
// writes down what the stream tells it.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "host/foundation/RunLoop.h"
#include "net/url/URLStream.h"

namespace ios::testing {

class MainLoopPlayer final : public Zunder::NetworkASyncPlayer {
public:
    explicit MainLoopPlayer(Zunder::ASyncManager& registry)
        : m_registry(registry), m_loop(host::RunLoop::current()) {}
    void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) override {
        m_loop->perform([this, message] {
            std::unique_ptr<Zunder::NetworkASyncMessageImpl> owned(message);
            if (Zunder::NetworkASync* operation = m_registry.findById(message->id))
                message->handle(operation);
        });
    }
    void purgeAsyncMessages() override {}
    bool isClosing() const override { return false; }
    bool resourceLimitHit() const override { return false; }
    uint32_t getTimer() override { return 0; }

private:
    Zunder::ASyncManager& m_registry;
    host::RunLoop* m_loop;
};

// What the stream told its client, and whether every call came on the test's thread.
// For a network transfer the final URLs are written down too, and data blocks in a row
// are one "data" event (the blocks' sizes are the transport's).
class RecordingClient final : public net::URLStreamCallback {
public:
    explicit RecordingClient(bool network = false) : m_network(network) {}
    bool onOpen() override { return note("open"); }
    bool onUrlChanged(const std::string& url) override {
        if (m_network) note("url " + url);
        return acceptUrl;
    }
    void onContentLength(int64_t length) override { note("length " + std::to_string(length)); }
    void onResponseHeaders() override { note("headers"); }
    void onData(const uint8_t* bytes, int32_t count) override {
        if (!m_network)
            note("data " + std::to_string(count));
        else if (events.empty() || events.back() != "data")
            note("data");
        received.insert(received.end(), bytes, bytes + count);
    }
    void onComplete() override { note("complete"), ended = true; }
    void onError() override { note("error"), ended = true; }
    void onAccessDenied(const std::string& url) override { note("denied " + url); }

    bool note(const std::string& event) {
        events.push_back(event);
        if (std::this_thread::get_id() != m_thread) offThread = true;
        return true;
    }
    std::string text() const { return std::string(received.begin(), received.end()); }

    std::vector<std::string> events;
    std::vector<uint8_t> received;
    bool acceptUrl = true;
    bool ended = false;
    bool offThread = false;

private:
    bool m_network;
    std::thread::id m_thread = std::this_thread::get_id();
};

}  // namespace ios::testing
