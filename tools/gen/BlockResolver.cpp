#include "tools/gen/BlockResolver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "tools/gen/NameMangler.h"

namespace abcgen::decl {

bool TypeRef::operator==(const TypeRef& other) const {
    return kind == other.kind && type == other.type && params == other.params;
}

std::string TypeRef::text() const {
    switch (kind) {
        case Kind::Any:
            return "*";
        case Kind::Void:
            return "void";
        case Kind::Class:
            return type->qualifiedName();
        case Kind::Vector:
            return type->qualifiedName() + ".<" + params.front().text() + ">";
    }
    return "?";
}

const Binding* Traits::find(const MemberKey& key) const {
    for (const Traits* t = this; t; t = t->base) {
        auto it = t->own.find(key);
        if (it != t->own.end()) return &it->second;
    }
    return nullptr;
}

namespace {

const char* bindingKindName(BindingKind kind) {
    switch (kind) {
        case BindingKind::None:
            return "nothing";
        case BindingKind::Method:
            return "method";
        case BindingKind::Var:
            return "var";
        case BindingKind::Const:
            return "const";
        case BindingKind::Getter:
            return "getter";
        case BindingKind::Setter:
            return "setter";
        case BindingKind::GetterSetter:
            return "getter and setter";
    }
    return "?";
}

bool isAccessor(BindingKind kind) {
    return kind == BindingKind::Getter || kind == BindingKind::Setter || kind == BindingKind::GetterSetter;
}

bool isPublicKind(NamespaceKind kind) {
    return kind == NamespaceKind::Package || kind == NamespaceKind::Namespace;
}

const ApiMark& inherited(const ApiMark& inner, const ApiMark& outer) {
    return inner.given ? inner : outer;
}

size_t optionalCount(const BlockMethod& m) {
    size_t count = 0;
    for (const ParamInfo& p : m.params) count += p.value ? 1 : 0;
    return count;
}

bool sameSignature(const BlockMethod& a, const BlockMethod& b) {
    if (!(a.returnType == b.returnType) || a.params.size() != b.params.size() ||
        optionalCount(a) != optionalCount(b))
        return false;
    for (size_t i = 0; i < a.params.size(); ++i)
        if (!(a.params[i].type == b.params[i].type)) return false;
    return true;
}

// One trait of a type, before it is bound.
struct PendingTrait {
    enum class Kind { Slot, Const, Class, Method, Getter, Setter };
    Kind kind = Kind::Slot;
    MemberKey key;
    std::string cppName;
    bool isOverride = false;
    BlockMethod* method = nullptr;
    SlotInfo slot;
    DefName defName;
    SourcePos pos;
};

struct OwnDefinition {
    const DefinitionDecl* def = nullptr;
    const PackageDecl* package = nullptr;
    size_t file = 0;
    std::optional<uint32_t> scriptPin;
    SourcePos scriptPinPos;
    ApiMark api;
    TypeInfo* type = nullptr;
};

struct NamespaceConst {
    const NamespaceDecl* decl = nullptr;
    std::string package;
};

class Resolver {
public:
    Resolver(Block& block, const ResolveOptions& options)
        : b(block), m_apiDefault(options.apiDefault), m_pendingFiles(options.pendingFiles) {}

    void run() {
        if (m_apiDefault.given)
            for (DeclFile& file : b.files)
                for (PackageDecl& package : file.packages)
                    if (!package.annotations.api.given) package.annotations.api = m_apiDefault;
        for (size_t fileIndex = 0; fileIndex < b.importedFiles.size(); ++fileIndex)
            collect(*b.importedFiles[fileIndex], fileIndex, true);
        for (size_t fileIndex = 0; fileIndex < b.files.size(); ++fileIndex)
            collect(b.files[fileIndex], fileIndex, false);
        for (TypeInfo* t : m_allTypes) resolveHeads(*t);
        checkCycles();
        numberClasses();
        numberImportedClasses();
        for (TypeInfo* t : m_allTypes) createTypeMethods(*t);
        for (TypeInfo* t : m_allTypes) bindInstance(*t);
        for (TypeInfo* t : m_allTypes)
            if (!t->imported) bindStatics(*t);
        for (TypeInfo* t : b.classes)
            if (!t->isInterface) checkImplements(*t);
        formScripts();
        numberMethods();
        checkGeneratedBodies();
        collectVersionedURIs();
        collectImports();
    }

private:
    [[noreturn]] static void fail(const SourcePos& pos, const std::string& message) {
        throw DeclError(pos, message);
    }

    // ----- definitions -----

    void collect(const DeclFile& file, size_t fileIndex, bool imported) {
        for (const PackageDecl& package : file.packages)
            for (const DefinitionDecl& def : package.definitions)
                collectDefinition(def, package, fileIndex, imported);
    }

    void collectDefinition(const DefinitionDecl& def, const PackageDecl& package, size_t fileIndex,
                           bool imported) {
        const Annotations* annotations = nullptr;
        std::string name;
        SourcePos pos;
        switch (def.kind) {
            case DefinitionDecl::Kind::Class:
                annotations = &def.classDecl.annotations;
                name = def.classDecl.name;
                pos = def.classDecl.pos;
                break;
            case DefinitionDecl::Kind::Function:
                annotations = &def.function.annotations;
                name = def.function.name;
                pos = def.function.pos;
                break;
            case DefinitionDecl::Kind::Var:
                annotations = &def.var.annotations;
                name = def.var.name;
                pos = def.var.pos;
                break;
            case DefinitionDecl::Kind::Namespace:
                annotations = &def.namespaceDecl.annotations;
                name = def.namespaceDecl.name;
                pos = def.namespaceDecl.pos;
                break;
        }
        std::string qualified = package.name.empty() ? name : package.name + "." + name;
        // A getter and a setter of one package property share the name.
        bool accessor = def.kind == DefinitionDecl::Kind::Function && def.function.accessor != Accessor::None;
        if (!accessor && !m_definedNames.insert({package.name, name}).second)
            fail(pos, qualified + " is defined twice");
        if (annotations->index && def.kind != DefinitionDecl::Kind::Class &&
            def.kind != DefinitionDecl::Kind::Function)
            fail(annotations->indexPos, "@index numbers classes and functions");

        OwnDefinition own;
        own.def = &def;
        own.package = &package;
        own.file = fileIndex;
        own.api = inherited(annotations->api, package.annotations.api);
        if (annotations->script) {
            own.scriptPin = annotations->script;
            own.scriptPinPos = annotations->scriptPos;
        } else if (package.annotations.script) {
            own.scriptPin = package.annotations.script;
            own.scriptPinPos = package.annotations.scriptPos;
        }

        if (def.kind == DefinitionDecl::Kind::Class)
            own.type = newType(def.classDecl, package.name, imported, own.api);
        if (own.type && imported) own.type->importedFile = static_cast<int>(fileIndex);
        if (def.kind == DefinitionDecl::Kind::Namespace) {
            auto [it, added] = m_namespaces.emplace(std::make_pair(package.name, name),
                                                    NamespaceConst{&def.namespaceDecl, package.name});
            m_namespacesByName.emplace(name, &it->second);
        }
        if (!imported) m_own.push_back(own);
    }

    TypeInfo* newType(const ClassDecl& c, const std::string& package, bool imported, const ApiMark& api) {
        // The VM names every class type after its class with a "$" after it, and finds
        // the builtin ones by that name alone.
        if (!imported && !c.name.empty() && c.name.back() == '$')
            fail(c.pos, c.name + " is a name the VM reserves: it names the class type of " +
                            c.name.substr(0, c.name.size() - 1));
        if (!imported)
            for (const MetadataDecl& meta : c.annotations.metadata)
                if (meta.name == "native") checkNativeMetadata(meta);
        auto owned = std::make_unique<TypeInfo>();
        TypeInfo* t = owned.get();
        b.typeStorage.push_back(std::move(owned));
        t->id = m_nextTypeId++;
        t->imported = imported;
        t->decl = &c;
        t->package = package;
        t->name = c.name;
        t->cppName = mangleTypeName(package.empty() ? c.name : package + "." + c.name);
        t->isInterface = c.isInterface;
        t->isFinal = c.modifiers.isFinal;
        t->isDynamic = c.modifiers.isDynamic;
        t->isInternal = c.modifiers.access == Access::Internal;
        t->api = api;
        t->refNs = {t->isInternal ? NamespaceKind::PackageInternal : NamespaceKind::Package, package};
        t->defName = defName(t->refNs, api, c.name, imported, c.pos);
        t->instance.description = std::string(c.isInterface ? "interface " : "class ") + t->qualifiedName();
        t->statics.description = "the static side of " + t->qualifiedName();
        m_types.emplace(std::make_pair(package, c.name), t);
        m_typesByName.emplace(c.name, t);
        m_allTypes.push_back(t);
        return t;
    }

