#pragma once
// The node of the display list: one per shape, sprite, button, text, bitmap, video and
// container on a stage. It joins a character definition to a place in the tree, a
// transform, a timeline and a raster target to draw into.
//
// Collection: a node is a finalizable, exactly traced object of its player's collector
// (`CorePlayer::heap`). Its tree links, child-list cache and timeline are barriered
// members named in `gcTrace`, with the mask partner of its own side record (plain
// memory stored through this node's barrier). A sprite's own timeline lives as long
// as a node or the player's registry names it. The player's roots hold every stage
// root, the detached objects the player keeps (`detachedObjects`) and the player's and
// display lists' own references to nodes; anything else that holds a node across an
// allocation is on the native stack, which the collector scans conservatively.
//
// Held by script: a detached node that a script made or took off the tree is
// kHeldByScript instead. No root holds it or its subtree, and the registry does not
// hold the own timelines of that tree (`isInScriptHeldTree`), so the tree lives while
// something collected reaches it (a script object in a variable reaches its node) and
// goes with its script objects and timelines when nothing does. The player lists such
// nodes (`scriptHeldObjects`) and drops them, and the timelines, before the sweep they
// die in; from its close on, its roots hold every listed node until its teardown.
//
// Removal unlinks a node and destroys it (it lets go of its timeline, character, side
// record and raster target at once); its memory goes when the collector finds it
// unreachable, and its finalizer frees only what is left. A node that dies undestroyed
// dies in a sweep with what reached it (script object, timeline, parent, children),
// any of which may be finalized first, so its finalizer frees only its own plain memory
// and reads or writes no other collected object.
//
// Tree: a parent's children run from `firstChild` through `nextSibling` in ascending
// depth. Removing a child destroys its subtree with it.
//
// Change marking: an object's own change sets kDirty, and every ancestor up to the
// first one that already has kChildChanged gets kChildChanged, so the render pass walks
// only marked subtrees. An ancestor that is the mask of an object drawn into a surface
// passes the change on to that object.
//
// Subtree bounds: a node whose `subtreeBoundsCurrent` is set holds in `subtreeBounds`
// the union of its own device bounds and its children's subtree bounds, computed by
// the render calc for the stage matrix and antialias scale the display list recorded
// with them. The flag is set only when every child's is, and a change marking or a
// change of the child list clears it on the node and on every ancestor that has it
// (`dropSubtreeBounds`), so a node with current bounds had nothing in its subtree change
// since. A hit test skips the subtree of such a node when the point lies outside them.
//
// Script link: a node may have a script object, the display object scripts see. The
// link is strong (`scriptObject`, a counted reference) unless kWeakScriptLink is set,
// when `weakScriptObject` alone holds it: `hasWeakScriptLink()` names which of the two
// may be set, and the other is always null. The script object names the node back
// (`DisplayObject::setSObject`), and `destroy` breaks both directions. A node with a
// script object is on a tree, in the player's detached or script-held list or held by a
// timeline, all of which the player destroys before its collector goes, so only a node
// that died with its script object is finalized undestroyed.
//
// Side record: `auxData` holds the address of the player's shared default record with
// bit 0 set, or the object's own record with bit 0 clear (SObjectAuxiliaryData.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/MATRIX3D.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "display/node/SObjectAuxiliaryData.h"

namespace avm1 {
class ScriptObject;
}  // namespace avm1

namespace Quenvar {
class DisplayObject;
class Matrix3DObject;
class ScriptObject;
}  // namespace Quenvar

namespace textclassic {
class RichEdit;
struct TextRenderSettings;
}  // namespace textclassic

namespace render {
class DeviceTextCache;
class FilterList;
class RColor;
class RasterContext;
struct LayerGroupStack;
struct REdge;
struct REdgeChainBox;
}  // namespace render

namespace textclassic {
class RichEdit;
}

