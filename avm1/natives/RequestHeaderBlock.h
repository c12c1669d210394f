#pragma once
// What legacy loads send as their headers, and the names of blend modes and bits of
// pixel formats the display natives share.
//
// The header block is the content type followed by one "\r\nName: value" line per
// accepted header, the last accepted header first. Names and values hold printable
// ASCII only (a name neither a space nor ':'), so no header can carry another line.

#include <cstdint>
#include <functional>
#include <string>

#include "base/legacy/ScriptAtom.h"

namespace Quenvar {
class Toplevel;
}

namespace avm1 {

class ScriptRuntime;

// True when a header of that name (underscores already made '-') may not be sent.
using HeaderNameChecker = std::function<bool(const std::string& name)>;

// The block from the elements 0, 1, 2, 3 ... (name, value, name, value ...) of
// `headers` and the content type (null or empty: the form type). Without a checker the
// player's own header names and "Sec-" names are refused. With `context` a refused or
// invalid header or content type raises error 2096 naming it; without one it is left
// out. `contentTypeGiven` (may be null) tells whether a content type was taken from
// the argument or a "Content-Type" header.
std::string buildRequestHeaderBlock(const char* contentType, ScriptAtom headers, Quenvar::Toplevel* context,
                                    const HeaderNameChecker* checker, bool* contentTypeGiven);

// The mode of a value as a blend-mode property takes it: null and undefined 1, a
// number truncated to 1..15, a string equal to one of the names of modes 0..14. False
// for anything else, `mode` untouched.
bool parseBlendMode(ScriptRuntime& player, ScriptAtom value, int32_t& mode);

// 16 for format 0, 32 for formats 1 and 2, 0 for others.
int32_t bitsPerPixelOfFormat(int32_t format);

}  // namespace avm1
