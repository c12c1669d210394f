#pragma once
// The native object of a RegExp instance: the pattern's source, its flags, `lastIndex`
// and the compiled pattern, which copies of the object share.
//
// Flags: "g" makes the pattern global; "i", "m", "s" and "x" add the engine's caseless,
// multiline (with empty classes allowed), dot-all and extended options; other characters
// are ignored. Without a flags text, a source written as /pattern/flags carries its own
// flags after its second unescaped slash; the source is still compiled as it is, slashes
// included. A pattern that does not compile raises nothing: the object never matches.
// A match that reaches one of the engine's limits is not "no match": it raises
// Error RegExpMatchLimit naming the pattern, so a pattern that validates input never passes a
// subject it did not search in full.
//
// Compilations are shared through the core's cache, keyed by the identity of the source
// and flags strings: a hit takes the compiled pattern and its flags from the entry.
//
// Subjects are matched as UTF-8 copies; indexes the script sees (`lastIndex`, "index")
// are positions in the string, offsets into the copy never leave this class.

#include <cstdint>
#include <functional>

#include "base/memory/GCMember.h"
#include "base/text/RegexEngine.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class ArrayObject;
class CompiledRegExp;
class Toplevel;
class StringOutputStream;
class Utf8StringIndexHolder;

// One match of a replace loop: the UTF-8 copy of the subject and the offset pairs.
struct RegexMatchView {
    AvmCore* core;
    Utf8StringIndexHolder* subject;
    const PCRE2_SIZE* ovector;
    // Offset pairs: the capture groups + 1.
    int32_t pairs;

    bool groupTookPart(int32_t group) const { return ovector[2 * group] != PCRE2_UNSET; }
    int32_t groupStart(int32_t group) const { return int32_t(ovector[2 * group]); }
    int32_t groupLength(int32_t group) const { return int32_t(ovector[2 * group + 1] - ovector[2 * group]); }
    // A new string; the empty string for a group that did not take part.
    String* groupText(int32_t group) const;
};

class RegExpObject : public ScriptObject {
public:
    static constexpr uint32_t kUtfOption = 0x80000;
    static constexpr uint32_t kCaselessOption = 0x8;
    static constexpr uint32_t kMultilineOptions = 0x401;
    static constexpr uint32_t kDotAllOption = 0x20;
    static constexpr uint32_t kExtendedOption = 0x80;
    // The builtin class whose instances exec's results are.
    static constexpr int kArrayClassId = 9;

    // `flags` null lets the source carry its own. The object has the type of `vtable`
    // and delegates to `delegate`.
    static RegExpObject* create(VTable* vtable, ScriptObject* delegate, String* source, String* flags);
    // Same source, pattern and flags, type and prototype; `lastIndex` 0.
    static RegExpObject* copyOf(RegExpObject* other);

    ~RegExpObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // Calling the object is exec of its first argument's string form.
    Atom call(int argc, Atom* argv) override;

    // ----- natives
    String* get_source() const { return m_source; }
    bool get_global() const { return m_global; }
    bool get_ignoreCase() const { return m_optionBits & kCaselessOption; }
    bool get_multiline() const { return m_optionBits & kMultilineOptions; }
    bool get_dotall() const { return m_optionBits & kDotAllOption; }
    bool get_extended() const { return m_optionBits & kExtendedOption; }
    int32_t get_lastIndex() const { return m_lastIndex; }
    void set_lastIndex(int32_t index) { m_lastIndex = index; }
    // A null subject is matched as the text "null". The result Array or null.
    Atom exec(String* subject);

    // ----- matching
    // From 0, or from `lastIndex` for a global pattern, which then moves to the end of
    // the match (0 when there is none). Null when nothing matched.
    ArrayObject* exec(String* subject, Utf8StringIndexHolder& holder);
    // From the byte offset `start`: the Array of the match ("index", "input", the whole
    // match and the groups, undefined for groups that did not take part, and the named
    // groups of the "(?P<" form, the empty string for those that did not) and the byte
    // offset and length of the whole match (both 0 when nothing matched).
    ArrayObject* execAt(String* subject, Utf8StringIndexHolder& holder, int32_t start, int32_t& matchOffset,
                        int32_t& matchLength);

