/*
 * Gives script the properties and methods of a text field and carries what happens in the field
 * back to script. The script object holds little itself: its methods work on the RichEdit of its
 * display node, reached through field() or fieldOrEmpty(), and call markChanged() when the picture
 * has to follow. In the other direction, one shared hooks object gets from a RichEdit to its node
 * and TextField, dispatches events there, and manages the child nodes that show inline images and
 * their masks. Script's pixels and one-based scroll lines are converted at this border.
 */
#include "api/text/TextFieldObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/LoaderObject.h"
#include "api/display/ScriptCharacters.h"
#include "api/net/URLRequestObject.h"
#include "api/text/LegacyImageLoad.h"
#include "api/text/StyleSheetObject.h"
#include "api/text/TextFieldHooks.h"
#include "api/text/TextFormatObject.h"
#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "text/classic/EditTextRecord.h"
#include "text/classic/LineLayout.h"
#include "text/classic/RichEdit.h"
#include "text/classic/TextFormatRanges.h"
#include "text/classic/TextRenderSettings.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Api = abcblock::Api;
using coreplayer::PlayerErrorId::InvalidEnumeration;
using coreplayer::PlayerErrorId::InvalidParameterType;
using coreplayer::PlayerErrorId::NullParameter;
using textclassic::RichEdit;

