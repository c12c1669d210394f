#include "tools/gen/BlockEmitter.h"

#include <map>
#include <set>

#include "tools/abc/AbcWriter.h"
#include "tools/gen/Assembler.h"
#include "tools/gen/GeneratedBodyWriter.h"
#include "tools/gen/NameMangler.h"

namespace abcgen::decl {

namespace {

std::string namespaceText(const NsRef& ns) {
    switch (ns.kind) {
        case NamespaceKind::Package:
            return ns.uri;
        case NamespaceKind::Namespace:
            return "ns " + ns.uri;
        case NamespaceKind::PackageInternal:
            return "internal " + ns.uri;
        case NamespaceKind::Protected:
            return "protected " + ns.uri;
        case NamespaceKind::StaticProtected:
            return "staticprotected " + ns.uri;
        case NamespaceKind::Private:
            return "private " + ns.uri;
        case NamespaceKind::Explicit:
            return "explicit " + ns.uri;
    }
    return ns.uri;
}

std::string versionText(const NsRef& ns) {
    return ns.version < 0 ? std::string() : " api" + std::to_string(ns.version);
}

class Emitter : public AsmOperands {
public:
    explicit Emitter(const Block& block) : b(block) {
        for (const auto& t : b.typeStorage) m_types[{t->package, t->name}] = t.get();
        auto addNamespaces = [&](const DeclFile& f) {
            for (const PackageDecl& p : f.packages)
                for (const DefinitionDecl& d : p.definitions)
                    if (d.kind == DefinitionDecl::Kind::Namespace)
                        m_namespaces[d.namespaceDecl.name].insert(d.namespaceDecl.uri);
        };
        for (const std::shared_ptr<const DeclFile>& f : b.importedFiles) addNamespaces(*f);
        for (const DeclFile& f : b.files) addNamespaces(f);
    }

