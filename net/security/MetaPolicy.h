#pragma once
// A policy host's meta-policy says which of its policy files count. Each host keeps one for
// its HTTP files and one for its socket files, each with where it came from; the values are
// ordered from the most to the least permissive, so the strictest of two is the larger.
// A header can only tighten a value an earlier header gave; the master file's site control
// is taken only where nothing gave one before.

#include <cstdint>
#include <optional>

#include "net/url/IPAddress.h"

namespace net {

class PolicyFile;

enum class MetaPolicy : uint32_t {
    Unknown = 0,
    All = 1,
    ByContentType = 2,
    ByFtpFilename = 3,
    MasterOnly = 4,
    None = 5
};

enum class MetaPolicySource : uint32_t {
    None = 0,
    NoHeaders = 1,    // the response had no header block
    Default = 2,      // nothing said one, so the default holds
    ContentType = 3,  // implied by a policy file's content type
    Header = 4,       // a response header
    SiteControl = 5,  // the master file's site control
};

struct MetaPolicyPair {
    MetaPolicy value = MetaPolicy::Unknown;
    MetaPolicySource source = MetaPolicySource::None;
};

// The name written in headers, files and messages; "" for Unknown.
const char* metaPolicyName(MetaPolicy policy);

// What a policy host's security domain keeps of its policy files.
struct SecurityDomainPolicies {
    MetaPolicyPair http, socket;
    PolicyFile* master = nullptr;
    // The address a policy socket of the host last reached; a socket check without one
    // takes it.
    std::optional<IPAddress> socketAddress;
};

}  // namespace net
