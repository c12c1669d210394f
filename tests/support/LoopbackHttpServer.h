/*
 * Gives a client under test a real peer to talk to over sockets, with or without TLS. The server's
 * constructor prepares TLS if an authority is given, binds the socket and only then starts a
 * thread. That thread takes a connection, completes the handshake, parses one request, records it
 * and lets the handler answer on the same connection. The test thread reads the recorded requests
 * and server names under a shared mutex. Destruction stops and joins the thread before the socket
 * and the TLS context go.
 */
#pragma once
// An HTTP or HTTPS server for tests, on a loopback address (127.0.0.1 or ::1) and an
// ephemeral port, serving one connection at a time, each closed after its answer. The
// handler writes the raw answer through `write`, which tells whether the bytes went out
// (a send waits at most kDeadline seconds for a reader). Every wait of the server ends
// by a deadline, so a test that goes wrong fails instead of hanging.
//
// HTTPS uses a certificate authority made for the test run: its root, which no system
// store holds, signs the server's certificate for both loopback addresses.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/foundation/NSURLConnection.h"

namespace testsupport {

// Seconds any one wait of these tests may last.
constexpr double kDeadline = 10;

struct HTTPRequest {
    std::string method;
    // The request target as the client sent it, with any query still attached.
    std::string path;
    host::NSHTTPHeaderFields headers;
    std::string body;
};

// Each line in `extraHeaders` must bring its own CRLF, because the blank line that ends the
// headers follows directly: "X-A: 1\r\n" with the body "hi" gives a Content-Length of 2, then X-A,
// the blank line and the body.
inline std::string answer(int status, const std::string& extraHeaders, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// A root certificate made for this run and a server certificate it signed for
// 127.0.0.1 and ::1.
class TestCertificateAuthority {
public:
    TestCertificateAuthority() {
        m_rootKey = EVP_EC_gen("P-256");
        // The root comes first because the server certificate below takes its issuer name and
        // signature from it. With no issuer and its own key as the signing key, it is self-signed.
        m_root = makeCertificate(m_rootKey, nullptr, m_rootKey, "Loopback Test Root", true);
        m_serverKey = EVP_EC_gen("P-256");
        m_server = makeCertificate(m_serverKey, m_root, m_rootKey, "127.0.0.1", false);
    }

    // Another server certificate with its key: signed by the root unless `selfSigned`,
    // for the names of `altNames` ("IP:..." or "DNS:..."), valid from `notBefore` to
    // `notAfter` seconds from now.
    struct Leaf {
        X509* certificate = nullptr;
        EVP_PKEY* key = nullptr;
        Leaf() = default;
        // The struct owns both pointers, so a copy would free them twice.
        Leaf(const Leaf&) = delete;
        Leaf& operator=(const Leaf&) = delete;
        ~Leaf() {
            X509_free(certificate);
            EVP_PKEY_free(key);
        }
    };
    // The defaults give a certificate valid from a minute ago for another hour; -7200 and -3600
    // give one that expired an hour ago. A self-signed leaf is signed with its own key and so does
    // not chain to the root.
    std::unique_ptr<Leaf> issue(const char* altNames, long notBefore = -60, long notAfter = 3600,
                                bool selfSigned = false) const {
        auto leaf = std::make_unique<Leaf>();
        leaf->key = EVP_EC_gen("P-256");
        leaf->certificate =
            makeCertificate(leaf->key, selfSigned ? nullptr : m_root, selfSigned ? leaf->key : m_rootKey,
                            "Loopback Test Server", false, altNames, notBefore, notAfter);
        return leaf;
    }
    ~TestCertificateAuthority() {
        X509_free(m_server);
        X509_free(m_root);
        EVP_PKEY_free(m_serverKey);
        EVP_PKEY_free(m_rootKey);
    }
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    std::string rootPem() const {
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, m_root);
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        // The bytes belong to the BIO, so they are copied before it is freed.
        std::string pem(data, size_t(length));
        BIO_free(out);
        return pem;
    }
    // This pointer and the key below are borrowed: they last as long as the authority, and the
    // caller must not free them.
    X509* serverCertificate() const { return m_server; }
    EVP_PKEY* serverKey() const { return m_serverKey; }

private:
    static X509* makeCertificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* commonName,
                                 bool authority, const char* altNames = "IP:127.0.0.1,IP:::1",
                                 long notBefore = -60, long notAfter = 3600) {
        // Shared by all authorities in the process, so two certificates do not get the same serial
        // number; issuer and serial together are what identifies a certificate.
        static std::atomic<long> serial{1};
        X509* certificate = X509_new();
        // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
        X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // The name is copied here, so a self-signed certificate must have its own subject filled
        // in by now.
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // Tells the extension code which certificates "hash" and "keyid" refer to. The "hash"
        // value is computed from the subject's public key, so the key has to be set before the
        // extensions are made.
        X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
        std::vector<std::pair<int, const char*>> extensions =
            authority
                ? std::vector<std::pair<int, const char*>>{{NID_basic_constraints, "critical,CA:TRUE"},
                                                           {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                                           {NID_subject_key_identifier, "hash"}}
                : std::vector<std::pair<int, const char*>>{{NID_basic_constraints, "critical,CA:FALSE"},
                                                           {NID_subject_alt_name, altNames},
                                                           {NID_ext_key_usage, "serverAuth"}};
        // Copies the root's subject key identifier, by which a client can find the issuer. A
        // self-signed leaf is left out, as it carries no such identifier to copy.
        if (!authority && issuer) extensions.push_back({NID_authority_key_identifier, "keyid"});
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            // The certificate stores a copy, so the extension is freed right after.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers all the fields and extensions set above;
        // a change made afterwards would invalidate it.
        X509_sign(certificate, issuerKey, EVP_sha256());
        return certificate;
    }

    EVP_PKEY* m_rootKey = nullptr;
    X509* m_root = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    X509* m_server = nullptr;
};

// A socket listening on 127.0.0.1 (or ::1) and an ephemeral port, which goes to `port`;
// -1 when it cannot be made.
inline int listenOnLoopback(bool ipv6, int& port) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Large enough for either family. Zeroing leaves the port at 0, which asks the system to pick
    // a free one.
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *in4;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    // Only now is the chosen port known. `port` is left untouched on the failure paths above.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

class LoopbackServer {
public:
    using Write = std::function<bool(const std::string&)>;
    using Handler = std::function<void(const HTTPRequest&, const Write&)>;

