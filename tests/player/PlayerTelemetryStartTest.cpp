// A player makes a telemetry session only when its bundle names a profiler, and then
// streams to it from the frame loop.

#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/memory/GC.h"
#include "base/vmpi/ClockSource.h"
#include "devtools/telemetry/Telemetry.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"
#include "player/core/PlayerEntry.h"
#include "tests/player/ConfiguredProcess.h"
#include "tests/player/TestPlayer.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "tests/support/LoopbackWait.h"

namespace coreplayer {
namespace {

using playertest::TestPlayer;

// The process runs on the player's clock from before its globals are made until after
// they are gone, so the player's timer reads the same during its construction as after,
// and the session's flushes follow that clock too.
struct OnVirtualTime {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scopedClock{clock};
};

struct TelemetryProcess : OnVirtualTime, ConfiguredProcess {
    explicit TelemetryProcess(ContainerDescription description = {})
        : ConfiguredProcess(std::move(description)) {
        g.globals.playerFactory = TestPlayer::factory(clock);
    }
    TestPlayer* create() { return static_cast<TestPlayer*>(g.globals.createPlayer(nullptr, nullptr)); }
    static void end(CorePlayer* player) {
        player->requestShutdown();
        enterPlayer(*player, [] {});
    }
};

TEST(PlayerTelemetryStart, WithoutAnAddressThereIsNoSession) {
    TelemetryProcess process(withBundleFiles({{"telemetry.cfg", "# TelemetryAddress = 127.0.0.1:9\n"}}));
    CorePlayer* player = process.create();
    EXPECT_EQ(player->telemetrySession(), nullptr);
    EXPECT_FALSE(player->telemetryActive());
    EXPECT_EQ(player->heap()->telemetry, nullptr);
    TelemetryProcess::end(player);
}

TEST(PlayerTelemetryStart, ABundleAddressConnectsAndTheFrameLoopServesTheSession) {
    net::AddrInfoList addresses;
    net::ListenSocket listener;
    const addrinfo* entry =
        addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE(entry && listener.bind(*entry) && listener.listen(1));
    const std::string settings =
        "TelemetryAddress = 127.0.0.1:" + std::to_string(listener.localPort()) + "\n";
    TelemetryProcess process(withBundleFiles({{".telemetry.cfg", settings}}));
    CorePlayer* player = process.create();
    struct Ending {
        CorePlayer* player;
        ~Ending() { TelemetryProcess::end(player); }
    } ending{player};
    ASSERT_NE(player->telemetrySession(), nullptr);
    EXPECT_EQ(player->heap()->telemetry, player->telemetrySession()) << "the collector's spans go to it";
    const int peer = testsupport::acceptWithin(listener);
    ASSERT_GE(peer, 0);
    // The session flushes once a second; the clock moves on only a little per frame, for
    // the connect's limit is on the same clock and the connect thread may be slow to report.
    std::vector<uint8_t> received;
    std::vector<std::string> records;
    testsupport::repeatUntil(
        [&] {
            process.clock.advance(20'000'000);
            player->doPlay(false);
            pollfd readable{peer, POLLIN, 0};
            if (::poll(&readable, 1, 5) == 1) {
                uint8_t buffer[4096];
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got > 0) received.insert(received.end(), buffer, buffer + got);
            }
        },
        [&] {
            records.clear();
            try {
                miniamf3::Reader reader(received);
                while (!reader.atEnd()) records.push_back(reader.value());
            } catch (const std::runtime_error&) {
            }
            return records.size() >= 3;
        });
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0], "{.value name=s:\".tlm.version\", value=s:\"3,2\",}");
    EXPECT_EQ(records[1], "{.value name=s:\".tlm.meta\", value=d:0,}");
    ::close(peer);
}

}  // namespace
}  // namespace coreplayer
