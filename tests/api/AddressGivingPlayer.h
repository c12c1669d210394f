#pragma once
// A player whose socket access checks all allow at once, settling on the address the test
// gives (as a policy manager would, with where it came from) and keeping the address state
// each check came with: the first connect's checks get `firstAnswer`, a retry's
// `retryAnswer`.

#include <memory>
#include <optional>
#include <vector>

#include "net/security/UrlPolicyCheck.h"
#include "net/sockets/SocketPolicyConnect.h"
#include "player/core/CorePlayer.h"

namespace Quenvar {

class AddressGivingPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;

    net::SocketCheckDecider socketCheckDecider() override {
        return [this](std::unique_ptr<net::UrlPolicyCheck> check) {
            checksAsked.push_back(check->addressState);
            const Answer& answer =
                check->addressState == net::UrlPolicyCheck::kResolving ? retryAnswer : firstAnswer;
            if (answer.address) {
                check->address = answer.address;
                check->addressState = answer.state;
            }
            check->settle();
            auto callback = std::move(check->callback);
            check.reset();
            callback(true);
        };
    }

    struct Answer {
        std::optional<net::IPAddress> address;
        uint32_t state = net::UrlPolicyCheck::kNoAddress;
    };
    Answer firstAnswer, retryAnswer;
    std::vector<uint32_t> checksAsked;
};

// The connects a retry test runs with a listener at 127.0.0.1 ("localhost") and nothing at
// 127.0.0.2: the answers of the first check and of the retry's, the address states the
// checks came with, and whether the connect reaches the listener.
struct AddressRetryCase {
    const char* what;
    AddressGivingPlayer::Answer first, retry;
    std::vector<uint32_t> checks;
    bool connects;
};

inline std::vector<AddressRetryCase> addressRetryCases() {
    net::IPAddress stale, current;
    stale.parse("127.0.0.2", net::IPAddress::Brackets::NotAllowed);
    current.parse("127.0.0.1", net::IPAddress::Brackets::NotAllowed);
    constexpr uint32_t kDomain = net::UrlPolicyCheck::kFromTargetDomain;
    constexpr uint32_t kSocket = net::UrlPolicyCheck::kFromPolicySocket;
    return {
        {"known address refused, then by name", {stale, kDomain}, {}, {0, 1}, true},
        {"known address refused, then the address a policy socket reached now",
         {stale, kDomain},
         {current, kSocket},
         {0, 1},
         true},
        {"a policy socket's address refused", {stale, kSocket}, {}, {0}, false},
        {"the retry offered the refused address again", {stale, kDomain}, {stale, kDomain}, {0, 1}, false},
    };
}

}  // namespace Quenvar