    EmittedBlock run() {
        std::map<const BlockMethod*, AsmResult> assembled;
        for (const BlockMethod* m : b.methods) {
            if (m->kind != BodyKind::Bytecode) continue;
            m_method = m;
            AsmFrame frame;
            frame.paramCount = static_cast<uint32_t>(m->params.size());
            frame.hasRestOrArguments = m->rest == Rest::Named || (m->flags & MethodFlag::NeedArguments);
            frame.defaultInitScopeDepth = m->role == MethodRole::ScriptInit ? 0 : 1;
            assembled[m] = assemble(m->decl->body.code, frame, *this);
        }
        m_method = nullptr;

        for (const BlockMethod* m : b.methods) {
            MethodSignature signature;
            for (const ParamInfo& p : m->params) {
                signature.paramTypes.push_back(typeRef(p.type));
                if (p.value) signature.optionals.push_back(defaultValue(*p.value));
            }
            signature.returnType = typeRef(m->returnType);
            signature.name = m->name.empty() ? 0 : str(m->name);
            signature.flags = m->flags;
            if (auto it = assembled.find(m); it != assembled.end()) {
                if (it->second.setsDxns) signature.flags |= MethodFlag::SetDxns;
                if (it->second.makesActivation) signature.flags |= MethodFlag::NeedActivation;
            }
            m_writer.addMethod(std::move(signature));
        }

        for (const TypeInfo* t : b.classes) {
            InstanceInfo instance;
            instance.name = defName(t->defName);
            instance.superName = t->base ? qname(t->base->refNs, t->base->name) : 0;
            instance.flags = t->isDynamic ? 0 : InstanceFlag::Sealed;
            if (t->isFinal) instance.flags |= InstanceFlag::Final;
            if (t->isInterface)
                instance.flags |= InstanceFlag::Interface;
            else
                instance.protectedNamespace = ns({NamespaceKind::Protected, t->ownNamespaceUri()});
            for (const TypeInfo* i : t->interfaces) instance.interfaces.push_back(qname(i->refNs, i->name));
            instance.initializer = static_cast<uint32_t>(t->iinit->index);
            instance.traits = traits(t->instance);
            ClassInfo classInfo;
            classInfo.initializer = static_cast<uint32_t>(t->cinit->index);
            classInfo.traits = traits(t->statics);
            m_writer.addClass(std::move(instance), std::move(classInfo));
        }

        for (const BlockScript& s : b.scripts)
            m_writer.addScript({static_cast<uint32_t>(s.init->index), traits(s.global)});

        for (const BlockMethod* m : b.methods) {
            MethodBody body;
            body.method = static_cast<uint32_t>(m->index);
            if (auto it = assembled.find(m); it != assembled.end()) {
                const AsmResult& r = it->second;
                body.maxStack = r.maxStack;
                body.localCount = r.localCount;
                body.initScopeDepth = r.initScopeDepth;
                body.maxScopeDepth = r.maxScopeDepth;
                body.code = r.code;
                body.exceptions = r.exceptions;
            } else if (m->kind == BodyKind::Compiled && m->activation) {
                // Compiled code never runs this body; it exists because the
                // activation type is built from a body's traits.
                bool returnsValue = m->returnType.kind != TypeRef::Kind::Void;
                body.maxStack = 1;
                body.localCount =
                    static_cast<uint32_t>(m->params.size()) + 1 +
                    ((m->rest == Rest::Named || (m->flags & MethodFlag::NeedArguments)) ? 1 : 0);
                body.initScopeDepth = m->role == MethodRole::ScriptInit ? 0 : 1;
                body.maxScopeDepth = body.initScopeDepth + 1;
                body.code = returnsValue ? std::vector<uint8_t>{0x21, 0x48} : std::vector<uint8_t>{0x47};
            } else {
                continue;
            }
            if (m->activation) body.traits = traits(*m->activation);
            m_writer.addBody(std::move(body));
        }

        for (const BlockMethod* m : b.methods) usedPoolEntries(*m);
        m_method = nullptr;
        // The names and strings of the bodies the generator writes.
        const GeneratedBodyNeeds needs = generatedBodyNeeds(b);
        for (const DefName& name : needs.names) defName(name);
        for (const std::string& text : needs.strings) str(text);

        EmittedBlock out;
        out.usedMultinames = std::move(m_usedMultinames);
        out.usedStrings = std::move(m_usedStrings);
        out.bytes = m_writer.bytes();
        out.multinames = std::move(m_multinameNames);
        out.strings = std::move(m_stringNames);
        out.names = std::move(m_names);
        out.multinameCount = m_writer.multinameCount();
        out.stringCount = m_writer.stringCount();
        out.metadataCount = m_writer.metadataCount();
        return out;
    }

private:
    [[noreturn]] static void fail(const SourcePos& pos, const std::string& message) {
        throw DeclError(pos, message);
    }

    // ----- pool entries -----

    uint32_t str(const std::string& text) {
        uint32_t before = m_writer.stringCount();
        uint32_t index = m_writer.string(text);
        if (m_writer.stringCount() != before) m_stringNames.push_back({text, index});
        return index;
    }

    uint32_t ns(const NsRef& n) {
        std::string uri = n.version >= 0 ? n.uri + versionMark(n.version) : n.uri;
        if (n.kind == NamespaceKind::Private) {
            // Every member and reference of one class shares its one entry.
            auto it = m_privateNamespaces.find(n.privateOwner);
            if (it != m_privateNamespaces.end()) return it->second;
            uint32_t index = m_writer.namespaceEntry(NamespaceKind::Private, str(uri));
            m_privateNamespaces.emplace(n.privateOwner, index);
            return index;
        }
        return m_writer.namespaceEntry(n.kind, str(uri));
    }

    uint32_t recordMultiname(uint32_t index, std::string text) {
        if (m_recordedMultinames.insert(index).second) m_multinameNames.push_back({std::move(text), index});
        return index;
    }

    uint32_t qname(const NsRef& n, const std::string& name, bool attribute = false) {
        uint32_t index = m_writer.qname(ns(n), str(name), attribute);
        m_nameParts.emplace(index, std::make_pair(n, name));
        if (!attribute) m_names[{{n}, name}] = index;
        std::string nsPart = namespaceText(n);
        return recordMultiname(index, std::string(attribute ? "attr " : "") +
                                          (nsPart.empty() ? "" : nsPart + " ") + name + versionText(n));
    }

