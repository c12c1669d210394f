// The draw natives of a BitmapData: arguments checked and converted in script order,
// the subtree's security checked, then the source painted by the display list's bitmap
// drawing and the changed pixels reported.

#include <memory>

#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayObject.h"
#include "api/geom/ColorTransformObject.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/RectangleObject.h"
#include "api/media/VideoObject.h"
#include "display/draw/BitmapDisplay.h"
#include "display/draw/BitmapDrawing.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/VantorSecurity.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerBitmapHost.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "render/bitmaps/SBitmapCore.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using coreplayer::BitmapDrawTransform;
using coreplayer::SObject;
using render::BitmapDataCore;
using Zunder::SRECT;

namespace {

// One row ties a script name to an anti-aliasing scale and to a flag that can switch smoothing on
// but never off. "8x8" and "8x8linear" both draw at scale 8 and differ only in that flag.
struct QualityName {
    const char* name;
    int32_t scale;
    bool smoothing;
};

// The stage quality names drawWithQuality accepts, with the anti-aliasing scale each
// draws at; the linear ones and "best" always smooth bitmaps.
constexpr QualityName kQualities[] = {
    {"low", 1, false},    {"medium", 2, false},   {"high", 4, false},        {"8x8", 8, false},
    {"16x16", 16, false}, {"8x8linear", 8, true}, {"16x16linear", 16, true}, {"best", 4, true},
};

// The security context of an object's content: its script object's, else its movie's.
const coreplayer::SecurityContext* contentContextOf(const SObject& object) {
    // The script object decides alone: once there is one, its context is returned even when it is
    // null, and the movie is not asked. Without a script object, a missing character or movie
    // gives null.
    if (const DisplayObject* script = object.getScriptObject()) return script->securityContext();
    return object.character && object.character->movie ? object.character->movie->securityContext : nullptr;
}

// Whether the subtree shows the pixels of `bitmap`.
bool showsPixelsOf(const SObject& object, const BitmapDataCore& bitmap) {
    // The test compares the address of the core, not its pixels, so two BitmapData objects around
    // one core count as the same bitmap.
    if (object.characterType == int32_t(coreplayer::CharacterType::BitmapDataInstance) && object.character &&
        object.character->bitmapDisplay && object.character->bitmapDisplay->core() == &bitmap)
        return true;
    // The walk goes depth first and stops at the first match, so a Bitmap nested at any depth
    // below the source is found.
    for (const SObject* child = object.firstChild; child; child = child->nextSibling)
        if (showsPixelsOf(*child, bitmap)) return true;
    return false;
}

}  // namespace

// The kStageQuality marker stands in for a scale here, and the name passed last is the one a
// security error will show to the script.
void BitmapDataObject::draw(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                            String* blendMode, ScriptObject* clipRect, bool smoothing) {
    drawSource(source, matrix, colorTransform, blendMode, clipRect, smoothing,
               BitmapDrawTransform::kStageQuality, "BitmapData.draw");
}

void BitmapDataObject::drawWithQuality(ScriptObject* source, ScriptObject* matrix,
                                       ScriptObject* colorTransform, String* blendMode,
                                       ScriptObject* clipRect, bool smoothing, String* quality) {
    // A null quality leaves both this value and the caller's smoothing untouched, which makes the
    // call behave like draw apart from the name in a security error.
    int32_t scale = BitmapDrawTransform::kStageQuality;
    if (quality) {
        const QualityName* known = nullptr;
        // The loop runs to its end without a break; the names in the table are distinct, so at
        // most one row can match.
        for (const QualityName& entry : kQualities)
            if (quality->equalsLatin1(entry.name)) known = &entry;
        // The throw does not return, and the lines below rely on that when they read through
        // known. An unknown name is therefore reported before the source or the bitmap itself is
        // looked at.
        if (!known) toplevel()->throwArgumentError(ErrorId::InvalidParam);
        scale = known->scale;
        // The flag is or-ed in: "best" with smoothing false draws at scale 4 with smoothing on,
        // while "high" with smoothing true keeps the caller's true.
        smoothing = smoothing || known->smoothing;
    }
    drawSource(source, matrix, colorTransform, blendMode, clipRect, smoothing, scale,
               "BitmapData.drawWithQuality");
}

