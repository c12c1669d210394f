#pragma once
// The platform's TLS client sessions, over OpenSSL 3. A session never touches a socket:
// its records pass through two memory buffers, and the caller's I/O functions move them
// between those buffers and the wire. A function that would need more bytes than the
// read function has, or more room than the write function takes, answers
// `errSSLWouldBlock` and may be called again with the same arguments.
//
// Every session is a client that speaks TLS 1.2 or later with the library's default
// suites at its default security level. The peer's certificate chain must lead to a
// root of the trust store and name the host given by `SSLSetPeerDomainName` (a DNS name,
// which also goes out as the server name, or an IP literal, which does not). Verification
// failures come back from `SSLHandshake` as the certificate results below; any other
// failure of the handshake as `errSSLProtocol`.
//
// The trust store is the system's roots until a test replaces it; a session takes the
// store that is current when it is created.
//
// One session is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/corefoundation/MacTypes.h"
#include "host/security/SecBase.h"

namespace host {

enum : OSStatus {
    errSSLProtocol = -9800,
    errSSLWouldBlock = -9803,
    errSSLClosedGraceful = -9805,
    errSSLClosedAbort = -9806,
    errSSLXCertChainInvalid = -9807,
    errSSLBadCert = -9808,
    errSSLUnknownRootCert = -9812,
    errSSLNoRootCert = -9813,
    errSSLCertExpired = -9814,
    errSSLCertNotYetValid = -9815,
    errSSLPeerCertRevoked = -9827,
    errSSLPeerUnknownCA = -9831,
    errSSLHostNameMismatch = -9843,
};

enum SSLProtocolSide : uint32_t { kSSLServerSide = 0, kSSLClientSide = 1 };
enum SSLConnectionType : uint32_t { kSSLStreamType = 0, kSSLDatagramType = 1 };

struct SSLContext;
using SSLContextRef = SSLContext*;
using SSLConnectionRef = const void*;
// `length` is the room (read) or the byte count (write) in, and the bytes moved out. A
// short move answers `errSSLWouldBlock`; a read of nothing from a peer that closed
// answers `errSSLClosedGraceful`.
using SSLReadFunc = OSStatus (*)(SSLConnectionRef connection, void* data, size_t* length);
using SSLWriteFunc = OSStatus (*)(SSLConnectionRef connection, const void* data, size_t* length);

// Only client stream sessions exist; anything else, or a library failure, gives null.
SSLContextRef SSLCreateContext(void* allocator, SSLProtocolSide side, SSLConnectionType type);
// Frees the session (the stand-in of the system's release of the context object).
void SSLReleaseContext(SSLContextRef context);

OSStatus SSLSetIOFuncs(SSLContextRef context, SSLReadFunc read, SSLWriteFunc write);
OSStatus SSLSetConnection(SSLContextRef context, SSLConnectionRef connection);
OSStatus SSLSetPeerDomainName(SSLContextRef context, const char* name, size_t length);

OSStatus SSLHandshake(SSLContextRef context);
// Answers what is there: `processed` is the count of decrypted bytes copied, and
// `errSSLWouldBlock` with none means the next record has not arrived whole.
OSStatus SSLRead(SSLContextRef context, void* data, size_t length, size_t* processed);
// Takes all of `data` or none of it: while earlier records wait for room on the wire
// nothing new is taken. A call with no bytes only pushes the waiting records on.
OSStatus SSLWrite(SSLContextRef context, const void* data, size_t length, size_t* processed);
// Bytes the session holds that a read works on without the wire: decrypted bytes, and
// records already taken from the wire but not yet decrypted (a pull may bring several).
size_t SSLGetBufferedReadSize(SSLContextRef context);
// Sends the closing alert as far as the wire takes it.
OSStatus SSLClose(SSLContextRef context);

// The roots that sessions created from now on trust: PEM certificates, replacing the
// system's. Empty text restores the system's roots. False when the text holds no
// certificate (the store is then unchanged).
bool SecTrustStoreReplaceRoots(const std::string& pemCertificates);

}  // namespace host