    uint32_t setName(const std::vector<NsRef>& namespaces, const std::string& name, bool attribute = false) {
        std::vector<uint32_t> members;
        for (const NsRef& n : namespaces) members.push_back(ns(n));
        uint32_t index = m_writer.multiname(str(name), m_writer.namespaceSet(members), attribute);
        m_nameParts.emplace(index, std::make_pair(namespaces.front(), name));
        if (!attribute) m_names[{namespaces, name}] = index;
        // The usual set is one namespace at several versions: name it after
        // the namespace and its versions.
        bool oneNamespace = true;
        for (const NsRef& n : namespaces)
            oneNamespace =
                oneNamespace && n.kind == namespaces.front().kind && n.uri == namespaces.front().uri;
        std::string text = attribute ? "attr " : "";
        if (oneNamespace) {
            std::string nsPart = namespaceText(namespaces.front());
            text += (nsPart.empty() ? "" : nsPart + " ") + name;
            for (const NsRef& n : namespaces) text += versionText(n);
        } else {
            text += "set";
            for (const NsRef& n : namespaces)
                text += " " + (namespaceText(n).empty() ? std::string("public") : namespaceText(n)) +
                        versionText(n);
            text += " " + name;
        }
        return recordMultiname(index, text);
    }

    uint32_t defName(const DefName& d) {
        return d.namespaces.size() == 1 ? qname(d.namespaces.front(), d.name) : setName(d.namespaces, d.name);
    }

    std::string typeText(const TypeRef& t) const {
        if (t.kind == TypeRef::Kind::Any) return "any";
        if (t.kind == TypeRef::Kind::Vector)
            return typeText({TypeRef::Kind::Class, t.type, {}}) + " of " + typeText(t.params.front());
        std::string nsPart = namespaceText(t.type ? t.type->refNs : NsRef{});
        return (nsPart.empty() ? "" : nsPart + " ") + (t.type ? t.type->name : "void");
    }

    uint32_t typeRef(const TypeRef& t) {
        switch (t.kind) {
            case TypeRef::Kind::Any:
                return 0;
            case TypeRef::Kind::Void:
                return qname({NamespaceKind::Package, ""}, "void");
            case TypeRef::Kind::Class:
                return qname(t.type->refNs, t.type->name);
            case TypeRef::Kind::Vector: {
                uint32_t base = qname(t.type->refNs, t.type->name);
                uint32_t param = typeRef(t.params.front());
                return recordMultiname(m_writer.typeName(base, param), typeText(t));
            }
        }
        return 0;
    }

    DefaultValue defaultValue(const BlockDefault& d) {
        switch (d.kind) {
            case BlockDefault::Kind::TypeDefault:
                return DefaultValue::typeDefault();
            case BlockDefault::Kind::String:
                return {str(d.string), ValueKind::Utf8};
            case BlockDefault::Kind::Int:
                return m_writer.intDefault(d.intValue);
            case BlockDefault::Kind::UInt:
                return m_writer.uintDefault(d.uintValue);
            case BlockDefault::Kind::Double:
                return m_writer.doubleDefault(d.doubleValue);
            case BlockDefault::Kind::True:
                return DefaultValue::trueValue();
            case BlockDefault::Kind::False:
                return DefaultValue::falseValue();
            case BlockDefault::Kind::Null:
                return DefaultValue::null();
            case BlockDefault::Kind::Namespace:
                return m_writer.namespaceDefault(ns(d.ns));
        }
        return {};
    }

    std::vector<uint32_t> metadata(const std::vector<MetadataDecl>& entries) {
        std::vector<uint32_t> indices;
        for (const MetadataDecl& m : entries) {
            MetadataEntry entry;
            entry.name = str(m.name);
            for (const auto& [key, value] : m.items)
                entry.items.emplace_back(key.empty() ? 0 : str(key), str(value));
            auto key = std::make_pair(entry.name, entry.items);
            auto it = m_metadataIndex.find(key);
            if (it == m_metadataIndex.end())
                it = m_metadataIndex.emplace(key, m_writer.addMetadata(entry)).first;
            indices.push_back(it->second);
        }
        return indices;
    }

