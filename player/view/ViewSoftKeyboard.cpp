// The soft keyboard's notices from the platform, as script events: each enters the
// player the standard way and is delivered along the display path of its target, which
// contains its own script errors and answers whether a listener prevented it.

#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "vm/core/String.h"

namespace coreplayer {

namespace {

Quenvar::String* eventText(PlayerAvmCore* core, const char* text) {
    return core->internConstantStringLatin1(text);
}

const char* triggerTypeOf(bool userTriggered) {
    return userTriggered ? "userTriggered" : "contentTriggered";
}

}  // namespace

bool View::dispatchSoftKeyboardEvent(int32_t kind, double x, double y, double width, double height,
                                     bool userTriggered) {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    if (!core || !display) return true;
    bool allowed = true;
    enterPlayer(*player, [&] {
        Quenvar::String* trigger = eventText(core, triggerTypeOf(userTriggered));
        Quenvar::DisplayObject* owner = keyboardOwner.get();
        SObject* focused = display->focusedObject.get();
        Quenvar::DisplayObject* focusedScript = focused ? focused->getScriptObject() : nullptr;
        if (kind == kKeyboardHidden) {
            if (!owner) return;
            softKeyboardRect = {};
            keyboardOwner = nullptr;
            owner->dispatchSoftKeyboardEvent(eventText(core, "softKeyboardDeactivate"), true, false,
                                             focusedScript, trigger);
            return;
        }
        if (!focusedScript) return;
        if (kind == kKeyboardShown) {
            softKeyboardRect = {x, y, width, height};
            focusedScript->dispatchSoftKeyboardEvent(eventText(core, "softKeyboardActivate"), true, false,
                                                     owner, trigger);
        } else if (kind == kKeyboardShowing) {
            softKeyboardRect = {};
            allowed = !focusedScript->dispatchSoftKeyboardEvent(eventText(core, "softKeyboardActivating"),
                                                                true, true, owner, trigger);
        }
    });
    return allowed;
}

bool View::onSoftKeyboardChange(int32_t kind, bool userTriggered) {
    return dispatchSoftKeyboardEvent(kind, 0, 0, 0, 0, userTriggered);
}

bool View::keyboardOwnerNeedsSoftKeyboard() const {
    auto* owner = dynamic_cast<Quenvar::InteractiveObject*>(keyboardOwner.get());
    return owner && owner->get_needsSoftKeyboard();
}

void View::dispatchSoftKeyboardDeactivate() {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    if (!core || !display) return;
    enterPlayer(*player, [&] {
        softKeyboardRect = {};
        SObject* focused = display->focusedObject.get();
        Quenvar::DisplayObject* target = focused ? focused->getScriptObject() : nullptr;
        if (!target) return;
        target->dispatchSoftKeyboardEvent(eventText(core, "softKeyboardDeactivate"), true, false, nullptr,
                                          eventText(core, triggerTypeOf(true)));
    });
}

void View::onKeyboardDidHide(Quenvar::DisplayObject* object) {
    PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    if (!core || !object) return;
    enterPlayer(*player, [&] {
        softKeyboardRect = {};
        Quenvar::DisplayObject* target = object->sobject() ? object->sobject()->getInputTarget() : object;
        if (!target) return;
        target->dispatchSoftKeyboardEvent(eventText(core, "softKeyboardDeactivate"), true, false, object,
                                          eventText(core, triggerTypeOf(true)));
    });
}

}  // namespace coreplayer
