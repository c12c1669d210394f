/*
 * Compiles patterns through a cache and runs them for exec, match, search, split and replacement.
 * Creation goes through compilePattern, whose engine is shared by copies and cache hits. Matching
 * goes through matchFrom, called by execAt, which builds a result array, or by replaceMatches,
 * which writes to an output stream. The engine counts UTF-8 bytes while scripts see UTF-16
 * indexes, so the string holders convert between them. lastIndex is the state carried between
 * calls: exec uses it for a global RegExp, match resets it, and search, split and replacement
 * leave it alone.
 */
#include "vm/builtins/regexp/RegExpObject.h"

#include <alloca.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/abc/Traits.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/regexp/CompiledRegExp.h"
#include "vm/builtins/regexp/RegexCallScope.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/StringOutputStream.h"
#include "vm/core/Utf8Conv.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Compatibility bit 15: characters of 4 to 6 bytes are decoded as such.
constexpr uint32_t kLongUtf8Sequences = 0x8000;

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

String* newStringFromBytes(AvmCore* core, const char* bytes, int32_t length) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes), length);
}

String* finish(AvmCore* core, const StringOutputStream& out) {
    return newStringFromBytes(core, out.c_str(), int32_t(out.length()));
}

Atom internedName(AvmCore* core, const char* text) {
    return stringToAtom(core->internConstantStringLatin1(text));
}

// Expands one replacement text for a match into `out`.
void expandReplacement(const RegexMatchView& match, const Utf8StringHolder& replacement,
                       StringOutputStream& out) {
    const char* subject = match.subject->data;
    const int32_t subjectLength = match.subject->length;
    const char* text = replacement.data;
    const int32_t length = replacement.length;
    const int32_t start = match.groupStart(0);
    const int32_t end = start + match.groupLength(0);
    for (int32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '$' || i + 1 >= length) {
            out.write(text + i, 1);
            continue;
        }
        const char next = text[i + 1];
        if (next == '$') {
            out.write("$", 1);
            ++i;
        } else if (next == '&') {
            out.write(subject + start, size_t(end - start));
            ++i;
        } else if (next == '`') {
            out.write(subject, size_t(start));
            ++i;
        } else if (next == '\'') {
            // The whole rest: a NUL in the subject is text like any other.
            out.write(subject + end, size_t(subjectLength - end));
            ++i;
        } else if (isAsciiDigit(next)) {
            int32_t group = next - '0';
            int32_t digits = 1;
            if (i + 2 < length && isAsciiDigit(text[i + 2])) {
                // Two digits are taken only when such a group exists; pairs counts the whole match
                // as well. `$12` with 13 pairs is group 12; with 5 pairs it is group 1 followed by
                // a literal `2`.
                const int32_t two = 10 * group + (text[i + 2] - '0');
                if (two < match.pairs) group = two, digits = 2;
            }
            // `$0` fails this test and comes out as `$0`. An existing group that took no part adds
            // nothing, yet its digits are still consumed.
            if (group >= 1 && group < match.pairs) {
                if (match.groupTookPart(group))
                    out.write(subject + match.groupStart(group), size_t(match.groupLength(group)));
                i += digits;
            } else {
                // The digits are read again as ordinary text.
                out.write("$", 1);
            }
        } else {
            out.write("$", 1);
        }
    }
}

// One match of `engine` from the byte offset `start`, bracketed for the library. A
// match that reaches a limit raises the limit error naming `source` once the library
// has returned; without a toplevel its negative result is returned as any other.
int32_t matchFrom(AvmCore* core, Toplevel* toplevel, String* source, Zunder::RegexEngine* engine,
                  const Utf8StringHolder& subject, int32_t start, Zunder::RegexMatchState& state) {
    int32_t result;
    {
        // The inner block closes this scope before the limit error below is raised, so the throw
        // does not leave from inside the bracket.
        RegexCallScope scope(core);
        result = engine->match(subject.data, size_t(subject.length), size_t(start),
                               Zunder::RegexEngine::kMatchOptions, state);
    }
    if (toplevel && Zunder::RegexEngine::isLimitError(result))
        toplevel->throwError(ErrorId::RegExpMatchLimit, source);
    return result;
}

