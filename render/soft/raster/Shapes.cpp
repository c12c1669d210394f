// Shapes, layer groups and the compositing of colour stacks. A shape gets the next
// layer number, which puts it above every shape added before it; a shape inside layer
// groups has its colours composited into a group buffer that is then blended onto what
// lies below with the group's blend mode.

#include <algorithm>
#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/fills/GlyphBatch.h"
#include "render/soft/fills/RColor.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/LayerGroupStack.h"
#include "render/soft/raster/PixelOutput.h"
#include "render/soft/raster/RasterContext.h"

namespace render {

namespace {

bool isPlainSolid(const RColor* colour) {
    return colour->kind == RColor::kSolid && colour->blendMode < kBlendLayer && !colour->layerGroups;
}

// Whether the stack has an alpha or erase level from `level` on: such a group only
// means something inside an enclosing group, so at the top it is not painted.
bool hasAlphaOrEraseLevel(const LayerGroupStack& groups, int level) {
    for (int l = std::max(level, 0); l < groups.count; ++l)
        if (groups.modes[l] == kBlendAlpha || groups.modes[l] == kBlendErase) return true;
    return false;
}

}  // namespace

bool RasterContext::addShape(REdge* edges, RColor* colours, uintptr_t clip, const LayerGroupStack* groups) {
    if (canvas && canvas->getGPUSurface()) return false;
    if (colours) {
        bool anyVisible = false;
        for (RColor* colour = colours; colour && !anyVisible; colour = colour->nextInShape)
            anyVisible = !(colour->kind == RColor::kSolid && colour->color.alpha == 0);
        if (!anyVisible) return false;
    }
    insertEdges(edges, colours == nullptr);
    LayerGroupStack stamped;
    if (groups) {
        stamped = *groups;
        if (stamped.count) stamped.ids[stamped.count - 1] = uint16_t(layerCounter >> 16);
    }
    for (RColor* colour = colours; colour; colour = colour->nextInShape) {
        colour->order = (colour->order & 0xFFFF) | layerCounter;
        colour->clipChain = clip;
        colour->insertHint = nullptr;
        if (colour->layerGroups) colour->layerGroups->freeTransformCopies();
        delete colour->layerGroups;
        colour->layerGroups = nullptr;
        if (groups) {
            hasGroups = 1;
            auto* own = new LayerGroupStack(stamped);
            own->ownTransformCopies();
            if (own->count == 0 || own->modes[own->count - 1] != LayerGroupStack::kPlainLevel)
                own->push(LayerGroupStack::kPlainLevel);
            colour->layerGroups = own;
            colour->blendMode = kBlendNormalTransparent;
            colour->installBlendingFetch();
        }
        colour->clearThreadCopies();
    }
    if (clip > RColor::kEndOfClipChain) {
        for (RColor* link = reinterpret_cast<RColor*>(clip); link; link = link->firstClip())
            link->clearThreadCopies();
    }
    layerCounter += 0x10000;
    return true;
}

void RasterContext::pushLayerId(LayerGroupStack& groups) {
    if (groups.count) groups.ids[groups.count - 1] = uint16_t(layerCounter >> 16);
    layerCounter += 0x10000;
}

void RasterContext::setBackground(uint32_t rgb, uint32_t flags, const Zunder::SRECT* eraseRects,
                                  int eraseCount) {
    readBackTarget = 0;
    RColor& background = *backgroundColour;
    background.freeData();
    if (flags) {
        background.setKind(RColor::kErase);
    } else {
        if (background.kind == RColor::kErase) background.setKind(background.savedKind);
        background.setKind(RColor::kSolid);
        background.setSolid(nullptr, int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), 255);
    }
    background.buildCache(this);
    backgroundEdges[0].setLine(clipRect.xmin, clipRect.ymin, clipRect.xmin, clipRect.ymax);
    backgroundEdges[1].setLine(clipRect.xmax, clipRect.ymin, clipRect.xmax, clipRect.ymax);
    for (REdge& edge : backgroundEdges) {
        edge.fillRule = REdge::kEvenOdd;
        edge.colour1 = backgroundColour;
        edge.colour2 = nullptr;
    }
    background.nextInShape = nullptr;
    addShape(&backgroundEdges[0], backgroundColour, 0, nullptr);
    if (!(flags & 1)) addEraseRects(eraseRects, eraseCount);
}