    // HTTPS with the authority's server certificate when one is given, or with `leaf`;
    // `onlyVersion` (a TLS version number) limits the server to that one version.
    LoopbackServer(bool ipv6, Handler handler, const TestCertificateAuthority* authority = nullptr,
                   const TestCertificateAuthority::Leaf* leaf = nullptr, int onlyVersion = 0)
        : m_handler(std::move(handler)) {
        // The authority alone switches TLS on: a `leaf` passed without one has no effect, and the
        // server speaks plain HTTP.
        if (authority) {
            // The library writes records with write(2), which signals the process when the
            // client has already gone (a client that refused the certificate, say).
            signal(SIGPIPE, SIG_IGN);
            m_tls = SSL_CTX_new(TLS_server_method());
            // The context takes its own references to the certificate and key, so the authority
            // and the leaf need not outlive this constructor.
            SSL_CTX_use_certificate(m_tls, leaf ? leaf->certificate : authority->serverCertificate());
            SSL_CTX_use_PrivateKey(m_tls, leaf ? leaf->key : authority->serverKey());
            // The name is kept while the hello is read, before the client can finish.
            SSL_CTX_set_tlsext_servername_callback(m_tls, &LoopbackServer::keepServerName);
            // The callback is static and reaches the server's list through this pointer.
            SSL_CTX_set_tlsext_servername_arg(m_tls, this);
            if (onlyVersion) {
                // Versions before 1.2 need the lowest security level.
                SSL_CTX_set_security_level(m_tls, 0);
                SSL_CTX_set_cipher_list(m_tls, "DEFAULT:@SECLEVEL=0");
                // Equal lower and upper bounds pin the version, so a client that does not offer it
                // fails the handshake.
                SSL_CTX_set_min_proto_version(m_tls, onlyVersion);
                SSL_CTX_set_max_proto_version(m_tls, onlyVersion);
            }
        }
        m_fd = listenOnLoopback(ipv6, m_port);
        // No thread is started then; `m_port` stays 0, which is how `listening` tells, and `url`
        // has no origin to put before the path.
        if (m_fd < 0) return;
        m_origin = std::string(authority ? "https://" : "http://") + (ipv6 ? "[::1]" : "127.0.0.1") + ":" +
                   std::to_string(m_port);
        // Started last, since the thread reads the socket and the TLS context without a lock.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // The thread still uses the socket and the TLS context, so it is joined before they are
        // released. When idle it sees the flag within about 20 ms; a connection in progress is
        // finished first.
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
        if (m_tls) SSL_CTX_free(m_tls);
    }

    bool listening() const { return m_port != 0; }
    int port() const { return m_port; }
    std::string url(const std::string& path) const { return m_origin + path; }
    std::vector<HTTPRequest> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The server names that TLS clients sent, in order.
    std::vector<std::string> serverNames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_serverNames;
    }
    // Whether a TLS handshake completed.
    bool handshakeDone() const { return m_handshakeDone; }
    // Lets a handler that loops or waits leave early, as the destructor has to wait for it.
    bool stopping() const { return m_stopping; }

private:
    // One connection's reads and writes, plain or through TLS.
    struct Peer {
        int fd;
        SSL* session = nullptr;
        ssize_t read(char* buffer, size_t size) const {
            if (!session) return recv(fd, buffer, size, 0);
            const int got = SSL_read(session, buffer, int(size));
            // End of stream and failure both become -1; `readRequest` treats anything up to 0 as
            // the end.
            return got > 0 ? got : -1;
        }
        bool write(const std::string& text) const {
            if (!session) {
                for (size_t sent = 0; sent < text.size();) {
                    // A send may take only part of the text: of 10 bytes perhaps 4, then the other
                    // 6 on the next turn. MSG_NOSIGNAL turns a vanished client into an error
                    // return instead of a SIGPIPE.
                    const ssize_t put = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
                    if (put <= 0) return false;
                    sent += size_t(put);
                }
                return true;
            }
            // Empty text skips SSL_write, whose behaviour for a length of 0 is undefined.
            // Otherwise the call blocks until the whole text is written or fails, so no loop is
            // needed.
            return text.empty() || SSL_write(session, text.data(), int(text.size())) == int(text.size());
        }
    };

