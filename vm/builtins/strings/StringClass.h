#pragma once
// The class object of the script class String, and the natives of its instances.
//
// Strings are primitives: an instance native takes the string itself as its receiver.
// The Number forms of the position arguments clamp as script code expects (NaN is 0,
// a position beyond the string is its length); the int forms (`_indexOf`, `_slice`,
// ...) hand their integers to the string operations as they are. The statics `_match`,
// `_replace`, `_search` and `_split` hand patterns that are RegExps to the RegExp
// operations; `_match` and `_search` first make a RegExp of any other pattern's text,
// with no flags, while `_replace` and `_split` search for the text itself.

#include <cstdint>

#include "BuiltinSlotStorage.h"
#include "vm/core/Atom.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ArrayObject;
class RegExpObject;
class String;

class StringClass : public ClassClosure {
public:
    static constexpr int kClassId = 8;
    // The split limit that means none.
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    // The default of the int and Number end positions, which means "to the end".
    static constexpr int32_t kToTheEnd = 0x7FFFFFFF;
    // Compatibility bit 13: localeCompare compares with the text of null and undefined.
    static constexpr uint32_t kCompareNullAsText = 0x2000;

    // Registers itself with its toplevel and takes a plain prototype.
    explicit StringClass(VTable* classVTable);

    // As construct: a call converts rather than checks.
    Atom call(int argc, Atom* argv) override;
    // The empty string, or the text of the first argument (argv[1]).
    Atom construct(int argc, Atom* argv) override;

    // ----- instance natives
    static int32_t get_length(String* self);
    static int32_t _indexOf(String* self, String* s, int32_t i);
    static int32_t indexOf(String* self, String* s, double i);
    static int32_t _lastIndexOf(String* self, String* s, int32_t i);
    static int32_t lastIndexOf(String* self, String* s, double i);
    static String* charAt(String* self, double i);
    static double charCodeAt(String* self, double i);
    static int32_t localeCompare(String* self, Atom other);
    static String* _slice(String* self, int32_t start, int32_t end);
    static String* slice(String* self, double start, double end);
    static String* _substring(String* self, int32_t start, int32_t end);
    static String* substring(String* self, double start, double end);
    static String* _substr(String* self, int32_t start, int32_t count);
    static String* substr(String* self, double start, double count);
    static String* toLowerCase(String* self);
    static String* toUpperCase(String* self);

    // ----- static natives
    // One code unit per argument: the low 16 bits of its uint conversion.
    String* fromCharCode(const Atom* codes, uint32_t count);
    ArrayObject* _match(String* s, Atom pattern);
    // A RegExp pattern replaces as the RegExp does; any other replaces the first
    // occurrence of its text, with the replacement's text (no "$" forms) or the result of
    // calling the replacement function with (match, index, subject).
    String* _replace(String* s, Atom pattern, Atom replacement);
    int32_t _search(String* s, Atom pattern);
    // Limit 0 gives no pieces, an empty subject itself; a limit of 2^31 or more other
    // than kNoLimit gives no pieces either.
    ArrayObject* _split(String* s, Atom delimiter, uint32_t limit);

private:
    RegExpObject* asRegExp(Atom value);
    // `pattern` itself when it is a RegExp; else a new one of its text with no flags.
    RegExpObject* regExpFor(Atom pattern);
    String* nonNull(String* s);

public:
    // The script slots of its class object, where the block's native-class row places them.
    abcblock::Builtin::String::statics::Slots m_slots;
};

}  // namespace Quenvar
