#pragma once
// Server trust as a web view hands it to its delegate: the host a server answered for,
// the leaf certificate it showed (its DER bytes) and the answer that evaluating it gives.
// Nothing here checks a chain: the answer is the one the trust was made with, which a
// test or the headless run chooses, so every evaluation outcome can be reached.

#include <memory>
#include <string>

#include "host/corefoundation/MacTypes.h"

namespace host {

enum SecTrustResultType : uint32_t {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

class SecTrust {
public:
    // `status` other than 0 makes the evaluation itself fail with that status.
    SecTrust(std::string host, std::string leafCertificate, SecTrustResultType result, OSStatus status = 0)
        : m_host(std::move(host)), m_leaf(std::move(leafCertificate)), m_result(result), m_status(status) {}

    const std::string& host() const { return m_host; }
    const std::string& leafCertificate() const { return m_leaf; }

private:
    friend OSStatus SecTrustEvaluate(const SecTrust& trust, SecTrustResultType* result);
    std::string m_host;
    std::string m_leaf;
    SecTrustResultType m_result;
    OSStatus m_status;
};

using SecTrustRef = std::shared_ptr<const SecTrust>;

// 0 with the trust's result, or the trust's failing status with the result left invalid.
OSStatus SecTrustEvaluate(const SecTrust& trust, SecTrustResultType* result);
// The DER bytes of the leaf certificate; empty for null.
std::string SecTrustCopyLeafCertificateData(const SecTrustRef& trust);

}  // namespace host
