#pragma once
// The load of a legacy text field's file image into the empty clip that holds it: a
// request through the player's queue of URL requests into the clip's path, so it passes
// the URL checks of every legacy load, made with the rights of the field's movie. With
// checkPolicyFile the request is prepared at once but queued only when a policy file
// grants the movie the image's data.
//
// The holder's name (the tag's id when it has one) ends the target path, so a name that
// is no plain path segment ("/", ":" or "." in it, or a word such as "_parent") loads
// nothing. The load keeps nothing of the field. When it ends, the loaded movie's display object
// (which took the holder's place and name) leads back to the field as its parent, so a
// field or an image that went meanwhile takes nothing.

#include <cstdint>

#include "player/core/CorePlayer.h"

namespace coreplayer {
struct SObject;
}  // namespace coreplayer

namespace textclassic {
class RichEdit;
struct ImageTag;
}  // namespace textclassic

namespace Quenvar {

class LegacyImageLoad final : public coreplayer::UrlRequestTarget {
public:
    // Queues the load of the image's `src` into `holder`, a child of the field's node.
    static void queue(textclassic::RichEdit& field, const textclassic::ImageTag& image,
                      coreplayer::SObject& holder);

    void requestRefused() override {}
    void loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* movie) override;
};

}  // namespace Quenvar
