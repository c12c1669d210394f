#pragma once
// The bitmaps of legacy scripts. A BitmapData object (kind 27) holds, as its native data,
// a counted reference to a bitmap core, shared with the filters and display objects that
// use the same pixels; its finalizer drops the object's reference only, so the core lives
// on while another user holds it. A disposed object keeps its kind and its core, which
// then has no pixels, so every later call finds no usable bitmap.
//
// Every core made here carries its own bitmap host (the player's size limit and
// canvases): a core asks its host during its operations, and a host owned by the core
// can never go before it.

#include <cstdint>
#include <memory>

#include "base/legacy/ScriptAtom.h"

namespace coreplayer {
class CorePlayer;
}

namespace render {
class BitmapDataCore;
class Canvas;
}  // namespace render

namespace avm1 {

class ScriptObject;
struct NativeCallInfo;

// A new core of that size filled with the colour; it has no pixels when a side is below
// 1 or the player refuses the size.
std::shared_ptr<render::BitmapDataCore> newLegacyBitmapCore(coreplayer::CorePlayer& player, int32_t width,
                                                            int32_t height, bool transparent,
                                                            uint32_t fillColour);
// A new core sharing a library bitmap's pixels until its first write.
std::shared_ptr<render::BitmapDataCore> newLegacyLibraryCore(coreplayer::CorePlayer& player,
                                                             std::shared_ptr<render::Canvas> libraryPixels);
// A new core of the same pixels: shared library pixels stay shared, own pixels are
// copied. Null when the copy cannot get pixels.
std::shared_ptr<render::BitmapDataCore> copyOfLegacyBitmapCore(coreplayer::CorePlayer& player,
                                                               render::BitmapDataCore& source);

// Makes `object` a BitmapData object holding `core`.
void makeBitmapDataObject(ScriptObject* object, std::shared_ptr<render::BitmapDataCore> core);
// The core a BitmapData object holds; null for every other value.
const std::shared_ptr<render::BitmapDataCore>& legacyBitmapCoreOf(ScriptAtom value);

// The core of a BitmapData argument (with `ownPixels` given its own pixels first), or a
// core sharing the decoded pixels of the library bitmap a clip argument or target path
// shows; null when nothing qualifies.
std::shared_ptr<render::BitmapDataCore> bitmapDataArgument(NativeCallInfo& call, ScriptAtom value,
                                                           bool ownPixels);

}  // namespace avm1
