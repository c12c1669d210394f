// The transport against an independent media server: nginx with its RTMP module, started
// on a loopback port for the test. Without nginx or the module the test skips.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/net/RtmpTransportWorld.h"

// Runs one RTMP client connection against a real nginx process and checks that its replies can be
// read. The constructor of the server class writes a configuration and spawns nginx, `ready()`
// polls the port, and the destructor ends the process and deletes its folder. The test then waits
// twice for a reply, matching each by transaction number: 1 for the connect and 2 for the stream
// it asks for. The connection must stop before the server object leaves scope.
extern char** environ;

namespace {

using namespace nettest;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// An nginx process serving RTMP on 127.0.0.1 with application "live".
class NginxServer {
public:
    // A failure at any step leaves `m_pid` at 0, which makes `ready()` return false and the
    // destructor skip the kill.
    NginxServer() {
        char pattern[] = "/tmp/rtmp-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_directory = pattern;
        m_port = closedLoopbackPort();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before nginx is spawned to read it. With the daemon and the master process
        // off, `m_pid` is the server itself.
        std::ofstream(m_directory + "/nginx.conf")
            << "load_module " << kModule << ";\n"
            << "daemon off;\nmaster_process off;\npid " << m_directory << "/nginx.pid;\n"
            << "error_log " << m_directory << "/error.log info;\n"
            << "events { worker_connections 64; }\n"
            << "rtmp { server { listen 127.0.0.1:" << m_port << "; chunk_size 4000;\n"
            << "  application live { live on; } } }\n";
        const std::string config = m_directory + "/nginx.conf";
        const std::string errorLog = m_directory + "/error.log";
        const char* arguments[] = {kNginx,           "-p", m_directory.c_str(), "-e",
                                   errorLog.c_str(), "-c", config.c_str(),      nullptr};
        if (posix_spawn(&m_pid, kNginx, nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
            m_pid = 0;
    }
    ~NginxServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Reaping the process first means nginx can no longer write into the folder when it is
            // removed.
            waitpid(m_pid, &status, 0);
        }
        if (!m_directory.empty()) std::filesystem::remove_all(m_directory);
    }

    // Whether it accepts connections within the deadline.
    bool ready() const {
        if (m_pid <= 0) return false;
        for (auto end =
                 std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            net::TcpSocket probe;
            if (probe.connect("127.0.0.1", uint16_t(m_port), false, 200)) return true;
        }
        return false;
    }
    int port() const { return m_port; }

private:
    std::string m_directory;
    int m_port = 0;
    pid_t m_pid = 0;
};

// The received command with `transaction`, if one came (under the connection's lock).
bool receivedCommand(TestConnection& connection, std::string& name, double transaction, Bytes& payload) {
    // The outputs are written only on a match, so a false result leaves `name` and `payload` as
    // they were.
    for (const auto& message : connection.received) {
        if (message->type != 20) continue;
        std::string candidate;
        double id = 0;
        if (!readAmfCommand(message->payload, candidate, id) || id != transaction) continue;
        name = candidate;
        payload = message->payload;
        return true;
    }
    return false;
}

TEST_F(RtmpTransportTest, AnIndependentServerHandshakesConnectsAndCreatesAStream) {
    if (!std::filesystem::exists(kNginx) || !std::filesystem::exists(kModule))
        GTEST_SKIP() << "nginx with its RTMP module is not installed";
    NginxServer nginx;
    ASSERT_TRUE(nginx.ready());
    NetConnectionIO& io = make(environment());
    ASSERT_TRUE(io.start("127.0.0.1", nginx.port(), NetConnectionIO::kRtmp));

    std::string name;
    double transaction = 1;
    Bytes payload;
    ASSERT_TRUE(connection.waitFor([&] { return receivedCommand(connection, name, transaction, payload); }));
    EXPECT_EQ(name, "_result");
    const std::string text(payload.begin(), payload.end());
    // The status code is searched for in the raw payload, since AMF strings keep their characters
    // as plain bytes.
    EXPECT_NE(text.find("NetConnection.Connect.Success"), std::string::npos);

    Bytes createStream = amfCommand("createStream", 2);
    appendAmfNull(createStream);
    connection.queue(20, createStream);
    transaction = 2;
    ASSERT_TRUE(connection.waitFor([&] { return receivedCommand(connection, name, transaction, payload); }));
    EXPECT_EQ(name, "_result");
    // _result, 2, null, then the new stream's id as a number.
    const size_t idAt = 3 + 7 + 9 + 1;
    // The id starts at byte 20: 3 for the string marker and length, 7 for "_result", 9 for the
    // number 2 and 1 for null. A number takes a marker and 8 bytes, so at least 29 bytes are
    // needed.
    ASSERT_GE(payload.size(), idAt + 9);
    EXPECT_EQ(payload[idAt], 0x00) << "the stream id is a number";
    EXPECT_TRUE(io.alive());
    io.close(1);
    ASSERT_TRUE(waitStopped());
}

}  // namespace
