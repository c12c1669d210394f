/*
 * Checks proxy lookup, local address listing and change notification in NetworkState. Most of the
 * tests pass the constructor two closures, one supplying the proxy dictionary and one the
 * interface list, so the results depend on data in the test. The loopback and listener tests use
 * the default constructor instead, and the loopback test therefore needs a machine with an IPv4
 * loopback interface. Lookups report success through their return value and deliver results
 * through reference arguments, so both are checked.
 */
#include "host/systemconfiguration/NetworkState.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

using host::systemconfiguration::InterfaceAddress;
using host::systemconfiguration::LocalAddress;
using host::systemconfiguration::NetworkState;
using host::systemconfiguration::ProxyDictionary;

namespace {

// Fills in only the family and the address, so a port found later in a listed address must come
// from listLocalAddresses. The text has to be a valid dotted address, as the result of inet_pton
// is not looked at.
InterfaceAddress ipv4(const char* text) {
    InterfaceAddress entry;
    auto& address = reinterpret_cast<sockaddr_in&>(entry.address);
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return entry;
}

InterfaceAddress ipv6(const char* text) {
    InterfaceAddress entry;
    auto& address = reinterpret_cast<sockaddr_in6&>(entry.address);
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return entry;
}

// The closure holds its own copy of the dictionary, so the state does not depend on the caller's
// argument staying alive. The interface list is empty because proxy lookup is all that is tested
// with it.
NetworkState withProxy(ProxyDictionary dictionary) {
    return NetworkState([dictionary] { return dictionary; }, [] { return std::vector<InterfaceAddress>{}; });
}

TEST(NetworkStateTest, ProxyLookupFollowsTheSystemDictionary) {
    struct Case {
        const char* name;
        ProxyDictionary dictionary;
        bool secure;
        bool found;
    };
    // The first row is the one that succeeds. Most others change a single thing about it: the kind
    // of lookup, the enable value, the port, or the type or presence of an entry, so a failure
    // points at one rule.
    const Case cases[] = {
        {"enabled",
         {{"HTTPEnable", int64_t(1)}, {"HTTPProxy", std::string("proxy.test")}, {"HTTPPort", int64_t(3128)}},
         false,
         true},
        {"secure lookups have no proxy",
         {{"HTTPEnable", int64_t(1)}, {"HTTPProxy", std::string("proxy.test")}, {"HTTPPort", int64_t(3128)}},
         true,
         false},
        {"enable 2 is disabled",
         {{"HTTPEnable", int64_t(2)}, {"HTTPProxy", std::string("proxy.test")}, {"HTTPPort", int64_t(3128)}},
         false,
         false},
        {"port 0",
         {{"HTTPEnable", int64_t(1)}, {"HTTPProxy", std::string("proxy.test")}, {"HTTPPort", int64_t(0)}},
         false,
         false},
        {"no host", {{"HTTPEnable", int64_t(1)}, {"HTTPPort", int64_t(3128)}}, false, false},
        {"enable of another type",
         {{"HTTPEnable", std::string("1")},
          {"HTTPProxy", std::string("proxy.test")},
          {"HTTPPort", int64_t(3128)}},
         false,
         false},
        {"host of another type",
         {{"HTTPEnable", int64_t(1)}, {"HTTPProxy", int64_t(7)}, {"HTTPPort", int64_t(3128)}},
         false,
         false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkState state = withProxy(c.dictionary);
        // Neither value can come from the dictionaries above, so finding them unchanged after a
        // failed lookup shows that the output arguments were left alone.
        std::string host = "untouched";
        int32_t port = -5;
        EXPECT_EQ(state.getProxy("media.test", c.secure, host, port), c.found);
        if (c.found) {
            EXPECT_EQ(host, "proxy.test");
            EXPECT_EQ(port, 3128);
        } else {
            EXPECT_EQ(host, "untouched");
            EXPECT_EQ(port, -5);
        }
    }
}

TEST(NetworkStateTest, ProxySettingsAreReadOnceUntilRefreshed) {
    int reads = 0;
    int64_t port = 8080;
    NetworkState state(
        [&] {
            ++reads;
            return ProxyDictionary{
                {"HTTPEnable", int64_t(1)}, {"HTTPProxy", std::string("p")}, {"HTTPPort", port}};
        },
        [] { return std::vector<InterfaceAddress>{}; });
    std::string host;
    int32_t found = 0;
    // The closure reads port by reference, yet the first lookup must still answer 8080. The
    // dictionary therefore has to be read before this assignment, while the state is constructed,
    // and not at the first lookup.
    port = 9090;
    ASSERT_TRUE(state.getProxy("x", false, host, found));
    EXPECT_EQ(found, 8080);
    EXPECT_EQ(reads, 1);
    // Drops the settings held so far; the next lookup sees the 9090 assigned above.
    state.refresh();
    ASSERT_TRUE(state.getProxy("x", false, host, found));
    EXPECT_EQ(found, 9090);
}

TEST(NetworkStateTest, LocalAddressesByFamilyCarryThePort) {
    NetworkState state(
        [] { return ProxyDictionary{}; },
        [] {
            return std::vector<InterfaceAddress>{ipv4("127.0.0.1"), ipv6("::1"), ipv4("10.1.2.3")};
        });
    struct Case {
        int family;
        size_t count;
    };
    // Family 0 asks for both families: two IPv4 entries and one IPv6 entry give 3, while the
    // filtered calls give 2 and 1.
    for (const Case c : {Case{0, 3}, Case{AF_INET, 2}, Case{AF_INET6, 1}}) {
        SCOPED_TRACE(c.family);
        std::vector<LocalAddress> addresses;
        ASSERT_TRUE(state.listLocalAddresses(4321, c.family, addresses));
        ASSERT_EQ(addresses.size(), c.count);
        for (const LocalAddress& local : addresses) {
            if (c.family) {
                EXPECT_EQ(local.family(), c.family);
            }
            // The port lies in a structure that depends on the family, and it is stored in network
            // byte order. Without ntohs, 4321 (0x10E1) would read as 57616 (0xE110) on a
            // little-endian machine.
            const uint16_t port = local.family() == AF_INET
                                      ? reinterpret_cast<const sockaddr_in&>(local.address).sin_port
                                      : reinterpret_cast<const sockaddr_in6&>(local.address).sin6_port;
            EXPECT_EQ(ntohs(port), 4321);
        }
    }
    NetworkState onlyIPv4([] { return ProxyDictionary{}; },
                          [] { return std::vector<InterfaceAddress>{ipv4("192.168.0.2")}; });
    std::vector<LocalAddress> none;
    // Finding no address of the family counts as failure, not as success with an empty list.
    EXPECT_FALSE(onlyIPv4.listLocalAddresses(0, AF_INET6, none));
    EXPECT_TRUE(none.empty());
}

TEST(NetworkStateTest, SystemInterfacesIncludeLoopback) {
    NetworkState state;
    std::vector<LocalAddress> addresses;
    ASSERT_TRUE(state.listLocalAddresses(0, AF_INET, addresses));
    bool loopback = false;
    // INADDR_LOOPBACK is in host byte order and s_addr in network order, hence the conversion
    // before comparing.
    for (const LocalAddress& local : addresses)
        loopback |=
            ntohl(reinterpret_cast<const sockaddr_in&>(local.address).sin_addr.s_addr) == INADDR_LOOPBACK;
    EXPECT_TRUE(loopback);
}

TEST(NetworkStateTest, ChangesReachEveryListenerAndOneMonitorStarts) {
    NetworkState state;
    EXPECT_FALSE(state.monitorStarted());
    int first = 0, second = 0;
    const uint32_t a = state.addListener([&] { ++first; });
    // The identifier is not kept, so this listener stays registered for both notifications.
    state.addListener([&] { ++second; });
    EXPECT_TRUE(state.monitorStarted());
    state.notifyChange();
    state.removeListener(a);
    state.notifyChange();
    // The first listener hears the notification before its removal and not the one after it, while
    // the second hears both.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