void RasterContext::releaseEraseEdges() {
    delete[] eraseEdges;
    eraseEdges = nullptr;
}

void RasterContext::addEraseRects(const Zunder::SRECT* rects, int count) {
    releaseEraseEdges();
    if (count < 1 || !rects) return;
    if (!eraseColour) {
        eraseColour = new RColor();
        eraseColour->setKind(RColor::kErase);
    }
    eraseColour->freeData();
    eraseColour->buildCache(this);
    eraseEdges = new REdge[size_t(2 * count + 1)];
    int used = 0;
    for (int i = 0; i < count; ++i) {
        Zunder::SRECT rect = rects[i];
        scaleBy(rect, aaScale);
        if (rect.xmin == kEmptyCoordinate || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) continue;
        REdge& left = eraseEdges[used++];
        left.setLine(rect.xmin, rect.ymin, rect.xmin, rect.ymax);
        left.direction = 1;
        REdge& right = eraseEdges[used++];
        right.setLine(rect.xmax, rect.ymin, rect.xmax, rect.ymax);
        right.direction = -1;
    }
    if (used == 0) return;
    for (int i = 0; i < used; ++i) {
        eraseEdges[i].fillRule = REdge::kNonZeroWinding;
        eraseEdges[i].colour1 = eraseColour;
        eraseEdges[i].next = i + 1 < used ? &eraseEdges[i + 1] : nullptr;
    }
    addShape(eraseEdges, eraseColour, 0, nullptr);
}

void RasterContext::releaseBackgroundColours() {
    backgroundColour->freeData();
    if (eraseColour) eraseColour->freeData();
}

// Grey text over plain solids, into a 32-bit target: the solids' folded colour is
// stored and the glyphs blend into the stored words, leaving the pixels that composing
// the stack into a buffer and writing it leaves. False when the stack is not of that kind.
bool RasterContext::paintGlyphsOverPlain(int32_t x0, int32_t x1, RColor* const* stack, int count) {
    if (count < 2 || writeRun != writeRun32) return false;
    const RColor* bottom = stack[count - 1];
    if (bottom->kind != RColor::kSolid || bottom->blendMode != 0 || bottom->layerGroups) return false;
    RGBI folded = bottom->color;
    folded.alpha = 255;
    int next = count - 2;
    while (next >= 1 && isPlainSolid(stack[next])) folded = compositeOver(stack[next--]->color, folded);
    if (next != 0 || (folded.blue | folded.green | folded.red) > 255) return false;
    GlyphBatch* batch = stack[0]->plainGreyGlyphsAtRow();
    if (!batch || !batch->plainGreyOnly()) return false;
    int32_t n = 0;
    uint8_t* words = pixelWords32(*this, x0, x1, n);
    if (!words) return true;
    paintSolid32(*this, folded.toWord(), x0, x0 + n, 0);
    batch->compositeRowWords(x0, x0 + n, words);
    return true;
}

void RasterContext::paintStack(int32_t x0, int32_t x1, RColor* const* stack, int count) {
    if (paintGlyphsOverPlain(x0, x1, stack, count)) return;
    RGBI buffer[kChunkPixels];
    for (int32_t x = x0; x < x1; x += kChunkPixels) {
        const int32_t end = std::min(x1, x + kChunkPixels);
        composeStack(x, end, stack, count, buffer);
        writeRun(*this, x, end, buffer, 0);
    }
}