// Checks the object itself, then its video picture if it has one, then calls itself for each
// child. The throw at the first refusal ends the whole walk, and since drawSource calls this
// before it paints, a refused draw changes no pixel.
void BitmapDataObject::checkDrawAccess(SObject& object, const char* apiName) {
    // The cast gives null when no code context is active or when it is of another kind; the caller
    // then counts as having no security context.
    auto* codeContext = dynamic_cast<coreplayer::PlayerCodeContext*>(core()->codeContext());
    const coreplayer::SecurityContext* caller = codeContext ? codeContext->securityContext() : nullptr;
    const coreplayer::SecurityContext* content = contentContextOf(object);
    // Only a result of exactly 1 grants access; every other value raises the error with the urls
    // of both sides.
    if (DisplayObject::contentAccessResult(caller, content) != 1) {
        AvmCore* avm = core();
        static_cast<coreplayer::PlayerToplevel*>(toplevel())
            ->throwSecurityError(coreplayer::PlayerErrorId::SecuritySandboxViolation,
                                 avm->newStringLatin1(apiName),
                                 avm->newStringUTF8FromCString(caller->url.c_str()),
                                 avm->newStringUTF8FromCString(content->url.c_str()));
    }
    // A video's picture gets a check of its own besides the one on the object's context. The call
    // fills sourceUrl, so the error names where the picture came from and not the url of the
    // object's content.
    if (const auto* video = dynamic_cast<const VideoObject*>(object.getScriptObject())) {
        std::string sourceUrl;
        if (video->pictureAccessFor(caller, sourceUrl) != net::kAccessAllowed) {
            AvmCore* avm = core();
            static_cast<coreplayer::PlayerToplevel*>(toplevel())
                ->throwSecurityError(coreplayer::PlayerErrorId::SecuritySandboxViolation,
                                     avm->newStringLatin1(apiName),
                                     avm->newStringUTF8FromCString(caller ? caller->url.c_str() : ""),
                                     avm->newStringUTF8FromCString(sourceUrl.c_str()));
        }
    }
    for (SObject* child = object.firstChild; child; child = child->nextSibling)
        checkDrawAccess(*child, apiName);
}

