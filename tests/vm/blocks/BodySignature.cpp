// A compiled body of the Glue block checked against the generated declaration: with
// SIGNATURE_DRIFTS its parameter type differs from the declared one, so it is a new
// function, which a body file compiled with -Werror=missing-declarations refuses at
// its line instead of leaving the declared one to fail at link time.

#include "GlueCode.h"

namespace abcblock::Glue::code {

#ifdef SIGNATURE_DRIFTS
double test_glue_Glue_instance_scaled(GlueObject*, int32_t by, MethodEnv*) {
    return by;
}
#else
double test_glue_Glue_instance_scaled(GlueObject*, double by, MethodEnv*) {
    return by;
}
#endif

}  // namespace abcblock::Glue::code