// Composes the stack (top first) over [x0, x1) into `buffer`, at most one chunk. An
// opaque plain bottom paints the buffer, folded with the plain solids directly above
// it into one constant; any other bottom starts from the target's pixels.
void RasterContext::composeStack(int32_t x0, int32_t x1, RColor* const* stack, int count, RGBI* buffer) {
    const int n = x1 - x0;
    int next = count - 1;
    RColor* bottom = stack[next];
    if (bottom->blendMode == 0 && !bottom->layerGroups) {
        if (bottom->kind == RColor::kSolid) {
            RGBI folded = bottom->color;
            folded.alpha = 255;
            --next;
            while (next >= 0 && isPlainSolid(stack[next]))
                folded = compositeOver(stack[next--]->color, folded);
            fillRun(buffer, n, folded);
        } else {
            if (bottom->kind != RColor::kErase)
                readRun(*this, x0, x1, buffer);
            else
                std::memset(static_cast<void*>(buffer), 0, sizeof(RGBI) * size_t(n));
            bottom->fetchRun(bottom, x0, x1, buffer);
            --next;
        }
    } else if (bottom->kind == RColor::kErase) {
        std::memset(static_cast<void*>(buffer), 0, sizeof(RGBI) * size_t(n));
    } else {
        readRun(*this, x0, x1, buffer);
    }
    while (next >= 0) {
        RColor* colour = stack[next];
        if (colour->layerGroups) {
            next = compositeGroups(stack, next + 1, x0, x1, buffer, -1) - 1;
        } else {
            colour->fetchRun(colour, x0, x1, buffer);
            --next;
        }
    }
}

// Composites, from the bottom of the stack upward, the colours that belong to the
// group at `level` (-1 at the top, where level 0 is examined first). A group of
// several colours is flattened into a zeroed buffer of its own and blended once with
// its mode; a lone colour paints itself with the mode. Answers how many colours of the
// stack remain.
int RasterContext::compositeGroups(RColor* const* stack, int count, int32_t x0, int32_t x1, RGBI* buffer,
                                   int level) {
    const int n = x1 - x0;
    const int referenceLevel = std::max(level, 0);
    const LayerGroupStack* first = stack[count - 1]->layerGroups;
    if (!first || first->count <= referenceLevel) return count;
    const uint16_t referenceId = first->ids[referenceLevel];
    while (count > 0) {
        RColor* bottom = stack[count - 1];
        LayerGroupStack* groups = bottom->layerGroups;
        if (!groups || groups->count <= referenceLevel || groups->ids[referenceLevel] != referenceId) break;
        int found = -1;
        for (int l = level + 1; l < groups->count; ++l) {
            if (groups->modes[l] != LayerGroupStack::kPlainLevel) {
                found = l;
                break;
            }
        }
        const uint8_t mode = found < 0 ? uint8_t(kBlendNormalTransparent) : groups->modes[found];
        if (level < 0 && !gpuUpload && hasAlphaOrEraseLevel(*groups, level + 1)) {
            --count;
            continue;
        }
        const LayerGroupStack* above = count >= 2 ? stack[count - 2]->layerGroups : nullptr;
        if (found >= 0 && above && above->count > found && above->ids[found] == groups->ids[found]) {
            RGBI group[kChunkPixels];
            std::memset(static_cast<void*>(group), 0, sizeof(RGBI) * size_t(n));
            const Zunder::ColorTransform* transform = groups->transforms[found];
            void* shader = groups->shaders[found];
            count = compositeGroups(stack, count, x0, x1, group, found);
            if (transform && transform->flags != 0) applyToPremultipliedRGBI(*transform, group, n);
            blendRun(group, buffer, n, mode, false, shader);
        } else {
            // The band threads copy this colour while the main context paints: they wait
            // for its mode to be put back.
            std::unique_lock copying(colourCopyLock, std::defer_lock);
            if (isMainContext()) copying.lock();
            const uint8_t savedMode = bottom->blendMode;
            void* savedContext = bottom->blendContext;
            const uint8_t savedCurrent = groups->current;
            bottom->blendMode = mode;
            if (found >= 0) bottom->blendContext = groups->shaders[found];
            // The colour applies the transforms of the levels not flattened around it.
            groups->current = uint8_t(((level + 1) & 0x7F) | LayerGroupStack::kSingleColourBit);
            bottom->fetchRun(bottom, x0, x1, buffer);
            bottom->blendMode = savedMode;
            bottom->blendContext = savedContext;
            groups->current = savedCurrent;
            --count;
        }
    }
    return count;
}

}  // namespace render
