// File images of legacy content, the field's side. An image whose src names a file is
// shown by an empty clip of the field's movie (the holder character) that the legacy
// loader fills (`api/text/LegacyImageLoad.h`). The loaded movie takes the holder's place
// and name, by which the field finds the image again when the load ends.

#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "text/classic/RichEdit.h"

namespace textclassic {

coreplayer::SCharacter* RichEdit::getImageHolderCharacter() {
    coreplayer::ScriptPlayer* movie = owner && owner->character ? owner->character->movie : nullptr;
    if (!movie) return nullptr;
    if (coreplayer::SCharacter* known = movie->findCharacter(coreplayer::CharacterId::ScriptSprite))
        return known->type == coreplayer::CharacterType::Sprite ? known : nullptr;
    coreplayer::SCharacter* made = movie->createCharacter(coreplayer::CharacterId::ScriptSprite);
    if (!made) return nullptr;
    made->type = coreplayer::CharacterType::Sprite;
    made->dataPos = 0;
    made->dataLength = 0;
    made->frameCount = 0;
    return made;
}

ImageTag* RichEdit::onImageLoaded(coreplayer::SObject& object, int32_t width, int32_t height) {
    // The loaded object stands at its image's depth (a legacy load's took the holder's
    // place there); a name both sides have must agree.
    ImageTag* found = imageAtDepth(object.depth);
    if (!found || !found->loadAsUrl || width <= 0 || height <= 0) return nullptr;
    if (!found->id.empty() && !object.name.empty() && found->id != object.name) return nullptr;
    ImageTag& image = *found;
    image.loaded = 1;
    // The loaded object is masked anew where it is placed next.
    if (image.hasMask) hooks->removeImageMask(*this, image);
    if (image.width != 0 && image.height != 0) {
        // Whole percentages, as a legacy script sets the scales.
        image.scaleX = double(int64_t(image.width) * 100 / width) / 100.0;
        image.scaleY = double(int64_t(image.height) * 100 / height) / 100.0;
        positionImage(image);
        if (owner) owner->setDirty(coreplayer::SObject::kDirty);
        return &image;
    }
    image.width = width;
    image.height = height;
    image.scaleX = image.scaleY = 1.0;
    autoSizeValid = 0;
    autoSize();
    // The relayout starts every image's flow anew and moves each to its new place.
    relayoutFrom(0, 0);
    hooks->userEdited(*this);
    if (owner) owner->setDirty(coreplayer::SObject::kDirty);
    if (autoSizeMode != 0) autoSizePending = 1;
    return &image;
}

}  // namespace textclassic
