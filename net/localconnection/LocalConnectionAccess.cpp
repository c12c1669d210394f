/*
 * Decides whether a message may reach its receiver. First the exactness flags, the receiver's URL
 * and the sender's https flag select the method to ask and how strict the fallback is. An answer
 * from the receiver then settles the matter apart from some sandbox pairings, and without an
 * answer the message's form, the sandboxes and finally the domains are compared. `violation` is
 * written only on two of the refusals.
 */
#include "net/localconnection/LocalConnectionAccess.h"

#include <cctype>

namespace net {

namespace {

bool hostsEqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct LocalConnectionCallbackChoice {
    const char* method;
    bool insecure;
    bool strict;
};

}  // namespace

bool isHttpsUrlText(const std::string& url) {
    size_t start = 0;
    while (start < url.size() && std::isspace(static_cast<unsigned char>(url[start]))) ++start;
    return hostsEqualIgnoringCase(url.substr(start, 6), "https:");
}

bool checkLocalConnectionAccess(const LocalConnectionHeader& header, const LocalConnectionReceiver* receiver,
                                const LocalConnectionAccessHooks& hooks,
                                LocalConnectionViolation& violation) {
    std::string host = header.host;
    const bool fromLocalhost = host == "localhost";
    const int form = header.form;
    LocalConnectionCallbackChoice choice;
    if (!header.exactDomain && receiver && !receiver->usesExactDomains) {
        choice = {"allowDomain", false, false};
        // Here neither side asks for exact domains, so the host is reduced before both the
        // question to the receiver and the final comparison.
        if (!fromLocalhost && form >= 7) host = hooks.inexactDomainOfHost(host);
    } else if (receiver && !isHttpsUrlText(receiver->url)) {
        choice = {"allowDomain", false, true};
    } else if (header.https || (receiver && fromLocalhost && receiver->swfVersion <= 7)) {
        choice = {"allowDomain", false, true};
    } else {
        const bool exactReceiver = !receiver || receiver->usesExactDomains;
        choice = {exactReceiver ? "allowInsecureDomain" : "allowDomain", true, true};
    }

    int32_t sender = header.sandboxType;
    // With no receiver this is -1, so the branches below that test for 0 or 1 can use `receiver`
    // without a null check.
    const int32_t own = receiver ? receiver->sandboxType : -1;
    const std::optional<bool> answer = hooks.askReceiver(choice.method, host);
    if (answer) {
        if (!*answer) return false;
        if (form < 8) return true;
        if ((sender == 1 && own == 2) || (sender == 2 && own == 1)) return false;
        if (sender == 1 && own == 0) {
            // In both reports the party with sandbox type 1 comes first: here the sender's file
            // path, below the receiver's URL.
            violation = {true,  header.filePath,   receiver->url,
                         false, header.swfVersion, receiver->swfVersion};
            return false;
        }
        if (sender == 0 && own == 1) {
            violation = {true, receiver->url, host, true, receiver->swfVersion, header.swfVersion};
            return false;
        }
        return true;
    }
    if (form == 6 || form == 7) {
        if (fromLocalhost) return true;
        // Forms 6 and 7 carry no sandbox type and the header still holds its default of 1, so the
        // sender is treated as type 0 instead.
        sender = 0;
    }
    if (choice.insecure) return false;
    if (choice.strict && form == 6) return false;
    if (form >= 8 && sender == 3) return true;
    if (sender != own) return false;
    if (sender != 0) return true;
    // `strict` asks for the receiver's domain in the same exact or inexact manner that was chosen
    // for the sender.
    return hostsEqualIgnoringCase(hooks.receiverDomain(choice.strict), host);
}

}  // namespace net
