#pragma once
// A lower bound of the length of the text converting an Array or a Vector gives, found
// before the text is built. Arrays and Vectors whose elements refer to the level below
// more than once, as data read from outside may, double their text at every level:
// forty levels of a few bytes make 2^40 units, which would take for ever to build. Only
// what is known without running script code counts: separators, strings where the
// conversion takes them as they are, and the elements of Arrays of the class itself and
// of Vectors whose conversion is their prototype's own (their text is their elements'
// texts joined with commas), each measured once however often it is referred to.
// Anything else counts as empty.

#include <cstdint>
#include <unordered_map>

#include "vm/core/Atom.h"
#include "vm/core/String.h"

namespace Quenvar {
class MethodEnv;
class MethodInfo;
class ScriptObject;
class Traits;
}  // namespace Quenvar

namespace abcblock::Builtin::code {

class TextLength {
public:
    // Which conversion the elements go through: their toString, or their
    // toLocaleString (which takes no string as it is).
    enum Conversion { kText, kLocaleText };

    TextLength(::Quenvar::MethodEnv* env, Conversion conversion);

    // For `length` elements of `o` (an Array or a Vector) with `separator` units between
    // them; other receivers count their separators only.
    int64_t ofJoin(::Quenvar::Atom o, uint32_t length, int64_t separator);

    // The too-large stop when the conversion of `length` elements of `o` with
    // `separator` units between them would reach the string length limit.
    void checkJoin(::Quenvar::Atom o, uint32_t length, int64_t separator);

    static constexpr int64_t kLimit = ::Quenvar::String::kLengthLimit;

private:
    int64_t ofValue(::Quenvar::Atom value);
    // The Array or Vector whose conversion is its prototype's own, or null.
    ::Quenvar::ScriptObject* convertedAsJoin(::Quenvar::Atom value);
    bool isOwnConversion(::Quenvar::Atom method, bool vector) const;

    ::Quenvar::MethodEnv* m_env;
    Conversion m_conversion;
    ::Quenvar::Traits* m_arrayTraits;
    ::Quenvar::Atom m_methodName;
    ::Quenvar::MethodInfo* m_arrayMethod;
    ::Quenvar::MethodInfo* m_vectorMethods[4];
    // Keys of identity only, for the span of one measure that allocates nothing: every
    // object in it is reachable from the converted one, which the caller holds.
    std::unordered_map<::Quenvar::ScriptObject*, int64_t> m_measured;
};

}  // namespace abcblock::Builtin::code
