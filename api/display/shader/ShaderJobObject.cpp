/*
 * Takes a shader job from its start to its written result. startWith checks the shader, target,
 * program and sizes, allocates the output buffer, fixes the values the workers read and queues the
 * job on the player's manager. Once the workers are done, the manager has complete pass the buffer
 * to one of three writers, chosen by which typed target is set. Rows lie m_rowBytes apart in the
 * buffer, so the writers step by that stride, which can exceed a row's own data. The buffer is
 * released whichever way completion ends.
 */
#include "api/display/shader/ShaderJobObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "api/display/BitmapDataObject.h"
#include "api/display/shader/ShaderDataObject.h"
#include "api/display/shader/ShaderJobManager.h"
#include "api/display/shader/ShaderObject.h"
#include "api/display/shader/ShaderProgramFactory.h"
#include "api/display/shader/ShaderTargets.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/shader/ShaderProgram.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// Must pass the same alignment as the aligned new[] in startWith; a plain delete[] would not match
// that allocation.
void ShaderJobObject::OutputFree::operator()(uint8_t* bytes) const {
    ::operator delete[](bytes, std::align_val_t(kOutputAlignment));
}

ShaderJobObject::ShaderJobObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    // startWith compares the target with exactly this atom to detect a missing one.
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_target), kNullObjectAtom);
}

ShaderJobObject::~ShaderJobObject() = default;

bool ShaderJobObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_shader);
    gc->traceAtom(m_target.get());
    // The manager names only the head of its queue, so later jobs stay alive through this link.
    gc->traceObjectPointer(m_next);
    gc->traceObjectPointer(m_byteArrayTarget);
    gc->traceObjectPointer(m_bitmapDataTarget);
    gc->traceObjectPointer(m_vectorTarget);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// A job already started is unaffected, since it runs the program held in m_program.
void ShaderJobObject::set_shader(ShaderObject* value) {
    m_shader = value;
}

// Accepts a value of any type; startWith sorts out the kind.
void ShaderJobObject::set_target(Atom value) {
    AvmCore::atomWriteBarrier(core()->gc, this, reinterpret_cast<Atom*>(&m_target), value);
}

// Meaningful once startWith has set the typed target and the channels: 3 float channels give 12
// bytes, a bitmap gives 4 whatever its channels.
int32_t ShaderJobObject::outputPixelBytes() const {
    return writesPixels() ? 4 : m_channels * 4;
}

void ShaderJobObject::start(bool waitForCompletion) {
    startWith(waitForCompletion,
              [this] { return createShaderProgram(m_shader->get_data(), true, m_shader->precision()); });
}

