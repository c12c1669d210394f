// The compiled bodies of the benchmark block, written as compiled code runs them: names
// and definitions come from the block's pool and its definition cache, calls go through
// a method environment's unboxed entry, sealed properties are read and written at their
// slots' places through the block's typed accessors, and dynamic ones go through the
// property helpers with the block's record of each name's site. Every method that runs
// while a benchmark is timed pushes its method frame, as compiled methods do.

#include <cstdint>

#include "BenchCodeCalls.h"
#include "BenchCodeCode.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/AotPropertySites.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::BenchCode::code {

namespace {

namespace point = bench_calls_Point::instance;

// int + int stored as an int: the sum wraps to 32 bits.
int32_t addInts(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

// The receiver or an object argument as the unboxed block carries it.
uint64_t objectWord(ScriptObject* object) {
    return reinterpret_cast<uint64_t>(object);
}

}  // namespace

Atom script0_init(ScriptObject* self, MethodEnv* env) {
    ScriptObject* objectClass = env->toplevel()->objectClass();
    Traits* scopeTypes[2] = {self->traits(), objectClass->traits()};
    Atom scopeValues[2] = {self->toAtom(), objectClass->toAtom()};
    const Atom pointClass =
        aotNewClass(env, bench_calls_Point::classIndex, objectClass->toAtom(), scopeTypes, 0, 2, scopeValues);
    self->setSlotAtom(script0::global::slot::bench_calls_Point, pointClass);
    return kUndefinedAtom;
}

Atom bench_calls_Point_cinit(ClassClosure*, MethodEnv*) {
    return kUndefinedAtom;
}
Atom bench_calls_Point_iinit(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

// The slots are read and written where the class keeps them, in their int form.
Atom bench_calls_Point_instance_step(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    const int32_t x = point::get_x(self);
    const int32_t y = point::get_y(self);
    point::set_x(self, addInts(x, y));
    point::set_y(self, addInts(y, 1));
    return kUndefinedAtom;
}

// fib(n - 1) + fib(n - 2), each call finding fib's global through the definition cache
// and calling its method environment.
int32_t script0_bench_calls_fib(ScriptObject*, int32_t n, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (n < 2) return n;
    ScriptObject* global =
        finddefCached(definitionCacheSlot(env->abcEnv(), multinames::bench_calls_fib), frame.frame());
    MethodEnv* fib = global->vtable()->methodEnv(script0::global::dispatch::bench_calls_fib);
    uint64_t args[2] = {objectWord(global), uint64_t(int64_t(n - 1))};
    const int32_t a = int32_t(fib->entry(fib, 1, args));
    args[1] = uint64_t(int64_t(n - 2));
    const int32_t b = int32_t(fib->entry(fib, 1, args));
    return addInts(a, b);
}

int32_t script0_bench_calls_sealedLoop(ScriptObject*, ScriptObject* p, int32_t count, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    if (!p) aotThrowNullReferenceError(env);
    point::set_x(p, 0);
    point::set_y(p, 1);
    for (int32_t i = 0; i < count; ++i) point::call_step(p);
    return point::get_x(p);
}

int32_t script0_bench_calls_dynamicLoop(ScriptObject*, Atom o, int32_t count, MethodEnv* env) {
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    AvmCore* core = env->core();
    PropertySite* x = aotPropertySite(env, multinames::x);
    PropertySite* y = aotPropertySite(env, multinames::y);
    aotSetProperty(frame, x, o, intToAtom(0));
    aotSetProperty(frame, y, o, intToAtom(1));
    for (int32_t i = 0; i < count; ++i) {
        aotSetProperty(frame, x, o, core->add(aotGetProperty(frame, x, o), aotGetProperty(frame, y, o)));
        aotSetProperty(frame, y, o, core->add(aotGetProperty(frame, y, o), intToAtom(1)));
    }
    return aotToInt(frame, aotGetProperty(frame, x, o));
}

}  // namespace abcblock::BenchCode::code
