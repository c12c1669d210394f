#pragma once
// The check of a generated block's slot places (its calls header's `slotPlaces`)
// against the layout the VM gives the loaded types.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"

namespace Quenvar {

// Each place against the slot the VM's layout of the loaded type holds at that index:
// its byte offset and its storage kind.
template <class Place, size_t N>
void expectSlotPlacesOf(PoolObject* pool, const Place (&places)[N], Toplevel* toplevel) {
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        using Side = decltype(place.side);  // each block's header has its own
        Traits* type = place.side == Side::kGlobal    ? pool->scriptTraits.get(place.owner)
                       : place.side == Side::kStatics ? pool->classTraits.get(place.owner)
                                                      : pool->classTraits.get(place.owner)->instanceTraits();
        type->resolve(toplevel);
        const TraitsBindings* bindings = type->getTraitsBindings();
        ASSERT_LT(place.index, bindings->slotCount());
        EXPECT_EQ(bindings->slot(place.index).offset(), place.offset);
        EXPECT_EQ(uint32_t(bindings->slot(place.index).kind()), uint32_t(place.kind));
    }
}

}  // namespace Quenvar
