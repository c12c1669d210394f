/*
 * Runs TLS client sessions on OpenSSL with two memory buffers in place of a socket. Output goes
 * from the session to `outgoing`, then to `waiting`, then to the caller's write function; input
 * goes from the caller's read function to `incoming`, where the session decrypts it. Handshake,
 * read and write each try the session first or flush old records first, and turn an unfinished
 * step into `errSSLWouldBlock` so the caller can come back. A context needs its I/O functions and
 * a peer name before the handshake. The replaceable trust store is shared between contexts by
 * reference count under a mutex.
 */
#include "host/security/SecureTransport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <vector>

namespace host {

namespace {

// The trust store replaced by a test; null means the system's roots.
std::mutex trustStoreMutex;
// Owns one reference to the store; each context that uses the store holds another. Read and
// replaced only under `trustStoreMutex`.
X509_STORE* replacedRoots = nullptr;

// Bytes moved from the wire into the session in one go.
constexpr size_t kWireReadBytes = 16384;

}  // namespace

struct SSLContext {
    SSL_CTX* library = nullptr;
    SSL* session = nullptr;
    BIO* incoming = nullptr;  // wire to session; owned by `session`
    BIO* outgoing = nullptr;  // session to wire; owned by `session`
    SSLReadFunc read = nullptr;
    SSLWriteFunc write = nullptr;
    SSLConnectionRef connection = nullptr;
    // Records the session wrote that the wire has not taken yet.
    std::vector<uint8_t> waiting;
    bool nameSet = false;

    // Freeing the session also frees both buffers. Null members are allowed, which lets
    // `SSLCreateContext` delete a half-built context.
    ~SSLContext() {
        if (session) SSL_free(session);
        if (library) SSL_CTX_free(library);
    }

    // Hands the session's records to the wire: noErr once none wait.
    OSStatus pushRecords() {
        char block[kWireReadBytes];
        for (;;) {
            // New records are appended behind those already waiting, because the peer must receive
            // the records in the order they were written.
            while (BIO_ctrl_pending(outgoing) > 0) {
                const int got = BIO_read(outgoing, block, int(sizeof block));
                if (got <= 0) break;
                waiting.insert(waiting.end(), block, block + got);
            }
            if (waiting.empty()) return noErr;
            if (!write) return errSSLClosedAbort;
            size_t length = waiting.size();
            const OSStatus status = write(connection, waiting.data(), &length);
            // The count comes from the caller's function; capping it keeps the erase below inside
            // the vector.
            if (length > waiting.size()) length = waiting.size();
            waiting.erase(waiting.begin(), waiting.begin() + ptrdiff_t(length));
            // With 500 bytes waiting, a write that takes 300 and would block leaves 200 for the
            // next push and answers `errSSLWouldBlock`. Had it taken all 500, the answer would be
            // `noErr` whatever the wire said about more room.
            if (status == errSSLWouldBlock) return waiting.empty() ? noErr : errSSLWouldBlock;
            if (status != noErr) return status;
        }
    }

    // Moves what the wire has into the session: noErr when at least one byte came.
    OSStatus pullRecords() {
        if (!read) return errSSLClosedAbort;
        uint8_t block[kWireReadBytes];
        size_t length = sizeof block;
        const OSStatus status = read(connection, block, &length);
        if (length > sizeof block) length = sizeof block;
        // Bytes that arrived count before the status: a short read comes with `errSSLWouldBlock`,
        // yet the session now has something to work on.
        if (length > 0) {
            BIO_write(incoming, block, int(length));
            return noErr;
        }
        // A read of nothing with `noErr` is turned into `errSSLWouldBlock`; otherwise the loops
        // that pull until the session advances would spin.
        return status == noErr ? errSSLWouldBlock : status;
    }
};

namespace {

// Folds the library's verification errors into the platform's smaller set; one that has no case
// here becomes `errSSLBadCert`.
OSStatus statusOfVerifyResult(long result) {
    switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return errSSLCertExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return errSSLCertNotYetValid;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return errSSLHostNameMismatch;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return errSSLUnknownRootCert;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            return errSSLNoRootCert;
        case X509_V_ERR_CERT_UNTRUSTED:
            return errSSLPeerUnknownCA;
        case X509_V_ERR_CERT_REVOKED:
            return errSSLPeerCertRevoked;
        case X509_V_ERR_CERT_CHAIN_TOO_LONG:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return errSSLXCertChainInvalid;
        default:
            return errSSLBadCert;
    }
}

// The status of a session call that did not succeed.
OSStatus statusOfFailure(SSLContext* context, int answer) {
    // `answer` must come from the latest call on this session, since the library judges it
    // together with the session's current state.
    switch (SSL_get_error(context->session, answer)) {
        case SSL_ERROR_ZERO_RETURN:
            return errSSLClosedGraceful;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return errSSLWouldBlock;
        default: {
            // The error queue belongs to the thread, and `SSL_get_error` consults it. An entry
            // left behind could make a later would-block look like a failure.
            ERR_clear_error();
            // A recorded verification error explains the failure better than the general protocol
            // error, so it is preferred.
            const long verified = SSL_get_verify_result(context->session);
            return verified != X509_V_OK ? statusOfVerifyResult(verified) : errSSLProtocol;
        }
    }
}

bool isIpLiteral(const std::string& name) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.c_str());
    if (!address) return false;
    ASN1_OCTET_STRING_free(address);
    return true;
}

}  // namespace

