#pragma once
// What a StageText's natives ask of the platform's native text field, and the callback
// through which the field's events come back. The platform makes one field per StageText
// (`CorePlayer::createStageText`); the StageText owns it and ends it with `destroy`.
//
// The platform keeps what the native field cannot report back (colours, font, flags,
// restrict text, view port) and answers it from there. Strings cross as VM strings of the
// player's core; colours are ARGB words. Field events reach the callback only after the
// platform has entered the player. Main thread only.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace Quenvar {
class BitmapDataObject;
class StageObject;
class StageTextImplObject;
class String;
}  // namespace Quenvar

namespace coreplayer {

// A key the native field reports, as the key events carry it: the character code (0 for
// a special key other than Return), the player's key code and the key's location.
struct StageTextKey {
    uint32_t charCode = 0;
    uint32_t keyCode = 0;
    uint32_t keyLocation = 0;
};

class StageTextCallback {
public:
    virtual ~StageTextCallback() = default;
    virtual void onFocusChange(bool gained) = 0;
    virtual void onTextChange() = 0;
    // True when a listener prevented the keyboard.
    virtual bool onSoftKeyboardActivating() = 0;
    // The keyboard's rectangle in stage-view pixels.
    virtual void onSoftKeyboardActivate(const Zunder::SRECT& rect) = 0;
    // Null: "contentTriggered".
    virtual void onSoftKeyboardDeactivate(Quenvar::String* triggerType) = 0;
    virtual Quenvar::StageTextImplObject* displayObject() = 0;
    // True when a listener prevented the key.
    virtual bool onKeyEvent(const StageTextKey& key, bool down) = 0;
    virtual void onComplete() = 0;
};

class StageTextPlatform {
public:
    virtual ~StageTextPlatform() = default;
    virtual void destroy() = 0;
    virtual void setDisableInteraction(bool disable) = 0;
    // False, silently, when the bitmap cannot take the field's pixels.
    virtual bool drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) = 0;
    virtual void setText(Quenvar::String* text) = 0;
    virtual Quenvar::String* getText() = 0;
    virtual void setClearButtonMode(Quenvar::String* mode) = 0;
    virtual void setFontFamily(Quenvar::String* family) = 0;
    virtual Quenvar::String* getFontFamily() = 0;
    virtual void setFontSize(int32_t size) = 0;
    virtual int32_t getFontSize() = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual uint32_t getColor() = 0;
    virtual void setBold(bool bold) = 0;
    virtual bool isBold() = 0;
    virtual void setItalic(bool italic) = 0;
    virtual bool isItalic() = 0;
    virtual void setDisplayAsPassword(bool password) = 0;
    virtual bool getDisplayAsPassword() = 0;
    virtual void setBackground(bool background) = 0;
    virtual bool hasBackground() = 0;
    virtual void setBackgroundColor(uint32_t argb) = 0;
    virtual uint32_t getBackgroundColor() = 0;
    virtual void setBorder(bool border) = 0;
    virtual bool hasBorder() = 0;
    virtual void setBorderColor(uint32_t argb) = 0;
    virtual uint32_t getBorderColor() = 0;
    virtual void setMaxChars(uint32_t maxChars) = 0;
    virtual uint32_t getMaxChars() = 0;
    virtual void setRestrict(Quenvar::String* pattern) = 0;
    virtual Quenvar::String* getRestrict() = 0;
    virtual void setReturnKeyLabel(int32_t label) = 0;
    virtual int32_t getReturnKeyLabel() = 0;
    virtual void setTextAlign(uint8_t align) = 0;
    virtual uint8_t getTextAlign() = 0;
    virtual void setSoftKeyboardType(int32_t type) = 0;
    virtual int32_t getSoftKeyboardType() = 0;
    virtual void setAutoCapitalize(int32_t kind) = 0;
    virtual int32_t getAutoCapitalize() = 0;
    virtual void setLocale(Quenvar::String* locale) = 0;
    virtual Quenvar::String* getLocale() = 0;
    virtual void setMouseFocusChangePrevented(bool prevented) = 0;
    virtual bool isMouseFocusChangePrevented() = 0;
    virtual void addToStage(Quenvar::StageObject* stage) = 0;
    virtual void removeFromStage(Quenvar::StageObject* stage) = 0;
    virtual bool isEditable() = 0;
    virtual void setEditable(bool editable) = 0;
    virtual bool getAutoCorrect() = 0;
    virtual void setAutoCorrect(bool autoCorrect) = 0;
    virtual bool isVisible() = 0;
    virtual void setVisible(bool visible) = 0;
    // `rect` in stage pixels; null changes nothing. Without a stage it is only stored.
    virtual void updateViewPort(Quenvar::StageObject* stage, const Zunder::SRECT* rect) = 0;
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;
    virtual void setSelection(int32_t anchor, int32_t active) = 0;
    virtual int32_t getSelectionAnchor() = 0;
    virtual int32_t getSelectionActive() = 0;
    virtual bool supportsClipping() = 0;
    virtual void removeClip() = 0;
    // `rect` in pixels.
    virtual void clipToRect(const Zunder::SRECT* rect) = 0;
};

}  // namespace coreplayer