namespace coreplayer {

class CachedSurface;
struct ProjectionParams;
class CorePlayer;
class DisplayList;
class CGClipScope;
struct RenderClipState;
struct Scale9Mapping;
struct ProximityProbe;
struct SearchRegion;
struct GlyphInfo;
struct MouseTargetSearch;
class RasterTarget;
class ScriptThread;
struct SCharacter;
class SObjectChildList;
struct SObjectTransform3D;
struct SObject;

// A tree link: a parent's first-child slot or a child's next-sibling slot.
using SObjectLink = Zunder::GCMember<SObject>;

// A matrix and a colour transform gathered up the tree.
struct RenderContext {
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
};

// What a shape's render cache was last built from (display/draw/SObjectDraw.cpp). A
// redraw that reaches the shape through the same inputs finds the cache it would build
// again, and keeps it: a parent that moved leaves children whose device matrix rounds
// to the one they were drawn with as they are.
struct DrawnShapeInputs {
    Zunder::MATRIX matrix;
    Zunder::ColorTransform colorTransform;
    const void* character = nullptr;
    const void* parent = nullptr;
    const void* rasterContext = nullptr;
    const void* rasterTarget = nullptr;
    int32_t antialiasScale = 0;
    int32_t stageAntialiasScale = 0;
    uint32_t rasterModeWord = 0;
    // Cleared whenever the edges go (`freeEdges`), whoever frees or replaces them.
    bool valid = false;
    // Set when a calculation kept the cache; the next drawing checks its own state.
    bool keptByCalc = false;
};

// A value handed to a display property by the legacy runtime.
struct PropertyValue {
    enum class Kind { NullOrUndefined, Number, Text, Other };
    Kind kind = Kind::NullOrUndefined;
    double number = 0;
    std::string text;
};

struct SObject : public Zunder::GCTraceableObject {
    enum Flag : uint32_t {
        kDirty = 0x1,
        kChildChanged = 0x2,
        kScriptControlled = 0x4,
        kDrawn = 0x8,
        kVisible = 0x10,
        kInitActionsDone = 0x20,
        // Set while the removal of the object, or its init pass, runs.
        kInPass = 0x40,
        kPlaceBit7 = 0x80,
        // A dragged object's centre is held at the pointer.
        kLockCenter = 0x100,
        kIsMask = 0x200,
        kPlaceBit17 = 0x400,
        kChildListStale = 0x800,
        kInitialVisibility = 0x1000,
        // Set on a queued node while the queued step gathers its pass.
        kCollectedForPass = 0x10000,
        kDetached = 0x20000,
        kSurfaceStateChanged = 0x40000,
        kAutoNamed = 0x80000,
        kPositionChanged = 0x100000,
        kOwnsCharacter = 0x200000,
        kLoaderContainer = 0x400000,
        // A detached node in the player's `scriptHeldObjects`: no root keeps it.
        kHeldByScript = 0x800000,
        // The render cache was built for a hit test: its colours are not prepared.
        kHitTestBuild = 0x1000000,
        kWeakScriptLink = 0x2000000,
        // The node is the user its bitmap display character's reference is registered
        // for (BitmapDisplay.h); only while it is set may the node's teardown read the
        // character, which then still lives.
        kShowsBitmapData = 0x4000000,
        // The pixels of the bitmap a Bitmap node shows changed (BitmapDisplay.h).
        kBitmapPixelsChanged = 0x8000000,
        kDispatchingRemoval = 0x10000000,
        kMaskChanged = 0x20000000,
        kQueuedForConstruction = 0x40000000,
        kAs3Object = 0x80000000,
    };
    // Depths 0..16383 are placed by timelines; objects added by the script child API sit
    // at kScriptDepth.
    static constexpr int32_t kMaxTimelineDepth = 16383;
    static constexpr int32_t kScriptDepth = -61440;
    static constexpr int32_t kNoTimelineVersion = 39;
    // A button's state (ButtonState, display/list/ButtonTracking.h) in flag bits 13-15.
    static constexpr uint32_t kButtonStateShift = 13;
    static constexpr uint32_t kButtonStateBits = 0x7u << kButtonStateShift;
    uint32_t buttonState() const { return (flags & kButtonStateBits) >> kButtonStateShift; }
    void setButtonStateBits(uint32_t state) {
        flags = (flags & ~kButtonStateBits) | ((state << kButtonStateShift) & kButtonStateBits);
    }

    // A fresh node in the owner's collector, zero-filled.
    static SObject* create(CorePlayer* owner);
    ~SObject() override;
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;

    // Links.
    void setCharacter(SCharacter* newCharacter);
    void setName(std::string newName) { name = std::move(newName); }
    void setTimeline(ScriptThread* thread);
    RasterTarget* getRasterTarget();
    void setRasterTarget(RasterTarget* target);
    // The raster target of the node and of every descendant.
    void setRasterTargetOfTree(RasterTarget* target);
    // The display list the node paints into: its raster target's owner, else the player's.
    DisplayList* paintList() const;
    // A strong link to `object` (null: none); a weak link is dropped first and
    // kWeakScriptLink cleared.
    void linkScriptObject(Quenvar::DisplayObject* object);
    // A weak link, which does not keep `object` alive; sets kWeakScriptLink.
    void linkScriptObjectWeakly(Quenvar::DisplayObject* object);
    bool hasWeakScriptLink() const { return flags & kWeakScriptLink; }
    // The script object, null when there is none or its weak link died. Input dispatch
    // asks for it under its second name.
    Quenvar::DisplayObject* getScriptObject() const;
    Quenvar::DisplayObject* getInputTarget() const { return getScriptObject(); }
    // Breaks the links of the node and of every descendant with their script objects,
    // both sides, before the core that made the script objects goes.
    void releaseScriptObjectsOfTree();
    // The 3D transform, made from the 2D matrix when missing.
    SObjectTransform3D* ensureTransform3D();
    // Drops the 3D transform and the 3D drawing of the cached surface, after unbinding
    // the bound Matrix3D; the object is drawn through its 2D matrix again.
    void end3D();
    // Binds `matrix` (a Matrix3D, or null) to the node; the one bound before is
    // unbound, keeping the node's 3D transform as its values.
    void setBoundMatrix3D(Quenvar::Matrix3DObject* matrix);