namespace {

// The TextField object showing a field, when script made one for its node.
TextFieldObject* textFieldOf(RichEdit& edit) {
    // The class is checked before the static_cast, since the node's script object can be of
    // another class. Null covers three cases alike: no node, no script object yet, or an object
    // that is no TextField.
    DisplayObject* object = edit.owner ? edit.owner->getScriptObject() : nullptr;
    if (!object || !isApiInstance(object->toplevel(), object, Api::vantor_text_TextField::classIndex))
        return nullptr;
    return static_cast<TextFieldObject*>(object);
}

// A field without a TextField object has nobody to tell: its notifications do nothing, and the two
// "prevented" queries answer false. The overrides look the object up anew at the time of the call,
// so a field that script reaches later starts sending events from then on.
class TextFieldEventHooks : public textclassic::LineLayoutHooks {
public:
    int64_t playerTimeMs(const RichEdit& edit) const override {
        return edit.owner && edit.owner->player ? edit.owner->player->getTimer() : 0;
    }
    void userEdited(RichEdit& edit) override {
        if (TextFieldObject* object = textFieldOf(edit)) object->dispatchChange();
    }
    void scrolled(RichEdit& edit) override {
        if (TextFieldObject* object = textFieldOf(edit)) object->dispatchScroll();
    }
    // True for a script object of whatever class, unlike textFieldOf(), which accepts a TextField
    // alone.
    bool hasScriptOwner(const RichEdit& edit) const override {
        return edit.owner && edit.owner->getScriptObject();
    }
    void interactionModeChanged(RichEdit& edit) override {
        if (TextFieldObject* object = textFieldOf(edit)) object->dispatchTextInteractionModeChange();
    }
    // "textInput" of typed or pasted text, bubbling and cancelable.
    bool textInputPrevented(RichEdit& edit, char16_t code) override {
        TextFieldObject* object = textFieldOf(edit);
        if (!object) return false;
        AvmCore* core = object->core();
        return object->dispatchTextEvent(core->internStringLatin1("textInput"), true, true,
                                         core->newStringUTF16(&code, 1));
    }
    // Where textInputPrevented() wraps a single UTF-16 unit, this sends the whole pasted string in
    // one event, so a listener takes or refuses the paste as a unit.
    bool pasteInputPrevented(RichEdit& edit, const std::string& utf8) override {
        TextFieldObject* object = textFieldOf(edit);
        if (!object) return false;
        AvmCore* core = object->core();
        return object->dispatchTextEvent(
            core->internStringLatin1("textInput"), true, true,
            core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size())));
    }
    // An "event:" link sends "link" with the rest of the URL; other links are loaded by
    // the player's URL requests, which fields do not make yet.
    void followLink(RichEdit& edit, const std::u16string& url, const std::string& /*target*/) override {
        TextFieldObject* object = textFieldOf(edit);
        if (!object) return;
        // Blanks in front of the address are skipped first, so " event:go" is treated as
        // "event:go".
        size_t at = 0;
        while (at < url.size() &&
               (url[at] == u' ' || url[at] == u'\t' || url[at] == u'\r' || url[at] == u'\n'))
            ++at;
        static constexpr char16_t kPrefix[] = u"event:";
        const size_t prefixLength = std::size(kPrefix) - 1;
        // This length test keeps url[at + i] inside the string in the loop below. An address of
        // exactly "event:" passes it and sends an empty text.
        if (url.size() - at < prefixLength) return;
        for (size_t i = 0; i < prefixLength; ++i) {
            const char16_t c = url[at + i];
            // ASCII capitals are lowered by adding 32 for the comparison alone, so "Event:Buy"
            // matches and the listener gets "Buy" with its own case.
            if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != kPrefix[i]) return;
        }
        const std::u16string rest = url.substr(at + prefixLength);
        AvmCore* core = object->core();
        object->dispatchTextEvent(core->internStringLatin1("link"), true, false,
                                  core->newStringUTF16(rest.data(), int32_t(rest.size())));
    }
    // A symbol image of script content is an instance of a display-object class named by
    // `src`, else, as in legacy content, an instance of an exported shape or sprite of the
    // field's own movie placed as a child of the field's node at the first free depth.
    bool createSymbolImage(RichEdit& edit, textclassic::ImageTag& image) override {
        // createClassImage() settles the image's size itself. When it fails, because `src` names
        // no display class or the constructor threw, the same name is tried below as an exported
        // symbol.
        if (coreplayer::PlayerAvmCore* core = scriptCoreOf(edit);
            core && createClassImage(*core, edit, image))
            return true;
        coreplayer::SObject* child = placeImageChild(edit, image, edit.imageSymbol(image.src));
        if (!child) return false;
        takeNaturalSize(image, *child);
        return true;
    }
    // A file image of script content is shown by a Loader added as a child of the
    // field's node; the Loader checks the URL against the calling code's sandbox as any
    // load does (the field's movie's when no code runs), and a refusal or an unreadable
    // address leaves the image empty. A file image of legacy content is an empty clip
    // of the field's movie that the legacy loader fills.
    void loadImageUrl(RichEdit& edit, textclassic::ImageTag& image) override {
        coreplayer::SObject* owner = edit.owner;
        if (!owner || !owner->player || image.src.empty()) return;
        coreplayer::PlayerAvmCore* core = scriptCoreOf(edit);
        if (!core) {
            coreplayer::SObject* holder = placeImageChild(edit, image, edit.getImageHolderCharacter());
            if (!holder) return;
            // The scale is set before queueing because the load is handed this same tag together
            // with its holder.
            image.scaleX = image.scaleY = 1.0;
            LegacyImageLoad::queue(edit, image, *holder);
            return;
        }
        coreplayer::ScriptPlayer* movie = fieldMovie(edit);
        Toplevel* toplevel =
            movie && core->domainEnvForMovie(movie) ? core->playerToplevelForMovie(movie) : nullptr;
        // The toplevel of the field's own TextField wins over the movie's. The movie's serves a
        // timeline field that has no script object yet.
        if (TextFieldObject* object = textFieldOf(edit)) toplevel = object->toplevel();
        std::optional<MethodFrameScope> asMovie;
        // A frame for the movie's code is entered just when no code is running; otherwise the
        // running code must stay the caller, because the load is checked against it. The optional
        // lives to the end of the function, so the frame still stands during the constructions and
        // _load().
        if (!core->codeContext()) {
            coreplayer::PlayerCodeContext* code = fieldMovieCode(*core, edit);
            if (!code) return;
            asMovie.emplace(core, code);
        }
        if (!toplevel) return;
        ExceptionFrame frame(core);
        try {
            ScriptObject* made =
                constructBlockClass(toplevel, ClassBlock::Api, Api::vantor_display_Loader::classIndex, {});
            auto* loader = dynamic_cast<LoaderObject*>(made);
            auto* request = dynamic_cast<URLRequestObject*>(
                constructBlockClass(toplevel, ClassBlock::Api, Api::vantor_net_URLRequest::classIndex, {}));
            if (!loader || !request || !loader->sobject()) return;
            request->set_url(core->newStringUTF8(reinterpret_cast<const uint8_t*>(image.src.data()),
                                                 int32_t(std::min<size_t>(image.src.size(), INT32_MAX))));
            // The load starts before the Loader is added to the field. If _load() throws, the
            // catch below ends the matter with no child placed and the tag's hasChild untouched,
            // and the error does not travel up into the text code that called this hook.
            loader->_load(request, image.checkPolicyFile != 0, nullptr, nullptr, nullptr, kUndefinedAtom, 0,
                          true, nullptr);
            coreplayer::SObject* node = loader->sobject();
            if (!addImageChild(edit, image, *node)) return;
            // The content keeps its own size until the tag gives one; that needs the
            // loaded size, which arrives later.
            image.scaleX = image.scaleY = 1.0;
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }
    void placeImage(RichEdit& edit, textclassic::ImageTag& image) override {
        coreplayer::SObject* child = imageChild(edit, image);
        if (!child) return;
        Zunder::MATRIX m;
        m.setIdentity(child->player);
        // Positions go from pixels to twips, so x = 12 becomes 240. The product is formed in 64
        // bits and then clamped, which makes a huge position stop at the end of the 32-bit range
        // where it would otherwise wrap round.
        m.setComponents(int32_t(std::clamp<int64_t>(int64_t(image.x) * kTwipsPerPixel, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(int64_t(image.y) * kTwipsPerPixel, INT32_MIN, INT32_MAX)),
                        image.scaleX, 0, 0, image.scaleY);
        child->setMatrix(m);
    }
    void removeImage(RichEdit& edit, textclassic::ImageTag& image) override {
        // A non-null result of imageChild() also shows that the owner and its player exist, so
        // both are used here without a test. The flag is cleared even if the child had already
        // gone.
        if (imageChild(edit, image)) edit.owner->player->removeObjectAtDepth(edit.owner, image.childDepth);
        image.hasChild = 0;
    }
    // The mask is a filled rectangle beside the image under the field's node: a Sprite of
    // script content, else an empty clip of the field's movie at the image's depth plus
    // 10000. A mask made before goes first.
    void maskImage(RichEdit& edit, textclassic::ImageTag& image, const Zunder::SRECT& box) override {
        // This also clears hasMask, so if a step below fails the tag is left marked as unmasked.
        removeImageMask(edit, image);
        coreplayer::SObject* child = imageChild(edit, image);
        if (!child) return;
        coreplayer::CorePlayer& player = *edit.owner->player;
        coreplayer::SObject* mask = nullptr;
        if (TextFieldObject* object = textFieldOf(edit)) {
            ExceptionFrame frame(object->core());
            try {
                auto* sprite = dynamic_cast<DisplayObject*>(constructBlockClass(
                    object->toplevel(), ClassBlock::Api, Api::vantor_display_Sprite::classIndex, {}));
                coreplayer::SObject* node = sprite ? sprite->sobject() : nullptr;
                if (node) {
                    // Just after the image, so that the image stays the first child at
                    // its depth.
                    int32_t index = 1;
                    // The count stops at the zero-based slot behind the image: if the image is the
                    // third child, the loop steps over two siblings and ends with index 3.
                    for (coreplayer::SObject* at = edit.owner->firstChild.get(); at && at != child;
                         at = at->nextSibling.get())
                        ++index;
                    player.addChildAt(node, edit.owner, index, false);
                    // Adding can leave the node under another parent or none, so the parent is
                    // compared before the node is accepted as the mask.
                    if (node->parent.get() == edit.owner) mask = node;
                }
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
            }
        } else {
            mask = placeMaskClip(edit, image);
        }
        // Both ways of making a mask meet here. No node, or one that cannot get a graphics list,
        // leaves the image unmasked.
        if (!mask || !mask->ensureGraphics()) return;
        coreplayer::GraphicsCommandList& drawing = *mask->graphics();
        drawing.beginFill(mask, 0xFFFFFF, false, 100.0f);
        drawing.moveTo(mask, box.xmin, box.ymin);
        drawing.lineTo(mask, box.xmax, box.ymin);
        drawing.lineTo(mask, box.xmax, box.ymax);
        drawing.lineTo(mask, box.xmin, box.ymax);
        drawing.lineTo(mask, box.xmin, box.ymin);
        drawing.endFill(mask);
        // The flag follows the answer of setMask(), so a refused mask is not recorded as present.
        if (child->setMask(mask)) image.hasMask = 1;
    }
    void removeImageMask(RichEdit& edit, textclassic::ImageTag& image) override {
        image.hasMask = 0;
        coreplayer::SObject* child = imageChild(edit, image);
        // The partner has to be read before setMask(nullptr), because that link is the way from
        // the image to its mask.
        coreplayer::SObject* mask = child ? child->aux().maskPartner : nullptr;
        if (mask) {
            child->setMask(nullptr);
            // A partner that now sits under another parent is unlinked from the image but stays
            // where it is.
            if (mask->parent.get() == edit.owner) edit.owner->player->removeObject(mask, false);
            return;
        }
        // A legacy load puts its movie in the holder's place; the holder's mask clip stays.
        if (coreplayer::SObject* clip = maskClipOf(edit, image))
            edit.owner->player->removeObject(clip, false);
    }

private:
    // The highest depth an image may take. The mask clips respect it as well: their image's depth
    // must not exceed this less the mask offset.
    static constexpr int32_t kLastImageDepth = 0x7EFFFFFC;
    // A twip is a twentieth of a pixel; node matrices and bounds are in twips, while image tags
    // hold pixels.
    static constexpr int32_t kTwipsPerPixel = 20;

    static coreplayer::ScriptPlayer* fieldMovie(const RichEdit& edit) {
        return edit.owner && edit.owner->character ? edit.owner->character->movie : nullptr;
    }
    // The script core of a field of script content: one with a TextField, or of a movie of
    // the current script generation (a timeline field before script reaches it); null
    // for legacy content.
    static coreplayer::PlayerAvmCore* scriptCoreOf(const RichEdit& edit) {
        if (!edit.owner || !edit.owner->player) return nullptr;
        // A TextField object decides first, so a field that has one counts as script content
        // whatever movie its character belongs to. The cast is there because textFieldOf() takes a
        // non-const field; it writes nothing to it.
        if (TextFieldObject* object = textFieldOf(const_cast<RichEdit&>(edit)))
            return dynamic_cast<coreplayer::PlayerAvmCore*>(object->core());
        const coreplayer::ScriptPlayer* movie = fieldMovie(edit);
        return movie && movie->isAS3 ? edit.owner->player->avmCore() : nullptr;
    }
    // Code of the field's own movie, in the domain its classes are defined in; null while
    // the movie has no toplevel (none is made for it here).
    static coreplayer::PlayerCodeContext* fieldMovieCode(coreplayer::PlayerAvmCore& core,
                                                         const RichEdit& edit) {
        coreplayer::ScriptPlayer* movie = fieldMovie(edit);
        if (!movie) return nullptr;
        DomainEnv* domainEnv = core.domainEnvForMovie(movie);
        if (!domainEnv || !core.playerToplevelForMovie(movie)) return nullptr;
        // The context is allocated on the collector's heap, so callers hold it for the length of a
        // frame and do not delete it.
        return new (core.gc) coreplayer::PlayerCodeContext(&core, movie, domainEnv);
    }
    // An instance of the display-object class `src` names in the field's movie's domain,
    // added to the field's node. The class is checked before anything is constructed, so
    // no constructor of a class of another kind runs; a name that defines nothing, or a
    // constructor that throws, makes no image.
    static bool createClassImage(coreplayer::PlayerAvmCore& core, RichEdit& edit,
                                 textclassic::ImageTag& image) {
        if (image.src.empty()) return false;
        // A field made by script for a movie without classes of its own (none has a
        // toplevel) names the classes of the code that set its text.
        coreplayer::PlayerCodeContext* code = fieldMovieCode(core, edit);
        if (!code) code = dynamic_cast<coreplayer::PlayerCodeContext*>(core.codeContext());
        DomainEnv* domainEnv = code ? code->domainEnv() : nullptr;
        auto* toplevel =
            domainEnv ? dynamic_cast<coreplayer::PlayerToplevel*>(domainEnv->toplevel()) : nullptr;
        if (!toplevel) return false;
        coreplayer::PlayerAvmCore* playerCore = &core;
        // The frame must stand before the lookup and newInstance(), so that both run as the code
        // chosen above and not as whatever happened to trigger the layout.
        MethodFrameScope asMovie(playerCore, code);
        ExceptionFrame frame(playerCore);
        try {
            String* name = playerCore->newStringUTF8(reinterpret_cast<const uint8_t*>(image.src.data()),
                                                     int32_t(std::min<size_t>(image.src.size(), INT32_MAX)));
            // The name may just as well be that of an exported symbol, so existence is asked
            // before the class is fetched. A false answer lets createSymbolImage() go on to the
            // symbol.
            if (!toplevel->hasDefinitionInDomain(domainEnv, name)) return false;
            ClassClosure* found = toplevel->getClassByNameInDomain(domainEnv, name);
            ClassClosure* displayObject = toplevel->apiClassAt(Api::vantor_display_DisplayObject::classIndex);
            // The instance traits are compared, because the question is whether instances of the
            // class are display objects; the traits of the class objects themselves would not
            // tell.
            if (!found || !displayObject ||
                !found->ivtable()->traits()->subtypeOf(displayObject->ivtable()->traits()))
                return false;
            // The constructor is script code and may throw. The catch turns that into false, as
            // for a name without a class.
            auto* made = dynamic_cast<DisplayObject*>(found->newInstance());
            coreplayer::SObject* node = made ? made->sobject() : nullptr;
            if (!node || !addImageChild(edit, image, *node)) return false;
            takeNaturalSize(image, *node);
            return true;
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            return false;
        }
    }
    // Adds a script-made display object as the image's child of the field's node.
    static bool addImageChild(RichEdit& edit, textclassic::ImageTag& image, coreplayer::SObject& node) {
        // The node goes behind the present children: childCount is the index after the last one,
        // cut to the 32-bit parameter.
        coreplayer::SObject* owner = edit.owner;
        owner->player->addChildAt(&node, owner, int32_t(std::min<uint64_t>(owner->childCount, INT32_MAX)),
                                  false);
        if (node.parent.get() != owner) return false;
        // Tag and node end up with one common name, whichever of them had it first.
        // getImageReference() depends on this, since it looks for images by node name.
        if (!image.id.empty())
            node.name = image.id;
        else
            image.id = node.name;
        // The depth is read after the addition, for it is the node's place under this owner that
        // counts; imageChild() later finds the node by it.
        image.childDepth = node.depth;
        image.hasChild = 1;
        return true;
    }
    // Places an instance of `character` as the image's child of the field's node, at the
    // first free depth and under the image's id; the image takes the child's name when
    // it has none.
    static coreplayer::SObject* placeImageChild(RichEdit& edit, textclassic::ImageTag& image,
                                                const coreplayer::SCharacter* character) {
        coreplayer::SObject* owner = edit.owner;
        if (!owner || !owner->player || !character) return nullptr;
        const int32_t depth = firstFreeImageDepth(*owner);
        // A negative depth means that the free depths up to the limit are used up, and the image
        // stays without a child.
        if (depth < 0) return nullptr;
        coreplayer::CorePlayer& player = *owner->player;
        coreplayer::PlaceInfo info;
        info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix |
                     (image.id.empty() ? 0u : uint32_t(coreplayer::PlaceInfo::kHasName));
        info.character = const_cast<coreplayer::SCharacter*>(character);
        info.depth = depth;
        info.matrix.setIdentity(&player);
        info.colorTransform.setIdentity();
        info.name = image.id;
        info.swfVersion = edit.contentVersion();
        coreplayer::SObject* child = player.placeObject(owner, info);
        if (!child) return nullptr;
        // The tag is written after placeObject() succeeded, so a failed placement leaves its
        // depth, flag and id as they were.
        image.childDepth = depth;
        image.hasChild = 1;
        if (image.id.empty()) image.id = child->name;
        return child;
    }
    // An image without a size takes its child's; one with a size scales the child to it.
    static void takeNaturalSize(textclassic::ImageTag& image, coreplayer::SObject& child) {
        Zunder::SRECT natural;
        // The bounds come back in twips. An empty rectangle is turned into 0 by 0 below, so its
        // corner values never enter the arithmetic.
        child.getBoundsInParentSpace(nullptr, natural, true, false, nullptr);
        const int32_t naturalWidth = natural.isEmpty() ? 0 : natural.xmax - natural.xmin;
        const int32_t naturalHeight = natural.isEmpty() ? 0 : natural.ymax - natural.ymin;
        // One missing side counts as no size, and then both sides are replaced. A child of 2000 by
        // 1000 twips makes the image 100 by 50 pixels at scale 1, even if the tag gave a width
        // alone.
        if (image.width == 0 || image.height == 0) {
            image.width = naturalWidth / kTwipsPerPixel;
            image.height = naturalHeight / kTwipsPerPixel;
            image.scaleX = image.scaleY = 1.0;
        } else {
            // For the same child of 2000 by 1000 twips, a tag of 50 by 50 gives scales of 50 * 20
            // / 2000 = 0.5 and 50 * 20 / 1000 = 1. A child without extent keeps scale 1, which
            // also avoids dividing by zero.
            image.scaleX = naturalWidth > 0 ? double(image.width) * kTwipsPerPixel / naturalWidth : 1.0;
            image.scaleY = naturalHeight > 0 ? double(image.height) * kTwipsPerPixel / naturalHeight : 1.0;
        }
    }

    // Counting up from 0 past every child whose depth is not above the count.
    static int32_t firstFreeImageDepth(const coreplayer::SObject& owner) {
        // The early exit relies on the children being listed by rising depth. With depths 0, 1, 1
        // and 4, the first two raise the count to 2, the second 1 is passed over, 4 ends the loop,
        // and the result is 2.
        int32_t depth = 0;
        for (const coreplayer::SObject* child = owner.firstChild.get(); child;
             child = child->nextSibling.get()) {
            if (child->depth > depth) break;
            if (child->depth == depth) ++depth;
        }
        return depth > kLastImageDepth ? -1 : depth;
    }
    // Masks share the script depth of the children script adds; they are never images.
    static coreplayer::SObject* imageChild(RichEdit& edit, const textclassic::ImageTag& image) {
        // The child is searched by depth at the time of use and no pointer is kept in the tag. An
        // image whose child was removed thus gives null, and one whose child was replaced at that
        // depth gives the new node.
        if (!edit.owner || !edit.owner->player || !image.hasChild) return nullptr;
        for (coreplayer::SObject* child = edit.owner->firstChild.get(); child;
             child = child->nextSibling.get())
            if (child->depth == image.childDepth && !(child->flags & coreplayer::SObject::kIsMask))
                return child;
        return nullptr;
    }
    // The mask clip of legacy content, named after the image's depth; null when that
    // depth is taken or the movie has no clip character to spare.
    static constexpr int32_t kMaskDepthOffset = 10000;
    // The name serves as a mark of ownership. For an image at depth 3 the clip is
    // "clipper-o-Depth3" at depth 10003; maskClipOf() rejects a node at that depth with another
    // name, so other content there is not taken for the mask and removed.
    static std::string maskClipName(const textclassic::ImageTag& image) {
        return "clipper-o-Depth" + std::to_string(image.childDepth);
    }
    static coreplayer::SObject* maskClipOf(RichEdit& edit, const textclassic::ImageTag& image) {
        // The limit is lowered by the offset before the comparison, so the sum on the next line
        // neither passes the last depth nor overflows.
        if (image.childDepth < 0 || image.childDepth > kLastImageDepth - kMaskDepthOffset) return nullptr;
        coreplayer::SObject* clip = edit.owner->childAtDepth(image.childDepth + kMaskDepthOffset);
        return clip && clip->name == maskClipName(image) ? clip : nullptr;
    }
    static coreplayer::SObject* placeMaskClip(RichEdit& edit, const textclassic::ImageTag& image) {
        coreplayer::SObject* owner = edit.owner;
        coreplayer::ScriptPlayer* movie = owner->character ? owner->character->movie : nullptr;
        if (!movie || image.childDepth < 0 || image.childDepth > kLastImageDepth - kMaskDepthOffset)
            return nullptr;
        const int32_t depth = image.childDepth + kMaskDepthOffset;
        // Whatever already occupies the mask's depth stays, and the image goes without a mask.
        if (owner->childAtDepth(depth)) return nullptr;
        coreplayer::SCharacter* holder = movie->findCharacter(coreplayer::CharacterId::ScriptSprite);
        if (!holder) {
            // Clips of one movie share this character. It is set up the first time as a sprite
            // with no data and no frames, and later calls find it by its id.
            holder = movie->createCharacter(coreplayer::CharacterId::ScriptSprite);
            if (!holder) return nullptr;
            holder->type = coreplayer::CharacterType::Sprite;
            holder->dataPos = 0;
            holder->dataLength = 0;
            holder->frameCount = 0;
        }
        // The movie may hold a character of another kind under this id; that one is left alone and
        // no clip is made.
        if (holder->type != coreplayer::CharacterType::Sprite) return nullptr;
        coreplayer::PlaceInfo info;
        info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix |
                     coreplayer::PlaceInfo::kHasName;
        info.character = holder;
        info.depth = depth;
        info.matrix.setIdentity(owner->player);
        info.colorTransform.setIdentity();
        info.name = maskClipName(image);
        info.swfVersion = edit.contentVersion();
        return owner->player->placeObject(owner, info);
    }
};

}  // namespace

