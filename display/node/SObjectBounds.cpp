#include <algorithm>

#include "base/geom/CoordinateUnits.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/node/Scale9Mapping.h"
#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// From this version on a child's content counts through the child's matrix in the
// bounds a scale-9 grid divides; before it, as it is.
constexpr int32_t kScale9ChildMatrixVersion = 12;

// The content of one object the grid divides: text of every kind (static, edit and the
// text engine's lines) and objects without a character have none.
void ownScale9Content(SObject* object, SRECT& out) {
    out.setEmpty();
    const int32_t kind = object->characterType;
    if (!object->character || kind == int32_t(CharacterType::Text) ||
        kind == int32_t(CharacterType::EditText) || kind == int32_t(CharacterType::TextLine))
        return;
    object->getBounds(0, out);
}

bool isShapeKind(int32_t kind) {
    return kind == int32_t(CharacterType::Shape) || kind == int32_t(CharacterType::MorphShape);
}

// `m` followed by a scale of f in both axes, in m's form.
void followByScale(MATRIX& m, double f) {
    MATRIX scale;
    if (m.isFloat())
        scale.setFloatScale(float(f), float(f));
    else
        scale.setFixedScale(int32_t(f * 65536), int32_t(f * 65536));
    MATRIX product;
    MATRIX::concat(m, scale, product);
    m = product;
}

// `first` then `then`, into `first`.
void follow(MATRIX& first, const MATRIX& then) {
    MATRIX second = then;
    MATRIX product;
    MATRIX::concat(first, second, product);
    first = product;
}

int32_t interpolate(int32_t from, int32_t to, uint16_t ratio) {
    return int32_t((int64_t(from) * (65535 - ratio) + int64_t(to) * ratio) / 65535);
}

// From SWF 9 on, transformed bounds reach half an AA unit further right and down.
void growByHalfAaUnit(SObject& object, SRECT& out) {
    if (out.isEmpty() || !object.player || !object.player->rootMovie ||
        object.player->rootMovie->getSwfVersion() < 9)
        return;
    const int32_t extra = (object.getAntialiasScale() + 1) / 2;
    out.xmax += extra;
    out.ymax += extra;
}

}  // namespace

void SObject::morphBounds(bool edges, SRECT& out) const {
    const SRECT& from = edges ? character->edgeBounds : character->bounds;
    const SRECT& to = edges ? character->endEdgeBounds : character->endBounds;
    if (from.isEmpty() || to.isEmpty()) {
        out = from;
        return;
    }
    const uint16_t at = aux().ratio;
    out = {interpolate(from.xmin, to.xmin, at), interpolate(from.xmax, to.xmax, at),
           interpolate(from.ymin, to.ymin, at), interpolate(from.ymax, to.ymax, at)};
}

// Flag 0 asks for the outline without strokes, which content before SWF 8 does not
// keep apart; any other flag asks for the bounds with strokes. Drawn content answers
// from its command list's two boxes (the stroke box made exact first under miter
// joints); otherwise the character's rectangles answer for
// every kind but edit text, whose field answers (sized to its text when it autosizes);
// an edit text without a field leaves `out` alone.
void SObject::getBounds(uint32_t flag, SRECT& out) {
    if (GraphicsCommandList* list = graphics()) {
        list->refreshStrokeBounds(*this);
        out = flag == 0 ? list->fillBounds : list->strokeBounds;
        return;
    }
    if (!character) {
        out.setEmpty();
        return;
    }
    if (characterType == int32_t(CharacterType::EditText)) {
        if (textclassic::RichEdit* field = ensureRichEdit()) out = field->autoSize();
        return;
    }
    if (characterType == int32_t(CharacterType::MorphShape)) {
        morphBounds(flag == 0 && getSwfVersion() >= 8, out);
        return;
    }
    out = flag == 0 && getSwfVersion() >= 8 ? character->edgeBounds : character->bounds;
}

bool SObject::hasScale9Grid() const {
    return !aux().scale9Grid.isEmpty() || isShapeChildOfGrid();
}

bool SObject::isShapeChildOfGrid() const {
    return isShapeKind(characterType) && parent && !parent->aux().scale9Grid.isEmpty();
}

void SObject::getScale9Bounds(SRECT& out) {
    if (characterType == int32_t(CharacterType::Button) || actsAsButton()) {
        getHitBounds(out, true);
        return;
    }
    ownScale9Content(this, out);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT content;
        ownScale9Content(child, content);
        if (content.isEmpty()) continue;
        if (child->getSwfVersion() >= kScale9ChildMatrixVersion) {
            SRECT mapped;
            child->matrix.transformRect(content, mapped);
            content = mapped;
        }
        SRECT::setUnion(out, out, content);
    }
}

