#pragma once
// Colour spaces of the drawing layer. Only the device RGB space exists; a space is
// reference counted: created with one reference, retained by each bitmap context made
// over it, and freed when `CGColorSpaceRelease` drops the last one. Releasing null does
// nothing.

#include <cstdint>

namespace host {

struct CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// Colour spaces not yet released, in the whole process: what a test of an owner's
// release calls reads.
int64_t liveColorSpaceCount();

}  // namespace host