textclassic::RichEditHooks& textFieldHooks() {
    // A function-local static is built on the first call, so it is ready for callers whatever the
    // order of static initialisation, and the returned reference stays good for the run of the
    // program.
    static TextFieldEventHooks hooks;
    return hooks;
}

namespace {

using coreplayer::kTwipsPerPixel;

// Copies through charAt() unit by unit, so the result does not depend on how the string stores its
// text. The value must not be null; the callers test that before.
std::u16string unitsOf(String* value) {
    std::u16string units;
    units.reserve(size_t(value->length()));
    for (int32_t i = 0; i < value->length(); ++i) units += value->charAt(i);
    return units;
}

// The autosize modes by their names, in mode order.
constexpr const char* kAutoSizeNames[] = {"none", "left", "center", "right"};

}  // namespace

// Runs after the interactive object took the node of a timeline-placed field, if any. A
// node of another kind is refused by the class once the object is made.
TextFieldObject::TextFieldObject(VTable* vtable, ScriptObject* delegate)
    : InteractiveObject(vtable, delegate) {
    // An existing node belongs to a placed field, which keeps the flags and bounds of its record.
    // The settings in this block are for a field that script made with `new`.
    if (!sobject()) {
        coreplayer::SObject* node =
            createNode(scriptCharacter(player(), coreplayer::CharacterType::EditText));
        if (RichEdit* made = node ? node->ensureRichEdit() : nullptr) {
            // A new field thus reports the type "dynamic" and has a square of kScriptFieldTwips
            // for its bounds. The pending mark leaves the layout to the first markChanged().
            made->editFlags |= textclassic::kReadOnly;
            made->recordBounds = made->bounds = {0, kScriptFieldTwips, 0, kScriptFieldTwips};
            made->autoSizePending = 1;
        }
    }
    // The order matters for a placed field: field() applies its initial text as HTML or plain by
    // the flag it came with, and kHtml is switched on afterwards. Setting the flag first would
    // have plain text read as markup.
    if (RichEdit* made = field()) {
        made->editFlags |= textclassic::kHtml;
        // An editable field asks for the soft keyboard from the start; set_type() keeps this flag
        // in step later.
        setFlag(kNeedsSoftKeyboard, !made->has(textclassic::kReadOnly));
    }
}

