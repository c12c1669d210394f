// The bodies of the geometry subclasses' overrides.

#include "ApiCallsPackage.vantor.geom.h"
#include "ListenersCode.h"
#include "api/geom/MatrixObject.h"
#include "api/geom/PointObject.h"
#include "api/geom/RectangleObject.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Listeners::code {

using namespace ::Quenvar;

double test_geom_LongPoint_instance_get_length(PointObject* /*self*/, MethodEnv* /*env*/) {
    return 10;
}

bool test_geom_EmptyRectangle_instance_isEmpty(RectangleObject* /*self*/, MethodEnv* /*env*/) {
    return true;
}

double test_geom_EmptyRectangle_instance_get_right(RectangleObject* /*self*/, MethodEnv* /*env*/) {
    return 100;
}

Atom test_geom_SevenMatrix_instance_identity(MatrixObject* self, MethodEnv* /*env*/) {
    abcblock::Api::vantor_geom_Matrix::instance::set_a(self, 7);
    return kUndefinedAtom;
}

}  // namespace abcblock::Listeners::code
