#pragma once
// The native half of a Program3D, over a `ProgramCore`: an upload hands both Vessik
// programs, read from their first byte whatever the arrays' positions, to the core,
// whose validation raises the first fault it finds.

#include "api/display3D/Resource3DObject.h"

namespace stage3d {
class Context3DCore;
class ProgramCore;
}  // namespace stage3d

namespace Quenvar {

class Program3DObject : public Resource3DObject {
public:
    using Resource3DObject::Resource3DObject;

    void init(stage3d::Context3DCore* context);
    stage3d::ProgramCore* resource() const;

    // ----- natives
    void upload(ScriptObject* vertexProgram, ScriptObject* fragmentProgram);
    void dispose() { disposeResource(); }
};

}  // namespace Quenvar
