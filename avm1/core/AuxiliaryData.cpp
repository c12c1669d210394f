#include "AuxiliaryData.h"

#include "memory/SystemAlloc.h"

namespace avm1 {

AuxiliaryData::~AuxiliaryData() { Zunder::systemFree(registeredId); }

}  // namespace avm1
