#pragma once
// A telemetry transport that keeps what it is sent, for tests that read the profiler's
// view back.

#include <cstdint>
#include <utility>
#include <vector>

#include "devtools/telemetry/Telemetry.h"

namespace telemetrytest {

struct RecordingTransport : coreplayer::TelemetryTransport {
    coreplayer::TelemetryListener* listener = nullptr;
    std::vector<uint8_t> sent;
    int opens = 0;
    bool disconnectOnOpen = false;
    uint64_t transmitTime = 0;
    void setListener(coreplayer::TelemetryListener* l) override { listener = l; }
    bool open() override {
        ++opens;
        if (disconnectOnOpen) listener->onDisconnected();
        return true;
    }
    void close() override {}
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, size_t length) override {
        sent.insert(sent.end(), bytes, bytes + length);
    }
    void flush() override {}
    size_t memoryUsed() const override { return 0; }
    uint64_t takeTransmitTime() override { return std::exchange(transmitTime, 0); }
};

}  // namespace telemetrytest
