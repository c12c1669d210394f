#include "api/display3D/TextureBase3DObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/display3D/Context3DObject.h"
#include "api/display3D/UploadJob.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;

TextureBase3DObject::~TextureBase3DObject() {
    m_context3D = nullptr;
}

bool TextureBase3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_context3D);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

TextureBase3DObject::LockedBitmap::LockedBitmap(Toplevel* toplevel, ScriptObject* bitmapData) {
    render::BitmapDataCore* bitmap = static_cast<BitmapDataObject*>(bitmapData)->sharedCore().get();
    render::Canvas* canvas = bitmap ? bitmap->writableCanvas() : nullptr;
    if (!canvas || !canvas->lock(nullptr, 0))
        toplevel->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    m_canvas = canvas;
}

TextureBase3DObject::LockedBitmap::~LockedBitmap() {
    m_canvas->unlock(0);
}

const uint8_t* TextureBase3DObject::LockedBitmap::pixels() const {
    return m_canvas->getBaseAddress();
}

int32_t TextureBase3DObject::LockedBitmap::rowBytes() const {
    return m_canvas->getRowBytes();
}

int32_t TextureBase3DObject::LockedBitmap::width() const {
    return m_canvas->width.get();
}

int32_t TextureBase3DObject::LockedBitmap::height() const {
    return m_canvas->height.get();
}

bool TextureBase3DObject::LockedBitmap::bottomUp() const {
    return m_canvas->isBottomUp();
}

void TextureBase3DObject::setContext3D(Context3DObject* context3D) {
    m_context3D = context3D;
}

Context3DObject* TextureBase3DObject::context3D() const {
    return m_context3D.get();
}

bool TextureBase3DObject::strictFormats() const {
    Context3DObject* owner = m_context3D.get();
    return !owner || owner->core()->switches().strictFormats;
}

bool TextureBase3DObject::strictMipLevels() const {
    Context3DObject* owner = m_context3D.get();
    return !owner || owner->core()->switches().strictMipLevels;
}

void TextureBase3DObject::awaitUploadResult(uint32_t kind) {
    if (Context3DObject* owner = m_context3D.get()) owner->addWaitingTexture(kind, this);
}

void TextureBase3DObject::forgetUploadResult() {
    if (Context3DObject* owner = m_context3D.get()) owner->removeWaitingTexture(this);
}

int32_t TextureBase3DObject::applicationSwfVersion() const {
    Context3DObject* owner = m_context3D.get();
    coreplayer::CorePlayer* player = owner ? owner->core()->player() : nullptr;
    return player ? player->swfVersionLevel : coreplayer::CorePlayer::kDefaultSwfVersionLevel;
}

bool TextureBase3DObject::startUploadWorker(Zunder::TSafeThread& thread, Zunder::ThreadFunction function,
                                            int schedulingMode, const char* name) {
    Context3DObject* owner = m_context3D.get();
    m_workerCount = owner ? owner->uploadWorkers() : nullptr;
    if (m_workerCount) m_workerCount->started();
    if (thread.start(function, this, schedulingMode, name, nullptr)) return true;
    if (m_workerCount) m_workerCount->finished();
    return false;
}

void TextureBase3DObject::requireContext(const stage3d::TextureCore* core) {
    if (!core->context) toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
}

void TextureBase3DObject::requireMipLevel(uint32_t miplevel, uint32_t width, uint32_t height) {
    const uint32_t levels = stage3d::TextureCore::mipLevelCount(width, height, 0);
    if (miplevel < levels || (miplevel == levels && !strictMipLevels())) return;
    toplevel()->throwArgumentError(Errors::MiplevelTooLarge);
}

void TextureBase3DObject::requireBytes(ScriptObject* byteArray, uint32_t offset, uint64_t needed) {
    const uint64_t length = byteArrayLength(byteArray);
    if (length <= offset || length - offset < needed) toplevel()->throwRangeError(Errors::BadInputSize);
}

void TextureBase3DObject::dispatchUploadEvent(int32_t errorId) {
    AvmCore* avm = core();
    if (errorId == 0)
        dispatchPlainEvent(avm->internStringLatin1("textureReady"));
    else
        dispatchErrorEventForId(avm->internStringLatin1("error"), false, false, errorId);
}

const uint8_t* byteArrayBytesAt(ScriptObject* byteArray, uint32_t offset) {
    return static_cast<ByteArrayObject*>(byteArray)->byteArray().readableArray() + offset;
}

uint32_t byteArrayLength(ScriptObject* byteArray) {
    return static_cast<ByteArrayObject*>(byteArray)->byteArray().length();
}

}  // namespace Quenvar
