#pragma once
// The player's side of one stage view: it joins a display list to the platform's view
// (its `ViewClient`), forwards the client operations that input and text code ask, keeps
// the running text composition and the native pointer listeners, and carries the state
// the display side (display contexts, stage video, Stage3D) fills in when it is built.
//
// A view is a counted collected object of its player's collector. Its display list
// holds it (`DisplayList::view`) and it names the list back through a barriered member,
// so the two live and die together; `player` is the platform player, never collected.
// A view always has a client: the default one from construction until the platform
// installs its own, which the view then owns and deletes.
//
// A composition exists only while it runs: its text and clauses are made at the first
// use and go when it is committed. While `imeRequestsBlocked` is set no request reaches
// the composition at all.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/media/StageVideoHost.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"
#include "base/memory/RCObject.h"
#include "base/threads/TMutex.h"
#include "player/view/ViewClient.h"

namespace Quenvar {
class DisplayObject;
class ScriptObject;
class Stage3DObject;
class StageVideoObject;
}  // namespace Quenvar

namespace render {
class DisplayContext;
class FixedSizeCacheItem;
class VideoDecoder;
class VideoPlane;
}  // namespace render

namespace Zunder {
class Telemetry;
}

namespace coreplayer {

class CorePlayer;
class DisplayContextCompositor;
class DisplayList;
struct GestureEventData;
class SObject;
struct TouchEventData;
struct VantorKey;
class Window;

class View final : public Zunder::RCObject, public Quenvar::StageVideoHost {
public:
    // A native listener of the view's pointer input; an answer of true takes the input.
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual bool onMouseDown(View* view, int32_t x, int32_t y) = 0;
        virtual bool onMouseMove(View* view, int32_t x, int32_t y) = 0;
        virtual bool onMouseUp(View* view, int32_t x, int32_t y) = 0;
    };
    enum class PointerEvent { kMouseDown, kMouseMove, kMouseUp };

    // One clause of a running composition: a span of its text, in UTF-16 units.
    struct CompositionClause {
        int32_t start = 0;
        int32_t end = 0;
    };
    static constexpr size_t kInitialClauseRoom = 128;
    // The cursor the pointer shows (ViewCursor.cpp), stored in `cursor` by updateCursor: a
    // cursor scripts chose (the player's `cursorCode`) wins, hidden while the mouse is
    // hidden or locked; else hidden while hidden or locked, the hand over a tracked button
    // or button-mode sprite unless its `useHandCursor` is false, the pan cursor over the
    // background of a zoomed stage, the arrow elsewhere. Nothing draws it where the
    // player shows no cursor.
    enum CursorKind : int32_t {
        kCursorHidden = 0,
        kCursorArrow = 1,
        kCursorHand = 2,
        kCursorPan = 3,
        kCursorIBeam = 4
    };
    static constexpr int32_t kDefaultCursor = kCursorArrow;
    int32_t updateCursor();
    // Not while the mouse is locked, and only where the client shows one.
    bool canShowCursor();

    static View* create(CorePlayer* player, DisplayList* display);
    ~View() override;

    // The client: replacing it deletes the previous one.
    ViewClient* getClient() const { return client.get(); }
    void setClient(std::unique_ptr<ViewClient> newClient);

