#pragma once
// The naming table (name) of an sfnt face, read as a span of its bytes: the header and
// record array must fit in the span, and every string is checked against its end before
// it is handed out. Strings are UTF-16 (big-endian, platforms 0 and 3) or single-byte Mac
// OS Roman (platform 1); `nameDecode` converts both into UTF-16 units.

#include <cstdint>

#include "text/layout/fonts/SfntFont.h"

namespace coreplayer {

struct NameSpan {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// The string bytes of the first record with all four ids, or null; a string passing the
// end of the span stores the bare value 7.
const uint8_t* nameFindRecord(NameSpan span, FontStatus* status, uint32_t platform, uint32_t encoding,
                              uint32_t language, uint32_t nameId, uint32_t* length);

// Calls `visit` for every record with `nameId` (0xFFFF: all); 0 when `visit` stopped
// the walk by returning 0, else 1.
using NameVisitor = int (*)(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
                            const uint8_t* string, uint32_t length, void* context);
int nameForEach(FontStatus* status, NameSpan span, uint32_t nameId, NameVisitor visit, void* context);

// The number of UTF-16 units of the string; they are written only when they fit.
uint32_t nameDecode(FontStatus* status, const uint8_t* string, uint32_t length, bool singleByte,
                    uint16_t* out, uint32_t capacity);

// Delivers the face's family names (name ID 1) as UTF-16 with the bold and italic bits
// of macStyle: first the Windows English record, then the other Windows records, and
// the Macintosh Roman one only when nothing else was found. The callback returns 1 to
// go on and 0 to stop; 0 when it stopped, else 1.
using FamilyNameVisitor = int (*)(const uint16_t* text, uint32_t length, bool bold, bool italic,
                                  uint32_t capacity, void* context);
int enumerateFamilyNames(FontStatus* status, SfntFont* font, FamilyNameVisitor visit, void* context);

// Whether the Macintosh version string (name ID 5 of record (1, 0, 0)) marks the face as
// made by the font maker's tool, computed once and cached in the font: either an
// "OTF …;PS …;Core 1.0.2x" or "…3x" version string, or "Core" followed after its next
// ";" by the tool library's name (`kFontToolLibraryName`, a setting of the check; while
// it is empty that form matches nothing).
bool isBuiltByFontTool(SfntFont* font);
// The check on one version string (NUL-terminated).
bool versionStringIsFromFontTool(const char* text);

}  // namespace coreplayer
