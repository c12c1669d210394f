// Compiled script code, and the same programs as bytecode run by the VM's interpreter,
// against the same algorithms run by the Lua 5.4 interpreter embedded in this process:
// a recursive fib(27), whose every call goes through the VM's call path; a loop stepping
// a sealed Point through its method, which reads and writes its two int slots; and the
// same arithmetic on the dynamic properties of a plain Object. Each side's results are
// checked against Lua's before the benchmarks run.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchBytecodeCode.h"
#include "BenchCodeCode.h"
#include "bench/BuiltinWorldBenchSupport.h"
#include "bench/CoreBenchSupport.h"
#include "bench/RatioReporter.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

static_assert(LUA_VERSION_NUM == 504, "the peer is Lua 5.4");

namespace {

using Quenvar::Atom;
using Quenvar::MethodEnv;
using Quenvar::ScriptObject;
namespace compiled = abcblock::BenchCode::script0::global;
namespace interpreted = abcblock::BenchBytecode::script0::global;

constexpr int32_t kFibArgument = 27;
constexpr int32_t kLoopCount = 10'000;

// Where one block keeps the programs: its record, the global slot of its Point class
// and the dispatch indices of its functions on the global.
struct OurPrograms {
    const Quenvar::CompiledBlockRecord* record;
    uint32_t pointSlot;
    uint32_t pointX;
    uint32_t fib;
    uint32_t sealedLoop;
    uint32_t dynamicLoop;
};

const OurPrograms kCompiled = {&abcblock::BenchCode::record,
                               compiled::slot::bench_calls_Point,
                               abcblock::BenchCode::bench_calls_Point::instance::slot::x,
                               compiled::dispatch::bench_calls_fib,
                               compiled::dispatch::bench_calls_sealedLoop,
                               compiled::dispatch::bench_calls_dynamicLoop};
const OurPrograms kInterpreted = {&abcblock::BenchBytecode::record,
                                  interpreted::slot::bench_interp_Point,
                                  abcblock::BenchBytecode::bench_interp_Point::instance::slot::x,
                                  interpreted::dispatch::bench_interp_fib,
                                  interpreted::dispatch::bench_interp_sealedLoop,
                                  interpreted::dispatch::bench_interp_dynamicLoop};

// A block's functions, called the way compiled code calls them: the method environment
// at the function's dispatch index on the global, through its unboxed entry.
class OurScript {
public:
    OurScript(bench::BuiltinWorld& world, const OurPrograms& programs, int firstKept) : m_programs(programs) {
        m_global = world.load(*programs.record);
        world.keep(firstKept, m_global);
        world.orStop("making the objects", [&] {
            Atom pointArgs[1] = {m_global->getSlotAtom(programs.pointSlot)};
            m_point = Quenvar::atomObject(Quenvar::atomObject(pointArgs[0])->construct(0, pointArgs));
            ScriptObject* objectClass = world.toplevel->objectClass();
            Atom objectArgs[1] = {objectClass->toAtom()};
            m_object = Quenvar::atomObject(objectClass->construct(0, objectArgs));
        });
        world.keep(firstKept + 1, m_point);
        world.keep(firstKept + 2, m_object);
    }

    int32_t fib(int32_t n) {
        const uint64_t args[2] = {word(m_global), uint64_t(int64_t(n))};
        return call(m_programs.fib, 1, args);
    }
    int32_t sealedLoop(int32_t count) {
        const uint64_t args[3] = {word(m_global), word(m_point), uint64_t(int64_t(count))};
        return call(m_programs.sealedLoop, 2, args);
    }
    // The Point's x as the VM's own slot read sees it.
    int32_t pointX() { return int32_t(Quenvar::atomInteger(m_point->getSlotAtom(m_programs.pointX))); }
    int32_t dynamicLoop(int32_t count) {
        const uint64_t args[3] = {word(m_global), m_object->toAtom(), uint64_t(int64_t(count))};
        return call(m_programs.dynamicLoop, 2, args);
    }

private:
    static uint64_t word(ScriptObject* object) { return reinterpret_cast<uint64_t>(object); }

    int32_t call(uint32_t dispatchIndex, int32_t argc, const uint64_t* args) {
        MethodEnv* env = m_global->vtable()->methodEnv(dispatchIndex);
        return int32_t(env->entry(env, argc, args));
    }

    OurPrograms m_programs;
    ScriptObject* m_global = nullptr;
    ScriptObject* m_point = nullptr;
    ScriptObject* m_object = nullptr;
};

// The same algorithms in Lua: fib and the loops are globals, the Point a table whose
// metatable holds its method.
constexpr const char* kLuaSource = R"(
function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end

local Point = {}
Point.__index = Point
function Point:step()
    self.x = self.x + self.y
    self.y = self.y + 1
end

function sealedLoop(p, count)
    p.x = 0
    p.y = 1
    for i = 1, count do p:step() end
    return p.x
end

function dynamicLoop(o, count)
    o.x = 0
    o.y = 1
    for i = 1, count do
        o.x = o.x + o.y
        o.y = o.y + 1
    end
    return o.x
end

point = setmetatable({x = 0, y = 0}, Point)
object = {}
)";

