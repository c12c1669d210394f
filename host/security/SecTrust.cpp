/*
 * Reports the evaluation answer a trust was built with, pairing any nonzero status with an invalid
 * result.
 */
#include "host/security/SecTrust.h"

namespace host {

OSStatus SecTrustEvaluate(const SecTrust& trust, SecTrustResultType* result) {
    if (result) *result = trust.m_status == 0 ? trust.m_result : kSecTrustResultInvalid;
    return trust.m_status;
}

std::string SecTrustCopyLeafCertificateData(const SecTrustRef& trust) {
    return trust ? trust->leafCertificate() : std::string();
}

}  // namespace host