    DefName defName(const NsRef& ns, const ApiMark& api, const std::string& name, bool imported,
                    const SourcePos& pos) {
        // Public names of an API block unmarked would be seen only by the latest
        // version; an interface's own namespace ("a.b:I") carries no versions.
        if (b.kind == BlockKind::Api && !imported && !api.given && ns.kind == NamespaceKind::Package &&
            ns.uri.find(':') == std::string::npos)
            fail(pos, name +
                          " is public in an API block but has no API version: mark it @api(N) or "
                          "@api(none), or give the block a default");
        DefName d;
        d.name = name;
        if (isPublicKind(ns.kind) && api.given && !api.none) {
            if (api.versions.size() > 1 && !imported && !isBuiltinPool(b.kind))
                fail(api.pos, "two API versions on one name need a builtin or API block");
            for (uint32_t version : api.versions) {
                NsRef marked = ns;
                marked.version = static_cast<int>(version);
                d.namespaces.push_back(marked);
            }
        } else {
            d.namespaces.push_back(ns);
        }
        return d;
    }

    // ----- names -----

    TypeInfo* topLevel(const std::string& name) const {
        auto it = m_types.find({"", name});
        return it == m_types.end() ? nullptr : it->second;
    }

    TypeInfo* requireTopLevel(const std::string& name, const SourcePos& pos) const {
        TypeInfo* t = topLevel(name);
        if (!t) fail(pos, "class " + name + " is not declared; import the declarations that define it");
        return t;
    }

    TypeInfo* findType(const TypeExpr& e, const std::string& contextPackage) const {
        if (e.qualified) {
            auto it = m_types.find({e.package, e.name});
            if (it == m_types.end()) fail(e.pos, "type " + e.package + "." + e.name + " could not be found");
            return it->second;
        }
        if (auto it = m_types.find({contextPackage, e.name}); it != m_types.end()) return it->second;
        if (TypeInfo* t = topLevel(e.name)) return t;
        auto [first, last] = m_typesByName.equal_range(e.name);
        if (first == last) fail(e.pos, "type " + e.name + " could not be found");
        if (std::next(first) != last) {
            std::string candidates;
            for (auto it = first; it != last; ++it)
                candidates += (candidates.empty() ? "" : " or ") + it->second->package + "." + e.name;
            fail(e.pos, "type " + e.name + " is ambiguous: write " + candidates);
        }
        return first->second;
    }

    TypeRef resolveType(const TypeExpr& e, const std::string& contextPackage, bool allowVoid) const {
        TypeRef r;
        switch (e.kind) {
            case TypeExpr::Kind::Any:
                return r;
            case TypeExpr::Kind::Void:
                if (!allowVoid) fail(e.pos, "void is only a return type");
                r.kind = TypeRef::Kind::Void;
                return r;
            case TypeExpr::Kind::Named:
                break;
        }
        r.type = findType(e, contextPackage);
        if (e.params.empty()) {
            r.kind = TypeRef::Kind::Class;
            return r;
        }
        if (r.type->name != "Vector")
            fail(e.pos, "only Vector takes a type parameter, not " + r.type->qualifiedName());
        r.kind = TypeRef::Kind::Vector;
        r.params.push_back(resolveType(e.params.front(), contextPackage, false));
        return r;
    }

    const NamespaceConst& findNamespace(const std::string& dotted, const std::string& contextPackage,
                                        const SourcePos& pos) const {
        size_t dot = dotted.rfind('.');
        if (dot != std::string::npos) {
            auto it = m_namespaces.find({dotted.substr(0, dot), dotted.substr(dot + 1)});
            if (it == m_namespaces.end()) fail(pos, "namespace " + dotted + " is not declared");
            return it->second;
        }
        if (auto it = m_namespaces.find({contextPackage, dotted}); it != m_namespaces.end())
            return it->second;
        if (auto it = m_namespaces.find({"", dotted}); it != m_namespaces.end()) return it->second;
        auto [first, last] = m_namespacesByName.equal_range(dotted);
        if (first == last) fail(pos, "namespace " + dotted + " is not declared");
        if (std::next(first) != last)
            fail(pos, "namespace " + dotted + " is ambiguous: qualify it with its package");
        return *first->second;
    }

    static ValueType valueTypeOf(const TypeRef& t) {
        if (t.kind == TypeRef::Kind::Any) return ValueType::Any;
        if (t.kind != TypeRef::Kind::Class || !t.type->package.empty()) return ValueType::OtherClass;
        static const std::pair<const char*, ValueType> builtins[] = {
            {"Boolean", ValueType::Boolean}, {"int", ValueType::Int},
            {"uint", ValueType::UInt},       {"Number", ValueType::Number},
            {"String", ValueType::String},   {"Namespace", ValueType::Namespace},
            {"Object", ValueType::Object},
        };
        for (auto [name, type] : builtins)
            if (t.type->name == name) return type;
        return ValueType::OtherClass;
    }

    // Chooses the pool a literal goes to and checks that it suits the type: int
    // takes integral values in 32 signed bits, uint integral values in 32
    // unsigned bits, Number and Object any number, Boolean only true and false,
    // String and Namespace their own values or null, other classes only null,
    // and the untyped value anything.
    BlockDefault resolveDefault(const Literal& l, const TypeRef& type, const std::string& contextPackage,
                                bool isSlot) const {
        ValueType vt = valueTypeOf(type);
        BlockDefault d;
        auto illegal = [&] { fail(l.pos, "illegal default value for type " + type.text()); };
        switch (l.kind) {
            case Literal::Kind::None:
                return d;
            case Literal::Kind::Computed:
                if (!isSlot) fail(l.pos, "computed is only the value of a var or const");
                d.computed = true;
                return d;
            case Literal::Kind::Undefined:
                if (vt != ValueType::Any)
                    fail(l.pos, "undefined is only the default of an untyped (*) value");
                return d;
            case Literal::Kind::String:
                if (vt != ValueType::Any && vt != ValueType::String && vt != ValueType::Object) illegal();
                d.kind = BlockDefault::Kind::String;
                d.string = l.text;
                return d;
            case Literal::Kind::True:
            case Literal::Kind::False:
                if (vt != ValueType::Any && vt != ValueType::Boolean && vt != ValueType::Object) illegal();
                d.kind = l.kind == Literal::Kind::True ? BlockDefault::Kind::True : BlockDefault::Kind::False;
                return d;
            case Literal::Kind::Null:
                if (vt == ValueType::Boolean || vt == ValueType::Int || vt == ValueType::UInt ||
                    vt == ValueType::Number)
                    illegal();
                d.kind = BlockDefault::Kind::Null;
                return d;
            case Literal::Kind::Namespace: {
                if (vt != ValueType::Any && vt != ValueType::Namespace && vt != ValueType::Object) illegal();
                const NamespaceConst& nc = findNamespace(l.text, contextPackage, l.pos);
                d.kind = BlockDefault::Kind::Namespace;
                d.ns = {NamespaceKind::Namespace, nc.decl->uri};
                return d;
            }
            case Literal::Kind::NaN:
            case Literal::Kind::Infinity:
                if (vt != ValueType::Any && vt != ValueType::Number && vt != ValueType::Object) illegal();
                d.kind = BlockDefault::Kind::Double;
                d.doubleValue = l.kind == Literal::Kind::NaN
                                    ? std::numeric_limits<double>::quiet_NaN()
                                    : (l.negative ? -1 : 1) * std::numeric_limits<double>::infinity();
                return d;
            case Literal::Kind::Number:
                break;
        }
        if (vt == ValueType::Boolean || vt == ValueType::String || vt == ValueType::Namespace ||
            vt == ValueType::OtherClass)
            illegal();

        const std::string& text = l.text;
        bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
        bool integral = hex || text.find_first_of(".eE") == std::string::npos;
        if (integral) {
            errno = 0;
            unsigned long long magnitude = std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
            bool huge = errno == ERANGE || magnitude > 0xFFFFFFFFull;
            long long value =
                huge ? 0
                     : (l.negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude));
            bool fitsInt = !huge && value >= std::numeric_limits<int32_t>::min() &&
                           value <= std::numeric_limits<int32_t>::max();
            bool fitsUInt = !huge && value >= 0 && value <= 0xFFFFFFFFll;
            bool negativeZero = l.negative && magnitude == 0;
            if (vt == ValueType::Int) {
                if (!fitsInt) illegal();
                d.kind = BlockDefault::Kind::Int;
                d.intValue = static_cast<int32_t>(value);
                return d;
            }
            if (vt == ValueType::UInt) {
                if (!fitsUInt) illegal();
                d.kind = BlockDefault::Kind::UInt;
                d.uintValue = static_cast<uint32_t>(value);
                return d;
            }
            if (fitsInt && !negativeZero) {
                d.kind = BlockDefault::Kind::Int;
                d.intValue = static_cast<int32_t>(value);
                return d;
            }
            if (fitsUInt && !negativeZero) {
                d.kind = BlockDefault::Kind::UInt;
                d.uintValue = static_cast<uint32_t>(value);
                return d;
            }
        }
        double value = std::strtod(text.c_str(), nullptr);
        if (hex) value = static_cast<double>(std::strtoull(text.c_str(), nullptr, 16));
        if (l.negative) value = -value;
        if (vt == ValueType::Int &&
            !(std::trunc(value) == value && value >= -2147483648.0 && value <= 2147483647.0))
            illegal();
        if (vt == ValueType::UInt &&
            !(std::trunc(value) == value && value >= 0 && value <= 4294967295.0 && !std::signbit(value)))
            illegal();
        d.kind = BlockDefault::Kind::Double;
        d.doubleValue = value;
        return d;
    }

