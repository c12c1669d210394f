/*
 * Runs the upload steps that texture classes share: one worker thread per texture, an atomic state
 * for its progress, and the report a poll turns into script events. A compressed upload has its
 * header checked and is then decoded, either at once with errors raised to the caller, or on a
 * worker from a private copy. A worker's decoded result waits in the decoder until the poll
 * uploads it on the main thread. Subclasses must join the previous worker before starting an
 * upload, because the decoder, the copy and the target snapshot are reused without a lock.
 */
#include "api/display3D/TextureBase3DObject.h"

#include <algorithm>
#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "api/display3D/CompressedTextureUpload.h"
#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "api/display3D/UploadJob.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/zqt/ZqtDecoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;

namespace {

uint32_t uploadStateOf(CompressedOutcome outcome) {
    switch (outcome) {
        case CompressedOutcome::Done:
            return TextureBase3DObject::kDone;
        case CompressedOutcome::DecodeFailed:
            return TextureBase3DObject::kFailed;
        case CompressedOutcome::FormatRefused:
            return TextureBase3DObject::kFormatRefused;
        case CompressedOutcome::NotSquare:
            return TextureBase3DObject::kNotSquare;
        case CompressedOutcome::SizeMismatch:
            return TextureBase3DObject::kSizeMismatch;
        case CompressedOutcome::TooManyLevels:
            return TextureBase3DObject::kTooManyLevels;
        // Neither is an error. Decoded data still has to be uploaded, and with the context gone
        // the state stays at waiting, for which the poll dispatches no event.
        case CompressedOutcome::Decoded:
        case CompressedOutcome::ContextGone:
            return TextureBase3DObject::kWaiting;
    }
    // Reached only by a value outside the enumeration; it counts as a decoding failure.
    return TextureBase3DObject::kFailed;
}

// The error of a refused upload state, 0 for the others.
int32_t uploadErrorOf(uint32_t state) {
    switch (state) {
        case TextureBase3DObject::kFailed:
            return Errors::TextureDecodingFailed;
        case TextureBase3DObject::kFormatRefused:
            return Errors::TextureFormatMismatch;
        case TextureBase3DObject::kNotSquare:
            return Errors::TextureNotSquare;
        case TextureBase3DObject::kSizeMismatch:
            return Errors::TextureSizeMismatch;
        case TextureBase3DObject::kTooManyLevels:
            return Errors::MiplevelTooLarge;
        case TextureBase3DObject::kInvalidBitmap:
            return coreplayer::PlayerErrorId::InvalidBitmapData;
        case TextureBase3DObject::kUploadFailed:
            return Errors::TextureUploadFailed;
        // Running, done and waiting all end here. As 0 also stands for success in
        // `dispatchUploadEvent`, callers must tell done from the other two themselves.
        default:
            return 0;
    }
}

}  // namespace

// `handleJob` stores the job constants in the texture's state unconverted, and `uploadErrorOf`
// reads them back under these names. Numbers that drift apart would report the wrong error.
static_assert(UploadJob::kDone == TextureBase3DObject::kDone &&
                  UploadJob::kFormatRefused == TextureBase3DObject::kFormatRefused &&
                  UploadJob::kInvalidBitmap == TextureBase3DObject::kInvalidBitmap &&
                  UploadJob::kUploadFailed == TextureBase3DObject::kUploadFailed,
              "a job's failure is the texture's upload state");

TextureBase3DObject::TextureBase3DObject(VTable* vtable, ScriptObject* delegate, uint32_t threadKind)
    : EventDispatcherObject(vtable, delegate), m_uploadThread(threadKind) {}

// The subclass part is already destroyed here, so a subclass whose worker uses its members has to
// join in its own destructor. This join covers what the base class owns.
TextureBase3DObject::~TextureBase3DObject() {
    TextureBase3DObject::finishPendingUpload();
    m_context3D = nullptr;
}

void TextureBase3DObject::finishPendingUpload() {
    if (m_uploadThread.isRunning()) {
        m_uploadThread.waitForExit(0x7FFFFFFF);
        // Dropped only if the worker had to be waited for. One that had already exited leaves its
        // decoder for the poll to upload.
        m_decoder.reset();
    }
    // Sent after the join, when the worker can no longer store another one.
    sendWorkerMetric();
}

// There is a single slot, so a newer metric replaces one not yet sent.
void TextureBase3DObject::keepWorkerMetric(std::unique_ptr<WorkerUploadMetric> metric) {
    std::lock_guard<std::mutex> hold(m_workerMetricLock);
    m_workerMetric = std::move(metric);
}