    std::vector<Trait> traits(const Traits& t) {
        std::vector<Trait> out;
        for (const Traits::TraitRef& ref : t.order) {
            if (ref.isSlot) {
                const SlotInfo& s = t.slots[ref.at];
                Trait trait;
                if (s.isClass)
                    trait =
                        Trait::classTrait(defName(s.defName), static_cast<uint32_t>(s.type.type->classIndex));
                else if (s.isConst)
                    trait = Trait::constant(defName(s.defName), typeRef(s.type), defaultValue(s.value));
                else
                    trait = Trait::slot(defName(s.defName), typeRef(s.type), defaultValue(s.value));
                trait.metadata = metadata(s.metadata);
                out.push_back(std::move(trait));
                continue;
            }
            const MethodMember& m = t.methods[ref.at];
            uint8_t attributes = 0;
            if (m.method->isFinal) attributes |= TraitAttribute::Final;
            if (m.method->isOverride) attributes |= TraitAttribute::Override;
            uint32_t name = defName(m.defName);
            uint32_t method = static_cast<uint32_t>(m.method->index);
            Trait trait = m.kind == BindingKind::Getter   ? Trait::getter(name, method, attributes)
                          : m.kind == BindingKind::Setter ? Trait::setter(name, method, attributes)
                                                          : Trait::method(name, method, attributes);
            if (m.method->decl) trait.metadata = metadata(m.method->decl->annotations.metadata);
            out.push_back(std::move(trait));
        }
        return out;
    }

    // ----- names only C++ uses -----

    // The entries a compiled method declares with "uses": they go into the pool
    // (or are found there) and are remembered for the header. Names are read as
    // assembly operands, in the method's context.
    void usedPoolEntries(const BlockMethod& m) {
        if (!m.decl || m.kind != BodyKind::Compiled) return;
        m_method = &m;
        size_t catchAt = 0;
        size_t classAt = 0;
        for (const UsedPoolEntry& used : m.decl->body.uses) {
            switch (used.kind) {
                case UsedPoolEntry::Kind::String: {
                    UsedEntry entry;
                    entry.index = str(used.text);
                    entry.cppName = used.cppName;
                    entry.name = used.text;
                    entry.pos = used.pos;
                    m_usedStrings.push_back(std::move(entry));
                    break;
                }
                case UsedPoolEntry::Kind::Multiname: {
                    size_t at = 0;
                    int runtimeParts = 0;
                    uint32_t index = multiname(used.operand, at, used.pos, runtimeParts);
                    if (at != used.operand.size())
                        fail(used.operand[at].pos, "unexpected " + used.operand[at].text + " after the name");
                    if (!m_recordedMultinames.count(index))
                        fail(used.pos, "C++ can name this form only with a namespace set: {ns, ...}::[rt]");
                    usedMultiname(index, used.pos);
                    break;
                }
                case UsedPoolEntry::Kind::CatchType:
                    usedMultiname(typeRef(m.catchTypes.at(catchAt++)), used.pos);
                    break;
                case UsedPoolEntry::Kind::ClassType:
                    usedMultiname(typeRef(m.usedClasses.at(classAt++)), used.pos);
                    break;
            }
        }
    }

    void usedMultiname(uint32_t index, const SourcePos& pos) {
        UsedEntry entry;
        entry.index = index;
        entry.isMultiname = true;
        entry.pos = pos;
        if (auto it = m_nameParts.find(index); it != m_nameParts.end()) {
            entry.checked = true;
            entry.name = it->second.second;
            entry.uri = it->second.first.uri;
            entry.version = it->second.first.version;
        }
        m_usedMultinames.push_back(std::move(entry));
    }

    // ----- assembly operands -----

    const TypeInfo* owner() const { return m_method ? m_method->owner : nullptr; }

    std::string contextPackage() const { return m_method ? m_method->package : std::string(); }

    NsRef qualifier(const std::string& word, const SourcePos& pos) const {
        if (word == "public") return {NamespaceKind::Package, ""};
        if (word == "internal") return {NamespaceKind::PackageInternal, contextPackage()};
        if (word == "private" || word == "protected") {
            if (!owner())
                fail(pos, word + "::  names a member of the enclosing class, and this method has none");
            if (word == "private")
                return {NamespaceKind::Private, owner()->ownNamespaceUri(), -1, owner()->id};
            return {NamespaceKind::Protected, owner()->ownNamespaceUri()};
        }
        if (auto it = m_namespaces.find(word); it != m_namespaces.end()) {
            if (it->second.size() > 1) fail(pos, "namespace " + word + " is declared with more than one URI");
            return {NamespaceKind::Namespace, *it->second.begin()};
        }
        return {NamespaceKind::Package, word};
    }

