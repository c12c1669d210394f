#include "tools/gen/ConstantsHeaderWriter.h"

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tools/gen/NameMangler.h"
#include "tools/gen/SlotLayout.h"

namespace abcgen::decl {

namespace {

// The names of one C++ scope, so that two script names that mangle alike are
// caught before the compiler sees them.
class Scope {
public:
    explicit Scope(std::string description) : m_description(std::move(description)) {}

    void reserve(const std::string& name) { m_names.emplace(name, "a name of the header itself"); }

    void add(const std::string& name, const std::string& what, const SourcePos& pos) {
        auto [it, added] = m_names.emplace(name, what);
        if (!added)
            throw DeclError(pos,
                            what + " and " + it->second + " both become " + name + " in " + m_description);
    }

private:
    std::string m_description;
    std::map<std::string, std::string> m_names;
};

class HeaderWriter {
public:
    HeaderWriter(const Block& block, const EmittedBlock& emitted)
        : b(block), e(emitted), m_layouts(&declaredNativeSide, nullptr) {}

    std::string run() {
        blockHeader("Named constants of the bytecode block " + b.name + ", generated from its declarations.");
        for (const TypeInfo* t : b.classes) {
            addTypeName(*t);
            typeNamespace(*t);
        }
        for (const BlockScript& s : b.scripts) scriptNamespace(s);
        importedBlocks();
        membersAndPools();
        out << "\n} // namespace abcblock::" << b.name << "\n";
        return out.str();
    }

    // The same constants in the split files: the exports header (counts, URIs, each
    // class's index and script, the imported blocks), one header per package with
    // the rest of its classes' constants, and one with the scripts, the member
    // numbers and the pool names.
    std::vector<ConstantsFile> runSplit() {
        const std::vector<std::string> files = constantsFilesOf(b, true);
        const std::string exports = files.front();
        const std::string scripts = files.back();
        switchTo(exports);
        blockHeader(
            "The exported constants of the bytecode block " + b.name +
            ", generated from its declarations: counts,\n// URIs, class indices and imports. The rest "
            "is in " +
            b.name + "Package.<package>.h and " + scripts + ".");
        for (const TypeInfo* t : b.classes) {
            addTypeName(*t);
            out << "\n// " << (t->isInterface ? "interface " : "class ") << t->qualifiedName() << "\n";
            open(t->cppName);
            constant("classIndex", static_cast<size_t>(t->classIndex));
            constant("script", static_cast<size_t>(t->scriptIndex));
            close(t->cppName);
        }
        importedBlocks();
        for (const TypeInfo* t : b.classes) {
            switchTo(packageFileOf(b, t->package));
            typeNamespace(*t, false);
        }
        switchTo(scripts);
        for (const BlockScript& s : b.scripts) scriptNamespace(s);
        membersAndPools();
        switchTo("");
        std::vector<ConstantsFile> result;
        for (const std::string& name : files) {
            std::string content = std::move(m_files[name]);
            if (name != exports)
                content = "// Named constants of the bytecode block " + b.name +
                          ", generated from its declarations.\n// Do not edit: change the declarations "
                          "instead.\n#pragma once\n\n#include \"" +
                          exports + "\"\n\nnamespace abcblock::" + b.name + " {\n" + content;
            result.push_back({name, content + "\n} // namespace abcblock::" + b.name + "\n"});
        }
        return result;
    }

private:
    // Sends what follows to the file `name`; "" ends the last one.
    void switchTo(const std::string& name) {
        if (!m_current.empty()) m_files[m_current] += out.str();
        out.str("");
        m_current = name;
    }

    // The top of the one header or of the exports header, up to the classes: the
    // imported records, the counts and URIs, with the names of the block's
    // namespace reserved.
    void blockHeader(const std::string& title) {
        out << "// " << title << "\n// Do not edit: change the declarations instead.\n"
            << "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n";
        importedRecords();
        out << "namespace abcblock::" << b.name << " {\n\n"
            << "extern const uint8_t abcBytes[];\nextern const size_t abcLength;\n\n";
        for (const char* fixed : {"abcBytes", "abcLength", "methodCount", "classCount", "scriptCount",
                                  "metadataCount", "multinameCount", "stringCount", "versionedURIs",
                                  "multinames", "strings", "MemberNumber", "memberNumbers", "UsedMultiname",
                                  "usedMultinames", "UsedString", "usedStrings", "imports", "SlotKind"})
            m_top.reserve(fixed);
        for (size_t i = 0; i < b.scripts.size(); ++i) m_top.reserve("script" + std::to_string(i));

        constant("methodCount", b.methods.size());
        constant("classCount", b.classes.size());
        constant("scriptCount", b.scripts.size());
        constant("metadataCount", e.metadataCount);
        constant("multinameCount", e.multinameCount, "pool count as written: entries + 1");
        constant("stringCount", e.stringCount, "pool count as written: entries + 1");
        out << "\n// The package names whose public namespaces carry API versions; ends with a null entry.\n"
            << "inline constexpr const char* versionedURIs[] = {";
        for (const std::string& uri : b.versionedURIs) out << quoted(uri) << ", ";
        out << "nullptr};\n";
        slotKindEnum();
    }