bool TextFieldObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The RichEdit knows the style sheet through a plain handle, so this member is what keeps the
    // sheet alive. Without the trace the sheet could be collected while the field still uses it.
    gc->traceObjectPointer(m_styleSheet);
    return InteractiveObject::gcTrace(gc, cursor);
}

// A placed field's initial text from its record is set the first time script reaches
// the field.
RichEdit* TextFieldObject::field() const {
    coreplayer::SObject* node = sobject();
    RichEdit* found = node ? node->ensureRichEdit() : nullptr;
    if (found && found->initialText) {
        // The text is moved out and its holder emptied before setText() runs, so a nested call to
        // field() during setText() finds nothing pending and does not apply the text again.
        const std::string initial = std::move(*found->initialText);
        found->initialText.reset();
        found->setText(initial, found->has(textclassic::kHtml));
    }
    return found;
}

// Lets the accessors work on a reference when the object has no node or the node yields no field.
// What they then read and write is one static field shared by the objects in that state.
RichEdit& TextFieldObject::fieldOrEmpty() {
    if (RichEdit* found = field()) return *found;
    static RichEdit empty(nullptr, textclassic::EditTextRecord{});
    return empty;
}

void TextFieldObject::markChanged() {
    coreplayer::SObject* node = sobject();
    // richEdit() is used in place of field(), so marking a change neither creates a field nor sets
    // off the initial text.
    RichEdit* found = node ? node->richEdit() : nullptr;
    if (found && found->autoSizePending) {
        // The mark is cleared before the layout runs, so one request leads to one relayout from
        // the start, however many settings asked for it.
        found->autoSizePending = 0;
        found->relayoutFrom(0, 0);
    }
    if (node) node->setDirty(coreplayer::SObject::kDirty);
}

bool TextFieldObject::hasEditFlags(uint32_t mask) {
    // A mask of several bits needs them all set to count as on.
    return (fieldOrEmpty().editFlags & mask) == mask;
}

void TextFieldObject::setEditFlag(uint32_t mask, bool on) {
    RichEdit& edit = fieldOrEmpty();
    const bool was = (edit.editFlags & mask) == mask;
    // The mark is set before markChanged() below, so a change of word wrap is laid out within this
    // call. Writing the value a flag already has does nothing at all.
    if (mask == textclassic::kWordWrap && was != on) edit.autoSizePending = 1;
    if (was != on) {
        edit.editFlags = on ? edit.editFlags | mask : edit.editFlags & ~mask;
        markChanged();
    }
    // Embedded and device fonts measure and scale text differently, so the cached metrics are
    // dropped and the text matrix is recomputed. This autosize mark comes after markChanged() and
    // is used up by a later one.
    if (mask == textclassic::kEmbeddedFonts && was != on) {
        coreplayer::DisplayList* list = sobject() ? sobject()->getDisplayList() : nullptr;
        if (!on && list) list->textRescanRequested = 1;
        edit.invalidateMetrics();
        edit.updateTextMatrix();
        edit.autoSizePending = 1;
    }
}

