// The core's choice of the namespace that definitions named by a namespace set go under.

#include <algorithm>

#include "core/AvmCore.h"
#include "core/Namespace.h"
#include "core/NamespaceSet.h"

namespace Quenvar {

Namespace* AvmCore::getDefinitionNamespace(const NamespaceSet* set) {
    if (!set || set->count() == 0 || !set->nsAt(0)) return nullptr;
    int32_t apiVersion = kLatestApiVersion;
    for (uint32_t i = 0, n = set->count(); i < n; ++i) {
        const Namespace* member = set->nsAt(i);
        if (!member) continue;
        const int32_t row = std::clamp(member->getApiVersion(), 0, kLatestApiVersion);
        apiVersion = std::min(apiVersion, int32_t(apiVersionTable[row][apiVersionSeries & 1]));
    }
    return getVersionedNamespace(set->nsAt(0), apiVersion);
}

}  // namespace Quenvar