    void addTypeName(const TypeInfo& t) {
        m_top.add(t.cppName, (t.isInterface ? "interface " : "class ") + t.qualifiedName(), t.decl->pos);
    }

    void membersAndPools() {
        memberNumbers();
        poolNamespace("multinames", "Multiname pool indices by name.", e.multinames, e.usedMultinames);
        poolNamespace("strings", "String pool indices by text.", e.strings, e.usedStrings);
        usedEntryTables();
    }

    static std::string quoted(const std::string& text) {
        std::string q = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                q += '\\';
                q += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7F) {
                static const char digits[] = "01234567";
                q += '\\';
                q += digits[(c >> 6) & 7];
                q += digits[(c >> 3) & 7];
                q += digits[c & 7];
            } else {
                q += static_cast<char>(c);
            }
        }
        return q + "\"";
    }

    void constant(const std::string& name, size_t value, const std::string& comment = "") {
        out << indent() << "inline constexpr uint32_t " << name << " = " << value << ";";
        if (!comment.empty()) out << " // " << comment;
        out << "\n";
    }

    std::string indent() const { return std::string(static_cast<size_t>(m_depth) * 4, ' '); }

    void open(const std::string& name) {
        out << indent() << "namespace " << name << " {\n";
        ++m_depth;
    }

    void close(const std::string& name) {
        --m_depth;
        out << indent() << "} // namespace " << name << "\n";
    }

    static std::string describe(const MethodMember& m) {
        return std::string(m.kind == BindingKind::Getter   ? "getter "
                           : m.kind == BindingKind::Setter ? "setter "
                                                           : "method ") +
               m.method->name;
    }

    // One row per numbered member of a type, for checking the numbers against the
    // ones the VM works out when it loads the block.
    struct MemberRow {
        uint32_t owner;  // class index, or script index for a script's global object
        const char* side;
        const char* kind;
        uint32_t index;
        int methodIndex;  // -1 for slots
        std::string name;
    };

    void memberNumbers() {
        out << "\n// Every numbered member: owner (class index, or script index for kGlobal), side, kind,\n"
            << "// slot or dispatch index, method index (-1 for slots) and name.\n"
            << "struct MemberNumber {\n    enum Side : uint8_t { kInstance, kStatics, kGlobal };\n"
            << "    enum Kind : uint8_t { kSlot, kMethod, kGetter, kSetter };\n"
            << "    uint32_t owner;\n    Side side;\n    Kind kind;\n    uint32_t index;\n    int32_t "
               "methodIndex;\n"
            << "    const char* name;\n};\n\ninline constexpr MemberNumber memberNumbers[] = {\n";
        for (const MemberRow& r : m_rows)
            out << "    {" << r.owner << ", MemberNumber::" << r.side << ", MemberNumber::" << r.kind << ", "
                << r.index << ", " << r.methodIndex << ", " << quoted(r.name) << "},\n";
        out << "};\n";
    }

    void collect(uint32_t owner, const char* sideName, const Traits& traits) {
        for (const SlotInfo& s : traits.slots)
            m_rows.push_back({owner, sideName, "kSlot", s.index, -1, s.name});
        for (const MethodMember& m : traits.methods)
            m_rows.push_back({owner, sideName,
                              m.kind == BindingKind::Getter   ? "kGetter"
                              : m.kind == BindingKind::Setter ? "kSetter"
                                                              : "kMethod",
                              m.dispatchIndex, m.method->index, m.method->name});
    }