bool SObject::scale9GridFits(const SRECT& grid) {
    if (grid.isEmpty() || grid.xmin >= grid.xmax || grid.ymin >= grid.ymax) return false;
    if (!matrix.isPositiveScaleOnly()) return false;
    SRECT bounds;
    getScale9Bounds(bounds);
    if (bounds.isEmpty()) return false;
    const int64_t margins[] = {int64_t(grid.xmin) - bounds.xmin, int64_t(bounds.xmax) - grid.xmax,
                               int64_t(grid.ymin) - bounds.ymin, int64_t(bounds.ymax) - grid.ymax};
    return std::all_of(std::begin(margins), std::end(margins), [](int64_t margin) { return margin >= 1; });
}

// Before SWF 8 the stroke bounds are transformed as they are; from SWF 8 the outline is
// transformed and the stroke half-width stored in the character is added back as a
// margin scaled as the character's strokes scale.
void SObject::calcTransformedBounds(MATRIX& m, SRECT& out) {
    if (!character && !graphics()) {
        out.setEmpty();
        return;
    }
    if (getSwfVersion() < 8) {
        SRECT local;
        if (characterType == int32_t(CharacterType::MorphShape))
            morphBounds(false, local);
        else
            getBounds(1, local);
        m.transformRect(local, out);
        return;
    }
    SRECT edges, shape;
    uint32_t mode;
    if (characterType == int32_t(CharacterType::MorphShape)) {
        morphBounds(true, edges);
        morphBounds(false, shape);
        mode = character->shapeFlags;
    } else if (characterType == int32_t(CharacterType::Shape) && !graphics()) {
        getBounds(0, edges);
        getBounds(1, shape);
        mode = character->shapeFlags;
    } else {
        getBounds(0, edges);
        getBounds(1, shape);
        if (SRECT::nearlyEquals(edges, shape, 0) || m.isNearIdentityLinear()) {
            m.transformRect(edges, out);
            return;
        }
        mode = 255;
    }
    applyStrokeAllowance(edges, shape, m, out, mode);
}

// A grid mapping is monotone on each axis, so the mapped corners of the outline bound
// the mapped outline; strokes are drawn as wide as the mapping's outer matrices make
// them, whatever the cell they lie in.
void SObject::calcDrawnBounds(MATRIX& m, const Scale9Mapping* scale9, SRECT& out) {
    const bool mapped = scale9 && (graphics() || (character && isShapeKind(characterType)));
    if (!mapped) {
        calcTransformedBounds(m, out);
        return;
    }
    SRECT edges, shape;
    if (characterType == int32_t(CharacterType::MorphShape) && !graphics()) {
        morphBounds(getSwfVersion() >= 8, edges);
        morphBounds(false, shape);
    } else {
        getBounds(0, edges);
        getBounds(1, shape);
    }
    if (edges.isEmpty()) {
        out.setEmpty();
        return;
    }
    scale9->mapRect(edges, out);
    int32_t halfWidth = 0;
    if (!shape.isEmpty())
        halfWidth = std::max({0, edges.xmin - shape.xmin, shape.xmax - edges.xmax, edges.ymin - shape.ymin,
                              shape.ymax - edges.ymax});
    SRECT::outset(out, (scale9->transformLength(2 * halfWidth) + 1) >> 1);
    growByHalfAaUnit(*this, out);
}

void SObject::applyStrokeAllowance(const SRECT& edges, const SRECT& shape, MATRIX& m, SRECT& out,
                                   uint32_t mode) {
    const bool scale9 = hasScale9Grid();
    m.transformRect(edges, out);
    int32_t halfWidth = 0;
    if (!edges.isEmpty() && !shape.isEmpty())
        halfWidth = std::max({edges.xmin - shape.xmin, shape.xmax - edges.xmax, edges.ymin - shape.ymin,
                              shape.ymax - edges.ymax});
    if (m.isRotatedOrSkewed()) halfWidth = halfWidth * 142 / 100;
    const uint32_t effective = scale9 ? 2 : (mode & 3);
    auto scaledMargin = [&]() { return (m.transformLength(2 * halfWidth) + 1) >> 1; };
    auto minimum = [&]() {
        DisplayList* list = timeline ? getDisplayList() : nullptr;
        return list ? getAntialiasScale() * halfWidth / kTwipsPerPixel : 0;
    };
    auto unscaledMargin = [&]() {
        SPOINT p;
        m.deltaTransformPoint(SPOINT{2 * halfWidth, 2 * halfWidth}, p);
        return std::max((std::max(p.x, p.y) + 1) / 2, minimum());
    };
    int32_t margin;
    if (effective <= 1)
        margin = scaledMargin();
    else if (effective == 2)
        margin = unscaledMargin();
    else
        margin = std::max({scaledMargin(), unscaledMargin(), minimum()});
    SRECT::outset(out, margin);
    growByHalfAaUnit(*this, out);
}

