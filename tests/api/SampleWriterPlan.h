#pragma once
// What the test listener SampleWriter writes into a sampleData event's array on this
// thread: `frames` stereo frames of a sine (the same value on both sides) followed by
// `extraBytes` zero bytes, the tone's phase counted from the event's position. It
// records every position it is given.

#include <cstdint>
#include <vector>

namespace Quenvar {

struct SampleWriterPlan {
    uint32_t frames = 2048;
    uint32_t extraBytes = 0;
    double hz = 1000;
    double amplitude = 0.25;
    std::vector<double> positions;

    static SampleWriterPlan& ofThisThread() {
        thread_local SampleWriterPlan plan;
        return plan;
    }
    // The plan of this thread, back to its defaults: a test starts from these, whatever
    // an earlier test (or an earlier repeat) left in it.
    static SampleWriterPlan& fresh() {
        SampleWriterPlan& plan = ofThisThread();
        plan = SampleWriterPlan{};
        return plan;
    }
};

}  // namespace Quenvar
