#pragma once
// The platform's Stage3D video texture. Video that reaches it through the engine's own
// frame source behaves as the GL video texture's; a movie played into it (`playMovie`)
// is played by the system player through a `CTVideoTextureController`, and each new
// frame, a BGRA pixel buffer, becomes the GL texture the draws sample, through a
// texture cache on the device's EAGL context.
//
// Movie mode lasts from `playMovie` to `stopMovie` (or the texture's disposal). In it,
// the draw's latch (`latchFrame`) fetches the controller's latest buffer and makes a
// texture of it, the binding hands that texture's name to draws, and the texture counts
// as ready and holding a frame. A frame of a new size deletes the previous name first.
// `movieStarted` is on while the controller plays a URL it was given.
//
// The frame lock is held by `playMovie`, the latch and the binding, so the name is never
// replaced while a draw binds it. GL runs on the thread of the device's context.

#include <cstdint>
#include <memory>

#include "host/corevideo/CVOpenGLESTextureCache.h"
#include "ios/video/CTVideoTextureController.h"
#include "stage3d/gles/GLVideoTexture.h"

namespace host {
class EAGLContext;
}

namespace ios {

class NativeStreamReports;

class IOSVideoTextureImpl final : public stage3d::GLVideoTexture {
public:
    // `eaglContext` is the device's context that the texture cache is made for; null
    // takes the context current in the device's scope when a movie starts.
    IOSVideoTextureImpl(stage3d::GLResourceOwner* owner, host::EAGLContext* eaglContext);
    ~IOSVideoTextureImpl() override;

    // Starts the movie at `url` for the texture whose stream `texture` reports to;
    // always false.
    bool playMovie(const char* url, NativeStreamReports* texture);
    void stopMovie();
    float getDuration() const;
    int32_t getVideoWidth() const;
    int32_t getVideoHeight() const;
    void pauseMovie(bool paused);
    bool seekMovie(int32_t milliseconds);
    float getTime() const;
    int64_t getBytesTotal() const;

    bool isMovieMode() const { return movieMode; }
    bool isMovieStarted() const { return movieStarted; }
    uint32_t movieTextureName() const { return textureName; }
    CTVideoTextureController* movieController() const { return controller.get(); }

    // ----- the GL video texture's operations, with their movie-mode bodies
    void detachContext() override;
    bool isValid() const override;
    bool hasFrame() const override;
    // `changed` (a bool) is set when a new frame became the texture.
    uint32_t latchFrame(void* changed) override;
    void updateSamplerName(uint32_t sampler) override;

private:
    bool updateMovieTexture(bool* uploaded);
    void releaseMovie();
    void releaseTextureCache();
    void deleteTextureName();

    host::EAGLContext* eaglContext;
    bool movieMode = false;
    host::CVOpenGLESTextureCacheRef textureCache;
    std::shared_ptr<CTVideoTextureController> controller;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    uint32_t textureName = 0;
    bool movieStarted = false;
};

}  // namespace ios
