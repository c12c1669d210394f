#pragma once
// The native half of a TextureBase, the base of every texture a Context3D creates: the
// Context3D that created it (which holds the waiting lists of asynchronous uploads and
// the behaviour switches), and the shared steps of the uploads of its subclasses.
//
// A subclass holds one counted reference to its texture core, null once disposed. The
// texture is live while that core has its context, orphaned once the Context3D was
// disposed (uploads raise Error 3694, dispose still works), disposed after `dispose`
// (every native returns at once). The native `dispose` calls the virtual `dispose`, so
// it does what the texture's own class does.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "base/threads/TSafeThread.h"

namespace render {
class BitmapDataCore;
class Canvas;
}  // namespace render

namespace stage3d {
class TextureCore;
}

namespace Quenvar {

class Context3DObject;
class UploadWorkerCount;

class TextureBase3DObject : public EventDispatcherObject {
public:
    TextureBase3DObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}
    ~TextureBase3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Asynchronous uploads, for the Context3D's waiting lists: join the worker; whether
    // the poll has a result to report; report it; whether the texture stays in its list
    // afterwards (a decoded result still waits for the main thread).
    virtual void finishPendingUpload() {}
    virtual bool uploadResultReady() const { return false; }
    virtual void dispatchUploadResult() {}
    virtual bool uploadStillWaiting() const { return false; }

    // ----- natives
    virtual void dispose() {}

protected:
    // The canvas of a BitmapData made its own and locked over its whole area, unlocked
    // again when the lock goes; ArgumentError 2015 when the bitmap has no pixels, no
    // canvas once they were made its own, or a canvas that cannot be locked.
    class LockedBitmap {
    public:
        LockedBitmap(Toplevel* toplevel, ScriptObject* bitmapData);
        ~LockedBitmap();
        LockedBitmap(const LockedBitmap&) = delete;
        LockedBitmap& operator=(const LockedBitmap&) = delete;
        const uint8_t* pixels() const;
        int32_t rowBytes() const;
        int32_t width() const;
        int32_t height() const;
        bool bottomUp() const;

    private:
        render::Canvas* m_canvas = nullptr;
    };

    void setContext3D(Context3DObject* context3D);
    Context3DObject* context3D() const;
    // The switches of the creating context; both on when it is gone.
    bool strictFormats() const;
    bool strictMipLevels() const;
    // Error 3694 when the core's context is gone.
    void requireContext(const stage3d::TextureCore* core);
    // ArgumentError 3674 unless `miplevel` is below the level count of a `width` x
    // `height` texture, or equal to it while `strictMipLevels` is off.
    void requireMipLevel(uint32_t miplevel, uint32_t width, uint32_t height);
    // Adds the texture to its Context3D's waiting list of `kind` (0 textures, 1 cube
    // textures, 2 rectangle textures) and drops it from there.
    void awaitUploadResult(uint32_t kind);
    void forgetUploadResult();
    // The application's SWF version level, which gates the ZQT headers.
    int32_t applicationSwfVersion() const;
    // Starts `function(this)` on `thread`, counted among the creating context's upload
    // workers; the worker function holds `workerShare()` until it returns.
    bool startUploadWorker(Zunder::TSafeThread& thread, Zunder::ThreadFunction function, int schedulingMode,
                           const char* name);
    std::shared_ptr<UploadWorkerCount> workerShare() const { return m_workerCount; }
    // RangeError 3669 unless `needed` bytes follow `offset` in the array.
    void requireBytes(ScriptObject* byteArray, uint32_t offset, uint64_t needed);
    // Dispatches "textureReady" for 0 and an "error" ErrorEvent of any other id.
    void dispatchUploadEvent(int32_t errorId);

private:
    Zunder::RCMember<Context3DObject> m_context3D;
    std::shared_ptr<UploadWorkerCount> m_workerCount;
    // gcTrace names m_context3D.
};

// The bytes of a ByteArray from `offset`, read in place.
const uint8_t* byteArrayBytesAt(ScriptObject* byteArray, uint32_t offset);
uint32_t byteArrayLength(ScriptObject* byteArray);

}  // namespace Quenvar
