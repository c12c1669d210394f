#pragma once
// The native half of StageText: it owns the platform's native field
// (`coreplayer::StageTextPlatform`, made by `init`) and the hidden StageTextImpl that
// stands for the field on a stage, keeps the view port in stage pixels and the multiline
// flag of its init options, and dispatches the field's events on itself through the
// platform's callback.
//
// Disposed state: `platform` null. Before `init` and after `dispose` every member but
// `multiline`, `stage` (read), `viewPort` (read), `clearButtonMode` and
// `drawViewPortToBitmapData` throws Error 3694. The view port's edges are kUnset until a
// script sets one. The destructor ends the platform field when it is still there.

#include "api/events/EventDispatcherObject.h"
#include "api/text/StageTextPlatform.h"
#include "base/memory/GCMember.h"

namespace Quenvar {

class BitmapDataObject;
class StageObject;
class StageTextImplObject;
class StageTextInitOptionsObject;

class StageTextObject : public EventDispatcherObject, public coreplayer::StageTextCallback {
public:
    static constexpr double kUnset = 134217727.0;

    StageTextObject(VTable* vtable, ScriptObject* delegate);
    ~StageTextObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    coreplayer::StageTextPlatform* platformObject() const { return m_platform; }
    StageTextImplObject* displayObject() override { return m_impl.get(); }
    // The stage the impl is on, null when none.
    StageObject* implStage();
    void setMouseFocusChangePrevented(bool prevented);
    void onDisplayStateChange();

    // ----- StageTextCallback
    void onFocusChange(bool gained) override;
    void onTextChange() override;
    bool onSoftKeyboardActivating() override;
    void onSoftKeyboardActivate(const Zunder::SRECT& rect) override;
    void onSoftKeyboardDeactivate(String* triggerType) override;
    bool onKeyEvent(const coreplayer::StageTextKey& key, bool down) override;
    void onComplete() override;

    // ----- natives
    void init(StageTextInitOptionsObject* options);
    bool get_editable();
    void set_editable(bool editable);
    String* get_text();
    void set_text(String* text);
    void set_clearButtonMode(String* mode);
    String* get_fontFamily();
    void set_fontFamily(String* family);
    int32_t get_fontSize();
    void set_fontSize(int32_t size);
    uint32_t get_color();
    void set_color(uint32_t color);
    String* get_fontWeight();
    void set_fontWeight(String* weight);
    String* get_fontPosture();
    void set_fontPosture(String* posture);
    bool get_displayAsPassword();
    void set_displayAsPassword(bool password);
    int32_t get_maxChars();
    void set_maxChars(int32_t maxChars);
    bool get_multiline() const { return m_multiline; }
    String* get_restrict();
    void set_restrict(String* pattern);
    String* get_returnKeyLabel();
    void set_returnKeyLabel(String* label);
    String* get_textAlign();
    void set_textAlign(String* align);
    String* get_softKeyboardType();
    void set_softKeyboardType(String* type);
    String* get_autoCapitalize();
    void set_autoCapitalize(String* kind);
    bool get_autoCorrect();
    void set_autoCorrect(bool autoCorrect);
    String* get_locale();
    void set_locale(String* locale);
    void assignFocus();
    void selectRange(int32_t anchorIndex, int32_t activeIndex);
    int32_t get_selectionActiveIndex();
    int32_t get_selectionAnchorIndex();
    StageObject* get_stage();
    // The parameter is typed Stage in script.
    void set_stage(ScriptObject* stage);
    ScriptObject* get_viewPort();
    void set_viewPort(ScriptObject* rect);
    // The parameter is typed BitmapData in script.
    void drawViewPortToBitmapData(ScriptObject* bitmap);
    void dispose();
    bool get_visible();
    void set_visible(bool visible);

private:
    coreplayer::StageTextPlatform& checkedPlatform();
    // The table index of `value` among `names` (interned comparison); ArgumentError 2008
    // naming `property` when it is none of them.
    int32_t indexOfName(String* value, const char* const* names, int32_t count, const char* property);
    bool viewPortIsSet() const;
    Zunder::SRECT viewPortEdges() const;
    void setStageRectangle(StageObject* stage, double x, double y, double width, double height);
    bool dispatchFocusIn();
    void endPlatform();
    ScriptObject* newRectangle(double x, double y, double width, double height);

    Zunder::RCMember<StageTextImplObject> m_impl;
    // Owned; not collected.
    coreplayer::StageTextPlatform* m_platform = nullptr;
    double m_left = kUnset, m_top = kUnset, m_right = kUnset, m_bottom = kUnset;
    bool m_multiline = false;
    // gcTrace names m_impl.
};

}  // namespace Quenvar