double TextFieldObject::pixelsFromDevice(double value) {
    return fieldOrEmpty().toPixels(value);
}

int32_t TextFieldObject::deviceFromPixels(double value) {
    RichEdit& edit = fieldOrEmpty();
    const double twips = value * kTwipsPerPixel;
    double length = std::fabs(twips);
    // With embedded fonts a pixel is 20 units, so 5 gives 100. Device text is scaled by the
    // matrix's horizontal axis too: with A = 3 and B = 4, one pixel becomes hypot(60, 80) = 100.
    // The result is a length without sign, and the matrix has to be up to date, so callers run
    // updateTextMatrix() first.
    if (!edit.has(textclassic::kEmbeddedFonts))
        length = std::hypot(twips * edit.textMatrix.getA(), twips * edit.textMatrix.getB());
    return int32_t(std::clamp<double>(length, INT32_MIN, INT32_MAX));
}

String* TextFieldObject::stringOfUtf16(const std::u16string& units) {
    return core()->newStringUTF16(units.data(), int32_t(units.size()));
}

// Throws out of the calling method. Callers place it before their first change, so a field under a
// style sheet is left as it was.
void TextFieldObject::refuseWithStyleSheet() {
    if (fieldOrEmpty().hasStyleSheet())
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::StyleSheetFieldEdit);
}

bool TextFieldObject::isFocusObject() const {
    coreplayer::SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    coreplayer::DisplayList* window = owner ? owner->getWindowDisplayList() : nullptr;
    // Focus counts in the window's own display list; an object focused in some other list does not
    // pass.
    return node && window && window->focusedObject == node;
}

bool TextFieldObject::selectionShowsNow() const {
    coreplayer::SObject* node = sobject();
    coreplayer::CorePlayer* owner = player();
    coreplayer::DisplayList* list = node ? node->getDisplayList() : nullptr;
    const bool inActiveWindow = list && owner && list == owner->getWindowDisplayList();
    const RichEdit* edit = field();
    // A field with no display list, or with one that is not the window's, counts as showing, so
    // script can select text there without focus. In the window's list the field needs focus or
    // alwaysShowSelection.
    return !inActiveWindow || isFocusObject() || (edit && edit->alwaysShowSelection);
}

bool TextFieldObject::tabEnabledWhenUndefined() {
    // Without a choice by script, an input field answers true and a read-only one false.
    return !hasEditFlags(textclassic::kReadOnly);
}

void TextFieldObject::dispatchChange() {
    // The two booleans are bubbling and cancelable: "change" bubbles, "scroll" below does not, and
    // neither can be cancelled.
    dispatchPlainEvent(core()->internStringLatin1("change"), true, false);
}

void TextFieldObject::dispatchScroll() {
    dispatchPlainEvent(core()->internStringLatin1("scroll"), false, false);
}

void TextFieldObject::dispatchTextInteractionModeChange() {
    dispatchPlainEvent(core()->internStringLatin1("textInteractionModeChange"), true, false);
}

// ----- flag properties

bool TextFieldObject::get_background() {
    return hasEditFlags(textclassic::kBackground);
}
void TextFieldObject::set_background(bool value) {
    setEditFlag(textclassic::kBackground, value);
}
bool TextFieldObject::get_border() {
    return hasEditFlags(textclassic::kBorder);
}
void TextFieldObject::set_border(bool value) {
    setEditFlag(textclassic::kBorder, value);
}
bool TextFieldObject::get_displayAsPassword() {
    return hasEditFlags(textclassic::kPassword);
}
void TextFieldObject::set_displayAsPassword(bool value) {
    setEditFlag(textclassic::kPassword, value);
}
bool TextFieldObject::get_embedFonts() {
    return hasEditFlags(textclassic::kEmbeddedFonts);
}
void TextFieldObject::set_embedFonts(bool value) {
    setEditFlag(textclassic::kEmbeddedFonts, value);
}
bool TextFieldObject::get_multiline() {
    return hasEditFlags(textclassic::kMultiline);
}
void TextFieldObject::set_multiline(bool value) {
    setEditFlag(textclassic::kMultiline, value);
}
bool TextFieldObject::get_wordWrap() {
    return hasEditFlags(textclassic::kWordWrap);
}
void TextFieldObject::set_wordWrap(bool value) {
    setEditFlag(textclassic::kWordWrap, value);
}
bool TextFieldObject::get_selectable() {
    // The flag is stored the other way round, so getter and setter both negate it, and a field
    // without the flag is selectable.
    return !hasEditFlags(textclassic::kNotSelectable);
}
void TextFieldObject::set_selectable(bool value) {
    setEditFlag(textclassic::kNotSelectable, !value);
}
bool TextFieldObject::get_useRichTextClipboard() {
    return hasEditFlags(textclassic::kRichClipboard);
}
void TextFieldObject::set_useRichTextClipboard(bool value) {
    RichEdit& edit = fieldOrEmpty();
    // The flag concerns copying and not the picture, so it is written directly, without the dirty
    // mark that setEditFlag() would add.
    edit.editFlags =
        value ? edit.editFlags | textclassic::kRichClipboard : edit.editFlags & ~textclassic::kRichClipboard;
}
bool TextFieldObject::get_condenseWhite() {
    return fieldOrEmpty().condenseWhite != 0;
}
void TextFieldObject::set_condenseWhite(bool value) {
    // Text already in the field is not parsed again here.
    fieldOrEmpty().condenseWhite = value ? 1 : 0;
}

// ----- colours

uint32_t TextFieldObject::get_backgroundColor() {
    return fieldOrEmpty().backgroundColor & 0xFFFFFF;
}
void TextFieldObject::set_backgroundColor(uint32_t value) {
    // Script deals in 24-bit colours. The opaque bits are added on the way in and masked off by
    // the getter, so 0x336699 reads back as 0x336699.
    fieldOrEmpty().backgroundColor = value | textclassic::ECharFormat::kOpaqueBlack;
    markChanged();
}
uint32_t TextFieldObject::get_borderColor() {
    return fieldOrEmpty().borderColor & 0xFFFFFF;
}
void TextFieldObject::set_borderColor(uint32_t value) {
    fieldOrEmpty().borderColor = value | textclassic::ECharFormat::kOpaqueBlack;
    markChanged();
}
uint32_t TextFieldObject::get_textColor() {
    return fieldOrEmpty().charFormat.color & 0xFFFFFF;
}
void TextFieldObject::set_textColor(uint32_t value) {
    fieldOrEmpty().setTextColor(value | textclassic::ECharFormat::kOpaqueBlack);
    markChanged();
}

// ----- anti-aliasing settings

String* TextFieldObject::get_antiAliasType() {
    const coreplayer::SObject* node = sobject();
    // Reading does not create settings. A node without them reports "normal" here, and "none", 0
    // and 0 in the three getters that follow; the setters create them on demand.
    const textclassic::TextRenderSettings* settings = node ? node->textRenderSettings() : nullptr;
    return core()->internStringLatin1(settings && settings->effectiveAntiAliasType() == 1 ? "advanced"
                                                                                          : "normal");
}

void TextFieldObject::set_antiAliasType(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "antiAliasType");
    coreplayer::SObject* node = sobject();
    textclassic::TextRenderSettings* settings = node ? node->ensureTextRenderSettings() : nullptr;
    if (!settings) return;
    // An unknown name means "normal" and raises no error, unlike in set_autoSize() and set_type().
    // Null does raise one, before the settings are touched.
    settings->antiAliasType = core()->internString(value) == core()->internStringLatin1("advanced") ? 1 : 0;
    markChanged();
    fieldOrEmpty().relayoutFrom(0, 0);
}