    static bool isRuntimeMarker(const std::vector<Token>& tokens, size_t at) {
        return at + 2 < tokens.size() && tokens[at].isPunct("[") && tokens[at + 1].isWord("rt") &&
               tokens[at + 2].isPunct("]");
    }

    std::string dotted(const std::vector<Token>& tokens, size_t& at, const SourcePos& pos) const {
        if (at >= tokens.size() || tokens[at].kind != TokenKind::Identifier)
            fail(at < tokens.size() ? tokens[at].pos : pos, "expected a name");
        std::string text = tokens[at++].text;
        while (at + 1 < tokens.size() && tokens[at].isPunct(".") &&
               tokens[at + 1].kind == TokenKind::Identifier) {
            text += "." + tokens[at + 1].text;
            at += 2;
        }
        return text;
    }

    // A type operand of a type name: "*", a bare name (public), a dotted
    // name of a declared type, or a nested Vector.<T>.
    uint32_t typeOperand(const std::vector<Token>& tokens, size_t& at, const SourcePos& pos,
                         std::string& text) {
        if (at < tokens.size() && tokens[at].isPunct("*")) {
            ++at;
            text = "any";
            return 0;
        }
        SourcePos here = at < tokens.size() ? tokens[at].pos : pos;
        std::string name = dotted(tokens, at, pos);
        uint32_t base = 0;
        size_t dot = name.rfind('.');
        if (dot == std::string::npos) {
            base = qname({NamespaceKind::Package, ""}, name);
            text = name;
        } else {
            auto it = m_types.find({name.substr(0, dot), name.substr(dot + 1)});
            if (it == m_types.end()) fail(here, "type " + name + " could not be found");
            base = qname(it->second->refNs, it->second->name);
            text = typeText({TypeRef::Kind::Class, it->second, {}});
        }
        if (at < tokens.size() && tokens[at].isPunct(".<")) {
            ++at;
            std::string paramText;
            uint32_t param = typeOperand(tokens, at, pos, paramText);
            if (at >= tokens.size() || !tokens[at].isPunct(">"))
                fail(at < tokens.size() ? tokens[at].pos : pos, "expected '>'");
            ++at;
            text += " of " + paramText;
            return recordMultiname(m_writer.typeName(base, param), text);
        }
        return base;
    }