// The object and its subtree through `override`, the identity, or the object's own
// matrix followed by the parent's.
void SObject::getBoundsInParentSpace(const MATRIX* parentMatrix, SRECT& out, bool useIdentity, bool edgesOnly,
                                     const MATRIX* override) {
    MATRIX m;
    if (override) {
        m = *override;
    } else if (useIdentity) {
        m.setIdentity(player);
    } else {
        m = matrix;
        if (parentMatrix) follow(m, *parentMatrix);
    }
    // A scroll rectangle shows its own area, whatever lies under it.
    if (aux().surfaceBits & SObjectAuxiliaryData::kScrollRect) {
        const SObjectAuxiliaryData::ScrollRect& scroll = aux().scrollRect;
        m.transformRect(scroll.area(), out);
        return;
    }
    SRECT own;
    getBounds(edgesOnly ? 0 : 1, own);
    m.transformRect(own, out);
    for (SObject* child = firstChild; child; child = child->nextSibling) {
        SRECT childBounds;
        child->getBoundsInParentSpace(&m, childBounds, false, edgesOnly);
        SRECT::setUnion(out, out, childBounds);
    }
}

// In the parent's space, or through every ancestor below the root and the stage
// matrix into stage AA units.
void SObject::getBoundsInSpace(SRECT& out, bool toStage, bool edgesOnly) {
    MATRIX m;
    m.setIdentity(player);
    out.setEmpty();
    if (toStage) {
        DisplayList* list = getDisplayList();
        for (SObject* at = parent; at && (!list || at != list->getRoot()); at = at->parent)
            follow(m, at->matrix);
        if (list) follow(m, list->stageMatrix);
    }
    getBoundsInParentSpace(&m, out, false, edgesOnly);
}

// The rectangle the input code tests, in stage space, or local for the scale-9 grid.
// Buttons are measured by their own code, except in stage space, where the focus
// rectangle goes around the picture a button shows.
void SObject::getHitBounds(SRECT& out, bool localSpace) {
    out.setEmpty();
    DisplayList* list = getDisplayList();
    if (!list) return;
    if (isSpriteLike() || (!localSpace && characterType == int32_t(CharacterType::Button))) {
        if (localSpace)
            getBoundsInParentSpace(nullptr, out, true, true);
        else
            getBoundsInSpace(out, true, false);
    }
}

bool SObject::getConcatenatedContext(RenderContext& out, bool contentsScale) {
    out.matrix.setIdentity(player);
    out.colorTransform.setIdentity();
    return parent ? parent->accumulateParentContext(out, contentsScale) : false;
}

// The root of a display list contributes the stage matrix; every object below it puts
// its matrix in front and its colour transform onto the gathered one. A walk that does
// not reach a root answers false.
bool SObject::accumulateParentContext(RenderContext& out, bool contentsScale) {
    DisplayList* list = getDisplayList();
    if (list && list->getRoot() == this) {
        follow(out.matrix, list->stageMatrix);
        const float factor = list->scaleFactors.get(2);
        if (contentsScale && factor != 1.0f) followByScale(out.matrix, 1.0 / factor);
        return true;
    }
    if (!parent || !parent->accumulateParentContext(out, contentsScale)) return false;
    MATRIX own = matrix;
    follow(own, out.matrix);
    out.matrix = own;
    Zunder::ColorTransform::concat(out.colorTransform, aux().colorTransform);
    return true;
}

void SObject::getParentChainMatrix(RenderContext& out, bool contentsScale) {
    out.matrix.setIdentity(player);
    out.colorTransform.setIdentity();
    DisplayList* list = getDisplayList();
    if (!list) return;
    for (SObject* at = parent; at && at != list->getRoot(); at = at->parent) follow(out.matrix, at->matrix);
    follow(out.matrix, list->stageMatrix);
    const float factor = list->scaleFactors.get(2);
    if (contentsScale && factor != 1.0f) followByScale(out.matrix, 1.0 / factor);
}

void SObject::getConcatenatedColorTransform(Zunder::ColorTransform& out) {
    RenderContext context;
    getConcatenatedContext(context, false);
    out = context.colorTransform;
    Zunder::ColorTransform::concat(out, aux().colorTransform);
}

void SObject::getScalingGridRect(SRECT& out) const {
    out.setEmpty();
    if (!character || !character->scalingGrid.isSet() || !character->movie ||
        !character->movie->parser.buffer)
        return;
    const SCharacter::DataSpan& grid = character->scalingGrid;
    SParser reader;
    reader.attachShared(character->movie->parser, grid.pos, grid.pos + int32_t(grid.length));
    reader.getRect(out);
    if (reader.overrun) out.setEmpty();
}

}  // namespace coreplayer
