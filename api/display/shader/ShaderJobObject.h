#pragma once
// The native half of a ShaderJob: a shader run once over a target image on the player's
// shader workers (ShaderJobManager.h).
//
// A job is created (not started), then started: `start` checks everything first, so a
// refused start changes nothing and leaves the job startable; a start that passes sets
// `started` for good, so a job runs once. While it runs, exactly one typed target is
// set (the BitmapData, ByteArray or Vector.<Number> the result goes to) and the script
// `target` reads null. The workers write their bands of rows into the job's own output
// buffer, never into the target; the result reaches the target on the main thread when
// the job completes, and "complete" is dispatched unless `start` waited for it. A
// cancelled job completes without writing or dispatching anything.
//
// What the workers read (the program, the sizes, the output buffer) is set before the
// job joins the queue and does not change until it leaves it; what they write is their
// own rows of the output, the progress counter and their bit of `doneWorkers`, all
// three atomics or disjoint, as is the cancel flag the main thread writes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/runtime/SlotStorage.h"

namespace render {
class ShaderProgram;
}

namespace Quenvar {

class ShaderJobManager;
class ShaderObject;

class ShaderJobObject : public EventDispatcherObject {
public:
    // The program a started job runs, asked for once its target has passed the checks.
    using ProgramSource = std::function<std::shared_ptr<const render::ShaderProgram>()>;
    // The largest width and height a job computes, each exclusive.
    static constexpr int32_t kSizeLimit = 8192;

    ShaderJobObject(VTable* vtable, ScriptObject* delegate);
    ~ShaderJobObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // `start` with the program `source` gives (the shader program factory's, for the
    // native): the checks of a start in their order, the output buffer, the job queued
    // on the player's manager, and with `waitForCompletion` the wait for every queued
    // job. A core that is no player's runs no job: ArgumentError 2004 after the checks.
    void startWith(bool waitForCompletion, const ProgramSource& source);

    // ----- natives
    void start(bool waitForCompletion);
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    ShaderObject* get_shader() { return m_shader; }
    void set_shader(ShaderObject* value);
    Atom get_target() { return m_target.get(); }
    void set_target(Atom value);
    int32_t get_width() { return m_width; }
    void set_width(int32_t value) { m_width = value; }
    int32_t get_height() { return m_height; }
    void set_height(int32_t value) { m_height = value; }
    // Rows done over the rows of the job, unguarded: NaN before a start.
    double get_progress() { return double(m_rowsDone.load(std::memory_order_relaxed)) / double(m_jobHeight); }

private:
    friend class ShaderJobManager;

    // The output buffer's bytes beyond the rows, and its alignment.
    static constexpr size_t kOutputSlack = 64;
    static constexpr size_t kOutputAlignment = 16;
    struct OutputFree {
        void operator()(uint8_t* bytes) const;
    };

    bool writesPixels() const { return m_bitmapDataTarget != nullptr; }
    // Bytes of one output pixel: 4 for a bitmap, 4 a channel for floats.
    int32_t outputPixelBytes() const;
    // Points the typed target at the BitmapData's surface: its size and row stride become
    // the job's. ArgumentError 2004 for a bitmap without a surface with a row stride.
    void targetBitmapData(ScriptObject* bitmapData);
    // Progress 1, and unless cancelled the result written into the typed target; then,
    // with `dispatch`, "complete", any error of the writing reported as uncaught (the
    // frame's poll has no caller to give it to). Without `dispatch` errors propagate.
    void complete(bool dispatch);
    // False when the result could not be written (a bitmap that lost its surface).
    bool writeResult();
    bool writeBitmapResult();
    void writeByteArrayResult();
    void writeVectorResult();
    void releaseOutput() { m_output.reset(); }

    Zunder::RCMember<ShaderObject> m_shader;
    AtomMember m_target;
    std::shared_ptr<const render::ShaderProgram> m_program;
    // The manager's queue: the next job, linked under the manager's lock.
    Zunder::RCMember<ShaderJobObject> m_next;
    Zunder::RCMember<ScriptObject> m_byteArrayTarget;
    Zunder::RCMember<ScriptObject> m_bitmapDataTarget;
    Zunder::RCMember<ScriptObject> m_vectorTarget;
    std::atomic<bool> m_cancelled{false};
    bool m_started = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_jobWidth = 0;
    int32_t m_jobHeight = 0;
    int32_t m_rowBytes = 0;
    int32_t m_channels = 0;
    std::unique_ptr<uint8_t[], OutputFree> m_output;
    std::atomic<uint32_t> m_doneWorkers{0};
    std::atomic<uint32_t> m_rowsDone{0};
    // gcTrace names m_shader, m_target, m_next and the three typed targets.
};

}  // namespace Quenvar
