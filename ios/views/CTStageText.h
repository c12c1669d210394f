#pragma once
// The iOS platform object behind one StageText: it owns the field's controller, keeps the
// values the native field cannot report back (`StageTextCache`), turns stage-pixel view
// ports into view frames in points, resolves the script's font to a device face at the
// stage's scale, and carries the field's events into the player and on to the
// StageText's callback.
//
// The object's cache is a root of the player's collector: the strings it keeps (font
// family, locale) are counted references held there, which the collector scans. The
// callback is not held: the StageText owns this object and ends it before it goes, so
// a StageText no script reaches can still be collected.
//
// Fonts: the family is looked up in the application's fonts (Info.plist "UIAppFonts",
// each file keyed by its base name), then the generic names are mapped and the device's
// face of the style taken; without a styled face the family's listed faces are searched
// for one whose name says its style. The point size is the pixel size over the screen
// scale, times the stage's vertical scale.
//
// Every event entry enters the player first (`enterPlayer`); a refused entry loses the
// event and answers as not prevented. Without a callback nothing is sent. Main thread
// only.

#include <cstdint>
#include <memory>
#include <string>

#include "api/text/StageTextPlatform.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "ios/views/CTStageTextCntlr.h"

namespace coreplayer {
class PlayerAvmCore;
class PlayerToplevel;
}  // namespace coreplayer

namespace ios {

// What the native field cannot answer, as the script last set it.
struct StageTextCache {
    static constexpr uint32_t kAutoCorrect = 1u << 2;
    static constexpr uint32_t kBorder = 1u << 3;
    static constexpr uint32_t kBackground = 1u << 4;
    static constexpr uint32_t kBold = 1u << 5;
    static constexpr uint32_t kItalic = 1u << 6;
    static constexpr uint32_t kVisible = 1u << 7;