    // Drawing in 3D (display/draw/SObject3D.cpp). The perspective projection that
    // applies: the nearest own projection of the object or an ancestor, else the movie
    // root's, 55 degrees over the stage; none off every movie root's tree.
    ProjectionParams* getPerspectiveProjection();
    // Gives the node a copy of `record` as its own projection, or removes it with null.
    void setPerspectiveProjection(const ProjectionParams* record);
    // The object's local twips to the projection's eye space, for an object with a 3D
    // transform whose parent maps twips to device AA units by `parentToDevice` in a
    // raster whose origin lies at `rasterOrigin` on the stage (AA units).
    void build3DWorldMatrix(const Zunder::MATRIX& parentToDevice, Zunder::SPOINT rasterOrigin,
                            const ProjectionParams& projection, Zunder::MATRIX3D& world) const;
    // Whether an ancestor has a 3D surface: the object is then projected with it.
    bool has3DAncestor() const;
    // The object's local twips through its 3D transform and those of its ancestors.
    // Without a projection: onto the stage, in AA units (stage twips times AA / 20); an
    // object without a 3D surface gives its flat chain of matrices that way, and a stage
    // root only its own 3D transform, its axes scaled by AA / 20, or nothing. With
    // `projection`: into that projection's eye space, for an object with a 3D surface
    // only. False when no matrix comes out.
    bool getConcatenatedMatrix3D(Zunder::MATRIX3D& out, const ProjectionParams* projection = nullptr);

    // The chain of 3D surfaces (display/draw/SObject3DChain.cpp). An object is drawn
    // projected when it has a 3D surface: its own 3D transform, or a link of the chain.
    // Inside a 3D subtree every 2D object that holds a 3D descendant, and every child
    // of an object with a 3D child, is such a link: it is painted flat into a surface
    // of its own and projected through its 2D matrix as a plane of the subtree, so
    // that nothing is painted flat into an ancestor's pixels that a 3D object drawn
    // later in the list would wrongly cover.
    bool has3DSurface() const;
    // The nearest ancestor with a 3D surface, or none.
    SObject* findNearest3DAncestor() const;
    // Makes the links the subtree below this object and the path up to `ancestor` (its
    // nearest 3D ancestor, or none) need, and drops the ones it no longer needs.
    void prepare3DChain(SObject* ancestor);
    // Run by the render calculation entering the object: settles the chain when the
    // object is the outermost 3D object of its subtree or a link outside every one.
    void settle3DChain();
    // Makes the object a link of the chain: a cached surface with its 3D drawing,
    // projected through the object's 2D matrix. Nothing for an object with a 3D surface.
    void ensure3DSurface();
    // The object's local twips to its parent's as a 3D matrix: its 3D transform, or its
    // 2D matrix for a link of the chain.
    Zunder::MATRIX3D matrix3DOrPlacement() const;
    // The stage point `stageTwips` on the object's own plane, in its local twips: through
    // the projection and the 3D transforms of the object and its ancestors. False when
    // no 3D transform applies or the point's ray misses the plane.
    bool projectStagePoint(Zunder::SPOINT stageTwips, Zunder::SPOINT& local);
    // The device AA point (deviceX, deviceY) on the plane of the 3D object whose
    // eye-space matrix is `world`, in its local twips; false when the ray misses the plane.
    static bool projectDevicePoint(const Zunder::MATRIX3D& world, const ProjectionParams& projection,
                                   double deviceX, double deviceY, Zunder::SPOINT& local);
    // The device area, AA units, the object's projected drawing covers, its parent's
    // context being `parentContext`; empty when nothing shows. `aaScale` is the device's
    // anti-aliasing scale: the stage's when 0.
    Zunder::SRECT projected3DArea(const RenderContext& parentContext, int32_t aaScale = 0);
    // For a hit test reaching this 3D object from `parentContext`: the point (a device
    // point, or below another 3D object one on that object's plane) becomes its place on
    // this object's plane in the flat AA units of its surface, and `context` the matrix
    // its content is tested with there. False when the point's ray misses the plane.
    bool enter3DPlane(const RenderContext& parentContext, RenderContext& context, Zunder::SPOINT& point);
    // For an object in a 3D subtree, whether the device point hits its drawing or a
    // descendant's as they are drawn: the subtree is searched from its outermost 3D
    // object, placed by its parents as the drawing places it. None outside 3D.
    std::optional<bool> hitTestShapeIn3D(Zunder::SPOINT device);
    // The origin of the raster the object draws into on the stage, AA units: inside
    // surfaces painted at their place, the sum of their canvases' origins.
    Zunder::SPOINT paintedRasterOrigin() const;
    DisplayList* getDisplayList() const;
    int32_t getAntialiasScale() const;

