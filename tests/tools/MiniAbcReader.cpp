/*
 * Parses a complete ABC block into plain structures and rejects one that breaks the layout, giving
 * the offset of the offending field. readBlock runs a Reader once from front to back: version,
 * constant pools, methods, metadata, instances, classes, scripts, bodies. Later sections are
 * checked against the pools and tables already filled, so the order of reading is also what makes
 * the index checks work. qualifiedName goes the other way and turns a multiname of a parsed block
 * into text. Bad input ends in a ReadError, a bad lookup in std::out_of_range.
 */
#include "tests/tools/MiniAbcReader.h"

#include <cstring>
#include <limits>

namespace abcread {

// The offset goes into the message for people and into the member so that code can compare it
// without parsing text.
ReadError::ReadError(size_t offset, const std::string& reason)
    : std::runtime_error("offset " + std::to_string(offset) + ": " + reason), m_offset(offset) {}

namespace {

constexpr uint32_t u30Limit = 0x40000000u;
constexpr uint8_t typeNameKind = 0x1D;

// Namespace kinds also serve as value kinds, so value() uses this test as well.
bool isNamespaceKind(uint8_t kind) {
    return kind == 0x05 || kind == 0x08 || (kind >= 0x16 && kind <= 0x1A);
}

// Groups the multiname kinds by the fields that follow the kind byte. An attribute form has the
// same fields as its plain form, so both map to one value. Reading and printing both switch on
// this, which keeps them in agreement on which members are filled.
enum class Fields { NamespaceAndName, NameAndSet, Name, None, Set, TypeName, Unknown };

Fields multinameFields(uint8_t kind) {
    switch (kind) {
        case 0x07:
        case 0x0D:
            return Fields::NamespaceAndName;
        case 0x09:
        case 0x0E:
            return Fields::NameAndSet;
        case 0x0F:
        case 0x10:
            return Fields::Name;
        case 0x11:
        case 0x12:
            return Fields::None;
        case 0x1B:
        case 0x1C:
            return Fields::Set;
        case typeNameKind:
            return Fields::TypeName;
        default:
            return Fields::Unknown;
    }
}

// A forward-only cursor over bytes it does not own; the buffer has to outlive the reader. The
// primitives check before they advance, so m_position never passes m_end and bytesLeft() can't
// wrap around.
class Reader {
public:
    Reader(const uint8_t* data, size_t length) : m_data(data), m_end(length) {}

    Block run();

private:
    // `at` is where the bad field starts, which callers save before reading it, because the cursor
    // has already moved on by the time the value is judged.
    [[noreturn]] void fail(size_t at, const std::string& reason) const { throw ReadError(at, reason); }
    size_t bytesLeft() const { return m_end - m_position; }

    uint8_t u8();
    uint32_t u32();  // the variable-length encoding, all 32 bits
    uint32_t u30();
    uint32_t count(const char* what);
    uint32_t index(uint32_t limit, const char* what, bool zeroAllowed = true);
    double d64();
    std::string string();

    void constantPools(Block& block);
    void multinamePool(Block& block);
    Method method(const Block& block);
    DefaultValue value(const Block& block, uint32_t valueIndex, size_t indexAt);  // valueIndex != 0
    std::vector<Trait> traits(const Block& block);
    Body body(const Block& block);

    // Used as an index limit. Pools include their entry 0, so an empty pool has size 1 and accepts
    // only index 0.
    uint32_t size(const auto& pool) const { return static_cast<uint32_t>(pool.size()); }

