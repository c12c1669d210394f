#pragma once
// The names the Stage3D natives accept for their string arguments and the codes the
// core takes for them, one table per enumeration, searched in table order. A null name
// is TypeError 2007 and an unknown one ArgumentError 2008, both naming the parameter.

#include <cstdint>

#include "player/script/PlayerToplevel.h"

namespace Quenvar::Context3DEnumerations {

using Table = coreplayer::PlayerToplevel::EnumName;

extern const Table kRenderModes[];
extern const Table kProfiles[];
extern const Table kFillModes[];
extern const Table kVertexStreamFormats[];
extern const Table kProgramTypes[];
extern const Table kBufferUsages[];
extern const Table kTriangleFaces[];
extern const Table kCompareModes[];
extern const Table kStencilActions[];
extern const Table kWrapModes[];
extern const Table kTextureFilters[];
extern const Table kMipFilters[];
extern const Table kBlendFactors[];
extern const Table kTextureFormats[];

// The code of `name` in `table`, raising as above through the player's toplevel.
int32_t decode(Toplevel* toplevel, const Table* table, const char* parameterName, String* name);

}  // namespace Quenvar::Context3DEnumerations
