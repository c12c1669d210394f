#include "net/rtmp/ProxyDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
#include <random>

#include "net/sockets/SocketAddress.h"
#include "net/sockets/UdpSocket.h"
#include "net/url/IPAddress.h"

namespace net {

namespace {

constexpr uint8_t kOptionPad = 0, kOptionEnd = 255;
constexpr uint8_t kMessageType = 53, kParameterList = 55, kVendorClassOption = 60, kVendorInfo = 43;
constexpr uint8_t kInform = 8, kAck = 5;
constexpr int kPollStepMs = 20;
constexpr uint32_t kThreadExitWaitMs = 1000;

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
uint32_t get32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool vendorMatches(const std::vector<uint8_t>& option, const char* text) {
    return option.size() == std::strlen(text) && std::memcmp(option.data(), text, option.size()) == 0;
}

bool parseDecimal(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + uint64_t(c - '0');
    }
    if (result > UINT32_MAX) return false;
    value = uint32_t(result);
    return true;
}

bool addressOf(const std::string& text, uint16_t port, SocketAddress& address) {
    sockaddr_in in4{};
    if (inet_pton(AF_INET, text.c_str(), &in4.sin_addr) == 1) {
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        address.set(reinterpret_cast<const sockaddr*>(&in4), sizeof in4);
        return true;
    }
    sockaddr_in6 in6{};
    if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        address.set(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
        return true;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> DhcpMessage::serialize() const {
    std::vector<uint8_t> out{op, htype, hlen, hops};
    put32(out, xid);
    out.push_back(uint8_t(secs >> 8));
    out.push_back(uint8_t(secs));
    out.push_back(uint8_t(flags >> 8));
    out.push_back(uint8_t(flags));
    for (uint32_t address : {ciaddr, yiaddr, siaddr, giaddr}) put32(out, address);
    out.insert(out.end(), std::begin(chaddr), std::end(chaddr));
    out.insert(out.end(), std::begin(sname), std::end(sname));
    out.insert(out.end(), std::begin(file), std::end(file));
    out.insert(out.end(), std::begin(kCookie), std::end(kCookie));
    for (const auto& [code, data] : options) {
        if (code == kOptionPad || code == kOptionEnd) continue;
        out.push_back(code);
        out.push_back(uint8_t(std::min<size_t>(data.size(), 255)));
        out.insert(out.end(), data.begin(), data.begin() + long(std::min<size_t>(data.size(), 255)));
    }
    out.push_back(kOptionEnd);
    return out;
}

std::optional<DhcpMessage> DhcpMessage::parse(const uint8_t* bytes, size_t count) {
    if (count < kOptionsOffset || std::memcmp(bytes + 236, kCookie, 4) != 0) return std::nullopt;
    DhcpMessage message;
    message.op = bytes[0];
    message.htype = bytes[1];
    message.hlen = bytes[2];
    message.hops = bytes[3];
    message.xid = get32(bytes + 4);
    message.secs = uint16_t(bytes[8] << 8 | bytes[9]);
    message.flags = uint16_t(bytes[10] << 8 | bytes[11]);
    message.ciaddr = get32(bytes + 12);
    message.yiaddr = get32(bytes + 16);
    message.siaddr = get32(bytes + 20);
    message.giaddr = get32(bytes + 24);
    std::memcpy(message.chaddr, bytes + 28, 16);
    std::memcpy(message.sname, bytes + 44, 64);
    std::memcpy(message.file, bytes + 108, 128);
    for (size_t at = kOptionsOffset; at < count;) {
        const uint8_t code = bytes[at];
        if (code == kOptionEnd) break;
        if (code == kOptionPad) {
            ++at;
            continue;
        }
        if (at + 1 >= count) break;
        const uint8_t length = bytes[at + 1];
        if (length == 0 || at + 2 + length > count) break;
        message.options[code].assign(bytes + at + 2, bytes + at + 2 + length);
        at += 2 + size_t(length);
    }
    return message;
}

ProxyDiscovery::ProxyDiscovery(std::function<uint32_t()> clock, std::vector<std::string> destinations,
                               std::function<uint32_t()> random)
    : m_clock(std::move(clock)), m_destinations(std::move(destinations)), m_random(std::move(random)) {
    if (!m_random) {
        auto generator = std::make_shared<std::mt19937>(std::random_device{}());
        m_random = [generator] { return uint32_t((*generator)()); };
    }
    m_xid = m_random();
    m_event.init(this);
}

ProxyDiscovery::~ProxyDiscovery() {
    m_event.signal();
    closeSockets();
    m_event.destroy();
}

DhcpMessage ProxyDiscovery::buildRequest(const std::string& uri, int32_t zone) const {
    DhcpMessage request;
    request.op = 1;
    request.xid = m_xid;
    request.setOption(kMessageType, std::vector<uint8_t>{kInform});
    request.setOption(kParameterList, std::vector<uint8_t>{kVendorInfo});
    request.setOption(kVendorClassOption, std::string(kVendorClass));
    std::string text = "tag=vpadreq;timestamp=" + std::to_string(int32_t(m_clock())) +
                       ";zone=" + std::to_string(zone) + ";uri=" + uri;
    if (text.size() > 255) text.resize(255);
    request.setOption(kVendorInfo, text);
    return request;
}

void ProxyDiscovery::discover(uint16_t port, const std::string& uri, int32_t zone, uint32_t waitMs) {
    const std::vector<uint8_t> bytes = buildRequest(uri, zone).serialize();
    bool sent[2] = {false, false};
    {
        std::lock_guard guard(m_lock);
        m_closing = false;
        for (auto& socket : m_sockets) socket = std::make_unique<UdpSocket>();
        if (m_destinations.empty()) {
            sent[0] = m_sockets[0]->broadcast(bytes.data(), bytes.size(), port, AF_INET) > 0;
            sent[1] = m_sockets[1]->broadcast(bytes.data(), bytes.size(), port, AF_INET6) > 0;
        }
        for (const std::string& destination : m_destinations) {
            SocketAddress address;
            if (!addressOf(destination, port, address)) continue;
            const int index = address.family() == AF_INET ? 0 : 1;
            UdpSocket& socket = *m_sockets[index];
            if (!socket.isOpen() && !socket.open(address.family())) continue;
            sent[index] |= socket.sendTo(bytes.data(), bytes.size(), address) > 0;
        }
    }
    bool anyOpen = false;
    for (int i = 0; i < 2; ++i) {
        if (!sent[i]) continue;
        m_receivers[i] = {this, m_sockets[i].get()};
        m_threads[i].start(&ProxyDiscovery::receiveThreadMain, &m_receivers[i],
                           Zunder::TSafeThread::kSchedulingNormal, "VPAD", nullptr);
        anyOpen = true;
    }
    if (waitMs >= 1 && anyOpen) m_event.wait(waitMs);
    closeSockets();
}

void ProxyDiscovery::receiveThreadMain(void* argument) {
    const Receiver& receiver = *static_cast<const Receiver*>(argument);
    receiver.owner->receiveLoop(*receiver.socket);
}

void ProxyDiscovery::receiveLoop(UdpSocket& socket) {
    uint8_t datagram[kDatagramBytes];
    while (!m_closing) {
        pollfd watched{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, kPollStepMs);
        if (ready < 0 || (watched.revents & (POLLNVAL | POLLERR))) break;
        if (ready == 0) continue;
        SocketAddress from;
        const int32_t got = socket.receiveFrom(datagram, sizeof datagram, from);
        if (got <= 0) continue;
        std::lock_guard guard(m_lock);
        if (!m_closing) onResponse(datagram, size_t(got));
    }
}

void ProxyDiscovery::closeSockets() {
    m_closing = true;
    for (auto& thread : m_threads) thread.waitForExit(kThreadExitWaitMs);
    std::lock_guard guard(m_lock);
    for (auto& socket : m_sockets)
        if (socket) socket->close();
}

void ProxyDiscovery::onResponse(const uint8_t* bytes, size_t count) {
    const std::optional<DhcpMessage> message = DhcpMessage::parse(bytes, count);
    // Only this request's answer: a reply with its xid.
    if (!message || message->op != 2 || message->xid != m_xid) return;
    const std::vector<uint8_t>* vendor = message->option(kVendorClassOption);
    const std::vector<uint8_t>* type = message->option(kMessageType);
    const std::vector<uint8_t>* info = message->option(kVendorInfo);
    if (!vendor || !(vendorMatches(*vendor, kVendorClass) || vendorMatches(*vendor, kOtherVendorClass)))
        return;
    if (!type || type->size() != 1 || (*type)[0] != kAck || !info || info->empty()) return;
    const std::string text(info->begin(), info->end());
    const size_t first = text.find(';');
    if (text.substr(0, first) != "tag=vpadresp") return;
    ProxyInfo result;
    for (size_t at = first; at != std::string::npos && at < text.size();) {
        const size_t next = text.find(';', at + 1);
        const std::string pair =
            text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = pair.substr(0, equals), value = pair.substr(equals + 1);
        if (name == "proxyinfo") {
            std::string host;
            int32_t port = -1;
            const size_t end = parseHostPort(value, host, port);
            if (end == std::string::npos || end != value.size() || port <= 0 || port > 65535) continue;
            if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
            result.proxyHost = host;
            result.proxyPort = uint32_t(port);
        } else if (name == "timestamp") {
            parseDecimal(value, result.timestamp);
        } else if (name == "wait") {
            parseDecimal(value, result.wait);
        } else if (name == "affinity") {
            parseDecimal(value, result.affinity);
        } else {
            result.extra.emplace_back(name, value);
        }
    }
    if (result.proxyHost.empty() || result.proxyPort == 0) return;
    m_results.push_back(std::move(result));
}

std::optional<ProxyInfo> ProxyDiscovery::choose() {
    closeSockets();
    std::lock_guard guard(m_lock);
    const ProxyInfo* best = nullptr;
    for (const ProxyInfo& candidate : m_results) {
        if (!best || candidate.affinity > best->affinity ||
            (candidate.affinity == best->affinity && (m_random() & 1)))
            best = &candidate;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace net
