/*
 * Turns script names into C++ identifiers and tags names with a version in a trailing private-use
 * character. Mangling starts from one step that leaves only ASCII word characters and single
 * underscores; the later steps deal with leading characters and with words already taken in the
 * generated code. Type names pass a further test against the names a block's namespace holds. The
 * functions share only constant tables and keep no state. The mapping is not reversible: a.b and
 * a_b both become a_b.
 */
#include "tools/gen/NameMangler.h"

#include <algorithm>
#include <iterator>

namespace abcgen::decl {

namespace {

// Besides the reserved words this holds final, override, import and module, which C++ reserves
// only in certain contexts, and the macro NULL.
constexpr std::string_view cppKeywords[] = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",      "final",     "override",   "import",    "module",   "NULL",
};

// Macros of the system headers the generated files include, which no name may spell
// (`errno` is a macro of the C library, and an accessibility description's field).
constexpr std::string_view systemMacros[] = {"BIG_ENDIAN", "LITTLE_ENDIAN", "PDP_ENDIAN", "BYTE_ORDER",
                                             "errno"};

// Names that generated code writes unqualified in scopes that also hold names
// made from script names; a script name equal to one would hide it.
constexpr std::string_view usedUnqualified[] = {
    "int8_t",   "int16_t", "int32_t", "int64_t", "uint8_t",  "uint16_t",  "uint32_t",
    "uint64_t", "size_t",  "std",     "Quenvar", "abcblock", "abcblocks",
};

// The generated files' own names in a block's namespace.
constexpr std::string_view blockScopeNames[] = {
    "abcBytes",
    "abcLength",
    "methodCount",
    "classCount",
    "scriptCount",
    "metadataCount",
    "multinameCount",
    "stringCount",
    "versionedURIs",
    "multinames",
    "strings",
    "MemberNumber",
    "memberNumbers",
    "record",
    "nativeMethods",
    "nativeClasses",
    "code",
    "methodTable",
    "invokers",
    "methodValues",
    "activationEntries",
    "dependencies",
    "imports",
    "UsedMultiname",
    "usedMultinames",
    "UsedString",
    "usedStrings",
    "SlotKind",
    // engine names the record writes unqualified
    "CompiledBlockRecord",
    "NativeMethodEntry",
    "NativeClassEntry",
    "NativeArgs",
    "kUndefinedAtom",
    "noActivationEntries",
    "createNativeClassObject",
};
// Numbered names: script<N> (the scripts' namespaces), native<N>, thunk<N> and
// invoke<N> (the record's glue of method N).
constexpr std::string_view numberedBlockScopeNames[] = {"script", "native", "thunk", "invoke"};

// Plain ASCII ranges, so the answer does not depend on the locale and every byte of a multibyte
// UTF-8 character counts as a non-word character.
bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Also true for the system macros. The comparison is exact and case-sensitive.
bool isCppKeyword(std::string_view word) {
    return std::find(std::begin(cppKeywords), std::end(cppKeywords), word) != std::end(cppKeywords) ||
           std::find(std::begin(systemMacros), std::end(systemMacros), word) != std::end(systemMacros);
}

std::string versionMark(int version) {
    // U+E000 + version, three UTF-8 bytes.
    uint32_t unit = 0xE000u + static_cast<uint32_t>(version);
    std::string out;
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
    return out;
}

std::string stripVersionMark(std::string_view text, int& version) {
    // -1 tells the caller that no mark was found; the text then comes back whole.
    version = -1;
    if (text.size() >= 3) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(text[text.size() - 3 + i]); };
        if ((byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
            uint32_t unit = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
            // These bounds are versions 660 to 728. Any other three-byte character at the end,
            // including a mark for a version outside them, stays part of the name.
            if (unit >= 0xE294 && unit <= 0xE2D8) {
                version = static_cast<int>(unit - 0xE000);
                return std::string(text.substr(0, text.size() - 3));
            }
        }
    }
    return std::string(text);
}

// The text with each run of characters outside [A-Za-z0-9_] made one '_' and each
// run of underscores shrunk to one.
std::string collapsed(std::string_view text) {
    std::string out;
    for (char c : text) {
        char next = isWordCharacter(c) ? c : '_';
        // Underscores from the input and replaced characters meet the same test, so "a_::b" gives
        // "a_b". C++ reserves identifiers that contain two underscores in a row.
        if (next == '_' && !out.empty() && out.back() == '_') continue;
        out += next;
    }
    return out;
}

// Makes a complete identifier: "flash.display::Sprite" becomes "flash_display_Sprite", "8bit"
// becomes "n8bit" and "class" becomes "class_".
std::string mangleName(std::string_view text) {
    std::string out = collapsed(text);
    // An underscore before a capital is reserved in C++, so "_Foo" becomes "Foo", while "_foo"
    // keeps its underscore. A lone "_" is erased and ends as "empty".
    while (!out.empty() && out.front() == '_' && (out.size() == 1 || (out[1] >= 'A' && out[1] <= 'Z')))
        out.erase(out.begin());
    if (out.empty()) return "empty";
    if (out.front() >= '0' && out.front() <= '9') out.insert(out.begin(), 'n');
    // No listed word ends in an underscore, so the suffix cannot create a double one.
    if (isCppKeyword(out) ||
        std::find(std::begin(usedUnqualified), std::end(usedUnqualified), out) != std::end(usedUnqualified))
        out += '_';
    return out;
}

// Makes a fragment, not a whole identifier: the result may still be a keyword or start with a
// digit.
std::string mangleNamePart(std::string_view text) {
    std::string out = collapsed(text);
    if (out.empty()) return "empty";
    if (out.front() == '_') {
        out.erase(out.begin());
        // The leading underscore moves to the end, so "_x" becomes "x_" and stays distinct from
        // "x"; "_x_" also gives "x_", without doubling.
        if (out.empty() || out.back() != '_') out += '_';
    }
    return out;
}

bool isBlockScopeName(std::string_view word) {
    if (std::find(std::begin(blockScopeNames), std::end(blockScopeNames), word) != std::end(blockScopeNames))
        return true;
    for (std::string_view prefix : numberedBlockScopeNames) {
        // The bare prefix must be turned away here, since all_of is true for an empty number.
        // "script12" matches, "script" and "script1a" do not.
        if (word.size() <= prefix.size() || word.substr(0, prefix.size()) != prefix) continue;
        std::string_view number = word.substr(prefix.size());
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

std::string mangleTypeName(std::string_view qualifiedName) {
    std::string out = mangleName(qualifiedName);
    // "record" becomes "record_" and "script1" becomes "script1_", neither of which is a block
    // scope name any more.
    if (isBlockScopeName(out)) out += '_';
    return out;
}

std::string joinNames(std::string_view left, std::string_view right) {
    while (!left.empty() && left.back() == '_') left.remove_suffix(1);
    // Noted before the underscores are trimmed, so that the mark can reappear at the end: "a_" and
    // "_b" join as "a_b_", with a single underscore at the seam.
    const bool leadingUnderscore = !right.empty() && right.front() == '_';
    while (!right.empty() && right.front() == '_') right.remove_prefix(1);
    std::string out(left);
    out += '_';
    out += right;
    if (leadingUnderscore && out.back() != '_') out += '_';
    return out;
}

bool isBlockName(std::string_view name) {
    // A block name must already be what mangling would make of it, so it can be written into
    // generated code unchanged: "my_block" passes, "my-block" and "class" fail.
    return !name.empty() && mangleName(name) == name;
}

}  // namespace abcgen::decl