// Every check comes before the first change, so a refused start leaves the job as it was
// and startable; the size check (Error 1000) too, before the target is cleared.
void ShaderJobObject::startWith(bool waitForCompletion, const ProgramSource& source) {
    Toplevel* top = toplevel();
    if (m_started) top->throwArgumentError(coreplayer::PlayerErrorId::ShaderJobStarted);
    if (!m_shader) top->throwNullArgumentError("shader");
    if (!m_shader->get_data()) top->throwArgumentError(coreplayer::PlayerErrorId::ShaderWithoutByteCode);
    // Kept in a local because m_target is cleared before the job is queued.
    const Atom target = m_target.get();
    if (target == kNullObjectAtom) top->throwNullArgumentError("target");
    const ShaderImageKind kind = shaderImageKindOf(target);
    if (kind == ShaderImageKind::kNone) top->throwArgumentError(ErrorId::InvalidParam);

    // 64-bit values keep the stride arithmetic below from overflowing before the size limit has
    // been checked.
    int64_t jobWidth = m_width, jobHeight = m_height, rowBytes = 0;
    if (kind == ShaderImageKind::kBitmapData) {
        // A bitmap's own surface decides the job's size, so the script's width and height are
        // ignored here.
        const std::shared_ptr<render::BitmapDataCore>& bitmap =
            static_cast<BitmapDataObject*>(atomObject(target))->sharedCore();
        render::Canvas* canvas = bitmap && bitmap->ensureOwnPixels() ? bitmap->canvas() : nullptr;
        if (!canvas || canvas->getRowBytes() == 0) top->throwArgumentError(ErrorId::InvalidParam);
        jobWidth = canvas->width.get();
        jobHeight = canvas->height.get();
        // The surface's stride may be negative, while the buffer is laid out with a positive one:
        // -400 becomes 400.
        rowBytes = std::abs(int64_t(canvas->getRowBytes()));
    } else if (jobWidth < 1 || jobHeight < 1) {
        top->throwArgumentError(ErrorId::InvalidParam);
    }
    std::shared_ptr<const render::ShaderProgram> program = source();
    // The factory in ShaderProgramFactory.cpp returns null, so a native start that gets this far
    // is refused here.
    if (!program) top->throwArgumentError(ErrorId::InvalidParam);
    // Float rows are padded up to a multiple of 16 bytes: 3 channels by 5 pixels take 60 bytes,
    // and (60 + 15) & ~15 gives 64.
    if (kind != ShaderImageKind::kBitmapData)
        rowBytes = (int64_t(program->outputChannels()) * jobWidth * 4 + 15) & ~int64_t(15);
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) top->throwArgumentError(ErrorId::InvalidParam);
    // A side of 8191 passes and 8192 is refused. A bitmap with an empty side also ends here,
    // whereas an empty size for the other kinds was refused above as an invalid parameter.
    if (jobWidth < 1 || jobHeight < 1 || jobHeight >= kSizeLimit || jobWidth >= kSizeLimit || rowBytes < 1)
        top->throwError(ErrorId::OutOfMemory);
    const size_t outputBytes = size_t(rowBytes * jobHeight) + kOutputSlack;
    // The nothrow form returns null on failure, which becomes a script error instead of a C++
    // exception.
    auto* output = static_cast<uint8_t*>(
        ::operator new[](outputBytes, std::align_val_t(kOutputAlignment), std::nothrow));
    if (!output) top->throwError(ErrorId::OutOfMemory);

    m_output.reset(output);
    m_program = std::move(program);
    m_channels = m_program->outputChannels();
    m_jobWidth = int32_t(jobWidth);
    m_jobHeight = int32_t(jobHeight);
    m_rowBytes = int32_t(rowBytes);
    ScriptObject* typed = atomObject(target);
    // Exactly one of the three becomes non-null. They are set before m_target is cleared, so the
    // job goes on referring to its target object.
    m_bitmapDataTarget = kind == ShaderImageKind::kBitmapData ? typed : nullptr;
    m_byteArrayTarget = kind == ShaderImageKind::kByteArray ? typed : nullptr;
    m_vectorTarget = kind == ShaderImageKind::kNumberVector ? typed : nullptr;
    // Both counters are reset before addJob, because workers may pick the job up as soon as it is
    // queued.
    m_rowsDone.store(0, std::memory_order_relaxed);
    m_doneWorkers.store(0, std::memory_order_relaxed);
    set_target(kNullObjectAtom);
    // The first job that gets this far creates the manager; later jobs of the same player share
    // it.
    if (!player->shaderJobs) player->shaderJobs = ShaderJobManager::create(player->heap(), &player->threads);
    ShaderJobManager* manager = player->shaderJobs;
    manager->addJob(this);
    m_started = true;
    // This also completes jobs queued earlier by starts that did not wait, and those then get no
    // event either.
    if (waitForCompletion) manager->waitAll();
}

void ShaderJobObject::complete(bool dispatch) {
    // Progress reads 1 from here on, for a cancelled job too.
    m_rowsDone.store(uint32_t(m_jobHeight), std::memory_order_relaxed);
    if (m_cancelled.load(std::memory_order_relaxed)) {
        releaseOutput();
        return;
    }
    if (!dispatch) {
        writeResult();
        return;
    }
    bool written = false;
    {
        // The frame covers only the writing and is gone before the event below is dispatched.
        ExceptionFrame frame(core());
        try {
            written = writeResult();
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            // writeResult has already released the buffer while unwinding; resetting it again does
            // nothing.
            releaseOutput();
            reportUncaughtError(core()->currentException);
        }
    }
    // Stays false after a caught error or a lost surface, so neither dispatches "complete".
    if (written)
        dispatchShaderEvent(core()->internConstantStringLatin1("complete"), false, false, m_bitmapDataTarget,
                            m_byteArrayTarget, m_vectorTarget);
}

bool ShaderJobObject::writeResult() {
    // A destructor frees the buffer on every return and also when a writer throws, which matters
    // for the waiting start, where errors propagate.
    struct Release {
        ShaderJobObject& job;
        ~Release() { job.releaseOutput(); }
    } release{*this};
    if (m_bitmapDataTarget) return writeBitmapResult();
    if (m_byteArrayTarget) writeByteArrayResult();
    if (m_vectorTarget) writeVectorResult();
    return true;
}

