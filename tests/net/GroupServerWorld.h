#pragma once
// Two group members where the first stands in for the second's server: a flow of A's
// reaches B, which takes it as its server's control flow, and A answers the flows B's
// group opens towards it with flows of its own ("GC", "FD", ...), recorded as a
// server's would be.

#include <gtest/gtest.h>

#include <vector>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "tests/net/PeerFlowFixture.h"
#include "tests/net/PeerGroupWorld.h"

namespace net::p2p {

struct ServerWorld {
    explicit ServerWorld(MulticastSocketHost* sockets = nullptr) : world(2, sockets) {
        world[1].instance().setListener(&atClient);
        const uint8_t streamMetadata[] = {'T', 'C', 0};
        control = world[0].flowTo(world[1], &atServer, DataBuffer(streamMetadata, sizeof streamMetadata));
    }
    ~ServerWorld() {
        for (SendFlow* flow : answers) {
            flow->close();
            release(flow);
        }
        if (control) {
            world[1].manager->setServerFlow(nullptr);
            control->close();
            release(control);
        }
    }
    bool connect() {
        if (!world.ready() || !control) return false;
        world.advance(500);
        const uint8_t hello = 1;
        if (!control->writeMessage(&hello, 1)) return false;
        world.advance(500);
        if (atClient.flows.size() != 1) return false;
        world[1].manager->setServerFlow(atClient.flows[0]);
        return true;
    }
    // A flow of the server's with the tagged signature `tag` answering `flow`.
    SendFlow* answer(RecvFlow* flow, const char tag[2]) {
        auto* made = new SendFlow(world[0].instance(), &atServer, nullptr, 1 << 16, 2);
        const uint8_t metadata[] = {uint8_t(tag[0]), uint8_t(tag[1])};
        EXPECT_TRUE(made->addOption(RecvFlow::kOptionMetadata, metadata, sizeof metadata));
        EXPECT_TRUE(made->attach(*flow->session()));
        EXPECT_TRUE(made->setReturnAssociation(*flow));
        answers.push_back(made);
        return made;
    }
    GroupServerChannel& channel() { return *world[1].handle->context()->serverChannel(); }

    RecordingListener atServer, atClient;
    GroupWorld world;
    SendFlow* control = nullptr;
    std::vector<SendFlow*> answers;
};

}  // namespace net::p2p
