/*
 * Feeds the system player's frames to OpenGL as texture names. `playMovie` makes the texture cache
 * and a controller; each latch then takes the controller's latest pixel buffer, wraps it through
 * the cache and stores the name, which `updateSamplerName` passes on for sampling. Outside movie
 * mode the latch and the binding fall through to the base class. Teardown stops the controller,
 * deletes the name, then lets the controller and the cache go, entering the device's scope for the
 * GL calls because no draw has opened it.
 */
#include "ios/video/IOSVideoTextureImpl.h"

#include "host/eagl/EAGLContext.h"
#include "host/foundation/NSLog.h"
#include "ios/video/MovieURL.h"
#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace ios {

IOSVideoTextureImpl::IOSVideoTextureImpl(stage3d::GLResourceOwner* owner, host::EAGLContext* eaglContext)
    : stage3d::GLVideoTexture(owner), eaglContext(eaglContext) {}

IOSVideoTextureImpl::~IOSVideoTextureImpl() {
    stopMovie();
}

void IOSVideoTextureImpl::detachContext() {
    // The movie goes first: its name and cache are released through GL only while `context` is
    // set.
    stopMovie();
    stage3d::GLVideoTexture::detachContext();
}

// A cache that cannot be made is logged and the movie still starts; its frames then
// never become textures.
bool IOSVideoTextureImpl::playMovie(const char* url, NativeStreamReports* texture) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    host::EAGLContext* deviceContext = eaglContext;
    if (!deviceContext && context) {
        stage3d::ContextWorkScope scope(*m_owner);
        if (scope.usable()) deviceContext = host::EAGLContext::currentContext();
    }
    // Set before the controller exists, which the lock makes harmless to a latch:
    // `updateMovieTexture` uses `controller` unchecked and cannot run until this call returns.
    movieMode = true;
    releaseTextureCache();
    const int32_t status = host::CVOpenGLESTextureCacheCreate(deviceContext, &textureCache);
    if (status != host::kCVReturnSuccess) host::NSLog("Error at CVOpenGLESTextureCacheCreate %d", status);
    // A play without a `stopMovie` in between gets here with the earlier controller, which is
    // stopped and replaced, so no play state carries over.
    if (controller) controller->cleanup();
    controller = std::make_shared<CTVideoTextureController>();
    controller->setVideoTexture(texture);
    if (std::optional<host::NSURL> movie = movieURLOf(url)) {
        controller->initAndPlayMovie(*movie);
        movieStarted = true;
    } else {
        // Movie mode stays on after a URL that gives no movie, so `stopMovie` still releases the
        // controller and the cache.
        controller->urlError();
    }
    return false;
}

void IOSVideoTextureImpl::stopMovie() {
    if (!movieMode) return;
    if (movieStarted) {
        movieStarted = false;
        if (controller) {
            // Comes first for a load still under way: when it completes, `assetLoaded` returns
            // before building a link or an item.
            controller->setStartInitialization(false);
            controller->stop();
            // `stop` sends no status of its own; the "NetStream.Play.Stop" of an ended movie comes
            // from here.
            controller->playComplete();
        }
    }
    releaseMovie();
    movieMode = false;
}

void IOSVideoTextureImpl::releaseMovie() {
    deleteTextureName();
    if (controller) controller->cleanup();
    controller.reset();
    releaseTextureCache();
}

// The cache deletes the names it holds, which needs the device's context current;
// without an owner they went with the GL context.
void IOSVideoTextureImpl::releaseTextureCache() {
    if (!textureCache) return;
    if (context) {
        stage3d::ContextWorkScope scope(*m_owner);
        if (scope.usable()) {
            host::CVOpenGLESTextureCacheFlush(textureCache, 0);
            textureCache.reset();
        }
    }
    // Still holds the cache when there is no context or the scope is not usable; otherwise the
    // reset above has already emptied it.
    textureCache.reset();
}

void IOSVideoTextureImpl::deleteTextureName() {
    if (!textureName) return;
    if (context) {
        stage3d::ContextWorkScope scope(*m_owner);
        if (scope.usable()) m_owner->gl().glDeleteTextures(1, &textureName);
        // GL drops a deleted texture from the current context's bindings, so the owner's record
        // for unit 0 is set to none to match.
        m_owner->setCachedUnitTexture(0, 0);
    }
    textureName = 0;
}

float IOSVideoTextureImpl::getDuration() const {
    return controller ? controller->getVideoDuration() : 0;
}
int32_t IOSVideoTextureImpl::getVideoWidth() const {
    return controller ? int32_t(controller->getWidth()) : 0;
}
int32_t IOSVideoTextureImpl::getVideoHeight() const {
    return controller ? int32_t(controller->getHeight()) : 0;
}