// The byte length of the UTF-8 character whose lead byte is `lead`.
int32_t utf8CharLength(uint8_t lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

String* RegexMatchView::groupText(int32_t group) const {
    if (!groupTookPart(group)) return core->emptyString;
    return newStringFromBytes(core, subject->data + groupStart(group), groupLength(group));
}

// ----- construction

RegExpObject::Pattern RegExpObject::parseFlags(String* source, String* flags, String*& flagsKey) {
    // Without a flags argument, flags are looked for in the source after its second unescaped
    // slash: in `/ab+/gi` the slashes are at 0 and 4, so flagsFrom is 5 and `g` and `i` are read.
    // An empty flags string still counts as an argument and turns this search off.
    Pattern pattern;
    const int32_t length = source ? source->length() : 0;
    int32_t flagsFrom = -1;
    int32_t slashes = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t unit = source->charAt(i);
        if (unit == 0) break;
        // Only the spelling `(?P<` sets this, and execAt adds named properties only when it is
        // set. The bound on i + 3 keeps the lookahead inside the source.
        if (unit == '(' && i + 3 < length && source->charAt(i + 1) == '?' && source->charAt(i + 2) == 'P' &&
            source->charAt(i + 3) == '<')
            pattern.hasNamedGroups = true;
        if (!flags && flagsFrom < 0 && unit == '/' && (i == 0 || source->charAt(i - 1) != '\\') &&
            ++slashes == 2)
            flagsFrom = i + 1;
    }
    // The key is the string the flags were read from: the argument, else the source, or null when
    // there is no argument and no second slash.
    flagsKey = flags ? flags : flagsFrom >= 0 ? source : nullptr;
    const int32_t first = flags ? 0 : flagsFrom;
    for (int32_t i = first; flagsKey && i < flagsKey->length(); ++i) {
        switch (flagsKey->charAt(i)) {
            case 'g':
                pattern.global = true;
                break;
            case 'i':
                pattern.optionBits |= kCaselessOption;
                break;
            case 'm':
                pattern.optionBits |= kMultilineOptions;
                break;
            case 's':
                pattern.optionBits |= kDotAllOption;
                break;
            case 'x':
                pattern.optionBits |= kExtendedOption;
                break;
            default:
                break;
        }
    }
    return pattern;
}

// A pair the cache holds is not parsed: the entry it hits carries the flags. The cache
// entry the lookup reserves is filled unless that lookup switched the cache off.
RegExpObject::Pattern RegExpObject::compilePattern(AvmCore* core, String* source, String* flags) {
    Pattern pattern;
    String* flagsKey = flags;
    // For `/a/g` without a flags argument parseFlags makes the source the key, so the lookup below
    // can still hit after a parse; the entry's values then replace the parsed ones.
    if (!core->regexpCacheContains(source, flags)) pattern = parseFlags(source, flags, flagsKey);
    bool hit = false;
    RegExpCacheEntry* entry = core->regexpCacheLookup(source, flagsKey, hit);
    if (hit) {
        pattern.compiled = static_cast<CompiledRegExp*>(entry->holder);
        pattern.optionBits = entry->options;
        // Byte 0 is the global flag and byte 1 the named-groups flag; the fill below must use the
        // same places.
        pattern.global = entry->flagBytes[0] != 0;
        pattern.hasNamedGroups = entry->flagBytes[1] != 0;
        return pattern;
    }

    pattern.compiled = CompiledRegExp::create(core->gc);
    Utf8StringHolder text(source);
    {
        RegexCallScope scope(core);
        pattern.compiled->engine()->compile(text.data, size_t(text.length), pattern.optionBits);
        // Comes before the entry is filled, so an error raised here leaves the reserved entry
        // unfilled.
        scope.raisePendingOverflow();
    }
    if (entry && !core->regexpCache.disabled()) {
        entry->fill(source, flagsKey, pattern.compiled);
        entry->options = pattern.optionBits;
        entry->flagBytes[0] = pattern.global;
        entry->flagBytes[1] = pattern.hasNamedGroups;
    }
    return pattern;
}

