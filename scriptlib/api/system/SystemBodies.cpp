// System's compiled members: the uint view of the heap figure.

#include "ApiCallsPackage.vantor.system.h"
#include "api/system/SystemClass.h"
#include "vm/methods/MethodEnv.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

uint32_t vantor_system_System_statics_get_totalMemory(SystemClass* self, MethodEnv* /*env*/) {
    return uint32_t(uint64_t(vantor_system_System::statics::call_get_totalMemoryNumber(self)));
}

}  // namespace abcblock::Api::code