String* TextFieldObject::get_gridFitType() {
    const coreplayer::SObject* node = sobject();
    const textclassic::TextRenderSettings* settings = node ? node->textRenderSettings() : nullptr;
    const int32_t type = settings ? settings->effectiveGridFitType() : 0;
    return core()->internStringLatin1(type == 2 ? "subpixel" : type == 1 ? "pixel" : "none");
}

void TextFieldObject::set_gridFitType(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "gridFitType");
    coreplayer::SObject* node = sobject();
    textclassic::TextRenderSettings* settings = node ? node->ensureTextRenderSettings() : nullptr;
    if (!settings) return;
    String* name = core()->internString(value);
    settings->gridFitType = name == core()->internStringLatin1("pixel")      ? 1
                            : name == core()->internStringLatin1("subpixel") ? 2
                                                                             : 0;
    markChanged();
    // This setting and antiAliasType lay the text out again from its start, while sharpness and
    // thickness mark the node for redrawing alone.
    fieldOrEmpty().relayoutFrom(0, 0);
}

double TextFieldObject::get_sharpness() {
    const coreplayer::SObject* node = sobject();
    const textclassic::TextRenderSettings* settings = node ? node->textRenderSettings() : nullptr;
    return settings ? settings->sharpness : 0.0;
}

void TextFieldObject::set_sharpness(double value) {
    coreplayer::SObject* node = sobject();
    if (textclassic::TextRenderSettings* settings = node ? node->ensureTextRenderSettings() : nullptr) {
        // The value is limited and not refused, and the limited value is what gets stored, so
        // script may read back another number than it wrote.
        settings->sharpness = textclassic::TextRenderSettings::limited(value, settings->kMostSharpness);
        markChanged();
    }
}

double TextFieldObject::get_thickness() {
    const coreplayer::SObject* node = sobject();
    const textclassic::TextRenderSettings* settings = node ? node->textRenderSettings() : nullptr;
    return settings ? settings->thickness : 0.0;
}

void TextFieldObject::set_thickness(double value) {
    coreplayer::SObject* node = sobject();
    if (textclassic::TextRenderSettings* settings = node ? node->ensureTextRenderSettings() : nullptr) {
        settings->thickness = textclassic::TextRenderSettings::limited(value, settings->kMostThickness);
        markChanged();
    }
}

// ----- enumerations

String* TextFieldObject::get_autoSize() {
    const int32_t mode = fieldOrEmpty().autoSizeMode;
    // The range test guards the table index; a mode outside 1 to 3 reads as "none".
    return core()->internStringLatin1(mode >= 1 && mode <= 3 ? kAutoSizeNames[mode] : "none");
}

void TextFieldObject::set_autoSize(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "autoSize");
    String* name = core()->internString(value);
    int32_t mode = -1;
    // A name's position in the table is its mode, so "center" gives 2. An unknown name leaves -1
    // and throws before the field is touched.
    for (int32_t i = 0; i < 4; ++i)
        if (name == core()->internStringLatin1(kAutoSizeNames[i])) mode = i;
    if (mode < 0) toplevel()->throwArgumentError(InvalidEnumeration, "autoSize");
    RichEdit& edit = fieldOrEmpty();
    if (edit.autoSizeMode == mode) return;
    edit.autoSizeMode = mode;
    edit.invalidateMetrics();
    markChanged();
}

String* TextFieldObject::get_type() {
    return core()->internStringLatin1(hasEditFlags(textclassic::kReadOnly) ? "dynamic" : "input");
}

void TextFieldObject::set_type(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "type");
    String* name = core()->internString(value);
    const bool input = name == core()->internStringLatin1("input");
    if (!input && name != core()->internStringLatin1("dynamic"))
        toplevel()->throwArgumentError(InvalidEnumeration, "type");
    setFlag(kNeedsSoftKeyboard, input);
    RichEdit& edit = fieldOrEmpty();
    // A focused field goes from showing to typing, or back, without a change of focus, so the view
    // is told here. The flag still has its old value at this point, which is why the new state is
    // passed along. Password fields are left out.
    if (isFocusObject() && !edit.has(textclassic::kPassword)) {
        coreplayer::DisplayList* list = sobject()->getDisplayList();
        if (coreplayer::View* view = list ? list->view : nullptr) view->notifyTextFocus(input);
    }
    edit.editFlags =
        input ? edit.editFlags & ~textclassic::kReadOnly : edit.editFlags | textclassic::kReadOnly;
    markChanged();
}

String* TextFieldObject::get_textInteractionMode() {
    switch (fieldOrEmpty().interactionMode) {
        case 0:
            return core()->internStringLatin1("normal");
        case 1:
            return core()->internStringLatin1("selection");
        default:
            return nullptr;
    }
}

// ----- text

String* TextFieldObject::get_text() {
    RichEdit& edit = fieldOrEmpty();
    // Passes "\r" where getRawText() passes null; the two calls are otherwise the same.
    return stringOfUtf16(edit.getTextUtf16(0, edit.textLength, u"\r"));
}

void TextFieldObject::set_text(String* value) {
    setTextFromScript(value, false);
}

String* TextFieldObject::get_htmlText() {
    const std::optional<std::string> html = fieldOrEmpty().getHtmlText();
    if (!html) return core()->emptyString;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(html->data()), int32_t(html->size()));
}

void TextFieldObject::set_htmlText(String* value) {
    setTextFromScript(value, true);
}

void TextFieldObject::setTextFromScript(String* value, bool html) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "text");
    const Utf8StringHolder utf8(value);
    // The view points into utf8, which therefore has to outlive the call. setText() reports
    // whether there was something to do, and a false answer saves the redraw. The text and
    // htmlText setters both end here and share the name "text" in the null error.
    if (fieldOrEmpty().setText(std::string_view(utf8.data, size_t(utf8.length)), html)) markChanged();
}

String* TextFieldObject::getRawText() {
    RichEdit& edit = fieldOrEmpty();
    return stringOfUtf16(edit.getTextUtf16(0, edit.textLength, nullptr));
}

int32_t TextFieldObject::get_length() {
    return int32_t(fieldOrEmpty().textLength);
}

int32_t TextFieldObject::get_maxChars() {
    return fieldOrEmpty().maxChars;
}

void TextFieldObject::set_maxChars(int32_t value) {
    fieldOrEmpty().maxChars = value;
}

String* TextFieldObject::get_restrict() {
    RichEdit& edit = fieldOrEmpty();
    // Null tells script that no restriction is set, which is kept apart from a restriction that is
    // set but has no characters.
    if (!edit.restrictSet) return nullptr;
    return stringOfUtf16(edit.restrict);
}

void TextFieldObject::set_restrict(String* value) {
    RichEdit& edit = fieldOrEmpty();
    if (!value) {
        edit.restrictSet = 0;
        edit.restrict.clear();
        return;
    }
    const std::u16string units = unitsOf(value);
    edit.setRestrict(&units);
}

// The selection is kept around the replacement by its indices as they were: they are
// not moved for the text that came or went.
void TextFieldObject::replaceText(int32_t beginIndex, int32_t endIndex, String* newText) {
    if (!newText) toplevel()->throwTypeErrorWithName(NullParameter, "text");
    refuseWithStyleSheet();
    // A reversed or negative range is ignored without an error. Equal indices pass and make a
    // plain insertion.
    if (beginIndex > endIndex || beginIndex < 0 || endIndex < 0) return;
    RichEdit& edit = fieldOrEmpty();
    // A selection made backwards has its end before its start, so min and max put it in order. If
    // 5 to 8 was selected and three characters are inserted at 0, then 5 to 8 is selected again
    // afterwards, over other characters.
    const int64_t keptStart = std::min(edit.selectionStart, edit.selectionEnd);
    const int64_t keptEnd = std::max(edit.selectionStart, edit.selectionEnd);
    // replaceSelection() works on the current selection, so the range is first made the selection
    // and the old one put back after the replacement.
    edit.setSelection(beginIndex, endIndex, true);
    edit.replaceSelection(unitsOf(newText), false, true);
    edit.setSelection(keptStart, keptEnd, true);
    markChanged();
}