void IOSVideoTextureImpl::pauseMovie(bool paused) {
    if (controller) controller->pause(paused);
}

bool IOSVideoTextureImpl::seekMovie(int32_t milliseconds) {
    // The time is a count over a scale of 1000: 2500 becomes 2500/1000, or 2.5 s.
    return controller && controller->seek(host::CMTimeMake(milliseconds, 1000));
}

float IOSVideoTextureImpl::getTime() const {
    return controller ? controller->getTime() : 0;
}
int64_t IOSVideoTextureImpl::getBytesTotal() const {
    return controller ? controller->getBytesTotal() : 0;
}

bool IOSVideoTextureImpl::isValid() const {
    return movieMode || stage3d::GLVideoTexture::isValid();
}
// True from `playMovie` on, even before a frame has come; until then the binding hands out
// `textureName` as it stands, 0 for a first movie.
bool IOSVideoTextureImpl::hasFrame() const {
    return movieMode || stage3d::GLVideoTexture::hasFrame();
}

// Runs inside the draw's GL scope.
uint32_t IOSVideoTextureImpl::latchFrame(void* changed) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (!movieMode) return stage3d::GLVideoTexture::latchFrame(changed);
    return updateMovieTexture(static_cast<bool*>(changed)) ? 1 : 0;
}

// A frame whose texture cannot be made is not uploaded and answers false; the previous
// name stays.
bool IOSVideoTextureImpl::updateMovieTexture(bool* uploaded) {
    // The tick that copied the last frame paused the link. Resuming it asks for the following
    // frame, while the buffer fetched next is the one already held.
    controller->resumeDisplayLink();
    const host::CVPixelBufferRef pixels = controller->getPixelBufferRef();
    if (!pixels) return false;
    // Every way out below has to undo this lock, the failed texture included.
    host::CVPixelBufferLockBaseAddress(pixels, 0);
    const uint32_t width = uint32_t(host::CVPixelBufferGetWidth(pixels));
    const uint32_t height = uint32_t(host::CVPixelBufferGetHeight(pixels));
    const render::GLFunctions& gl = m_owner->gl();
    // The first frame always differs from the initial 0 x 0, but has no name to delete. Later,
    // 1280 x 720 followed by 1920 x 1080 deletes the old name, while an equal size goes straight
    // on.
    if (width != frameWidth || height != frameHeight) {
        // The draw's scope is open: the name goes at once.
        if (textureName) gl.glDeleteTextures(1, &textureName);
        textureName = 0;
        frameWidth = width;
        frameHeight = height;
    }
    host::CVOpenGLESTextureRef texture;
    // `GL_BGRA_EXT` with unsigned bytes matches the 32BGRA format the controller asks its output
    // for; another format there needs a change here.
    const int32_t status = host::CVOpenGLESTextureCacheCreateTextureFromImage(
        textureCache, pixels, GL_TEXTURE_2D, GL_RGBA, int32_t(width), int32_t(height), GL_BGRA_EXT,
        GL_UNSIGNED_BYTE, 0, &texture);
    if (status != host::kCVReturnSuccess || !texture) {
        host::NSLog("Movie CVOpenGLESTextureCacheCreateTextureFromImage failed (error: %d)", status);
        host::CVPixelBufferUnlockBaseAddress(pixels, 0);
        return false;
    }
    textureName = host::CVOpenGLESTextureGetName(texture);
    if (uploaded) *uploaded = true;
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    // OpenGL ES 2 samples a texture whose sides are not powers of two only with clamped edges and
    // a filter without mipmaps, and movie sizes such as 1280 x 720 are of that kind.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only logged: the frame still counts as uploaded. An error left by an earlier GL call would
    // also show up here.
    if (gl.glGetError() != GL_NO_ERROR) host::NSLog("Error uploading texture");
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // The binds above went straight to GL, so the owner's record of unit 0 must be brought in line
    // with the 0 now bound.
    m_owner->setCachedUnitTexture(0, 0);
    host::CVPixelBufferUnlockBaseAddress(pixels, 0);
    // Run after each frame so that the cache can recycle textures no longer in use instead of
    // piling them up.
    host::CVOpenGLESTextureCacheFlush(textureCache, 0);
    return true;
}

void IOSVideoTextureImpl::updateSamplerName(uint32_t sampler) {
    Zunder::CriticalSectionLocker hold(&frameLock);
    if (!movieMode) {
        stage3d::GLVideoTexture::updateSamplerName(sampler);
        return;
    }
    target = GL_TEXTURE_2D;
    samplingName = textureName;
}

}  // namespace ios
