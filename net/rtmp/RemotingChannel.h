#pragma once
// One batch of an HTTP remoting connection: the calls and headers collected during a
// frame, posted to the gateway as one packet, and the gateway's answer packet read back.
// A channel that has sent its batch stays until its answer is handled, while a fresh
// channel with the same headers collects the next batch.
//
// The packet, request and answer alike (integers big-endian): version (2), header count
// (2), each header as name (16-bit length and bytes), mustUnderstand (1), value length
// (4) and one AMF0 value; message count (2), each message as target URI, response URI
// (both 16-bit length strings), value length (4) and one AMF0 value. The value lengths
// of an answer are not trusted: each value is read by decoding it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

// Where an answer message or header goes: its target URI split at the last "/".
struct RemotingTarget {
    enum Kind { kPlain, kResult, kStatus, kError };
    // The text before the last "/" ("/" when that is the first character); none without
    // a "/".
    std::optional<std::string> path;
    std::string method;
    Kind kind = kPlain;
    // The decimal number after the path's last "/", when it is one and not 0: the
    // transaction id of the call a responder waits on.
    std::optional<uint32_t> transactionId;

    // "onStatus" is an error status only when its value's level is "error"; the script
    // side decides that from the value.
    static RemotingTarget parse(const std::string& uri);
};

// The script side of an answer: it decodes each value with its own reader and calls
// what the target names.
class RemotingDelivery {
public:
    virtual ~RemotingDelivery() = default;
    struct Outcome {
        // False on a decoding error.
        bool decoded = false;
        size_t consumed = 0;
        bool handled = false;
        // The pending call the answer went to.
        std::optional<uint32_t> answeredId;
    };
    virtual Outcome dispatch(const std::string& target, const uint8_t* value, size_t length,
                             bool asArguments) = 0;
    virtual void dispatchStatus(const std::string& level, const std::string& code,
                                const std::string& description, const std::string& details) = 0;
};

class RemotingChannel {
public:
    RemotingChannel(std::string gatewayUrl, uint16_t version)
        : m_gatewayUrl(std::move(gatewayUrl)), m_version(version) {}

    const std::string& gatewayUrl() const { return m_gatewayUrl; }
    uint16_t version() const { return m_version; }
    uint16_t messageCount() const { return uint16_t(m_messages.size()); }
    uint32_t outstanding() const { return m_outstanding; }
    bool closed() const { return m_closed; }
    void markClosed() { m_closed = true; }

    // Ignored once closed. A null response URI goes as an empty one.
    void addMessage(const std::string& method, const std::string& responseUri,
                    const std::vector<uint8_t>& value);
    // Without a value the first header of the name (ASCII case aside) goes; with one it
    // replaces that header in place, or is appended.
    void setHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value);
    void copyHeadersTo(RemotingChannel& fresh) const { fresh.m_headers = m_headers; }

    // The packet of the collected messages and every header; the messages are gone and
    // one more answer is awaited.
    std::vector<uint8_t> takeRequestBody();

    // Reads an answer: a newer version than `wireEncoding` is refused with
    // "NetConnection.Call.BadVersion"; a header that fails to decode ends the reading, as
    // does one that must be understood and is not ("Client.Header.MustUnderstand"); a
    // message that fails to decode is told ("Client.Data.UnderFlow") and the next one is
    // read. Answers the transaction ids answered. Fewer than 7 bytes are no answer.
    std::vector<uint32_t> readResponse(const uint8_t* bytes, size_t length, uint16_t wireEncoding,
                                       RemotingDelivery& delivery);

private:
    struct Header {
        std::string name;
        bool mustUnderstand;
        std::vector<uint8_t> value;
    };
    struct Message {
        std::string target;
        std::string response;
        std::vector<uint8_t> value;
    };

    std::string m_gatewayUrl;
    uint16_t m_version;
    std::vector<Header> m_headers;
    std::vector<Message> m_messages;
    uint32_t m_outstanding = 0;
    bool m_closed = false;
};

}  // namespace net
