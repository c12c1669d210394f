// Drawing a display object: its character turned into the object's render cache, the
// edge and colour lists the rasterizer paints every frame until the cache is freed.
// A cache built for a hit test holds unprepared colours (kHitTestBuild) and is built
// again by the next drawing call.

#include <cstring>

#include "display/draw/BitmapDisplay.h"
#include "display/draw/EditTextDraw.h"
#include "display/draw/RenderClipState.h"
#include "display/draw/StaticTextDraw.h"
#include "display/draw/VideoDraw.h"
#include "display/list/DisplayList.h"
#include "display/list/RasterTarget.h"
#include "display/node/SObject.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SShapeParser.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "render/soft/fills/RColor.h"

namespace coreplayer {

namespace {

bool collapses(const Zunder::MATRIX& m) {
    return (m.getA() == 0 && m.getB() == 0) || (m.getC() == 0 && m.getD() == 0);
}

// The shape or morph records of the character, drawn through the object's matrix into
// its render cache (a morph at the object's ratio); a parser that read past the data
// halts the player.
void drawShapeRecords(SObject& object, const RenderClipState& state, int forHitTest) {
    SCharacter* shape = object.character;
    if (!shape->movie || shape->dataPos < 0) return;
    DisplayList* list = object.paintList();
    SShapeParser parser(shape->movie, list, shape->dataPos, int32_t(shape->dataLength), state.matrix);
    if (parser.overrun) return;
    if (object.rasterTarget && object.rasterTarget->owner)
        parser.setAntialiasScale(object.getAntialiasScale());
    const bool morph = shape->type == CharacterType::MorphShape;
    parser.configureFor(object);
    parser.colorTransform = state.colorTransform;
    if (state.hasScale9) parser.scale9 = &state.scale9;
    parser.prepareColours = !(forHitTest & 1);
    if (morph) {
        parser.morphRatio = object.aux().ratio;
        parser.buildMorphEdges(&object, (forHitTest & 1) != 0);
    } else {
        parser.buildEdges(&object, true, (forHitTest & 1) != 0);
    }
    if (parser.overrun) object.player->signalResourceLimitHit();
    if (!morph && !state.hasScale9 && !(forHitTest & 1) && !parser.overrun) {
        object.recordDrawnShape(state);
    } else {
        delete object.drawnShape;
        object.drawnShape = nullptr;
    }
}

bool sameBits(const Zunder::MATRIX& a, const Zunder::MATRIX& b) {
    return std::memcmp(&a, &b, sizeof(Zunder::MATRIX)) == 0;
}

bool sameBits(const Zunder::ColorTransform& a, const Zunder::ColorTransform& b) {
    return std::memcmp(&a, &b, sizeof(Zunder::ColorTransform)) == 0;
}

// The inputs a build of the shape's cache through `state` would take now.
void currentShapeInputs(const SObject& object, const RenderContext& state, DrawnShapeInputs& out) {
    out.matrix = state.matrix;
    out.colorTransform = state.colorTransform;
    out.character = object.character;
    out.parent = object.parent;
    out.rasterContext = object.getRasterContext();
    out.rasterTarget = object.rasterTarget;
    out.antialiasScale = object.rasterTarget && object.rasterTarget->owner ? object.getAntialiasScale() : 0;
    const DisplayList* list = object.paintList();
    out.stageAntialiasScale = list && list->stageSurface ? list->stageSurface->antialiasScale : 0;
    out.rasterModeWord = list ? list->rasterModeWord : 0;
}

}  // namespace

// Builds the render cache once; an object that has one draws nothing new. An object
// scripts drew into is drawn from its command list. Otherwise only shapes,
// morph shapes, static text, edit text, bitmaps and videos have content of their own here: sprites, roots and
// holders show through their children, and the other kinds draw nothing until their renderers exist. A cache
// built for another rasterizer, or for a hit test when drawing, goes; a new cache is marked with what it is
// built for.
bool SObject::keepsRenderCache(int forHitTest) {
    if (colorList && !colorList->context && getRasterContext()) freeCache();
    if (!edgeCache) {
        if (forHitTest)
            flags |= kHitTestBuild;
        else
            flags &= ~uint32_t(kHitTestBuild);
    } else if (!(forHitTest & 1) && (flags & kHitTestBuild)) {
        freeCache();
    }
    return edgeCache || colorList;
}

void SObject::freeGlyphImageCacheForHitTest(int forHitTest) {
    if (!(forHitTest & 1) || (flags & kHitTestBuild)) return;
    for (const render::RColor* fill = colorList; fill; fill = fill->nextInShape)
        if (fill->glyphBatch()) {
            freeCache();
            return;
        }
}

void SObject::recordDrawnShape(const RenderContext& state) {
    if (!drawnShape) drawnShape = new DrawnShapeInputs;
    currentShapeInputs(*this, state, *drawnShape);
    drawnShape->valid = true;
    drawnShape->keptByCalc = false;
}

bool SObject::drawnShapeMatches(const RenderContext& state) const {
    const DrawnShapeInputs* drawn = drawnShape;
    if (!drawn || !drawn->valid) return false;
    DrawnShapeInputs now;
    currentShapeInputs(*this, state, now);
    return sameBits(drawn->matrix, now.matrix) && sameBits(drawn->colorTransform, now.colorTransform) &&
           drawn->character == now.character && drawn->parent == now.parent &&
           drawn->rasterContext == now.rasterContext && drawn->rasterTarget == now.rasterTarget &&
           drawn->antialiasScale == now.antialiasScale &&
           drawn->stageAntialiasScale == now.stageAntialiasScale &&
           drawn->rasterModeWord == now.rasterModeWord;
}

void SObject::draw(const RenderClipState& state, int forHitTest, int /*allowTextLine*/) {
    // A cache a calculation kept is drawn only through the inputs it was built from.
    if (DrawnShapeInputs* drawn = drawnShape; drawn && drawn->keptByCalc) {
        drawn->keptByCalc = false;
        if (state.hasScale9 || !drawnShapeMatches(state)) freeCache();
    }
    if (characterType == int32_t(CharacterType::Text)) freeGlyphImageCacheForHitTest(forHitTest);
    if (keepsRenderCache(forHitTest)) return;
    if (const GraphicsCommandList* list = graphics()) {
        if (getSwfVersion() >= 8 && collapses(state.matrix)) return;
        if (!player->isAborted()) list->drawEdges(*this, state, forHitTest);
        return;
    }
    if (!character || (character->movie && !character->movie->keepsArrivedData())) return;
    if (getSwfVersion() >= 8 && collapses(state.matrix)) return;
    if (player->isAborted()) return;
    if (characterType == int32_t(CharacterType::Shape) || characterType == int32_t(CharacterType::MorphShape))
        drawShapeRecords(*this, state, forHitTest);
    else if (characterType == int32_t(CharacterType::Text))
        drawStaticText(*this, state, forHitTest);
    else if (characterType == int32_t(CharacterType::BitmapDataInstance))
        drawBitmapDisplay(*this, state, (forHitTest & 1) != 0);
    else if (characterType == int32_t(CharacterType::EditText))
        drawEditText(*this, state, forHitTest);
    else if (characterType == int32_t(CharacterType::VideoStream))
        drawVideoFrame(*this, state, (forHitTest & 1) != 0);
}

}  // namespace coreplayer
