// The shared GL context scope over a recording surface: who stays the recorded user of
// the display's GL lock, when a user sees that someone else touched GL, what an unusable
// surface or a backgrounded application does, and the one lock shared with the display
// renderer's frame from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stage3d/gles/GPUContextScope.h"

using render::DisplayGPULock;
using render::DisplayGPULockScope;
using stage3d::GPUContextScope;
using stage3d::GPUUser;

namespace {

// Stands in for the plane's surface without any GL: it counts the calls a scope makes on it and
// answers with whatever valid and current are set to. Since it owns its lock, a new surface starts
// with no user of GL recorded, so each test begins from the same state.
class RecordingSurface : public render::Stage3DSurface {
public:
    bool isValid() override { return valid; }
    void release() override { ++releases; }
    bool ensureReady() override { return true; }
    // The attempt is counted and its argument kept before the answer is given, so a refused call
    // is recorded too, and a count of 0 proves that the scope did not even try.
    bool makeCurrent(bool changed) override {
        lastChanged = changed;
        ++makeCurrents;
        return current;
    }
    void done() override { ++dones; }
    uint32_t textureTarget() override { return 0x0DE1; }
    bool needsPowerOfTwo() override { return false; }
    bool hasExtension(const char*) override { return false; }
    uint32_t glMajorVersion() override { return 3; }
    DisplayGPULock* gpuLock() override { return &lock; }