void TextureBase3DObject::sendWorkerMetric() {
    std::unique_ptr<WorkerUploadMetric> metric;
    {
        // The lock covers just the move, so a worker storing a metric never waits for the sending.
        // Emptying the slot also means that the join and the poll cannot send the same metric
        // twice.
        std::lock_guard<std::mutex> hold(m_workerMetricLock);
        metric = std::move(m_workerMetric);
    }
    if (!metric) return;
    Stage3DCallSpan span = Stage3DCallSpan::ofObject(this);
    if (metric->rectangle) {
        // Negative values count as 0, the product is formed in 64 bits, and the length is capped
        // by the bytes at hand: 256 bytes a row over 64 rows is 16384, but with 10000 stored bytes
        // 10000 are sent.
        const uint64_t length =
            uint64_t(std::max<int64_t>(metric->rowBytes, 0)) * uint64_t(std::max(metric->height, 0));
        span.sendMetric(
            Stage3DCallSpan::Call::RectangleTextureUpload,
            {this,
             Stage3DCallSpan::Bytes{metric->bytes.data(), std::min<uint64_t>(length, metric->bytes.size())},
             metric->rowBytes, metric->format, metric->width, metric->height, metric->bottomUp});
        return;
    }
    // The level is given as 0 because asynchronous pixel uploads accept no other.
    span.sendTextureUpload(
        Stage3DCallSpan::Call::TextureUpload,
        {this, metric->bytes.data(), metric->rowBytes, metric->format, metric->compressedEncoding,
         metric->width, metric->height, metric->bottomUp, 0, metric->levelWidth, metric->levelHeight, 0});
}

// A disposed texture has no core and so leaves the waiting list, even if its state still says
// waiting.
bool TextureBase3DObject::uploadStillWaiting() const {
    return uploadState() == kWaiting && compressedTarget().core;
}

void TextureBase3DObject::dispatchUploadResult() {
    sendWorkerMetric();
    // Uploading the decoded data changes the state, so it is read again below. From waiting (6) a
    // successful upload leads to done (1) and "textureReady"; if it stays at 6, nothing is
    // dispatched.
    if (uploadState() == kWaiting) uploadDecodedNow();
    const uint32_t state = uploadState();
    if (state == kDone)
        dispatchUploadEvent(0);
    else if (const int32_t errorId = uploadErrorOf(state))
        dispatchUploadEvent(errorId);
}

// Without a core, `uploadStillWaiting` is false and a decoded result is dropped, which suits
// textures that take no compressed data.
CompressedTarget TextureBase3DObject::compressedTarget() const {
    return {};
}

void TextureBase3DObject::uploadCompressed(ScriptObject* data, uint32_t byteArrayOffset, bool async,
                                           uint32_t waitingList, const char* workerName) {
    // Checked before the state, decoder or copy is touched. The caller must have joined the worker
    // already, as all three are replaced below.
    const ZqtBlockExtent extent = checkZqtHeader(toplevel(), data, byteArrayOffset, applicationSwfVersion());
    m_zqtVersion = extent.version;
    if (async) {
        // An old decoder borrows the old copy, so it has to go before that memory is freed.
        m_decoder.reset();
        m_zqtCopyLength = extent.length;
        m_zqtCopy = std::make_unique<uint8_t[]>(size_t(extent.length));
        // The worker reads this copy, so the script may change or shrink its ByteArray as soon as
        // the native returns.
        std::memcpy(m_zqtCopy.get(), byteArrayBytesAt(data, byteArrayOffset), size_t(extent.length));
        m_workerTarget = std::make_unique<CompressedTarget>(compressedTarget());
        // Running is set before the start, so it cannot overwrite the worker's result. If the
        // start fails, the texture is queued all the same and the poll dispatches the error.
        setUploadState(kRunning);
        if (!startUploadWorker(m_uploadThread, &runCompressedWorker, 0, workerName)) setUploadState(kFailed);
        awaitUploadResult(waitingList);
        return;
    }
    setUploadState(kDone);
    const CompressedTarget target = compressedTarget();
    // Decodes in place, from the offset to the end of the ByteArray, whereas the worker is given
    // just the block length found in the header.
    CompressedOutcome outcome =
        decodeCompressed(target, byteArrayBytesAt(data, byteArrayOffset),
                         byteArrayLength(data) - byteArrayOffset, m_zqtVersion, m_decoder);
    // Decoded means that levels are ready but not yet in the core; any other outcome is final and
    // goes straight to the state.
    if (outcome == CompressedOutcome::Decoded) outcome = uploadDecoded(target, m_decoder, false);
    setUploadState(uploadStateOf(outcome));
    if (const int32_t errorId = uploadErrorOf(uploadState())) toplevel()->throwArgumentError(errorId);
}