// Works in fixed phases: resolve the source, convert the arguments, check access, then paint in
// one of three ways: a block copy, painting into a temporary copy, or painting straight into the
// bitmap. The phases before painting may throw, so they must stay ahead of the first write.
void BitmapDataObject::drawSource(ScriptObject* source, ScriptObject* matrix, ScriptObject* colorTransform,
                                  String* blendMode, ScriptObject* clipRect, bool smoothing, int32_t quality,
                                  const char* apiName) {
    AvmCore* avm = core();
    // At most one of these casts succeeds, and a null source fails both. A display object without
    // a native node is refused with the same error as an object of the wrong type.
    auto* bitmapSource = dynamic_cast<BitmapDataObject*>(source);
    auto* objectSource = dynamic_cast<DisplayObject*>(source);
    SObject* node = objectSource ? objectSource->sobject() : nullptr;
    if (!bitmapSource && !node)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                       avm->newStringLatin1("0"), avm->newStringLatin1("IBitmapDrawable"));
    // The source's type is judged first, so a wrong source on a disposed bitmap raises the type
    // error and not 2015.
    BitmapDataCore& destination = validCore();
    // From here on, a null sourceCore means that node is set; the later branches dereference node
    // on that basis.
    BitmapDataCore* sourceCore = bitmapSource ? &bitmapSource->validCore() : nullptr;
    coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(avm)->player();

    BitmapDrawTransform transform;
    if (matrix)
        transform.matrix = static_cast<MatrixObject*>(matrix)->toMATRIX(player);
    else
        transform.matrix.setIdentity(player);
    if (colorTransform)
        static_cast<ColorTransformObject*>(colorTransform)->toColorTransform(transform.colorTransform);
    // toBlendMode receives an interned string either way; a name that script built at run time is
    // interned first.
    if (blendMode)
        transform.blendMode =
            uint8_t(static_cast<coreplayer::PlayerToplevel*>(toplevel())
                        ->toBlendMode(blendMode->isInterned() ? blendMode : avm->internString(blendMode)));
    // SRECT lists xmin, xmax, ymin, ymax. On a 100 by 50 bitmap, a clipRect at (90, 40) of size 20
    // by 20 has the edges 90 to 110 and 40 to 60, and is cut to 90 to 100 and 40 to 50.
    transform.clip = clipRect ? clippedToBitmap(static_cast<RectangleObject*>(clipRect)->toSRECT())
                              : clippedToBitmap(SRECT{0, destination.getWidth(), 0, destination.getHeight()});
    transform.smoothing = smoothing;
    transform.quality = quality;
    // This comes before the return for an empty clip, so a source the caller may not read raises
    // the error even when nothing would be painted.
    if (node) checkDrawAccess(*node, apiName);
    if (transform.clip.isEmpty()) return;

    // An opaque bitmap at the identity over its own bounds is a block copy.
    if (sourceCore && !sourceCore->isTransparent() && transform.matrix.isIdentity() &&
        transform.colorTransform.flags == 0 && transform.blendMode <= 1 && transform.clip.xmin == 0 &&
        transform.clip.ymin == 0 && transform.clip.xmax == sourceCore->getWidth() &&
        transform.clip.ymax == sourceCore->getHeight()) {
        // The clip must equal the source's full bounds. A 100 by 50 source drawn into a 200 by 100
        // bitmap without a clipRect has xmax 200 and takes the general path; with a clipRect of
        // (0, 0, 100, 50) it is copied here.
        destination.copyPixels(*sourceCore, transform.clip, Zunder::SPOINT{0, 0}, nullptr,
                               Zunder::SPOINT{0, 0}, false);
        return;
    }

    // A source that shows these pixels paints into a copy of them, copied back after.
    const bool readsDestination = sourceCore ? sourceCore == &destination : showsPixelsOf(*node, destination);
    // Whether this pointer is set steers the rest: it selects the canvas to paint on and decides
    // if the result has to be copied back.
    std::shared_ptr<BitmapDataCore> copy;
    if (readsDestination) {
        // The copy has the destination's size and transparency, so the matrix and the clip apply
        // to it unchanged.
        copy = std::make_shared<BitmapDataCore>(static_cast<coreplayer::PlayerAvmCore*>(avm)->bitmapHost(),
                                                destination.getWidth(), destination.getHeight(),
                                                destination.isTransparent(), 0);
        // Failing here leaves the destination as it was, since nothing has been written to it yet.
        if (!copy->hasCanvas()) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidBitmapData);
        const SRECT whole{0, destination.getWidth(), 0, destination.getHeight()};
        // The copy must start with the current pixels because the source is blended over them;
        // starting from blank pixels would give a different result.
        copy->copyPixels(destination, whole, Zunder::SPOINT{0, 0}, nullptr, Zunder::SPOINT{0, 0}, false);
    }
    // Painting into pixels shared with a library bitmap copies them first.
    render::Canvas* target = copy ? copy->canvas() : destination.writableCanvas();
    // Without a canvas to write to, the draw ends quietly: no error is raised and no change is
    // reported.
    if (!target) return;
    coreplayer::BitmapDrawing& drawing = player->displayList.bitmapDrawing();
    SRECT changed;
    if (sourceCore) {
        // This wrapper only presents the source's canvas in the form drawBitmap takes, and it
        // lives no longer than this block.
        render::SBitmapCore pixels;
        pixels.attachCanvas(sourceCore->canvas(), sourceCore->getWidth(), sourceCore->getHeight());
        changed = drawing.drawBitmap(pixels, *target, transform);
    } else {
        changed = drawing.drawObject(*node, *target, transform);
    }
    if (changed.isEmpty()) return;
    // Only the changed area goes back, to the same place: edges 10 to 30 and 5 to 15 move a 20 by
    // 10 block to (10, 5). Blending already happened in the copy, so the pixels are just
    // transferred. Painting straight into the canvas bypasses the core's own write methods, hence
    // the explicit invalidateRect in the other branch.
    if (copy)
        destination.copyPixels(*copy, changed, Zunder::SPOINT{changed.xmin, changed.ymin}, nullptr,
                               Zunder::SPOINT{0, 0}, false);
    else
        destination.invalidateRect(changed, true);
}

}  // namespace Quenvar