    void side(const char* name, const Traits& traits, const SideLayout* layout = nullptr) {
        open(name);
        constant("slotCount", traits.slotCount, "including inherited slots");
        constant("methodCount", traits.methodCount, "including inherited dispatch entries");
        if (!traits.slots.empty()) {
            Scope scope(traits.description + " slots");
            open("slot");
            for (const SlotInfo& s : traits.slots) {
                scope.add(s.cppName, "slot " + s.name, s.pos);
                constant(s.cppName, s.index);
            }
            close("slot");
            if (layout) slotPlaces(*layout);
        }
        if (!traits.methods.empty()) {
            Scope dispatchScope(traits.description + " dispatch entries");
            open("dispatch");
            for (const MethodMember& m : traits.methods) {
                dispatchScope.add(m.cppName, describe(m), m.method->pos);
                constant(m.cppName, m.dispatchIndex);
            }
            close("dispatch");
            open("method");
            for (const MethodMember& m : traits.methods)
                constant(m.cppName, static_cast<size_t>(m.method->index));
            close("method");
        }
        close(name);
    }

    // Closures and activations of a set of methods, in method order.
    void closuresAndActivations(const std::vector<const BlockMethod*>& methods, const std::string& what) {
        std::vector<const BlockMethod*> closures;
        std::vector<const BlockMethod*> withActivation;
        std::function<void(const BlockMethod*)> visit = [&](const BlockMethod* m) {
            if (m->activation) withActivation.push_back(m);
            for (const BlockMethod* c : m->closures) {
                closures.push_back(c);
                visit(c);
            }
        };
        for (const BlockMethod* m : methods) visit(m);
        if (!closures.empty()) {
            Scope scope("closures of " + what);
            open("closure");
            for (const BlockMethod* c : closures) {
                scope.add(c->cppName, "closure " + c->name, c->pos);
                constant(c->cppName, static_cast<size_t>(c->index));
            }
            close("closure");
        }
        if (!withActivation.empty()) {
            Scope scope("activations of " + what);
            open("activation");
            for (const BlockMethod* m : withActivation) {
                scope.add(m->cppName, "the activation of " + (m->name.empty() ? m->cppName : m->name),
                          m->pos);
                open(m->cppName);
                constant("slotCount", m->activation->slotCount);
                Scope slots(m->activation->description);
                for (const SlotInfo& s : m->activation->slots) {
                    slots.add(s.cppName, "slot " + s.name, s.pos);
                    constant(s.cppName, s.index);
                }
                slotPlaces(m_layouts.plain(*m->activation, kPlainObjectSlotStart));
                close(m->cppName);
            }
            close("activation");
        }
    }

    // A class's constants; its index and script only when `withIndex` (the split
    // files keep those in the exports header).
    void typeNamespace(const TypeInfo& t, bool withIndex = true) {
        out << "\n// " << (t.isInterface ? "interface " : "class ") << t.qualifiedName() << "\n";
        open(t.cppName);
        if (withIndex) {
            constant("classIndex", static_cast<size_t>(t.classIndex));
            constant("script", static_cast<size_t>(t.scriptIndex));
        }
        constant("cinit", static_cast<size_t>(t.cinit->index));
        constant("iinit", static_cast<size_t>(t.iinit->index));
        side("instance", t.instance, &m_layouts.instance(t));
        side("statics", t.statics, &m_layouts.statics(t));
        collect(uint32_t(t.classIndex), "kInstance", t.instance);
        collect(uint32_t(t.classIndex), "kStatics", t.statics);
        std::vector<const BlockMethod*> methods{t.cinit};
        methods.insert(methods.end(), t.methods.begin(), t.methods.end());
        methods.push_back(t.iinit);
        closuresAndActivations(methods, t.qualifiedName());
        close(t.cppName);
    }

    void scriptNamespace(const BlockScript& s) {
        std::string name = "script" + std::to_string(s.index);
        out << "\n";
        open(name);
        constant("index", static_cast<size_t>(s.index));
        constant("init", static_cast<size_t>(s.init->index));
        const SideLayout global = m_layouts.plain(s.global, kPlainObjectSlotStart);
        side("global", s.global, &global);
        collect(uint32_t(s.index), "kGlobal", s.global);
        std::vector<const BlockMethod*> methods;
        for (const ScriptEntry& entry : s.entries)
            if (entry.function) methods.push_back(entry.function);
        methods.push_back(s.init);
        closuresAndActivations(methods, name);
        close(name);
    }

    void importedRecords() {
        if (b.imports.empty()) return;
        out << "namespace Quenvar {\nstruct CompiledBlockRecord;\n}\n";
        for (const ImportedBlock& i : b.imports)
            out << "namespace abcblock::" << i.origin.block
                << " {\nextern const ::Quenvar::CompiledBlockRecord record;\n}\n";
        out << "\n";
    }

