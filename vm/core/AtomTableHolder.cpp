/*
 * Forwards construction, destruction and tracing to the embedded table, whose array is handed to
 * the collector in one call whatever the cursor.
 */
#include "vm/core/AtomTableHolder.h"

namespace Quenvar {

static_assert(sizeof(AtomTableHolder) == 24, "a virtual table pointer and the embedded table");

AtomTableHolder::AtomTableHolder(Zunder::GC* gc, uint32_t capacity) {
    m_table.initialize(gc, capacity);
}

AtomTableHolder::~AtomTableHolder() {
    m_table.destroy();
}

bool AtomTableHolder::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_table.gcTrace(gc);
    return false;
}

}  // namespace Quenvar