    // ----- class heads -----

    static bool isRootObject(const TypeInfo& t) {
        return t.package.empty() && t.name == "Object" && !t.isInterface && !t.decl->base;
    }

    void resolveHeads(TypeInfo& t) {
        const ClassDecl& c = *t.decl;
        if (c.isInterface) {
            for (const TypeExpr& e : c.interfaces) {
                TypeInfo* i = findType(e, t.package);
                if (!i->isInterface)
                    fail(e.pos, "interface " + t.name + " cannot extend " + i->qualifiedName() +
                                    ": it is not an interface");
                t.interfaces.push_back(i);
            }
            return;
        }
        if (c.base) {
            TypeInfo* base = findType(*c.base, t.package);
            if (base->isInterface)
                fail(c.base->pos,
                     "class " + t.name + " cannot extend " + base->qualifiedName() + ": it is an interface");
            if (base->isFinal)
                fail(c.base->pos, "class " + t.name + " cannot extend final class " + base->qualifiedName());
            if (base->package.empty() && base->name == "Class")
                fail(c.base->pos, "class " + t.name + " cannot extend Class");
            if (base->package.empty() && base->name == "Function" && !t.imported && !isBuiltinPool(b.kind))
                fail(c.base->pos,
                     "class " + t.name + " cannot extend Function outside a builtin or API block");
            if (!t.imported && base->imported && originOf(*base).block.empty())
                fail(c.base->pos, "class " + t.name + " cannot extend " + base->qualifiedName() +
                                      ": its declarations name no block, so the record cannot depend on it");
            t.base = base;
        } else if (isRootObject(t)) {
            if (!t.imported && b.kind != BlockKind::Builtin)
                fail(c.pos, "only the builtin block declares Object");
        } else {
            t.base = requireTopLevel("Object", c.pos);
        }
        for (const TypeExpr& e : c.interfaces) {
            TypeInfo* i = findType(e, t.package);
            if (!i->isInterface)
                fail(e.pos, "class " + t.name + " cannot implement " + i->qualifiedName() +
                                ": it is not an interface");
            t.interfaces.push_back(i);
        }
    }

    void checkCycles() const {
        for (const TypeInfo* t : m_allTypes) {
            size_t steps = 0;
            for (const TypeInfo* base = t->base; base; base = base->base)
                if (++steps > m_allTypes.size())
                    fail(t->decl->pos, "class " + t->name + " extends itself through its bases");
            std::set<const TypeInfo*> seen;
            std::vector<const TypeInfo*> work(t->interfaces.begin(), t->interfaces.end());
            while (!work.empty()) {
                const TypeInfo* i = work.back();
                work.pop_back();
                if (i == t)
                    fail(t->decl->pos, "interface " + t->name + " extends itself through its interfaces");
                if (seen.insert(i).second)
                    work.insert(work.end(), i->interfaces.begin(), i->interfaces.end());
            }
        }
    }

    // The classes of one block by class index: pinned ones at their pins, the others
    // in the free places in definition order.
    static std::vector<TypeInfo*> classOrder(const std::vector<TypeInfo*>& inDefinitionOrder) {
        std::vector<TypeInfo*> classes(inDefinitionOrder.size(), nullptr);
        for (TypeInfo* t : inDefinitionOrder) {
            const Annotations& a = t->decl->annotations;
            if (!a.index) continue;
            if (*a.index >= classes.size())
                fail(a.indexPos, "class index " + std::to_string(*a.index) +
                                     " is out of range: the block has " + std::to_string(classes.size()) +
                                     " classes");
            if (classes[*a.index])
                fail(a.indexPos, "class index " + std::to_string(*a.index) + " is given to " +
                                     classes[*a.index]->qualifiedName() + " already");
            classes[*a.index] = t;
        }
        size_t next = 0;
        for (TypeInfo* t : inDefinitionOrder) {
            if (t->decl->annotations.index) continue;
            while (classes[next]) ++next;
            classes[next] = t;
        }
        return classes;
    }

    void numberClasses() {
        std::vector<TypeInfo*> own;
        for (const OwnDefinition& d : m_own)
            if (d.type) own.push_back(d.type);
        b.classes = classOrder(own);
        for (size_t i = 0; i < b.classes.size(); ++i) b.classes[i]->classIndex = static_cast<int>(i);
        for (TypeInfo* t : own) {
            auto requireEarlier = [&](const TypeInfo* other, const char* role) {
                if (other && !other->imported && other->classIndex >= t->classIndex)
                    fail(t->decl->pos, std::string(role) + " " + other->qualifiedName() +
                                           " must have a lower class index than " + t->qualifiedName() +
                                           " (" + std::to_string(other->classIndex) + " is not below " +
                                           std::to_string(t->classIndex) + ")");
            };
            requireEarlier(t->base, "base class");
            for (const TypeInfo* i : t->interfaces) requireEarlier(i, "interface");
        }
        if (b.kind == BlockKind::Builtin && (b.classes.empty() || !isRootObject(*b.classes[0])))
            fail(b.classes.empty() ? SourcePos{} : b.classes[0]->decl->pos,
                 "class 0 of the builtin block must be Object");
    }

    // ----- imports -----

    const ImportOrigin& originOf(const TypeInfo& t) const {
        static const ImportOrigin unknown;
        if (t.importedFile < 0 || size_t(t.importedFile) >= b.importOrigins.size()) return unknown;
        return b.importOrigins[size_t(t.importedFile)];
    }

    // An imported block's classes numbered as its own generation numbers them, which
    // holds because an import brings all of that block's files in its order.
    void numberImportedClasses() {
        std::map<std::string, std::vector<TypeInfo*>> byBlock;
        for (TypeInfo* t : m_allTypes)
            if (t->imported && !originOf(*t).block.empty()) byBlock[originOf(*t).block].push_back(t);
        for (auto& [block, types] : byBlock) {
            std::vector<TypeInfo*> order = classOrder(types);
            for (size_t i = 0; i < order.size(); ++i) order[i]->importedClassIndex = static_cast<int>(i);
        }
    }

    // The imported blocks, their classes this block refers to, and the dependencies.
    void collectImports() {
        std::set<const TypeInfo*> used;
        std::function<void(const TypeRef&)> useType = [&](const TypeRef& r) {
            if (r.type && r.type->imported) used.insert(r.type);
            for (const TypeRef& p : r.params) useType(p);
        };
        for (const TypeInfo* t : b.classes) {
            for (const TypeInfo* base = t->base; base; base = base->base)
                if (base->imported) used.insert(base);
            for (const TypeInfo* i : t->interfaces)
                if (i->imported) used.insert(i);
        }
        auto useTraits = [&](const Traits& traits) {
            for (const SlotInfo& slot : traits.slots) useType(slot.type);
        };
        for (const TypeInfo* t : b.classes) {
            useTraits(t->instance);
            useTraits(t->statics);
        }
        for (const BlockScript& s : b.scripts) useTraits(s.global);
        for (const BlockMethod* m : b.methods) {
            for (const ParamInfo& p : m->params) useType(p.type);
            useType(m->returnType);
            for (const TypeRef& caught : m->catchTypes) useType(caught);
            for (const TypeRef& named : m->usedClasses) useType(named);
            if (m->activation) useTraits(*m->activation);
        }
        // The builtin and API blocks are always named (generated code reaches their
        // pools); a block of kind other only when this one uses a class of it, and then
        // it is a dependency: many game blocks import each other, and a record lists
        // only the records it binds to.
        std::set<std::string> usedBlocks;
        for (const TypeInfo* t : used) usedBlocks.insert(originOf(*t).block);
        for (const ImportOrigin& origin : b.importOrigins) {
            if (origin.block.empty()) continue;
            if (origin.kind == BlockKind::Other && !usedBlocks.count(origin.block)) continue;
            bool known = false;
            for (const ImportedBlock& i : b.imports) known = known || i.origin.block == origin.block;
            if (known) continue;
            b.imports.push_back({origin, {}});
            if (origin.kind == BlockKind::Other) b.dependencies.push_back(origin.block);
        }
        for (ImportedBlock& i : b.imports) {
            for (const TypeInfo* t : m_allTypes)
                if (used.count(t) && originOf(*t).block == i.origin.block)
                    i.classes.push_back({t, t->importedClassIndex});
            std::sort(i.classes.begin(), i.classes.end(), [](const ImportedClass& x, const ImportedClass& y) {
                return x.classIndex < y.classIndex;
            });
        }
    }

    // ----- methods -----

    BlockMethod* newMethod() {
        b.methodStorage.push_back(std::make_unique<BlockMethod>());
        return b.methodStorage.back().get();
    }

    bool isPendingFile(const std::string& path) {
        if (m_pendingFiles.empty()) return false;
        auto [it, added] = m_pendingByPath.try_emplace(path, false);
        if (added) {
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
            it->second = m_pendingFiles.count(error ? path : resolved.string()) != 0;
        }
        return it->second;
    }

    BlockMethod* implicitMethod(MethodRole role, const TypeInfo* owner, BodyKind kind, const SourcePos& pos,
                                const std::string& cppName) {
        BlockMethod* m = newMethod();
        m->role = role;
        m->kind = kind;
        m->owner = owner;
        m->package = owner ? owner->package : std::string();
        m->pos = pos;
        m->cppName = cppName;
        m->isStatic = role == MethodRole::ClassInit;
        return m;
    }

