#pragma once
// Fonts of the drawing layer, reached by name. The stand-in keeps a fixed directory of
// the device's font names (PostScript names, and the full names of a few families)
// over the Debian font files installed by scripts/install-deps.sh; a name whose file is
// missing, or that the directory does not list, gives no font. Applications may add
// fonts of their own under a name (`CGFontRegisterFile`); such a name hides a built-in
// one until it is removed again.
//
// A font answers its table directory and copies of its tables. Files are read once per
// process and shared by every font made over them; every table read is checked against
// the file's bytes. All calls are safe from any thread.

#include <cstdint>

#include "host/corefoundation/CFObjects.h"

namespace host {

struct CGFontObject;
using CGFontRef = CGFontObject*;

// The font named `name`, or null.
CGFontRef CGFontCreateWithFontName(CFStringRef name);
// Whether `CGFontCreateWithFontName` finds a file for the name, without reading it.
bool CGFontHasFontName(CFStringRef name);
CGFontRef CGFontRetain(CGFontRef font);
void CGFontRelease(CGFontRef font);  // accepts null

// The sfnt tags of the font's table directory in directory order, each stored as a
// pointer-sized integer value; null for null.
CFArrayRef CGFontCopyTableTags(CGFontRef font);
// A copy of table `tag`, or null when the font has no such table (or it lies outside
// the file).
CFDataRef CGFontCopyTableForTag(CGFontRef font, uint32_t tag);

// Adds (or replaces) the font named `name` (UTF-8): face `faceIndex` of the sfnt file
// or collection at `path`. False for a null or empty name or path.
bool CGFontRegisterFile(const char* name, const char* path, uint32_t faceIndex);
// Removes a name added by `CGFontRegisterFile`; built-in names stay.
void CGFontUnregisterFile(const char* name);

}  // namespace host