    // gpuLock() hands out this one member, so all scopes over the same surface contend for the
    // same lock and read the same recorded user.
    DisplayGPULock lock{nullptr};
    bool valid = true;
    bool current = true;
    bool lastChanged = false;
    int makeCurrents = 0, dones = 0, releases = 0;
};

// A Context3D's two kinds of GL work, each keeping the other.
bool draw(RecordingSurface& surface, const void* context) {
    // The first pair names the work being done, the second the user whose record is left in place
    // if it is already there. The return value is read while the scope is alive; the lock is free
    // again once the caller has it.
    GPUContextScope scope(&surface, GPUUser::Context3DCommand, context, GPUUser::Context3DWork, context);
    return scope.changed;
}
bool upload(RecordingSurface& surface, const void* context) {
    GPUContextScope scope(&surface, GPUUser::Context3DWork, context, GPUUser::Context3DCommand, context);
    return scope.changed;
}

// The steps share one surface, so each expected value depends on the steps before it and their
// order matters. The upload reports a change because the record says Context3DCommand rather than
// Context3DWork, yet it leaves that record alone, so the next draw by the same context sees none.
// A draw by contextB replaces the holder, so contextA's next draw reports a change although the
// operation is the same.
TEST(GPUContextScope, AContextStaysTheRecordedUserAcrossItsOwnWorkAndSeesOthers) {
    RecordingSurface surface;
    int contextA = 0, contextB = 0;
    struct Step {
        const char* what;
        std::function<bool()> work;
        bool changed;
    };
    const Step steps[] = {
        {"the first draw", [&] { return draw(surface, &contextA); }, true},
        {"a second draw", [&] { return draw(surface, &contextA); }, false},
        {"an upload of its own texture", [&] { return upload(surface, &contextA); }, true},
        {"the draw after its own upload", [&] { return draw(surface, &contextA); }, false},
        {"another context's draw", [&] { return draw(surface, &contextB); }, true},
        {"the draw after another context", [&] { return draw(surface, &contextA); }, true},
        {"the display renderer's frame",
         [&] {
             DisplayGPULockScope frame(&surface.lock, GPUUser::Presentation, &surface);
             // The plain lock scope has no changed result to pass on, so this fixed value just
             // satisfies the table; the step matters for the Presentation record it leaves to the
             // next draw.
             return true;
         },
         true},
        {"the draw after the renderer", [&] { return draw(surface, &contextA); }, true},
    };
    for (const Step& step : steps) EXPECT_EQ(step.work(), step.changed) << step.what;
    EXPECT_EQ(surface.lock.operation, GPUUser::Context3DCommand);
    EXPECT_EQ(surface.lock.holder, &contextA);
    EXPECT_EQ(surface.lock.holdCount(), 0u);
}

TEST(GPUContextScope, UnrecordedWorkKeepsTheOwnerAndForceReportsAChange) {
    RecordingSurface surface;
    int context = 0, helper = 0;
    draw(surface, &context);
    {
        GPUContextScope scope(&surface, GPUUser::Unrecorded, &helper, GPUUser::NoLock, nullptr);
        // The helper is not the recorded user, so it sees a change, but its turn leaves the record
        // with the context, whose next draw therefore reports none.
        EXPECT_TRUE(scope.changed);
    }
    EXPECT_EQ(surface.lock.operation, GPUUser::Context3DCommand);
    EXPECT_FALSE(draw(surface, &context));
    // The same context is still recorded, so without the final true argument this scope would
    // report no change. The forced result also has to reach the surface through makeCurrent.
    GPUContextScope forced(&surface, GPUUser::Context3DCommand, &context, GPUUser::Context3DWork, &context,
                           true);
    EXPECT_TRUE(forced.changed);
    EXPECT_TRUE(surface.lastChanged);
}

TEST(GPUContextScope, ScopesNestOnOneThreadAndEndInReverse) {
    RecordingSurface surface;
    int context = 0;
    {
        GPUContextScope outer(&surface, GPUUser::Context3DWork, &context, GPUUser::Context3DCommand,
                              &context);
        GPUContextScope inner(&surface, GPUUser::Context3DCommand, &context, GPUUser::Context3DWork,
                              &context);
        // Both scopes hold the lock at once, which works only because the same thread may take it
        // again; each has its own makeCurrent, done and release.
        EXPECT_EQ(surface.lock.holdCount(), 2u);
        EXPECT_TRUE(inner.usable());
    }
    EXPECT_EQ(surface.lock.holdCount(), 0u);
    EXPECT_EQ(surface.dones, 2);
    EXPECT_EQ(surface.releases, 2);
}

TEST(GPUContextScope, AnUnusableSurfaceStillTakesAndReleasesTheLock) {
    struct Case {
        const char* what;
        bool valid, current;
        int dones, releases;
    };
    // The surface is released if it was valid, even when makeCurrent refused, while done is owed
    // only after a makeCurrent that succeeded. Hence 0 and 0 for the lost plane, 0 and 1 for the
    // refusal.
    for (const Case& c :
         {Case{"a lost plane", false, true, 0, 0}, Case{"a refused makeCurrent", true, false, 0, 1}}) {
        RecordingSurface surface;
        surface.valid = c.valid;
        surface.current = c.current;
        int context = 0;
        {
            GPUContextScope scope(&surface, GPUUser::Context3DCommand, &context, GPUUser::Context3DWork,
                                  &context);
            EXPECT_FALSE(scope.usable()) << c.what;
            EXPECT_EQ(surface.lock.holdCount(), 1u) << c.what;
        }
        EXPECT_EQ(surface.lock.holdCount(), 0u) << c.what;
        EXPECT_EQ(surface.dones, c.dones) << c.what;
        EXPECT_EQ(surface.releases, c.releases) << c.what;
    }
}

class Backgrounded : public stage3d::GPUUsePolicy {
public:
    bool gpuUseAllowed() override { return false; }
    Quenvar::Toplevel* catchingToplevel() override { return nullptr; }
};

// The refusal comes before the surface is touched: the scope has no lock, makeCurrent is not
// tried, and the recorded operation keeps its initial value, Created.
TEST(GPUContextScope, WhileTheApplicationIsInTheBackgroundNoLockIsTaken) {
    Backgrounded policy;
    GPUContextScope::setUsePolicy(&policy);
    RecordingSurface surface;
    int context = 0;
    {
        GPUContextScope scope(&surface, GPUUser::Context3DCommand, &context, GPUUser::Context3DWork,
                              &context);
        EXPECT_TRUE(scope.failed);
        EXPECT_TRUE(scope.notValid);
        EXPECT_EQ(scope.lock, nullptr);
    }
    // The policy is a local object set through a static function, so it has to be taken out before
    // the test returns or later scopes would consult a destroyed object. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when they fail.
    GPUContextScope::setUsePolicy(nullptr);
    EXPECT_EQ(surface.makeCurrents, 0);
    EXPECT_EQ(surface.releases, 0);
    EXPECT_EQ(surface.lock.operation, GPUUser::Created);
}

// The display renderer's frame and a Context3D's draws on two threads: the one lock
// keeps their GL work apart, and each sees the other's turns.
TEST(GPUContextScope, TheRendererFrameAndAContextDrawNeverOverlap) {
    RecordingSurface surface;
    int context = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto work = [&] {
        // fetch_add gives the count before the increment: 0 when alone, 1 when the other thread is
        // between the two calls. The counters are atomic so that an overlap is detected without
        // the check itself being a data race.
        if (inside.fetch_add(1) != 0) overlapped = true;
        inside.fetch_sub(1);
    };
    std::thread renderer([&] {
        for (int frame = 0; frame < 2000; ++frame) {
            DisplayGPULockScope present(&surface.lock, GPUUser::Presentation, &surface);
            work();
        }
    });
    int changes = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        GPUContextScope scope(&surface, GPUUser::Context3DCommand, &context, GPUUser::Context3DWork,
                              &context);
        work();
        // Adds 1 for a turn that saw another user and 0 otherwise. How often the threads alternate
        // is up to the scheduler, so only the first turn is certain to count: it finds either
        // Created or Presentation recorded.
        changes += scope.changed;
    }
    // The renderer thread uses locals of this test by reference, so it must end before they are
    // checked and destroyed.
    renderer.join();
    EXPECT_FALSE(overlapped);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(surface.lock.holdCount(), 0u);
}

}  // namespace