// The decoder borrows the private copy, which stays until the next upload replaces it.
void TextureBase3DObject::runCompressedWorker(void* argument) {
    auto* texture = static_cast<TextureBase3DObject*>(argument);
    const UploadWorkerShare share(texture->workerShare());
    std::unique_ptr<stage3d::ZqtDecoder> decoder;
    const CompressedOutcome outcome =
        decodeCompressed(*texture->m_workerTarget, texture->m_zqtCopy.get(), size_t(texture->m_zqtCopyLength),
                         texture->m_zqtVersion, decoder);
    // Must precede the state: a poll that saw waiting first would find no decoder and report
    // nothing. The release store that follows makes the decoder visible to the poll.
    texture->m_decoder = std::move(decoder);
    texture->setUploadState(uploadStateOf(outcome));
}

// A texture disposed since its worker decoded drops the result and reports nothing.
void TextureBase3DObject::uploadDecodedNow() {
    if (!m_decoder) return;
    const CompressedTarget target = compressedTarget();
    if (!target.core) {
        m_decoder.reset();
        return;
    }
    Context3DObject* owner = context3D();
    // The owner is tested for null before it is asked, and the core is known to exist here. A lost
    // context is passed on as a flag instead of raising an error, since this runs from the poll.
    const bool contextGone = !owner || owner->disposed() || !target.core->context;
    setUploadState(uploadStateOf(uploadDecoded(target, m_decoder, contextGone)));
}

// The Context3D is reached through a counted member that the collector must see; another such
// member would have to be traced here as well.
bool TextureBase3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_context3D);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// The argument is cast without a check, so the caller must pass a BitmapData that is not null.
TextureBase3DObject::LockedBitmap::LockedBitmap(Toplevel* toplevel, ScriptObject* bitmapData) {
    render::BitmapDataCore* bitmap = static_cast<BitmapDataObject*>(bitmapData)->sharedCore().get();
    render::Canvas* canvas = bitmap ? bitmap->writableCanvas() : nullptr;
    if (!canvas || !canvas->lock(nullptr, 0))
        toplevel->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
    // Stored only after the lock succeeded, because the destructor unlocks it without a test.
    m_canvas = canvas;
}

TextureBase3DObject::LockedBitmap::~LockedBitmap() {
    m_canvas->unlock(0);
}

// Valid only while this object lives, as its destructor unlocks the canvas.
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

// With no creating context there is no list, and so no poll that would report the result.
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

Zunder::BackgroundThreadManager* TextureBase3DObject::backgroundWorkers() const {
    Context3DObject* owner = m_context3D.get();
    coreplayer::CorePlayer* player = owner ? owner->core()->player() : nullptr;
    return player ? player->backgroundThreads() : nullptr;
}

bool TextureBase3DObject::startUploadWorker(Zunder::TSafeThread& thread, Zunder::ThreadFunction function,
                                            int schedulingMode, const char* name) {
    Context3DObject* owner = m_context3D.get();
    // The shared count is stored and raised before the thread starts, because the worker takes its
    // share at once and may finish before `start` returns. A failed start takes the count back.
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
    // With 9 levels, 0 to 8 pass, 9 passes only while the switch is off, and 10 raises in either
    // case.
    if (miplevel < levels || (miplevel == levels && !strictMipLevels())) return;
    toplevel()->throwArgumentError(Errors::MiplevelTooLarge);
}

void TextureBase3DObject::requireBytes(ScriptObject* byteArray, uint32_t offset, uint64_t needed) {
    const uint64_t length = byteArrayLength(byteArray);
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes and offset 60, a
    // need of 40 passes and 41 raises; offset 100 raises even for a need of 0.
    if (length <= offset || length - offset < needed) toplevel()->throwRangeError(Errors::BadInputSize);
}

void TextureBase3DObject::dispatchUploadEvent(int32_t errorId) {
    AvmCore* avm = core();
    if (errorId == 0)
        dispatchPlainEvent(avm->internStringLatin1("textureReady"));
    else
        dispatchErrorEventForId(avm->internStringLatin1("error"), false, false, errorId);
}

// Neither the type nor the offset is checked here, so callers validate the range first. The
// pointer refers to the array's own storage and must not be kept once the array can change.
const uint8_t* byteArrayBytesAt(ScriptObject* byteArray, uint32_t offset) {
    return static_cast<ByteArrayObject*>(byteArray)->byteArray().readableArray() + offset;
}

uint32_t byteArrayLength(ScriptObject* byteArray) {
    return static_cast<ByteArrayObject*>(byteArray)->byteArray().length();
}

}  // namespace Quenvar