class LuaScript {
public:
    LuaScript() : m_state(luaL_newstate()) {
        luaL_openlibs(m_state);
        if (luaL_dostring(m_state, kLuaSource) != LUA_OK) stop();
    }
    ~LuaScript() { lua_close(m_state); }
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    int32_t fib(int32_t n) { return call("fib", nullptr, n); }
    int32_t sealedLoop(int32_t count) { return call("sealedLoop", "point", count); }
    int32_t dynamicLoop(int32_t count) { return call("dynamicLoop", "object", count); }

private:
    // `function`(`object`, `argument`), or `function`(`argument`) without an object.
    int32_t call(const char* function, const char* object, int32_t argument) {
        lua_getglobal(m_state, function);
        if (object) lua_getglobal(m_state, object);
        lua_pushinteger(m_state, argument);
        if (lua_pcall(m_state, object ? 2 : 1, 1, 0) != LUA_OK) stop();
        const auto result = int32_t(lua_tointeger(m_state, -1));
        lua_pop(m_state, 1);
        return result;
    }
    [[noreturn]] void stop() {
        std::fprintf(stderr, "Lua: %s\n", lua_tostring(m_state, -1));
        std::exit(1);
    }

    lua_State* m_state;
};

using OurFunction = int32_t (OurScript::*)(int32_t);
using LuaFunction = int32_t (LuaScript::*)(int32_t);

const struct BenchFunction {
    const char* name;
    const char* description;
    OurFunction ours;
    LuaFunction lua;
    int32_t argument;
    benchmark::TimeUnit unit;
} kFunctions[] = {
    {"fib", "fib(27), every call through a method environment", &OurScript::fib, &LuaScript::fib,
     kFibArgument, benchmark::kMillisecond},
    {"sealedLoop", "10000 steps of a sealed Point through its method", &OurScript::sealedLoop,
     &LuaScript::sealedLoop, kLoopCount, benchmark::kMicrosecond},
    {"dynamicLoop", "the same 10000 steps on a dynamic Object", &OurScript::dynamicLoop,
     &LuaScript::dynamicLoop, kLoopCount, benchmark::kMicrosecond},
};

// Both sides answer the same for every benchmark function. These first calls also bind
// (and verify) our entries; a script error among them ends the process.
void checkAgreement(bench::BuiltinWorld& world, OurScript& ours, const char* what, LuaScript& lua) {
    for (const BenchFunction& function : kFunctions) {
        int32_t ourResult = 0;
        world.orStop(function.name, [&] { ourResult = (ours.*function.ours)(function.argument); });
        const int32_t luaResult = (lua.*function.lua)(function.argument);
        if (ourResult != luaResult) {
            std::fprintf(stderr, "%s(%d): %d %s, %d in Lua\n", function.name, function.argument, ourResult,
                         what, luaResult);
            std::exit(1);
        }
    }
    // The sealed loop leaves its answer in the Point's x, wherever its body keeps it.
    const int32_t sealed = ours.sealedLoop(kLoopCount);
    if (ours.pointX() != sealed) {
        std::fprintf(stderr, "sealedLoop: the Point's x slot holds %d %s, the loop answered %d\n",
                     ours.pointX(), what, sealed);
        std::exit(1);
    }
}

template <class Script, class Function>
void run(benchmark::State& state, Script* script, Function function, int32_t argument) {
    for (auto _ : state) benchmark::DoNotOptimize((script->*function)(argument));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::withDefaultMinTime(argc, argv, "0.3");
    int argCount = int(args.size()) - 1;
    benchmark::Initialize(&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments(argCount, args.data())) return 1;
    Zunder::GCHeap::init(Zunder::GCHeapConfig());
    {
        Zunder::HeapEntryFrame frame;
        auto world = std::make_unique<bench::BuiltinWorld>();
        OurScript ours(*world, kCompiled, 0);
        OurScript interpreted(*world, kInterpreted, 3);
        LuaScript lua;
        checkAgreement(*world, ours, "compiled", lua);
        checkAgreement(*world, interpreted, "interpreted", lua);
        std::printf(
            "checked: fib(%d), sealedLoop(%d) and dynamicLoop(%d) answer as Lua does, compiled and "
            "interpreted, and the sealed Point's x slot holds the loop's answer\n",
            kFibArgument, kLoopCount, kLoopCount);

        bench::RatioReporter reporter;
        for (const BenchFunction& function : kFunctions) {
            const std::string suffix =
                std::string("/") + function.name + "/" + std::to_string(function.argument);
            benchmark::RegisterBenchmark(("Ours" + suffix).c_str(), run<OurScript, OurFunction>, &ours,
                                         function.ours, function.argument)
                ->Unit(function.unit);
            benchmark::RegisterBenchmark(("Peer" + suffix).c_str(), run<LuaScript, LuaFunction>, &lua,
                                         function.lua, function.argument)
                ->Unit(function.unit);
            benchmark::RegisterBenchmark(("Interp" + suffix).c_str(), run<OurScript, OurFunction>,
                                         &interpreted, function.ours, function.argument)
                ->Unit(function.unit);
            reporter.addPair(std::string("compiled script / Lua 5.4, ") + function.description,
                             "Ours" + suffix, "Peer" + suffix);
            reporter.addPair(std::string("bytecode interpreter / Lua 5.4, ") + function.description,
                             "Interp" + suffix, "Peer" + suffix);
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        world.reset();
    }
    Zunder::GCHeap::destroy();
    return 0;
}