    // Each imported block's record, which aotPoolForBlock takes to reach its pool, and
    // the class index of each of its classes this block refers to.
    void importedBlocks() {
        if (b.imports.empty()) return;
        out << "\n// The blocks this one imports: their records and the classes of theirs it refers to.\n";
        open("imports");
        Scope blocks("namespace imports");
        for (const ImportedBlock& i : b.imports) {
            blocks.add(i.origin.block, "block " + i.origin.block, SourcePos{});
            open(i.origin.block);
            out << indent() << "inline constexpr const ::Quenvar::CompiledBlockRecord* record = &::abcblock::"
                << i.origin.block << "::record;\n";
            Scope classes("namespace imports::" + i.origin.block);
            classes.reserve("record");
            for (const ImportedClass& c : i.classes) {
                classes.add(c.type->cppName, "class " + c.type->qualifiedName(), c.type->decl->pos);
                out << indent() << "namespace " << c.type->cppName
                    << " { inline constexpr uint32_t classIndex = " << c.classIndex << "; }\n";
            }
            close(i.origin.block);
        }
        close("imports");
    }

    // The C++ name of each entry, derived from its text; a name that several entries
    // share names none of them.
    static std::map<std::string, std::vector<const NamedIndex*>> namesOf(
        const std::vector<NamedIndex>& entries) {
        std::map<std::string, std::vector<const NamedIndex*>> byName;
        for (const NamedIndex& entry : entries) {
            int version = -1;
            std::string text = stripVersionMark(entry.text, version);
            if (text.empty()) text = "empty";
            std::string cppName = mangleName(version < 0 ? text : text + " api" + std::to_string(version));
            byName[cppName].push_back(&entry);
        }
        return byName;
    }

    void poolNamespace(const char* name, const char* comment, const std::vector<NamedIndex>& entries,
                       const std::vector<UsedEntry>& used) {
        std::map<std::string, std::vector<const NamedIndex*>> byName = namesOf(entries);
        std::map<uint32_t, std::string> nameOfIndex;
        for (auto& [cppName, list] : byName)
            if (list.size() == 1) nameOfIndex.emplace(list.front()->index, cppName);
        // Each name is written once, at its first entry, so the header costs n log n
        // in the pool's size.
        std::map<const NamedIndex*, std::pair<const std::string*, size_t>> firstOf;
        for (auto& [cppName, list] : byName)
            firstOf.emplace(list.front(), std::make_pair(&cppName, list.size()));
        out << "\n// " << comment << "\n";
        open(name);
        for (const NamedIndex& entry : entries) {
            auto first = firstOf.find(&entry);
            if (first == firstOf.end()) continue;
            const auto& [cppName, count] = first->second;
            if (count == 1)
                constant(*cppName, entry.index);
            else
                out << indent() << "// " << *cppName << " is left out: " << count
                    << " entries share the name\n";
        }
        // C++ must reach every entry it declared it uses, by its own name or by the
        // name it was given.
        std::map<std::string, uint32_t> given;
        for (const UsedEntry& u : used) {
            if (u.cppName.empty()) {
                if (!nameOfIndex.count(u.index))
                    throw DeclError(u.pos,
                                    std::string(u.isMultiname ? "the name " : "the string ") + u.name +
                                        " shares its C++ name in " + name + ":: with another entry" +
                                        (u.isMultiname ? "" : "; give it a name (string N = \"...\")"));
                continue;
            }
            if (auto it = byName.find(u.cppName);
                it != byName.end() && it->second.size() == 1 && it->second.front()->index == u.index)
                continue;
            if (byName.count(u.cppName) || isCppKeyword(u.cppName) || mangleName(u.cppName) != u.cppName)
                throw DeclError(u.pos, u.cppName + " cannot name a string of " + name +
                                           "::: it is taken or no plain C++ name");
            auto [it, added] = given.emplace(u.cppName, u.index);
            if (!added && it->second != u.index) throw DeclError(u.pos, u.cppName + " names two strings");
            if (added) constant(u.cppName, u.index);
        }
        close(name);
    }