    uint32_t multiname(const std::vector<Token>& tokens, size_t& at, const SourcePos& linePos,
                       int& runtimeParts) override {
        runtimeParts = 0;
        auto posAt = [&](size_t i) { return i < tokens.size() ? tokens[i].pos : linePos; };
        bool attribute = false;
        if (at < tokens.size() && tokens[at].isPunct("@")) {
            attribute = true;
            ++at;
        }
        auto nameAfterQualifier = [&](std::string& name) -> bool {
            // Returns false for a runtime name.
            if (isRuntimeMarker(tokens, at)) {
                at += 3;
                return false;
            }
            if (at < tokens.size() && tokens[at].kind == TokenKind::String) {
                name = tokens[at++].text;
                return true;
            }
            if (at >= tokens.size() || tokens[at].kind != TokenKind::Identifier)
                fail(posAt(at), "expected a name after '::'");
            name = tokens[at++].text;
            return true;
        };
        auto expectScope = [&] {
            if (at >= tokens.size() || !tokens[at].isPunct("::")) fail(posAt(at), "expected '::'");
            ++at;
        };

        if (isRuntimeMarker(tokens, at)) {
            at += 3;
            expectScope();
            std::string name;
            if (!nameAfterQualifier(name)) {
                runtimeParts = 2;
                return m_writer.rtqnameL(attribute);
            }
            runtimeParts = 1;
            return m_writer.rtqname(str(name), attribute);
        }
        if (at < tokens.size() && tokens[at].isPunct("{")) {
            ++at;
            std::vector<uint32_t> members;
            std::vector<NsRef> refs;
            while (at < tokens.size() && !tokens[at].isPunct("}")) {
                if (tokens[at].isPunct(",")) {
                    ++at;
                    continue;
                }
                NsRef n;
                if (tokens[at].kind == TokenKind::String)
                    n = {NamespaceKind::Package, tokens[at++].text};
                else
                    n = qualifier(dotted(tokens, at, linePos), posAt(at));
                refs.push_back(n);
                members.push_back(ns(n));
            }
            if (at >= tokens.size()) fail(linePos, "expected '}' to close the namespace set");
            ++at;
            if (members.empty()) fail(posAt(at), "a namespace set needs a namespace");
            expectScope();
            std::string name;
            if (!nameAfterQualifier(name)) {
                runtimeParts = 1;
                std::string text = attribute ? "attr rt" : "rt";
                for (const NsRef& n : refs)
                    text += " " + (namespaceText(n).empty() ? std::string("public") : namespaceText(n)) +
                            versionText(n);
                return recordMultiname(m_writer.multinameL(m_writer.namespaceSet(members), attribute), text);
            }
            return setName(refs, name, attribute);
        }
        if (at < tokens.size() && tokens[at].kind == TokenKind::String) {
            std::string name = tokens[at++].text;
            return qname({NamespaceKind::Package, ""}, name, attribute);
        }
        size_t start = at;
        std::string first = dotted(tokens, at, linePos);
        if (at < tokens.size() && tokens[at].isPunct("::")) {
            NsRef n = qualifier(first, posAt(start));
            ++at;
            std::string name;
            SourcePos namePos = posAt(at);
            if (!nameAfterQualifier(name))
                fail(namePos, "a runtime name needs a namespace set or a runtime namespace");
            return qname(n, name, attribute);
        }
        if (at < tokens.size() && tokens[at].isPunct(".<")) {
            if (attribute) fail(posAt(start), "a type name is not an attribute");
            at = start;
            std::string text;
            return typeOperand(tokens, at, linePos, text);
        }
        if (first.find('.') != std::string::npos) {
            size_t dot = first.rfind('.');
            auto it = m_types.find({first.substr(0, dot), first.substr(dot + 1)});
            if (it == m_types.end())
                fail(posAt(start),
                     "type " + first + " could not be found (write package::name for other names)");
            return qname(it->second->refNs, it->second->name, attribute);
        }
        return qname({NamespaceKind::Package, ""}, first, attribute);
    }

    uint32_t string(const std::string& text) override { return str(text); }
    uint32_t intConstant(int32_t value) override { return m_writer.intConstant(value); }
    uint32_t uintConstant(uint32_t value) override { return m_writer.uintConstant(value); }
    uint32_t doubleConstant(double value) override { return m_writer.doubleConstant(value); }

    uint32_t namespaceOperand(const Token& name) override { return ns(qualifier(name.text, name.pos)); }

    uint32_t classOperand(const Token& name) override {
        const TypeInfo* found = nullptr;
        for (const TypeInfo* t : b.classes) {
            if (t->name != name.text) continue;
            if (found) fail(name.pos, "class " + name.text + " is ambiguous in this block");
            found = t;
        }
        if (!found) fail(name.pos, "class " + name.text + " is not a class of this block");
        return static_cast<uint32_t>(found->classIndex);
    }

    uint32_t methodOperand(const Token& name) override {
        for (const BlockMethod* c : m_method->closures)
            if (c->name == name.text) return static_cast<uint32_t>(c->index);
        fail(name.pos, name.text + " is not a closure of this method");
    }

    const Block& b;
    AbcWriter m_writer;
    const BlockMethod* m_method = nullptr;
    std::map<std::pair<std::string, std::string>, const TypeInfo*> m_types;
    std::map<std::string, std::set<std::string>> m_namespaces;
    std::map<int, uint32_t> m_privateNamespaces;
    std::map<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>, uint32_t> m_metadataIndex;
    std::set<uint32_t> m_recordedMultinames;
    std::map<std::pair<std::vector<NsRef>, std::string>, uint32_t> m_names;
    std::vector<NamedIndex> m_multinameNames;
    std::vector<NamedIndex> m_stringNames;
    std::map<uint32_t, std::pair<NsRef, std::string>> m_nameParts;  // QNames and set names
    std::vector<UsedEntry> m_usedMultinames;
    std::vector<UsedEntry> m_usedStrings;
};

}  // namespace

EmittedBlock emitBlock(const Block& block) {
    return Emitter(block).run();
}

}  // namespace abcgen::decl