    uint32_t flags = 0;
    uint32_t maxChars = 0;
    int32_t softKeyboardType = 0;
    int32_t autoCapitalize = 0;
    int32_t returnKeyLabel = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;
    uint32_t borderColor = 0xFF000000;
    uint32_t color = 0xFF000000;
    uint8_t textAlign = 4;
    Zunder::RCMember<Quenvar::String> fontFamily;
    Zunder::RCMember<Quenvar::String> locale;
    int32_t fontSize = 0;

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
    void set(uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
};

class CTStageText final : public coreplayer::StageTextPlatform,
                          public CTStageTextOwner,
                          public Zunder::GCRoot {
public:
    // Compatibility switches of the running code this class and its controller read.
    static constexpr int kStartsVisible = 52;
    static constexpr int kClearsKeyboardRectOnRemoval = 57;

    // The stored values' field forms.
    static int64_t keyboardTypeOf(int32_t softKeyboardType);
    static int64_t returnKeyTypeOf(int32_t returnKeyLabel);
    static int64_t textAlignmentOf(uint8_t textAlign);
    static int64_t autocapitalizationTypeOf(int32_t autoCapitalize);
    // The face name for a family (UTF-8, empty for the system font) in a style.
    static std::string resolveFontName(const std::string& family, bool bold, bool italic);
    // The application fonts by base name, read once from the main bundle.
    static std::string appFontNamed(const std::string& family);

    static CTStageText* create(coreplayer::StageTextCallback* client, coreplayer::PlayerAvmCore* core,
                               coreplayer::PlayerToplevel* toplevel, const StageTextInitOptions* options);
    ~CTStageText() override;

    CTStageTextCntlr& controller() { return *m_controller; }
    const StageTextCache& cache() const { return m_cache; }
    double fontScale() const { return m_fontScale; }
    const Zunder::SRECT& viewPort() const { return m_viewPort; }

    // ---- StageTextPlatform -----------------------------------------------------------
    void destroy() override { delete this; }
    void setDisableInteraction(bool disable) override { m_controller->setDisableInteraction(disable); }
    bool drawViewPortToBitmapData(Quenvar::BitmapDataObject* bitmap) override;
    void setText(Quenvar::String* text) override;
    Quenvar::String* getText() override;
    void setClearButtonMode(Quenvar::String* mode) override;
    void setFontFamily(Quenvar::String* family) override;
    Quenvar::String* getFontFamily() override { return m_cache.fontFamily.get(); }
    void setFontSize(int32_t size) override;
    int32_t getFontSize() override { return m_cache.fontSize; }
    void setColor(uint32_t argb) override;
    uint32_t getColor() override { return m_cache.color; }
    void setBold(bool bold) override;
    bool isBold() override { return m_cache.has(StageTextCache::kBold); }
    void setItalic(bool italic) override;
    bool isItalic() override { return m_cache.has(StageTextCache::kItalic); }
    void setDisplayAsPassword(bool password) override { m_controller->setDisplayAsPassword(password); }
    bool getDisplayAsPassword() override { return m_controller->displayAsPassword(); }
    void setBackground(bool background) override;
    bool hasBackground() override { return m_cache.has(StageTextCache::kBackground); }
    void setBackgroundColor(uint32_t argb) override;
    uint32_t getBackgroundColor() override { return m_cache.backgroundColor; }
    void setBorder(bool border) override;
    bool hasBorder() override { return m_cache.has(StageTextCache::kBorder); }
    void setBorderColor(uint32_t argb) override;
    uint32_t getBorderColor() override { return m_cache.borderColor; }
    void setMaxChars(uint32_t maxChars) override { m_cache.maxChars = maxChars; }
    uint32_t getMaxChars() override { return m_cache.maxChars; }
    void setRestrict(Quenvar::String* pattern) override;
    Quenvar::String* getRestrict() override;
    void setReturnKeyLabel(int32_t label) override;
    int32_t getReturnKeyLabel() override { return m_cache.returnKeyLabel; }
    void setTextAlign(uint8_t align) override;
    uint8_t getTextAlign() override { return m_cache.textAlign; }
    void setSoftKeyboardType(int32_t type) override;
    int32_t getSoftKeyboardType() override { return m_cache.softKeyboardType; }
    void setAutoCapitalize(int32_t kind) override;
    int32_t getAutoCapitalize() override { return m_cache.autoCapitalize; }
    void setLocale(Quenvar::String* locale) override { m_cache.locale = locale; }
    Quenvar::String* getLocale() override { return m_cache.locale.get(); }
    void setMouseFocusChangePrevented(bool prevented) override { m_mouseFocusChangePrevented = prevented; }
    bool isMouseFocusChangePrevented() override { return m_mouseFocusChangePrevented; }
    void addToStage(Quenvar::StageObject* stage) override;
    void removeFromStage(Quenvar::StageObject* stage) override;
    bool isEditable() override { return m_controller->editable(); }
    void setEditable(bool editable) override { m_controller->setEditable(editable); }
    bool getAutoCorrect() override { return m_cache.has(StageTextCache::kAutoCorrect); }
    void setAutoCorrect(bool autoCorrect) override;
    bool isVisible() override { return m_cache.has(StageTextCache::kVisible); }
    void setVisible(bool visible) override;
    void updateViewPort(Quenvar::StageObject* stage, const Zunder::SRECT* rect) override;
    void beginEditing() override { m_controller->beginEditing(); }
    void endEditing() override { m_controller->endEditing(); }
    void setSelection(int32_t anchor, int32_t active) override {
        m_controller->setSelectionFrom_to(anchor, active);
    }
    int32_t getSelectionAnchor() override { return int32_t(m_controller->selectionStartIndex()); }
    int32_t getSelectionActive() override { return int32_t(m_controller->selectionEndIndex()); }
    bool supportsClipping() override { return true; }
    void removeClip() override { m_controller->removeClip(); }
    void clipToRect(const Zunder::SRECT* rect) override;

    // ---- CTStageTextOwner ------------------------------------------------------------
    void notifyEditingBegan() override;
    void notifyEditingEnded() override;
    void notifyTextChanged() override;
    bool shouldActivateSoftKeyboard() override;
    void notifySoftKeyboardShown(const Zunder::SRECT& rect) override;
    void notifySoftKeyboardHidden(int32_t kind) override;
    bool notifyReturnKey() override;
    bool hasCompatibilitySwitch(int number) override;

private:
    CTStageText(coreplayer::StageTextCallback* client, coreplayer::PlayerAvmCore* core,
                coreplayer::PlayerToplevel* toplevel, const StageTextInitOptions* options);

    void applyFont();
    // Runs `work` on the client inside a player entry; false when refused or clientless.
    template <class Work>
    bool enterClient(Work&& work);

    coreplayer::PlayerAvmCore* m_core;
    coreplayer::StageTextCallback* m_client;
    std::unique_ptr<CTStageTextCntlr> m_controller;
    std::u16string m_restrictText;
    bool m_hasRestrict = false;
    bool m_mouseFocusChangePrevented = false;
    Zunder::SRECT m_viewPort{Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                             Zunder::SRECT::kEmpty};
    StageTextCache m_cache;
    double m_fontScale = 1.0;
    coreplayer::PlayerToplevel* m_toplevel;
};

}  // namespace ios