    // Queries.
    int32_t getSwfVersion() const;
    bool isDescendantOf(const SObject* ancestor) const;
    bool isSpriteLike() const;
    // The top of the node's tree is a detached node held by script alone (kHeldByScript).
    bool isInScriptHeldTree() const;
    SObject* childAtDepth(int32_t atDepth) const;
    SObject* lastChild() const;

    // Change marking.
    void setDirty(uint32_t bits = kDirty);
    void markAncestorsChanged();

    // Children and teardown.
    void invalidateChildList() {
        flags |= kChildListStale;
        childCount = 0;
        dropSubtreeBounds();
    }
    // Clears `subtreeBoundsCurrent` here and up the ancestors, stopping at one without it.
    void dropSubtreeBounds() {
        for (SObject* node = this; node && node->subtreeBoundsCurrent; node = node->parent)
            node->subtreeBoundsCurrent = false;
    }
    void dropSubtreeBoundsOfTree();
    void rebuildChildList();
    SObjectChildList* childList() const { return childListCache; }
    bool removeAllChildren();
    void destroyChildren();
    void destroy();
    void invalidateDrawnArea();

    // The side record; a failed allocation leaves a null record, which readers take as the
    // fresh values (SObjectProperties.cpp).
    const SObjectAuxiliaryData& aux() const {
        const auto* record = reinterpret_cast<const SObjectAuxiliaryData*>(auxData & ~uintptr_t(1));
        return record ? *record : freshAuxiliaryData();
    }
    static const SObjectAuxiliaryData& freshAuxiliaryData();
    bool hasOwnAuxiliaryData() const { return auxData && !(auxData & 1); }
    SObjectAuxiliaryData* ensureOwnAuxiliaryData();
    void setMaskPartner(SObject* partner);
    void setTabIndex(int32_t index);
    void clearTabIndex() { setTabIndex(-1); }
    void setScale9Grid(const Zunder::SRECT& grid);
    void setClipDepth(uint16_t value);
    void setBlendMode(uint8_t mode);
    void setRatio(uint16_t value);
    void setFocusRect(int32_t value);
    int32_t getFocusRect() const;
    void setMovieClipFlag(bool value);
    // The drawing of scripts: the object's command list, or null before the first call.
    GraphicsCommandList* graphics() const { return aux().graphics.get(); }
    GraphicsCommandList* ensureGraphics();
    // Each sets or clears its surface bit; a change marks the node dirty and its surface
    // state changed.
    void setCacheAsBitmap(bool value);
    void setOpaqueBackground(bool set, uint32_t rgb);
    void setScrollRect(bool set, const SObjectAuxiliaryData::ScrollRect& rect);
    // Null clears the matrix; another is kept in float form. A change of its linear part,
    // or its clearing, marks an object that asks for a surface dirty and its surface
    // state changed; a new translation alone marks nothing.
    void setCacheAsBitmapMatrix(const Zunder::MATRIX* matrix);
    // The object's filters, taken out of `list` (left empty); an equal list changes
    // nothing. A change marks the node dirty and its surface state changed.
    void setFilters(render::FilterList& list);
    // Null when the object has no filters.
    const render::FilterList* filterList() const;
    // Copies of `other`'s cacheAsBitmap and opaque-background requests and its filters;
    // what already equals them changes nothing.
    void takeSurfaceRequestsOf(const SObject& other);
    CachedSurface* ensureCachedSurface();
    // cacheAsBitmap, filters or a 3D transform: the object is drawn through its cached
    // surface.
    bool needsSurface() const;
    // A scroll rectangle or an opaque background: drawn directly (without a bitmap reason,
    // or when its surface cannot be used), the object lies inside the scroll rectangle's
    // clip and over its background.
    bool hasSurfaceGeometry() const;
    // `deviceMatrix`, the object's own matrix to device units, becomes the matrix its
    // content (its own drawing and its children) is drawn with: moved by the scroll
    // rectangle's origin, in whole pixels of `aaScale`, while a scroll rectangle is set.
    void scrollContent(Zunder::MATRIX& deviceMatrix, int32_t aaScale) const;
    // Whether a device point lies inside the scroll rectangle placed by the object's own
    // `ownDeviceMatrix`; true without a scroll rectangle.
    bool scrollRectAdmits(const Zunder::MATRIX& ownDeviceMatrix, Zunder::SPOINT point) const;
    void setColorTransform(const Zunder::ColorTransform& transform);
    bool setMask(SObject* mask);
    void setMatrix(const Zunder::MATRIX& newMatrix);
    void updateTransformCaches();
    void setTransformProperty(int which, double value);
    void setBlendModeValue(const PropertyValue* value);
    bool getBlendModeName(std::string& out) const;
    SObject* getHeldBackObject() const;

