#include "avm1/core/AuxiliaryData.h"

#include "base/memory/SystemAlloc.h"

namespace avm1 {

AuxiliaryData::~AuxiliaryData() {
    Zunder::systemFree(registeredId);
}

}  // namespace avm1
