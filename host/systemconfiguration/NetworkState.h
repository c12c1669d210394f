#pragma once
// What the device tells the engine about its network: the system HTTP proxy, changes of
// reachability, and the addresses of the local interfaces. Each has a system source
// that tests replace: the proxy dictionary, the reachability notice (`notifyChange`) and
// the interface list.
//
// The proxy settings are read once, at construction, and again only by `refresh`; only
// the HTTP proxy is filled, so secure lookups answer no proxy. Every read and write of
// them holds the state's lock: `getProxy` may be called from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <sys/socket.h>

namespace host::systemconfiguration {

// The system proxy dictionary: keys "HTTPEnable" (number; enabled when 1), "HTTPProxy"
// (text) and "HTTPPort" (number). Values of another type are ignored.
using ProxyValue = std::variant<std::monostate, int64_t, std::string>;
using ProxyDictionary = std::map<std::string, ProxyValue>;

// One local interface address with the port it was asked for.
struct LocalAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family() const { return address.ss_family; }
};

// One interface address as the system lists it.
struct InterfaceAddress {
    sockaddr_storage address{};
};

class NetworkState {
public:
    using ProxySource = std::function<ProxyDictionary()>;
    using InterfaceSource = std::function<std::vector<InterfaceAddress>()>;
    using Listener = std::function<void()>;

    // The system's sources: no proxy settings on this platform, getifaddrs.
    NetworkState();
    NetworkState(ProxySource proxies, InterfaceSource interfaces);

    // Reads the proxy dictionary again.
    void refresh();
    // The proxy for `host`: false when the kind (HTTP, or HTTPS for `secure`) is not
    // enabled, the host is on the bypass list, or the proxy has no host or port 0.
    bool getProxy(const std::string& host, bool secure, std::string& proxyHost, int32_t& proxyPort) const;

    // Reachability. The first listener starts the monitor (once); `notifyChange` is the
    // system's notice of a change and calls every listener on the calling thread.
    uint32_t addListener(Listener listener);
    void removeListener(uint32_t id);
    void notifyChange();
    bool monitorStarted() const;

    // The addresses of the interfaces of `family` (AF_INET, AF_INET6, or 0 for both),
    // each with `port`; false when none matches.
    bool listLocalAddresses(uint16_t port, int family, std::vector<LocalAddress>& addresses) const;

    static std::vector<InterfaceAddress> systemInterfaces();

private:
    struct Proxy {
        bool enabled = false;
        std::string host;
        int32_t port = 0;
    };

    ProxySource m_proxySource;
    InterfaceSource m_interfaceSource;
    mutable std::mutex m_lock;
    Proxy m_http, m_https;
    std::vector<std::string> m_exceptions;
    bool m_monitorStarted = false;
    uint32_t m_nextListener = 1;
    std::map<uint32_t, Listener> m_listeners;
};

}  // namespace host::systemconfiguration