    // Bounds and transforms (SObjectBounds.cpp).
    virtual void getBounds(uint32_t flag, Zunder::SRECT& out);
    virtual void calcTransformedBounds(Zunder::MATRIX& m, Zunder::SRECT& out);
    // Where the object's own content lands when drawn through `m`: through `scale9` when
    // a grid mapping applies to a shape, morph or drawn content (its outline's corners
    // mapped, its strokes as wide as the mapping draws them), else as
    // calcTransformedBounds.
    void calcDrawnBounds(Zunder::MATRIX& m, const Scale9Mapping* scale9, Zunder::SRECT& out);
    void applyStrokeAllowance(const Zunder::SRECT& edges, const Zunder::SRECT& shape, Zunder::MATRIX& m,
                              Zunder::SRECT& out, uint32_t mode);
    bool hasScale9Grid() const;
    // A shape or morph shape whose parent has a grid.
    bool isShapeChildOfGrid() const;
    // The local bounds a scale-9 grid divides: a button's hit bounds, else the object's own
    // content and that of its direct children (through their matrices from SWF 12 on).
    void getScale9Bounds(Zunder::SRECT& out);
    // Whether `grid` can slice this object: it is not inverted, the object is only scaled
    // up or down without rotation, skew or mirroring, it has content, and the grid lies
    // inside the content with a margin of at least one twip on every side.
    bool scale9GridFits(const Zunder::SRECT& grid);
    // The mapping the object's drawing goes through (Scale9Mapping.h), built in
    // `storage` from `m` (its parent's matrix to the device): its own grid's when that
    // applies, else for a shape or morph shape the `inherited` one of its grid parent
    // through its own matrix; null when no grid applies.
    Scale9Mapping* getScale9Mapping(const Zunder::MATRIX& m, Scale9Mapping& storage,
                                    const Scale9Mapping* inherited);
    // The mapping of the object's own grid when it is drawn through `ownToDevice`, its
    // own matrix included (into a surface of its own, or flat on its 3D plane): built
    // over `ownToDevice` less the matrix the grid scales by, as the parent's level would
    // build it; null without a grid that applies.
    Scale9Mapping* getScale9MappingWithin(const Zunder::MATRIX& ownToDevice, Scale9Mapping& storage);
    // The mapping the parent's level hands to this object when a walk starts here: the
    // parent's own grid mapping, for a shape or morph shape whose parent has a grid; else
    // null.
    const Scale9Mapping* getInheritedScale9Mapping(Scale9Mapping& storage);
    void getBoundsInParentSpace(const Zunder::MATRIX* parentMatrix, Zunder::SRECT& out, bool useIdentity,
                                bool edgesOnly, const Zunder::MATRIX* override = nullptr);
    void getBoundsInSpace(Zunder::SRECT& out, bool toStage, bool edgesOnly);
    void getHitBounds(Zunder::SRECT& out, bool localSpace);
    bool getConcatenatedContext(RenderContext& out, bool contentsScale);
    void getParentChainMatrix(RenderContext& out, bool contentsScale);
    void getConcatenatedColorTransform(Zunder::ColorTransform& out);
    void getScalingGridRect(Zunder::SRECT& out) const;

    // The render cache (display/draw): the edges and fill colours `draw` built, painted
    // every frame until freeCache. An object draws nothing new while it has a cache.
    render::RasterContext* getRasterContext() const;
    void freeCache();
    void freeEdges();
    // A shape's inputs recorded as its cache is built, and whether a redraw reaching it
    // with `context` would build the cache it has (SObjectDraw.cpp).
    void recordDrawnShape(const RenderContext& state);
    bool drawnShapeMatches(const RenderContext& state) const;
    bool keepsDrawnShapeAcrossRedraw(const RenderContext& context, uint32_t calcFlags);

