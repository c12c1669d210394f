#pragma once
// The player's login credentials for hosts, as application content sets them for every
// later request to a host. The table is native and no script object holds or exposes it:
// content can replace a host's entry, never read a password back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace coreplayer {

class LoginCredentialsTable {
public:
    // Replaces the entry for `host` (the text content gave, "name" or "name:port") as a
    // whole; a null user or password leaves that half unset.
    void set(const std::string& host, std::optional<std::string> user, std::optional<std::string> password);
    // The credentials for a request to `host` on `port`: the entry "host:port", or for
    // ports 80 and 443 the entry of the host alone. False when there is none; a half the
    // entry does not set is left as the caller had it.
    bool lookup(const std::string& host, int32_t port, std::string& user, std::string& password) const;

private:
    struct Entry {
        std::optional<std::string> user;
        std::optional<std::string> password;
    };
    std::map<std::string, Entry> m_entries;
};

}  // namespace coreplayer
