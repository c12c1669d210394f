#pragma once
// One img tag of a field's HTML text. Its placeholder is one space cell at `charIndex`
// whose character format is 2 points (-40 twips) and carries the image's descriptor in
// `extra`; the image lives as long as that cell. Sizes and spacings are pixels.
//
// The display object of an image comes from one of two places: an instance of a symbol
// of the field's own movie (an exported shape or sprite, or a display-object class of
// the movie's own domain), or a load of `src` as a file. In script content anything
// that is not plainly a symbol of that kind takes the load path; legacy content loads
// only the sources with a file suffix and shows nothing for a name its library does not
// export.

#include <cstdint>
#include <string>

#include "base/geom/SRECT.h"

namespace textclassic {

struct ImageTag {
    static constexpr int32_t kAlignLeft = 0;
    static constexpr int32_t kAlignRight = 1;
    static constexpr int32_t kDefaultSpace = 8;
    // Flow states: not flowing, waiting below another image on its side, flowing.
    static constexpr int32_t kNotFlowing = 0;
    static constexpr int32_t kWaiting = 1;
    static constexpr int32_t kFlowing = 2;

    int32_t charIndex = 0;
    std::string src;
    uint8_t loadAsUrl = 0;
    uint8_t loaded = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string alt;
    std::u16string linkUrl;
    std::string linkTarget;
    int32_t align = kAlignLeft;
    int32_t hspace = kDefaultSpace;
    int32_t vspace = kDefaultSpace;
    uint8_t checkPolicyFile = 0;
    // Top of the image in the text flow (device units) and its flow state.
    int32_t flowY = 0;
    int32_t flowState = kNotFlowing;
    // The image started to flow in the running relayout.
    uint8_t flowStarted = 0;
    int32_t flowMarginLeft = 0;
    int32_t flowMarginRight = 0;
    // The image came before any text of its import; image flow restarts from it.
    uint8_t restartFlow = 0;
    // The instance name; empty until set.
    std::string id;
    // The display object was made or its load asked for (`RichEdit::loadImage` ran).
    uint8_t requested = 0;
    // Where the image's display object stands in the owner's coordinates, pixels, as
    // the last positioning left it.
    int32_t x = 0;
    int32_t y = 0;
    // The display object is a child of the owner at `childDepth`.
    uint8_t hasChild = 0;
    int32_t childDepth = 0;
    // The display object is masked by `maskBox` (twips of the owner).
    uint8_t hasMask = 0;
    Zunder::SRECT maskBox{};
    // The scale that brings the display object's own size to the image's.
    double scaleX = 1.0;
    double scaleY = 1.0;
};

// Where an image's display object comes from; `None` when nothing was made or asked for
// (a legacy field's src that names no symbol of its library).
enum class ImageSource : uint8_t { Symbol, Url, None };

}  // namespace textclassic
