#pragma once
// One stage: the root display object under which every object of the stage hangs, the
// stage matrix from the movie's twips to the stage surface's AA units, the stage
// surface with its dirty region, and the bookkeeping that placement, the frame loop and
// the renderer share.
//
// The stage matrix changes only through updateStageMatrix, and every visible change
// ends in stageChanged, which dirties the whole surface. Its translation always falls
// on a whole device pixel (a multiple of the AA scale).
//
// Rebuild: while a timeline seeks backwards, its display object's children are held
// back on a rebuild slot and the replay builds a fresh child list; endRebuild merges the
// two, keeping every held object that the replay placed again unchanged.
//
// Zoom: `zoomRect` is the part of the movie's frame shown (twips), or empty when the
// stage is not zoomed; it lies inside the frame, is at least as large as the view's
// content in pixels (one twip per view pixel at most) and smaller than the frame in
// width or height, and it is shown only while the scale mode of `layoutFlags` is not
// noScale. Placing a zoom leaves noScale for showAll; every zoom request of a paused
// player is ignored.
//
// Layout: the stage matrix maps the rectangle shown onto the content rectangle of the
// list's `view` (one pixel per 20 twips while that rectangle is empty); without a view
// there is no layout. The stage size scripts read, `stageWidth` x `stageHeight` pixels,
// is the movie's authored size from API version 9 on unless the scale mode is noScale,
// and otherwise follows the view in stage units. Scripts hear of a new size once: a
// resize is notified only when the size differs from the last one stored
// (`stageSizeKnown` false counts as different), never while the player clears.
//
// A display list is a finalized collected object of its player's collector, held by the
// player's roots (the main list, and every list of the player's manager). Every display
// object it names is a barriered member or in a collected list, all named in gcTrace.
// Deleting a list (outside a sweep) destroys its tree; a list that dies in a sweep only
// lets go of its plain memory, since its nodes die in the same sweep.
//
// Render registry: `renderListeners` holds at most one entry per (listener, security
// context) pair, in the order of their first registration. From content version 10 an
// entry counts the registrations it stands for and goes when the count reaches 0; below
// 10 a second registration changes nothing and one removal ends the entry. A collected
// listener's entry leaves at the next snapshot.
//
// Frame registries: the display objects registered for "enterFrame", "exitFrame" and
// "frameConstructed" and the frame labels registered for "frameLabel", each once, in
// the order of first registration, held weakly (BroadcastListeners.h registers them).
// `renderInvalidations` holds the security contexts of the code that invalidated the
// stage since the last "render" broadcast, in order; the contexts are the player's.
//
// Mouse-target cache: while `mouseCacheValid` is set, `mouseCacheObject` is what
// findMouseTarget answered for pointer `mouseCachePointer` at device point
// `mouseCachePoint` and `mouseCacheTarget` what touchInputTarget answered; a change that
// asks for a calc, a reset, or either cached object leaving the list ends it.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "display/list/ButtonTracking.h"
#include "display/list/RenderListenerEntry.h"
#include "display/list/StageScaleFactors.h"
#include "render/gpu/context/IGPUCompositing.h"

namespace render {
class DrawSurface;
class GLDrawContext;
class RColor;
class RasterContext;
class RasterGlobals;
class RasterThreadSlots;
}  // namespace render

namespace Quenvar {
class EventDispatcherObject;
}

namespace coreplayer {

class BitmapDrawing;
class CorePlayer;
struct FocusHighlight;
struct ProjectionParams;
class RasterTarget;
class ScriptPlayer;
struct SearchRegion;
struct RenderContext;
struct SCharacter;
struct SObject;
struct SecurityContext;
class View;
class Window;

// Content from this version on hears the focus change events (mouseFocusChange before a
// press moves the focus) and starts a forward tab step from before the stage's top left.
inline constexpr int32_t kFirstVersionWithFocusEvents = 9;

class DisplayList final : public Zunder::GCTraceableObject {
public:
    // Low four bits of the scale mode word, and its alignment and anchor bits.
    enum ScaleMode : uint32_t { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };
    static constexpr uint32_t kScaleModeBits = 0xF;
    enum Alignment : uint32_t {
        kAlignLeft = 0x10,
        kAlignRight = 0x20,
        kAlignTop = 0x40,
        kAlignBottom = 0x80,
        kOriginAnchored = 0x100,
    };
    // Bits of the rasterizer mode word, which the stage rasterizer takes as the bitmap
    // flags its fills read: kSmoothingMode lets a fill that asks for smoothing smooth,
    // kSecondMode lets a reduced smoothed fill average areas.
    static constexpr uint32_t kSmoothingMode = 0x1;
    static constexpr uint32_t kSecondMode = 0x4;

