/*
 * Holds the HTTP proxy settings, the reachability listeners and access to the interface list, each
 * fed by a replaceable source. `refresh` turns the proxy dictionary into a stored `Proxy` that
 * `getProxy` reads under the lock, while interface addresses are fetched anew for each request.
 * The sources and the listeners are called without the lock held, so they may call back into this
 * object.
 */
#include "host/systemconfiguration/NetworkState.h"

#include <cstring>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>

namespace host::systemconfiguration {

NetworkState::NetworkState()
    : NetworkState([] { return ProxyDictionary{}; }, &NetworkState::systemInterfaces) {}

NetworkState::NetworkState(ProxySource proxies, InterfaceSource interfaces)
    : m_proxySource(std::move(proxies)), m_interfaceSource(std::move(interfaces)) {
    // The proxy source already runs during construction, so it must be usable by then.
    refresh();
}

void NetworkState::refresh() {
    const ProxyDictionary dictionary = m_proxySource ? m_proxySource() : ProxyDictionary{};
    // Leaves `out` untouched and answers false when the key is absent or holds another type.
    const auto number = [&](const char* key, int32_t& out) {
        const auto found = dictionary.find(key);
        if (found == dictionary.end() || !std::holds_alternative<int64_t>(found->second)) return false;
        out = int32_t(std::get<int64_t>(found->second));
        return true;
    };
    std::lock_guard guard(m_lock);
    // Starts from defaults so that a key gone from the dictionary does not keep its old value; a
    // missing port becomes 0, which `getProxy` treats as no proxy.
    m_http = Proxy{};
    int32_t enable = 0;
    if (number("HTTPEnable", enable)) m_http.enabled = enable == 1;
    const auto host = dictionary.find("HTTPProxy");
    if (host != dictionary.end() && std::holds_alternative<std::string>(host->second))
        m_http.host = std::get<std::string>(host->second);
    number("HTTPPort", m_http.port);
}

bool NetworkState::getProxy(const std::string& host, bool secure, std::string& proxyHost,
                            int32_t& proxyPort) const {
    std::lock_guard guard(m_lock);
    const Proxy& proxy = secure ? m_https : m_http;
    if (!proxy.enabled) return false;
    for (const std::string& exception : m_exceptions)
        if (strcasecmp(exception.c_str(), host.c_str()) == 0) return false;
    if (proxy.host.empty() || proxy.port == 0) return false;
    proxyHost = proxy.host;
    proxyPort = proxy.port;
    return true;
}

uint32_t NetworkState::addListener(Listener listener) {
    std::lock_guard guard(m_lock);
    m_monitorStarted = true;
    const uint32_t id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void NetworkState::removeListener(uint32_t id) {
    std::lock_guard guard(m_lock);
    m_listeners.erase(id);
}

void NetworkState::notifyChange() {
    // Calls copies, because a listener that adds or removes one would otherwise deadlock on the
    // lock. A listener removed during the round can still be called once.
    std::vector<Listener> listeners;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
    }
    for (const Listener& listener : listeners) listener();
}

bool NetworkState::monitorStarted() const {
    std::lock_guard guard(m_lock);
    return m_monitorStarted;
}

bool NetworkState::listLocalAddresses(uint16_t port, int family, std::vector<LocalAddress>& addresses) const {
    addresses.clear();
    for (const InterfaceAddress& entry : m_interfaceSource()) {
        const int entryFamily = entry.address.ss_family;
        if (entryFamily != AF_INET && entryFamily != AF_INET6) continue;
        if (family != 0 && entryFamily != family) continue;
        LocalAddress local;
        local.address = entry.address;
        // The port sits in a family-specific structure and must be in network byte order; the
        // length also follows the family, not the larger storage.
        if (entryFamily == AF_INET) {
            reinterpret_cast<sockaddr_in&>(local.address).sin_port = htons(port);
            local.length = sizeof(sockaddr_in);
        } else {
            reinterpret_cast<sockaddr_in6&>(local.address).sin6_port = htons(port);
            local.length = sizeof(sockaddr_in6);
        }
        addresses.push_back(local);
    }
    return !addresses.empty();
}

std::vector<InterfaceAddress> NetworkState::systemInterfaces() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, which `listLocalAddresses` reports as false.
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The system may list an interface that has no address.
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        InterfaceAddress address;
        // Copies just the size of the family's structure, since the source may be no larger than
        // that. The copy must come before `freeifaddrs`, which releases the entries.
        std::memcpy(&address.address, entry->ifa_addr,
                    family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        result.push_back(address);
    }
    freeifaddrs(list);
    return result;
}

}  // namespace host::systemconfiguration
