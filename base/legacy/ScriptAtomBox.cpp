/*
 * Keeps a name and an unboxed value in two counted slots; each write passes the marking barrier,
 * and destruction stores undefined to drop their references.
 */
#include "base/legacy/ScriptAtomBox.h"

namespace avm1 {

ScriptAtomBox::ScriptAtomBox(ScriptAtom name, ScriptAtom value) {
    m_name.assignWithBarrier(name);
    m_value.assignWithBarrier(value.unboxed());
}

ScriptAtomBox::~ScriptAtomBox() {
    m_name.assignWithBarrier(ScriptAtom::undefined());
    m_value.assignWithBarrier(ScriptAtom::undefined());
}

void ScriptAtomBox::setValue(ScriptAtom value) {
    m_value.assignWithBarrier(value.unboxed());
}

}  // namespace avm1
