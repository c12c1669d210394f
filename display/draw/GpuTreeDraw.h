#pragma once
// The display tree drawn through the GPU drawing context instead of the rasterizer.
//
// The walk follows the rasterizer's update walk: each visible object that meets the
// frame's area draws its own content, then its children in order; a mask layer placed
// with a clip depth draws its outline (a sprite's, its subtree's) into a stencil level
// that clips the following siblings up to that depth (a text field placed so clips nothing: the siblings are
// drawn as if it were not there, as the software walk leaves them when the field's
// drawing gives no clip), and an object with a mask object is clipped by that object's
// tree the same way. Matrices and colour transforms combine as in the
// software walk; blend modes travel down in the drawing state's blend stack, and each
// shape under one blends through the drawing context's fixed-function blend for its
// mode: exact for normal, layer, multiply, add, subtract, alpha and erase, a near form
// for screen, lighten, darken, difference, invert, overlay and hard light, and per
// shape rather than over the subtree as a whole. Under an alpha or
// erase blend whose entry below is not a layer, the subtree is not drawn.
//
// Own content on the GPU:
// - shapes and morph shapes: the character's mesh group (its shape records read and
//   tessellated once, then kept in the drawing context's mesh cache and remembered by
//   the character until the cache evicts it), drawn with the object's matrix, colour
//   transform and scale-9 mapping; a morph is replayed at the object's ratio. A shape
//   whose records cannot be read or tessellated is not drawn, and the frame goes on.
//   A shape whose colour transform leaves no alpha is not drawn.
// - Bitmap display objects: their bounds rectangle filled with their pixels at 20 twips
//   a pixel through the object's matrix (its translation snapped to whole pixels as the
//   software road snaps), sampled smoothly when the object asks, under its colour
//   transform; as a mask, the rectangle's coverage. Bitmap fills of shapes sample the
//   movie's fill bitmaps through their GL textures.
// - drawing-API content: the object's command list replayed once into a mesh group
//   (kept in the mesh cache, remembered by the list until the list changes), drawn
//   instead of the character as the software road draws it.
// - static text: each glyph's outline mesh (kept by its font character under the glyph
//   index) through the glyph's matrix with its record's colour, selected glyphs over
//   their highlight rectangles.
// - edit text: the field painted by the rasterizer into pixels of its own under the
//   object's colour transform (each of its box, border and glyphs tinted, as in the
//   software frame), drawn as a textured rectangle in its place (inside a mask, its
//   pixels at least half covered write the clip level); static text that
//   takes the device road (DefineText whose fonts all have device faces) the same way.
// - text lines: their raster glyphs' batch from an atlas of the glyph images, their
//   outline runs as meshes kept with the node's render cache (TextLineGpu.h).
// - video draws nothing yet.

#include <cstdint>

#include "base/geom/SRECT.h"

namespace render {
class GLDrawContext;
class SBitmapCore;
class TextureSource;
struct DrawState;
}  // namespace render

namespace coreplayer {

class SObject;
struct RenderContext;
struct Scale9Mapping;

// Draws `root` (handled as a child of the stage) with the stage's matrix and colour
// transform. `area` is the part of the frame being drawn, in the stage matrix's units
// (device pixels times `antialiasScale`); objects outside it are skipped.
void drawTreeWithGPU(render::GLDrawContext& gpu, SObject& root, const RenderContext& stage,
                     const Zunder::SRECT& area, int32_t antialiasScale);

// One object's own content; false when it has content that could not be drawn (a mesh
// that cannot be built).
bool drawObjectWithGPU(render::GLDrawContext& gpu, SObject& object, const render::DrawState& state,
                       const Scale9Mapping* scale9);

// The texture a mesh's bitmap fill samples `bitmap` through, marked as held by a mesh
// so a bitmap that goes empties the mesh cache before its texture is freed; null when
// no texture can be made. `translucent` receives the bitmap's transparency.
render::TextureSource* meshTextureOf(render::GLDrawContext& gpu, render::SBitmapCore& bitmap,
                                     bool* translucent);

}  // namespace coreplayer
