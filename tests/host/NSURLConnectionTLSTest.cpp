#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/foundation/NSURLConnection.h"
#include "host/foundation/RunLoop.h"

namespace host {
namespace {

// A certificate for 127.0.0.1 that signs itself, made for this run: no trusted root
// vouches for it.
struct SelfSignedIdentity {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    SelfSignedIdentity() {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedIdentity() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Serves HTTPS on 127.0.0.1 and an ephemeral port with that certificate, for one
// connection or until its deadline.
class TLSLoopbackServer {
public:
    TLSLoopbackServer() {
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, m_identity.certificate);
        SSL_CTX_use_PrivateKey(m_context, m_identity.key);
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_fd, 4) != 0) return;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TLSLoopbackServer() {
        m_stopping = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
        SSL_CTX_free(m_context);
    }
    int port() const { return m_port; }
    bool handshakeDone() const { return m_handshakeDone; }

private:
    void serve() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_stopping && std::chrono::steady_clock::now() < end) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            timeval timeout{5, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            SSL* session = SSL_new(m_context);
            SSL_set_fd(session, client);
            if (SSL_accept(session) == 1) {
                m_handshakeDone = true;
                const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                SSL_write(session, reply, sizeof reply - 1);
                SSL_shutdown(session);
            }
            SSL_free(session);
            close(client);
        }
    }

    SelfSignedIdentity m_identity;
    SSL_CTX* m_context = nullptr;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_handshakeDone{false};
    std::thread m_thread;
};

struct Outcome : NSURLConnectionDelegate {
    std::vector<std::string> calls;
    int errorCode = 0;
    bool ended = false;
    void connection_didReceiveResponse(NSURLConnection&, const NSHTTPURLResponse&) override {
        calls.push_back("response");
    }
    void connection_didReceiveData(NSURLConnection&, const std::string&) override { calls.push_back("data"); }
    void connectionDidFinishLoading(NSURLConnection&) override {
        calls.push_back("finish");
        ended = true;
    }
    void connection_didFailWithError(NSURLConnection&, const NSError& error) override {
        calls.push_back("error");
        errorCode = error.code;
        ended = true;
    }
};

TEST(NSURLConnectionTLS, AServerWhoseCertificateNoRootVouchesForFailsAsUntrusted) {
    TLSLoopbackServer server;
    ASSERT_NE(server.port(), 0);
    Outcome outcome;
    NSURLConnection::connectionWithRequest_delegate_startImmediately(
        NSURLRequest("https://127.0.0.1:" + std::to_string(server.port()) + "/"), &outcome);
    double end = RunLoop::now() + 10;
    while (!outcome.ended && RunLoop::now() < end) RunLoop::current()->runUntil(RunLoop::now() + 0.01);
    EXPECT_EQ(outcome.calls, (std::vector<std::string>{"error"})) << "no response from an untrusted server";
    EXPECT_EQ(outcome.errorCode, NSURLErrorServerCertificateUntrusted);
    EXPECT_FALSE(server.handshakeDone());
}

}  // namespace
}  // namespace host
