// The core's choice of the namespace that definitions named by a namespace set go under.

#include <algorithm>

#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"

namespace Quenvar {

Namespace* AvmCore::getDefinitionNamespace(const NamespaceSet* set) {
    if (!set || set->count() == 0 || !set->nsAt(0)) return nullptr;
    // Members already carry ranks of this core's series, so the lowest is taken as it is.
    ApiVersionRank lowest = kLatestApiVersion;
    for (uint32_t i = 0, n = set->count(); i < n; ++i) {
        const Namespace* member = set->nsAt(i);
        if (member) lowest = std::min(lowest, member->getApiVersionRank());
    }
    return getVersionedNamespace(set->nsAt(0), lowest);
}

}  // namespace Quenvar