    // Tables of the entries compiled C++ uses, for checking them against what the VM
    // decodes; each ends with a row whose name is null.
    void usedEntryTables() {
        std::map<std::string, std::vector<const NamedIndex*>> multinameNames = namesOf(e.multinames);
        std::map<uint32_t, std::string> multinameOfIndex;
        for (auto& [cppName, list] : multinameNames)
            if (list.size() == 1) multinameOfIndex.emplace(list.front()->index, cppName);
        out << "\n// The multinames compiled C++ uses: index, name, and the URI and API version mark\n"
            << "// (-1 for none) of its namespace, the first of a set.\n"
            << "struct UsedMultiname {\n    uint32_t index;\n    const char* name;\n    const char* uri;\n"
            << "    int32_t apiMark;\n};\n\ninline constexpr UsedMultiname usedMultinames[] = {\n";
        std::set<uint32_t> listed;
        for (const UsedEntry& u : e.usedMultinames)
            if (u.checked && listed.insert(u.index).second)
                out << "    {multinames::" << multinameOfIndex.at(u.index) << ", " << quoted(u.name) << ", "
                    << quoted(u.uri) << ", " << u.version << "},\n";
        out << "    {0, nullptr, nullptr, -1},\n};\n\n"
            << "// The strings compiled C++ uses, by index.\n"
            << "struct UsedString {\n    uint32_t index;\n    const char* text;\n};\n\n"
            << "inline constexpr UsedString usedStrings[] = {\n";
        std::map<std::string, std::vector<const NamedIndex*>> stringNames = namesOf(e.strings);
        std::map<uint32_t, std::string> stringOfIndex;
        for (auto& [cppName, list] : stringNames)
            if (list.size() == 1) stringOfIndex.emplace(list.front()->index, cppName);
        listed.clear();
        for (const UsedEntry& u : e.usedStrings)
            if (listed.insert(u.index).second)
                out << "    {strings::" << (u.cppName.empty() ? stringOfIndex.at(u.index) : u.cppName) << ", "
                    << quoted(u.name) << "},\n";
        out << "    {0, nullptr},\n};\n";
    }

    void slotKindEnum() {
        out << "\n// How the VM stores a slot, numbered as the VM numbers its storage kinds.\n"
            << "enum class SlotKind : uint8_t {";
        for (uint8_t k = 0; k <= uint8_t(SlotKind::Double); ++k)
            out << (k ? ", " : " ") << slotKindName(SlotKind(k)) << " = " << unsigned(k);
        out << " };\n";
    }

    // The storage kind of each own slot and, where no native part decides it, its byte
    // offset in the object; offsets above a native part are in the block's calls header.
    void slotPlaces(const SideLayout& layout) {
        open("slotKind");
        for (const SlotPlace& p : layout.slots)
            out << indent() << "inline constexpr SlotKind " << p.slot->cppName
                << " = SlotKind::" << slotKindName(p.kind) << ";\n";
        close("slotKind");
        if (!layout.start.isNumber()) return;
        open("slotOffset");
        for (const SlotPlace& p : layout.slots) constant(p.slot->cppName, p.offset.add);
        close("slotOffset");
    }

    static constexpr uint32_t kPlainObjectSlotStart = 32;

    const Block& b;
    const EmittedBlock& e;
    SlotLayouts m_layouts;
    std::ostringstream out;
    int m_depth = 0;
    std::vector<MemberRow> m_rows;
    Scope m_top{"namespace abcblock::" + b.name};
    std::map<std::string, std::string> m_files;
    std::string m_current;
};

}  // namespace

std::string writeConstantsHeader(const Block& block, const EmittedBlock& emitted) {
    return HeaderWriter(block, emitted).run();
}

std::string packageFileOf(const Block& block, const std::string& package) {
    return block.name + "Package" + (package.empty() ? "" : "." + package) + ".h";
}

std::vector<std::string> constantsFilesOf(const Block& block, bool split) {
    std::vector<std::string> files{block.name + "Constants.h"};
    if (!split) return files;
    std::set<std::string> packages;
    for (const TypeInfo* t : block.classes)
        if (packages.insert(t->package).second) files.push_back(packageFileOf(block, t->package));
    files.push_back(block.name + "Scripts.h");
    return files;
}

std::vector<ConstantsFile> writeConstantsHeaders(const Block& block, const EmittedBlock& emitted) {
    return HeaderWriter(block, emitted).runSplit();
}

std::string writeAbcSource(const Block& block, const EmittedBlock& emitted) {
    std::ostringstream out;
    out << "// The bytecode block " << block.name << ", generated from its declarations. Do not edit.\n"
        << "#include \"" << block.name << "Constants.h\"\n\n"
        << "namespace abcblock::" << block.name << " {\n\n"
        << "alignas(8) const uint8_t abcBytes[] = {";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < emitted.bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ");
        uint8_t byte = emitted.bytes[i];
        out << "0x" << hex[byte >> 4] << hex[byte & 15] << ",";
    }
    out << "\n};\n\nconst size_t abcLength = sizeof(abcBytes);\n\n} // namespace abcblock::" << block.name
        << "\n";
    return out.str();
}

}  // namespace abcgen::decl
