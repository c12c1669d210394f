// Images floating beside the text of a classic text field.
//
// An image of height h with vertical space v occupies H = (h + 2v) pixels of the flow
// from its top y (device units); while it does, every following line is inset on the
// image's side by the paragraph's margin there, the image's width and twice its
// horizontal space. From version 9 an image that starts while another image flows on its
// side waits below that one instead of overlapping it.
//
// Image flow runs only for fields that hold images: without images no step of the line
// layout looks at it.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/classic/EDevice.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

using linegeometry::paragraphOf;

namespace {

constexpr int32_t kTwipsPerPixel = 20;

int32_t clampedTo32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void RichEdit::resetImageInsets() {
    for (size_t i = 0; i < lineInsets.size() && i < lines.size(); ++i)
        if (lineInsets[i].left || lineInsets[i].right) lines[i]->invalidateLayout();
    lineInsets.clear();
}

void RichEdit::primeImageFlow(int32_t firstLine) {
    const DeviceBracket bracket(*device_);
    int64_t chars = 0;
    int64_t height = 0;
    for (int32_t i = 0; i < std::min(firstLine, lineCount()); ++i) {
        chars += line(i).length;
        height += lineMetrics(i).height;
    }
    imageFlowChars = clampedTo32(chars);
    imageFlowY = clampedTo32(height);
}

namespace {

// The flow height of an image, device units.
int32_t flowHeight(const RichEdit& field, const ImageTag& image) {
    const int64_t twips = (int64_t(image.height) + 2 * int64_t(image.vspace)) * kTwipsPerPixel;
    return field.toDeviceUnits(clampedTo32(twips), true);
}

// The inset beside a flowing image, twips, as the inset arrays hold it.
uint16_t insetOf(const ImageTag& image) {
    const int64_t margin =
        image.align == ImageTag::kAlignRight ? image.flowMarginRight : image.flowMarginLeft;
    const int64_t twips = (margin + image.width + 2 * int64_t(image.hspace)) * kTwipsPerPixel;
    return uint16_t(std::clamp<int64_t>(twips, 0, UINT16_MAX));
}

// The paragraph margin on the image's side, whole pixels, as the image starts to flow.
void recordFlowMargin(ImageTag& image, const EParaFormat& p) {
    if (image.height == 0) return;
    if (image.align == ImageTag::kAlignRight)
        image.flowMarginRight = p.rightMargin / kTwipsPerPixel;
    else
        image.flowMarginLeft = p.leftMargin / kTwipsPerPixel;
}

}  // namespace

void RichEdit::flowImagesAfterLine(int32_t cellIndex, int32_t lineIndex, bool first) {
    if (images.empty() || !imageFlowActive) return;
    const DeviceBracket bracket(*device_);
    // The paragraph margin of the line an image starts beside, whole pixels.
    const auto recordMargin = [&](ImageTag& image, int32_t startLine) {
        recordFlowMargin(image, startLine < lineCount() ? paragraphOf(*this, startLine) : paraFormat);
    };
    const auto setInset = [&](const ImageTag& image, int32_t at) {
        if (at < 0) return;
        if (lineInsets.size() <= size_t(at)) lineInsets.resize(size_t(at) + 1);
        LineInsets& insets = lineInsets[size_t(at)];
        uint16_t& side = image.align == ImageTag::kAlignRight ? insets.right : insets.left;
        const uint16_t value = insetOf(image);
        if (side == value) return;
        side = value;
        if (at < lineCount()) line(at).invalidateLayout();
    };
    const auto clearInsets = [&](int32_t at) {
        if (at < 0 || size_t(at) >= lineInsets.size()) return;
        if (lineInsets[size_t(at)].left || lineInsets[size_t(at)].right) {
            lineInsets[size_t(at)] = {};
            if (at < lineCount()) line(at).invalidateLayout();
        }
    };

    if (first) {
        ImageTag& image = *images.front();
        image.flowY = 0;
        image.flowState = ImageTag::kFlowing;
        image.flowStarted = 1;
        recordMargin(image, lineIndex);
        if (!image.requested) loadImage(image);
        if (image.height != 0) setInset(image, lineIndex);
        return;
    }

    const int32_t lineHeight = lineIndex < lineCount() ? lineMetrics(lineIndex).height : 0;
    imageFlowChars = clampedTo32(int64_t(imageFlowChars) + cellIndex);
    imageFlowY = clampedTo32(int64_t(imageFlowY) + lineHeight);
    // The insets of the next line are those of the images that flow beside it now.
    clearInsets(lineIndex + 1);
    const bool stacks = swfVersion >= 9;
    for (auto& entry : images) {
        ImageTag& image = *entry;
        if (imageFlowChars - cellIndex < image.charIndex && image.charIndex <= imageFlowChars) {
            image.flowState = ImageTag::kFlowing;
            image.flowStarted = 1;
            image.flowY = imageFlowY;
            if (stacks) {
                for (const auto& other : images) {
                    if (other.get() == &image || other->align != image.align) continue;
                    if (other->flowState == ImageTag::kFlowing) {
                        image.flowY = clampedTo32(int64_t(flowHeight(*this, *other)) - imageFlowY +
                                                  other->flowY + image.flowY);
                        image.flowState = ImageTag::kWaiting;
                    } else if (other->flowState == ImageTag::kWaiting) {
                        image.flowY = clampedTo32(int64_t(image.flowY) + flowHeight(*this, *other));
                        image.flowState = ImageTag::kWaiting;
                    }
                }
            }
            recordMargin(image, lineIndex + 1);
            if (!image.requested) loadImage(image);
        }
        if (stacks && image.flowState == ImageTag::kWaiting) {
            if (image.flowY > imageFlowY) continue;
            image.flowState = ImageTag::kFlowing;
        }
        if (image.flowState != ImageTag::kFlowing) continue;
        if (image.height == 0 || int64_t(image.flowY) + flowHeight(*this, image) <= imageFlowY)
            image.flowState = ImageTag::kNotFlowing;
        else
            setInset(image, lineIndex + 1);
    }
}

void RichEdit::placeTrailingImages() {
    if (images.empty() || lineCount() == 0) return;
    const DeviceBracket bracket(*device_);
    int32_t lastLine = lineCount() - 1;
    if (line(lastLine).length == 0 && lastLine > 0) --lastLine;
    int64_t before = 0;
    for (int32_t i = 0; i < lastLine; ++i) before += line(i).length;
    const int32_t textHeight = getTextHeight();
    for (auto& entry : images) {
        ImageTag& image = *entry;
        // An image the flow placed already (one at the start of the text) stays there.
        if (image.charIndex < before || image.flowStarted) continue;
        image.flowY = textHeight;
        if (swfVersion >= 9) {
            for (const auto& other : images) {
                if (other.get() == &image || other->align != image.align ||
                    other->flowState != ImageTag::kFlowing)
                    continue;
                image.flowY =
                    std::max(image.flowY, clampedTo32(int64_t(other->flowY) + flowHeight(*this, *other)));
            }
        }
        if (!image.requested) {
            recordFlowMargin(image, paragraphOf(*this, lastLine));
            loadImage(image);
        }
        positionImage(image);
    }
}

void RichEdit::positionImage(ImageTag& image) {
    const DeviceBracket bracket(*device_);
    const int32_t twoThousand = toDeviceUnits(2000, true);
    const double k = twoThousand == 0 ? 1.0 : 100.0 / double(twoThousand);
    const Zunder::SRECT box = recordBounds;
    const bool modern = swfVersion >= 9;
    int64_t x = 0;
    if (image.align == ImageTag::kAlignRight) {
        x = int64_t(box.xmax - box.xmin) / kTwipsPerPixel - (int64_t(image.hspace) + image.width);
        x += modern ? box.xmin / kTwipsPerPixel : -4;
        x -= image.flowMarginRight;
    } else {
        x = int64_t(image.flowMarginLeft) + image.hspace;
        if (modern) x += box.xmin / kTwipsPerPixel + 2;
    }
    const int32_t scrollOffset = heightAboveScrollV();
    imageScrollOffset = scrollOffset;
    const double scrolled = std::trunc(k * double(scrollOffset));
    int64_t y = int64_t(image.vspace) + int64_t(std::trunc(k * double(image.flowY) - scrolled));
    if (modern) {
        y += 2;
        if (box.ymin != 0) y += box.ymin / kTwipsPerPixel - 2;
    }
    image.x = clampedTo32(x);
    image.y = clampedTo32(y);
    if (!image.hasChild) return;
    hooks->placeImage(*this, image);
    // Lines scrolled out take their images above the field's box, where the mask hides them.
    const Zunder::SRECT mask = imageMaskBox();
    if (image.hasMask && std::memcmp(&image.maskBox, &mask, sizeof mask) == 0) return;
    image.maskBox = mask;
    hooks->maskImage(*this, image, mask);
}

Zunder::SRECT RichEdit::imageMaskBox() const {
    constexpr int32_t kBottomTrim = 60;
    const Zunder::SRECT box = recordBounds;
    const int32_t bottom = int32_t(std::max<int64_t>(int64_t(box.ymax) - kBottomTrim, box.ymin));
    return Zunder::SRECT{box.xmin, std::max(box.xmax, box.xmin), box.ymin, bottom};
}

void RichEdit::repositionImages() {
    if (images.empty()) return;
    const DeviceBracket bracket(*device_);
    for (auto& image : images) positionImage(*image);
}

void RichEdit::followScrollWithImages() {
    if (images.empty()) return;
    const DeviceBracket bracket(*device_);
    if (heightAboveScrollV() != imageScrollOffset) repositionImages();
}

void RichEdit::finishImageFlow() {
    if (images.empty()) return;
    placeTrailingImages();
    for (auto& image : images) {
        // An image the flow never reached (the first image of a field without word
        // wrap) still shows, at the top of the flow.
        if (!image->requested) loadImage(*image);
        positionImage(*image);
    }
}

ImageTag* RichEdit::imageAtDepth(int32_t depth) {
    for (auto& image : images)
        if (image->hasChild && image->childDepth == depth) return image.get();
    return nullptr;
}

}  // namespace textclassic
