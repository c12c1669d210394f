#pragma once
// The platform item of a script native menu item. Nothing shows it: every operation
// answers the neutral value of its kind and changes nothing, and the label is an empty
// handle that refers to no representation.

#include <cstdint>

#include "base/platform/PlatformMenuItemBase.h"
#include "base/text/VantorString16.h"

namespace Zunder {

class DecodedBitmap;

class PlatformNativeMenuItem : public PlatformMenuItemBase {
public:
    PlatformNativeMenuItem(PlatformMenuHost* host, MenuItemDispatcher* dispatcher, int64_t flags)
        : PlatformMenuItemBase(host, dispatcher, flags) {}
    ~PlatformNativeMenuItem() override;

    // The platform menu that holds the item.
    virtual PlatformNativeMenu* getMenu() const;
    virtual bool isSeparator() const;
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    virtual bool isVisible() const;
    virtual void setVisible(bool visible);
    virtual VantorString16 getLabel() const;
    // The script item passes its label here when it makes its platform item.
    virtual void setLabel(VantorString16 label);
    virtual const char16_t* getKeyEquivalent() const;
    virtual void setKeyEquivalent(const char16_t* keyEquivalent);
    virtual bool isChecked() const;
    virtual void setChecked(bool checked);
    virtual bool hasKeyEquivalentModifiers() const;
    virtual void setKeyEquivalentModifiers(uint32_t modifiers);
    virtual DecodedBitmap* getIcon() const;
    virtual void setIcon(DecodedBitmap* icon);
    virtual bool hasSubmenu() const;
    virtual PlatformNativeMenu* getSubmenu() const;
    virtual void setSubmenu(PlatformNativeMenu* submenu);
    virtual bool validate();

protected:
    // Both owned by the item and given back when it dies.
    char* m_textBuffer = nullptr;  // systemAlloc
    DecodedBitmap* m_icon = nullptr;
};

// A platform item in the host's collector, with the dispatcher and flags; no submenu,
// text or icon.
PlatformNativeMenuItem* createPlatformNativeMenuItem(PlatformMenuHost* host, MenuItemDispatcher* dispatcher,
                                                     int64_t flags);

}  // namespace Zunder