RegExpObject* RegExpObject::create(VTable* vtable, ScriptObject* delegate, String* source, String* flags) {
    AvmCore* core = AvmCore::coreOf(Zunder::GC::gcOf(vtable));
    if (!source) source = core->emptyString;
    const Pattern pattern = compilePattern(core, source, flags);
    // The object is allocated with totalSize bytes in all, the part beyond the C++ class being
    // asked for as extra. totalSize must not be below sizeof(RegExpObject), or the unsigned
    // difference wraps.
    const size_t extra = vtable->traits()->totalSize() - sizeof(RegExpObject);
    return new (Zunder::GC::gcOf(vtable), extra) RegExpObject(vtable, delegate, source, pattern);
}

// The copy shares the compiled pattern, so nothing is parsed or compiled, and takes the VTable and
// delegate of `other`, so a copied subclass instance keeps its type. lastIndex is not carried
// over.
RegExpObject* RegExpObject::copyOf(RegExpObject* other) {
    const Pattern pattern{other->m_compiled, other->m_optionBits, other->m_global, other->m_hasNamedGroups};
    VTable* vtable = other->vtable();
    const size_t extra = vtable->traits()->totalSize() - sizeof(RegExpObject);
    return new (Zunder::GC::gcOf(vtable), extra)
        RegExpObject(vtable, other->getDelegate(), other->m_source, pattern);
}

// m_engine is a borrowed pointer: the engine belongs to pattern.compiled, which must not be null,
// and lives as long as m_compiled keeps its reference.
RegExpObject::RegExpObject(VTable* vtable, ScriptObject* delegate, String* source, const Pattern& pattern)
    : ScriptObject(vtable, delegate),
      m_optionBits(pattern.optionBits),
      m_global(pattern.global),
      m_hasNamedGroups(pattern.hasNamedGroups),
      m_engine(pattern.compiled->engine()) {
    m_source = source;
    m_compiled = pattern.compiled;
}

RegExpObject::~RegExpObject() {
    m_lastIndex = 0;
    m_optionBits = 0;
    m_global = false;
    m_hasNamedGroups = false;
    // Cleared before m_compiled, whose release may destroy the engine.
    m_engine = nullptr;
    m_compiled = nullptr;
    m_source = nullptr;
}

bool RegExpObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_source);
    gc->traceObjectPointer(m_compiled);
    return false;
}

Atom RegExpObject::call(int argc, Atom* argv) {
    String* subject = argc >= 1 ? core()->convertToString(argv[1]) : core()->emptyString;
    return exec(subject);
}

// ----- matching

Atom RegExpObject::exec(String* subject) {
    if (!subject) subject = core()->nullString;
    Utf8StringIndexHolder holder(subject);
    ArrayObject* result = exec(subject, holder);
    return result ? result->toAtom() : kNullObjectAtom;
}

ArrayObject* RegExpObject::exec(String* subject, Utf8StringIndexHolder& holder) {
    const int32_t start = m_global ? holder.toUtf8Index(m_lastIndex) : 0;
    int32_t matchOffset = 0;
    int32_t matchLength = 0;
    ArrayObject* result = execAt(subject, holder, start, matchOffset, matchLength);
    // The end of the match becomes the next start, counted in UTF-16: `\d` on `é1` matches at byte
    // 2 with length 1, so byte 3 becomes index 2. A failed search resets it to 0. Without the
    // global flag it is neither read nor written.
    if (m_global) m_lastIndex = result ? holder.toUtf16Index(matchOffset + matchLength) : 0;
    return result;
}

ArrayObject* RegExpObject::newResultArray(uint32_t capacity) {
    ScriptObject* arrayClass = toplevel()->builtinClass(kArrayClassId);
    ClassClosure* type = arrayClass ? arrayClass->asClassClosure() : nullptr;
    if (!type || !type->ivtable()) {
        std::fprintf(stderr, "RegExp: no Array class object for a match result\n");
        std::abort();
    }
    return ArrayClass::newArray(type->ivtable(), type->prototypePtr(), capacity);
}