    static int keepServerName(SSL* session, int*, void* server) {
        // Null when the client sends no name, as is usual for a URL with an address literal;
        // nothing is recorded then and the handshake goes on.
        if (const char* name = SSL_get_servername(session, TLSEXT_NAMETYPE_host_name)) {
            auto* self = static_cast<LoopbackServer*>(server);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_serverNames.push_back(name);
        }
        return SSL_TLSEXT_ERR_OK;
    }

    void serve() {
        // New connections are taken for 30 seconds from the start. The limit is checked between
        // connections, so it does not cut one off midway.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDeadline * 3);
        while (!m_stopping && std::chrono::steady_clock::now() < end) {
            pollfd waiting{m_fd, POLLIN, 0};
            // The short poll bounds how long a stop request can go unnoticed.
            if (poll(&waiting, 1, 20) <= 0) continue;
            int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            // Applies to each single receive or send on the socket, including those inside the TLS
            // handshake, so a silent client cannot hold the thread forever.
            timeval timeout{static_cast<time_t>(kDeadline), 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            Peer peer{client};
            bool ready = true;
            if (m_tls) {
                peer.session = SSL_new(m_tls);
                SSL_set_fd(peer.session, client);
                // After a failed handshake no request is read, yet the server name may already be
                // recorded, since its callback runs during the handshake.
                ready = SSL_accept(peer.session) == 1;
                if (ready) m_handshakeDone = true;
            }
            if (ready) {
                if (auto request = readRequest(peer)) {
                    {
                        // Recorded before the handler runs, so a client that has its answer can
                        // count on finding the request in `requests`. The lock ends before the
                        // handler is called, which may therefore call `requests` itself.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_requests.push_back(*request);
                    }
                    // The write function refers to the local `peer`, so a handler must not keep it
                    // for use after returning.
                    m_handler(*request, [&peer](const std::string& text) { return peer.write(text); });
                }
            }
            if (peer.session) {
                // Sends the TLS close notice, which lets the client tell a finished answer from a
                // cut connection. Freeing the session leaves the socket open, hence the close
                // below.
                SSL_shutdown(peer.session);
                SSL_free(peer.session);
            }
            close(client);
        }
    }

    static std::optional<HTTPRequest> readRequest(const Peer& peer) {
        std::string text;
        char buffer[4096];
        size_t headerEnd;
        // The blank line may arrive split over several reads, so the whole text is searched again
        // after each one. Body bytes that come along stay in `text`.
        while ((headerEnd = text.find("\r\n\r\n")) == std::string::npos) {
            ssize_t got = peer.read(buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            text.append(buffer, size_t(got));
        }
        HTTPRequest request;
        size_t lineEnd = text.find("\r\n");
        std::string first = text.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        // Takes what lies between the first and the last space: in "GET /a HTTP/1.1" these are at
        // 3 and 6, so 2 characters from position 4 give "/a".
        request.path = first.substr(request.method.size() + 1, first.rfind(' ') - request.method.size() - 1);
        for (size_t at = lineEnd + 2; at < headerEnd;) {
            size_t next = text.find("\r\n", at);
            std::string line = text.substr(at, next - at);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const size_t value = line.find_first_not_of(' ', colon + 1);
                // Spaces after the colon are dropped, and a header with nothing else gets an empty
                // value. A later line with the same name replaces the earlier value.
                request.headers[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
            }
            at = next + 2;
        }
        request.body = text.substr(headerEnd + 4);
        auto length = request.headers.find("Content-Length");
        // Without a Content-Length the body is just what arrived along with the headers. With a
        // length of 10 and 4 bytes already here, the loop reads on for the other 6.
        size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
        while (request.body.size() < wanted) {
            ssize_t got = peer.read(buffer, sizeof buffer);
            // A body cut short discards the whole request: it is neither recorded nor handed to
            // the handler.
            if (got <= 0) return std::nullopt;
            request.body.append(buffer, size_t(got));
        }
        return request;
    }

    Handler m_handler;
    // Null for a plain HTTP server; `serve` goes by this to decide on a handshake.
    SSL_CTX* m_tls = nullptr;
    int m_fd = -1;
    int m_port = 0;
    std::string m_origin;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_handshakeDone{false};
    std::thread m_thread;
    // Guards the two lists below, which the server thread fills while the test thread copies them.
    std::mutex m_mutex;
    std::vector<HTTPRequest> m_requests;
    std::vector<std::string> m_serverNames;
};

}  // namespace testsupport