    static DisplayList* create(CorePlayer* player);
    ~DisplayList() override;
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    SObject* getRoot() const { return root.get(); }
    void invalidateAll();
    void invalidateRect(const Zunder::SRECT& rect);
    void setBackgroundColor(uint32_t color, int32_t priority = -1);
    void requestCalc() {
        needsCalc = 1;
        mouseCacheValid = 0;
    }
    void resetMouseTargetCache();
    int32_t getAntialiasScale() const;
    // The perspective projection of the movie root (55 degrees over the root movie's
    // frame, 500 x 500 pixels while none is known), rebuilt when the stage matrix, the
    // anti-aliasing scale or the frame change (display/draw/SObject3D.cpp).
    ProjectionParams* rootProjection();
    // The stage a perspective projection spans: the root movie's frame, or empty when it
    // is not known (the 500 x 500-pixel default then applies).
    Zunder::SRECT projectionFrame() const;
    void getStageMatrix(Zunder::MATRIX& out) const;
    void getStageScale(double& x, double& y) const;
    void updateStageMatrix(const Zunder::SRECT& movieRect, Zunder::SRECT deviceRect, int32_t aaShift,
                           uint32_t modeFlags);
    void stageChanged();
    // Every direct child of the stage that stands for a native view (a DisplayObject with
    // kNativeOverlay) places that view again; called whenever the stage matrix changes.
    void updateNativeOverlays();
    void clear();

    // The layout and zoom (DisplayListZoom.cpp). The layout first updates the stage size,
    // then maps the rectangle shown (the zoom rectangle while it applies, else the movie's
    // frame) onto the view's content rectangle by `layoutFlags`, or, while the view is
    // full screen with a full-screen source rectangle set, the frame onto that rectangle
    // at the authored size from its origin; it then repaints as asked. `zoom` scales
    // the area the view shows by a 16.16 factor around a view point (null: its middle);
    // `setZoomRect` places a rectangle of `size` around a movie point and `resetZoom`
    // and `zoomToActualSize` (which also sets noScale) leave the zoom. The zoom commands
    // "ZOOMIN", "ZOOMOUT" and "ZOOM100" are `zoom` by kZoomIn, by kZoomOut, and
    // `zoomToActualSize`; another name answers false.
    static constexpr int32_t kZoomIn = 0x8000;
    static constexpr int32_t kZoomOut = 0x20000;
    // After a layout: nothing more, the view rendered at once, or its dirty parts handed to
    // the platform to repaint.
    enum class Repaint { kNone, kNow, kDirty };
    void recalculateViewLayout(Repaint repaint = Repaint::kNone);
    void updateStageSize();
    bool runZoomCommand(const char* command);
    void zoom(int32_t factor, const Zunder::SPOINT* centre);
    void setZoomRect(Zunder::SPOINT size, Zunder::SPOINT centre);
    void resetZoom();
    void zoomToActualSize();
    bool hasView() const { return view.get() != nullptr; }

