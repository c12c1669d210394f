/*
 * Runs a small RTMFP server inside the test process, so a client under test can really shake
 * hands, open flows and call methods. Datagrams enter through `loop`, go into the instance, and
 * come back as the callbacks `onIncomingFlow` and `onFlowMessage`, which record the message and
 * write the reply. The test's thread talks to it in two ways: settings and records sit behind one
 * mutex, while work on flows or sessions is posted as an action that `loop` runs. Timers follow
 * the test's clock, so protocol time moves when the test moves it, while waits for results use
 * real time. `PeerIntroducer` can be put in front of the startup endpoint to redirect hellos for
 * one peer.
 */
#pragma once
// A media server on the peer transport for the engine side's tests: an instance of our
// own RTMFP classes on a loopback UDP socket, run on a thread of its own on the test's
// virtual clock. It takes the flows that carry a NetConnection's messages, answers each
// on a flow of its own that names the client's as its return association, and answers
// "connect" and calls as the test says.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignature.h"
#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/RtmfpSession.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/StartupEndpoint.h"
#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/RtmpTestPeer.h"
#include "tests/support/LoopbackHttpServer.h"

namespace nettest {

// A flow message as it travels: type, 32-bit timestamp, payload.
inline Bytes flowMessage(uint8_t type, uint32_t timestamp, const Bytes& payload) {
    // The header is five bytes, the offset at which `onFlowMessage` starts reading the payload:
    // type 20, timestamp 0 and a 3-byte payload give 0x14, four zero bytes and the payload, 8
    // bytes in all.
    Bytes bytes{type};
    const Bytes stamp = word(timestamp);
    bytes.insert(bytes.end(), stamp.begin(), stamp.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Builds a reply in the order name, transaction id, null, information object. The object has to
// stay last: `onFlowMessage` cuts its end marker off the tail to add another property.
inline Bytes statusAnswer(const char* name, double id, const char* code, const char* level) {
    Bytes bytes = amfCommand(name, id);
    appendAmfNull(bytes);
    appendAmfObject(bytes, {{"code", code}, {"level", level}});
    return bytes;
}

// The receive path of a server that knows where one peer is: a hello that asks for that
// peer is answered with a redirect to its address (as a server introduces a peer that
// told it its addresses); everything goes on to the instance's own startup endpoint.
class PeerIntroducer final : public net::p2p::PacketEndpoint {
public:
    // `peerId` is hex text and is turned into bytes first; `port` is in host order and the address
    // is fixed to loopback.
    PeerIntroducer(net::p2p::RtmfpInstance& instance, const std::string& peerId, uint16_t port)
        : m_instance(instance) {
        net::p2p::DataBuffer id;
        id.appendHexString(peerId.c_str());
        // The target is kept as a complete encoded option, not as the bare id, because `onPacket`
        // compares it byte for byte with a hello's whole discriminator.
        net::p2p::appendOption(net::p2p::kOptionPeerId, id.bytes(), id.length(), &m_target);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_address->setFromSocketAddress(reinterpret_cast<sockaddr*>(&address));
    }
    void onPacket(const net::p2p::ReceivedPacket& packet) override {
        // Hellos are looked for in startup-mode packets alone; packets of other modes skip the
        // chunk walk and are just passed on.
        if ((packet.flags & net::p2p::kModeMask) == net::p2p::kModeStartup) {
            net::p2p::ChunkReader reader(packet.chunks, packet.chunksLength);
            uint8_t type;
            const uint8_t* body;
            uint32_t length;
            // One packet may hold several chunks, so a chunk that is no hello, does not parse or
            // asks for someone else is skipped and the walk goes on.
            while (reader.next(type, body, length)) {
                net::p2p::InitiatorHello hello;
                if (type != net::p2p::kChunkInitiatorHello ||
                    !net::p2p::parseInitiatorHello(body, length, hello) ||
                    Bytes(hello.discriminator.bytes,
                          hello.discriminator.bytes + hello.discriminator.length) !=
                        Bytes(m_target.bytes(), m_target.bytes() + m_target.length()))
                    continue;
                // A redirect is the tag's length as a VLU, the tag, then the address: a 16-byte
                // tag gives 0x10, the 16 bytes and the address. Echoing the tag lets the client
                // match the redirect to its hello. `wire` is used twice, which works because the
                // length has been copied into `redirect` before the address overwrites it.
                uint8_t wire[32];
                Bytes redirect(wire, wire + net::p2p::writeVLU(hello.tag.length, wire));
                redirect.insert(redirect.end(), hello.tag.bytes, hello.tag.bytes + hello.tag.length);
                redirect.insert(redirect.end(), wire, wire + m_address->writeWire(wire));
                m_instance.startupEndpoint().queueChunk(net::p2p::kChunkRedirect, redirect.data(),
                                                        uint32_t(redirect.size()), nullptr, 0,
                                                        packet.interfaceId, *packet.source, true);
            }
        }
        m_instance.startupEndpoint().onPacket(packet);
    }

private:
    net::p2p::RtmfpInstance& m_instance;
    net::p2p::DataBuffer m_target;
    net::p2p::Adopted<net::p2p::PeerAddress> m_address{new net::p2p::PeerAddress};
};

class RtmfpResponder final : public net::p2p::RtmfpHost, public net::p2p::SessionListener {
public:
    // `kSilent` matches neither branch in `onFlowMessage`, so the connect is recorded but no
    // status answer is built, which leaves the client waiting.
    enum class ConnectAnswer { kAccept, kReject, kSilent };

    // A received flow message: its type, timestamp and payload, and the command name and
    // transaction id when it is an AMF0 command.
    struct Received {
        uint8_t type = 0;
        uint32_t timestamp = 0;
        Bytes payload;
        std::string command;
        // Stays -1 for message types other than 17 and 20, which are not parsed as commands.
        double transaction = -1;
        // The stream its flow's signature names.
        uint64_t flowStream = 0;
    };

    // Not in peer mode, its certificate names no server: a hello for a server URL finds no
    // one here.
    explicit RtmfpResponder(std::atomic<uint32_t>& clock, bool peerMode = true) : m_clock(clock) {
        // The port is left at 0, so the system picks a free one and `getsockname` reads it back;
        // tests can then run side by side. A failure here or in creating the instance returns
        // early with no thread started, and `ready()` is how a test finds out.
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_adapter = new net::p2p::CryptoAdapter(peerMode);
        m_instance = net::p2p::RtmfpInstance::create(this, m_adapter);
        if (!m_instance) return;
        m_instance->setListener(this);
        m_face = m_instance->addInterface(1);
        // Started last: the thread uses the instance, the interface and the socket without a lock,
        // so they have to be in place before it runs.
        m_thread = std::thread([this] { loop(); });
    }
    ~RtmfpResponder() override { stop(); }

    // To be checked before anything else is used, since posted actions dereference the instance
    // and need the thread to run them.
    bool ready() const { return m_instance != nullptr && m_port != 0; }
    uint16_t port() const { return m_port; }
    std::string url() const { return "rtmfp://127.0.0.1:" + std::to_string(m_port) + "/app"; }

    void setConnectAnswer(ConnectAnswer answer) {
        std::lock_guard guard(m_lock);
        m_connectAnswer = answer;
    }
    // The object encoding the connect's answer names, as a server does to a script VM
    // connection; none by default.
    void setObjectEncoding(double encoding) {
        std::lock_guard guard(m_lock);
        m_objectEncoding = encoding;
    }
    // Answers for calls: the method's result as a number.
    void setCallResult(const std::string& method, double result) {
        // Results are added, not replaced. The lookup runs through the whole list and each match
        // overwrites the answer, so for a method set twice the later result is sent.
        std::lock_guard guard(m_lock);
        m_callResults.emplace_back(method, result);
    }

    // Runs `action` on the responder's thread (its instance is single-threaded).
    void post(std::function<void()> action) {
        // Actions run in the order posted, on a later turn of the loop and not before this
        // returns. They run without the lock, so an action may itself post.
        std::lock_guard guard(m_lock);
        m_actions.push_back(std::move(action));
    }
    // Sends a message on every answering flow.
    void send(uint8_t type, const Bytes& payload) {
        // The payload is captured by copy because the action outlives this call. With no flow
        // accepted yet the list is empty and nothing is sent, so a test should first wait for
        // `acceptedFlows()` or a received message.
        post([this, type, payload] {
            const Bytes bytes = flowMessage(type, 0, payload);
            for (net::p2p::SendFlow* flow : m_answers)
                flow->writeMessage(bytes.data(), uint32_t(bytes.size()));
        });
    }
    // Bytes as one flow message on every answering flow, as they are.
    void sendRaw(const Bytes& bytes) {
        // No type or timestamp is put in front, so a test can send messages that are shorter than
        // the header or otherwise malformed.
        post([this, bytes] {
            for (net::p2p::SendFlow* flow : m_answers)
                flow->writeMessage(bytes.data(), uint32_t(bytes.size()));
        });
    }
    // Closes every session: the client sees its server go.
    void closeSessions() {
        // The walk starts from handle 0 and asks for the next one after each handle, ending when
        // the result is no longer positive.
        post([this] {
            for (int32_t handle = m_instance->nextSession(0); handle > 0;
                 handle = m_instance->nextSession(handle))
                m_instance->session(handle)->close(net::p2p::RtmfpSession::kCloseLocal);
        });
    }
    // Hellos for `peerId` (64 hex digits) are redirected to 127.0.0.1:`port`.
    void introduce(const std::string& peerId, uint16_t port) {
        post([this, peerId, port] {
            net::p2p::Adopted<PeerIntroducer> introducer(new PeerIntroducer(*m_instance, peerId, port));
            m_instance->setStartupEndpoint(introducer.get());
        });
    }
    // From now on nothing is read or sent: a server that has gone silent.
    void goSilent() { m_silent = true; }

    // The predicate runs with `m_lock` held. It may read `received()` and `acceptedFlows()`, but
    // must not call `receivedCopy`, `post` or a setter, which would lock the same mutex again. The
    // deadline is in real time, independent of the test's clock; false means it passed with the
    // predicate still unmet.
    template <typename Done>
    bool waitFor(Done done) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::duration<double>(testsupport::kDeadline),
                                  [&] { return done(); });
    }
    // Under the lock of `waitFor`'s predicate.
    const std::vector<Received>& received() const { return m_received; }
    size_t acceptedFlows() const { return m_accepted; }
    // Takes the lock itself, so it is for use outside `waitFor`'s predicate; the copy stays valid
    // while more messages arrive.
    std::vector<Received> receivedCopy() {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    std::string peerIdText() { return m_adapter->peerIdText(); }
    // The near (or far) nonce of the responder's first session as hex text.
    std::string sessionNonce(bool far) {
        // The promise is shared because `std::function` needs a copyable callable and a promise
        // can only be moved. The caller blocks until the action has run, so this must be called
        // while the thread is running and never from an action, which would wait for itself.
        // Without a session or its crypto the text is empty.
        auto done = std::make_shared<std::promise<std::string>>();
        post([this, far, done] {
            std::string text;
            const int32_t handle = m_instance->nextSession(0);
            auto* session =
                handle > 0 ? dynamic_cast<net::p2p::RtmfpSession*>(m_instance->session(handle)) : nullptr;
            if (session && session->crypto()) {
                uint8_t nonce[net::p2p::kSha256DigestLength];
                const uint32_t length = far ? m_adapter->farNonce(session->crypto(), nonce)
                                            : m_adapter->nearNonce(session->crypto(), nonce);
                net::p2p::DataBuffer hex;
                hex.appendHexOf(nonce, length);
                text.assign(reinterpret_cast<const char*>(hex.bytes()), hex.length());
            }
            done->set_value(text);
        });
        return done->get_future().get();
    }

    void stop() {
        // The join comes first: after it no other thread touches the flows, the instance or the
        // socket, so they can be taken down here without a lock. Actions still queued at that
        // point are not run.
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        // Flows are closed and released before the instance they were created on, and the instance
        // before the adapter it was given.
        for (net::p2p::SendFlow* flow : m_answers) {
            flow->close();
            net::p2p::release(flow);
        }
        m_answers.clear();
        m_instance = net::p2p::release(m_instance);
        m_adapter = net::p2p::release(m_adapter);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    // RtmfpHost
    uint32_t now() override { return m_clock.load(); }
    // Events are queued and not dispatched in place, so the instance is not re-entered from inside
    // its own call; `loop` delivers them later in the turn.
    void post(uint32_t event, net::p2p::RefCounted* object, uintptr_t) override {
        m_events.push_back({event, object});
    }
    // Only notes the request. The socket is not polled for writability; `loop` treats it as
    // writable on the same turn.
    void wantWritable(uint32_t) override { m_writable = true; }
    // While silent the datagram is dropped without telling the instance, which looks to both sides
    // like loss on the network. The result of `sendto` is ignored for the same reason: UDP
    // promises no delivery.
    void sendDatagram(const uint8_t* bytes, uint32_t length, const sockaddr* address, socklen_t addressLength,
                      uint32_t) override {
        if (!m_silent) ::sendto(m_fd, bytes, length, 0, address, addressLength);
    }

    // SessionListener
    void onIncomingFlow(net::p2p::RecvFlow* flow) override {
        // Flows without a stream signature are left unaccepted and get no answering flow, so they
        // do not count in `acceptedFlows()`.
        const auto* signature = dynamic_cast<const net::p2p::FlowSignature*>(flow->signature());
        if (!signature || signature->kind() != net::p2p::FlowSignature::kStreamFlow) return;
        flow->accept(1 << 20, this, nullptr, net::p2p::RecvFlow::kInOrder);
        auto* answer = new net::p2p::SendFlow(*m_instance, this, nullptr, 1 << 20, 5);
        const uint8_t answerSignature[] = {'T', 'C', 0x04, 0x00};
        // The flow is tied to the session and given its metadata and return association before it
        // joins `m_answers`, so nothing can be written on it until it is fully described. The list
        // keeps the reference that `stop()` releases.
        answer->attach(*flow->session());
        answer->addOption(net::p2p::RecvFlow::kOptionMetadata, answerSignature, sizeof answerSignature);
        answer->setReturnAssociation(*flow);
        m_answers.push_back(answer);
        std::lock_guard guard(m_lock);
        ++m_accepted;
        m_changed.notify_all();
    }
    void onFlowMessage(net::p2p::RecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                       uint32_t) override {
        // Five bytes are the type and the timestamp. A message of exactly five is kept, with an
        // empty payload.
        if (length < 5) return;
        Received message;
        if (const auto* signature = dynamic_cast<const net::p2p::FlowSignature*>(flow->signature()))
            message.flowStream = signature->value();
        message.type = bytes[0];
        // The timestamp is big-endian: bytes 00 00 01 2C give 300.
        message.timestamp =
            uint32_t(bytes[1]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 8 | bytes[4];
        message.payload.assign(bytes + 5, bytes + length);
        // Parsing works on a copy, since type 17 has one extra byte before its AMF0 command. That
        // byte is dropped for the parser but stays in the recorded payload.
        Bytes command = message.payload;
        if (message.type == 17 && !command.empty()) command.erase(command.begin());
        if (message.type == 20 || message.type == 17)
            readAmfCommand(command, message.command, message.transaction);
        Bytes answer;
        {
            // Covers the settings the test may change at any time as well as the record. The
            // answer is built here and written after the lock is released.
            std::lock_guard guard(m_lock);
            if (message.command == "connect" && m_connectAnswer == ConnectAnswer::kAccept) {
                answer =
                    statusAnswer("_result", message.transaction, "NetConnection.Connect.Success", "status");
                // Tests whether an encoding was set, not its value, so an encoding of 0 is sent
                // too.
                if (m_objectEncoding) {
                    // Cuts the object's end marker 00 00 09, appends one more property and closes
                    // the object again. An AMF0 key is a two-byte length and the name:
                    // "objectEncoding" has 14 characters, so 00 0E goes before it.
                    answer.resize(answer.size() - 3);
                    const std::string name = "objectEncoding";
                    answer.push_back(0);
                    answer.push_back(uint8_t(name.size()));
                    answer.insert(answer.end(), name.begin(), name.end());
                    appendAmfNumber(answer, *m_objectEncoding);
                    answer.insert(answer.end(), {0x00, 0x00, 0x09});
                }
            } else if (message.command == "connect" && m_connectAnswer == ConnectAnswer::kReject)
                answer =
                    statusAnswer("_error", message.transaction, "NetConnection.Connect.Rejected", "error");
            // With "add" set to 5, a call "add" with transaction 2 is answered by "_result", 2,
            // null, 5. The transaction id is echoed because the client uses it to find the waiting
            // responder.
            for (const auto& [method, result] : m_callResults) {
                if (message.command != method) continue;
                answer = amfCommand("_result", message.transaction);
                appendAmfNull(answer);
                appendAmfNumber(answer, result);
            }
            // The message is moved from, so this has to follow the last use of its command and
            // transaction. Notifying after the push lets a waiting predicate see the new entry.
            m_received.push_back(std::move(message));
            m_changed.notify_all();
        }
        if (answer.empty()) return;
        const Bytes bytesOut = flowMessage(20, 0, answer);
        // The reply goes out on every answering flow, not only on the one paired with the flow
        // that asked.
        for (net::p2p::SendFlow* flow : m_answers)
            flow->writeMessage(bytesOut.data(), uint32_t(bytesOut.size()));
    }

private:
    void loop() {
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            // The wait is at most 2 ms, so posted actions, timers and the stop flag get their turn
            // even when no packet comes. One datagram is read per turn.
            if (!m_silent && ::poll(&ready, 1, 2) == 1) {
                uint8_t buffer[8192];
                sockaddr_storage from{};
                socklen_t fromLength = sizeof from;
                const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                               reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got > 0)
                    m_instance->receivePacket(buffer, uint32_t(got), reinterpret_cast<sockaddr*>(&from),
                                              fromLength, m_face);
            } else if (m_silent) {
                // Stands in for the poll's wait, so a silent responder does not spin. Actions,
                // events and timers below still run.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::deque<std::function<void()>> actions;
            {
                std::lock_guard guard(m_lock);
                // The queue is swapped out under the lock and run outside it, because actions may
                // take the lock themselves. Anything they post waits for the next turn.
                actions.swap(m_actions);
            }
            for (auto& action : actions) action();
            // Runs until the queue is empty, so events raised while dispatching are handled in the
            // same turn.
            while (!m_events.empty()) {
                auto [event, object] = m_events.front();
                m_events.pop_front();
                m_instance->dispatchEvent(event, object);
            }
            m_instance->runTimers();
            // The instance is asked to write again for as long as it reports more to send; the
            // empty body is intended.
            while (m_writable && m_instance->onWritable(m_face)) {
            }
            m_writable = false;
        }
    }

    // Held by reference, so the test's clock must outlive the responder. It is atomic because the
    // test advances it while the thread reads it.
    std::atomic<uint32_t>& m_clock;
    int m_fd = -1;
    uint16_t m_port = 0;
    net::p2p::CryptoAdapter* m_adapter = nullptr;
    net::p2p::RtmfpInstance* m_instance = nullptr;
    int32_t m_face = 0;
    std::thread m_thread;
    // This flag and `m_silent` are set from the test's thread and read by the loop without the
    // lock, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    // This and the two containers below have no lock: they are used on the responder's thread, and
    // by other threads only before it starts or after it is joined.
    bool m_writable = false;
    std::deque<std::pair<uint32_t, net::p2p::RefCounted*>> m_events;
    std::vector<net::p2p::SendFlow*> m_answers;

    // Guards the members declared below it, which the test's thread and the responder's thread
    // share.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_actions;
    ConnectAnswer m_connectAnswer = ConnectAnswer::kAccept;
    std::optional<double> m_objectEncoding;
    std::vector<std::pair<std::string, double>> m_callResults;
    std::vector<Received> m_received;
    size_t m_accepted = 0;
};

}  // namespace nettest