    SlotInfo resolveSlot(const VarDecl& v, const std::string& contextPackage, MemberKey key,
                         std::string cppName) const {
        SlotInfo s;
        s.name = v.name;
        s.key = std::move(key);
        s.cppName = std::move(cppName);
        s.isConst = v.isConst;
        s.type = resolveType(v.type, contextPackage, false);
        if (v.value.kind != Literal::Kind::None)
            s.value = resolveDefault(v.value, s.type, contextPackage, true);
        s.metadata = v.annotations.metadata;
        s.pos = v.pos;
        return s;
    }

    BlockMethod* makeMethod(const FunctionDecl& f, MethodRole role, const TypeInfo* owner,
                            const std::string& contextPackage, bool imported, bool inInterface,
                            const std::string& cppName) {
        BlockMethod* m = newMethod();
        m->role = role;
        bool initializer = role == MethodRole::ClassInit || role == MethodRole::InstanceInit ||
                           role == MethodRole::ScriptInit;
        m->name = initializer ? "" : f.name;
        m->cppName = cppName;
        m->decl = &f;
        m->owner = owner;
        m->package = contextPackage;
        m->isStatic = f.modifiers.isStatic;
        m->isFinal = f.modifiers.isFinal;
        m->isOverride = f.modifiers.isOverride;
        m->pin = f.annotations.index;
        m->pos = f.pos;
        for (const MetadataDecl& meta : f.annotations.metadata)
            if (meta.name == "ExecPolicy") checkExecPolicy(meta);

        bool defaulted = false;
        for (const ParamDecl& p : f.params) {
            ParamInfo info;
            info.name = p.name;
            info.type = resolveType(p.type, contextPackage, false);
            if (p.defaultValue.kind != Literal::Kind::None) {
                info.value = resolveDefault(p.defaultValue, info.type, contextPackage, false);
                defaulted = true;
            } else if (defaulted) {
                fail(p.pos,
                     "parameter " + p.name + " needs a default value: it follows a parameter that has one");
            }
            m->params.push_back(std::move(info));
        }
        m->rest = f.rest;
        if (f.rest == Rest::Named) m->flags |= MethodFlag::NeedRest;
        if (f.rest == Rest::Ignored) m->flags |= MethodFlag::IgnoreRest;
        if (f.hasReturnType) m->returnType = resolveType(f.returnType, contextPackage, true);

        if (f.accessor == Accessor::Get && (!f.params.empty() || f.rest != Rest::None))
            fail(f.pos, "getter " + f.name + " takes no parameters");
        if (f.accessor == Accessor::Set) {
            if (f.params.size() != 1 || f.rest != Rest::None ||
                f.params.front().defaultValue.kind != Literal::Kind::None)
                fail(f.pos, "setter " + f.name + " takes one parameter without a default");
            if (f.hasReturnType && f.returnType.kind != TypeExpr::Kind::Void)
                fail(f.returnType.pos, "setter " + f.name + " returns void");
        }

        const MethodBodyDecl& body = f.body;
        m->kind = body.kind;
        m->pending = body.pending;
        if (inInterface) {
            if (body.kind != BodyKind::NotGiven)
                fail(body.pos, "an interface method has no body: remove the kind");
        } else if (body.kind == BodyKind::NotGiven) {
            fail(f.pos, (f.name.empty() ? std::string("the script initializer") : f.name) +
                            " needs a kind: native, compiled or bytecode");
        }
        if (body.kind == BodyKind::Native) {
            if (!imported && !isBuiltinPool(b.kind))
                fail(body.pos, "native methods are allowed only in builtin and API blocks");
            m->flags |= MethodFlag::Native;
            m->nativeName = body.nativeName;
        }
        if (!imported) {
            for (const UsedPoolEntry& used : body.uses) {
                if (used.kind != UsedPoolEntry::Kind::CatchType &&
                    used.kind != UsedPoolEntry::Kind::ClassType)
                    continue;
                const bool caught = used.kind == UsedPoolEntry::Kind::CatchType;
                TypeRef type = resolveType(used.type, contextPackage, false);
                if (type.kind != TypeRef::Kind::Class)
                    fail(used.pos, std::string(caught ? "catch" : "class") +
                                       " names a class or an interface, not " + used.type.text());
                (caught ? m->catchTypes : m->usedClasses).push_back(type);
            }
        }
        if (body.usesArguments) {
            if (f.rest != Rest::None)
                fail(body.pos,
                     f.name + " uses arguments and a rest parameter: a method has one or the other");
            m->flags |= MethodFlag::NeedArguments;
        }
        if (body.hasActivation) {
            m->flags |= MethodFlag::NeedActivation;
            m->activation = std::make_unique<Traits>();
            m->activation->description =
                "the activation of " + (f.name.empty() ? std::string("the script initializer") : f.name);
            std::vector<PendingTrait> pendingTraits;
            for (const VarDecl& v : body.activation) {
                PendingTrait pending;
                pending.kind = v.isConst ? PendingTrait::Kind::Const : PendingTrait::Kind::Slot;
                pending.key = {Category::Public, "", -1, v.name};
                // An activation's namespace holds its slotCount beside its slots.
                pending.cppName = mangleName(v.name);
                if (pending.cppName == "slotCount") pending.cppName += '_';
                pending.slot = resolveSlot(v, contextPackage, pending.key, pending.cppName);
                pending.defName = {{NsRef{NamespaceKind::Package, ""}}, v.name};
                pending.pos = v.pos;
                pendingTraits.push_back(std::move(pending));
            }
            bindTraits(*m->activation, pendingTraits, false);
        }
        for (const FunctionDecl& closure : f.closures)
            m->closures.push_back(makeMethod(closure, MethodRole::Closure, owner, contextPackage, imported,
                                             false, joinNames(cppName, mangleNamePart(closure.name))));
        return m;
    }

    // A class's native metadata names the C++ classes of its two sides and the rules the
    // rows and the VM's binding apply. A key or value outside these would be ignored
    // without a word, so each is refused where it is written.
    static void checkNativeMetadata(const MetadataDecl& meta) {
        struct Key {
            const char* name;
            std::vector<std::string> values;  // empty: a C++ class name
        };
        static const Key keys[] = {
            {"cls", {}},
            {"instance", {}},
            {"friend", {}},
            {"methods", {"auto"}},
            {"gc", {"exact"}},
            {"construct",
             {"native", "check", "none", "abstract", "abstract-restricted", "restricted-check", "override"}},
        };
        auto join = [](const std::vector<std::string>& words) {
            std::string text;
            for (const std::string& w : words) text += (text.empty() ? "\"" : ", \"") + w + "\"";
            return text;
        };
        std::set<std::string> seen;
        for (size_t i = 0; i < meta.items.size(); ++i) {
            const auto& [key, value] = meta.items[i];
            const SourcePos& pos = i < meta.itemPositions.size() ? meta.itemPositions[i] : meta.pos;
            const Key* known = nullptr;
            for (const Key& k : keys)
                if (key == k.name) known = &k;
            if (!known) {
                std::vector<std::string> names;
                for (const Key& k : keys) names.push_back(k.name);
                fail(pos, (key.empty() ? "native metadata takes key=value items, not \"" + value + "\""
                                       : "native metadata has no key " + key) +
                              ": the keys are " + join(names));
            }
            if (!seen.insert(key).second) fail(pos, "native metadata gives " + key + " twice");
            if (known->values.empty()
                    ? !isNativeClassName(value)
                    : std::find(known->values.begin(), known->values.end(), value) == known->values.end())
                fail(pos, "native " + key + "=\"" + value + "\" is not " +
                              (known->values.empty()
                                   ? std::string("a C++ class name")
                                   : (known->values.size() == 1 ? "" : "one of ") + join(known->values)));
        }
    }

    // A C++ class as native metadata names it: identifiers joined by "::".
    static bool isNativeClassName(const std::string& name) {
        bool atStart = true;
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            if (c == ':') {
                if (atStart || i + 1 >= name.size() || name[i + 1] != ':') return false;
                ++i;
                atStart = true;
                continue;
            }
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
            if (!letter && !(c >= '0' && c <= '9' && !atStart)) return false;
            atStart = false;
        }
        return !atStart;
    }

    // The VM reads an "OSR" item of ExecPolicy metadata as the canonical
    // decimal text of a number below 2^32 - 1 and refuses any other text.
    static void checkExecPolicy(const MetadataDecl& meta) {
        for (const auto& [key, value] : meta.items) {
            if (key != "OSR") continue;
            bool canonical = !value.empty() && value.size() <= 10 && (value == "0" || value[0] != '0');
            for (char c : value) canonical = canonical && c >= '0' && c <= '9';
            if (!canonical || std::stoull(value) >= 0xFFFFFFFFull)
                fail(meta.pos, "ExecPolicy OSR=\"" + value +
                                   "\" is not a number below 4294967295 in canonical decimal");
        }
    }