    // Rendering (DisplayListRender.cpp): calc, then each dirty rectangle of the stage
    // surface redrawn into the compositor's canvas and reported as a present rectangle.
    void setGPUCompositor(render::IGPUCompositing* newCompositor);
    void render();
    // `render` for a frame whose pixels nobody takes: the same passes with a rasterizer
    // that drops what it collects; the dirty area is held for the next frame drawn.
    void holdFrame();
    void calc();
    // The rectangles, device pixels, that together cover every visible object of the
    // stage, made by each calc for a display context that asks for them: up to
    // kMaxCoveredRects of the objects' device bounds (grown by a raster unit; a
    // surface's own bounds for an object drawn through one), those that overlap merged
    // until none do. One empty rectangle when nothing is visible; none when the view
    // shows a video plane or the objects need more rectangles than that.
    void collectCoveredRects();
    void mergeCoveredRects();
    void collectCoveredRectsOf(SObject& object, int32_t depth, bool& overflow, const Zunder::SRECT& bounds);
    static constexpr int kMaxCoveredRects = 256;
    int coveredCount = 0;
    Zunder::SRECT coveredRects[kMaxCoveredRects] = {};
    void renderRects(const Zunder::SRECT* rects, int count);
    // The parts of an opaque stage's background left transparent, so that what lies
    // under the stage shows there (device pixels): the landing rectangle of each stage
    // video plane that shows a picture, then the layer of the view's first Stage3D
    // while it has one. The background is painted around them; what the tree draws
    // still covers them. Each frame collects them again, and a change redraws the
    // whole stage (at calc, so that a frame with nothing else dirty redraws too), and a
    // hole that moves leaves no trace.
    //
    // Full screen with a full-screen source rectangle, the canvas holds that rectangle
    // while the Stage3D layer lies on the screen: the layer is mapped back through the
    // letterboxed fit of the source into the screen (the view's pixel size over the
    // contents scale factor).
    //
    // The hole flag clears the whole background instead: set only while the host asks
    // for a stage it composites itself (`CorePlayer::hostDrawsWindowless` or
    // `hostDrawsTransparent`), the render mode is "transparent" and the view is not full
    // screen.
    static constexpr int kMaxBackgroundHoles = 128;
    int collectBackgroundHoles(Zunder::SRECT* holes) const;
    void updateBackgroundHoles();
    Zunder::SRECT stage3DHole() const;
    bool backgroundHoleFlag() const;
    // `layer` (screen pixels) in the coordinates of a `sourceWidth` x `sourceHeight`
    // source fitted, centred and letterboxed, into a `screenWidth` x `screenHeight`
    // screen; empty when either has no area.
    static Zunder::SRECT screenToFullScreenSource(const Zunder::SRECT& layer, double screenWidth,
                                                  double screenHeight, int32_t sourceWidth,
                                                  int32_t sourceHeight);
    int backgroundHoleCount = 0;
    Zunder::SRECT backgroundHoles[kMaxBackgroundHoles] = {};
    // The drawing context frames are drawn through when the compositor is of the GPU
    // render mode, else null: the tree is then drawn by the GPU, not the rasterizer.
    render::GLDrawContext* getGPURenderInterface() const {
        return compositor ? compositor->gpuRenderInterface() : nullptr;
    }
    // One GPU frame over the rectangles (device pixels): the background with its holes,
    // then the tree.
    void clearBackgroundHolesWithGPU(render::GLDrawContext& gpu, const Zunder::SRECT* rects, int count);
    bool renderRectsWithGPU(render::GLDrawContext& gpu, render::DrawSurface* surface,
                            const Zunder::SRECT* rects, int count);
    void addPresentRect(const Zunder::SRECT& rect);
    int collectPresentRects(Zunder::SRECT* out);
    void clearPresentRects() { presentCount = 0; }
    render::RColor* newClipColor(render::RColor** colourListHead);
    render::RasterContext* getRasterContext() const { return rasterContext.get(); }
    // The rasterizer objects drawing into `target` build their colours for: the stage's
    // for the stage surface while it has a canvas, the bitmap drawing's for its target.
    render::RasterContext* rasterContextFor(const RasterTarget* target) const;
    // The rasterizer tables and thread slots every context of the list shares.
    void ensureRasterTables();
    // Drawing objects into bitmaps (display/draw/BitmapDrawing.h), made on first use.
    BitmapDrawing& bitmapDrawing();

    // Hit testing (SObjectHitTest.cpp): the topmost object whose shape lies under a
    // stage point given in twips.
    SObject* hitTestPoint(Zunder::SPOINT stagePoint, bool includeInvisible);
    // The pointer-target search from the stage root at a device point (with a region: a
    // touch's search). `target` receives the pointer, `drawn` is the topmost object drawn
    // there; with a region, its candidate and candidate owner are the same pair for the
    // nearest object.
    struct MouseTargetAnswer {
        SObject* target = nullptr;
        SObject* drawn = nullptr;
    };
    MouseTargetAnswer searchMouseTarget(Zunder::SPOINT device, SearchRegion* region);
    // The search's target at a point in the view's pixels, and the object whose script
    // object takes the input for a target: the target or the nearest object above it
    // with a script object, below the stage root.
    SObject* mouseTargetAt(Zunder::SPOINT viewPixel);
    SObject* scriptTargetOf(SObject* target) const;
    // The object that takes pointer input at a point in the view's pixels, or null;
    // always null while the view holds the mouse locked.
    SObject* hitTestInput(Zunder::SPOINT viewPixel);
    // The object a touch at a point in the view's pixels lands on: the object drawn there,
    // or, near a much smaller object inside it, that one; without one drawn there, the
    // nearest object within 40 device pixels; null outside the stage surface. The answer
    // for one pointer at one point is kept until the tree changes.
    SObject* findMouseTarget(Zunder::SPOINT viewPixel, int32_t pointer = 0);
    // The object that takes the input of that touch: the script target of the one that
    // takes the pointer for what findMouseTarget answers.
    SObject* touchInputTarget(Zunder::SPOINT viewPixel, int32_t pointer);
    bool candidateTakesTouch(SObject* hit, SObject* candidate, int32_t distance);
    static int32_t saturatingProduct(int32_t value, int32_t factor);
    // A point of the view's pixels in device AA units, and the context the stage draws in.
    Zunder::SPOINT viewToDevice(Zunder::SPOINT viewPixel) const;
    RenderContext stageContext() const;

