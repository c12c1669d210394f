#pragma once
// Asks the local network which proxy a media-server connection should use: a DHCPINFORM
// with a vendor class and a vendor request goes out by broadcast (or to the addresses a
// test gives), and DHCPACK answers that name a proxy are collected for a given time.
// Only an answer to this request counts: a BOOTREPLY with the request's xid, arriving
// while the request waits.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/threads/PlatformEvent.h"
#include "base/threads/TSafeThread.h"

namespace net {

class UdpSocket;

// A DHCP message: the fixed header, the cookie and the options in code order.
struct DhcpMessage {
    static constexpr size_t kOptionsOffset = 240;
    static constexpr uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};

    uint8_t op = 1, htype = 0, hlen = 0, hops = 0;
    uint32_t xid = 0;
    uint16_t secs = 0, flags = 0;
    uint32_t ciaddr = 0, yiaddr = 0, siaddr = 0, giaddr = 0;
    uint8_t chaddr[16] = {}, sname[64] = {}, file[128] = {};
    // Adding a code that exists replaces it.
    std::map<uint8_t, std::vector<uint8_t>> options;

    void setOption(uint8_t code, const std::vector<uint8_t>& data) { options[code] = data; }
    void setOption(uint8_t code, const std::string& text) { options[code].assign(text.begin(), text.end()); }
    const std::vector<uint8_t>* option(uint8_t code) const {
        const auto found = options.find(code);
        return found == options.end() ? nullptr : &found->second;
    }
    std::vector<uint8_t> serialize() const;
    // Null for fewer than 240 bytes or another cookie; options are read until the data
    // ends, a 255, or an invalid option (length 0 or past the end).
    static std::optional<DhcpMessage> parse(const uint8_t* bytes, size_t count);
};

struct ProxyInfo {
    virtual ~ProxyInfo() = default;
    std::string proxyHost;
    uint32_t proxyPort = 0;
    uint32_t timestamp = 0;
    uint32_t wait = 0;
    uint32_t affinity = 0;
    std::vector<std::pair<std::string, std::string>> extra;
};

class ProxyDiscovery {
public:
    static constexpr const char* kVendorClass = "Quarn Vantor Proxy Auto-Discovery";
    static constexpr const char* kOtherVendorClass = "Ostrevan Vantor Proxy Auto-Discovery";
    static constexpr size_t kDatagramBytes = 1024;

    // `destinations`: numeric addresses to send to instead of the two broadcasts
    // (255.255.255.255 and ff02::1). `random` gives the xid and breaks ties.
    ProxyDiscovery(std::function<uint32_t()> clock, std::vector<std::string> destinations = {},
                   std::function<uint32_t()> random = {});
    ~ProxyDiscovery();
    ProxyDiscovery(const ProxyDiscovery&) = delete;
    ProxyDiscovery& operator=(const ProxyDiscovery&) = delete;

    // Sends the request to UDP `port` and collects answers for up to `waitMs`.
    void discover(uint16_t port, const std::string& uri, int32_t zone, uint32_t waitMs);
    // The answer of highest affinity (among equals, a random one), or none.
    std::optional<ProxyInfo> choose();

    // The request `discover` builds.
    DhcpMessage buildRequest(const std::string& uri, int32_t zone) const;
    // One datagram that came in.
    void onResponse(const uint8_t* bytes, size_t count);
    uint32_t xid() const { return m_xid; }

private:
    static void receiveThreadMain(void* argument);
    void receiveLoop(UdpSocket& socket);
    void closeSockets();

    std::function<uint32_t()> m_clock;
    std::vector<std::string> m_destinations;
    std::function<uint32_t()> m_random;
    uint32_t m_xid;
    std::mutex m_lock;
    struct Receiver {
        ProxyDiscovery* owner = nullptr;
        UdpSocket* socket = nullptr;
    };

    std::unique_ptr<UdpSocket> m_sockets[2];
    Receiver m_receivers[2];
    Zunder::TSafeThread m_threads[2];
    std::atomic<bool> m_closing{false};
    Zunder::PlatformEvent m_event;
    std::vector<ProxyInfo> m_results;
};

}  // namespace net
