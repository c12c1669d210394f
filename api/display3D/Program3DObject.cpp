/*
 * Creates a program core and uploads a vertex and a fragment program to it from two byte arrays.
 * An upload passes its checks in a fixed order (disposed, context, null arguments, empty arrays,
 * byte order) and sends its metric. It then flushes the resource, renews its id and gives the core
 * both arrays.
 */
#include "api/display3D/Program3DObject.h"

#include "api/media/SoundAccess.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/shaders/ShaderErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void Program3DObject::init(stage3d::Context3DCore* context) {
    adoptResource(context->createProgram(), Stage3DCallSpan::Call::ProgramDispose);
}

stage3d::ProgramCore* Program3DObject::resource() const {
    return static_cast<stage3d::ProgramCore*>(m_resource);
}

// The context is checked before the arguments; both arrays stay in use (not shareable)
// until the core has read them.
void Program3DObject::upload(ScriptObject* vertexProgram, ScriptObject* fragmentProgram) {
    // A disposed object has no resource, and requireContext reads through it, so this test must
    // come first.
    if (isDisposed()) return;
    requireContext();
    if (!vertexProgram) toplevel()->throwNullArgumentError("source_vertex");
    if (!fragmentProgram) toplevel()->throwNullArgumentError("source_fragment");
    ByteArray& vertexBytes = static_cast<ByteArrayObject*>(vertexProgram)->byteArray();
    ByteArray& fragmentBytes = static_cast<ByteArrayObject*>(fragmentProgram)->byteArray();
    ByteArrayUseGuard vertexGuard(toplevel(), vertexBytes);
    ByteArrayUseGuard fragmentGuard(toplevel(), fragmentBytes);
    // One empty array is enough for this error. It comes before the byte order test, so an empty
    // big-endian array is reported as too short.
    if (vertexBytes.length() == 0 || fragmentBytes.length() == 0)
        toplevel()->throwArgumentError(int(stage3d::ShaderErrorId::ProgramTooShort), core()->emptyString);
    if (fragmentBytes.endian != DataIOBase::kLittleEndian || vertexBytes.endian != DataIOBase::kLittleEndian)
        toplevel()->throwArgumentError(stage3d::Stage3DErrorId::ProgramNotLittleEndian);
    // Sent before the core validates the programs, so an upload the core rejects is still
    // recorded.
    Stage3DCallSpan::ofObject(this).sendMetric(
        Stage3DCallSpan::Call::ProgramUpload,
        {this, Stage3DCallSpan::Bytes{vertexBytes.readableArray(), vertexBytes.length()},
         Stage3DCallSpan::Bytes{fragmentBytes.readableArray(), fragmentBytes.length()}});
    prepareUpload();
    resource()->uploadAndBind(vertexBytes.readableArray(), vertexBytes.length(),
                              fragmentBytes.readableArray(), fragmentBytes.length(), toplevel());
}

}  // namespace Quenvar
