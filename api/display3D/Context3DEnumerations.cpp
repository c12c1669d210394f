/*
 * Turns the names that scripts pass to the Stage3D natives into the numbers handed to the core.
 * Every table is a plain array closed by a {nullptr, 0} entry, so a new name has to go above that
 * entry. Callers choose the table and pass it to decode, which leaves the search and the errors to
 * the player's toplevel. The tables are constant, so calls share no state.
 */
#include "api/display3D/Context3DEnumerations.h"

namespace Quenvar::Context3DEnumerations {

// The codes are not the row numbers: "directx10" is 6 although it comes before "opengles2", which
// is 4, and "empty" is 23.
const Table kRenderModes[] = {{"auto", 0},      {"software", 1},  {"opengl", 2}, {"directx9", 3},
                              {"directx10", 6}, {"opengles2", 4}, {"empty", 23}, {nullptr, 0}};
// "baselineConstrained" has the lowest code, 0, although it stands second. Context3DObject
// compares profiles by size, so the numeric order matters and the row order does not.
const Table kProfiles[] = {
    {"baseline", 1}, {"baselineConstrained", 0}, {"baselineExtended", 2}, {"standardConstrained", 3},
    {"standard", 4}, {"standardExtended", 5},    {"enhanced", 6},         {nullptr, 0}};
const Table kFillModes[] = {{"solid", 1}, {"wireframe", 2}, {nullptr, 0}};
// "rgba" and "bytes4" are two names for one code, 65, so the core cannot tell which one the script
// used.
const Table kVertexStreamFormats[] = {{"float1", 16}, {"float2", 32}, {"float3", 48}, {"float4", 64},
                                      {"rgba", 65},   {"bytes4", 65}, {nullptr, 0}};
const Table kProgramTypes[] = {{"vertex", 0}, {"fragment", 1}, {nullptr, 0}};
const Table kBufferUsages[] = {{"staticDraw", 0}, {"dynamicDraw", 1}, {nullptr, 0}};
const Table kTriangleFaces[] = {{"none", 0}, {"front", 1}, {"back", 2}, {"frontAndBack", 3}, {nullptr, 0}};
const Table kCompareModes[] = {{"always", 0},    {"never", 1},    {"less", 2},
                               {"lessEqual", 3}, {"equal", 4},    {"greaterEqual", 5},
                               {"greater", 6},   {"notEqual", 7}, {nullptr, 0}};
const Table kStencilActions[] = {
    {"keep", 0},   {"zero", 1},          {"incrementSaturate", 2}, {"decrementSaturate", 3},
    {"invert", 4}, {"incrementWrap", 5}, {"decrementWrap", 6},     {"set", 7},
    {nullptr, 0}};
// "repeat" is 1 and "clamp" is 0, the reverse of their row order.
const Table kWrapModes[] = {
    {"repeat", 1}, {"clamp", 0}, {"clamp_u_repeat_v", 2}, {"repeat_u_clamp_v", 3}, {nullptr, 0}};
const Table kTextureFilters[] = {{"nearest", 0},       {"linear", 1},        {"anisotropic2x", 2},
                                 {"anisotropic4x", 3}, {"anisotropic8x", 4}, {"anisotropic16x", 5},
                                 {nullptr, 0}};
const Table kMipFilters[] = {{"mipnone", 0}, {"mipnearest", 1}, {"miplinear", 2}, {nullptr, 0}};
const Table kBlendFactors[] = {{"zero", 0},
                               {"one", 1},
                               {"sourceColor", 2},
                               {"sourceAlpha", 3},
                               {"oneMinusSourceAlpha", 4},
                               {"oneMinusSourceColor", 5},
                               {"destinationColor", 6},
                               {"destinationAlpha", 7},
                               {"oneMinusDestinationAlpha", 8},
                               {"oneMinusDestinationColor", 9},
                               {nullptr, 0}};

// Codes start at 1, so 0 is not the code of a named format.
const Table kTextureFormats[] = {{"bgra", 1},
                                 {"rgbaHalfFloat", 2},
                                 {"rgFloat", 3},
                                 {"rgbaFloat", 4},
                                 {"rFloat", 5},
                                 {"compressed", 6},
                                 {"rgHalfFloat", 7},
                                 {"compressedAlpha", 8},
                                 {"bgrPacked565", 9},
                                 {"bgraPacked4444", 10},
                                 {"bgraSRGB", 11},
                                 {"compressedSRGB", 12},
                                 {"compressedAlphaSRGB", 13},
                                 {"compressedYCoCgAlpha", 14},
                                 {"compressedYCoCgAlphaSRGB", 15},
                                 {nullptr, 0}};

// The cast is unchecked, so the toplevel must be a PlayerToplevel.
int32_t decode(Toplevel* toplevel, const Table* table, const char* parameterName, String* name) {
    return static_cast<coreplayer::PlayerToplevel*>(toplevel)->enumStringToValue(table, parameterName, name);
}

}  // namespace Quenvar::Context3DEnumerations