void TextFieldObject::replaceSelectedText(String* value) {
    if (!value) toplevel()->throwTypeErrorWithName(NullParameter, "text");
    refuseWithStyleSheet();
    fieldOrEmpty().replaceSelection(unitsOf(value), false, true);
    markChanged();
}

// ----- selection

int32_t TextFieldObject::get_selectionBeginIndex() {
    const RichEdit& edit = fieldOrEmpty();
    // A focused field reports its live selection, another one the last it had. Either may run
    // backwards, hence the min here and the max in the end index.
    return isFocusObject() ? int32_t(std::min(edit.selectionStart, edit.selectionEnd))
                           : int32_t(std::min(edit.lastSelectionStart, edit.lastSelectionEnd));
}

int32_t TextFieldObject::get_selectionEndIndex() {
    const RichEdit& edit = fieldOrEmpty();
    return isFocusObject() ? int32_t(std::max(edit.selectionStart, edit.selectionEnd))
                           : int32_t(std::max(edit.lastSelectionStart, edit.lastSelectionEnd));
}

int32_t TextFieldObject::get_caretIndex() {
    const RichEdit& edit = fieldOrEmpty();
    // The caret sits at the end that moves and is not put in order: a selection from 8 back to 3
    // has begin index 3, end index 8 and caret 3.
    return int32_t(isFocusObject() ? edit.selectionEnd : edit.lastSelectionEnd);
}

// A selection that does not show now becomes the field's last selection only, which the
// getters of an unfocused field report; the drawn one stays.
void TextFieldObject::setSelection(int32_t beginIndex, int32_t endIndex) {
    RichEdit& edit = fieldOrEmpty();
    if (selectionShowsNow()) {
        edit.setSelection(beginIndex, endIndex, false);
        return;
    }
    // These members are written without RichEdit::setSelection(), so the limits are applied here:
    // in a text of 10 characters, -2 and 50 are kept as 0 and 10.
    edit.lastSelectionStart = std::clamp<int64_t>(beginIndex, 0, edit.textLength);
    edit.lastSelectionEnd = std::clamp<int64_t>(endIndex, 0, edit.textLength);
}

bool TextFieldObject::get_alwaysShowSelection() {
    return fieldOrEmpty().alwaysShowSelection != 0;
}

void TextFieldObject::set_alwaysShowSelection(bool value) {
    RichEdit& edit = fieldOrEmpty();
    if ((edit.alwaysShowSelection != 0) == value) return;
    // A focused field shows its selection anyway, so for it just the flag changes. Elsewhere the
    // drawn selection must be swapped with the remembered one.
    if (!isFocusObject()) {
        if (!value) {
            // The drawn selection is saved before setSelection(0, 0) wipes it;
            // set_alwaysShowSelection(true) and the getters of an unfocused field use the saved
            // one.
            edit.lastSelectionStart = edit.selectionStart;
            edit.lastSelectionEnd = edit.selectionEnd;
            edit.setSelection(0, 0, true);
        } else if (edit.lastSelectionStart < 0 && edit.lastSelectionEnd < 0) {
            // Both ends negative means that no selection was remembered yet; the whole text is
            // then selected.
            edit.setSelection(0, edit.textLength, true);
        } else {
            edit.setSelection(edit.lastSelectionStart, edit.lastSelectionEnd, true);
        }
        markChanged();
    }
    edit.alwaysShowSelection = value ? 1 : 0;
}

// ----- scrolling and metrics

int32_t TextFieldObject::get_scrollV() {
    return fieldOrEmpty().scrollV + 1;
}

void TextFieldObject::set_scrollV(int32_t value) {
    RichEdit& edit = fieldOrEmpty();
    // Script counts lines from 1 and the field from 0: 3 is stored as 2, while 1, 0 and negative
    // values go to the top.
    edit.setScrollV(value > 0 ? value - 1 : 0);
    markChanged();
}

int32_t TextFieldObject::get_maxScrollV() {
    return fieldOrEmpty().getMaxScrollV() + 1;
}

int32_t TextFieldObject::get_bottomScrollV() {
    RichEdit& edit = fieldOrEmpty();
    return edit.scrollV + std::max(edit.getVisibleLineCount(), 1);
}

int32_t TextFieldObject::get_scrollH() {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return int32_t(pixelsFromDevice(edit.scrollH));
}

void TextFieldObject::set_scrollH(int32_t value) {
    RichEdit& edit = fieldOrEmpty();
    edit.editFlags |= textclassic::kScriptScrollH;
    // The matrix is refreshed before deviceFromPixels(), which scales by it for device fonts.
    edit.updateTextMatrix();
    const int32_t device = value > 0 ? deviceFromPixels(value) : 0;
    // The maximum is raised to 0 if needed, because std::clamp requires a lower bound that is not
    // above the upper one.
    edit.scrollH = std::clamp(device, 0, std::max(edit.getMaxScrollH(), 0));
    markChanged();
}

int32_t TextFieldObject::get_maxScrollH() {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return int32_t(pixelsFromDevice(edit.getMaxScrollH()));
}

int32_t TextFieldObject::get_numLines() {
    return fieldOrEmpty().lineCount();
}

double TextFieldObject::get_textWidth() {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return pixelsFromDevice(edit.getTextWidth());
}

double TextFieldObject::get_textHeight() {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return pixelsFromDevice(edit.getTextHeight());
}

// ----- line and character queries

void TextFieldObject::checkLineIndex(int32_t lineIndex) {
    // Valid lines run from 0 to lineCount() - 1. The four line getters call this first, so the
    // field is asked about existing lines and script gets a RangeError for the others.
    if (lineIndex < 0 || lineIndex >= fieldOrEmpty().lineCount())
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
}

int32_t TextFieldObject::getLineLength(int32_t lineIndex) {
    checkLineIndex(lineIndex);
    return fieldOrEmpty().getLineLength(lineIndex);
}

int32_t TextFieldObject::getLineOffset(int32_t lineIndex) {
    checkLineIndex(lineIndex);
    return int32_t(fieldOrEmpty().getLineOffset(lineIndex));
}

String* TextFieldObject::getLineText(int32_t lineIndex) {
    checkLineIndex(lineIndex);
    const std::optional<std::u16string> text = fieldOrEmpty().getLineText(lineIndex);
    return text ? stringOfUtf16(*text) : core()->emptyString;
}

ScriptObject* TextFieldObject::getLineMetrics(int32_t lineIndex) {
    checkLineIndex(lineIndex);
    const RichEdit::ScriptLineMetrics metrics =
        fieldOrEmpty().getLineMetrics(lineIndex).value_or(RichEdit::ScriptLineMetrics{});
    AvmCore* avm = core();
    return constructBlockClass(toplevel(), ClassBlock::Api, Api::vantor_text_TextLineMetrics::classIndex,
                               {avm->doubleToAtom(metrics.x), avm->doubleToAtom(metrics.width),
                                avm->doubleToAtom(metrics.height), avm->doubleToAtom(metrics.ascent),
                                avm->doubleToAtom(metrics.descent), avm->doubleToAtom(metrics.leading)});
}

int32_t TextFieldObject::getLineIndexOfChar(int32_t charIndex) {
    const RichEdit& edit = fieldOrEmpty();
    // An index outside the text gives -1 and no error. The position behind the last character,
    // equal to textLength, is already outside.
    if (charIndex < 0 || charIndex >= edit.textLength) return -1;
    return edit.getLineIndexOfChar(charIndex);
}

int32_t TextFieldObject::getFirstCharInParagraph(int32_t charIndex) {
    return int32_t(fieldOrEmpty().getFirstCharInParagraph(charIndex));
}