    // A member's C++ name: "get" or "set" for an accessor and its namespace's prefix,
    // if any, joined to its name; the name alone, mangled, otherwise.
    static std::string memberCppName(const std::string& prefix, Accessor accessor, const std::string& name) {
        std::string head = accessor == Accessor::Get ? "get" : accessor == Accessor::Set ? "set" : "";
        if (!prefix.empty()) head = head.empty() ? prefix : joinNames(head, prefix);
        return head.empty() ? mangleName(name) : joinNames(head, mangleNamePart(name));
    }

    // The namespace a class member is declared in, and the key it is bound under.
    NsRef memberNamespace(const TypeInfo& t, const Modifiers& mods, bool isStatic, MemberKey& key,
                          std::string& prefix) const {
        prefix.clear();
        if (t.isInterface) {
            if (mods.access != Access::Default && mods.access != Access::Public)
                fail(mods.pos, "interface members are public");
            if (isStatic) fail(mods.pos, "an interface has no static members");
            NsRef ns{NamespaceKind::Namespace, t.ownNamespaceUri()};
            key = {Category::Public, ns.uri, -1, ""};
            return ns;
        }
        switch (mods.access) {
            case Access::Default:
            case Access::Public:
                key = {Category::Public, "", -1, ""};
                return {NamespaceKind::Package, ""};
            case Access::Internal:
                key = {Category::Internal, t.package, -1, ""};
                prefix = "internal";
                return {NamespaceKind::PackageInternal, t.package};
            case Access::Private:
                key = {Category::Private, "", t.id, ""};
                prefix = "private";
                return {NamespaceKind::Private, t.ownNamespaceUri(), -1, t.id};
            case Access::Protected:
                prefix = "protected";
                if (isStatic) {
                    key = {Category::StaticProtected, t.ownNamespaceUri(), -1, ""};
                    return {NamespaceKind::StaticProtected, t.ownNamespaceUri()};
                }
                key = {Category::Protected, "", -1, ""};
                return {NamespaceKind::Protected, t.ownNamespaceUri()};
            case Access::UserNamespace: {
                const NamespaceConst& nc = findNamespace(mods.userNamespace, t.package, mods.pos);
                key = {Category::Public, nc.decl->uri, -1, ""};
                prefix = mangleName(mods.userNamespace);
                return {NamespaceKind::Namespace, nc.decl->uri};
            }
        }
        return {};
    }

    void createTypeMethods(TypeInfo& t) {
        const ClassDecl& c = *t.decl;
        for (const MemberDecl& member : c.members) {
            if (member.kind == MemberDecl::Kind::Var) {
                if (member.var.modifiers.isFinal)
                    fail(member.var.modifiers.pos, "'final' is for classes and methods");
                if (member.var.annotations.index || member.var.annotations.script)
                    fail(member.var.annotations.index ? member.var.annotations.indexPos
                                                      : member.var.annotations.scriptPos,
                         "a var or const takes neither @index nor @script");
                continue;
            }
            const FunctionDecl& f = member.function;
            if (f.annotations.script)
                fail(f.annotations.scriptPos, "@script is for definitions of a package");
            bool constructor = f.name == c.name && f.accessor == Accessor::None;
            if (!constructor) {
                MemberKey key;
                std::string prefix;
                memberNamespace(t, f.modifiers, f.modifiers.isStatic, key, prefix);
                std::string cppName = memberCppName(prefix, f.accessor, f.name);
                MethodRole role = f.accessor == Accessor::Get   ? MethodRole::Getter
                                  : f.accessor == Accessor::Set ? MethodRole::Setter
                                                                : MethodRole::Method;
                t.methods.push_back(makeMethod(f, role, &t, t.package, t.imported, t.isInterface, cppName));
                continue;
            }
            if (t.isInterface) fail(f.pos, "an interface has no constructor");
            if (f.modifiers.isOverride || f.modifiers.isFinal ||
                (f.modifiers.access != Access::Default && f.modifiers.access != Access::Public))
                fail(f.modifiers.pos, "a constructor takes no modifiers but static");
            if (f.hasReturnType) fail(f.returnType.pos, "a constructor has no return type");
            BlockMethod*& slot = f.modifiers.isStatic ? t.cinit : t.iinit;
            if (slot)
                fail(f.pos, f.modifiers.isStatic ? "the class initializer is declared twice"
                                                 : "the constructor is declared twice");
            if (f.modifiers.isStatic && (!f.params.empty() || f.rest != Rest::None))
                fail(f.pos, "the class initializer takes no parameters");
            slot = makeMethod(f, f.modifiers.isStatic ? MethodRole::ClassInit : MethodRole::InstanceInit, &t,
                              t.package, t.imported, false, f.modifiers.isStatic ? "cinit" : "iinit");
        }
        if (!t.cinit) t.cinit = implicitMethod(MethodRole::ClassInit, &t, BodyKind::Compiled, c.pos, "cinit");
        if (!t.iinit) {
            t.iinit = implicitMethod(MethodRole::InstanceInit, &t,
                                     t.isInterface ? BodyKind::NotGiven : BodyKind::Compiled, c.pos, "iinit");
            if (!t.isInterface && isPendingFile(c.pos.file)) {
                t.iinit->rest = Rest::Ignored;
                t.iinit->flags |= MethodFlag::IgnoreRest;
            }
        }
    }

    // ----- bodies the generator writes -----

    // Gives each `: generated` method its shape, from its role, and an
    // interface its class initializer, which has nothing to do.
    void checkGeneratedBodies() {
        for (BlockMethod* m : b.methods) {
            if (m->role == MethodRole::ClassInit && !m->decl && m->owner && m->owner->isInterface) {
                m->generated = GeneratedBody::StoreStatics;
                continue;
            }
            if (!m->decl || !m->decl->body.generated) continue;
            const MethodBodyDecl& body = m->decl->body;
            const bool timelineCall = body.timelineCall.kind != TimelineCall::Kind::None;
            if ((timelineCall || m->role == MethodRole::InstanceInit) && isValueClass(*m->owner))
                fail(body.pos, "the instances of " + m->owner->qualifiedName() +
                                   " are values: their methods are written by hand");
            if (timelineCall) {
                const std::string call = timelineCallName(body.timelineCall.kind);
                if (m->role != MethodRole::Method || m->isStatic || !m->params.empty() ||
                    m->rest != Rest::None || m->returnType.kind != TypeRef::Kind::Void)
                    fail(body.pos,
                         "generated " + call + " is an instance method without parameters returning void");
                if (isBuiltinPool(b.kind))
                    fail(body.pos, "generated " + call + " belongs to blocks of kind other");
                m->generated = body.timelineCall.kind == TimelineCall::Kind::Stop ? GeneratedBody::Stop
                                                                                  : GeneratedBody::Goto;
                m->timelineCall = body.timelineCall;
                continue;
            }
            if (body.hasBaseArguments && m->role != MethodRole::InstanceInit)
                fail(body.pos, "only a constructor passes arguments to its base constructor");
            switch (m->role) {
                case MethodRole::ScriptInit:
                    m->generated = GeneratedBody::ScriptClasses;
                    checkScriptCreatesClassesOnly(*m);
                    break;
                case MethodRole::ClassInit:
                    m->generated = GeneratedBody::StoreStatics;
                    checkNoComputedValue(*m, m->owner->statics);
                    break;
                case MethodRole::InstanceInit:
                    m->generated = GeneratedBody::BaseConstructor;
                    checkNoComputedValue(*m, m->owner->instance);
                    resolveBaseArguments(*m);
                    break;
                default:
                    fail(body.pos,
                         "a generated body is a script initializer, a class initializer, a constructor or "
                         "generated stop");
            }
        }
    }

    static std::string timelineCallName(TimelineCall::Kind kind) {
        return kind == TimelineCall::Kind::Stop          ? "stop"
               : kind == TimelineCall::Kind::GotoAndPlay ? "gotoAndPlay"
                                                         : "gotoAndStop";
    }

    static bool isValueClass(const TypeInfo& t) {
        static const std::set<std::string> values = {"Object", "Boolean", "int",      "uint",
                                                     "Number", "String",  "Namespace"};
        return t.package.empty() && values.count(t.name) != 0;
    }

    // A generated initializer stores only the values the block declares.
    static void checkNoComputedValue(const BlockMethod& m, const Traits& traits) {
        for (const SlotInfo& slot : traits.slots)
            if (slot.value.computed)
                fail(m.decl->body.pos, "a generated initializer stores declared values: " + slot.name +
                                           " is computed, so its initializer is written by hand");
    }

    void checkScriptCreatesClassesOnly(const BlockMethod& init) const {
        for (const BlockScript& s : b.scripts) {
            if (s.init != &init) continue;
            for (const ScriptEntry& e : s.entries)
                if (e.kind == ScriptEntry::Kind::Var || e.kind == ScriptEntry::Kind::Namespace)
                    fail(init.decl->body.pos, "a generated script initializer creates classes: script " +
                                                  std::to_string(s.index) + " also defines " +
                                                  e.defName.name);
        }
    }

