// unloadAndStop over a child movie loaded from bytes, on virtual time against loopback
// peers that take connections and answer nothing: the network work the child's code
// started (the transfers of a URLStream, a URLLoader, a Loader and a Sound, and a
// Socket) ends without an event,
// while the same work of the loading content goes on; a plain unload leaves the child's
// work running.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/display/LoaderObject.h"
#include "base/vmpi/ClockSource.h"
#include "net/sockets/SocketConnection.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/LoopbackStageWorld.h"
#include "tests/support/TestTime.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;

// A listener on 127.0.0.1 that takes every connection and never answers: each stays open
// until its client closes it. Driven from the test's thread, never blocking.
class SilentPeers {
public:
    // The descriptor stays open after `closed` is set and is released only by the SilentPeers
    // destructor, so an entry keeps its index and its text for the whole test.
    struct Connection {
        int fd;
        // Everything read so far, joined, so a request that arrives in several pieces can still be
        // matched as a whole.
        std::string received;
        bool closed;
    };

    // Any failure leaves the port at 0, which the tests check with ASSERT_GT before they use a
    // listener. A failed socket call gives -1, and bind then fails on it as well.
    SilentPeers() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The port in the zeroed address is 0, so the system picks a free one; getsockname reads
        // it back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPeers() {
        for (const Connection& connection : m_connections) ::close(connection.fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    int port() const { return m_port; }
    // Takes the waiting connections and reads what each sent; a read of nothing at the
    // end of the stream marks the client's close.
    void step() {
        // Accepting ends when no connection is waiting, because the listener does not block. The
        // flag is passed again since an accepted socket on Linux does not take it over from the
        // listener, and a blocking recv would stall the test's only thread.
        for (int fd; (fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
            m_connections.push_back({fd, {}, false});
        for (Connection& connection : m_connections) {
            char buffer[4096];
            for (ssize_t count; !connection.closed;) {
                // A positive count is appended and the loop reads on. Zero is the end of the
                // stream and sets `closed`. A negative count, as when nothing is waiting, leaves
                // `closed` false, so the connection is read again on the next step.
                count = ::recv(connection.fd, buffer, sizeof buffer, 0);
                if (count > 0)
                    connection.received.append(buffer, size_t(count));
                else
                    connection.closed = count == 0;
                if (count <= 0) break;
            }
        }
    }
    size_t count() const { return m_connections.size(); }
    bool closedAt(size_t index) const { return index < m_connections.size() && m_connections[index].closed; }
    // The connection whose request named `path`, null before it came.
    const Connection* requestFor(const std::string& path) const {
        // The space after the path keeps one path from matching a longer one that begins with it.
        // The first match in order of arrival wins, and the pointer is good only until the next
        // step(), which may grow the vector.
        for (const Connection& connection : m_connections)
            if (connection.received.find("GET " + path + " ") != std::string::npos) return &connection;
        return nullptr;
    }
    // False both for a connection still open and for a request that never came, so a test
    // expecting false must first have waited for the request.
    bool closed(const std::string& path) const {
        const Connection* connection = requestFor(path);
        return connection && connection->closed;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<Connection> m_connections;
};

class LoaderStopNetworkTest : public LoopbackStageWorld {
protected:
    // The virtual clock is installed and moved forward before the base class sets up its world, so
    // that setup already runs on virtual time.
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        LoopbackStageWorld::SetUp();
    }
    // The player waits for its busy operations on the process clock when it closes: the
    // real one by then.
    void TearDown() override {
        globals.asyncManager->cancelAll();
        m_clockScope.reset();
        LoopbackStageWorld::TearDown();
    }
    // Code of the application's content, of its own movie.
    coreplayer::PlayerCodeContext* applicationCode(const std::string& url) {
        return movieCodeContext(
            *this, *player, 30,
            player->securityContexts.getContextInSandbox(url, 30, true, SecurityContext::kApplication));
    }
    // Code of the movie `movie`, application content.
    coreplayer::PlayerCodeContext* codeOf(coreplayer::ScriptPlayer* movie) {
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* code = new (core->gc)
            coreplayer::PlayerCodeContext(movie, domainEnv, core->newCompatibilityFlags(30),
                                          player->securityContexts.getContextInSandbox(
                                              "app:/child.swf", 30, true, SecurityContext::kApplication));
        keep(Atom(code));
        return code;
    }
    Atom childMovieBytes() {
        swfwriter::MovieDescription movie;
        movie.version = 30;
        movie.fileAttributes = 8;
        movie.frameSize = swfwriter::Rect{0, 2000, 0, 1000};
        movie.frames.push_back({});
        const std::vector<uint8_t> file = swfwriter::writeMovie(movie);
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        static_cast<ByteArrayObject*>(atomObject(bytes))
            ->byteArray()
            .write(file.data(), uint32_t(file.size()));
        return bytes;
    }
    // Into the calling code's own domain, the child's code imported.
    Atom ownDomainContext() {
        // currentDomain depends on the code that is running, so callers open a MethodFrameScope
        // before asking for this context.
        const Atom domain = get(definition("ApplicationDomain", "vantor.system"), "currentDomain");
        const Atom context =
            keep(construct(definition("LoaderContext", "vantor.system"), {kFalseAtom, domain}));
        set(context, "allowCodeImport", kTrueAtom);
        return context;
    }
    // Adds the listeners before any load or connect can start, so an early event is not missed.
    // The object itself is returned, ready for the caller to start.
    Atom listened(const char* name, const char* package, std::initializer_list<const char*> types) {
        const Atom made = keep(construct(definition(name, package)));
        // A Loader reports its load through its contentLoaderInfo, so the listeners go there; the
        // other classes dispatch the events themselves.
        const Atom target = std::string(name) == "Loader" ? get(made, "contentLoaderInfo") : made;
        for (const char* type : types)
            call(target, "addEventListener", {text(type), listeners->listener("describer")});
        return made;
    }
    // One turn: the run loop, the policy files and every live socket, then the messages.
    void turn() {
        // The peers step first, so connections and bytes sent in the previous turn are taken
        // before the player looks at its sockets again.
        http.step();
        sockets.step();
        host::RunLoop::current()->runUntil(host::RunLoop::now() + 0.005);
        coreplayer::enterPlayer(*player, [&] {
            player->doNetworkStep();
            net::pollAllSockets(*globals.asyncManager, &player->asyncMessageOwner, false);
        });
        player->pumpAsyncMessagesIfIdle(100);
    }
    bool turnUntil(const std::function<bool()>& done) {
        // The deadline is measured on the steady clock because the installed clock is virtual:
        // turn() does not advance it, and a wait measured on it might never run out.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(int(testsupport::kDeadline));
        while (!done() && std::chrono::steady_clock::now() < deadline) turn();
        // Asked once more, so a condition met by the very last turn still counts as success.
        return done();
    }
    std::string url(const char* path) { return "http://127.0.0.1:" + std::to_string(http.port()) + path; }

    Zunder::VirtualClock clock;
    // Takes the URL loads, which are told apart by the path in their request.
    SilentPeers http;
    // Takes the Socket connections. The test writes nothing to them, so they are told apart by
    // their order of arrival.
    SilentPeers sockets;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

// The first pass uses plain unload as the control and the second uses unloadAndStop, both on the
// same player and peers. The same child work must survive the first and end in the second, so a
// stream that closes for some other reason shows up in the first pass.
TEST_F(LoaderStopNetworkTest, UnloadAndStopEndsTheNetworkWorkOfTheChildsCodeOnly) {
    ASSERT_GT(http.port(), 0);
    ASSERT_GT(sockets.port(), 0);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "unloadAndStop" : "unload");
        coreplayer::PlayerCodeContext* parentCode =
            applicationCode(stop ? "app:/main-b.swf" : "app:/main-a.swf");
        Atom loader = 0, parentStream = 0;
        {
            MethodFrameScope frame(core, parentCode);
            loader = keep(construct(definition("Loader", "vantor.display")));
            call(loader, "loadBytes", {childMovieBytes(), ownDomainContext()});
            // Checked with no turn in between: loadBytes has to have the content in place when it
            // returns, as movie() is read from the Loader just below.
            ASSERT_NE(get(loader, "content"), kNullObjectAtom);
            // Started by the loading code, not the child, so it must outlive both kinds of unload.
            parentStream = listened("URLStream", "vantor.net", {"ioError", "complete"});
            call(parentStream, "load", {newRequest(url(stop ? "/parent-b" : "/parent-a"))});
        }
        coreplayer::ScriptPlayer* child = static_cast<LoaderObject*>(atomObject(loader))->movie();
        ASSERT_NE(child, nullptr);
        // The URL loads the child's code starts, each from its own path.
        struct ChildLoad {
            const char* className;
            const char* package;
            std::string path;
            Atom object = 0;
        };
        // The order matters: the check after the stop reaches the child's Loader as loads[2].
        std::vector<ChildLoad> loads = {{"URLStream", "vantor.net", "/stream"},
                                        {"URLLoader", "vantor.net", "/loader"},
                                        {"Loader", "vantor.display", "/content"},
                                        {"Sound", "vantor.media", "/sound"}};
        const std::string parentPath = stop ? "/parent-b" : "/parent-a";
        Atom childSocket = 0;
        {
            // Everything in this block runs as code of the child movie, which is what makes the
            // transfers and the socket the child's.
            MethodFrameScope frame(core, codeOf(child));
            for (ChildLoad& load : loads) {
                // The peers keep the connections of the first pass, and requestFor returns the
                // earliest match. With a plain "/stream" in both passes, the second would find the
                // first pass's connection; "/stream-a" and "/stream-b" keep them apart.
                load.path += stop ? "-b" : "-a";
                load.object =
                    listened(load.className, load.package, {"ioError", "securityError", "complete"});
                call(load.object, "load", {newRequest(url(load.path.c_str()))});
            }
            childSocket = listened("Socket", "vantor.net", {"close", "ioError", "securityError"});
            call(childSocket, "connect", {text("127.0.0.1"), intToAtom(sockets.port())});
        }
        // Connections are accepted only within turn(), so the one just begun is not counted yet
        // and will sit at this index: 0 in the first pass.
        const size_t socketsBefore = sockets.count();
        // All the work must be under way before the unload. Otherwise a transfer that never
        // started would look the same as one left open, and there would be nothing to stop.
        ASSERT_TRUE(turnUntil([&] {
            for (const ChildLoad& load : loads)
                if (!http.requestFor(load.path)) return false;
            return http.requestFor(parentPath) && sockets.count() > socketsBefore &&
                   get(childSocket, "connected") == kTrueAtom;
        }));
        // The peers answer nothing, and "connect" is not among the types listened for, so the
        // socket's success leaves no record either.
        EXPECT_EQ(events(), Events{});

        {
            MethodFrameScope frame(core, parentCode);
            call(loader, stop ? "unloadAndStop" : "unload");
        }
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
        // Read without a turn in between, so the stop has to disconnect the socket within the call
        // itself.
        EXPECT_EQ(get(childSocket, "connected"), stop ? kFalseAtom : kTrueAtom);
        // The child's Loader has no transfer left to close after a deep stop.
        if (stop) {
            EXPECT_EQ(raised([&] {
                          MethodFrameScope frame(core, parentCode);
                          call(loads[2].object, "close");
                      }).errorId,
                      PlayerErrorId::StreamNotOpen);
            // The peers learn of a close only by reading the end of the stream, which takes
            // further turns after the call has returned.
            EXPECT_TRUE(turnUntil([&] {
                for (const ChildLoad& load : loads)
                    if (!http.closed(load.path)) return false;
                return sockets.closedAt(socketsBefore);
            })) << "the peers saw the child's connections close";
            // The wait above tells only that some connection stayed open; this names the class it
            // belonged to.
            for (const ChildLoad& load : loads) EXPECT_TRUE(http.closed(load.path)) << load.className;
        }
        // Gives the peers a chance to read a close that should not have happened. In the plain
        // unload pass this is the first turn since the call, and without it the checks below could
        // not fail.
        turn();
        EXPECT_FALSE(http.closed(parentPath)) << "the loading content's transfer goes on";
        EXPECT_EQ(get(parentStream, "connected"), kTrueAtom);
        if (!stop) {
            for (const ChildLoad& load : loads) EXPECT_FALSE(http.closed(load.path)) << load.className;
        }
        EXPECT_EQ(events(), Events{}) << "the child's objects hear nothing";

        // Ends what is still running before the next pass. After a stop only the parent's stream
        // is left; closing the child's Loader again would raise the error expected above.
        MethodFrameScope frame(core, parentCode);
        call(parentStream, "close");
        if (!stop) {
            for (const ChildLoad& load : loads) call(load.object, "close");
            call(childSocket, "close");
        }
    }
}

// A movie nested in the child (a Loader of the child's content holds it) is stopped as
// well: the transfer its own code started ends with the child's.
TEST_F(LoaderStopNetworkTest, UnloadAndStopReachesAMovieNestedInTheChild) {
    ASSERT_GT(http.port(), 0);
    coreplayer::PlayerCodeContext* parentCode = applicationCode("app:/nesting.swf");
    // Stays open to the end of the test, so the frames of the child and the nested movie lie on
    // top of it and the final unloadAndStop runs as the parent's code.
    MethodFrameScope frame(core, parentCode);
    const Atom loader = keep(construct(definition("Loader", "vantor.display")));
    call(loader, "loadBytes", {childMovieBytes(), ownDomainContext()});
    const Atom content = get(loader, "content");
    ASSERT_NE(content, kNullObjectAtom);
    coreplayer::ScriptPlayer* child = static_cast<LoaderObject*>(atomObject(loader))->movie();
    Atom inner = 0, childStream = 0, nestedStream = 0;
    {
        MethodFrameScope childFrame(core, codeOf(child));
        inner = keep(construct(definition("Loader", "vantor.display")));
        call(inner, "loadBytes", {childMovieBytes(), ownDomainContext()});
        // Puts the inner Loader under the child's content, which links the nested movie to the one
        // being unloaded.
        call(content, "addChild", {inner});
        childStream = listened("URLStream", "vantor.net", {"ioError", "complete"});
        call(childStream, "load", {newRequest(url("/child"))});
    }
    coreplayer::ScriptPlayer* nested = static_cast<LoaderObject*>(atomObject(inner))->movie();
    ASSERT_NE(nested, nullptr);
    // The two code contexts differ only by their movie, so if both were the same movie the
    // "/nested" transfer would simply be another of the child's.
    ASSERT_NE(nested, child);
    {
        MethodFrameScope nestedFrame(core, codeOf(nested));
        nestedStream = listened("URLStream", "vantor.net", {"ioError", "complete"});
        call(nestedStream, "load", {newRequest(url("/nested"))});
    }
    // Both requests must have reached the peer first, as closed() can turn true only for a request
    // that came.
    ASSERT_TRUE(turnUntil([&] { return http.requestFor("/child") && http.requestFor("/nested"); }));
    // Called on the outer Loader alone; nothing here stops or closes the inner one directly.
    call(loader, "unloadAndStop");
    EXPECT_TRUE(turnUntil([&] { return http.closed("/child") && http.closed("/nested"); }));
    EXPECT_EQ(events(), Events{});
}

}  // namespace
}  // namespace Quenvar
