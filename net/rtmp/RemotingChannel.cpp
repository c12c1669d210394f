#include "net/rtmp/RemotingChannel.h"

#include <strings.h>

#include "net/rtmp/RtmpMessage.h"

namespace net {

namespace {

void appendU16(std::vector<uint8_t>& bytes, size_t value) {
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void appendU32(std::vector<uint8_t>& bytes, size_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
}

void appendText(std::vector<uint8_t>& bytes, const std::string& text) {
    appendU16(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Reads over an answer, never past its end.
struct AnswerReader {
    const uint8_t* bytes;
    size_t length;
    size_t at = 0;

    size_t left() const { return length - at; }
    std::optional<uint32_t> u16() {
        if (left() < 2) return std::nullopt;
        const uint32_t value = uint32_t(bytes[at]) << 8 | bytes[at + 1];
        at += 2;
        return value;
    }
    std::optional<std::string> text() {
        const std::optional<uint32_t> size = u16();
        if (!size || left() < *size) return std::nullopt;
        std::string value(reinterpret_cast<const char*>(bytes + at), *size);
        at += *size;
        return value;
    }
    bool skip(size_t count) {
        if (left() < count) return false;
        at += count;
        return true;
    }
};

bool isDecimal(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

RemotingTarget RemotingTarget::parse(const std::string& uri) {
    RemotingTarget target;
    const size_t slash = uri.rfind('/');
    if (slash == std::string::npos) {
        target.method = uri;
    } else {
        target.path = slash == 0 ? std::string("/") : uri.substr(0, slash);
        target.method = uri.substr(slash + 1);
        const size_t idStart = target.path->rfind('/');
        const std::string digits = target.path->substr(idStart == std::string::npos ? 0 : idStart + 1);
        if (isDecimal(digits) && digits.size() <= 10) {
            const uint64_t id = std::stoull(digits);
            if (id != 0 && id <= 0xFFFFFFFFu) target.transactionId = uint32_t(id);
        }
    }
    if (target.method == "onResult")
        target.kind = kResult;
    else if (target.method == "onStatus")
        target.kind = kStatus;
    else if (target.method == "onError")
        target.kind = kError;
    return target;
}

void RemotingChannel::addMessage(const std::string& method, const std::string& responseUri,
                                 const std::vector<uint8_t>& value) {
    if (m_closed) return;
    m_messages.push_back({method, responseUri, value});
}

void RemotingChannel::setHeader(const std::string& name, bool mustUnderstand,
                                const std::vector<uint8_t>* value) {
    if (m_closed) return;
    auto found = m_headers.begin();
    while (found != m_headers.end() && strcasecmp(found->name.c_str(), name.c_str()) != 0) ++found;
    if (!value || value->empty()) {
        if (found != m_headers.end()) m_headers.erase(found);
        return;
    }
    if (found != m_headers.end()) {
        *found = {name, mustUnderstand, *value};
        return;
    }
    m_headers.push_back({name, mustUnderstand, *value});
}

std::vector<uint8_t> RemotingChannel::takeRequestBody() {
    std::vector<uint8_t> body;
    appendU16(body, m_version);
    appendU16(body, m_headers.size());
    for (const Header& header : m_headers) {
        appendText(body, header.name);
        body.push_back(header.mustUnderstand ? 1 : 0);
        appendU32(body, header.value.size());
        body.insert(body.end(), header.value.begin(), header.value.end());
    }
    appendU16(body, m_messages.size());
    for (const Message& message : m_messages) {
        appendText(body, message.target);
        appendText(body, message.response);
        appendU32(body, message.value.size());
        body.insert(body.end(), message.value.begin(), message.value.end());
    }
    m_messages.clear();
    ++m_outstanding;
    return body;
}

std::vector<uint32_t> RemotingChannel::readResponse(const uint8_t* bytes, size_t length,
                                                    uint16_t wireEncoding, RemotingDelivery& delivery) {
    std::vector<uint32_t> answered;
    if (!bytes || length < 7) return answered;
    if (m_outstanding > 0) --m_outstanding;
    AnswerReader reader{bytes, length};
    if (*reader.u16() > wireEncoding) {
        delivery.dispatchStatus("error", "NetConnection.Call.BadVersion", "", "");
        return answered;
    }
    const uint32_t headerCount = *reader.u16();
    for (uint32_t i = 0; i < headerCount && reader.left() > 0; ++i) {
        const std::optional<std::string> name = reader.text();
        if (!name || reader.left() < 5) return answered;
        const bool mustUnderstand = reader.bytes[reader.at] != 0;
        reader.skip(5);
        const RemotingDelivery::Outcome outcome =
            delivery.dispatch(*name, reader.bytes + reader.at, reader.left(), false);
        if (!outcome.decoded) return answered;
        reader.skip(outcome.consumed);
        if (!outcome.handled && mustUnderstand) {
            delivery.dispatchStatus("error", "Client.Header.MustUnderstand", *name, "");
            return answered;
        }
    }
    const std::optional<uint32_t> messageCount = reader.u16();
    if (!messageCount) return answered;
    for (uint32_t i = 0; i < *messageCount && reader.left() > 0; ++i) {
        const std::optional<std::string> target = reader.text();
        const std::optional<std::string> response = target ? reader.text() : std::nullopt;
        if (!response || reader.left() < 4) {
            delivery.dispatchStatus("error", "Client.Data.UnderFlow", "", "");
            return answered;
        }
        const uint32_t declared = readU32BE(reader.bytes + reader.at);
        reader.skip(4);
        const RemotingDelivery::Outcome outcome =
            delivery.dispatch(*target, reader.bytes + reader.at, reader.left(), true);
        if (outcome.decoded) {
            if (outcome.answeredId) answered.push_back(*outcome.answeredId);
            reader.skip(outcome.consumed);
            continue;
        }
        // The next message starts where the declared length says this value ends.
        delivery.dispatchStatus("error", "Client.Data.UnderFlow", "", "");
        if (!reader.skip(declared)) return answered;
    }
    return answered;
}

}  // namespace net
