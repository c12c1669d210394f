#pragma once
// A legacy script value stored inside a collected object. The slot holds one counted
// reference on its target while that is an object (tag 6) or a box (tag 7); strings,
// names, doubles and clip handles stay alive by tracing alone, which the container
// does by calling `trace`. Every counted target is an RCObject at the address the
// word points to.
//
// Stores into a container that marking may already have scanned go through a barrier
// (`storeWithBarrier`, `assignWithBarrier`, the `...WithBarrier` setters): the
// container is greyed again while the collector marks, so the new target is traced.

#include "base/legacy/ScriptAtom.h"

namespace Zunder {
class RCObject;
}

namespace avm1 {

class RCScriptAtom {
public:
    RCScriptAtom() = default;
    ~RCScriptAtom();
    RCScriptAtom(const RCScriptAtom&) = delete;
    RCScriptAtom& operator=(const RCScriptAtom&) = delete;

    ScriptAtom get() const { return m_atom; }
    operator ScriptAtom() const { return m_atom; }

    // Drops the reference on an object or box and leaves undefined.
    void clear();
    void assign(const RCScriptAtom& source);
    void assign(ScriptAtom source);

    void setNumber(Zunder::GC* gc, double value);
    void setInt(Zunder::GC* gc, int32_t value);
    void setBoolean(int flag);
    void setNull();
    void setStringRep(Zunder::StringRep16* rep);
    // Below SWF 6 a null text leaves the slot undefined.
    void setCString(const Zunder::String16Context& context, const char* text, int swfVersion);
    void setBoxName(Zunder::GC* gc, ScriptAtom name);
    // As ScriptAtom::setObject; the slot counts what it ends up holding (an object, not
    // a clip handle).
    void setObject(ScriptValueHost& host, ScriptObject* object);
    void setNewObject(ScriptValueHost& host);

    void setNumberWithBarrier(Zunder::GC* gc, double value);
    void setIntWithBarrier(Zunder::GC* gc, int32_t value);
    // The collector is the string's own.
    void setStringRepWithBarrier(Zunder::StringRep16* rep);
    void setCStringWithBarrier(const Zunder::String16Context& context, const char* text, int swfVersion);
    // The collector is the object's own; a null object needs no barrier.
    void setObjectWithBarrier(ScriptValueHost& host, ScriptObject* object);

    // As `assign`, for a slot inside a collected object; nothing happens when the old
    // and new values are the same after unboxing.
    void assignWithBarrier(ScriptAtom value);
    static void storeWithBarrier(Zunder::GC* gc, const void* container, RCScriptAtom* slot, ScriptAtom value);

    void trace(Zunder::GC* gc) const;

private:
    static void retain(ScriptAtom value);
    static void release(ScriptAtom value);
    static Zunder::RCObject* countedTarget(ScriptAtom value);
    void markingBarrier(Zunder::GC* gc);

    ScriptAtom m_atom{kUndefinedWord};
};

}  // namespace avm1
