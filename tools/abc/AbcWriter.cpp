/*
 * Collects the pools and records of a bytecode block and turns them into bytes. Builder calls
 * intern constants and names or append records, and each returns the index that later records
 * refer to. Serializing first checks the references between records, then hands the writer to a
 * short-lived Emitter that walks the sections in their fixed order. The Emitter can break one
 * chosen rule on the way, and it patches counts or cuts the block only after all the bytes exist.
 * Pool indices start at 1, while methods, metadata, classes, scripts and bodies count from 0.
 */
#include "tools/abc/AbcWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "tools/abc/AbcBytes.h"

namespace abcgen {

namespace {

// Reports a broken precondition by throwing std::invalid_argument. The builder methods call it
// before they store their own record, so a refused record is not added. A string interned on the
// way, as in the qname overload that takes text, does stay in the pool.
void require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

// Tells whether an entry of this kind stores a string index. RTQNameL and MultinameL store no name
// and a TypeName refers to other multinames, so they give false. The Emitter uses the answer to
// decide whether a name fault fits and which field it changes.
bool hasName(MultinameKind kind) {
    switch (kind) {
        case MultinameKind::QName:
        case MultinameKind::QNameAttribute:
        case MultinameKind::Multiname:
        case MultinameKind::MultinameAttribute:
        case MultinameKind::RTQName:
        case MultinameKind::RTQNameAttribute:
            return true;
        default:
            return false;
    }
}

// The plain cast holds because both enums give the namespace kinds the same byte, for example
// Package and PackageNamespace are both 0x16. A kind added to one enum needs the same value in the
// other.
ValueKind valueKindOf(NamespaceKind kind) {
    return static_cast<ValueKind>(kind);
}

}  // namespace

void AbcWriter::setVersion(uint16_t minor, uint16_t major) {
    m_minorVersion = minor;
    m_majorVersion = major;
}

// Interns the value and returns its 1-based pool index, since index 0 is kept for "none". The
// candidate index is computed before the push and is dropped when the value is already known. On a
// new writer, adding 7, 9 and 7 again returns 1, 2 and 1.
uint32_t AbcWriter::intConstant(int32_t value) {
    auto [it, added] = m_intIndex.try_emplace(value, static_cast<uint32_t>(m_ints.size() + 1));
    if (added) m_ints.push_back(value);
    return it->second;
}

uint32_t AbcWriter::uintConstant(uint32_t value) {
    auto [it, added] = m_uintIndex.try_emplace(value, static_cast<uint32_t>(m_uints.size() + 1));
    if (added) m_uints.push_back(value);
    return it->second;
}

uint32_t AbcWriter::doubleConstant(double value) {
    // The key is the bit pattern and not the number. 0.0 and -0.0 compare equal as doubles but
    // must stay separate constants, and a NaN, which is not equal to itself, is still found again
    // when its bits match.
    auto [it, added] = m_doubleIndex.try_emplace(std::bit_cast<uint64_t>(value),
                                                 static_cast<uint32_t>(m_doubles.size() + 1));
    if (added) m_doubles.push_back(value);
    return it->second;
}

// Interns the text and returns its 1-based index. Empty text is treated like any other and gets a
// non-zero index, so a caller that means "no string" has to pass index 0 itself.
uint32_t AbcWriter::string(std::string_view utf8) {
    if (auto it = m_stringIndex.find(utf8); it != m_stringIndex.end()) return it->second;
    uint32_t index = static_cast<uint32_t>(m_strings.size() + 1);
    m_strings.emplace_back(utf8);
    m_stringIndex.emplace(std::string(utf8), index);
    return index;
}

// Interns a namespace by kind and URI index, except for private ones. The extra test for 0 in the
// check accepts "no URI" whatever the string count is.
uint32_t AbcWriter::namespaceEntry(NamespaceKind kind, uint32_t uriIndex) {
    require(uriIndex < stringCount() || uriIndex == 0, "namespace URI names no string");
    // Each private namespace is an identity of its own, so it is appended without a lookup. Two
    // calls with Private and URI index 3 give two entries, while two calls with Package and index
    // 3 share one. After the push the vector size is the new 1-based index.
    if (kind == NamespaceKind::Private) {
        m_namespaces.push_back({kind, uriIndex});
        return static_cast<uint32_t>(m_namespaces.size());
    }
    auto [it, added] = m_namespaceIndex.try_emplace({static_cast<uint8_t>(kind), uriIndex},
                                                    static_cast<uint32_t>(m_namespaces.size() + 1));
    if (added) m_namespaces.push_back({kind, uriIndex});
    return it->second;
}

uint32_t AbcWriter::namespaceEntry(NamespaceKind kind, std::string_view uri) {
    return namespaceEntry(kind, string(uri));
}

uint32_t AbcWriter::privateNamespace(std::string_view uri) {
    // An empty URI becomes index 0 here, whereas the text overload of namespaceEntry would intern
    // it as a string.
    return namespaceEntry(NamespaceKind::Private, uri.empty() ? 0 : string(uri));
}

// Every member must already be in the namespace pool, and 0 is refused because a set has no use
// for "none". An empty list passes and forms a set with no members. The members are written later
// in the order given here.
uint32_t AbcWriter::namespaceSet(const std::vector<uint32_t>& namespaces) {
    for (uint32_t member : namespaces)
        require(member != 0 && member < namespaceCount(), "namespace set member names no namespace");
    auto [it, added] =
        m_namespaceSetIndex.try_emplace(namespaces, static_cast<uint32_t>(m_namespaceSets.size() + 1));
    if (added) m_namespaceSets.push_back(namespaces);
    return it->second;
}

// Shared end of all the name builders. What first and second hold depends on the kind: namespace
// and name for a QName, name and set for a Multiname, name alone for an RTQName, set alone for a
// MultinameL, base and parameter for a TypeName. This is also the order on the wire. The kind is
// part of the key, so an attribute name never shares an entry with its plain form.
uint32_t AbcWriter::addMultiname(MultinameRecord record) {
    auto key = std::make_tuple(static_cast<uint8_t>(record.kind), record.first, record.second);
    auto [it, added] = m_multinameIndex.try_emplace(key, static_cast<uint32_t>(m_multinames.size() + 1));
    if (added) m_multinames.push_back(record);
    return it->second;
}

// Index 0 is accepted for either part here, but such a QName cannot name a trait or a class,
// because isQualifiedName later asks for both parts.
uint32_t AbcWriter::qname(uint32_t namespaceIndex, uint32_t nameIndex, bool attribute) {
    require(namespaceIndex < namespaceCount() || namespaceIndex == 0, "QName names no namespace");
    require(nameIndex < stringCount() || nameIndex == 0, "QName names no string");
    return addMultiname(
        {attribute ? MultinameKind::QNameAttribute : MultinameKind::QName, namespaceIndex, nameIndex});
}

uint32_t AbcWriter::qname(uint32_t namespaceIndex, std::string_view name, bool attribute) {
    return qname(namespaceIndex, string(name), attribute);
}

uint32_t AbcWriter::multiname(uint32_t nameIndex, uint32_t namespaceSetIndex, bool attribute) {
    require(nameIndex < stringCount() || nameIndex == 0, "multiname names no string");
    // Unlike the name, the set may not be 0, since a Multiname is looked up through its namespace
    // set.
    require(namespaceSetIndex != 0 && namespaceSetIndex < namespaceSetCount(),
            "multiname names no namespace set");
    return addMultiname({attribute ? MultinameKind::MultinameAttribute : MultinameKind::Multiname, nameIndex,
                         namespaceSetIndex});
}

uint32_t AbcWriter::rtqname(uint32_t nameIndex, bool attribute) {
    require(nameIndex < stringCount() || nameIndex == 0, "RTQName names no string");
    return addMultiname({attribute ? MultinameKind::RTQNameAttribute : MultinameKind::RTQName, nameIndex, 0});
}

uint32_t AbcWriter::rtqnameL(bool attribute) {
    // Neither part is stored, so the pool holds at most one plain and one attribute entry of this
    // sort.
    return addMultiname({attribute ? MultinameKind::RTQNameLAttribute : MultinameKind::RTQNameL, 0, 0});
}

uint32_t AbcWriter::multinameL(uint32_t namespaceSetIndex, bool attribute) {
    require(namespaceSetIndex != 0 && namespaceSetIndex < namespaceSetCount(),
            "MultinameL names no namespace set");
    return addMultiname(
        {attribute ? MultinameKind::MultinameLAttribute : MultinameKind::MultinameL, namespaceSetIndex, 0});
}

uint32_t AbcWriter::typeName(uint32_t baseIndex, uint32_t parameterIndex) {
    // Entries only name earlier entries, so a parameter chain cannot loop.
    require(baseIndex != 0 && baseIndex < multinameCount(), "TypeName base names no multiname");
    // Pool index 1 sits at vector position 0. The check above must come first, because a base of 0
    // would wrap around in the subtraction and read outside the vector. A parameter, unlike the
    // base, may itself be a TypeName, so nested types are built from the innermost outwards.
    require(m_multinames[baseIndex - 1].kind != MultinameKind::TypeName, "TypeName base is a TypeName");
    require(parameterIndex < multinameCount() || parameterIndex == 0,
            "TypeName parameter names no multiname");
    return addMultiname({MultinameKind::TypeName, baseIndex, parameterIndex});
}

// Takes the kind byte from the namespace entry itself, so index and kind agree: a default naming a
// Package namespace gets 0x16.
DefaultValue AbcWriter::namespaceDefault(uint32_t namespaceIndex) {
    require(namespaceIndex != 0 && namespaceIndex < namespaceCount(), "default names no namespace");
    return {namespaceIndex, valueKindOf(m_namespaces[namespaceIndex - 1].kind)};
}

// Stores the signature and returns its 0-based position. The size checks matter to the Emitter,
// which writes defaults for the trailing params and writes the param names without a count of
// their own.
uint32_t AbcWriter::addMethod(MethodSignature signature) {
    require(signature.optionals.size() <= signature.paramTypes.size(), "more defaults than params");
    require(signature.paramNames.empty() || signature.paramNames.size() == signature.paramTypes.size(),
            "param names must name every param");
    // Both bits are recomputed from the lists, whatever the caller passed, because they tell a
    // reader whether the lists follow. Flags of 0x09 with no defaults are stored as 0x01; with
    // defaults they stay 0x09. A bit that disagreed with its list would shift everything read
    // after it.
    signature.flags &= ~(MethodFlag::HasOptional | MethodFlag::HasParamNames);
    if (!signature.optionals.empty()) signature.flags |= MethodFlag::HasOptional;
    if (!signature.paramNames.empty()) signature.flags |= MethodFlag::HasParamNames;
    m_methods.push_back(std::move(signature));
    return static_cast<uint32_t>(m_methods.size() - 1);
}

uint32_t AbcWriter::addMetadata(MetadataEntry entry) {
    m_metadata.push_back(std::move(entry));
    return static_cast<uint32_t>(m_metadata.size() - 1);
}

uint32_t AbcWriter::addMetadata(std::string_view name,
                                const std::vector<std::pair<std::string_view, std::string_view>>& items) {
    MetadataEntry entry;
    entry.name = string(name);
    for (auto [key, value] : items) {
        // An empty key is stored as index 0, which marks an item without a key. An empty value is
        // still interned as a string.
        uint32_t keyIndex = key.empty() ? 0 : string(key);
        entry.items.emplace_back(keyIndex, string(value));
    }
    return addMetadata(std::move(entry));
}

// Both vectors grow together, so position i in each describes the same class and the returned
// index serves for both halves. The Emitter relies on this when it writes all instances first and
// all classes afterwards.
uint32_t AbcWriter::addClass(InstanceInfo instance, ClassInfo classInfo) {
    // Derived from the index, because the bit announces that a namespace index follows the flags
    // byte.
    instance.flags &= ~InstanceFlag::ProtectedNamespace;
    if (instance.protectedNamespace != 0) instance.flags |= InstanceFlag::ProtectedNamespace;
    m_instances.push_back(std::move(instance));
    m_classes.push_back(std::move(classInfo));
    return static_cast<uint32_t>(m_instances.size() - 1);
}

uint32_t AbcWriter::addScript(ScriptInfo script) {
    m_scripts.push_back(std::move(script));
    return static_cast<uint32_t>(m_scripts.size() - 1);
}

// The method has to be added before its body, and the range check must stay ahead of the lookup of
// its flags. Whether the method belongs to an interface is left to checkReferences, since the
// instance may be added later.
uint32_t AbcWriter::addBody(MethodBody body) {
    require(body.method < m_methods.size(), "body names no method");
    require(!(m_methods[body.method].flags & MethodFlag::Native), "a native method has no body");
    for (const MethodBody& other : m_bodies) require(other.method != body.method, "a method has one body");
    m_bodies.push_back(std::move(body));
    return static_cast<uint32_t>(m_bodies.size() - 1);
}

bool AbcWriter::hasBodyForMethodOf(const InstanceInfo& instance) const {
    for (const MethodBody& body : m_bodies) {
        // The instance initializer counts as a method of the instance, although no trait lists it.
        if (body.method == instance.initializer) return true;
        for (const Trait& t : instance.traits) {
            // For a class trait, index is a class number, and slots and consts do not use it.
            // Without this filter a class trait with index 2 would be taken for method 2.
            if (t.kind != TraitKind::Slot && t.kind != TraitKind::Const && t.kind != TraitKind::Class &&
                t.index == body.method)
                return true;
        }
    }
    return false;
}

// A type or trait name is a QName with both parts, or a name in a namespace set.
bool AbcWriter::isQualifiedName(uint32_t index) const {
    // This test also protects the subtraction below, so an arbitrary index may be passed in.
    if (index == 0 || index >= multinameCount()) return false;
    const MultinameRecord& name = m_multinames[index - 1];
    // In a QName first is the namespace, but in a Multiname first is the name. The set of a
    // Multiname needs no test because multiname() refuses 0. Attribute, runtime and TypeName
    // entries all fall through to false.
    if (name.kind == MultinameKind::QName) return name.first != 0 && name.second != 0;
    return name.kind == MultinameKind::Multiname && name.first != 0;
}

// Checks the finished collection and throws at the first reference that points nowhere. Builders
// cannot do this themselves, because a record may name something added after it, such as a trait
// whose class comes later. The lambdas below accept index 0 where it means "none" or "any";
// method() does not, because 0 is there a real method and an empty method list must fail.
void AbcWriter::checkReferences() const {
    auto string = [&](uint32_t index) { require(index < stringCount() || index == 0, "names no string"); };
    auto multiname = [&](uint32_t index) {
        require(index < multinameCount() || index == 0, "names no multiname");
    };
    auto method = [&](uint32_t index) { require(index < methodCount(), "names no method"); };
    auto value = [&](const DefaultValue& v) {
        // With index 0 the declared type's own default applies and the kind carries no meaning, so
        // nothing is checked.
        if (v.index == 0) return;
        switch (v.kind) {
            case ValueKind::Utf8:
                require(v.index < stringCount(), "default names no string");
                break;
            case ValueKind::Int:
                require(v.index < intCount(), "default names no int");
                break;
            case ValueKind::UInt:
                require(v.index < uintCount(), "default names no uint");
                break;
            case ValueKind::Double:
                require(v.index < doubleCount(), "default names no double");
                break;
            // These carry their kind value as index, 0x0A to 0x0C, which is not a pool position. A
            // range check would refuse them in a small pool.
            case ValueKind::False:
            case ValueKind::True:
            case ValueKind::Null:
                break;
            case ValueKind::TypeDefault:
                require(false, "a default with an index needs a kind");
                break;
            // The kinds left over are the namespace kinds, which all index the same pool.
            default:
                require(v.index < namespaceCount(), "default names no namespace");
                break;
        }
    };
    auto traits = [&](const std::vector<Trait>& list) {
        for (const Trait& t : list) {
            require(isQualifiedName(t.name), "a trait needs a qualified name");
            for (uint32_t m : t.metadata) require(m < metadataCount(), "trait names no metadata");
            if (t.kind == TraitKind::Slot || t.kind == TraitKind::Const) {
                multiname(t.type);
                value(t.value);
            } else if (t.kind == TraitKind::Class) {
                require(t.index < classCount(), "trait names no class");
            } else {
                // Methods, getters, setters and functions all keep a method number in index.
                method(t.index);
            }
        }
    };

    for (const MethodSignature& m : m_methods) {
        multiname(m.returnType);
        for (uint32_t type : m.paramTypes) multiname(type);
        string(m.name);
        for (const DefaultValue& v : m.optionals) value(v);
        for (uint32_t name : m.paramNames) string(name);
    }
    for (const MetadataEntry& entry : m_metadata) {
        string(entry.name);
        for (auto [key, item] : entry.items) {
            string(key);
            string(item);
        }
    }
    for (const InstanceInfo& instance : m_instances) {
        require(isQualifiedName(instance.name), "a class needs a qualified name");
        require(!(instance.flags & InstanceFlag::Interface) || instance.superName == 0,
                "an interface has no base");
        // Done here and not when the class or body is added, since the two can arrive in either
        // order. Clauses of the form "not interface, or condition" apply the condition to
        // interfaces alone.
        require(!(instance.flags & InstanceFlag::Interface) || !hasBodyForMethodOf(instance),
                "an interface method has no body");
        multiname(instance.superName);
        require(instance.protectedNamespace < namespaceCount() || instance.protectedNamespace == 0,
                "names no namespace");
        for (uint32_t i : instance.interfaces) multiname(i);
        method(instance.initializer);
        traits(instance.traits);
    }
    for (const ClassInfo& c : m_classes) {
        method(c.initializer);
        traits(c.traits);
    }
    for (const ScriptInfo& s : m_scripts) {
        method(s.initializer);
        traits(s.traits);
    }
    for (const MethodBody& body : m_bodies) {
        for (const ExceptionEntry& e : body.exceptions) {
            multiname(e.type);
            multiname(e.variableName);
        }
        traits(body.traits);
    }
}

// Writes the block in section order, applying the fault switch at the one
// field it names. Head counts are recorded so that a count can be replaced
// once the length of the whole block is known.
class AbcWriter::Emitter {
    // Where a count starts in the output and how many bytes its encoding takes, which is what
    // replaceCount needs to cut it out again.
    struct CountField {
        size_t position = 0;
        size_t length = 0;
    };

public:
    Emitter(const AbcWriter& writer, AbcFaultSwitch fault) : m_writer(writer), m_fault(fault) {}

