#pragma once
// The native half of a Sprite and of the native classes below it. One made by script
// code gets a node of the script sprite character, with a timeline of its own, at its
// construction.
//
// Dragging: `startDrag` makes the sprite's node the player's one mouse drag with its
// lock-centre choice and bounds (CorePlayer::startDrag), and `stopDrag` on any sprite
// ends whatever drag runs. The view's pointer moves the dragged object; no drop-target
// update runs, so `dropTarget` answers null.

#include "api/display/ContainerObject.h"

namespace Quenvar {

class GraphicsObject;
class SoundTransformObject;

class SpriteObject : public ContainerObject {
public:
    SpriteObject(VTable* vtable, ScriptObject* delegate);
    // The object as a SpriteObject, or null when it is none.
    static SpriteObject* from(DisplayObject* object) {
        return object && object->isNativeKind(kSpriteKind) ? static_cast<SpriteObject*>(object) : nullptr;
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    // Constructs the script objects of the children the timeline placed on the node,
    // binding the named ones to this object's variables, and sets the
    // children-constructed flag.
    void constructChildren();
    // Made on the first read; the same Graphics answers every later read.
    GraphicsObject* get_graphics();
    bool get_buttonMode() { return hasFlag(kButtonMode); }
    void set_buttonMode(bool value) { setFlagDroppingHitTest(kButtonMode, value); }
    // True until the legacy property is written.
    bool get_useHandCursor() {
        return legacyBooleanProperty(LegacyProperty::UseHandCursor) != LegacyBoolean::False;
    }
    void set_useHandCursor(bool value) { setLegacyBooleanProperty(LegacyProperty::UseHandCursor, value); }
    SpriteObject* get_hitArea() { return m_hitArea; }
    void set_hitArea(SpriteObject* value) {
        m_hitArea = value;
        dropHitTestCache();
    }
    DisplayObject* get_dropTarget() { return nullptr; }
    // A copy of the sprite's timeline sound transform (the identity without a node);
    // a change to it counts only once it is assigned back.
    SoundTransformObject* get_soundTransform();
    // TypeError 2007 naming "soundTransform" for null. The sprite's sounds, and those
    // of the sprites inside it, hear the new transform at once.
    void set_soundTransform(ScriptObject* value);
    void startDrag(bool lockCenter, ScriptObject* bounds);
    void stopDrag();

protected:
    bool tabEnabledWhenUndefined() override { return hasFlag(kButtonMode); }

private:
    Zunder::RCMember<SpriteObject> m_hitArea;
    Zunder::RCMember<GraphicsObject> m_graphics;
    // gcTrace names m_hitArea and m_graphics.
};

}  // namespace Quenvar
