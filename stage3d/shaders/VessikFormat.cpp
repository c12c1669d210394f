/*
 * Holds the opcode, limit and literal tables of the bytecode, with lookups that bring any index
 * back inside them, since the values may come from a script's bytes. limitLevelFor turns a program
 * version and a profile level into a level that limitRow can take directly. The tables are
 * constant, so the returned references and pointers stay valid for the whole run.
 */
#include "stage3d/shaders/VessikFormat.h"

namespace stage3d::vessik {

namespace {

constexpr SourceKind N = SourceKind::None;
constexpr SourceKind V = SourceKind::Value;
constexpr SourceKind S = SourceKind::Scalar;
constexpr SourceKind T = SourceKind::Sampler;

// Indexed by opcode, so the rows must keep the order of the Opcode enum, reserved gaps included:
// kDp3 is 18 and finds "dp3" in row 18. A second kind of N makes readsSource2 false.
constexpr OpcodeInfo kOpcodes[kOpcodeCount] = {
    {"mov", V, N, false, false},
    {"add", V, V, false, false},
    {"sub", V, V, false, false},
    {"mul", V, V, false, false},
    {"div", V, V, false, false},
    {"rcp", V, N, false, false},
    {"min", V, V, false, false},
    {"max", V, V, false, false},
    {"frc", V, N, false, false},
    {"sqt", V, N, false, false},
    {"rsq", V, N, false, false},
    {"pow", V, V, false, false},
    {"log", V, N, false, false},
    {"exp", V, N, false, false},
    {"nrm", V, N, false, false},
    {"sin", V, N, false, false},
    {"cos", V, N, false, false},
    {"crs", V, V, false, false},
    {"dp3", V, V, false, false},
    {"dp4", V, V, false, false},
    {"abs", V, N, false, false},
    {"neg", V, N, false, false},
    {"sat", V, N, false, false},
    {"m33", V, SourceKind::Block3, false, false},
    {"m44", V, SourceKind::Block4, false, false},
    {"m43", V, SourceKind::Block3, false, false},
    {"ddx", V, N, false, false},
    {"ddy", V, N, false, false},
    {"ife", S, S, false, false},
    {"ine", S, S, false, false},
    {"ifg", S, S, false, false},
    {"ifl", S, S, false, false},
    {"els", N, N, false, false},
    {"eif", N, N, false, false},
    {"___", N, N, false, false},
    {"___", N, N, false, false},
    {"___", N, N, false, false},
    {"___", N, N, false, false},
    {"ted", N, N, false, false},
    {"kil", S, N, false, false},
    {"tex", V, T, true, true},
    {"sge", V, V, false, false},
    {"slt", V, V, false, false},
    {"sgn", V, N, false, false},
    {"seq", V, V, false, false},
    {"sne", V, V, false, false},
    {"tld", V, T, true, true},
};

// attributes, vertex constants, fragment constants, temporaries, varyings, fragment
// samplers, color outputs, depth outputs, tokens, nesting, vertex samplers
constexpr LimitRow kLimits[kLimitLevelCount] = {
    {8, 128, 28, 7, 8, 8, 1, 0, 200, 0, 0},       {8, 128, 28, 8, 8, 8, 1, 0, 200, 0, 0},
    {8, 250, 64, 26, 8, 8, 1, 0, 1024, 4, 0},     {8, 250, 64, 26, 10, 16, 4, 1, 1024, 4, 0},
    {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 0}, {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 4},
};

// The row is the literal register and the column its component, x to w: register 2 has 0.5 in w.
constexpr float kLiterals[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

}  // namespace

const OpcodeInfo& opcodeInfo(uint32_t opcode) {
    // An opcode past the table, such as 200, gets a reserved row without sources, so readsSource2
    // answers false for it.
    return kOpcodes[opcode < kOpcodeCount ? opcode : kReserved22];
}

const LimitRow& limitRow(int level) {
    return kLimits[level >= 0 && level < kLimitLevelCount ? level : 1];
}

int limitLevelFor(uint32_t version, int profileLevel) {
    // Done before the version tests; otherwise a level of -1 would pass through version 2
    // unchanged.
    if (profileLevel < 0 || profileLevel >= kLimitLevelCount) profileLevel = 1;
    if (version == 1) return profileLevel != 0 ? 1 : 0;
    // Version 2 is capped at level 3, so profile level 5 gives 3 while 1 stays 1. Version 1 knows
    // only levels 0 and 1, and other versions keep the profile's level.
    if (version == 2) return profileLevel < 3 ? profileLevel : 3;
    return profileLevel;
}

const float* literalValues(int literal) {
    // The mask wraps the index instead of rejecting it: 5 reads row 1.
    return kLiterals[literal & 3];
}

}  // namespace stage3d::vessik