    // Render calculation (SObjectCalc.cpp): device bounds and dirty rectangles of the
    // changed subtrees, and the small operations drawing shares.
    // `scale9`: the mapping of the parent's level (Scale9Mapping.h), as the update walk
    // hands it down.
    void calc(const RenderContext& parent, uint32_t calcFlags, const Scale9Mapping* scale9 = nullptr);
    void invalidateSurfaceArea(const RenderContext& parent, uint32_t calcFlags, bool changedHere,
                               bool redrawn);
    bool surfaceContentChanged() const;
    // A Bitmap node whose only change is in its pixels: only the pixels that changed are
    // invalidated, as long as the node still covers the area it covered. False when it
    // must be calculated as any changed object.
    bool invalidateChangedPixels(const RenderContext& context, const Scale9Mapping* scale9);
    // A kept surface whose subtree did not change, moved by whole pixels with its linear
    // part unchanged: its children's calculation ends early. Their device bounds move by
    // the object's move, their render caches go as a calculation would drop them, and
    // nothing else of them is visited. False when the children must be calculated.
    bool endKeptSurfaceCalcEarly(const RenderContext& context, uint32_t calcFlags,
                                 const Scale9Mapping* scale9);
    // What a calculation of the subtree would give after it moved by (dx, dy) AA units of
    // `target`, inside a kept surface that moved as much, with nothing else changed: device
    // and subtree bounds moved, render caches dropped, and the stage areas of kept surfaces
    // inside moved (`CachedSurface::offset`). Objects drawing into another target are left
    // alone.
    void shiftDrawnSubtree(const RasterTarget* target, int32_t dx, int32_t dy);
    void invalidateEnclosingSurfaces(const Zunder::SRECT& area);
    void addMaskEdges(render::RasterContext* rasterizer, const RenderClipState& state,
                      render::RColor* clipColour);
    void drawMaskTree(render::RasterContext* rasterizer, SObject* mask, uintptr_t& clipColour,
                      const RenderClipState* state);
    // The subtree's bounds through `context` (the parent level's), each object measured
    // where it is drawn: through the grid mapping that applies to it (its own grid, or
    // `inherited`, the parent's drawing mapping, for a shape child), plainly where no
    // grid maps it.
    bool computeDeviceBounds(const RenderContext& context, Zunder::SRECT& out,
                             const Scale9Mapping* inherited = nullptr);
    render::RColor* addColorForARGB(uint32_t argb, const RenderContext* context, uint32_t& counter);
    static void concatState(RenderContext& context, const Zunder::MATRIX& objectMatrix,
                            const Zunder::ColorTransform& objectColorTransform);
    static void buildChildContext(RenderContext& out, const RenderContext& parent,
                                  const Zunder::MATRIX& objectMatrix,
                                  const Zunder::ColorTransform* objectColorTransform);
    void readdClip(render::RasterContext* rasterizer);

    // Drawing and the update walk (display/draw/).
    virtual void draw(const RenderClipState& state, int forHitTest, int allowTextLine);
    // The first step of every `draw`: true when the render cache stands and nothing is to
    // be built; a cache that no longer fits the pass is freed first.
    bool keepsRenderCache(int forHitTest);
    // Whether a shape or morph shape child of an object with a grid meets the dirty area
    // by its parent's grid bounds.
    bool meetsDirtyByParentGrid(render::RasterContext* rasterizer);
    // A shape hit test needs the glyphs' outlines: a cache that draws text as glyph images
    // holds only the box that carries them, so it is freed for the test.
    void freeGlyphImageCacheForHitTest(int forHitTest);
    virtual void update(render::RasterContext* rasterizer, RenderClipState& state, uintptr_t clipColour,
                        uint32_t passFlags);
    void updateChild(render::RasterContext* rasterizer, const RenderClipState& state, uintptr_t clipColour,
                     uint32_t passFlags);
    SObject* updateClipBracket(render::RasterContext* rasterizer, const RenderClipState& state,
                               uintptr_t clipColour, uint32_t passFlags);
    SObject* getMaskLink() const;
    // Draws the object from its surface into `rasterizer` with its drawing state;
    // false when the surface cannot be used and the object must be drawn directly.
    bool drawCachedSurface(render::RasterContext* rasterizer, const RenderClipState& state,
                           uintptr_t clipColour);
    // Draws an object with a 3D transform projected from its surface, and the 3D
    // descendants it carries after it; `parentState` is the parent's drawing state and
    // `state` the object's. Inside a 3D ancestor's flat painting it draws nothing: the
    // ancestor projects it.
    bool draw3D(render::RasterContext* rasterizer, const RenderClipState& parentState,
                const RenderClipState& state, uintptr_t clipColour);

    // Static text (SObjectStaticText.cpp): the selection record, the walk over the
    // glyphs and the text snapshot services. All answer false, -1 or do nothing for an
    // object that is not static text.
    bool ensureStaticTextSelection(uint32_t count);
    void clearStaticTextSelection();
    void setSelectColor(uint32_t count, uint32_t color);
    // Entries start..end (inclusive) become value; nothing unless start <= end < count.
    void setSelected(uint32_t count, uint32_t start, uint32_t end, uint8_t value);
    bool getSelected(uint32_t start, uint32_t end) const;
    const StaticTextSelection* staticTextSelection() const { return aux().staticTextSelection.get(); }
    // Calls back for every glyph in order, with its matrix from the text matrix followed
    // by `m` (the object's own matrix when null); false when the data is malformed, a
    // record names no usable font or the callback answers false.
    using GlyphCallback = bool (*)(const GlyphInfo& glyph, void* context);
    bool forEachGlyph(const Zunder::MATRIX* m, GlyphCallback callback, void* context);
    // The layout box of a glyph in font units: (0, advance, -ascent, descent).
    static bool getGlyphBounds(const SObject* owner, const SCharacter* font, uint32_t glyph,
                               Zunder::SRECT& out);
    // The characters of the glyphs start..end (clamped to the text), with `separator`
    // between lines when given (a run lower than the previous one's baseline plus its
    // height starts a line).
    bool getStaticText(uint32_t start, uint32_t end, const std::u16string* separator, std::u16string& text,
                       bool& hadSeparator);
    // indexBase + the running index of the glyph whose box holds (x, y) (twips in the
    // object's parent space), or -1; `best` and `nearest` take the nearest glyph centre.
    int32_t hitTestTextNearPos(int32_t x, int32_t y, int32_t indexBase, int32_t* nearest, int32_t* best);
    // Appends to a legacy-runtime array one object per glyph begin..end: its font name,
    // colour, index in its run, height, matrix, selection and layout-box corners.
    bool getTextRunInfo(uint32_t begin, uint32_t end, avm1::ScriptObject* array);
    // Adds the outline of a font's glyph, mapped through `toDevice`, to the render cache
    // in `fill` (StaticTextDraw.cpp); false when its shape lies outside the font's data
    // or its records are malformed. Nothing is added without a fill. `cacheBox`, when
    // given, is the render cache's box, grown by a kept glyph's placed edges.
    bool addGlyphShape(DisplayList* list, const SCharacter& font, uint32_t glyph,
                       const Zunder::MATRIX& toDevice, render::RColor* fill,
                       const Zunder::ColorTransform& transform, bool hitTest,
                       render::REdgeChainBox* cacheBox = nullptr);