    // Button tracking (DisplayListButtons.cpp, ButtonTracking.h). `trackButton` feeds the
    // object under a pointer (null: none) and the pointer's button to the record of the
    // pointer and answers whether a transition ran; leaving one button for another runs
    // both transitions in one call. `doButtonTransition` moves a button and its record
    // by a transition and `runButtonTransition` raises what the transition raises on the
    // object. `adoptTrackedButton` gives a button placed where a tracked one was placed
    // the record and answers its state (kButtonIdle when none was tracked there).
    bool trackButton(SObject* hit, bool mouseDown, int pointer);
    // The button the pointer-target search answers at a point in the view's pixels: a
    // legacy button (by its hit-test records), a script button (by its hit-test state) or
    // a clip acting as a button; null when the target is anything else. `buttonOf` is
    // that choice for a target already searched.
    SObject* buttonAt(Zunder::SPOINT viewPixel);
    static SObject* buttonOf(SObject* target);
    void doButtonTransition(SObject* button, uint32_t transition, TrackedButton& record);
    void runButtonTransition(SObject* object, uint32_t transition);
    uint32_t adoptTrackedButton(SObject* button);
    TrackedButton& trackedButtonOf(int pointer);
    // Store only the button (weakly; null for none) of the first record, which all input
    // but the second pointer uses, or of the second; the record's other fields stay.
    void setPrimaryTrackedButton(SObject* button) { trackedButtons[0].button = button; }
    void setSecondaryTrackedButton(SObject* button) { trackedButtons[1].button = button; }
    TrackedButton trackedButtons[2];
    // The touch and gesture listeners registered on objects of the player
    // (BroadcastListeners.h); while a count is 0 the view drops the records of its kind
    // before any other work.
    int32_t touchListenerCount = 0;
    int32_t gestureListenerCount = 0;

    void beginRebuild(SObject* object, int slot = 0);
    void endRebuild(int slot = 0);
    // The display object whose rebuild now runs on the slot; null when none does.
    SObject* rebuildingObject(int slot) const;
    void refreshFocusRect(SObject* object);
    void forgetObject(SObject* object);