ArrayObject* RegExpObject::execAt(String* subject, Utf8StringIndexHolder& holder, int32_t start,
                                  int32_t& matchOffset, int32_t& matchLength) {
    matchOffset = 0;
    matchLength = 0;
    // A start equal to the length is allowed, since an empty match can lie there; outside the
    // range the answer is no match, not an error.
    if (start < 0 || start > holder.length) return nullptr;
    Zunder::RegexMatchState state;
    const int32_t pairs = matchFrom(core(), toplevel(), m_source, m_engine, holder, start, state);
    if (pairs < 1) return nullptr;

    AvmCore* core = this->core();
    const PCRE2_SIZE* ovector = state.ovector;
    ArrayObject* result = newResultArray(uint32_t(pairs));
    result->setAtomProperty(internedName(core, "index"), intToAtom(holder.toUtf16Index(int32_t(ovector[0]))));
    result->setAtomProperty(internedName(core, "input"), stringToAtom(subject));
    result->setLength(uint32_t(pairs));
    const RegexMatchView match{core, &holder, ovector, pairs};
    for (int32_t group = 0; group < pairs; ++group) {
        // A group that took no part is undefined here: `(a)|(b)` on `b` gives `b`, undefined, `b`.
        result->setUintProperty(uint32_t(group), match.groupTookPart(group)
                                                     ? stringToAtom(match.groupText(group))
                                                     : kUndefinedAtom);
    }
    if (m_hasNamedGroups && !setNamedGroups(result, holder.data, ovector, pairs)) return nullptr;
    matchOffset = int32_t(ovector[0]);
    // PCRE2 offsets are unsigned, and \K in a lookahead can put the start behind the end; the max
    // makes that length 0 instead of a wrapped difference.
    matchLength = int32_t(std::max(ovector[1], ovector[0]) - ovector[0]);
    return result;
}

bool RegExpObject::setNamedGroups(ArrayObject* result, const char* subject, const PCRE2_SIZE* ovector,
                                  int32_t pairs) {
    uint32_t count = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    if (m_engine->patternInfo(PCRE2_INFO_NAMECOUNT, &count) < 0 ||
        m_engine->patternInfo(PCRE2_INFO_NAMEENTRYSIZE, &entrySize) < 0 ||
        m_engine->patternInfo(PCRE2_INFO_NAMETABLE, &table) < 0)
        return false;
    AvmCore* core = this->core();
    for (uint32_t i = 0; i < count; ++i) {
        const PCRE2_SPTR entry = table + size_t(i) * entrySize;
        // A table entry is the group number in two bytes, high byte first, then the name up to a
        // NUL: bytes 1 and 2 give group 258.
        const int32_t group = (int32_t(entry[0]) << 8) | entry[1];
        const char* name = reinterpret_cast<const char*>(entry + 2);
        String* key =
            core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
        String* value = core->emptyString;
        // The bound is tested first, since only `pairs` pairs were reported. A named group that
        // took no part is an empty string, while its numbered element is undefined or absent.
        if (group < pairs && ovector[2 * group] != PCRE2_UNSET)
            value = newStringFromBytes(core, subject + ovector[2 * group],
                                       int32_t(ovector[2 * group + 1] - ovector[2 * group]));
        result->setAtomProperty(stringToAtom(key), stringToAtom(value));
    }
    return true;
}

// ----- String's operations

Atom RegExpObject::match(String* subject) {
    // Without the global flag this is exec, with groups, index and input. With it the array holds
    // only the matched texts, and the search starts from 0 whatever lastIndex was.
    if (!m_global) return exec(subject);
    if (!subject) subject = core()->nullString;
    Utf8StringIndexHolder holder(subject);
    ArrayObject* matches = newResultArray(0);
    const int32_t saved = m_lastIndex;
    m_lastIndex = 0;
    int32_t pos = 0;
    for (;;) {
        int32_t matchOffset = 0;
        int32_t matchLength = 0;
        ArrayObject* found = execAt(subject, holder, holder.toUtf8Index(pos), matchOffset, matchLength);
        m_lastIndex = found ? holder.toUtf16Index(matchOffset + matchLength) : 0;
        // An empty match at pos would be found again without end, so it stops the loop and is not
        // pushed. An empty match further on is pushed, and pos moves to it.
        if (!found || m_lastIndex == pos) break;
        const Atom text = found->getUintProperty(0);
        matches->push(&text, 1);
        pos = m_lastIndex;
    }
    // lastIndex does not end at its earlier value: `\d` on `a1b2` runs from 0, 2 and 4, then fails
    // and sets 0, so an earlier 0 becomes 1 while an earlier 3 ends as 0.
    if (m_lastIndex == saved) m_lastIndex = saved + 1;
    return matches->toAtom();
}