    // The constants a generated constructor passes, each checked against the
    // base constructor's parameter it fills.
    void resolveBaseArguments(BlockMethod& m) {
        const MethodBodyDecl& body = m.decl->body;
        const TypeInfo* base = m.owner->base;
        const BlockMethod* baseInit = base ? base->iinit : nullptr;
        const size_t given = body.baseArguments.size();
        const size_t declared = baseInit ? baseInit->params.size() : 0;
        size_t required = 0;
        if (baseInit)
            for (const ParamInfo& p : baseInit->params) required += p.value ? 0 : 1;
        const bool extras = baseInit && baseInit->rest != Rest::None;
        if (given < required || (given > declared && !extras))
            fail(body.pos, "the base constructor of " + m.owner->qualifiedName() + " takes " +
                               std::to_string(required) +
                               (declared == required ? "" : ".." + std::to_string(declared)) +
                               " arguments, not " + std::to_string(given));
        for (size_t i = 0; i < given; ++i) {
            const Literal& l = body.baseArguments[i];
            if (l.kind == Literal::Kind::Computed || l.kind == Literal::Kind::Namespace)
                fail(l.pos, "a base constructor argument is a literal constant");
            const TypeRef type = i < declared ? baseInit->params[i].type : TypeRef{};
            m.baseArguments.push_back(resolveDefault(l, type, m.package, false));
        }
    }

    // ----- bindings -----

    static const char* overrideRuleMessage(BindingKind base, PendingTrait::Kind kind, bool isOverride,
                                           bool& legal) {
        // Which new kinds a base binding allows, and which of them must say override.
        bool isMethod = kind == PendingTrait::Kind::Method;
        bool isGetter = kind == PendingTrait::Kind::Getter;
        bool allowed = false;
        bool needsOverride = false;
        switch (base) {
            case BindingKind::None:
                allowed = true;
                break;
            case BindingKind::Method:
                allowed = isMethod;
                needsOverride = true;
                break;
            case BindingKind::Var:
            case BindingKind::Const:
                allowed = false;
                break;
            case BindingKind::Getter:
                allowed = !isMethod;
                needsOverride = isGetter;
                break;
            case BindingKind::Setter:
                allowed = !isMethod;
                needsOverride = !isGetter;
                break;
            case BindingKind::GetterSetter:
                allowed = !isMethod;
                needsOverride = true;
                break;
        }
        legal = false;
        if (!allowed) return "cannot redefine the inherited";
        if (needsOverride && !isOverride) return "must be declared override: it replaces the inherited";
        if (!needsOverride && isOverride)
            return base == BindingKind::None ? "overrides nothing: remove override"
                                             : "must not be declared override beside the inherited";
        legal = true;
        return "";
    }

    void bindTraits(Traits& traits, std::vector<PendingTrait>& pendingTraits, bool isInterface) {
        for (PendingTrait& pending : pendingTraits) {
            const std::string& name = pending.key.name;
            auto ownIt = traits.own.find(pending.key);
            bool isSlot = pending.kind == PendingTrait::Kind::Slot ||
                          pending.kind == PendingTrait::Kind::Const ||
                          pending.kind == PendingTrait::Kind::Class;
            if (isSlot) {
                if (isInterface) fail(pending.pos, traits.description + " can only contain methods");
                if (ownIt != traits.own.end())
                    fail(pending.pos, name + " is declared twice in " + traits.description);
                if (traits.base && traits.base->find(pending.key))
                    fail(pending.pos, name + " in " + traits.description + " hides an inherited " +
                                          bindingKindName(traits.base->find(pending.key)->kind) +
                                          " of the same name");
                pending.slot.index = traits.slotCount++;
                pending.slot.defName = pending.defName;
                traits.slots.push_back(pending.slot);
                Binding binding;
                binding.kind =
                    pending.kind == PendingTrait::Kind::Slot ? BindingKind::Var : BindingKind::Const;
                binding.index = pending.slot.index;
                traits.own.emplace(pending.key, binding);
                traits.order.push_back({true, traits.slots.size() - 1});
                continue;
            }

            const Binding* baseBinding = traits.base ? traits.base->find(pending.key) : nullptr;
            BindingKind baseKind = baseBinding ? baseBinding->kind : BindingKind::None;
            bool legal = false;
            const char* problem = overrideRuleMessage(baseKind, pending.kind, pending.isOverride, legal);
            if (!legal) {
                std::string message = name + " in " + traits.description + " " + problem;
                if (baseKind != BindingKind::None) message += std::string(" ") + bindingKindName(baseKind);
                fail(pending.pos, message);
            }
            MethodMember member;
            member.cppName = pending.cppName;
            member.method = pending.method;
            member.defName = pending.defName;

            if (pending.kind == PendingTrait::Kind::Method) {
                if (ownIt != traits.own.end())
                    fail(pending.pos, name + " is declared twice in " + traits.description);
                Binding binding;
                binding.kind = BindingKind::Method;
                binding.method = pending.method;
                if (baseBinding) {
                    checkOverridable(*baseBinding->method, *pending.method, pending.pos, traits);
                    binding.index = baseBinding->index;
                } else {
                    binding.index = traits.methodCount++;
                }
                traits.own.emplace(pending.key, binding);
                member.kind = BindingKind::Method;
                member.dispatchIndex = binding.index;
                traits.methods.push_back(member);
                traits.order.push_back({false, traits.methods.size() - 1});
                continue;
            }

            bool isGetter = pending.kind == PendingTrait::Kind::Getter;
            Binding binding;
            if (ownIt != traits.own.end()) {
                binding = ownIt->second;
                const BlockMethod* sameHalf = isGetter ? binding.getter : binding.setter;
                if (!isAccessor(binding.kind) || (sameHalf && ownHalf(sameHalf, traits)))
                    fail(pending.pos, name + " is declared twice in " + traits.description);
            } else if (baseBinding) {
                binding = *baseBinding;
            } else {
                binding.index = traits.methodCount;
                traits.methodCount += 2;
            }
            const BlockMethod* replaced = isGetter ? binding.getter : binding.setter;
            if (replaced && !ownHalf(replaced, traits))
                checkOverridable(*replaced, *pending.method, pending.pos, traits);
            if (isGetter)
                binding.getter = pending.method;
            else
                binding.setter = pending.method;
            binding.kind = binding.getter && binding.setter ? BindingKind::GetterSetter
                           : binding.getter                 ? BindingKind::Getter
                                                            : BindingKind::Setter;
            traits.own[pending.key] = binding;
            m_ownHalves.insert({&traits, pending.method});
            member.kind = isGetter ? BindingKind::Getter : BindingKind::Setter;
            member.dispatchIndex = binding.index + (isGetter ? 0 : 1);
            traits.methods.push_back(member);
            traits.order.push_back({false, traits.methods.size() - 1});
        }
    }

    bool ownHalf(const BlockMethod* m, const Traits& traits) const {
        return m_ownHalves.count({&traits, m}) != 0;
    }

    static void checkOverridable(const BlockMethod& base, const BlockMethod& over, const SourcePos& pos,
                                 const Traits& traits) {
        if (base.isFinal)
            fail(pos, over.name + " in " + traits.description + " cannot override a final method");
        if (!sameSignature(base, over))
            fail(pos, over.name + " in " + traits.description +
                          " does not match the signature of the method it overrides");
    }

    PendingTrait methodTrait(BlockMethod* m, const MemberKey& keyBase, const DefName& defName) const {
        PendingTrait pending;
        pending.kind = m->role == MethodRole::Getter   ? PendingTrait::Kind::Getter
                       : m->role == MethodRole::Setter ? PendingTrait::Kind::Setter
                                                       : PendingTrait::Kind::Method;
        pending.key = keyBase;
        pending.key.name = m->decl->name;
        pending.cppName = m->cppName;
        pending.isOverride = m->isOverride;
        pending.method = m;
        pending.defName = defName;
        pending.pos = m->pos;
        return pending;
    }

    std::vector<PendingTrait> memberTraits(TypeInfo& t, bool statics) {
        std::vector<PendingTrait> pendingTraits;
        size_t methodAt = 0;
        for (const MemberDecl& member : t.decl->members) {
            bool isFunction = member.kind == MemberDecl::Kind::Function;
            const Modifiers& mods = isFunction ? member.function.modifiers : member.var.modifiers;
            if (isFunction && member.function.name == t.name && member.function.accessor == Accessor::None)
                continue;  // an initializer
            BlockMethod* m = isFunction ? t.methods[methodAt++] : nullptr;
            if (mods.isStatic != statics) continue;
            MemberKey key;
            std::string prefix;
            NsRef ns = memberNamespace(t, mods, mods.isStatic, key, prefix);
            const Annotations& annotations =
                isFunction ? member.function.annotations : member.var.annotations;
            const ApiMark& api = inherited(annotations.api, t.api);
            if (isFunction) {
                pendingTraits.push_back(methodTrait(
                    m, key, defName(ns, api, member.function.name, t.imported, member.function.pos)));
                continue;
            }
            const VarDecl& v = member.var;
            if (t.isInterface) fail(v.pos, t.instance.description + " can only contain methods");
            PendingTrait pending;
            pending.kind = v.isConst ? PendingTrait::Kind::Const : PendingTrait::Kind::Slot;
            pending.key = key;
            pending.key.name = v.name;
            pending.cppName = memberCppName(prefix, Accessor::None, v.name);
            pending.slot = resolveSlot(v, t.package, pending.key, pending.cppName);
            pending.defName = defName(ns, api, v.name, t.imported, v.pos);
            pending.pos = v.pos;
            pendingTraits.push_back(std::move(pending));
        }
        return pendingTraits;
    }