    // Keyboard focus (DisplayListFocus.cpp). The tab order holds the visible, tab-enabled
    // objects in display order, children after their parent; once one of them has a tab
    // index only objects with one take part. Entries are sorted by key, stably: the tab
    // index, renumbered 0, 1, ... in order, when the order uses them, else
    // xmin / 3 + 2 * ymin of the hit bounds. `focusRectOwner` is the tab focus object,
    // with `focusRectBounds` its hit bounds when it got the focus; `buttonFocus` carries
    // the focus rectangle, `focusRect` its area as last invalidated (empty for none);
    // `focusedObject` receives the keys. Focus state keeps no object alive beyond the
    // tab focus: `buttonFocus` and `tabFocusRef` are weak.
    enum class FocusReason : int32_t {
        kMouse = 1,
        kKeyboard = 2,
        kScript = 3,
        kDeactivation = 4,
        kKeyPress = 5
    };
    struct TabOrderEntry {
        SObject* object = nullptr;
        Zunder::SRECT bounds;
        int32_t key = 0;
    };
    static constexpr uint32_t kInitialTabObjectRoom = 128;
    static constexpr int32_t kNoTabIndex = -1;
    // Appends the tab objects under `parent` to `out`; the answer is their count.
    int32_t collectTabObjects(SObject* parent, bool* hasTabIndex, Zunder::GCList<SObject>* out);
    static bool isTabEnabled(SObject* object, int32_t* outTabIndex);
    std::vector<TabOrderEntry> buildTabOrder();
    // One step along the tab order. With `outWrapped`, a step past either end stores 1
    // (forward) or -1 (backward) there and leaves the focus; without it the order wraps.
    void tabToNext(bool backward, int32_t* outWrapped);
    void setTabFocus(SObject* object, FocusReason reason);
    void setButtonFocus(SObject* object, bool pressed, FocusReason reason);
    // True when a listener of the "keyFocusChange" or "mouseFocusChange" prevented it.
    bool dispatchFocusChange(SObject* newObject, FocusReason reason, int32_t keyCode);
    // The object that receives the keys: the old one hears "focusOut", the new one
    // "focusIn", each naming the other; a listener that moves the focus again wins.
    void setKeyFocus(SObject* object);
    // The focus rectangle of the button focus: four opaque yellow bands three device
    // pixels wide along the inside of `focusRect`, added to `rasterizer` above the tree
    // through `shape`, which must live until the rasterizer painted.
    void drawFocusHighlight(render::RasterContext& rasterizer, FocusHighlight& shape);
    // The same bands drawn through the GPU drawing context, opaque yellow with no
    // transform, over the tree of a GPU frame.
    void drawFocusHighlightWithGPU(render::GLDrawContext& gpu);
    // The four bands of the focus rectangle (left, right, top, bottom) in stage units;
    // false when no rectangle is drawn this pass.
    bool focusHighlightBands(Zunder::SRECT (&bands)[4]);
    // The four bands `band` wide along the inside of `rect` (left, right, top, bottom).
    static void frameBands(const Zunder::SRECT& rect, int32_t band, Zunder::SRECT (&bands)[4]);
    // Four bands filled in one colour (0xAARRGGBB), added to `rasterizer` through `shape`,
    // which must live until the rasterizer painted; or drawn through the GPU context with
    // no transform.
    static void addBands(render::RasterContext& rasterizer, FocusHighlight& shape,
                         const Zunder::SRECT (&bands)[4], uint32_t argb);
    static void drawBandsWithGPU(render::GLDrawContext& gpu, const Zunder::SRECT (&bands)[4], uint32_t argb);
    // While the player shows the redraw regions: a band one device pixel wide along the
    // inside of `area` (raster units), in `redrawRegionColor`, over the tree and the focus
    // highlight.
    void drawRedrawOutline(render::RasterContext& rasterizer, FocusHighlight& shape,
                           const Zunder::SRECT& area);
    void drawRedrawOutlineWithGPU(render::GLDrawContext& gpu, const Zunder::SRECT& area);
    // The render indicator's square in raster units, false when this pass draws none (the
    // player does not show it or the stage canvas does not ask for it).
    bool renderIndicatorBands(Zunder::SRECT (&bands)[4]);
    static constexpr uint32_t kRenderIndicatorColour = 0xFFFF0000;
    // Arrow-key navigation: the neighbour of the tab focus in a direction among the tab
    // objects. A candidate whose range across the direction meets the current object's
    // beats one that does not; else the nearer wins, by the gaps between the rectangles
    // (B on a tie). The search compares each object against the best so far, in tab
    // collection order, for every direction it lies in.
    enum class FocusDirection : int32_t { kUp = 0, kDown = 1, kRight = 2, kLeft = 3 };
    static constexpr int kFocusDirections = 4;
    struct FocusCandidate {
        SObject* object = nullptr;
        Zunder::SRECT bounds;
    };
    static SObject* chooseDirectionalCandidate(const Zunder::SRECT& current, FocusDirection direction,
                                               SObject* candidateA, const Zunder::SRECT& boundsA,
                                               SObject* candidateB, const Zunder::SRECT& boundsB);
    void findFocusCandidates(SObject* current, const Zunder::SRECT& bounds,
                             FocusCandidate (&out)[kFocusDirections]);
    void moveFocusInDirection(FocusDirection direction);
    // The keyboard press of the tab focus (Enter, Space): a legacy button or clip acting
    // as one runs its press and release, a script object in button mode hears "click".
    // False when the tab focus is neither.
    bool pressTabFocus();
    // Runs the press and release a key gives a legacy button or clip acting as one.
    void pressButtonByKey(SObject* button);
    // After the display changed: the tab object whose hit bounds equal `focusRectBounds`
    // becomes the tab focus; when none does, the focus steps forward from the start.
    void refreshTabFocus();
    // A script's focus request (the stage's focus): the keys' focus object moves, with
    // its focusOut and focusIn; an edit text takes the text focus with it.
    void setScriptFocus(SObject* object);
    // The text focus: the edit text that takes typing and the pointer's editing. With
    // `notify` the keys' focus follows it (the field, or nothing when the field that
    // loses it held the keys). A field losing it blurs its selection.
    void setTextFocus(SObject* field, bool notify);
    // The field with the text focus while it lives on this list, else null.
    SObject* liveFocusedTextField() const;
    // When the live focused text field is editable, hands its bounds and the rectangle of
    // its caret (its bounds when the caret does not show), both in the coordinates of
    // the stage's root, to `CorePlayer::notifyCaretBounds`.
    void reportCaret();
    // Every text field with a style sheet on this list, walked depth first from the root,
    // shows the link under a view point in its hover style, or in its active style while
    // the button is down; a field whose link styling changed is redrawn.
    void updateLinkHover(Zunder::SPOINT viewPoint, bool buttonDown);
    // What text the pointer rests over, as the view's button tracking last found it: the
    // cursor shows it, and buttons are not tested again under a resting pointer over it.
    enum TextCursorState : int32_t { kNoText = 0, kOverLink = 1, kOverSelectableText = 2 };
    int32_t textCursorState = kNoText;
    Zunder::WeakMember<SObject> focusedTextField;
    Zunder::SRECT focusRectBounds = emptyRect();
    Zunder::WeakMember<SObject> buttonFocus;
    Zunder::WeakMember<SObject> tabFocusRef;
    static void invalidateSubtree(SObject* object);

