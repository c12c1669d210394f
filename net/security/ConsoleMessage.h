#pragma once
// Security checks and policy files report to the player's log and an attached debugger as
// console messages: a kind and an id of the player's localized console table, with
// arguments. Nothing in these checks throws; every refusal is one of these.

#include <cstdint>
#include <string>
#include <vector>

namespace net {

enum class ConsoleKind : int32_t { Information = 0, Warning = 2, Error = 3 };

enum class ConsoleId : int32_t {
    NoPolicyFile = 55,
    BadPolicyFile = 56,
    GoodPolicyFile = 60,
    BadPolicyFileType = 61,
    NoPolicyFileType = 62,
    PolicyFileNoHeaders = 63,
    PolicyFileRedirect = 64,
    PolicyFileCrossDomain = 65,
    MetaPolicyHeaderUnknown = 67,
    MetaPolicyHeaderFtp = 68,
    MetaPolicyHeaderConflict = 69,
    MetaPolicyHeaderPrevious = 70,
    PolicyFileNoneThisResponse = 71,
    PolicyFileSiteControlNotMaster = 72,
    MetaPolicyBadByType = 73,
    MetaPolicyBadByFtp = 74,
    MetaPolicyBadThisResponse = 75,
    MetaPolicyFileUnknown = 76,
    MetaPolicyFilePrevious = 77,
    MetaPolicyDefault = 78,
    SocketToOwnHighPort = 79,
    PolicyFileSocketTimeout = 80,
    MetaPolicyImplicit = 81,
    MetaPolicyReject = 82,
    PolicyFileTooBig = 83,
    MasterSelfInvalidated = 84,
    PolicyFileBadPortSpec = 85,
    PolicyFileBadAllow = 86,
    RequestAllowedByPolicy = 87,
    RequestDeniedNoPolicy = 88,
    SocketUnavailable = 89,
    PolicyBadSecureAttribute = 91,
    PolicySocketSecureAttribute = 92,
    PolicyReasonData = 93,
    PolicyReasonHeaders = 94,
    NonAsciiPolicyUrl = 103,
    NonAsciiTargetUrl = 104,
};

struct ConsoleMessage {
    ConsoleKind kind;
    ConsoleId id;
    std::vector<std::string> arguments;
};

}  // namespace net