// The rows go into the surface as it is now, top row first whichever way the surface
// stores them, clipped to its size (a script may have replaced the pixels since). A
// bitmap the script holds locked stays locked; one that is not is locked around the copy,
// so whoever shows it sees the result once. An opaque surface keeps its alpha at 255.
bool ShaderJobObject::writeBitmapResult() {
    const std::shared_ptr<render::BitmapDataCore>& bitmap =
        static_cast<BitmapDataObject*>(m_bitmapDataTarget.get())->sharedCore();
    render::Canvas* canvas = bitmap && bitmap->ensureOwnPixels() ? bitmap->canvas() : nullptr;
    if (!canvas || canvas->getRowBytes() == 0) return false;
    const bool heldLocked = bitmap->isLocked();
    if (!heldLocked) bitmap->lock();
    if (canvas->lock(nullptr, 0)) {
        // A 100x50 job written to a surface that is now 60x80 copies 50 rows of 60 pixels, 240
        // bytes each.
        const int32_t rows = std::min(m_jobHeight, canvas->height.get());
        const int32_t rowPixels = std::min(m_jobWidth, canvas->width.get());
        const bool opaque = canvas->kind.get() == render::Canvas::kOpaque32;
        for (int32_t y = 0; y < rows; ++y) {
            int32_t stride = 0;
            uint8_t* row = canvas->getPixelAddress(0, y, &stride);
            if (!row) continue;
            // Bounded by the buffer's stride, the surface's stride and the clipped pixels, so a
            // copy neither reads past its source row nor runs over the destination row.
            const size_t bytes = std::min<size_t>(
                {size_t(m_rowBytes), size_t(std::abs(int64_t(stride))), size_t(rowPixels) * 4});
            std::memcpy(row, m_output.get() + int64_t(m_rowBytes) * y, bytes);
            // Alpha is the last byte of each 4-byte pixel, hence the start at 3.
            if (opaque)
                for (size_t x = 3; x < bytes; x += 4) row[x] = 0xFF;
        }
        canvas->unlock(0);
        bitmap->invalidateRect(Zunder::SRECT{0, canvas->width.get(), 0, canvas->height.get()}, true);
    }
    if (!heldLocked) bitmap->unlock();
    return true;
}

void ShaderJobObject::writeByteArrayResult() {
    auto* target = static_cast<ByteArrayObject*>(m_byteArrayTarget.get());
    ByteArray& bytes = target->byteArray();
    const uint32_t rowFloats = uint32_t(m_channels) * uint32_t(m_jobWidth);
    // The length becomes exactly the unpadded result: 3 channels, 5 wide and 2 high give 15 floats
    // a row and 120 bytes, though the buffer's rows start 64 apart.
    bytes.setLength(rowFloats * 4 * uint32_t(m_jobHeight));
    bytes.setPosition(0);
    // Fetched after setLength, since resizing may move the storage.
    uint8_t* into = bytes.writableArray();
    for (int32_t y = 0; y < m_jobHeight; ++y) {
        const uint8_t* from = m_output.get() + int64_t(m_rowBytes) * y;
        uint8_t* row = into + size_t(rowFloats) * 4 * y;
        if (bytes.endian == DataIOBase::kLittleEndian) {
            std::memcpy(row, from, size_t(rowFloats) * 4);
            continue;
        }
        // For the other byte order each float is reversed on its own: source bytes 0 1 2 3 are
        // stored as 3 2 1 0.
        for (uint32_t i = 0; i < rowFloats; ++i)
            for (int b = 0; b < 4; ++b) row[i * 4 + b] = from[i * 4 + 3 - b];
    }
}

void ShaderJobObject::writeVectorResult() {
    auto* target = static_cast<DoubleVectorObject*>(m_vectorTarget.get());
    const uint32_t rowFloats = uint32_t(m_channels) * uint32_t(m_jobWidth);
    target->setLength(rowFloats * uint32_t(m_jobHeight));
    uint32_t index = 0;
    for (int32_t y = 0; y < m_jobHeight; ++y) {
        // Reading floats in place relies on the 16-byte buffer alignment and the stride rounded to
        // 16.
        const auto* from = reinterpret_cast<const float*>(m_output.get() + int64_t(m_rowBytes) * y);
        // The index runs on across rows, so row padding never reaches the vector.
        for (uint32_t i = 0; i < rowFloats; ++i) target->setNativeUintProperty(index++, double(from[i]));
    }
}

}  // namespace Quenvar