// Searches from 0 whatever the flags and leaves lastIndex alone; the byte offset becomes a UTF-16
// index for the caller.
int32_t RegExpObject::search(String* subject) {
    if (!subject) subject = core()->nullString;
    Utf8StringIndexHolder holder(subject);
    int32_t matchOffset = 0;
    int32_t matchLength = 0;
    if (!execAt(subject, holder, 0, matchOffset, matchLength)) return -1;
    return holder.toUtf16Index(matchOffset);
}

// Pieces and groups count towards the limit alike; reaching it ends the split at once.
// The loop ends: a match that is not empty moves `piece` forward, an empty one either
// stops the split or (an empty source) is taken one character further on.
ArrayObject* RegExpObject::split(String* subject, uint32_t limit) {
    AvmCore* core = this->core();
    if (!subject) subject = core->nullString;
    Utf8StringIndexHolder holder(subject);
    const char* data = holder.data;
    const int32_t length = holder.length;
    const bool emptySource = m_source->isEmpty();
    ArrayObject* result = newResultArray(0);
    uint32_t count = 0;
    auto append = [&](Atom value) {
        result->push(&value, 1);
        return ++count == limit;
    };
    int32_t piece = 0;
    int32_t matchOffset = 0;
    int32_t matchLength = 0;
    ArrayObject* found = execAt(subject, holder, 0, matchOffset, matchLength);
    while (found) {
        int32_t at = matchOffset;
        if (matchLength == 0) {
            // An empty match of a source with text ends the loop, and the rest becomes the last
            // piece: `x*` on `ab` gives just `ab`.
            if (!emptySource) break;
            // An empty source splits between characters: `ab` gives `a` with end 1 and `b` with
            // end 2; the next end, 3, is past the length, so the result returns without an empty
            // last piece.
            at = piece + utf8CharLength(uint8_t(data[piece]));
        }
        const int32_t end = at + matchLength;
        if (end > length) return result;
        if (append(stringToAtom(newStringFromBytes(core, data + piece, at - piece)))) return result;
        // Groups follow the piece before their match: `(,)` on `a,b` gives `a`, `,`, `b`.
        for (uint32_t group = 1; group < found->getLength(); ++group)
            if (append(found->getUintProperty(group))) return result;
        piece = end;
        found = execAt(subject, holder, end, matchOffset, matchLength);
    }
    // piece may equal the length, so a match at the very end leaves an empty last piece: `,` on
    // `a,` gives `a` and an empty string.
    if (count < limit && piece <= length)
        append(stringToAtom(newStringFromBytes(core, data + piece, length - piece)));
    return result;
}

String* RegExpObject::replaceString(String* subject, String* replacement) {
    Utf8StringHolder replacementText(replacement);
    return replaceMatches(core(), toplevel(), m_source, m_engine, m_global, subject, true,
                          [&](const RegexMatchView& match, StringOutputStream& out) {
                              expandReplacement(match, replacementText, out);
                          });
}