    // Client operations, passed on unchanged.
    int32_t queryTextFocus() { return client->queryTextFocus(); }
    void notifyTextFocus(bool focused) { client->notifyTextFocus(focused); }
    const char* getImeConversionMode() { return client->getImeConversionMode(); }
    int32_t setImeConversionMode(const char* mode) { return client->setImeConversionMode(mode); }
    int32_t notifyFocusChanged(SObject* object) { return client->notifyFocusChanged(object); }
    int32_t queryEditTextState(SObject* field) { return client->queryEditTextState(field); }
    int32_t clientHandlesIme(int32_t request) { return client->handlesImeRequest(request); }
    void setImeCompositionString(const char16_t* text, int32_t length) {
        client->setImeCompositionString(text, length);
    }
    int32_t setImeEnabled(bool enabled) { return client->setImeEnabled(enabled); }
    int32_t isImeEnabled() { return client->isImeEnabled(); }
    void focusEditText(SObject* field) { client->focusEditText(field); }
    void editTextBoundsChanged(SObject* field, const Zunder::SRECT& bounds) {
        client->editTextBoundsChanged(field, bounds);
    }
    void editTextNeedsBounds(SObject* field) { client->editTextNeedsBounds(field); }
    void editTextSelectionChanged(SObject* field) { client->editTextSelectionChanged(field); }
    void activateSoftKeyboard(bool activate) { client->activateSoftKeyboard(activate); }
    // Shows the soft keyboard (the client's answer) or hides it (true).
    bool showSoftKeyboard(bool show) {
        if (show) return client->activateSoftKeyboard(true);
        client->deactivateSoftKeyboard();
        return true;
    }
    void deactivateSoftKeyboard() { client->deactivateSoftKeyboard(); }
    void setSoftKeyboardType(int32_t type) { client->setSoftKeyboardType(type); }
    bool isFullScreen() { return client->isFullScreen(); }
    bool isFullScreenInteractive() { return client->isFullScreenInteractive(); }
    void getContentRect(Zunder::SRECT* rect) { client->getContentRect(rect); }
    bool getMouseLock() const { return mouseLocked; }
    // Marks the view as changing while the client enters or leaves full screen; a change
    // passed on while the player allows interactive full screen ends its pending state.
    void setFullScreen(bool fullScreen, bool interactive);
    bool isFullScreenChanging() const { return fullScreenChanging; }

    // The platform's touch and gesture records (ViewInput.cpp), handed in after it
    // entered the VM: a record nobody listens for, or that comes while the player does not
    // take input, is dropped (false) before any other work; a pure touch move inside the
    // content rectangle (edges included) moves the touch's drag, and an end moves it to
    // the final point while a drag runs. The answer is true when an event object was
    // dispatched or a touch drag moved.
    bool onTouch(const TouchEventData* data);
    bool onGesture(const GestureEventData* data);
    // The platform's mouse actions at a view point (ViewInput.cpp): the native listeners
    // see each first and a taken action goes no further (false); then, past the player's
    // gate, the pointer's position is recorded, a running drag follows it and the pointer
    // dispatch gets the action. A move to the last position does nothing unless forced
    // and, like a down, is refused while the player's scripts are held; an up pairs with
    // the down that went before it and sends nothing without one; a double click
    // dispatches only with a click count of 2. While the mouse is locked, downs and ups
    // are at (0, 0). Down, up and double click enter the player themselves, and answer
    // false when the entry did not run the work. The answer is true when an event object
    // was dispatched or the drag ran.
    bool onMouseMove(int32_t x, int32_t y, bool force, bool relative);
    bool onMouseDown(int32_t x, int32_t y, int32_t clickCount);
    bool onMouseUp(int32_t x, int32_t y, int32_t clickCount);
    bool onDoubleClick(int32_t x, int32_t y, int32_t clickCount);
    // The keyboard's downs and ups (ViewKeys.cpp), each in its own player entry: the
    // player's copy of the key (`CorePlayer::keyState`) is taken, and a KeyboardEvent
    // "keyDown" (cancelable; the out flag says whether its default was prevented) or
    // "keyUp" goes to the focused object, else to the stage. `keysDown` counts downs
    // minus ups; newer content ignores an up no down is waiting for. An up reports the
    // location of its down. An enter key down is a user action while it runs.
    bool onKeyDown(VantorKey* key, bool* outPrevented);
    bool onKeyUp(VantorKey* key);
    // The character or command a key gives, to the focused object: true when it was
    // consumed. A key press after a key down whose default was prevented is dropped once
    // unless `force`. `outResult`, when given, is set to 0 unless a focus step leaves more.
    bool onKeyPress(VantorKey* key, bool force, int32_t* outResult);
    // The focus keys of a key press: Tab and Shift+Tab step along the tab order, a step
    // past either end leaving 1 or -1 in `outResult` when given (else the order wraps);
    // arrows, Enter and Space act on the tab focus, which swallows other keys. True when
    // the key moved the focus or an object holds it.
    bool handleFocusKey(const VantorKey& key, int32_t* outResult);
    // Keeps the tab focus in the player's saved copy, which Tab starts from when none is held.
    void saveTabFocus();