    // Edit text (SObjectEditText.cpp): the classic text field the node shows, kept in
    // its side record. A placed edit-text object gets one made from its character's
    // record, with the record's initial text set; null detaches and destroys the field.
    // Otherwise the field is made on the first request (a character without a readable
    // record gives a field of the default record at the character's bounds); null for
    // any other kind. The anti-aliasing settings are made on first use too; null when
    // the side record cannot be made.
    textclassic::RichEdit* richEdit() const { return aux().richEdit.get(); }
    void attachRichEdit(std::unique_ptr<textclassic::RichEdit> field);
    bool createRichEdit();
    textclassic::RichEdit* ensureRichEdit();
    textclassic::TextRenderSettings* textRenderSettings() const { return aux().textRenderSettings.get(); }
    textclassic::TextRenderSettings* ensureTextRenderSettings();
    // Hands the render cache to the rasterizer (display/draw/EditTextDraw.cpp): an edit
    // text's box first, then its text clipped to its text area; any other object's edges
    // and colours as one shape.
    // Device text in the update (display/draw/DeviceTextUpdate.cpp): a text field whose
    // glyphs are not embedded outlines, and static text whose fonts name device fonts,
    // drawn with the device's faces into `textTarget`; false when the object is to be
    // drawn as vectors.
    bool drawTextFieldDevice(const RenderClipState& state, CGClipScope* textTarget, uintptr_t clipColour);
    bool drawStaticTextDevice(const RenderClipState& state, CGClipScope* textTarget);
    // The pointer over the text field: the field handles it (`RichEdit::trackPointer`)
    // and its answer is returned. The node is marked dirty when its content is of version
    // 12 or earlier, whose fields redraw at every pointer event, or when the pointer
    // changed what the field shows: its selection or its scroll position.
    bool trackTextFieldPointer(Zunder::SPOINT viewPixel, int32_t kind, int32_t clickCount);
    // Whether the static text's fonts take the device road: scanned once per text (each
    // font probed once), true when every font of its records has a device face.
    bool staticTextHasDeviceFonts(CGClipScope* textTarget);
    void drawWithDeviceText(render::RasterContext* rasterizer, const RenderClipState& state,
                            uintptr_t clipColour);
    void addRenderCacheShapes(render::RasterContext* rasterizer, uintptr_t clipColour,
                              const render::LayerGroupStack* layers);