    std::vector<uint8_t> run();

private:
    // The index must be in the numbering of the fault: loops over pools pass 1-based numbers,
    // loops over records 0-based ones.
    bool faultAt(AbcFault fault, uint32_t index) const {
        return m_fault.fault == fault && m_fault.at == index;
    }
    void headCount(AbcSection section, uint32_t count);
    void countExceedingBytesLeft(uint32_t count);
    void traits(const std::vector<Trait>& list);
    void methodSignature(uint32_t index, const MethodSignature& m);
    void body(uint32_t index, const MethodBody& b);
    void replaceCount(CountField field);
    uint32_t firstUnqualifiedName() const;
    uint32_t poolCountFor(ValueKind kind) const;

    const AbcWriter& m_writer;
    AbcFaultSwitch m_fault;
    AbcBytes m_out;
    // Indexed by the numeric value of AbcSection, so abcSectionCount has to grow with that enum.
    std::array<CountField, abcSectionCount> m_counts{};
    CountField m_oversizedCount{};
    // Both ordinals run through the whole block and are not reset per section, which lets a single
    // number select any trait or trait list.
    uint32_t m_traitOrdinal = 0;
    uint32_t m_traitListOrdinal = 0;
    // Set at each place that changes the output for the fault. run() throws when a fault was
    // requested and this is still false, so a new fault case has to set it too.
    bool m_applied = false;
};

void AbcWriter::Emitter::headCount(AbcSection section, uint32_t count) {
    // The position is taken before the count is appended, so it points at the first byte of the
    // count.
    m_counts[static_cast<size_t>(section)] = {m_out.size(), AbcBytes::encodedLength(count)};
    m_out.appendU30(count);
}

// Records a count that the fault switch will replace once the block is complete.
void AbcWriter::Emitter::countExceedingBytesLeft(uint32_t count) {
    m_oversizedCount = {m_out.size(), AbcBytes::encodedLength(count)};
    m_out.appendU30(count);
    m_applied = true;
}

// The count of the pool a default of this kind indexes.
uint32_t AbcWriter::Emitter::poolCountFor(ValueKind kind) const {
    switch (kind) {
        case ValueKind::Utf8:
            return m_writer.stringCount();
        case ValueKind::Int:
            return m_writer.intCount();
        case ValueKind::UInt:
            return m_writer.uintCount();
        case ValueKind::Double:
            return m_writer.doubleCount();
        case ValueKind::TypeDefault:
        case ValueKind::False:
        case ValueKind::True:
        case ValueKind::Null:
            throw std::invalid_argument("the default indexes no pool");
        default:
            return m_writer.namespaceCount();
    }
}

// Finds a name that cannot serve as a trait name. A TypeName is passed over although it would not
// qualify either, because the fault is defined for runtime and attribute names.
uint32_t AbcWriter::Emitter::firstUnqualifiedName() const {
    for (uint32_t i = 1; i <= m_writer.m_multinames.size(); ++i) {
        MultinameKind kind = m_writer.m_multinames[i - 1].kind;
        if (kind != MultinameKind::QName && kind != MultinameKind::Multiname &&
            kind != MultinameKind::TypeName)
            return i;
    }
    throw std::invalid_argument("the pool has no runtime or attribute name");
}

void AbcWriter::Emitter::traits(const std::vector<Trait>& list) {
    // Advanced for empty lists as well, so the numbering depends on the records and not on their
    // contents.
    uint32_t listOrdinal = m_traitListOrdinal++;
    if (faultAt(AbcFault::TraitCountExceedsBytesLeft, listOrdinal))
        countExceedingBytesLeft(static_cast<uint32_t>(list.size()));
    else
        m_out.appendU30(static_cast<uint32_t>(list.size()));
    for (const Trait& t : list) {
        uint32_t ordinal = m_traitOrdinal++;
        if (faultAt(AbcFault::TraitNameNotQualified, ordinal)) {
            m_out.appendU30(firstUnqualifiedName());
            m_applied = true;
        } else {
            m_out.appendU30(t.name);
        }
        uint8_t kind = static_cast<uint8_t>(t.kind);
        if (faultAt(AbcFault::TraitKindUnsupported, ordinal)) {
            kind = 7;
            m_applied = true;
        }
        // The mask drops other bits the caller may have set. Metadata is then set from the list
        // itself, so the bit and the list written at the end of the trait agree.
        uint8_t attributes = t.attributes & (TraitAttribute::Final | TraitAttribute::Override);
        if (!t.metadata.empty()) attributes |= TraitAttribute::Metadata;
        // Kind in the low four bits, attributes in the high four. An overriding getter with
        // metadata gives 0x02 | 0x20 | 0x40 = 0x62.
        m_out.appendU8(static_cast<uint8_t>(kind | attributes));
        // Switches on the real kind and not on the changed byte, so the fields of a trait whose
        // kind was replaced by 7 are still written in full.
        switch (t.kind) {
            case TraitKind::Slot:
            case TraitKind::Const:
                m_out.appendU30(t.slotId);
                m_out.appendU30(t.type);
                m_out.appendU30(t.value.index);
                // The kind byte exists only for a non-zero index. A default of true is written as
                // 0x0B for the index and 0x0B for the kind, while a type default is the single
                // byte 0x00.
                if (t.value.index != 0) {
                    uint8_t valueKind = static_cast<uint8_t>(t.value.kind);
                    if (faultAt(AbcFault::SlotDefaultKindIllegal, ordinal)) {
                        valueKind = 0x00;
                        m_applied = true;
                    }
                    m_out.appendU8(valueKind);
                }
                break;
            case TraitKind::Class:
                m_out.appendU30(t.slotId);
                if (faultAt(AbcFault::ClassTraitPastClassCount, ordinal)) {
                    m_out.appendU30(m_writer.classCount());
                    m_applied = true;
                } else {
                    m_out.appendU30(t.index);
                }
                break;
            case TraitKind::Function:
                m_out.appendU30(t.slotId);
                m_out.appendU30(t.index);
                break;
            default:
                m_out.appendU30(t.dispatchId);
                m_out.appendU30(t.index);
                break;
        }
        for (size_t i = 0; i < t.metadata.size(); ++i) {
            // The count goes out on the first pass of the loop, so an empty list writes nothing at
            // all, just as the missing Metadata bit announces.
            if (i == 0) m_out.appendU30(static_cast<uint32_t>(t.metadata.size()));
            if (i == 0 && faultAt(AbcFault::TraitMetadataPastCount, ordinal)) {
                m_out.appendU30(m_writer.metadataCount());
                m_applied = true;
            } else {
                m_out.appendU30(t.metadata[i]);
            }
        }
    }
}

void AbcWriter::Emitter::methodSignature(uint32_t index, const MethodSignature& m) {
    m_out.appendU30(static_cast<uint32_t>(m.paramTypes.size()));
    m_out.appendU30(m.returnType);
    for (uint32_t type : m.paramTypes) m_out.appendU30(type);
    if (faultAt(AbcFault::OversizedIndex, index)) {
        // appendU30 would throw for this value, so the unchecked form is used to get it into the
        // block.
        m_out.appendU32(AbcBytes::u30Limit);
        m_applied = true;
    } else {
        m_out.appendU30(m.name);
    }
    uint8_t flags = m.flags;
    if (faultAt(AbcFault::NativeMethodWithoutRow, index)) {
        flags |= MethodFlag::Native;
        m_applied = true;
    }
    // This fault is numbered by body, but the flag it changes sits in the method record, which
    // comes much earlier in the block. The search finds the method that the chosen body belongs
    // to.
    for (uint32_t b = 0; b < m_writer.m_bodies.size(); ++b) {
        if (m_writer.m_bodies[b].method == index && faultAt(AbcFault::BodyForNativeMethod, b)) {
            flags |= MethodFlag::Native;
            m_applied = true;
        }
    }
    m_out.appendU8(flags);
    if (!m.optionals.empty()) {
        // A copy, so that a fault changes the output and leaves the writer's own records as they
        // were.
        std::vector<DefaultValue> optionals = m.optionals;
        uint32_t count = static_cast<uint32_t>(optionals.size());
        if (faultAt(AbcFault::OptionalCountZero, index)) {
            // Only the count changes; the defaults are still written after it.
            count = 0;
            m_applied = true;
        } else if (faultAt(AbcFault::OptionalCountAboveParams, index)) {
            count = static_cast<uint32_t>(m.paramTypes.size() + 1);
            // Pads with the last default so that as many entries follow as the count says. With
            // two params and one default d, the count is 3 and d is written three times.
            optionals.resize(count, optionals.back());
            m_applied = true;
        }
        if (faultAt(AbcFault::DefaultKindIllegal, index)) {
            optionals.front().kind = ValueKind::TypeDefault;
            m_applied = true;
        }
        if (faultAt(AbcFault::DefaultIndexPastPool, index)) {
            optionals.front().index = poolCountFor(optionals.front().kind);
            m_applied = true;
        }
        m_out.appendU30(count);
        for (const DefaultValue& v : optionals) {
            m_out.appendU30(v.index);
            m_out.appendU8(static_cast<uint8_t>(v.kind));
        }
    }
    // No count precedes the names. A reader uses the param count, which addMethod has made equal
    // to the number of names.
    for (uint32_t name : m.paramNames) m_out.appendU30(name);
}

void AbcWriter::Emitter::body(uint32_t index, const MethodBody& b) {
    m_out.appendU30(b.method);
    m_out.appendU30(b.maxStack);
    m_out.appendU30(b.localCount);
    m_out.appendU30(b.initScopeDepth);
    m_out.appendU30(b.maxScopeDepth);
    m_out.appendU30(static_cast<uint32_t>(b.code.size()));
    m_out.appendBytes(b.code.data(), b.code.size());
    m_out.appendU30(static_cast<uint32_t>(b.exceptions.size()));
    for (size_t i = 0; i < b.exceptions.size(); ++i) {
        const ExceptionEntry& e = b.exceptions[i];
        m_out.appendU30(e.from);
        m_out.appendU30(e.to);
        m_out.appendU30(e.target);
        m_out.appendU30(e.type);
        // Applies to the first handler alone. A body without handlers never gets here, so the
        // fault stays unapplied and run() reports it.
        if (i == 0 && faultAt(AbcFault::ExceptionVariablePastPool, index)) {
            m_out.appendU30(m_writer.multinameCount());
            m_applied = true;
        } else {
            m_out.appendU30(e.variableName);
        }
    }
    traits(b.traits);
}

// Replaces a recorded count by one more than the number of bytes after it. With a one-byte count
// at position 100 in a block of 301 bytes, 200 bytes follow, so 201 is written as 0xC9 0x01 and
// the block grows to 302 bytes.
void AbcWriter::Emitter::replaceCount(CountField field) {
    // The bytes after the count do not depend on how long its encoding is.
    size_t bytesLeft = m_out.size() - field.position - field.length;
    std::vector<uint8_t> encoded = AbcBytes::encodeU32(static_cast<uint32_t>(bytesLeft + 1));
    auto& bytes = m_out.bytes();
    auto at = bytes.begin() + static_cast<ptrdiff_t>(field.position);
    bytes.erase(at, at + static_cast<ptrdiff_t>(field.length));
    // The position is computed afresh because the erase invalidated the iterator. A new encoding
    // of another length moves everything behind it, so recorded positions further on no longer
    // hold, and one replacement per run is the limit.
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(field.position), encoded.begin(), encoded.end());
    m_applied = true;
}