    // The display side (ViewDisplay.cpp). `createDisplay` makes sure a ready display
    // context of the display rectangle's size exists (asking the client for one, hardware
    // first where allowed, with "gpu" asked as "direct"), installs it as the display
    // list's compositor and, when asked, draws the list into it. A frame's `render`
    // paints the dirty rectangles through the context and presents it; without a
    // context it draws the list into whatever compositor the list has. The view owns its
    // display context and deletes it when it is released or the view dies.
    bool createDisplay(bool draw);
    render::DisplayContext* chooseDisplayContext(const Zunder::SRECT& rect);
    void setDisplayContext(render::DisplayContext* context);
    void releaseDisplayContext();
    void render();
    void redrawAll();
    void paintDirtyRects();
    void presentFrame();
    void invalidateDirtyRects();
    // The stage videos (ViewStageVideo.cpp): one StageVideo per video plane slot of the
    // display context, linked from `stageVideo` (the last made first), each with a plane
    // the view owns (`videoPlanes`, by list index): the context's own, or a software
    // presenter where it has none or the player presents in software
    // (`createVideoPresenter`). A layout, due
    // after the list, a viewport, zoom, pan, depth or a first picture changed, hands each
    // plane its device rectangle, zoom and pan, gives the planes their slots in order of
    // depth (list order between equal depths), sends the render states that pictures
    // left and the stage's pending availability notice. Planes go before their display
    // context does.
    int32_t getStageVideoCount() const { return stageVideoCount; }
    bool updateStageVideos();
    void layoutStageVideos();
    Quenvar::StageVideoObject* getStageVideoAt(int32_t index) const;
    // Lets every stage video go, its plane and its source detached; `tell` sends each
    // "renderState" "unavailable" first, which only script-safe callers ask for.
    void clearStageVideos(bool tell);
    std::unique_ptr<render::VideoPlane> createVideoPresenter();
    // A stage drawn through the GPU is drawn over its planes region by region: each plane
    // with a picture not drawn yet has its rectangle redrawn, so the picture shows.
    void invalidatePlaneRects();
    void stageVideoLayoutChanged() override { invalidate(false); }
    bool stageVideoColourSpaceAt(uint32_t index, uint32_t& code) override;
    void invalidate(bool all);
    // Asks the display context, when the list draws through it, to rebuild and resize at
    // the next display creation (the antialiasing factor changed). No Stage3D exists, so
    // there is no slot to resynchronise.
    void markDisplayContextDirty();
    // The stage's Stage3D layers (ViewStage3D.cpp). This view has one slot, index 0, and
    // no Stage3D in any other. Storing a Stage3D in a slot that holds another one with a
    // Context3D disposes that context first, asking for a replacement. The poll, at
    // every frame's work, completes a pending request of slot 0's Stage3D.
    static constexpr uint32_t kStage3DSlots = 1;
    Quenvar::Stage3DObject* getStage3D(uint32_t index) const;
    void setStage3D(uint32_t index, Quenvar::Stage3DObject* stage3D);
    void pollStage3D();
    // The layer of slot 0's Stage3D in device pixels; empty without one that shows.
    Zunder::SRECT stage3DLayerInDevicePixels() const;
    // The same layer as the Stage3D places it (its position and back-buffer size,
    // truncated to whole pixels), without the stage matrix; empty without one that shows.
    Zunder::SRECT stage3DLayerAsPlaced() const;
    // A stage video's viewport, in stage pixels; with `useStageMatrix` mapped through the
    // stage matrix to device pixels, else taken as device pixels. The answer's edges are
    // the nearest whole pixels (NaN gives 0, the rest saturates); a viewport without a
    // positive width and height, or an edge that lands on the empty mark, gives an empty
    // rectangle.
    struct StageViewport {
        double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    };
    Zunder::SRECT viewportToDevice(const StageViewport& viewport, bool useStageMatrix) const;
    // A decoder from the display context, asked under `lock`, else from the client unless
    // `kContextDecoderOnly` is set; none while the settings disable video planes and the
    // flags are exactly kContextDecoderOnly.
    static constexpr uint32_t kContextDecoderOnly = 1;
    render::VideoDecoder* createVideoDecoder(int32_t codec, uint32_t flags);
    // The telemetry of the player's collector, null without a player.
    Zunder::Telemetry* telemetry() const;

