#pragma once
// The native half of a SimpleButton: its four state objects, read from the button
// records of its character when it is made and replaceable by script. The button's node
// shows the state object its button state selects (over for the over and pressed-outside
// states, down for down, up otherwise) as its only child: the player's button state
// change calls `showState`, and a setter re-shows the state it replaced.
//
// A state built from the records is the record's object itself when exactly one record
// shows in it, else a new Sprite holding the records' objects in depth order (equal
// depths in record order); a button without records keeps all four null. Malformed
// records raise VerifyError 1107.
//
// The flags `useHandCursor`, `enabled` (true until written) and `trackAsMenu` (the
// character's track-as-menu flag until written) are the legacy properties of
// InteractiveObject, which the display list's button tracking reads. The sound
// transform is the player's one button sound transform, shared by all its buttons.

#include <cstdint>
#include <initializer_list>

#include "api/display/InteractiveObject.h"

namespace Quenvar {

class ContainerObject;
class SoundTransformObject;

class SimpleButtonObject : public InteractiveObject {
public:
    SimpleButtonObject(VTable* vtable, ScriptObject* delegate);
    // The object as a SimpleButtonObject, or null when it is none.
    static SimpleButtonObject* from(DisplayObject* object) {
        return object && object->isNativeKind(kSimpleButtonKind) ? static_cast<SimpleButtonObject*>(object)
                                                                 : nullptr;
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Gives a script-made button its node; run once, after the object is made.
    void adoptNode();
    // Builds the states from the character's records and shows the up state; run once,
    // after `adoptNode`.
    void buildStates();
    // Makes the state object `state` selects the node's only child.
    void showState(uint32_t state);

    // ----- natives (the class types the states DisplayObject)
    DisplayObject* get_upState() { return m_upState; }
    void set_upState(ScriptObject* value);
    DisplayObject* get_overState() { return m_overState; }
    void set_overState(ScriptObject* value);
    DisplayObject* get_downState() { return m_downState; }
    void set_downState(ScriptObject* value);
    DisplayObject* get_hitTestState() { return m_hitTestState; }
    void set_hitTestState(ScriptObject* value) { m_hitTestState = static_cast<DisplayObject*>(value); }
    bool get_useHandCursor() { return !isLegacyFalse(LegacyProperty::UseHandCursor); }
    void set_useHandCursor(bool value) { setLegacyBooleanProperty(LegacyProperty::UseHandCursor, value); }
    bool get_enabled() { return !isLegacyFalse(LegacyProperty::Enabled); }
    void set_enabled(bool value) { setLegacyBooleanProperty(LegacyProperty::Enabled, value); }
    bool get_trackAsMenu();
    void set_trackAsMenu(bool value) { setLegacyBooleanProperty(LegacyProperty::TrackAsMenu, value); }
    SoundTransformObject* get_soundTransform();
    // TypeError 2007 naming "sndTransform" for null.
    void set_soundTransform(ScriptObject* sndTransform);
    // Shows the up state unless the button is in it already.
    void _updateButton();

protected:
    bool tabEnabledWhenUndefined() override { return sobject() != nullptr; }

private:
    bool isLegacyFalse(LegacyProperty property) const {
        return legacyBooleanProperty(property) == LegacyBoolean::False;
    }
    // Re-shows the node's state, forced, when it is one of `states`.
    void reshowIf(std::initializer_list<uint32_t> states);
    DisplayObject* stateObjectFor(uint32_t state) const;
    ContainerObject* newStateSprite();

    Zunder::RCMember<DisplayObject> m_upState;
    Zunder::RCMember<DisplayObject> m_overState;
    Zunder::RCMember<DisplayObject> m_downState;
    Zunder::RCMember<DisplayObject> m_hitTestState;
    // gcTrace names the four states.
};

}  // namespace Quenvar
