/*
 * Keeps a script value in a slot that owns one reference to its target when the value's tag is a
 * counted one. Setters either clear the slot and write into it, or build the value in a plain
 * `ScriptAtom` and pass it to a store that retains the new target before releasing the old. The
 * barrier variants also notify the collector while it is marking, and `trace` reports the slot's
 * pointer to it.
 */
#include "base/legacy/RCScriptAtom.h"

#include "base/memory/GC.h"
#include "base/memory/RCObject.h"

namespace avm1 {

Zunder::RCObject* RCScriptAtom::countedTarget(ScriptAtom value) {
    if (!isCountedTag(value.tag())) return nullptr;
    return static_cast<Zunder::RCObject*>(value.pointer());
}

void RCScriptAtom::retain(ScriptAtom value) {
    if (Zunder::RCObject* target = countedTarget(value)) target->incrementRef();
}

// A holder destroyed in the sweep may release a target destroyed before it;
// releaseCountedReference leaves such a target alone.
void RCScriptAtom::release(ScriptAtom value) {
    if (Zunder::RCObject* target = countedTarget(value)) Zunder::releaseCountedReference(target);
}

// Does nothing for a null collector or outside marking. The barrier is given the slot's own
// address, from which the collector finds the containing object.
void RCScriptAtom::markingBarrier(Zunder::GC* gc) {
    if (gc && gc->isMarking()) gc->writeBarrierOnContaining(this);
}

RCScriptAtom::~RCScriptAtom() {
    // Drops the slot's reference through the ordinary store; a slot that is already undefined
    // returns early there and releases nothing.
    assignWithBarrier(ScriptAtom::undefined());
    m_atom.word = 0;
}

void RCScriptAtom::clear() {
    // The release must come first, since overwriting the atom loses the only record of which
    // target was counted.
    release(m_atom);
    m_atom.setUndefined();
}

void RCScriptAtom::assign(const RCScriptAtom& source) {
    if (&source == this) return;
    assign(source.m_atom);
}

void RCScriptAtom::assign(ScriptAtom source) {
    // Retained before the release, so a value that held the last reference survives.
    retain(source);
    release(m_atom);
    m_atom = source;
}

void RCScriptAtom::setNumber(Zunder::GC* gc, double value) {
    clear();
    m_atom.setNumber(gc, value);
}

void RCScriptAtom::setInt(Zunder::GC* gc, int32_t value) {
    clear();
    m_atom.setInt(gc, value);
}

void RCScriptAtom::setBoolean(int flag) {
    clear();
    m_atom.setBoolean(flag);
}

void RCScriptAtom::setNull() {
    clear();
    m_atom.setNull();
}

void RCScriptAtom::setStringRep(Zunder::StringRep16* rep) {
    clear();
    m_atom.setStringRep(rep);
}

void RCScriptAtom::setCString(const Zunder::String16Context& context, const char* text, int swfVersion) {
    clear();
    m_atom.setCString(context, text, swfVersion);
}

void RCScriptAtom::setCStringWithBarrier(const Zunder::String16Context& context, const char* text,
                                         int swfVersion) {
    setCString(context, text, swfVersion);
    if (isPointerTag(m_atom.tag())) markingBarrier(Zunder::GC::gcOf(m_atom.pointer()));
}

void RCScriptAtom::setBoxName(Zunder::GC* gc, ScriptAtom name) {
    // The change is made on an uncounted copy, so the slot still names its old target when the
    // store releases it.
    ScriptAtom boxed = m_atom;
    boxed.setBoxName(gc, name);
    storeWithBarrier(gc, this, this, boxed);
}

void RCScriptAtom::setObject(ScriptValueHost& host, ScriptObject* object) {
    ScriptAtom value;
    value.setObject(host, object);
    assign(value);
}

void RCScriptAtom::setNewObject(ScriptValueHost& host) {
    ScriptAtom value;
    value.setNewObject(host);
    assign(value);
}

void RCScriptAtom::setObjectWithBarrier(ScriptValueHost& host, ScriptObject* object) {
    setObject(host, object);
    // The collector is looked up from the object itself, so a null object has none to notify.
    if (object) markingBarrier(Zunder::GC::gcOf(object));
}

void RCScriptAtom::setNumberWithBarrier(Zunder::GC* gc, double value) {
    setNumber(gc, value);
    markingBarrier(gc);
}

void RCScriptAtom::setIntWithBarrier(Zunder::GC* gc, int32_t value) {
    setInt(gc, value);
    markingBarrier(gc);
}

void RCScriptAtom::setStringRepWithBarrier(Zunder::StringRep16* rep) {
    setStringRep(rep);
    markingBarrier(Zunder::GC::gcOf(rep));
}

void RCScriptAtom::storeWithBarrier(Zunder::GC* gc, const void* container, RCScriptAtom* slot,
                                    ScriptAtom value) {
    // If the slot holds the sole reference to the target being stored again, its count goes 1, 2,
    // 1; releasing first would take it to zero.
    if (value.pointer()) retain(value);
    release(slot->m_atom);
    if (gc->isMarking()) gc->writeBarrierOnContaining(container);
    slot->m_atom = value;
}

// The collector comes from the new target's page: only a pointer value can need the
// marking barrier, and a slot holding no pointer may sit outside any collector.
void RCScriptAtom::assignWithBarrier(ScriptAtom value) {
    // An identical value leaves both the count and the collector untouched.
    if (m_atom.sameAs(value)) return;
    retain(value);
    release(m_atom);
    m_atom = value;
    if (isPointerTag(value.tag()) && value.pointer()) markingBarrier(Zunder::GC::gcOf(value.pointer()));
}

void RCScriptAtom::trace(Zunder::GC* gc) const {
    // The test is for a pointer tag, not a counted one, because marking follows pointers whether
    // or not the slot counts them.
    if (isPointerTag(m_atom.tag())) gc->traceObjectPointer(m_atom.pointer());
}

}  // namespace avm1