// Writes the whole block once. The ordinals run on and the buffer is moved out at the end, so each
// block needs a new Emitter.
std::vector<uint8_t> AbcWriter::Emitter::run() {
    const AbcWriter& w = m_writer;
    uint16_t major = w.m_majorVersion;
    if (m_fault.fault == AbcFault::UnacceptedVersion) {
        major = major == 45 ? 44 : 45;
        m_applied = true;
    }
    // Minor version first, each as two bytes with the low one first: minor 16 and major 46 become
    // 0x10 0x00 0x2E 0x00.
    m_out.appendU8(static_cast<uint8_t>(w.m_minorVersion));
    m_out.appendU8(static_cast<uint8_t>(w.m_minorVersion >> 8));
    m_out.appendU8(static_cast<uint8_t>(major));
    m_out.appendU8(static_cast<uint8_t>(major >> 8));

    headCount(AbcSection::IntPool, w.intCount());
    for (int32_t v : w.m_ints) m_out.appendS32(v);
    headCount(AbcSection::UIntPool, w.uintCount());
    for (uint32_t v : w.m_uints) m_out.appendU32(v);
    headCount(AbcSection::DoublePool, w.doubleCount());
    for (double v : w.m_doubles) m_out.appendD64(v);
    headCount(AbcSection::StringPool, w.stringCount());
    for (const std::string& s : w.m_strings) m_out.appendCountedBytes(s);

    headCount(AbcSection::NamespacePool, w.namespaceCount());
    // Counts from 1 so that i is the pool index used by fault switches and references. Entry 0 has
    // no bytes in the block.
    for (uint32_t i = 1; i <= w.m_namespaces.size(); ++i) {
        const NamespaceRecord& ns = w.m_namespaces[i - 1];
        uint8_t kind = static_cast<uint8_t>(ns.kind);
        uint32_t uri = ns.uri;
        if (faultAt(AbcFault::NamespaceKindUnknown, i)) {
            kind = 0x01;
            m_applied = true;
        }
        if (faultAt(AbcFault::NamespaceUriPastStringPool, i)) {
            uri = w.stringCount();
            m_applied = true;
        }
        m_out.appendU8(kind);
        m_out.appendU30(uri);
    }

    headCount(AbcSection::NamespaceSetPool, w.namespaceSetCount());
    for (uint32_t i = 1; i <= w.m_namespaceSets.size(); ++i) {
        const std::vector<uint32_t>& set = w.m_namespaceSets[i - 1];
        if (faultAt(AbcFault::SetSizeExceedsBytesLeft, i))
            countExceedingBytesLeft(static_cast<uint32_t>(set.size()));
        else
            m_out.appendU30(static_cast<uint32_t>(set.size()));
        for (size_t j = 0; j < set.size(); ++j) {
            uint32_t member = set[j];
            if (j == 0 && faultAt(AbcFault::NamespaceSetMemberZero, i)) {
                member = 0;
                m_applied = true;
            } else if (j == 0 && faultAt(AbcFault::NamespaceSetMemberPastPool, i)) {
                member = w.namespaceCount();
                m_applied = true;
            }
            m_out.appendU30(member);
        }
    }

    headCount(AbcSection::MultinamePool, w.multinameCount());
    for (uint32_t i = 1; i <= w.m_multinames.size(); ++i) {
        // Taken by value, since the fault cases below overwrite its fields.
        MultinameRecord mn = w.m_multinames[i - 1];
        uint8_t kindByte = static_cast<uint8_t>(mn.kind);
        uint32_t parameterCount = 1;
        // Runs the change when the fault selects this entry. A fault that selects an entry of the
        // wrong kind throws at once, instead of quietly producing a block that breaks no rule or a
        // different one.
        auto apply = [&](AbcFault fault, bool applicable, auto change) {
            if (!faultAt(fault, i)) return;
            require(applicable, "the fault does not fit this multiname");
            change();
            m_applied = true;
        };
        bool isQName = mn.kind == MultinameKind::QName || mn.kind == MultinameKind::QNameAttribute;
        bool isTypeName = mn.kind == MultinameKind::TypeName;
        // Every kind that has a name keeps it in first, apart from the two QName kinds, where the
        // namespace takes that place.
        bool nameInFirst = hasName(mn.kind) && !isQName;
        bool hasSet = mn.kind == MultinameKind::Multiname || mn.kind == MultinameKind::MultinameAttribute ||
                      mn.kind == MultinameKind::MultinameL || mn.kind == MultinameKind::MultinameLAttribute;
        bool setInFirst =
            mn.kind == MultinameKind::MultinameL || mn.kind == MultinameKind::MultinameLAttribute;
        apply(AbcFault::MultinameKindUnknown, true, [&] { kindByte = 0x08; });
        apply(AbcFault::MultinameNamePastStringPool, hasName(mn.kind),
              [&] { (nameInFirst ? mn.first : mn.second) = w.stringCount(); });
        apply(AbcFault::MultinameNamespacePastPool, isQName, [&] { mn.first = w.namespaceCount(); });
        apply(AbcFault::MultinameSetPastPool, hasSet,
              [&] { (setInFirst ? mn.first : mn.second) = w.namespaceSetCount(); });
        apply(AbcFault::TypeNameBaseIsTypeName, isTypeName, [&] { mn.first = i; });
        apply(AbcFault::TypeNameBasePastPool, isTypeName, [&] { mn.first = w.multinameCount(); });
        apply(AbcFault::TypeNameParameterCount, isTypeName, [&] { parameterCount = 2; });
        apply(AbcFault::TypeNameParameterPastPool, isTypeName, [&] { mn.second = w.multinameCount(); });
        apply(AbcFault::TypeNameParameterCycle, isTypeName, [&] { mn.second = i; });

        m_out.appendU8(kindByte);
        // Uses the stored kind, so an entry written with the unknown byte 0x08 keeps its usual
        // fields behind it.
        switch (mn.kind) {
            case MultinameKind::QName:
            case MultinameKind::QNameAttribute:
            case MultinameKind::Multiname:
            case MultinameKind::MultinameAttribute:
                m_out.appendU30(mn.first);
                m_out.appendU30(mn.second);
                break;
            case MultinameKind::RTQName:
            case MultinameKind::RTQNameAttribute:
            case MultinameKind::MultinameL:
            case MultinameKind::MultinameLAttribute:
                m_out.appendU30(mn.first);
                break;
            case MultinameKind::RTQNameL:
            case MultinameKind::RTQNameLAttribute:
                break;
            case MultinameKind::TypeName:
                m_out.appendU30(mn.first);
                m_out.appendU30(parameterCount);
                // One parameter is written even when the count before it says 2.
                m_out.appendU30(mn.second);
                break;
        }
    }

    headCount(AbcSection::Methods, w.methodCount());
    for (uint32_t i = 0; i < w.m_methods.size(); ++i) methodSignature(i, w.m_methods[i]);

    headCount(AbcSection::Metadata, w.metadataCount());
    for (uint32_t i = 0; i < w.m_metadata.size(); ++i) {
        const MetadataEntry& entry = w.m_metadata[i];
        if (faultAt(AbcFault::MetadataNamePastStringPool, i)) {
            m_out.appendU30(w.stringCount());
            m_applied = true;
        } else {
            m_out.appendU30(entry.name);
        }
        m_out.appendU30(static_cast<uint32_t>(entry.items.size()));
        for (auto [key, value] : entry.items) {
            m_out.appendU30(key);
            m_out.appendU30(value);
        }
    }

    headCount(AbcSection::Classes, w.classCount());
    for (uint32_t i = 0; i < w.m_instances.size(); ++i) {
        const InstanceInfo& instance = w.m_instances[i];
        if (faultAt(AbcFault::InstanceNamePastMultinamePool, i)) {
            m_out.appendU30(w.multinameCount());
            m_applied = true;
        } else {
            m_out.appendU30(instance.name);
        }
        m_out.appendU30(instance.superName);
        uint8_t flags = instance.flags;
        if (faultAt(AbcFault::InterfaceWithMethodBody, i)) {
            // An instance that is already an interface, or has no method with a body, would not
            // show the intended conflict, so it is refused.
            require(!(flags & InstanceFlag::Interface) && w.hasBodyForMethodOf(instance),
                    "the fault does not fit this instance");
            flags |= InstanceFlag::Interface;
            m_applied = true;
        }
        m_out.appendU8(flags);
        if (instance.flags & InstanceFlag::ProtectedNamespace) m_out.appendU30(instance.protectedNamespace);
        if (faultAt(AbcFault::InterfaceCountOversized, i)) {
            // 2^28 is below the 2^30 limit, so appendU30 takes it. The real interface list still
            // follows.
            m_out.appendU30(0x10000000);
            m_applied = true;
        } else {
            m_out.appendU30(static_cast<uint32_t>(instance.interfaces.size()));
        }
        for (uint32_t name : instance.interfaces) m_out.appendU30(name);
        m_out.appendU30(instance.initializer);
        traits(instance.traits);
    }
    // This half has no count of its own; the class count written before the instances covers both.
    // All instance trait lists are numbered before the class ones, so with three classes the list
    // of class 0 is number 3.
    for (uint32_t i = 0; i < w.m_classes.size(); ++i) {
        if (faultAt(AbcFault::InitializerBoundTwice, i)) {
            m_out.appendU30(w.m_instances[i].initializer);
            m_applied = true;
        } else {
            m_out.appendU30(w.m_classes[i].initializer);
        }
        traits(w.m_classes[i].traits);
    }

    headCount(AbcSection::Scripts, w.scriptCount());
    for (uint32_t i = 0; i < w.m_scripts.size(); ++i) {
        if (faultAt(AbcFault::ScriptInitializerPastMethods, i)) {
            m_out.appendU30(w.methodCount());
            m_applied = true;
        } else {
            m_out.appendU30(w.m_scripts[i].initializer);
        }
        traits(w.m_scripts[i].traits);
    }

    // Decided before the loop because the count in front of the bodies must already include the
    // extra one. A number past the last body leaves this false, and the final check then throws.
    bool duplicate = m_fault.fault == AbcFault::DuplicateMethodBody && m_fault.at < w.bodyCount();
    headCount(AbcSection::MethodBodies, w.bodyCount() + (duplicate ? 1 : 0));
    for (uint32_t i = 0; i < w.m_bodies.size(); ++i) {
        size_t start = m_out.size();
        body(i, w.m_bodies[i]);
        if (duplicate && i == m_fault.at) {
            // Copies the finished bytes instead of calling body() again, which would advance the
            // trait ordinals and shift the numbering of later bodies.
            std::vector<uint8_t> copy(m_out.bytes().begin() + static_cast<ptrdiff_t>(start),
                                      m_out.bytes().end());
            m_out.appendBytes(copy.data(), copy.size());
            m_applied = true;
        }
    }

    if (m_fault.fault == AbcFault::CountExceedsBytesLeft) {
        require(m_fault.at < abcSectionCount, "no such section");
        replaceCount(m_counts[m_fault.at]);
    }
    if (m_fault.fault == AbcFault::TraitCountExceedsBytesLeft ||
        m_fault.fault == AbcFault::SetSizeExceedsBytesLeft) {
        // If no list or set matched, m_oversizedCount is still zero and the replacement would
        // damage the start of the block. Skipping it leads to the final check, which throws.
        if (m_applied) replaceCount(m_oversizedCount);
    }
    if (m_fault.fault == AbcFault::TruncatedAt) {
        // Cutting at the full size would change nothing, so it is refused. Cutting at 0 is allowed
        // and gives an empty block.
        require(m_fault.at < m_out.size(), "truncation at or past the end");
        m_out.bytes().resize(m_fault.at);
        m_applied = true;
    }
    // Catches a fault number that matched no entry, so a caller does not receive an intact block
    // while expecting a broken one.
    require(m_fault.fault == AbcFault::None || m_applied, "the fault names no entry it fits");
    return std::move(m_out.bytes());
}

// Checks the references before any fault is applied, so what the switch changes is not mistaken
// for an error in the records. The writer itself is not altered, and the same records can be
// written again with another fault.
std::vector<uint8_t> AbcWriter::bytes(AbcFaultSwitch fault) const {
    checkReferences();
    return Emitter(*this, fault).run();
}

}  // namespace abcgen
