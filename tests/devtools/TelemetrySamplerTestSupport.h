#pragma once
// A booted core with a telemetry session on virtual time, for the sampler tests: the
// script frames a sample sees are method frames of the builtin block's methods, entered
// as running methods enter theirs.

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "devtools/telemetry/Telemetry.h"
#include "tests/devtools/RecordingTelemetryTransport.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace telemetrytest {

// An address as the records carry it: its bits as a double.
inline std::string idText(uintptr_t address) {
    const uint64_t bits = address;
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    std::ostringstream out;
    out << std::setprecision(17) << value;
    return "id=d:" + out.str() + ",";
}
inline std::string idText(const void* address) {
    return idText(reinterpret_cast<uintptr_t>(address));
}

constexpr uint64_t kMicrosecond = 1000;  // in nanoseconds of the clock

class SamplerWorldTest : public Quenvar::BuiltinWorldTest {
protected:
    void SetUp() override {
        Zunder::setClockSource(&clock);
        BuiltinWorldTest::SetUp();
        session = std::make_unique<coreplayer::Telemetry>(&transport);
        session->start();
        m_seen = allRecords().size();
        Quenvar::VTable* methods = Quenvar::atomObject(definition("Array"))->asClassClosure()->ivtable();
        for (uint32_t i = 0; i < methods->methodCount(); ++i)
            if (Quenvar::MethodEnv* env = methods->methodEnv(i); env && env->method()) envs.push_back(env);
        ASSERT_GE(envs.size(), 3u);
    }
    void TearDown() override {
        releaseSamplers();
        session.reset();
        BuiltinWorldTest::TearDown();
        Zunder::setClockSource(nullptr);
    }
    // The test's samplers go before the session and the core.
    virtual void releaseSamplers() {}

    // Every record since the session's opening ones.
    std::vector<std::string> allRecords() {
        session->flush();
        miniamf3::Reader reader(transport.sent);
        std::vector<std::string> all;
        while (!reader.atEnd()) all.push_back(reader.value());
        return all;
    }
    // The records sent since the last call.
    std::vector<std::string> newRecords() {
        std::vector<std::string> all = allRecords();
        std::vector<std::string> fresh(all.begin() + long(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    static std::vector<std::string> named(const std::vector<std::string>& records,
                                          const std::string& metric) {
        std::vector<std::string> found;
        const std::string key = "name=s:\"" + metric + "\"";
        for (const std::string& record : records)
            if (record.find(key) != std::string::npos) found.push_back(record);
        return found;
    }
    std::string nameOf(Quenvar::MethodEnv* env) { return Quenvar::utf8Copy(env->method()->getMethodName()); }

    // The session's clock now.
    uint64_t now() const { return session->getTime(); }

    Zunder::VirtualClock clock;
    RecordingTransport transport;
    std::unique_ptr<coreplayer::Telemetry> session;
    std::vector<Quenvar::MethodEnv*> envs;

private:
    size_t m_seen = 0;
};

// Method frames entered innermost last, left in reverse, as calls nest.
class FrameChain {
public:
    FrameChain(Quenvar::AvmCore* core, const std::vector<Quenvar::MethodEnv*>& outerFirst)
        : m_core(core), m_frames(outerFirst.size()) {
        for (size_t i = 0; i < outerFirst.size(); ++i) m_frames[i].enter(core, outerFirst[i]);
    }
    ~FrameChain() {
        for (size_t i = m_frames.size(); i-- > 0;) m_frames[i].exit(m_core);
    }
    FrameChain(const FrameChain&) = delete;
    FrameChain& operator=(const FrameChain&) = delete;

private:
    Quenvar::AvmCore* m_core;
    std::vector<Quenvar::MethodFrame> m_frames;
};

}  // namespace telemetrytest