    // The render registry (DisplayListRenderListeners.cpp), by the player's effective
    // content version. The removal and the search answer the entry's index, negative
    // when there is none; the snapshot appends the live entries to `out`.
    static constexpr int32_t kCountedRenderListenersVersion = 10;
    void addRenderListener(const void* listener, SecurityContext* context);
    int32_t removeRenderListener(const void* listener, SecurityContext* context);
    int32_t findRenderListener(const void* listener, const SecurityContext* context) const;
    void snapshotRenderListeners(Zunder::GCList<RenderListenerEntry>& out);
    Zunder::CollectedOwnerList<Zunder::GCList<RenderListenerEntry>> renderListeners;
    // Asks for a "render" broadcast at the next render on behalf of `context`.
    void invalidateForRender(SecurityContext* context) { renderInvalidations.push_back(context); }
    std::vector<SecurityContext*> renderInvalidations;

    using FrameRegistry = Zunder::CollectedOwnerList<Zunder::WeakRefList<Quenvar::EventDispatcherObject>>;
    FrameRegistry enterFrameListeners;
    FrameRegistry exitFrameListeners;
    FrameRegistry frameConstructedListeners;
    FrameRegistry frameLabelListeners;

    CorePlayer* player = nullptr;
    uint8_t transparent = 0;
    Zunder::MATRIX stageMatrix;
    std::unique_ptr<ProjectionParams> m_rootProjection;
    Zunder::MATRIX m_projectionStageMatrix;
    int32_t m_projectionAntialiasScale = 0;
    Zunder::SRECT m_projectionFrame;
    // The stage matrix and antialias scale the nodes' current subtree bounds were computed
    // for; `calc` drops them all when either changed.
    Zunder::MATRIX subtreeBoundsStageMatrix;
    int32_t subtreeBoundsAntialiasScale = 0;
    Zunder::ColorTransform stageColorTransform;
    Zunder::GCMember<SObject> root;
    std::unique_ptr<SCharacter> rootCharacter;
    Zunder::GCMember<ScriptPlayer> rootMovie;
    uint32_t backgroundColor = 0xFFFFFFFF;
    int32_t backgroundPriority = 0;
    uint8_t noSmoothing = 0;
    uint8_t secondModeByte = 0;
    // Set when a text field without embedded outlines was defined or attached.
    bool hasDeviceText = false;
    // Static text whose fonts name device fonts may be drawn with the device's faces.
    bool deviceStaticText = true;
    // Set when a text field stops using embedded fonts: the device text the renderers
    // keep is drawn again (the GPU road's caches are emptied before its next frame).
    uint8_t textRescanRequested = 0;
    bool deviceTextNeedsRedraw() const { return textRescanRequested != 0; }
    uint8_t rebuilding = 0;

