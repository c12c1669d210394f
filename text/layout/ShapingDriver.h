#pragma once
// The shaping stage of a text block. `shapeGlyphBuffer` cuts a buffer into runs of one
// script and one bidi level, lets the run's script shaper (`ScriptShapers.h`) prepare
// the characters, maps them to glyphs in the element's face (an `SfntFont`) or a
// fallback face, and positions each run of uniform font and format: OpenType GSUB and
// GPOS features chosen by the elements' formats through the font library's lookup
// engine, the legacy kerning table where GPOS has no kerning, and the conversion of every
// positioning value from font units to layout units.
//
// Until the conversion, the advances and placements of the records hold font units.

#include <cstdint>

#include "text/layout/GlyphBuffer.h"

namespace coreplayer {

struct SfntFont;

// Accepts the match of a lookup at `indexes` (ascending buffer indexes) when the named
// field carries `required`.
using FeaturePredicate = bool (*)(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count,
                                  uint8_t required);

constexpr uint8_t kFeatureAlwaysPresent = 0xFF;

// One feature handed to the lookup engine: its tag, the predicate restricting it (null
// for none) with the value it requires, and the property (group and bit of
// `FeatureProperties`, or `kFeatureAlwaysPresent`) whose absence from the run drops it.
struct FeatureEntry {
    uint32_t tag = 0;
    FeaturePredicate predicate = nullptr;
    uint8_t required = 0;
    uint8_t propertyGroup = kFeatureAlwaysPresent;
    uint8_t propertyBit = 0;
};

// The faces to try, in order, for a cluster that the element's face cannot map. `face`
// answers the n-th candidate for the cluster's script, first character, locale and
// format, or null after the last.
struct FallbackFaces {
    void* context = nullptr;
    const SfntFont* (*face)(void* context, uint32_t script, uint32_t firstCharacter, const void* locale,
                            uint32_t formatBits, int32_t n) = nullptr;
};

// The OpenType script tag of a script code (`DFLT` for codes without one).
uint32_t scriptTagFor(uint32_t scriptCode);

// The position flag word of scaled (non-linear) metrics: glyph advances along
// horizontal runs are the face's at whole pixel sizes.
constexpr uint32_t kShapeScaledMetricsFlag = 0x24000;

// Shapes [start, end) and returns the new end; stops at the first buffer error.
int32_t shapeGlyphBuffer(GlyphBuffer* buffer, int32_t start, int32_t end, const FallbackFaces* fallback,
                         uint32_t positionFlag);

// Gives every text element of automatic rotation (4) `upright` for characters of
// upright vertical orientation and `other` for the rest; groups recurse with both 0.
void autoRotate(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t upright, uint32_t other);

// Applies the common features and the shaper's own to a mapped run of one face and
// format; returns the new end. The language system is the script's default one.
int32_t applyOpenTypeFeatures(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t positionFlag,
                              uint32_t scriptTag, const FeatureEntry* gsub, int32_t gsubCount,
                              const FeatureEntry* gpos, int32_t gposCount);

// Applies the features one lookup-engine call on `table` (restricted by their
// predicates) without the common ones; returns the new end.
int32_t applyFeatureList(GlyphBuffer* buffer, int32_t start, int32_t end, uint32_t table, uint32_t scriptTag,
                         const FeatureEntry* entries, int32_t count);

// A value in a face's font units as layout units at `fontSize` (layout units per em);
// `unitsPerEm` is not 0, and a value of 0 stays 0.
int32_t toLayoutUnits(int32_t value, int32_t fontSize, int32_t unitsPerEm);

// The six baselines (ideographic top, ideographic centre, ideographic bottom, roman,
// ascent, descent) of `face` in layout units at `size`, upwards from baseline `index`.
void baselineOffsets(const SfntFont* face, bool vertical, int32_t size, uint32_t index, int32_t out[6]);

// Predicates of the common features, shared with the script shapers.
bool everyShapingClass(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count, uint8_t required);
bool everyLigatureLevel(const GlyphBuffer* buffer, const int32_t* indexes, int32_t count, uint8_t required);

}  // namespace coreplayer