    const uint8_t* m_data;
    size_t m_end;
    size_t m_position = 0;
    // Stays 0 until run() reads the class count, which happens before the first trait list.
    uint32_t m_classCount = 0;
};

uint8_t Reader::u8() {
    if (m_position >= m_end) fail(m_position, "byte past the end of the block");
    return m_data[m_position++];
}

// Adds seven bits per byte, lowest first, until a byte has its high bit clear. For 0x80 0x01 the
// first adds 0 and continues, the second adds 1 << 7, giving 128. Longer forms of a small number
// are accepted too: 0x80 0x00 reads as 0.
uint32_t Reader::u32() {
    size_t start = m_position;
    uint32_t value = 0;
    for (int group = 0; group < 5; ++group) {
        if (m_position >= m_end) fail(start, "variable-length integer runs past the end of the block");
        uint8_t byte = m_data[m_position++];
        // Four groups have filled 28 bits, so the fifth byte may supply only four more. The limit
        // 0x0F also rules out a set continuation bit, which would announce a sixth byte.
        if (group == 4) {
            if (byte > 0x0F)
                fail(start, "variable-length integer longer than five bytes or wider than 32 bits");
            return value | (static_cast<uint32_t>(byte) << 28);
        }
        value |= static_cast<uint32_t>(byte & 0x7F) << (7 * group);
        if (!(byte & 0x80)) return value;
    }
    return value;  // not reached
}

uint32_t Reader::u30() {
    size_t start = m_position;
    uint32_t value = u32();
    if (value >= u30Limit) fail(start, "u30 value " + std::to_string(value) + " is 2^30 or more");
    return value;
}

// Each counted item takes at least one byte, so a count above the bytes left can't be honest. With
// 4 bytes left, 4 passes and 5 fails. The check runs before callers reserve memory, so a huge
// count can't cause a huge allocation.
uint32_t Reader::count(const char* what) {
    size_t start = m_position;
    uint32_t value = u30();
    if (value > bytesLeft())
        fail(start, std::string(what) + " " + std::to_string(value) + " exceeds the " +
                        std::to_string(bytesLeft()) + " bytes left");
    return value;
}

// The limit is exclusive. Callers pass zeroAllowed = false where entry 0, which stands for "any"
// or "none", would make no sense.
uint32_t Reader::index(uint32_t limit, const char* what, bool zeroAllowed) {
    size_t start = m_position;
    uint32_t value = u30();
    if (value >= limit || (value == 0 && !zeroAllowed))
        fail(start, std::string(what) + " index " + std::to_string(value) + " out of range " +
                        std::to_string(limit));
    return value;
}

double Reader::d64() {
    if (bytesLeft() < 8) fail(m_position, "double runs past the end of the block");
    uint64_t bits = 0;
    // Building the number by shifts gives the same result on hosts of either byte order.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_data[m_position + i]) << (8 * i);
    m_position += 8;
    double value;
    // Copies the bit pattern, so negative zero and NaN payloads are not touched by a numeric
    // conversion.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Reader::string() {
    size_t start = m_position;
    uint32_t length = u30();
    if (length > bytesLeft())
        fail(start, "string of " + std::to_string(length) + " bytes runs past the end of the block");
    // Built from pointer and length, so zero bytes inside the text are kept. The bytes are not
    // checked for being valid UTF-8.
    std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
    m_position += length;
    return text;
}

// A pool written with count n holds entries 1 .. n-1; counts 0 and 1 hold none.
template <typename T>
void sizePool(std::vector<T>& pool, uint32_t count, T entryZero) {
    pool.reserve(count == 0 ? 1 : count);
    // Entry 0 is pushed even for count 0. This makes an entry's position in the vector equal its
    // index in the block.
    pool.push_back(std::move(entryZero));
}

// The order is that of the block and also a dependency: namespaces refer to strings, sets to
// namespaces, multinames to all three.
void Reader::constantPools(Block& block) {
    uint32_t n = count("int pool count");
    sizePool(block.ints, n, 0);
    // Starting at 1 covers counts 0 and 1 alike, as neither has written entries. The cast keeps
    // the 32-bit pattern, so 0xFFFFFFFF becomes -1.
    for (uint32_t i = 1; i < n; ++i) block.ints.push_back(static_cast<int32_t>(u32()));

    n = count("uint pool count");
    sizePool(block.uints, n, 0u);
    for (uint32_t i = 1; i < n; ++i) block.uints.push_back(u32());

    n = count("double pool count");
    sizePool(block.doubles, n, std::numeric_limits<double>::quiet_NaN());
    for (uint32_t i = 1; i < n; ++i) block.doubles.push_back(d64());

    n = count("string pool count");
    sizePool(block.strings, n, std::string());
    for (uint32_t i = 1; i < n; ++i) block.strings.push_back(string());

    n = count("namespace pool count");
    sizePool(block.namespaces, n, Namespace{});
    for (uint32_t i = 1; i < n; ++i) {
        size_t kindAt = m_position;
        uint8_t kind = u8();
        if (!isNamespaceKind(kind))
            fail(kindAt, "namespace " + std::to_string(i) + " has unknown kind " + std::to_string(kind));
        // Index 0 is allowed for the URI and leads to the empty string stored at entry 0.
        block.namespaces.push_back({kind, index(size(block.strings), "namespace URI string")});
    }

    n = count("namespace-set pool count");
    sizePool(block.namespaceSets, n, std::vector<uint32_t>{});
    for (uint32_t i = 1; i < n; ++i) {
        // Unlike a pool count, this is the true number of members, so the loop below starts at 0.
        uint32_t members = count("namespace-set size");
        std::vector<uint32_t> set;
        set.reserve(members);
        for (uint32_t j = 0; j < members; ++j)
            set.push_back(index(size(block.namespaces), "namespace-set member", false));
        block.namespaceSets.push_back(std::move(set));
    }

    multinamePool(block);
}

void Reader::multinamePool(Block& block) {
    uint32_t n = count("multiname pool count");
    sizePool(block.multinames, n, Multiname{});
    uint32_t strings = size(block.strings);
    uint32_t namespaces = size(block.namespaces);
    uint32_t sets = size(block.namespaceSets);
    // A TypeName may name an entry that comes later in the pool, so its indices are checked
    // against the final size rather than against what has been read so far. Count 0 still leaves
    // entry 0, hence 1.
    uint32_t multinames = n == 0 ? 1 : n;
    // Remember where each TypeName's fields were, because their targets can only be judged after
    // the whole pool is read.
    std::vector<size_t> baseAt(multinames), paramAt(multinames);
    for (uint32_t i = 1; i < n; ++i) {
        Multiname mn;
        size_t kindAt = m_position;
        mn.kind = u8();
        switch (multinameFields(mn.kind)) {
            case Fields::NamespaceAndName:
                // A QName stores its namespace before its name, while a Multiname below stores its
                // name before its set. Swapping the reads would still parse but mix up the pools.
                mn.ns = index(namespaces, "QName namespace");
                mn.name = index(strings, "QName name string");
                break;
            case Fields::NameAndSet:
                mn.name = index(strings, "Multiname name string");
                mn.nsSet = index(sets, "Multiname namespace set", false);
                break;
            case Fields::Name:
                mn.name = index(strings, "RTQName name string");
                break;
            case Fields::None:
                break;
            case Fields::Set:
                mn.nsSet = index(sets, "MultinameL namespace set", false);
                break;
            case Fields::TypeName: {
                baseAt[i] = m_position;
                mn.base = index(multinames, "TypeName base", false);
                size_t parameterCountAt = m_position;
                uint32_t parameters = u30();
                // The check comes first because the walk further down takes params[0] of each
                // TypeName for granted.
                if (parameters != 1)
                    fail(parameterCountAt,
                         "TypeName has " + std::to_string(parameters) + " parameters, not 1");
                paramAt[i] = m_position;
                mn.params.push_back(index(multinames, "TypeName parameter"));
                break;
            }
            case Fields::Unknown:
                fail(kindAt,
                     "multiname " + std::to_string(i) + " has unknown kind " + std::to_string(mn.kind));
        }
        block.multinames.push_back(std::move(mn));
    }

    // A TypeName's base is a plain name, and following parameters that are
    // TypeNames themselves always reaches a plain name or the any type.
    const auto& pool = block.multinames;
    for (uint32_t i = 1; i < pool.size(); ++i) {
        if (pool[i].kind != typeNameKind) continue;
        // The base index was range-checked while reading, and now that the pool is full its kind
        // can be looked up too.
        if (pool[pool[i].base].kind == typeNameKind)
            fail(baseAt[i], "base of TypeName " + std::to_string(i) + " is a TypeName");
        // Follows the parameters from entry i until one is 0 or a plain name. If entry 6 has
        // itself as its parameter, 6 is marked, its parameter 6 is found marked, and the block is
        // refused. The marks start afresh for each i, since two TypeNames may share a parameter
        // without forming a loop.
        std::vector<bool> visited(pool.size());
        for (uint32_t at = i; !visited[at];) {
            visited[at] = true;
            uint32_t parameter = pool[at].params[0];
            if (parameter == 0 || pool[parameter].kind != typeNameKind) break;
            if (visited[parameter])
                fail(paramAt[at], "parameters of TypeName " + std::to_string(i) + " loop");
            at = parameter;
        }
    }
}

// Reads the kind byte that follows an index already read, then checks the index against the pool
// this kind selects. The index comes first in the block, so the caller passes its offset for the
// error message.
DefaultValue Reader::value(const Block& block, uint32_t valueIndex, size_t indexAt) {
    size_t kindAt = m_position;
    uint8_t kind = u8();
    uint32_t limit;
    switch (kind) {
        case 0x01:
            limit = size(block.strings);
            break;
        case 0x03:
            limit = size(block.ints);
            break;
        case 0x04:
            limit = size(block.uints);
            break;
        case 0x06:
            limit = size(block.doubles);
            break;
        case 0x0A:
        case 0x0B:
        case 0x0C:
            // False, true and null have no pool, so a nonzero index is accepted whatever its size.
            return {valueIndex, kind};  // the kind is the value
        default:
            if (!isNamespaceKind(kind)) fail(kindAt, "unknown value kind " + std::to_string(kind));
            limit = size(block.namespaces);
            break;
    }
    if (valueIndex >= limit)
        fail(indexAt, "value index " + std::to_string(valueIndex) + " out of range " + std::to_string(limit));
    return {valueIndex, kind};
}

Method Reader::method(const Block& block) {
    uint32_t multinames = size(block.multinames);
    Method m;
    m.paramCount = count("param count");
    m.returnType = index(multinames, "return type");
    m.paramTypes.reserve(m.paramCount);
    for (uint32_t i = 0; i < m.paramCount; ++i) m.paramTypes.push_back(index(multinames, "param type"));
    m.name = index(size(block.strings), "method name string");
    m.flags = u8();
    if (m.flags & 0x08) {
        size_t countAt = m_position;
        uint32_t optionals = count("optional count");
        // The flag promises at least one default, and there can't be more defaults than
        // parameters.
        if (optionals == 0 || optionals > m.paramCount)
            fail(countAt, "optional count " + std::to_string(optionals) + " for " +
                              std::to_string(m.paramCount) + " params");
        for (uint32_t i = 0; i < optionals; ++i) {
            size_t indexAt = m_position;
            // A kind byte follows here even when the index is 0 and has to be consumed. Slot
            // traits differ: there, index 0 ends the value.
            uint32_t valueIndex = u30();
            // Index 0 stands for the declared type's default; its kind byte means nothing.
            m.optionals.push_back(valueIndex == 0 ? DefaultValue{0, u8()}
                                                  : value(block, valueIndex, indexAt));
        }
    }
    // The names have no count; the parameter count read above says how many follow.
    if (m.flags & 0x80) {
        for (uint32_t i = 0; i < m.paramCount; ++i)
            m.paramNames.push_back(index(size(block.strings), "param name string"));
    }
    return m;
}

std::vector<Trait> Reader::traits(const Block& block) {
    uint32_t multinames = size(block.multinames);
    uint32_t n = count("trait count");
    std::vector<Trait> list;
    list.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Trait t;
        t.name = index(multinames, "trait name", false);
        size_t kindAt = m_position;
        uint8_t kindByte = u8();
        // One byte holds both parts: 0x41 splits into kind 1, a method, and attribute 0x40,
        // metadata. The attributes keep their place in the high bits and are not shifted down.
        t.kind = kindByte & 0x0F;
        t.attributes = kindByte & 0xF0;
        switch (t.kind) {
            case 0:
            case 6: {
                t.slotId = u30();
                t.typeName = index(multinames, "slot type");
                size_t indexAt = m_position;
                t.valueIndex = u30();
                // With index 0 there is no kind byte, and reading one would take the next trait's
                // first byte.
                if (t.valueIndex != 0) t.valueKind = value(block, t.valueIndex, indexAt).kind;
                break;
            }
            case 1:
            case 2:
            case 3:
                t.dispatchId = u30();
                t.method = index(size(block.methods), "trait method");
                break;
            case 4:
                t.slotId = u30();
                // Checked against the announced count, since the instance list is still being
                // filled when the traits of an instance are read.
                t.classIndex = index(m_classCount, "trait class");
                break;
            default:
                fail(kindAt, "unknown trait kind " + std::to_string(t.kind));
        }
        if (t.attributes & 0x40) {
            uint32_t entries = count("trait metadata count");
            for (uint32_t j = 0; j < entries; ++j)
                t.metadata.push_back(index(size(block.metadata), "trait metadata"));
        }
        list.push_back(std::move(t));
    }
    return list;
}

Body Reader::body(const Block& block) {
    uint32_t multinames = size(block.multinames);
    Body b;
    b.method = index(size(block.methods), "body method");
    b.maxStack = u30();
    b.localCount = u30();
    b.initScopeDepth = u30();
    b.maxScopeDepth = u30();
    uint32_t codeLength = count("code length");
    // The code is copied as raw bytes and not decoded. count() has already made sure that this
    // many bytes are left.
    b.code.assign(m_data + m_position, m_data + m_position + codeLength);
    m_position += codeLength;
    uint32_t handlers = count("exception count");
    for (uint32_t i = 0; i < handlers; ++i) {
        ExceptionEntry e;
        // Handler positions only have to be valid u30 values; they are stored as read and not
        // compared with the code length.
        e.from = u30();
        e.to = u30();
        e.target = u30();
        e.type = index(multinames, "exception type");
        e.varName = index(multinames, "exception variable name");
        b.exceptions.push_back(e);
    }
    b.traits = traits(block);
    return b;
}

Block Reader::run() {
    Block block;
    if (m_end < 4) fail(0, "block shorter than its version word");
    // Both halves are little-endian, minor version first: 0x10 0x00 0x2E 0x00 gives minor 16 and
    // major 46.
    block.minorVersion = static_cast<uint16_t>(m_data[0] | (m_data[1] << 8));
    block.majorVersion = static_cast<uint16_t>(m_data[2] | (m_data[3] << 8));
    m_position = 4;

    constantPools(block);

    uint32_t n = count("method count");
    block.methods.reserve(n);
    for (uint32_t i = 0; i < n; ++i) block.methods.push_back(method(block));

    n = count("metadata count");
    for (uint32_t i = 0; i < n; ++i) {
        Metadata entry;
        entry.name = index(size(block.strings), "metadata name string");
        uint32_t items = count("metadata item count");
        for (uint32_t j = 0; j < items; ++j) {
            // Read into a variable before the value, because the order in which function arguments
            // are evaluated is not fixed and the key comes first in the block.
            uint32_t key = index(size(block.strings), "metadata key string");
            entry.items.emplace_back(key, index(size(block.strings), "metadata value string"));
        }
        block.metadata.push_back(std::move(entry));
    }

    // Traits of any class may name any class, so the count is known first.
    m_classCount = count("class count");
    uint32_t methods = size(block.methods);
    uint32_t multinames = size(block.multinames);
    // All instances come first and then all classes, with one shared count. Entry i of both lists
    // therefore describes the same class.
    for (uint32_t i = 0; i < m_classCount; ++i) {
        Instance instance;
        instance.name = index(multinames, "instance name", false);
        instance.superName = index(multinames, "super name");
        instance.flags = u8();
        // The namespace is present only when the flag is set; reading it without the flag would
        // shift the fields that follow.
        if (instance.flags & 0x08)
            instance.protectedNs = index(size(block.namespaces), "protected namespace");
        uint32_t interfaces = count("interface count");
        for (uint32_t j = 0; j < interfaces; ++j)
            instance.interfaces.push_back(index(multinames, "interface name", false));
        instance.iinit = index(methods, "instance initializer");
        instance.traits = traits(block);
        block.instances.push_back(std::move(instance));
    }
    for (uint32_t i = 0; i < m_classCount; ++i) {
        Class c;
        c.cinit = index(methods, "class initializer");
        c.traits = traits(block);
        block.classes.push_back(std::move(c));
    }

    n = count("script count");
    for (uint32_t i = 0; i < n; ++i) {
        Script s;
        s.init = index(methods, "script initializer");
        s.traits = traits(block);
        block.scripts.push_back(std::move(s));
    }

    n = count("method body count");
    for (uint32_t i = 0; i < n; ++i) block.bodies.push_back(body(block));

    // A sound block ends exactly with its last body, so leftover bytes mean that some count or
    // length was wrong.
    if (m_position != m_end)
        fail(m_position, std::to_string(bytesLeft()) + " bytes after the last method body");
    return block;
}

// String 0 means any name here, while the real empty string has an index of its own and prints as
// nothing.
std::string nameText(const Block& block, uint32_t stringIndex) {
    return stringIndex == 0 ? "*" : block.strings.at(stringIndex);
}

// Both namespace 0 and a namespace whose URI is empty give "", so the printed text can't tell them
// apart.
std::string uriOf(const Block& block, uint32_t namespaceIndex) {
    return namespaceIndex == 0 ? "" : block.strings.at(block.namespaces.at(namespaceIndex).uri);
}

// Builds the text by the kind's fields and calls itself for the base and parameters of a TypeName.
// With URI "p", a QName gives "p::Vector", and a TypeName on it with parameter 0 gives
// "p::Vector.<*>". The `at` lookups throw std::out_of_range if a block holds a bad index.
std::string nameOf(const Block& block, uint32_t index, size_t depth) {
    if (index == 0) return "*";
    // Only a TypeName recurses, and a chain longer than the pool must loop.
    if (depth > block.multinames.size())
        throw std::out_of_range("TypeName " + std::to_string(index) + " loops");
    const Multiname& mn = block.multinames.at(index);
    switch (multinameFields(mn.kind)) {
        case Fields::NamespaceAndName: {
            std::string uri = uriOf(block, mn.ns);
            // An empty URI is left out together with its "::", so a public name prints as the bare
            // name.
            return uri.empty() ? nameText(block, mn.name) : uri + "::" + nameText(block, mn.name);
        }
        case Fields::NameAndSet:
        case Fields::Set: {
            std::string text = "{";
            const std::vector<uint32_t>& set = block.namespaceSets.at(mn.nsSet);
            for (size_t i = 0; i < set.size(); ++i) text += (i ? "," : "") + uriOf(block, set[i]);
            // These two kinds carry no name in the pool, so "*" stands for the one supplied at run
            // time: a set of "a" and "b" prints as "{a,b}::*".
            return text + "}::" + (mn.kind == 0x1B || mn.kind == 0x1C ? "*" : nameText(block, mn.name));
        }
        case Fields::Name:
            return "*::" + nameText(block, mn.name);
        case Fields::None:
            return "*::*";
        case Fields::TypeName: {
            std::string text = nameOf(block, mn.base, depth + 1) + ".<";
            for (size_t i = 0; i < mn.params.size(); ++i)
                text += (i ? "," : "") + nameOf(block, mn.params[i], depth + 1);
            return text + ">";
        }
        case Fields::Unknown:
            break;
    }
    throw std::out_of_range("multiname " + std::to_string(index) + " has unknown kind " +
                            std::to_string(mn.kind));
}

}  // namespace

// The returned block owns copies of its strings and code, so the buffer may be released
// afterwards. Throws ReadError on the first problem and returns no partial result.
Block readBlock(const uint8_t* data, size_t length) {
    return Reader(data, length).run();
}

// Index 0 is accepted and gives "*". The range check here gives a clearer message than the
// vector's own exception would.
std::string qualifiedName(const Block& block, uint32_t multinameIndex) {
    if (multinameIndex >= block.multinames.size())
        throw std::out_of_range("multiname " + std::to_string(multinameIndex) + " out of range " +
                                std::to_string(block.multinames.size()));
    return nameOf(block, multinameIndex, 0);
}

}  // namespace abcread
