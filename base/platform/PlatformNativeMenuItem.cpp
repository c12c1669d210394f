/*
 * Gives fixed answers for a menu item that is never shown: enabled, visible and valid, but
 * unchecked, with no menu, icon, key or submenu. The setters drop their arguments, so a getter
 * answers the same before and after a set. The creating function and the destructor are the parts
 * that handle memory.
 */
#include "base/platform/PlatformNativeMenuItem.h"

#include "base/memory/SystemAlloc.h"
#include "base/platform/DecodedBitmap.h"
#include "base/platform/PlatformMenuHost.h"

namespace Zunder {

// The two members come from different allocators, so each goes back its own way: the text through
// `systemFree`, the icon through `delete`. Deleting the icon needs the full type of
// `DecodedBitmap`, which the header only declares.
PlatformNativeMenuItem::~PlatformNativeMenuItem() {
    systemFree(m_textBuffer);
    m_textBuffer = nullptr;
    delete m_icon;
    m_icon = nullptr;
}

PlatformNativeMenu* PlatformNativeMenuItem::getMenu() const {
    return nullptr;
}
bool PlatformNativeMenuItem::isSeparator() const {
    return false;
}
bool PlatformNativeMenuItem::isEnabled() const {
    return true;
}
void PlatformNativeMenuItem::setEnabled(bool /*enabled*/) {}
bool PlatformNativeMenuItem::isVisible() const {
    return true;
}
void PlatformNativeMenuItem::setVisible(bool /*visible*/) {}
VantorString16 PlatformNativeMenuItem::getLabel() const {
    return VantorString16(nullptr);
}
void PlatformNativeMenuItem::setLabel(VantorString16 /*label*/) {}
const char16_t* PlatformNativeMenuItem::getKeyEquivalent() const {
    return nullptr;
}
void PlatformNativeMenuItem::setKeyEquivalent(const char16_t* /*keyEquivalent*/) {}
bool PlatformNativeMenuItem::isChecked() const {
    return false;
}
void PlatformNativeMenuItem::setChecked(bool /*checked*/) {}
bool PlatformNativeMenuItem::hasKeyEquivalentModifiers() const {
    return false;
}
void PlatformNativeMenuItem::setKeyEquivalentModifiers(uint32_t /*modifiers*/) {}
DecodedBitmap* PlatformNativeMenuItem::getIcon() const {
    return nullptr;
}
// Takes no ownership: the bitmap is not stored in `m_icon`, so the destructor will not delete it.
void PlatformNativeMenuItem::setIcon(DecodedBitmap* /*icon*/) {}
bool PlatformNativeMenuItem::hasSubmenu() const {
    return false;
}
PlatformNativeMenu* PlatformNativeMenuItem::getSubmenu() const {
    return nullptr;
}
void PlatformNativeMenuItem::setSubmenu(PlatformNativeMenu* /*submenu*/) {}
bool PlatformNativeMenuItem::validate() {
    return true;
}

// `host` must not be null, since its collector is asked for the memory.
PlatformNativeMenuItem* createPlatformNativeMenuItem(PlatformMenuHost* host, MenuItemDispatcher* dispatcher,
                                                     int64_t flags) {
    return new (host->gc()) PlatformNativeMenuItem(host, dispatcher, flags);
}

}  // namespace Zunder
