#pragma once
// The native half of a Bitmap: the display object that shows a BitmapData. Its node's
// character is a bitmap display character of its own (kind 12, id 0xFFFF, made in the
// running movie) whose reference (`BitmapDisplayRef`) holds the core shown, the
// pixel-snapping mode and the smoothing flag.
//
// - alwaysHasNode: once made, a Bitmap has a node whenever the player has a movie to
//   hold its character; without a BitmapData it shows an empty 0 x 0 bitmap.
// - `bitmapData` is stored first, before its checks: assigning a disposed BitmapData
//   keeps it and raises ArgumentError 2015. Each assignment replaces the character's
//   reference whole, so snapping goes back to auto and smoothing off.
// - A placed node whose character is not a bitmap display character is refused with
//   TypeError 2079, the node and this object unlinked first.

#include <cstdint>

#include "api/display/DisplayObject.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class BitmapDisplayRef;
}

namespace Quenvar {

class BitmapDataObject;
class String;

class BitmapObject : public DisplayObject {
public:
    BitmapObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Gives the object its node; run once, after the object is made.
    void adoptNode();

    // ----- natives
    void _init(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing);
    BitmapDataObject* get_bitmapData() { return m_bitmapData; }
    void set_bitmapData(BitmapDataObject* value);
    String* get_pixelSnapping();
    void set_pixelSnapping(String* value);
    bool get_smoothing();
    void set_smoothing(bool value);

private:
    // The node's reference; null without a node.
    coreplayer::BitmapDisplayRef* shown() const;

    Zunder::RCMember<BitmapDataObject> m_bitmapData;
    // gcTrace names m_bitmapData.
};

}  // namespace Quenvar