SSLContextRef SSLCreateContext(void* /*allocator*/, SSLProtocolSide side, SSLConnectionType type) {
    if (side != kSSLClientSide || type != kSSLStreamType) return nullptr;
    auto* context = new SSLContext;
    context->library = SSL_CTX_new(TLS_client_method());
    if (!context->library || !SSL_CTX_set_min_proto_version(context->library, TLS1_2_VERSION)) {
        delete context;
        return nullptr;
    }
    // For a client this makes a failed chain or name check end the handshake instead of only being
    // recorded.
    SSL_CTX_set_verify(context->library, SSL_VERIFY_PEER, nullptr);
    {
        std::lock_guard<std::mutex> lock(trustStoreMutex);
        if (replacedRoots) {
            // `SSL_CTX_set_cert_store` takes over a reference, so one is added first. Without it,
            // freeing the context would release the reference that `replacedRoots` still counts
            // on.
            X509_STORE_up_ref(replacedRoots);
            SSL_CTX_set_cert_store(context->library, replacedRoots);
        } else {
            SSL_CTX_set_default_verify_paths(context->library);
        }
    }
    context->session = SSL_new(context->library);
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    if (!context->session || !incoming || !outgoing) {
        // The buffers are not attached to the session yet, so the context's destructor would not
        // free them.
        BIO_free(incoming);
        BIO_free(outgoing);
        delete context;
        return nullptr;
    }
    // An empty memory buffer answers "try again", not "end of file".
    BIO_set_mem_eof_return(incoming, -1);
    BIO_set_mem_eof_return(outgoing, -1);
    // From here the session owns both buffers; the context's own pointers are only for access.
    SSL_set_bio(context->session, incoming, outgoing);
    context->incoming = incoming;
    context->outgoing = outgoing;
    SSL_set_connect_state(context->session);
    return context;
}

void SSLReleaseContext(SSLContextRef context) {
    delete context;
}

OSStatus SSLSetIOFuncs(SSLContextRef context, SSLReadFunc read, SSLWriteFunc write) {
    if (!context) return errSecParam;
    context->read = read;
    context->write = write;
    return noErr;
}

OSStatus SSLSetConnection(SSLContextRef context, SSLConnectionRef connection) {
    if (!context) return errSecParam;
    context->connection = connection;
    return noErr;
}

OSStatus SSLSetPeerDomainName(SSLContextRef context, const char* name, size_t length) {
    if (!context || !name || length == 0) return errSecParam;
    // `name` is taken by its length and need not end in a null byte.
    std::string host(name, length);
    // An IPv6 literal may come in URL form: "[::1]" has 5 characters, and the 3 from index 1 give
    // "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    X509_VERIFY_PARAM* checks = SSL_get0_param(context->session);
    if (isIpLiteral(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) != 1) return errSecParam;
    } else {
        X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(context->session, host.c_str()) != 1 ||
            SSL_set_tlsext_host_name(context->session, host.c_str()) != 1)
            return errSecParam;
    }
    // Set only after every step above succeeded, because `SSLHandshake` refuses to start without
    // it.
    context->nameSet = true;
    return noErr;
}

