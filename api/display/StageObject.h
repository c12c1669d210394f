#pragma once
// The native half of a Stage, the root of one display list. Its state lives elsewhere:
// the display list keeps the layout word (scale mode in bits 0-3, alignment bits), the
// background colour, the focus and its flags; the root movie keeps the frame rate; the
// player keeps the quality; the platform stage (PlatformStage.h) answers the display
// state, full screen and orientation through the list's view.
//
// Owner check: most members first require that the running code may reach the root
// movie's security context (SecurityError 2070 otherwise); engine code and application
// content always may. The check runs before any argument check.
//
// Numbers from scripts never reach an integer conversion unchecked: a NaN frame rate
// leaves the rate as it was, and every other rate is clamped to 0.01..1000 before the
// frame interval is taken from it.

#include <cstdint>
#include <string>

#include "api/display/ContainerObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class DisplayList;
class View;
}  // namespace coreplayer

namespace Quenvar {

class PlatformStage;
class WindowObject;

class StageObject : public ContainerObject {
public:
    static constexpr double kLowestFrameRate = 0.01;
    static constexpr double kHighestFrameRate = 1000;
    static constexpr int32_t kFirstVersionWithComputedStageSize = 10;

    StageObject(VTable* vtable, ScriptObject* delegate);
    ~StageObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Binds the stage to its list and asks for the list's platform stage.
    void setDisplayList(coreplayer::DisplayList* list);
    // The player deletes its display list when it closes: the stage and its platform stage,
    // which a collection may still trace, name it no longer.
    void releaseDisplayList();
    coreplayer::DisplayList* displayList() const { return m_displayList.get(); }
    PlatformStage* platformStage() const { return m_platformStage.get(); }
    void setSoftKeyboardRect(ScriptObject* rectangle);
    // The window that shows the stage, which learns of the stage too; null for none.
    void setNativeWindow(WindowObject* window);
    WindowObject* nativeWindow() const { return m_nativeWindow.get(); }

    // ----- natives
    double get_frameRate();
    void set_frameRate(double rate);
    void invalidate();
    String* get_scaleMode();
    void set_scaleMode(String* name);
    String* get_align();
    void set_align(String* text);
    int32_t get_stageWidth();
    void set_stageWidth(int32_t width);
    int32_t get_stageHeight();
    void set_stageHeight(int32_t height);
    bool get_showDefaultContextMenu();
    void set_showDefaultContextMenu(bool show);
    ScriptObject* get_focus();
    void set_focus(ScriptObject* object) { _assignFocus(object, nullptr); }
    String* get_colorCorrection() { return nullptr; }
    void set_colorCorrection(String* /*value*/) {}
    String* get_colorCorrectionSupport();
    bool isFocusInaccessible();
    bool get_stageFocusRect();
    void set_stageFocusRect(bool on);
    String* get_quality();
    void set_quality(String* name);
    String* get_displayState();
    void set_displayState(String* name);
    ScriptObject* get_fullScreenSourceRect();
    void set_fullScreenSourceRect(ScriptObject* rectangle);
    bool get_mouseLock();
    void set_mouseLock(bool locked);
    ScriptObject* get_stageVideos();
    ScriptObject* get_stage3Ds();
    uint32_t get_color();
    void set_color(uint32_t color);
    uint32_t get_fullScreenWidth();
    uint32_t get_fullScreenHeight();
    bool get_wmodeGPU();
    ScriptObject* get_softKeyboardRect() { return m_softKeyboardRect.get(); }
    bool get_allowsFullScreen();
    bool get_allowsFullScreenInteractive();
    DisplayObject* removeChildAt(int32_t index);
    void swapChildrenAt(int32_t index1, int32_t index2);
    double get_contentsScaleFactor();
    double get_browserZoomFactor();
    String* get_displayContextInfo();
    String* get_orientation();
    String* get_deviceOrientation();
    bool get_autoOrients();
    ScriptObject* get_supportedOrientations();
    void requireOwnerPermissions();
    void _assignFocus(ScriptObject* object, String* direction);
    ScriptObject* get__nativeWindow();
    void set__orientation(String* name);
    void set__aspectRatio(String* name);
    void setAutoOrients(bool autoOrients);

    // ----- stage video availability
    // A "stageVideoAvailability" listener refreshes the view's stage videos (with the
    // owner check of `stageVideos`) and leaves a notice pending, which the next flush
    // (the view's layout, the player's frame work) sends if the view has a display
    // context, and drops otherwise: "available" with at least one stage video.
    void listenerAdded(String* type) override;
    void flushStageVideoAvailability();
    enum StageVideoReason : int32_t {
        kNoError = 0,
        kWmodeIncompatible = 1,
        kUserDisabled = 2,
        kDriverTooOld = 3
    };
    // 0 when available; otherwise 2 when the view may not use hardware, else 1.
    int32_t stageVideoReason(bool available) const;
    // "unknown" when not available; the display context's information (or "hardware")
    // when it shows video planes in hardware and the settings allow them; else "software".
    const char* stageVideoDriverInfo(bool available, std::string& info) const;
    void dispatchStageVideoAvailability(bool available, int32_t reason, const char* driver);

private:
    coreplayer::View* view() const;
    // The focused node, when it has a script object: null otherwise.
    DisplayObject* focusedObject() const;
    // The size the stage reports in stage units; `vertical` for the height.
    int32_t stageExtent(bool vertical);
    void setStageSize(int32_t width, int32_t height);
    // Algorithm of removeChildAt and swapChildrenAt: the child at the index, RangeError
    // 2006 for none; null when it has no script object; SecurityError 2047 naming
    // `member` when the running code may not reach it.
    DisplayObject* scriptChildAt(int32_t index, const char* member);

    Zunder::RCMember<PlatformStage> m_platformStage;
    Zunder::RCMember<ScriptObject> m_softKeyboardRect;
    Zunder::GCMember<coreplayer::DisplayList> m_displayList;
    Zunder::RCMember<WindowObject> m_nativeWindow;
    bool m_stageVideoAvailabilityPending = false;
    // gcTrace names m_platformStage, m_softKeyboardRect, m_displayList and m_nativeWindow.
};

}  // namespace Quenvar