int32_t TextFieldObject::getParagraphLength(int32_t charIndex) {
    return int32_t(fieldOrEmpty().getParagraphLength(charIndex));
}

ScriptObject* TextFieldObject::getCharBoundaries(int32_t charIndex) {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    Zunder::SRECT box{};
    if (!edit.getCharBoundaries(charIndex, box, false)) return nullptr;
    AvmCore* avm = core();
    const double twips = kTwipsPerPixel;
    // The box is in twips and script gets pixels: xmin 40 and xmax 200 become x 2 and width 8. The
    // sides are subtracted as doubles, so extreme coordinates cannot overflow an integer.
    return constructBlockClass(toplevel(), ClassBlock::Api, Api::vantor_geom_Rectangle::classIndex,
                               {avm->doubleToAtom(box.xmin / twips), avm->doubleToAtom(box.ymin / twips),
                                avm->doubleToAtom((double(box.xmax) - box.xmin) / twips),
                                avm->doubleToAtom((double(box.ymax) - box.ymin) / twips)});
}

int32_t TextFieldObject::getCharIndexAtPoint(double x, double y) {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return edit.getCharIndexAtPoint(x, y);
}

int32_t TextFieldObject::getCharIndexNearestPoint(double x, double y) {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return edit.getCharIndexNearestPoint(x, y);
}

int32_t TextFieldObject::getLineIndexAtPoint(double x, double y) {
    RichEdit& edit = fieldOrEmpty();
    edit.updateTextMatrix();
    return edit.getLineIndexAtPoint(x, y);
}

// The children of the node are searched in order for the first of that name.
ScriptObject* TextFieldObject::getImageReference(String* id) {
    if (!id) toplevel()->throwTypeErrorWithName(NullParameter, "name");
    coreplayer::SObject* node = sobject();
    if (!node) return nullptr;
    const Utf8StringHolder name(id);
    const std::string_view wanted(name.data, size_t(name.length));
    // Image ids become node names when the child is placed, which is why names are compared. The
    // search ends at the first match, and a child that has no script object then gives null.
    for (coreplayer::SObject* child = node->firstChild; child; child = child->nextSibling)
        if (child->name == wanted) return child->getScriptObject();
    return nullptr;
}

// ----- formats

void TextFieldObject::formatRange(int32_t beginIndex, int32_t endIndex, int64_t& from, int64_t& to) {
    const int64_t length = fieldOrEmpty().textLength;
    // In an empty field the largest begin allowed is -1, so the pair -1 and -1 passes and gives 0
    // to 0, while an explicit 0 raises the error.
    if (beginIndex < -1 || beginIndex > length - 1 || (endIndex != -1 && (endIndex < 1 || endIndex > length)))
        toplevel()->throwRangeError(ErrorId::IndexOutOfBounds);
    // With 10 characters, -1 and -1 cover 0 to 10, 4 and -1 cover the single character 4 to 5, and
    // 4 and 7 are taken as given, the end not included.
    if (beginIndex == -1 && endIndex == -1) {
        from = 0;
        to = length;
    } else if (endIndex == -1) {
        from = beginIndex;
        to = int64_t(beginIndex) + 1;
    } else {
        from = beginIndex;
        to = endIndex;
    }
}

namespace {

TextFormatObject* newTextFormat(Toplevel* toplevel) {
    return dynamic_cast<TextFormatObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, Api::vantor_text_TextFormat::classIndex, {}));
}

}  // namespace

ScriptObject* TextFieldObject::getTextFormat(int32_t beginIndex, int32_t endIndex) {
    int64_t from = 0, to = 0;
    formatRange(beginIndex, endIndex, from, to);
    TextFormatObject* format = newTextFormat(toplevel());
    if (format) textclassic::recordFromRange(format->record(), fieldOrEmpty(), from, to);
    return format;
}

void TextFieldObject::setTextFormat(ScriptObject* format, int32_t beginIndex, int32_t endIndex) {
    if (!format) toplevel()->throwTypeErrorWithName(NullParameter, "format");
    refuseWithStyleSheet();
    int64_t from = 0, to = 0;
    formatRange(beginIndex, endIndex, from, to);
    // An object that is no TextFormat is ignored, but after the range check, so a bad index is
    // reported first.
    auto* given = dynamic_cast<TextFormatObject*>(format);
    if (!given) return;
    RichEdit& edit = fieldOrEmpty();
    textclassic::applyRecordToRange(given->record(), edit, from, to);
    markChanged();
    // A new format can leave fewer lines to scroll through: scrollV 6 with a new maximum of 2
    // becomes 2. This comes after markChanged(), which carries out a pending layout first.
    edit.scrollV = std::min(edit.scrollV, std::max(edit.getMaxScrollV(), 0));
}

ScriptObject* TextFieldObject::get_defaultTextFormat() {
    // The object is built afresh from the field's defaults, so changing it has no effect on the
    // field until script assigns it back.
    TextFormatObject* format = newTextFormat(toplevel());
    if (format) textclassic::recordFromDefault(format->record(), fieldOrEmpty());
    return format;
}

void TextFieldObject::set_defaultTextFormat(ScriptObject* format) {
    if (!format) toplevel()->throwTypeErrorWithName(NullParameter, "format");
    refuseWithStyleSheet();
    if (auto* given = dynamic_cast<TextFormatObject*>(format)) {
        textclassic::applyRecordAsDefault(given->record(), fieldOrEmpty());
        markChanged();
    }
}

ScriptObject* TextFieldObject::getTextRuns(int32_t beginIndex, int32_t endIndex) {
    RichEdit& edit = fieldOrEmpty();
    // The ends are limited first and compared afterwards. In a text of 10 characters, -5 and 99
    // become 0 to 10, while a begin of 12 stays above the limited end and raises the error.
    const int64_t to = std::min<int64_t>(endIndex, edit.textLength);
    const int64_t from = std::max<int64_t>(beginIndex, 0);
    if (from > to)
        toplevel()->throwArgumentError(InvalidParameterType, core()->newStringLatin1("0"),
                                       core()->newStringLatin1("TextField"));
    ArrayObject* runs = ArrayClass::of(toplevel())->newArray(0);
    uint32_t next = 0;
    for (const RichEdit::FormatRun& run : edit.getFormatRuns(from, to)) {
        TextFormatObject* format = newTextFormat(toplevel());
        // The run's own bounds serve as the range, so the format describes just that stretch of
        // text.
        if (format) textclassic::recordFromRange(format->record(), edit, run.start, run.end);
        ScriptObject* made =
            constructBlockClass(toplevel(), ClassBlock::Api, Api::vantor_text_TextRun::classIndex,
                                {intToAtom(int32_t(run.start)), intToAtom(int32_t(run.end)),
                                 format ? format->toAtom() : kNullObjectAtom});
        runs->setUintProperty(next++, made ? made->toAtom() : kNullObjectAtom);
    }
    return runs;
}

// ----- style sheet

ScriptObject* TextFieldObject::get_styleSheet() {
    return m_styleSheet;
}

// The field reads the sheet through the plain handle while this object holds it.
void TextFieldObject::set_styleSheet(ScriptObject* value) {
    RichEdit& edit = fieldOrEmpty();
    auto* sheet = dynamic_cast<StyleSheetObject*>(value);
    // Null and an object of another class both end here and take the sheet away.
    if (!sheet) {
        // The field's handle is cleared before this object lets go of the sheet, and below the
        // member is set before the handle. In either order the field does not point to a sheet
        // that nothing here keeps alive.
        edit.setStyleSheet(nullptr);
        m_styleSheet = nullptr;
        markChanged();
        return;
    }
    m_styleSheet = sheet;
    edit.setStyleSheet(sheet);
    markChanged();
}

}  // namespace Quenvar