    // The rebuilds running on one slot, innermost last: the display object of each and
    // the first of the children held back from it, at the same index of the two lists.
    struct RebuildSlot {
        static constexpr uint32_t kInitialCapacity = 128;
        explicit RebuildSlot(Zunder::GC* gc)
            : stack(gc, kInitialCapacity), heldChains(gc, kInitialCapacity) {}
        Zunder::CollectedOwnerList<Zunder::GCList<SObject>> stack;
        Zunder::CollectedOwnerList<Zunder::GCList<SObject>> heldChains;
        uint8_t pending = 0;
    };
    RebuildSlot rebuildSlots[2];

    Zunder::SRECT focusRect;
    uint8_t showFocusRect = 1;
    // The outline colour of the redrawn areas (0xAARRGGBB; CorePlayer::showRedrawRegions).
    uint32_t redrawRegionColor = 0xFFFF0000;
    uint8_t showDefaultContextMenu = 1;
    Zunder::GCMember<SObject> focusRectOwner;
    Zunder::GCMember<SObject> focusedObject;
    uint8_t needsCalc = 0;
    Zunder::GCMember<SObject> mouseCacheObject;
    Zunder::GCMember<SObject> mouseCacheTarget;
    uint8_t mouseCacheValid = 0;
    int32_t mouseCachePointer = 0;
    Zunder::SPOINT mouseCachePoint;
    RasterTarget* stageSurface = nullptr;
    // rasterizerTakesModeWord: the stage rasterizer's bitmap flags are this word from
    // the rasterizer's making and each change of the word on.
    uint32_t rasterModeWord = 0;
    void applyRasterModeWord();
    float contentScale = 1.0f;
    StageScaleFactors scaleFactors;
    // The movie whose tags run while a timeline seeks; null outside a seek.
    ScriptPlayer* runningMovie = nullptr;

    render::IGPUCompositing* compositor = nullptr;
    std::unique_ptr<render::RasterGlobals> rasterGlobals;
    std::unique_ptr<render::RasterThreadSlots> rasterSlots;
    std::unique_ptr<render::RasterContext> rasterContext;
    std::unique_ptr<BitmapDrawing> bitmapDrawer;
    // The target of the innermost bitmap or surface draw in progress; null while only
    // the stage paints.
    RasterTarget* activeDrawTarget = nullptr;
    uint8_t rendering = 0;
    static constexpr int kMaxPresentRects = 4;
    int32_t presentCount = 0;
    Zunder::SRECT presentRects[kMaxPresentRects] = {};
    uint32_t presentAreas[kMaxPresentRects] = {};
    // The view's clip of present rectangles (device pixels); empty for none.
    Zunder::SRECT viewClip;
    // Scale mode (low four bits) and alignment bits of the layout.
    uint32_t layoutFlags = kShowAll;
    Zunder::SRECT zoomRect = emptyRect();
    // The stage view showing this list (player/view/View.h), and its content rectangle
    // in its pixels as the last layout or zoom read it.
    Zunder::RCMember<View> view;
    // The platform window that shows this list, set with the view; null for none.
    Zunder::RCMember<Window> window;
    Zunder::SRECT viewContentRect = emptyRect();
    // Reads the view's content rectangle into `viewContentRect` (nothing without a view).
    void readViewContentRect();
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    bool stageSizeKnown = false;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names root, rootMovie, both rebuild slots' lists, focusRectOwner,
    // focusedObject, buttonFocus, tabFocusRef, focusedTextField, mouseCacheObject, mouseCacheTarget, view,
    // window, renderListeners and the four frame registries.

private:
    explicit DisplayList(CorePlayer* player);
    static Zunder::SRECT emptyRect() {
        Zunder::SRECT rect;
        rect.setEmpty();
        return rect;
    }
    ScriptPlayer* shownMovie() const;
    bool showsFullScreenSource();
    void setRasterFlagsFor(const ScriptPlayer& movie, int32_t antialiasShift);
    bool zoomIgnored() const;
    void leaveNoScale();
    void destroyTree();
    MouseTargetAnswer touchAnswer(Zunder::SPOINT viewPixel, int32_t pointer);
    void mergeHeldChildren(SObject* object, SObject* heldChain);
};

}  // namespace coreplayer
