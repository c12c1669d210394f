#pragma once
// Device text in the update walk: text fields without embedded outlines and static text
// whose fonts carry device-font information are drawn with the device's faces into a
// text target (a `CGClipScope` over a device text context whose edges join the object's
// render cache), and the walk adds the object's lists as for any other object.
//
// Static text takes this road only as DefineText (RGB) through a matrix that is a
// positive scale without rotation, and only when every font of its records is a font
// character with device-font information that the renderer accepts and whose flags'
// high nibble is 1 (0x10, the Shift-JIS bit alone): a first walk over the records probes
// each font once (its probe word) and keeps the answer for the text (its scan word).

#include <cstdint>
#include <memory>
#include <string>

namespace coreplayer {

class CGClipScope;
class DeviceTextRenderer;
class TextEngineGlue;

// Destroys the renderer in the slot, puts a new one there and answers its initialisation
// (0: accepted).
int32_t replaceDeviceTextRenderer(std::unique_ptr<DeviceTextRenderer>& slot, TextEngineGlue* glue,
                                  int32_t size, const std::string& name, uint8_t flags,
                                  CGClipScope* textTarget, bool probe, int32_t swfVersion);

}  // namespace coreplayer