String* RegExpObject::replaceFunction(String* subject, ScriptObject* function) {
    if (!function) toplevel()->throwNotAFunction();
    AvmCore* core = this->core();
    return replaceMatches(core, toplevel(), m_source, m_engine, m_global, subject, false,
                          [&](const RegexMatchView& match, StringOutputStream& out) {
                              // Receiver, the match and its groups, the index and the subject. The
                              // atoms stay on the stack, which alone keeps the new strings alive.
                              const int argc = match.pairs + 2;
                              // With 3 pairs argc is 5 and six atoms are needed: receiver, match,
                              // groups 1 and 2, index, subject.
                              const size_t bytes = sizeof(Atom) * (size_t(argc) + 1);
                              volatile char here = 0;
                              // alloca cannot report failure, so the room is checked first. The
                              // address of `here` stands for the present depth of a stack that
                              // grows down towards stackLimit.
                              if (reinterpret_cast<uintptr_t>(&here) < core->stackLimit + bytes)
                                  core->handleStackOverflow(regexRunningEnv(core));
                              Atom* argv = static_cast<Atom*>(alloca(bytes));
                              argv[0] = kUndefinedAtom;
                              for (int32_t group = 0; group < match.pairs; ++group)
                                  argv[group + 1] = stringToAtom(match.groupText(group));
                              argv[match.pairs + 1] =
                                  intToAtom(match.subject->toUtf16Index(match.groupStart(0)));
                              argv[match.pairs + 2] = stringToAtom(subject);
                              // The answer is written as it is, once converted to a string: `$`
                              // has no special meaning in it.
                              Utf8StringHolder text(core->convertToString(function->call(argc, argv)));
                              out.write(text.data, size_t(text.length));
                          });
}

String* RegExpObject::replaceMatches(AvmCore* core, Toplevel* toplevel, String* source,
                                     Zunder::RegexEngine* engine, bool global, String* subject,
                                     bool matchAtEnd, const Replacer& replacer) {
    if (!subject) subject = core->nullString;
    Utf8StringIndexHolder holder(subject);
    const int32_t length = holder.length;
    StringOutputStream out(core->gc);
    Zunder::RegexMatchState state;
    int32_t pos = 0;
    for (;;) {
        // String replacement also tries at the very end, function replacement does not. Globally
        // replacing `x*` by `-` in `ab` gives `-a-b-`; a function answering `-` gives `-a-b`, and
        // for an empty subject it is not called.
        if (matchAtEnd ? pos > length : pos >= length) break;
        const int32_t pairs = matchFrom(core, toplevel, source, engine, holder, pos, state);
        if (pairs < 1) break;
        // A match reported before the search start (\K in a lookbehind) is cut at the start.
        const int32_t start = std::max(int32_t(state.ovector[0]), pos);
        const int32_t end = std::max(int32_t(state.ovector[1]), start);
        out.write(holder.data + pos, size_t(start - pos));
        replacer(RegexMatchView{core, &holder, state.ovector, pairs}, out);
        pos = end;
        advanceAfterEmptyMatch(core, global, holder.data, length, end - start, pos, out);
        if (!global) break;
    }
    // pos is length + 1 after an empty match at the end, so this test also keeps the size from
    // going negative.
    if (pos < length) out.write(holder.data + pos, size_t(length - pos));
    return finish(core, out);
}

void RegExpObject::advanceAfterEmptyMatch(AvmCore* core, bool global, const char* subject, int32_t length,
                                          int32_t matchLength, int32_t& pos, StringOutputStream& out) {
    if (!global || matchLength != 0) return;
    // No character is left to copy here; going one past the length is what stops the loop in
    // replaceMatches.
    if (pos >= length) {
        ++pos;
        return;
    }
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    const bool allowLong = flags && flags->has(kLongUtf8Sequences);
    uint32_t value = 0;
    int32_t step =
        Utf8Conv::decodeChar(reinterpret_cast<const uint8_t*>(subject + pos), length - pos, value, allowLong);
    // A sequence the decoder refuses is still passed over whole: the next match must
    // not start inside a character.
    if (step < 2) {
        // If the decoder refuses F0 9F 98 80, the loop takes the three continuation bytes and step
        // becomes 4.
        step = 1;
        while (pos + step < length && (uint8_t(subject[pos + step]) & 0xC0) == 0x80) ++step;
    }
    // The next search starts behind this character, so it must be copied now or it would be lost
    // from the output.
    out.write(subject + pos, size_t(step));
    pos += step;
}

}  // namespace Quenvar