    // Platform notices for scripts (ViewStage.cpp), each in a player entry: full screen
    // reaches the stage's listeners, orientation changes go to the stage, the first
    // cancelable (false when a listener prevented it). Without a VM core or stage no
    // script hears them.
    void dispatchFullScreen(bool fullScreen, bool interactive);
    bool dispatchOrientationChanging(ViewClient::Orientation before, ViewClient::Orientation after);
    void dispatchOrientationChange(ViewClient::Orientation before, ViewClient::Orientation after);
    // The lock holds only while the view is full screen, the player permits it and no
    // modal period runs.
    void setMouseLock(bool locked);

    // Soft keyboard notices from the platform (ViewSoftKeyboard.cpp), by kind. Hidden:
    // the object that raised the keyboard hears "softKeyboardDeactivate" and is
    // forgotten. Shown and about to show: the focused object hears "softKeyboardActivate"
    // (not cancelable) and "softKeyboardActivating" (cancelable); the answer is false
    // only when a listener prevented it. Each sets the keyboard's rectangle, in stage
    // pixels, which is empty unless the keyboard is shown.
    enum SoftKeyboardNotice : int32_t { kKeyboardHidden = 0, kKeyboardShown = 1, kKeyboardShowing = 2 };
    struct SoftKeyboardRect {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const SoftKeyboardRect&) const = default;
    };
    bool dispatchSoftKeyboardEvent(int32_t kind, double x, double y, double width, double height,
                                   bool userTriggered);
    bool onSoftKeyboardChange(int32_t kind, bool userTriggered);
    // The platform hid the keyboard `object` raised.
    void onKeyboardDidHide(Quenvar::DisplayObject* object);
    void setKeyboardOwner(Quenvar::DisplayObject* owner) { keyboardOwner = owner; }
    // Whether the object that raised the keyboard is still recorded and asks for it.
    bool keyboardOwnerNeedsSoftKeyboard() const;
    // "softKeyboardDeactivate", user-triggered, to the display list's focus object, with
    // the keyboard's rectangle emptied.
    void dispatchSoftKeyboardDeactivate();
    // A surface for temporary drawing: the platform's, with kPlatformSurface set, while
    // there is no display context.
    static constexpr uint32_t kPlatformSurface = 0x100;
    std::unique_ptr<render::Canvas> createBitmapSurface(int32_t width, int32_t height, uint32_t format,
                                                        uint32_t flags);

    // Native listeners, in the order they were added; the first that takes an input
    // ends the walk with true. Removing the last one frees the list.
    void addListener(EventListener* listener);
    void removeListener(EventListener* listener);
    bool notifyListeners(PointerEvent kind, int32_t x, int32_t y);

    // The running composition.
    Quenvar::ScriptObject* getImeClient() const { return imeClient; }
    void setImeRequestsBlocked(bool blocked) { imeRequestsBlocked = blocked; }
    std::vector<CompositionClause>& getCompositionClauses();
    std::u16string& getCompositionText();
    void setCompositionText(const std::u16string* text);
    void clearCompositionClauses();
    bool hasComposition() const { return compositionText || compositionClauses; }
    void requestIme(int32_t request);
    void commitComposition(int32_t request);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The object that receives compositions; null when none does.
    Zunder::RCMember<Quenvar::ScriptObject> imeClient;
    std::unique_ptr<std::vector<CompositionClause>> compositionClauses;
    std::unique_ptr<std::u16string> compositionText;
    bool imeRequestsBlocked = false;
    int32_t aspectRatio = 0;
    CorePlayer* player = nullptr;
    Zunder::GCMember<DisplayList> display;
    Zunder::RCMember<Quenvar::Stage3DObject> stage3D;
    // Guards `displayContext` against the render path.
    Zunder::TMutex lock;
    render::DisplayContext* displayContext = nullptr;
    std::unique_ptr<DisplayContextCompositor> displayCompositor;
    // The display surface's bytes in the player's bitmap cache: one entry for the
    // surface last seen, replaced when the context's canvas or its size changes, gone
    // with the context.
    std::unique_ptr<render::FixedSizeCacheItem> surfaceCacheItem;
    const render::Canvas* accountedSurface = nullptr;
    Zunder::RCMember<Quenvar::StageVideoObject> stageVideo;
    std::vector<std::unique_ptr<render::VideoPlane>> videoPlanes;
    int32_t stageVideoCount = 0;
    int32_t planesInUse = 0;
    bool stageVideoLayoutPending = false;
    bool creatingStageVideos = false;
    bool rebuildingStageVideos = false;
    bool keyDownPrevented = false;
    int32_t keysDown = 0;
    int32_t savedKeyLocation = 0;
    int32_t cursor = kDefaultCursor;
    uint32_t renderMode = 0;
    bool fullScreenChanging = false;
    Zunder::SRECT stageRect;
    bool hardwareDisplayAllowed = true;
    std::unique_ptr<std::vector<EventListener*>> listeners;
    bool mouseLocked = false;
    // Input state keeps no display object alive: the owner is a weak reference.
    Zunder::WeakMember<Quenvar::DisplayObject> keyboardOwner;
    SoftKeyboardRect softKeyboardRect;
    bool displayEnabled = true;
    // gcTrace names imeClient, display, stage3D, stageVideo and keyboardOwner.

    // The display list's button tracking follows the pointer resting at `point` (with its
    // button down when `pressed`), as a move there would have it; true when a transition
    // ran.
    bool updateButtonPoint(Zunder::SPOINT point, bool pressed) { return trackButtons(point, pressed); }

private:
    // The pointer's view point and button as the player keeps them, with its stage point.
    void recordPointer(Zunder::SPOINT point);
    // Feeds the button under the pointer, with the button, to the display list's button
    // tracking (ViewButtons.cpp), and then the cursor; true when a transition ran. A
    // press (a click count above 0) first moves the text and tab focus.
    bool trackButtons(Zunder::SPOINT point, bool buttonDown, int32_t clickCount = 0);
    bool trackTextPress(Zunder::SPOINT point, int32_t clickCount);
    static bool isEditText(const SObject* object);
    // The display list's `textCursorState` for the pointer at `point` over `target`.
    static int32_t textCursorStateOver(SObject* target, Zunder::SPOINT point);
    // The soft keyboard after a release (ViewInput.cpp).
    void requestSoftKeyboard(SObject* field);
    void followSoftKeyboard(DisplayList& list, SObject* hit);
    View(CorePlayer* player, DisplayList* display);
    void clearComposition();
    void accountDisplaySurface();

    std::unique_ptr<ViewClient> client;
};

}  // namespace coreplayer
