#pragma once
// The native half of a Video: a display object whose node shows a video character
// (kind 10) sized in its constructor.
//
// - Size: the constructor refuses a size the player's bitmap size rule refuses for the
//   content's version (RangeError 2006). Both sides non-zero are the requested size;
//   otherwise a node that already has a character (a video a timeline placed) gives its
//   character's size, and a new Video is 320 x 240.
// - Character: content before SWF 10 shares the movie's character 0xFFF7, so the first
//   Video made there fixes the size and the flags of all of them; later content gets a
//   private character of its own size. A 0xFFF7 the movie defines as another kind is
//   refused with InvalidSWFError 2136 once the node and character are made video.
// - Flags: the character's video flag byte keeps the deblocking filter, stored clamped
//   to 0-7, and smoothing, which script can clear but never set: video pictures are
//   not smoothed on this platform. Without a node the setters do nothing and the
//   getters answer 0 and false.
// - Sources: the attached NetStream or Camera is kept as given. A NetStream's pictures
//   reach the Video as its stream presents them: `videoWidth` and `videoHeight` are the
//   last picture's size, and the node is drawn again for each. A Camera's pictures come
//   whole (0xAARRGGBB words, top row first) once a frame while its device captures.
// - Pictures: each one is converted at once into the node's frame bitmap, which the
//   renderer fills the video's rectangle with; `clear()` empties the bitmap until the
//   stream's next picture. The stream's decoder follows the character's deblocking
//   bits, read at each of its steps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/display/DisplayObject.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCWeakHold.h"
#include "media/stream/VideoSource.h"

namespace coreplayer {
class CorePlayer;
struct SCharacter;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class VideoObject : public DisplayObject {
public:
    static constexpr int32_t kDefaultWidth = 320;
    static constexpr int32_t kDefaultHeight = 240;
    // The first content version whose Videos each get a character of their own.
    static constexpr int32_t kOwnCharacterVersion = 10;

    VideoObject(VTable* vtable, ScriptObject* delegate);
    ~VideoObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    int32_t requestedWidth() const { return m_requestedWidth; }
    // The stream whose pictures the Video shows, null when none.
    const coreplayer::VideoSource* pictureSource() const { return m_pictureSource; }
    // The timestamp of the picture shown, -1 before the first.
    int64_t pictureTime() const { return m_pictureTime; }
    int32_t requestedHeight() const { return m_requestedHeight; }
    // The camera picture shown (videoWidth x videoHeight words), empty when none.
    const std::vector<uint32_t>& picture() const { return m_picture; }
    ScriptObject* attachedSource() const { return m_attachedSource; }
    // Whether content of `caller` may copy the pictures the Video shows into a bitmap (an
    // access result code, 1 allowed; `sourceUrl` names what was refused): a server
    // stream's by its "|RtmpSampleAccess" video switch, which stands for every reader; a
    // file's by the reader's access to the file's media, through its policy file where
    // it is of another domain. Appended bytes and camera pictures are the content's own.
    uint32_t pictureAccessFor(const coreplayer::SecurityContext* caller, std::string& sourceUrl) const;

    // ----- natives
    void ctor(int32_t width, int32_t height);
    int32_t get_deblocking();
    void set_deblocking(int32_t value);
    bool get_smoothing();
    void set_smoothing(bool value);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void clear();
    void attachNetStream(ScriptObject* netStream);
    void attachCamera(ScriptObject* camera);

private:
    // What the stream sees of the Video. The stream lets it go only when the Video's
    // destructor runs, so until then it reaches the Video through a weak handle: a dead
    // Video whose destructor has yet to run is left alone.
    class Viewer final : public coreplayer::StreamViewer {
    public:
        explicit Viewer(VideoObject& video) : m_video(video) {}
        void showFrame(const coreplayer::DecodedFrame& frame) override;
        void clearImage() override;
        void showPicture(const uint32_t* pixels, int32_t width, int32_t height) override;
        uint32_t videoFlags() const override;
        void sourceChanged() override;
        void watch();

    private:
        bool videoLives() const { return m_self && m_self->get(); }

        VideoObject& m_video;
        std::unique_ptr<Zunder::GCWeakHold> m_self;
    };

    void detachPictureSource();
    void markChanged();
    // The node's frame bitmap (SObjectAuxiliaryData::videoBitmap) takes a picture, or
    // loses its pixels.
    void showStreamPicture(const coreplayer::DecodedFrame& frame);
    void showCameraPicture(const uint32_t* pixels, int32_t width, int32_t height);
    void dropFrameBitmap();
    void takeRequestedSize(int32_t width, int32_t height);
    // The character a new node of this Video shows; null without a movie to hold it.
    coreplayer::SCharacter* videoCharacter(coreplayer::CorePlayer* owner);
    void refuseCharacterOfOtherKind();
    // The flag byte of the node's character; null without a node or character.
    uint8_t* videoFlags() const;

    int32_t m_requestedWidth = 0;
    int32_t m_requestedHeight = 0;
    Zunder::RCMember<ScriptObject> m_attachedSource;
    Viewer m_viewer{*this};
    // Cleared by the stream when it lets the Video go.
    coreplayer::VideoSource* m_pictureSource = nullptr;
    int32_t m_videoWidth = 0;
    int32_t m_videoHeight = 0;
    int64_t m_pictureTime = -1;
    std::vector<uint32_t> m_picture;
    // gcTrace names m_attachedSource.
};

}  // namespace Quenvar