    void bindInstance(TypeInfo& t) {
        if (m_bound.count(&t)) return;
        m_bound.insert(&t);
        if (t.base) {
            bindInstance(const_cast<TypeInfo&>(*t.base));
            t.instance.base = &t.base->instance;
            t.instance.slotCount = t.base->instance.slotCount;
            t.instance.methodCount = t.base->instance.methodCount;
        }
        std::vector<PendingTrait> pendingTraits = memberTraits(t, false);
        bindTraits(t.instance, pendingTraits, t.isInterface);
    }

    void bindStatics(TypeInfo& t) {
        TypeInfo* classType = requireTopLevel("Class", t.decl->pos);
        bindInstance(*classType);
        t.statics.base = &classType->instance;
        t.statics.slotCount = classType->instance.slotCount;
        t.statics.methodCount = classType->instance.methodCount;
        std::vector<PendingTrait> pendingTraits = memberTraits(t, true);
        bindTraits(t.statics, pendingTraits, false);
    }

    static void collectInterfaces(const TypeInfo* t, std::vector<const TypeInfo*>& out) {
        for (const TypeInfo* i : t->interfaces) {
            if (std::find(out.begin(), out.end(), i) != out.end()) continue;
            out.push_back(i);
            collectInterfaces(i, out);
        }
    }

    // Every member of every interface the class takes on (those its base
    // already implements excepted) must be implemented under the public
    // namespace, by the same kind of member with the same signature.
    void checkImplements(const TypeInfo& t) const {
        std::vector<const TypeInfo*> inherited;
        for (const TypeInfo* base = t.base; base; base = base->base) collectInterfaces(base, inherited);
        std::vector<const TypeInfo*> interfaces;
        collectInterfaces(&t, interfaces);
        for (const TypeInfo* i : interfaces) {
            if (std::find(inherited.begin(), inherited.end(), i) != inherited.end()) continue;
            for (const auto& [key, wanted] : i->instance.own) {
                const Binding* found = t.instance.find(key);
                if (!found) found = t.instance.find(MemberKey{Category::Public, "", -1, key.name});
                std::string what = std::string(bindingKindName(wanted.kind)) + " " + key.name +
                                   " of interface " + i->qualifiedName();
                auto missing = [&] {
                    fail(t.decl->pos, "class " + t.name + " does not implement the " + what);
                };
                auto mismatch = [&] {
                    fail(t.decl->pos,
                         "class " + t.name + " implements the " + what + " with another signature");
                };
                if (!found) missing();
                if (wanted.kind == BindingKind::Method) {
                    if (found->kind != BindingKind::Method) missing();
                    if (!sameSignature(*found->method, *wanted.method)) mismatch();
                    continue;
                }
                if (!isAccessor(found->kind) || (wanted.getter && !found->getter) ||
                    (wanted.setter && !found->setter))
                    missing();
                if (wanted.getter && !(found->getter->returnType == wanted.getter->returnType)) mismatch();
                if (wanted.setter &&
                    !(found->setter->params.front().type == wanted.setter->params.front().type))
                    mismatch();
            }
        }
    }

    // ----- scripts -----

    void formScripts() {
        struct Group {
            std::optional<uint32_t> pin;
            SourcePos pinPos;
            const ScriptDecl* decl = nullptr;
            size_t file = 0;
            std::vector<const OwnDefinition*> definitions;
        };
        std::vector<Group> groups;
        std::map<std::string, size_t> groupByKey;
        auto group = [&](const std::string& key) -> Group& {
            auto [it, added] = groupByKey.emplace(key, groups.size());
            if (added) groups.emplace_back();
            return groups[it->second];
        };
        auto pinKey = [](uint32_t n) { return "pin " + std::to_string(n); };

        for (size_t fileIndex = 0; fileIndex < b.files.size(); ++fileIndex) {
            const DeclFile& file = b.files[fileIndex];
            std::string fileKey = "file " + std::to_string(fileIndex);
            if (file.script && file.script->annotations.script)
                fileKey = pinKey(*file.script->annotations.script);
            if (file.script) {
                Group& g = group(fileKey);
                if (g.decl)
                    fail(file.script->pos,
                         "script " + std::to_string(*file.script->annotations.script) + " is declared twice");
                g.decl = &*file.script;
                g.file = fileIndex;
                if (file.script->annotations.script) {
                    g.pin = file.script->annotations.script;
                    g.pinPos = file.script->annotations.scriptPos;
                }
            }
            for (const OwnDefinition& d : m_own) {
                if (d.file != fileIndex) continue;
                Group& g = group(d.scriptPin ? pinKey(*d.scriptPin) : fileKey);
                if (d.scriptPin && !g.pin) {
                    g.pin = d.scriptPin;
                    g.pinPos = d.scriptPinPos;
                }
                if (g.definitions.empty() && !g.decl) g.file = fileIndex;
                g.definitions.push_back(&d);
            }
        }
        if (groups.empty())
            fail(SourcePos{b.files.empty() ? std::string() : b.files.front().path, 0, 0},
                 "the block has no script");

        std::vector<Group*> byIndex(groups.size(), nullptr);
        for (Group& g : groups) {
            if (!g.pin) continue;
            if (*g.pin >= groups.size())
                fail(g.pinPos, "script number " + std::to_string(*g.pin) +
                                   " is out of range: the block has " + std::to_string(groups.size()) +
                                   " scripts");
            byIndex[*g.pin] = &g;
        }
        size_t next = 0;
        for (Group& g : groups) {
            if (g.pin) continue;
            while (byIndex[next]) ++next;
            byIndex[next] = &g;
        }

        TypeInfo* object = requireTopLevel("Object", SourcePos{b.files.front().path, 0, 0});
        bindInstance(*object);
        b.scripts.resize(groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            Group& g = *byIndex[i];
            BlockScript& script = b.scripts[i];
            script.index = static_cast<int>(i);
            std::string cppName = "init";
            if (g.decl && g.decl->initializer.body.kind != BodyKind::NotGiven) {
                script.init = makeMethod(g.decl->initializer, MethodRole::ScriptInit, nullptr, "", false,
                                         false, cppName);
            } else if (const ScriptDecl* fileScript = generatedScriptOfFile(g.file); !g.decl && fileScript) {
                // A script of pinned definitions alone is initialised as its file's generated
                // script is, so that one file may hold many scripts of one class each.
                script.init = makeMethod(fileScript->initializer, MethodRole::ScriptInit, nullptr, "", false,
                                         false, cppName);
            } else {
                SourcePos pos = g.decl ? g.decl->pos : SourcePos{b.files[g.file].path, 0, 0};
                script.init =
                    implicitMethod(MethodRole::ScriptInit, nullptr, BodyKind::Compiled, pos, cppName);
                if (g.decl)
                    for (const FunctionDecl& closure : g.decl->initializer.closures)
                        script.init->closures.push_back(makeMethod(closure, MethodRole::Closure, nullptr, "",
                                                                   false, false,
                                                                   "init_" + mangleName(closure.name)));
            }
            script.init->script = script.index;
            script.global.description = "script " + std::to_string(i);
            script.global.base = &object->instance;
            script.global.slotCount = object->instance.slotCount;
            script.global.methodCount = object->instance.methodCount;
            std::vector<PendingTrait> pendingTraits;
            for (const OwnDefinition* d : g.definitions) pendingTraits.push_back(scriptEntry(*d, script));
            bindTraits(script.global, pendingTraits, false);
            for (size_t e = 0; e < script.entries.size(); ++e)
                script.entries[e].slotOrDispatch = pendingTraits[e].method
                                                       ? pendingDispatch(script.global, pendingTraits[e])
                                                       : pendingTraits[e].slot.index;
        }
    }

    static uint32_t pendingDispatch(const Traits& traits, const PendingTrait& pending) {
        for (const MethodMember& m : traits.methods)
            if (m.method == pending.method) return m.dispatchIndex;
        return 0;
    }

    // The file's `script : generated;` statement, when it has one without closures.
    const ScriptDecl* generatedScriptOfFile(size_t file) const {
        const auto& script = b.files[file].script;
        if (!script || !script->initializer.body.generated || !script->initializer.closures.empty())
            return nullptr;
        return &*script;
    }