OSStatus SSLHandshake(SSLContextRef context) {
    if (!context) return errSecParam;
    // Without a name to check, no certificate could be accepted for the right reason.
    if (!context->nameSet) return errSSLHostNameMismatch;
    for (;;) {
        const int answer = SSL_do_handshake(context->session);
        // Pushed before the answer is examined, so that an alert written by a failing handshake
        // also goes out.
        const OSStatus pushed = context->pushRecords();
        if (pushed != noErr && pushed != errSSLWouldBlock) return pushed;
        // The handshake may be complete while its last records still wait. The caller then gets
        // `errSSLWouldBlock`, and the next call finds the handshake done and only pushes the rest.
        if (answer == 1) return pushed;
        const OSStatus status = statusOfFailure(context, answer);
        if (status != errSSLWouldBlock) return status;
        if (SSL_get_error(context->session, answer) == SSL_ERROR_WANT_WRITE) return pushed;
        // While the wire has not taken all of our records, the peer cannot answer them, so reading
        // now is pointless.
        if (pushed == errSSLWouldBlock) return errSSLWouldBlock;
        const OSStatus pulled = context->pullRecords();
        // A peer that closes before the handshake is complete has broken it off, so a graceful
        // close is reported as an abort.
        if (pulled == errSSLClosedGraceful) return errSSLClosedAbort;
        if (pulled != noErr) return pulled;
    }
}

OSStatus SSLRead(SSLContextRef context, void* data, size_t length, size_t* processed) {
    if (processed) *processed = 0;
    if (!context || !processed || (!data && length > 0)) return errSecParam;
    if (length == 0) return noErr;
    for (;;) {
        size_t got = 0;
        const int answer = SSL_read_ex(context->session, data, length, &got);
        if (answer == 1) {
            *processed = got;
            // Reading can make the session write records of its own. What the wire does not take
            // stays in `waiting` for a later call, and the data already read is still delivered.
            context->pushRecords();
            return noErr;
        }
        const OSStatus status = statusOfFailure(context, answer);
        if (status != errSSLWouldBlock) return status;
        const OSStatus pushed = context->pushRecords();
        if (pushed != noErr && pushed != errSSLWouldBlock) return pushed;
        // One record may need several rounds: a pull brings at most 16384 bytes, and a full record
        // is larger than that once its header and tag are added.
        const OSStatus pulled = context->pullRecords();
        if (pulled != noErr) return pulled;
    }
}

OSStatus SSLWrite(SSLContextRef context, const void* data, size_t length, size_t* processed) {
    if (processed) *processed = 0;
    if (!context || !processed || (!data && length > 0)) return errSecParam;
    const OSStatus pushed = context->pushRecords();
    // Stops here when older records still wait, before any new data is encrypted, so the caller
    // can repeat the same call.
    if (pushed != noErr || length == 0) return pushed;
    size_t written = 0;
    const int answer = SSL_write_ex(context->session, data, length, &written);
    if (answer != 1) return statusOfFailure(context, answer);
    *processed = written;
    const OSStatus after = context->pushRecords();
    // The data is already encrypted and queued. Answering `errSSLWouldBlock` would make the caller
    // send it a second time.
    return after == errSSLWouldBlock ? noErr : after;
}

size_t SSLGetBufferedReadSize(SSLContextRef context) {
    if (!context) return 0;
    // The second part counts encrypted bytes, headers included, so the sum says that there is work
    // for a read, not how many bytes it will return.
    return size_t(SSL_pending(context->session)) + BIO_ctrl_pending(context->incoming);
}

OSStatus SSLClose(SSLContextRef context) {
    if (!context) return errSecParam;
    // The library rejects a shutdown during a handshake; in that case only the waiting records are
    // pushed.
    if (SSL_is_init_finished(context->session)) SSL_shutdown(context->session);
    return context->pushRecords();
}

bool SecTrustStoreReplaceRoots(const std::string& pemCertificates) {
    X509_STORE* store = nullptr;
    if (!pemCertificates.empty()) {
        BIO* text = BIO_new_mem_buf(pemCertificates.data(), int(pemCertificates.size()));
        store = X509_STORE_new();
        int added = 0;
        // Ends at the end of the text or at the first block that cannot be read. Either way an
        // error is left in the queue, which is cleared below.
        while (X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr)) {
            added += X509_STORE_add_cert(store, certificate);
            // The store keeps its own reference to an added certificate, so the one from reading
            // is released.
            X509_free(certificate);
        }
        BIO_free(text);
        ERR_clear_error();
        if (added == 0) {
            X509_STORE_free(store);
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(trustStoreMutex);
    // Drops only this file's reference; contexts created earlier keep the old store alive through
    // theirs.
    if (replacedRoots) X509_STORE_free(replacedRoots);
    replacedRoots = store;
    return true;
}

}  // namespace host