    // ----- what String's operations do with a RegExp
    // Non-global: exec. Global: the Array of every matched text up to the first empty
    // match; `lastIndex` ends past the last match, one more when it did not change.
    Atom match(String* subject);
    // The string index of the first match from the start, or -1; flags and `lastIndex`
    // play no part.
    int32_t search(String* subject);
    // The pieces between matches, each match's groups after its piece (undefined for
    // groups that did not take part), then the rest; at most `limit` elements
    // (4294967295: no limit). An empty match ends the split, unless the source is empty:
    // then the subject is cut into single characters.
    ArrayObject* split(String* subject, uint32_t limit);
    // "$$", "$&", "$`", "$'" and "$" with one or two digits for a group expand; any
    // other "$" stays as it is.
    String* replaceString(String* subject, String* replacement);
    // The function is called with an undefined receiver and the matched text, the groups
    // (the empty string for groups that did not take part), the match's index and the
    // subject; its result's string form replaces the match. A null function is
    // TypeError 1006.
    String* replaceFunction(String* subject, ScriptObject* function);

    // What a replace loop inserts for one match.
    using Replacer = std::function<void(const RegexMatchView& match, StringOutputStream& out)>;
    // The replace loop over one engine, once or (global) for every match. With
    // `matchAtEnd`, a match starting at the very end of the subject is tried too. A
    // match that reaches a limit raises the limit error through `toplevel` naming
    // `source`; only the engine's own fixed patterns, which cannot reach one, pass no
    // toplevel.
    static String* replaceMatches(AvmCore* core, Toplevel* toplevel, String* source,
                                  Zunder::RegexEngine* engine, bool global, String* subject, bool matchAtEnd,
                                  const Replacer& replacer);
    // After an empty global match: the character at `pos` goes to the output and `pos`
    // moves past it; at the end `pos` moves one past the end.
    static void advanceAfterEmptyMatch(AvmCore* core, bool global, const char* subject, int32_t length,
                                       int32_t matchLength, int32_t& pos, StringOutputStream& out);

    CompiledRegExp* compiled() const { return m_compiled; }
    uint32_t optionBits() const { return m_optionBits; }
    bool hasNamedGroups() const { return m_hasNamedGroups; }

private:
    struct Pattern {
        CompiledRegExp* compiled = nullptr;
        uint32_t optionBits = kUtfOption;
        bool global = false;
        bool hasNamedGroups = false;
    };

    RegExpObject(VTable* vtable, ScriptObject* delegate, String* source, const Pattern& pattern);

    // The flags of `source` and `flags` (`flagsKey` becomes the string they came from),
    // and whether the source names groups in the "(?P<" form.
    static Pattern parseFlags(String* source, String* flags, String*& flagsKey);
    // From the core's cache, or compiled and entered there.
    static Pattern compilePattern(AvmCore* core, String* source, String* flags);
    ArrayObject* newResultArray(uint32_t capacity);
    // False when the pattern's name table cannot be read.
    bool setNamedGroups(ArrayObject* result, const char* subject, const PCRE2_SIZE* ovector, int32_t pairs);

    Zunder::RCMember<String> m_source;
    Zunder::RCMember<CompiledRegExp> m_compiled;
    int32_t m_lastIndex = 0;
    uint32_t m_optionBits = kUtfOption;
    bool m_global = false;
    bool m_hasNamedGroups = false;
    // The engine of m_compiled, which owns it.
    Zunder::RegexEngine* m_engine = nullptr;
    // gcTrace names m_source and m_compiled after the script object's fields.
};

}  // namespace Quenvar