    PendingTrait scriptEntry(const OwnDefinition& d, BlockScript& script) {
        const std::string& package = d.package->name;
        const DefinitionDecl& def = *d.def;
        ScriptEntry entry;
        entry.package = package;
        PendingTrait pending;
        auto qualifiedCpp = [&](const std::string& name) {
            return mangleName(package.empty() ? name : package + "." + name);
        };
        auto definitionNamespace = [&](const Modifiers& mods, MemberKey& key) -> NsRef {
            switch (mods.access) {
                case Access::Default:
                case Access::Public:
                    key = {Category::Public, package, -1, ""};
                    return {NamespaceKind::Package, package};
                case Access::Internal:
                    key = {Category::Internal, package, -1, ""};
                    return {NamespaceKind::PackageInternal, package};
                case Access::UserNamespace: {
                    const NamespaceConst& nc = findNamespace(mods.userNamespace, package, mods.pos);
                    key = {Category::Public, nc.decl->uri, -1, ""};
                    return {NamespaceKind::Namespace, nc.decl->uri};
                }
                default:
                    fail(mods.pos, "a package definition is public or internal");
            }
        };
        auto checkPackageModifiers = [&](const Modifiers& mods) {
            if (mods.isStatic || mods.isOverride || mods.isDynamic)
                fail(mods.pos, "a package definition is neither static, override nor dynamic");
        };

        switch (def.kind) {
            case DefinitionDecl::Kind::Class: {
                TypeInfo* t = d.type;
                t->scriptIndex = script.index;
                entry.kind = ScriptEntry::Kind::Class;
                entry.type = t;
                entry.defName = t->defName;
                entry.metadata = t->decl->annotations.metadata;
                pending.kind = PendingTrait::Kind::Class;
                pending.key = {t->isInternal ? Category::Internal : Category::Public, package, -1, t->name};
                pending.cppName = t->cppName;
                pending.slot.name = t->name;
                pending.slot.key = pending.key;
                pending.slot.cppName = pending.cppName;
                pending.slot.isConst = true;
                pending.slot.isClass = true;
                pending.slot.type = {TypeRef::Kind::Class, t, {}};
                pending.slot.metadata = entry.metadata;
                pending.slot.pos = t->decl->pos;
                pending.defName = t->defName;
                pending.pos = t->decl->pos;
                break;
            }
            case DefinitionDecl::Kind::Function: {
                const FunctionDecl& f = def.function;
                checkPackageModifiers(f.modifiers);
                if (f.modifiers.isFinal) fail(f.modifiers.pos, "a package function is not final");
                MemberKey key;
                NsRef ns = definitionNamespace(f.modifiers, key);
                // An internal function's name says so, as an internal member's does: `_f` and
                // `f` of one package would otherwise meet.
                const std::string access = f.modifiers.access == Access::Internal ? "internal." : "";
                std::string cppName =
                    f.accessor == Accessor::None
                        ? qualifiedCpp(access + f.name)
                        : memberCppName("", f.accessor,
                                        package.empty() ? access + f.name : package + "." + access + f.name);
                MethodRole role = f.accessor == Accessor::Get   ? MethodRole::Getter
                                  : f.accessor == Accessor::Set ? MethodRole::Setter
                                                                : MethodRole::Function;
                BlockMethod* m = makeMethod(f, role, nullptr, package, false, false, cppName);
                m->script = script.index;
                entry.kind = ScriptEntry::Kind::Function;
                entry.function = m;
                entry.defName = defName(ns, d.api, f.name, false, f.pos);
                entry.metadata = f.annotations.metadata;
                pending = methodTrait(m, key, entry.defName);
                if (pending.kind == PendingTrait::Kind::Method) m->role = MethodRole::Function;
                break;
            }
            case DefinitionDecl::Kind::Var: {
                const VarDecl& v = def.var;
                checkPackageModifiers(v.modifiers);
                if (v.modifiers.isFinal) fail(v.modifiers.pos, "'final' is for classes and methods");
                MemberKey key;
                NsRef ns = definitionNamespace(v.modifiers, key);
                key.name = v.name;
                entry.kind = ScriptEntry::Kind::Var;
                entry.var = &v;
                entry.defName = defName(ns, d.api, v.name, false, v.pos);
                entry.metadata = v.annotations.metadata;
                pending.kind = v.isConst ? PendingTrait::Kind::Const : PendingTrait::Kind::Slot;
                pending.key = key;
                pending.cppName = qualifiedCpp(v.name);
                pending.slot = resolveSlot(v, package, key, pending.cppName);
                pending.defName = entry.defName;
                pending.pos = v.pos;
                break;
            }
            case DefinitionDecl::Kind::Namespace: {
                const NamespaceDecl& n = def.namespaceDecl;
                checkPackageModifiers(n.modifiers);
                MemberKey key;
                NsRef ns = definitionNamespace(n.modifiers, key);
                key.name = n.name;
                entry.kind = ScriptEntry::Kind::Namespace;
                entry.ns = &n;
                entry.defName = defName(ns, d.api, n.name, false, n.pos);
                entry.metadata = n.annotations.metadata;
                pending.kind = PendingTrait::Kind::Const;
                pending.key = key;
                pending.cppName = qualifiedCpp(n.name);
                pending.slot.name = n.name;
                pending.slot.key = key;
                pending.slot.cppName = pending.cppName;
                pending.slot.isConst = true;
                pending.slot.type = {TypeRef::Kind::Class, requireTopLevel("Namespace", n.pos), {}};
                pending.slot.value.kind = BlockDefault::Kind::Namespace;
                pending.slot.value.ns = {NamespaceKind::Namespace, n.uri};
                pending.slot.metadata = entry.metadata;
                pending.slot.pos = n.pos;
                pending.defName = entry.defName;
                pending.pos = n.pos;
                break;
            }
        }
        script.entries.push_back(std::move(entry));
        return pending;
    }

    // ----- method numbers -----

    // Default order, script by script: for each class its initializer, its
    // methods in declaration order and its constructor; each package function;
    // then the script initializer. Each method's closures follow it. A game
    // block's single class therefore gets method 0 for its class initializer,
    // the second-last for its constructor and the last for the script's.
    void numberMethods() {
        std::vector<BlockMethod*> order;
        std::function<void(BlockMethod*)> add = [&](BlockMethod* m) {
            order.push_back(m);
            for (BlockMethod* c : m->closures) add(c);
        };
        for (BlockScript& script : b.scripts) {
            for (ScriptEntry& e : script.entries) {
                if (e.kind == ScriptEntry::Kind::Class) {
                    TypeInfo* t = const_cast<TypeInfo*>(e.type);
                    add(t->cinit);
                    for (BlockMethod* m : t->methods) add(m);
                    add(t->iinit);
                } else if (e.kind == ScriptEntry::Kind::Function) {
                    add(e.function);
                }
            }
            add(script.init);
        }
        b.methods.assign(order.size(), nullptr);
        for (BlockMethod* m : order) {
            if (!m->pin) continue;
            const SourcePos& pos = m->decl ? m->decl->annotations.indexPos : m->pos;
            if (*m->pin >= order.size())
                fail(pos, "method index " + std::to_string(*m->pin) + " is out of range: the block has " +
                              std::to_string(order.size()) + " methods");
            if (b.methods[*m->pin]) fail(pos, "method index " + std::to_string(*m->pin) + " is given twice");
            b.methods[*m->pin] = m;
        }
        size_t next = 0;
        for (BlockMethod* m : order) {
            if (m->pin) continue;
            while (b.methods[next]) ++next;
            b.methods[next] = m;
        }
        for (size_t i = 0; i < b.methods.size(); ++i) b.methods[i]->index = static_cast<int>(i);
    }

    void collectVersionedURIs() {
        if (!isBuiltinPool(b.kind)) return;
        std::set<std::string> uris;
        for (const BlockScript& script : b.scripts)
            for (const ScriptEntry& e : script.entries)
                for (const NsRef& ns : e.defName.namespaces)
                    if (ns.kind == NamespaceKind::Package && !ns.uri.empty()) uris.insert(ns.uri);
        // A package declared without definitions names a versioned URI of its
        // own: its names come from elsewhere (instructions, other blocks).
        for (const DeclFile& file : b.files)
            for (const PackageDecl& package : file.packages)
                if (package.definitions.empty() && !package.name.empty()) uris.insert(package.name);
        b.versionedURIs.assign(uris.begin(), uris.end());
    }

    Block& b;
    std::map<std::pair<std::string, std::string>, TypeInfo*> m_types;
    std::multimap<std::string, TypeInfo*> m_typesByName;
    std::map<std::pair<std::string, std::string>, NamespaceConst> m_namespaces;
    std::multimap<std::string, const NamespaceConst*> m_namespacesByName;
    std::set<std::pair<std::string, std::string>> m_definedNames;
    std::vector<OwnDefinition> m_own;
    std::vector<TypeInfo*> m_allTypes;
    std::set<const TypeInfo*> m_bound;
    std::set<std::pair<const Traits*, const BlockMethod*>> m_ownHalves;
    int m_nextTypeId = 0;
    ApiMark m_apiDefault;
    const std::set<std::string>& m_pendingFiles;
    std::map<std::string, bool> m_pendingByPath;
};

}  // namespace

std::unique_ptr<Block> resolveBlock(const std::string& name, BlockKind kind, std::vector<DeclFile> files,
                                    std::vector<DeclFile> imports, const ResolveOptions& options) {
    std::vector<std::shared_ptr<const DeclFile>> shared;
    shared.reserve(imports.size());
    for (DeclFile& file : imports) shared.push_back(std::make_shared<const DeclFile>(std::move(file)));
    return resolveBlockWithShared(name, kind, std::move(files), std::move(shared), options);
}

std::unique_ptr<Block> resolveBlockWithShared(const std::string& name, BlockKind kind,
                                              std::vector<DeclFile> files,
                                              std::vector<std::shared_ptr<const DeclFile>> imports,
                                              const ResolveOptions& options) {
    auto block = std::make_unique<Block>();
    block->name = name;
    block->kind = kind;
    block->files = std::move(files);
    block->importedFiles = std::move(imports);
    block->importOrigins = options.importOrigins;
    Resolver(*block, options).run();
    return block;
}

}  // namespace abcgen::decl