    // Hit testing (SObjectHitTest.cpp).
    // `scale9`: the mapping that applies to the object's own drawing, or null.
    bool hitTestPoint(const RenderContext& context, const Scale9Mapping* scale9, Zunder::SPOINT point,
                      ProximityProbe* probe, bool regionMode);
    SObject* hitTestMaskRegion(const RenderContext& context, Zunder::SPOINT point, bool single, int* winding);
    // `bySubtreeBounds`: the display list's recorded stage matrix is its current one, so
    // current subtree bounds may reject subtrees.
    // Whether the shapes of the object or of anything below it, hidden ones included,
    // cover a device point (the object's concatenated context, its inherited grid).
    bool hitTestOwnTree(Zunder::SPOINT device);
    // `scale9`, here and in the pointer-target search: the mapping of the parent's level;
    // each object takes its own from it as the update walk does.
    // `collected`, when given, takes every object hit, in drawing order.
    void hitTestTree(SObject*& hit, const RenderContext& parentContext, const Scale9Mapping* scale9,
                     Zunder::SPOINT point, SearchRegion* region, bool includeInvisible, bool regionMode,
                     bool bySubtreeBounds = false, std::vector<SObject*>* collected = nullptr);
    // The pointer-target search over the subtree (SObjectHitTest.cpp): `search.target`
    // takes the object that receives the pointer, `search.drawn` the topmost object whose
    // own content lies under the point; with a region, its candidate is the nearest
    // object drawn and `candidateOwner` the object that receives the pointer for it.
    void findMouseTargetIn(MouseTargetSearch& search, const RenderContext& parentContext,
                           const Scale9Mapping* scale9, Zunder::SPOINT point, SearchRegion* region,
                           bool regionMode, bool childSearch);
    // The same search over the children, the context and the mapping being this object's
    // own.
    void findMouseTargetInChildren(MouseTargetSearch& search, const RenderContext& context,
                                   const Scale9Mapping* scale9, Zunder::SPOINT point, SearchRegion* region,
                                   bool regionMode, bool childSearch);
    // A sprite whose script object is in button mode, or, in legacy content without one,
    // a clip with a handler for a mouse event.
    bool actsAsButton() const;
    // The steps both walks share: a mask that does not cover the point hides the object
    // (a mask is tested as a region); outside current subtree bounds, grown by a region's
    // radius, nothing lies; the own content at the point, offered to the region (and
    // left in `probeOut` when one is given).
    bool maskAdmits(Zunder::SPOINT point, bool& regionMode);
    bool subtreeMisses(Zunder::SPOINT point, const SearchRegion* region, bool regionMode) const;
    bool ownContentHolds(const RenderContext& context, const Scale9Mapping* scale9, Zunder::SPOINT point,
                         SearchRegion* region, bool regionMode, ProximityProbe* probeOut = nullptr);
    // The parent is a button, by its kind or by its script object.
    bool parentIsButton() const;
    // A sprite in button mode lies above the object, below the stage root, with no
    // object placed with kPlaceBit7 between them.
    bool hasButtonModeAncestor() const;
    // A button that tracks as a menu takes a release, and a touch's end, that began
    // elsewhere: a button character defined so, or a button-mode object whose script
    // object has its legacy `trackAsMenu` set.
    bool isTrackAsMenu() const;

    CorePlayer* player = nullptr;
    uint8_t destroyed = 0;
    int32_t characterType = 0;
    SObjectLink parent;
    SObjectLink nextSibling;
    SObjectLink firstChild;
    std::string name;
    SCharacter* character = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    Zunder::GCMember<SObjectChildList> childListCache;
    Zunder::MATRIX matrix;
    uint64_t childCount = 0;
    double rotation = 0;
    int32_t xAxisAngle = 0;
    int32_t yAxisAngle = 0;
    double scaleX = 100.0;
    double scaleY = 100.0;
    Zunder::SRECT deviceBounds;
    Zunder::SRECT subtreeBounds;
    bool subtreeBoundsCurrent = false;
    Zunder::GCMember<ScriptThread> timeline;
    // Code of SWF 7 and later inside this clip sees it as its `_root`.
    bool lockRoot = false;
    uintptr_t auxData = 0;
    RasterTarget* rasterTarget = nullptr;
    render::REdge* edgeCache = nullptr;
    render::REdge* edgeCopyList = nullptr;
    render::RColor* colorList = nullptr;
    // The pixels the GPU road painted of the object and drew as a texture
    // (display/draw/EditTextGpu.cpp), freed with the render cache. Owned; a cache its
    // drawing context destroys first clears this slot.
    render::DeviceTextCache* gpuTextCache = nullptr;
    // Owned; null until a shape's cache is built for drawing.
    DrawnShapeInputs* drawnShape = nullptr;
    // Null until a script sets a 3D property; owned, deleted by destroy.
    SObjectTransform3D* transform3D = nullptr;
    // The node's own perspective projection, its centre in the node's pixels; null for
    // none. `placedProjection` is it placed on the stage for drawing, kept until the node
    // goes so that no drawing made with it names freed memory. Both owned.
    ProjectionParams* ownProjection = nullptr;
    ProjectionParams* placedProjection = nullptr;
    Zunder::RCMember<Quenvar::DisplayObject> scriptObject;
    Zunder::WeakMember<Quenvar::DisplayObject> weakScriptObject;
    // The object a fourth-form place record carried as its metadata, which the script
    // object constructed for the node gets as its metaData; null when it carried none.
    Zunder::RCMember<Quenvar::ScriptObject> placementMetadata;
    // The Matrix3D that `Transform.matrix3D` answers for the node, bound to it; null
    // until a script reads or assigns one.
    Zunder::RCMember<Quenvar::ScriptObject> boundMatrix3D;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names parent, nextSibling, firstChild, childListCache, timeline,
    // scriptObject, weakScriptObject, placementMetadata, boundMatrix3D and the mask
    // partner of the own side record.

protected:
    explicit SObject(CorePlayer* owner);

private:
    void releaseOwnMemory();
    ProjectionParams* placeOwnProjection();
    bool accumulateParentContext(RenderContext& out, bool contentsScale);
    void morphBounds(bool edges, Zunder::SRECT& out) const;
};

}  // namespace coreplayer
