/*
 * Holds a script-visible cube texture's core resource and feeds pixels to it one side and mip
 * level at a time. init obtains the resource from the context core, and the object then keeps its
 * reference until dispose or the destructor releases it. Bitmap and byte array uploads check their
 * arguments, finish any pending upload and meet in uploadSide, while compressed data goes to
 * uploadCompressed. A null resource marks a disposed cube, on which the uploads return quietly
 * once their source argument has proved non-null.
 */
#include "api/display3D/CubeTexture3DObject.h"

#include "api/display3D/CompressedTextureUpload.h"
#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;
using stage3d::kFormatBgra;

CubeTexture3DObject::CubeTexture3DObject(VTable* vtable, ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate) {}

// Releases the reference if dispose has not run. dispose nulls the member, so the release and its
// metric happen once per resource; the metric's flag is true here and false from dispose.
CubeTexture3DObject::~CubeTexture3DObject() {
    finishPendingUpload();
    if (m_resource) {
        Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::CubeTextureDispose, {this, true});
        m_resource->release();
    }
    m_resource = nullptr;
}

// The resource is stored before its size is validated, so when validation raises the error the
// object still holds the reference, and dispose or the destructor gives it back.
void CubeTexture3DObject::init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t size,
                               uint32_t format, bool optimizeForRenderToTexture, uint32_t streamingLevels) {
    setContext3D(context3D);
    m_resource = context->createCubeTexture(size, format, optimizeForRenderToTexture, streamingLevels);
    if (m_resource) m_resource->requestedFormat = format;
    m_supportedEncodings = context->supportedCompressedEncodings();
    if (!m_resource || !m_resource->validateSize()) toplevel()->throwError(Errors::TextureCreationFailed);
}

void CubeTexture3DObject::setAccountedBytes(uint64_t bytes) {
    if (m_resource) m_resource->setAccountedBytes(bytes);
}

// Checks the context first, then the side, then the level, which fixes the error raised when
// several are wrong. The size is passed twice because cube sides are square.
void CubeTexture3DObject::checkSideAndLevel(uint32_t side, uint32_t miplevel) {
    requireContext(m_resource);
    if (side >= stage3d::CubeTextureCore::kFaces) toplevel()->throwArgumentError(Errors::CubeSideOutOfRange);
    requireMipLevel(miplevel, m_resource->size(), m_resource->size());
}

bool CubeTexture3DObject::uploadSide(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat,
                                     int32_t width, int32_t height, bool bottomUp, uint32_t side,
                                     uint32_t miplevel, bool compressedHooks) {
    // The flush comes before the id, the target level and face, or the pixels change. uploadPixels
    // takes no level or face argument, so both must be set on the resource before that call.
    m_resource->flushIfPending();
    m_resource->renewId();
    m_resource->uploadLevel = miplevel;
    m_resource->uploadFace = side;
    if (compressedHooks) m_resource->beginBitmapUpload();
    const bool uploaded =
        m_resource->uploadPixels(data, rowBytes, sourceFormat, width, height, bottomUp, false);
    if (compressedHooks) m_resource->endBitmapUpload();
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the guard. Size 256 gives
    // 32 at level 3 and 0 at level 9.
    const uint32_t levelSide = miplevel < 32 ? m_resource->size() >> miplevel : 0;
    Stage3DCallSpan::ofObject(this).sendTextureUpload(
        Stage3DCallSpan::Call::CubeTextureUpload,
        {this, data, rowBytes, sourceFormat, m_resource->compressedEncoding, width, height, bottomUp,
         miplevel, levelSide, levelSide, side});
    return uploaded;
}

// Only the two linear block formats refuse pixels while formats are not strict.
void CubeTexture3DObject::uploadFromBitmapData(ScriptObject* source, uint32_t side, uint32_t miplevel) {
    if (!source) toplevel()->throwNullArgumentError("source");
    if (!m_resource) return;
    const bool blockFormat = m_resource->format == 6 || m_resource->format == 8;
    if (blockFormat && !strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
    finishPendingUpload();
    checkSideAndLevel(side, miplevel);
    bool uploaded = false;
    {
        // The inner scope destroys the bitmap lock before a format mismatch is raised below.
        LockedBitmap bitmap(toplevel(), source);
        uploaded = uploadSide(bitmap.pixels(), bitmap.rowBytes(), kFormatBgra, bitmap.width(),
                              bitmap.height(), bitmap.bottomUp(), side, miplevel, blockFormat);
    }
    if (!uploaded && strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
}

// A side of the level is size >> miplevel without a minimum: a level that reaches 0
// uploads nothing.
void CubeTexture3DObject::uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t side,
                                              uint32_t miplevel) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (!m_resource) return;
    const bool compressed = isCompressedFormatCode(m_resource->format);
    if (compressed && !strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
    finishPendingUpload();
    checkSideAndLevel(side, miplevel);
    const uint32_t edge = miplevel < 32 ? m_resource->size() >> miplevel : 0;
    const uint32_t requested = m_resource->requestedFormat;
    // A cube requested in a compressed format takes its plain pixels as BGRA; other formats take
    // them in the requested format.
    const uint32_t sourceFormat = isCompressedFormatCode(requested) ? kFormatBgra : requested;
    const stage3d::TextureFormatInfo* info = stage3d::textureFormatInfo(sourceFormat);
    // Widened to 64 bits before multiplying, so the byte count cannot wrap. At 4 bytes per block,
    // an edge of 64 gives rows of 256 bytes and requires 16384 bytes from the offset.
    const uint64_t rowBytes = uint64_t(info ? info->bytesPerBlock : 4) * edge;
    requireBytes(data, byteArrayOffset, rowBytes * edge);
    const bool uploaded = uploadSide(byteArrayBytesAt(data, byteArrayOffset), int64_t(rowBytes), sourceFormat,
                                     int32_t(edge), int32_t(edge), false, side, miplevel, compressed);
    if (!uploaded && strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
}

// A disposed cube yields a default target with no core set. Otherwise the target borrows the
// resource pointer without taking a reference here.
CompressedTarget CubeTexture3DObject::compressedTarget() const {
    CompressedTarget target;
    if (!m_resource) return target;
    target.texture = this;
    target.core = m_resource;
    target.cube = true;
    target.width = target.height = m_resource->size();
    target.supportedEncodings = m_supportedEncodings;
    target.strictFormats = strictFormats();
    target.strictMipLevels = strictMipLevels();
    target.applicationSwfVersion = applicationSwfVersion();
    target.workers = backgroundWorkers();
    return target;
}

void CubeTexture3DObject::uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset,
                                                               bool async) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (!m_resource) return;
    finishPendingUpload();
    requireContext(m_resource);
    uploadCompressed(data, byteArrayOffset, async, 1, "ZqtCubeUpload");
}

// The upload state stays: a result decoded before the dispose is still reported, and a
// cube disposed with its decoded data still waiting reports nothing and leaves.
void CubeTexture3DObject::dispose() {
    finishPendingUpload();
    if (!m_resource) return;
    Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::CubeTextureDispose, {this, false});
    m_resource->flushIfPending();
    stage3d::CubeTextureCore* resource = m_resource;
    // The member is cleared before the release, so nothing reached from release can find the old
    // pointer through this object. A second dispose returns at the null check above.
    m_resource = nullptr;
    resource->release();
}

}  // namespace Quenvar
