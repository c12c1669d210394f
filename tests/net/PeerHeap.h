#pragma once
// The peer transport's buffers, nodes and numbers take their memory from the process
// heap, so its tests run with one.

#include <gtest/gtest.h>

#include "base/memory/GCHeap.h"

namespace net::p2p {

class PeerHeap : public ::testing::Test {
protected:
    void SetUp() override { Zunder::GCHeap::init(Zunder::GCHeapConfig()); }
    void TearDown() override { Zunder::GCHeap::destroy(); }
};

}  // namespace net::p2p
