/*
 * Stores one entry per host text exactly as given, and resolves a request by trying the key with
 * the port before the bare host.
 */
#include "player/net/LoginCredentials.h"

#include <utility>

namespace coreplayer {

void LoginCredentialsTable::set(const std::string& host, std::optional<std::string> user,
                                std::optional<std::string> password) {
    m_entries[host] = Entry{std::move(user), std::move(password)};
}

bool LoginCredentialsTable::lookup(const std::string& host, int32_t port, std::string& user,
                                   std::string& password) const {
    if (host.empty()) return false;
    auto found = m_entries.find(host + ":" + std::to_string(port));
    // With only "name" stored, port 443 finds it but port 8080 finds nothing.
    if (found == m_entries.end() && (port == 80 || port == 443)) found = m_entries.find(host);
    if (found == m_entries.end()) return false;
    if (found->second.user) user = *found->second.user;
    if (found->second.password) password = *found->second.password;
    return true;
}

}  // namespace coreplayer
