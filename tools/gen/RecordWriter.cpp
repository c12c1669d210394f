#include "tools/gen/RecordWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>

#include "tools/gen/ConstantsHeaderWriter.h"
#include "tools/gen/DeclError.h"
#include "tools/gen/NameMangler.h"
#include "tools/gen/SlotLayout.h"

namespace abcgen::decl {

namespace {

// How a value of a declared type crosses into C++.
enum class Form { Atom, Object, Boolean, Int, UInt, Number, String, Namespace, Pointer, Void };

struct NativeType {
    Form form = Form::Atom;
    std::string cpp = "::Quenvar::Atom";  // the C++ type

    bool isDouble() const { return form == Form::Number; }
};

// Paths are compared in their canonical form. Resolving one takes a system call per
// component, and the writer asks about the file of every method and type, so each
// distinct path is resolved once and remembered.
class CanonicalPaths {
public:
    const std::string& of(const std::string& path) {
        auto [it, added] = m_resolved.try_emplace(path);
        if (added) {
            std::error_code error;
            std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
            it->second = error ? path : resolved.string();
        }
        return it->second;
    }

private:
    std::map<std::string, std::string> m_resolved;
};

std::string metadataValue(const TypeInfo& type, const std::string& key) {
    return nativeMetadata(type, key);
}

// Generated code lives in the block's namespace, which also holds a namespace per
// class (`abcblock::Builtin::String`), so every engine name is written in full.
std::string qualified(const std::string& name) {
    if (name.rfind("::", 0) == 0) return name;
    if (name.rfind("Quenvar::", 0) == 0) return "::" + name;
    return "::Quenvar::" + name;
}

// Native classes are polymorphic, so `offsetof` their embedded slot storage is only
// conditionally supported; the compilers this builds with support it.
constexpr const char* kOffsetofNote =
    "// The native classes are polymorphic: offsetof their slot storage is supported here.\n"
    "#pragma GCC diagnostic ignored \"-Winvalid-offsetof\"\n\n";

class RecordWriter {
public:
    RecordWriter(const Block& block, const RecordOptions& options)
        : b(block), o(options), m_layouts(&nativeSideFor, this) {
        for (const BlockMethod* m : b.methods) {
            if (m->role == MethodRole::ScriptInit || m->role == MethodRole::Function) {
                const std::string prefix = "script" + std::to_string(m->script);
                nameClosures(m, prefix);
            }
        }
        for (const TypeInfo* t : b.classes) {
            nameClosures(t->cinit, t->cppName);
            nameClosures(t->iinit, t->cppName);
            for (const BlockMethod* m : t->methods) nameClosures(m, t->cppName);
        }
        for (const BlockScript& s : b.scripts) {
            nameClosures(s.init, "script" + std::to_string(s.index));
            for (const ScriptEntry& e : s.entries)
                if (e.function) nameClosures(e.function, "script" + std::to_string(s.index));
        }
    }

    std::string codeHeader() {
        out << "// The compiled functions and the record of the bytecode block " << b.name
            << ", generated from its declarations.\n// Do not edit: change the declarations instead.\n"
            << "#pragma once\n\n#include <cstdint>\n\n"
            << "#include \"" << b.name << "Constants.h\"\n"
            << "#include \"vm/abc/CompiledBlockRecord.h\"\n"
            << (isBuiltinPool(b.kind) ? "#include \"vm/abc/NativeMethodEntry.h\"\n" : "")
            << "#include \"vm/core/AtomType.h\"\n\n"
            << "namespace Quenvar {\nclass MethodEnv;\nclass Namespace;\nclass ScriptObject;\nclass "
               "String;\n";
        for (const std::string& cls : forwardClasses()) out << "class " << cls << ";\n";
        out << "}  // namespace Quenvar\n\n"
            << "namespace abcblock::" << b.name << " {\n\n"
            << "extern const Quenvar::CompiledBlockRecord record;\n";
        if (isBuiltinPool(b.kind))
            out << "// Ended by a row whose index is -1.\n"
                << "extern const Quenvar::NativeMethodEntry nativeMethods[];\n"
                << "extern const Quenvar::NativeClassEntry nativeClasses[];\n";
        out << "\n// The compiled methods: receiver, declared parameters, rest or arguments, environment.\n"
            << "namespace code {\nusing namespace ::Quenvar;\n";
        std::map<std::string, const BlockMethod*> functions;
        for (const BlockMethod* m : b.methods) {
            if (!hasCompiledFunction(*m) || isPendingBody(*m)) continue;
            const std::string name = functionName(*m);
            if (auto [it, added] = functions.emplace(name, m); !added)
                throw DeclError(
                    m->pos, describe(*m) + " and " + describe(*it->second) + " both become code::" + name);
            out << "// " << describe(*m) << (m->generated != GeneratedBody::None ? " (generated)" : "")
                << "\n"
                << prototype(*m, name, true) << ";\n";
        }
        out << "}  // namespace code\n\n} // namespace abcblock::" << b.name << "\n";
        return out.str();
    }

    std::string recordSource() {
        out << "// The record and native tables of the bytecode block " << b.name
            << ", generated from its declarations. Do not edit.\n"
            << "#include \"" << b.name << "Code.h\"\n";
        splitConstantsIncludes();
        out << "\n";
        for (const std::string& header : o.nativeHeaders) out << "#include \"" << header << "\"\n";
        // Native-class rows name their creators; other blocks have none.
        out << "#include <cstddef>\n"
            << (isBuiltinPool(b.kind) ? "#include <type_traits>\n" : "")
            << "\n#include \"vm/exec/Invocation.h\"\n#include \"vm/exec/NativeArgs.h\"\n"
            << (isBuiltinPool(b.kind) ? "#include \"vm/runtime/NativeClassCreator.h\"\n" : "") << "\n";
        out << kOffsetofNote;
        for (const std::string& dependency : o.dependencies)
            out << "namespace abcblock::" << dependency
                << " {\nextern const Quenvar::CompiledBlockRecord record;\n}\n";
        out << "\nnamespace abcblock::" << b.name << " {\n\nnamespace {\n\nusing namespace Quenvar;\n\n";

        for (const BlockMethod* m : b.methods)
            if (m->kind == BodyKind::Native && !isPending(*m)) nativeGlue(*m);
        for (const BlockMethod* m : b.methods)
            if (hasCompiledFunction(*m) && isPendingBody(*m)) pendingEntry(*m);
        for (const BlockMethod* m : b.methods)
            if (hasCompiledFunction(*m)) invoker(*m);

        methodTables();
        out << "constexpr auto activationEntries = noActivationEntries<methodCount>();\n\n";
        out << "const CompiledBlockRecord* const dependencies[] = {";
        for (const std::string& dependency : o.dependencies)
            out << "&abcblock::" << dependency << "::record, ";
        out << "nullptr};\n\n}  // namespace\n\n";

        out << "const CompiledBlockRecord record = {\n    {";
        for (uint8_t byte : recordIdentifier(b.name)) out << unsigned(byte) << ", ";
        out << "},\n    0,\n    abcBytes,\n    abcLength,\n    nullptr,\n    methodTable,\n    methodCount,\n"
            << "    methodValues,\n    invokers,\n    0,\n    activationEntries.data(),\n    dependencies,\n "
               "   "
            << o.dependencies.size() << ",\n    {},\n};\n";
        if (isBuiltinPool(b.kind)) {
            nativeMethodRows();
            nativeClassRows();
        }
        out << "\n} // namespace abcblock::" << b.name << "\n";
        return out.str();
    }

    std::map<const BlockMethod*, GeneratedFunction> generatedFunctions() {
        std::map<const BlockMethod*, GeneratedFunction> functions;
        for (const BlockMethod* m : b.methods) {
            if (!hasCompiledFunction(*m) || m->generated == GeneratedBody::None) continue;
            GeneratedFunction& f = functions[m];
            f.head = prototype(*m, functionName(*m), true);
            // The side's store exists when the side has slots (see sideAccess).
            const bool statics = m->role == MethodRole::ClassInit;
            if ((statics || m->role == MethodRole::InstanceInit) && !m->owner->isInterface &&
                !(statics ? m_layouts.statics(*m->owner) : m_layouts.instance(*m->owner)).slots.empty())
                f.storeSlotDefaults = "::abcblock::" + b.name + "::" + m->owner->cppName +
                                      (statics ? "::statics" : "::instance") +
                                      "::storeSlotDefaults(self, env);";
            if (m->role == MethodRole::ScriptInit)
                for (const BlockScript& script : b.scripts)
                    if (script.init == m && !m_layouts.plain(script.global, 32).slots.empty())
                        f.storeSlotDefaults = "::abcblock::" + b.name + "::script" +
                                              std::to_string(script.index) +
                                              "::global::storeSlotDefaults(self, env);";
        }
        return functions;
    }

private:
    // An API block's constants beyond its exports, which the record and the calls
    // header use throughout.
    void splitConstantsIncludes() {
        if (b.kind != BlockKind::Api) return;
        const std::vector<std::string> split = constantsFilesOf(b, true);
        for (size_t i = 1; i < split.size(); ++i) out << "#include \"" << split[i] << "\"\n";
    }

    // ----- names and kinds

    void nameClosures(const BlockMethod* m, const std::string& prefix) {
        if (!m) return;
        for (const BlockMethod* c : m->closures) {
            m_closurePrefix[c] = prefix;
            nameClosures(c, prefix);
        }
    }

    // Whether the natives (and native classes) of a method's or type's file are not
    // written yet.
    bool isPending(const BlockMethod& m) const { return isPendingFile(m.pos.file); }
    bool isPending(const TypeInfo& t) const { return t.decl && isPendingFile(t.decl->pos.file); }
    bool isPendingFile(const std::string& file) const {
        return inSet(o.pendingFiles, file) || inSet(o.bodiesOnlyFiles, file);
    }
    bool hasCodePending(const BlockMethod& m) const { return inSet(o.pendingFiles, m.pos.file); }
    bool inSet(const std::set<std::string>& files, const std::string& file) const {
        return !files.empty() && files.count(m_paths.of(file)) != 0;
    }

    // Every compiled method of the block has a function: the hand-written one, the one
    // the generator writes for a template shape, or, while its body is not written
    // (marked pending, or in a pending file), an entry that raises
    // "not implemented".
    bool hasCompiledFunction(const BlockMethod& m) const {
        return m.index >= 0 && m.kind == BodyKind::Compiled;
    }
    bool isPendingBody(const BlockMethod& m) const {
        return m.generated == GeneratedBody::None && (m.pending || hasCodePending(m));
    }
    // The function the method table names.
    std::string entryName(const BlockMethod& m) const {
        return isPendingBody(m) ? "pending" + std::to_string(m.index) : "code::" + functionName(m);
    }

    std::string functionName(const BlockMethod& m) const {
        if (auto it = m_closurePrefix.find(&m); it != m_closurePrefix.end())
            return joinNames(joinNames(it->second, "closure"), m.cppName);
        switch (m.role) {
            case MethodRole::ScriptInit:
                return joinNames("script" + std::to_string(scriptOf(m)), "init");
            case MethodRole::Function:
                return joinNames("script" + std::to_string(m.script), m.cppName);
            case MethodRole::ClassInit:
                return joinNames(m.owner->cppName, "cinit");
            case MethodRole::InstanceInit:
                return joinNames(m.owner->cppName, "iinit");
            default:
                return joinNames(joinNames(m.owner->cppName, m.isStatic ? "statics" : "instance"), m.cppName);
        }
    }

    int scriptOf(const BlockMethod& m) const {
        for (const BlockScript& s : b.scripts)
            if (s.init == &m) return s.index;
        return m.script;
    }

    std::string describe(const BlockMethod& m) const {
        std::string owner = m.owner ? m.owner->qualifiedName() : m.package;
        switch (m.role) {
            case MethodRole::ScriptInit:
                return "the initializer of script " + std::to_string(scriptOf(m));
            case MethodRole::ClassInit:
                return "the class initializer of " + owner;
            case MethodRole::InstanceInit:
                return "the constructor of " + owner;
            case MethodRole::Getter:
                return owner + (m.isStatic ? " static get " : " get ") + m.name;
            case MethodRole::Setter:
                return owner + (m.isStatic ? " static set " : " set ") + m.name;
            case MethodRole::Closure:
                return "closure " + m.name;
            default:
                return (owner.empty() ? "" : owner + (m.isStatic ? " static " : " ")) + m.name;
        }
    }

    // The C++ class that holds a type's class object or instances, looked for up the
    // base chain; empty when the type names none.
    static std::string nativeClassOf(const TypeInfo* t, const char* key) {
        for (; t; t = t->base) {
            std::string cls = metadataValue(*t, key);
            if (!cls.empty()) return cls;
        }
        return {};
    }

    static std::string builtinName(const TypeInfo* t) {
        return t && t->package.empty() ? t->name : std::string();
    }

    // A parameter or result of method `m`.
    NativeType typeOf(const TypeRef& ref, const BlockMethod& m) const {
        if (ref.kind == TypeRef::Kind::Any) return {Form::Atom, "::Quenvar::Atom"};
        if (ref.kind == TypeRef::Kind::Void) return {Form::Void, "::Quenvar::Atom"};
        if (ref.kind == TypeRef::Kind::Vector) return {Form::Pointer, "::Quenvar::ScriptObject*"};
        return typeOfClass(ref.type, &m);
    }

    // A type's native form; `user` is the method whose parameter or result it is, or
    // null for a receiver.
    NativeType typeOfClass(const TypeInfo* t, const BlockMethod* user) const {
        static const std::map<std::string, NativeType> builtins = {
            {"Object", {Form::Object, "::Quenvar::Atom"}},
            {"Boolean", {Form::Boolean, "bool"}},
            {"int", {Form::Int, "int32_t"}},
            {"uint", {Form::UInt, "uint32_t"}},
            {"Number", {Form::Number, "double"}},
            {"String", {Form::String, "::Quenvar::String*"}},
            {"Namespace", {Form::Namespace, "::Quenvar::Namespace*"}},
        };
        if (auto it = builtins.find(builtinName(t)); it != builtins.end()) return it->second;
        // A receiver of this block whose C++ is written takes its own class, and so does
        // a parameter or result whose class is declared in the method's own file (their
        // C++ is written together); any other object travels as a script object, so a
        // signature never changes when another file's C++ is written.
        const bool ownFile =
            !user || (t->decl && (t->decl->pos.file == user->pos.file ||
                                  m_paths.of(t->decl->pos.file) == m_paths.of(user->pos.file)));
        if (!t->imported && !isPending(*t) && ownFile) {
            std::string instance = nativeClassOf(t, "instance");
            if (!instance.empty()) return {Form::Pointer, qualified(instance) + "*"};
        }
        return {Form::Pointer, "::Quenvar::ScriptObject*"};
    }

    // The receiver of a method in its native form.
    NativeType receiverOf(const BlockMethod& m) const {
        switch (m.role) {
            case MethodRole::ScriptInit:
            case MethodRole::Function:
                return {Form::Pointer, "::Quenvar::ScriptObject*"};
            case MethodRole::Closure:
                return {Form::Atom, "::Quenvar::Atom"};
            default:
                break;
        }
        const TypeInfo* owner = m.owner;
        if (m.isStatic || m.role == MethodRole::ClassInit) {
            std::string cls = metadataValue(*owner, "cls");
            return {Form::Pointer,
                    qualified(cls.empty() || isPending(*owner) ? std::string("ClassClosure") : cls) + "*"};
        }
        NativeType type = typeOfClass(owner, nullptr);
        if (type.form == Form::Object) return {Form::Atom, "::Quenvar::Atom"};
        return type;
    }

    bool takesRest(const BlockMethod& m) const {
        return m.rest == Rest::Named || (m.flags & MethodFlag::NeedArguments);
    }

    static std::string stripPointer(const std::string& cpp) {
        return !cpp.empty() && cpp.back() == '*' ? cpp.substr(0, cpp.size() - 1) : cpp;
    }

    static std::string paramName(const ParamInfo& p, size_t i) {
        return p.name.empty() ? "p" + std::to_string(i + 1) : joinNames("p", mangleNamePart(p.name));
    }

    // "R name(Recv self, T1 p_a, ..., [const Atom* rest, uint32_t restCount,] MethodEnv* env)"
    std::string prototype(const BlockMethod& m, const std::string& name, bool withEnv) const {
        std::ostringstream s;
        NativeType result = typeOf(m.returnType, m);
        s << (result.form == Form::Void ? "::Quenvar::Atom" : result.cpp) << " " << name << "("
          << receiverOf(m).cpp << " self";
        for (size_t i = 0; i < m.params.size(); ++i)
            s << ", " << typeOf(m.params[i].type, m).cpp << " " << paramName(m.params[i], i);
        if (takesRest(m)) s << ", const ::Quenvar::Atom* rest, uint32_t restCount";
        if (withEnv) s << ", ::Quenvar::MethodEnv* env";
        s << ")";
        return s.str();
    }

    static std::string read(const NativeType& type, size_t index) {
        const std::string i = std::to_string(index);
        switch (type.form) {
            case Form::Atom:
            case Form::Void:
                return "a.atom(" + i + ")";
            case Form::Object:
                return "a.object(" + i + ")";
            case Form::Boolean:
                return "a.boolean(" + i + ")";
            case Form::Int:
                return "a.integer(" + i + ")";
            case Form::UInt:
                return "a.uinteger(" + i + ")";
            case Form::Number:
                return "a.number(" + i + ")";
            case Form::String:
                return "a.string(" + i + ")";
            case Form::Namespace:
                return "a.ns(" + i + ")";
            case Form::Pointer:
                return "a.pointer<" + stripPointer(type.cpp) + ">(" + i + ")";
        }
        return {};
    }

    // The arguments of a call in the native convention, read from the block `a`.
    std::string arguments(const BlockMethod& m, const std::string& rest) const {
        std::ostringstream s;
        s << "a.receiver<" << receiverOf(m).cpp << ">()";
        for (size_t i = 0; i < m.params.size(); ++i) s << ", " << read(typeOf(m.params[i].type, m), i + 1);
        if (takesRest(m)) s << ", " << rest;
        return s.str();
    }

    // ----- natives

    std::string handlerCall(const BlockMethod& m) const {
        std::string receiverClass = stripPointer(receiverOf(m).cpp);
        std::ostringstream args;
        bool first = true;
        for (size_t i = 0; i < m.params.size(); ++i, first = false)
            args << (first ? "" : ", ") << paramName(m.params[i], i);
        if (takesRest(m)) args << (first ? "" : ", ") << "rest, restCount";

        if (!m.nativeName.empty()) {
            size_t split = m.nativeName.rfind("::");
            std::string cls = split == std::string::npos ? std::string() : m.nativeName.substr(0, split);
            std::string fn = split == std::string::npos ? m.nativeName : m.nativeName.substr(split + 2);
            if (!cls.empty() && qualified(cls) == receiverClass)
                return "self->" + fn + "(" + args.str() + ")";
            std::string all = args.str();
            return qualified(m.nativeName) + "(self" + (all.empty() ? "" : ", " + all) + ")";
        }
        if (!m.owner || m.role == MethodRole::ClassInit || m.role == MethodRole::InstanceInit)
            throw DeclError(m.pos,
                            "a native " + describe(m) + " needs its handler named: native(\"Cls::fn\")");
        std::string member = m.name;
        if (m.role == MethodRole::Getter) member = "get_" + member;
        if (m.role == MethodRole::Setter) member = "set_" + member;
        const NativeType receiver = receiverOf(m);
        const std::string cls = metadataValue(*m.owner, "cls");
        const std::string instance = metadataValue(*m.owner, "instance");
        const std::string all = args.str();
        if (m.isStatic) {
            if (cls.empty())
                throw DeclError(m.pos,
                                "the native " + describe(m) + " has no C++ class: its class names no cls");
            return "self->" + member + "(" + all + ")";
        }
        const bool hasObject =
            receiver.form == Form::Pointer ||
            ((receiver.form == Form::String || receiver.form == Form::Namespace) && !instance.empty());
        if (hasObject) {
            // Each class with native instance methods names its own C++ class, so that
            // an override has a handler of its own.
            if (instance.empty())
                throw DeclError(
                    m.pos, "the native " + describe(m) + " has no C++ class: its class names no instance");
            return "self->" + member + "(" + all + ")";
        }
        // Instances that are values (numbers, Booleans, plain objects) have no C++ object
        // of their own: the class object's class handles their methods, the value first.
        if (cls.empty())
            throw DeclError(m.pos, "the native " + describe(m) + " has no C++ class: its class names no cls");
        return qualified(cls) + "::" + member + "(self" + (all.empty() ? "" : ", " + all) + ")";
    }

    void nativeGlue(const BlockMethod& m) {
        const std::string n = std::to_string(m.index);
        const NativeType result = typeOf(m.returnType, m);
        out << "// " << describe(m) << "\n" << prototype(m, "native" + n, true) << " {\n";
        if (result.form == Form::Void)
            out << "    " << handlerCall(m) << ";\n    return kUndefinedAtom;\n";
        else
            out << "    return " << handlerCall(m) << ";\n";
        out << "}\n";
        const size_t count = m.params.size();
        out << (result.isDouble() ? "double" : "uint64_t") << " thunk" << n
            << "(::Quenvar::MethodEnv* env, int32_t argc, const uint64_t* args) {\n"
            << "    NativeArgs a(env, argc, args);\n"
            << "    return " << (result.isDouble() ? "" : "NativeArgs::word(") << "native" << n << "("
            << arguments(m,
                         "a.rest(" + std::to_string(count) + "), a.restCount(" + std::to_string(count) + ")")
            << ", env)" << (result.isDouble() ? "" : ")") << ";\n}\n\n";
    }

    // The entry of a compiled method whose body is not written yet.
    void pendingEntry(const BlockMethod& m) {
        out << "// " << describe(m) << ": not written yet\n"
            << prototype(m, "pending" + std::to_string(m.index), true) << " {\n"
            << "    throwMethodNotImplemented(env);\n}\n\n";
    }

    void invoker(const BlockMethod& m) {
        const std::string n = std::to_string(m.index);
        const bool isDouble = typeOf(m.returnType, m).isDouble();
        out << (isDouble ? "double" : "uint64_t") << " invoke" << n
            << "(::Quenvar::MethodEnv* env, int32_t argc, const uint64_t* args, const ::Quenvar::Atom* "
               "rest,\n    uint32_t restCount) {\n"
            << "    NativeArgs a(env, argc, args);\n"
            << "    return " << (isDouble ? "" : "NativeArgs::word(") << entryName(m) << "("
            << arguments(m, "rest, restCount") << ", env)" << (isDouble ? "" : ")") << ";\n}\n\n";
    }

    void methodTables() {
        out << "const void* const methodTable[methodCount] = {\n";
        for (const BlockMethod* m : b.methods)
            out << "    "
                << (hasCompiledFunction(*m) ? "reinterpret_cast<const void*>(&" + entryName(*m) + ")"
                                            : std::string("nullptr"))
                << ",\n";
        out << "};\n\nconst void* const invokers[methodCount] = {\n";
        for (const BlockMethod* m : b.methods)
            out << "    "
                << (hasCompiledFunction(*m)
                        ? "reinterpret_cast<const void*>(&invoke" + std::to_string(m->index) + ")"
                        : std::string("nullptr"))
                << ",\n";
        out << "};\n\nconst int32_t methodValues[methodCount] = {};\n\n";
    }

    void nativeMethodRows() {
        out << "\nconst NativeMethodEntry nativeMethods[] = {\n";
        for (const BlockMethod* m : b.methods) {
            if (m->kind != BodyKind::Native) continue;
            const std::string n = std::to_string(m->index);
            if (isPending(*m)) {
                out << "    {nullptr, 0, reinterpret_cast<void*>(&NativeArgs::notImplemented"
                    << (typeOf(m->returnType, *m).isDouble() ? "Double" : "") << "), " << n << ", 0},\n";
            } else {
                out << "    {reinterpret_cast<void*>(&native" << n << "), 0, reinterpret_cast<void*>(&thunk"
                    << n << "), " << n << ", 0},\n";
            }
        }
        out << "    {nullptr, 0, nullptr, -1, 0},\n};\n";
    }

    // The native size of a type's instances: the value's for the value types, the C++
    // class's for native instances, 0 (a plain script object) otherwise.
    std::string instanceSize(const TypeInfo& t) const {
        static const std::map<std::string, std::string> values = {
            {"Boolean", "1"}, {"int", "4"}, {"uint", "4"}, {"Number", "8"}};
        if (auto it = values.find(builtinName(&t)); it != values.end()) return it->second;
        std::string instance = metadataValue(t, "instance");
        return instance.empty() ? "0" : "sizeof(" + qualified(instance) + ")";
    }

    void nativeClassRows() {
        out << "\nconst NativeClassEntry nativeClasses[] = {\n";
        for (const TypeInfo* t : b.classes) {
            if (t->isInterface) continue;
            const std::string index = std::to_string(t->classIndex);
            const std::string construct = metadataValue(*t, "construct");
            const std::string flags = std::string(", 0, ") +
                                      (construct == "abstract-restricted" ? "1" : "0") + ", " +
                                      (construct == "restricted-check" ? "1" : "0") + ", 0},\n";
            const std::string cls = metadataValue(*t, "cls");
            if (isPending(*t) || cls.empty()) {
                out << "    {nullptr, " << index << ", 0, 0, 0, 0" << flags;
                continue;
            }
            out << "    {reinterpret_cast<const void*>(&createNativeClassObject<" << qualified(cls) << ">), "
                << index << ", uint16_t(sizeof(" << qualified(cls) << ")), uint16_t("
                << slotOffsetOf(m_layouts.statics(*t)) << "), uint16_t(" << instanceSize(*t) << "), uint16_t("
                << slotOffsetOf(m_layouts.instance(*t)) << ")" << flags;
        }
        out << "    {nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0},\n};\n";
        nativeClassChecks();
    }

    // ----- slot storage

    // Which native class a side's row names, as the rows of this block say it.
    static NativeSide nativeSideFor(const TypeInfo& t, bool statics, const void* context) {
        const auto* self = static_cast<const RecordWriter*>(context);
        if (!t.imported && (!isBuiltinPool(self->b.kind) || self->isPending(t))) return {};
        NativeSide side = declaredNativeSide(t, statics, nullptr);
        if (side.hasRow) side.cls = qualified(side.cls);
        return side;
    }

    static std::string slotOffsetOf(const SideLayout& layout) {
        return layout.nativeClass.empty() ? "0" : layout.start.text();
    }

    // The row sizes fit their 16 bits, and the slots a row places lie at a multiple of 8
    // inside the native part, in storage whose members sit where the VM puts the slots.
    void nativeClassChecks() {
        std::set<std::string> sized;
        for (const TypeInfo* t : b.classes) {
            if (t->isInterface) continue;
            nativeBaseChecks(*t);
            for (const bool statics : {false, true}) {
                const NativeSide native = nativeSideFor(*t, statics, this);
                if (!native.hasRow) continue;
                if (sized.insert(native.cls).second)
                    out << "static_assert(sizeof(" << native.cls << ") <= 0xFFFF && sizeof(" << native.cls
                        << ") % 8 == 0, \"" << native.cls << " fits a native-class row\");\n";
                const SideLayout& layout = statics ? m_layouts.statics(*t) : m_layouts.instance(*t);
                if (layout.nativeClass.empty()) continue;
                const std::string storage =
                    "decltype(" + layout.nativeClass + "::" + kSlotStorageMember + ")";
                out << "static_assert(" << layout.start.text() << " % 8 == 0, \"the slots of "
                    << t->qualifiedName() << " start at a multiple of 8\");\n";
                for (const SlotPlace& p : layout.slots)
                    out << "static_assert(offsetof(" << storage << ", " << p.slot->cppName
                        << ") == " << p.fromStart << ", \"" << t->qualifiedName()
                        << (statics ? " static slot " : " slot ") << p.slot->name
                        << " lies where the VM puts it\");\n";
            }
        }
    }

    // The thunks and the creators cast from `void*` to the class a row names, so a native
    // class must derive from what its script base's natives take: a class object from
    // ClassClosure (every class object is a Class), an instance from the nearest base's
    // instance class. Instances that are values have no C++ object to check.
    void nativeBaseChecks(const TypeInfo& t) {
        const std::string cls = metadataValue(t, "cls");
        if (isPending(t) || cls.empty()) return;
        nativeBaseCheck("::Quenvar::ClassClosure", qualified(cls),
                        "the class object of " + t.qualifiedName());
        const std::string instance = metadataValue(t, "instance");
        const Form form = typeOfClass(&t, nullptr).form;
        if (instance.empty() || (form != Form::Pointer && form != Form::Object)) return;
        const std::string base = nativeClassOf(t.base, "instance");
        nativeBaseCheck(base.empty() ? "::Quenvar::ScriptObject" : qualified(base), qualified(instance),
                        "the instances of " + t.qualifiedName());
    }

    void nativeBaseCheck(const std::string& base, const std::string& derived, const std::string& what) {
        if (base == derived) return;
        out << "static_assert(std::is_base_of_v<" << base << ", " << derived << ">, \"" << derived << ", "
            << what << ", derives from " << base << "\");\n";
    }

    static std::string storageType(SlotKind kind) {
        switch (kind) {
            case SlotKind::Atom:
                return "::Quenvar::AtomMember";
            case SlotKind::String:
                return "::Zunder::RCMember<::Quenvar::String>";
            case SlotKind::Namespace:
                return "::Zunder::RCMember<::Quenvar::Namespace>";
            case SlotKind::Object:
                return "::Zunder::RCMember<::Quenvar::ScriptObject>";
            case SlotKind::Int:
                return "int32_t";
            case SlotKind::UInt:
                return "uint32_t";
            case SlotKind::Boolean:
                return "int32_t";
            case SlotKind::Double:
                return "double";
        }
        return {};
    }

    // A side's slot storage: one member per own slot in layout order, and the trace of
    // its pointer and atom members.
    void slotStruct(const SideLayout& layout, const std::string& what) {
        std::vector<const SlotPlace*> ordered;
        for (const SlotPlace& p : layout.slots) ordered.push_back(&p);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const SlotPlace* x, const SlotPlace* y) { return x->fromStart < y->fromStart; });
        out << "// The slots of " << what << ", embedded by " << layout.nativeClass << " as "
            << kSlotStorageMember << ".\nstruct alignas(8) Slots {\n";
        for (const SlotPlace* p : ordered)
            out << "    " << storageType(p->kind) << " " << p->slot->cppName << ";\n";
        out << "\n    void gcTrace(::Zunder::GC* gc) const {\n";
        for (const SlotPlace* p : ordered) {
            if (p->kind == SlotKind::Atom)
                out << "        gc->traceAtom(" << p->slot->cppName << ".get());\n";
            else if (!isNarrow(p->kind) && p->kind != SlotKind::Double)
                out << "        gc->traceObjectPointer(" << p->slot->cppName << ");\n";
        }
        out << "        (void)gc;\n    }\n};\n";
    }

public:
    std::string slotStorageHeader() {
        out << "// The slot storage of the native classes of the bytecode block " << b.name
            << ", generated from its declarations.\n// Do not edit: change the declarations instead.\n"
            << "#pragma once\n\n#include <cstdint>\n\n#include \"base/memory/GCMember.h\"\n"
            << "#include \"vm/runtime/SlotStorage.h\"\n\n"
            << "namespace Quenvar {\nclass Namespace;\nclass ScriptObject;\nclass String;\n}  // namespace "
               "Quenvar\n\n"
            << "namespace abcblock::" << b.name << " {\n";
        for (const TypeInfo* t : b.classes) {
            if (t->isInterface) continue;
            for (const bool statics : {false, true}) {
                const SideLayout& layout = statics ? m_layouts.statics(*t) : m_layouts.instance(*t);
                if (layout.nativeClass.empty()) continue;
                out << "\nnamespace " << t->cppName << "::" << (statics ? "statics" : "instance") << " {\n";
                slotStruct(layout,
                           (statics ? "the class object of " : "the instances of ") + t->qualifiedName());
                out << "}  // namespace " << t->cppName << "::" << (statics ? "statics" : "instance") << "\n";
            }
        }
        out << "\n} // namespace abcblock::" << b.name << "\n";
        return out.str();
    }

    // ----- typed calls and slots

    std::string callsHeader(const EmittedBlock& emitted) {
        std::vector<std::string> constants = constantsFilesOf(b, b.kind == BlockKind::Api);
        constants.erase(constants.begin());
        callsPrologue("Typed calls and slot access of the bytecode block " + b.name, constants);
        SlotLayouts declared(&declaredNativeSide, nullptr);
        for (const TypeInfo* t : b.classes) classCalls(*t, declared, emitted);
        for (const BlockScript& script : b.scripts) scriptCalls(script, emitted);
        slotLayoutTable();
        callsEpilogue();
        return out.str();
    }

    // The calls split as the constants are: one header per package with its classes'
    // calls, each including only that package's constants, one with the scripts', and
    // NAMECalls.h including them all beside the table of slot places.
    std::vector<ConstantsFile> callsHeaders(const EmittedBlock& emitted) {
        std::vector<ConstantsFile> files;
        SlotLayouts declared(&declaredNativeSide, nullptr);
        std::vector<std::string> packages;
        for (const TypeInfo* t : b.classes)
            if (std::find(packages.begin(), packages.end(), t->package) == packages.end())
                packages.push_back(t->package);
        for (const std::string& package : packages) {
            restart();
            callsPrologue("Typed calls and slot access of the classes of package " +
                              (package.empty() ? std::string("(top level)") : package) +
                              " of the bytecode block " + b.name,
                          {packageFileOf(b, package)});
            for (const TypeInfo* t : b.classes)
                if (t->package == package) classCalls(*t, declared, emitted);
            callsEpilogue();
            files.push_back({callsPackageFileOf(b, package), out.str()});
        }
        restart();
        callsPrologue("Typed calls and slot access of the scripts of the bytecode block " + b.name,
                      {b.name + "Scripts.h"});
        for (const BlockScript& script : b.scripts) scriptCalls(script, emitted);
        callsEpilogue();
        files.push_back({b.name + "CallsScripts.h", out.str()});

        restart();
        out << "// The typed calls of every package and the scripts of the bytecode block " << b.name
            << ", and the table\n// of every slot's place, generated from its declarations. A body "
               "includes only the\n// headers of the packages it uses.\n// Do not edit: change the "
               "declarations instead.\n#pragma once\n\n#include <cstdint>\n\n";
        for (const ConstantsFile& file : files) out << "#include \"" << file.name << "\"\n";
        out << "\nnamespace abcblock::" << b.name << " {\n";
        slotLayoutTable();
        out << "\n} // namespace abcblock::" << b.name << "\n";
        files.push_back({b.name + "Calls.h", out.str()});
        return files;
    }

private:
    void restart() { out.str(""); }

    void callsPrologue(const std::string& title, const std::vector<std::string>& constants) {
        out << "// " << title
            << ", generated from its declarations.\n// Do not edit: change the declarations "
            << "instead.\n"
            << "#pragma once\n\n#include <algorithm>\n#include <cstddef>\n#include <cstdint>\n#include "
               "<limits>\n\n"
            << "#include \"" << b.name << "Code.h\"\n#include \"" << b.name << "SlotStorage.h\"\n";
        for (const std::string& header : constants) out << "#include \"" << header << "\"\n";
        for (const std::string& header : o.nativeHeaders) out << "#include \"" << header << "\"\n";
        out << "#include \"vm/exec/TypedCalls.h\"\n\n#pragma GCC diagnostic push\n"
            << kOffsetofNote << "namespace abcblock::" << b.name << " {\n";
    }

    void callsEpilogue() {
        out << "\n} // namespace abcblock::" << b.name << "\n\n#pragma GCC diagnostic pop\n";
    }

    void classCalls(const TypeInfo& t, SlotLayouts& declared, const EmittedBlock& emitted) {
        out << "\n// " << (t.isInterface ? "interface " : "class ") << t.qualifiedName() << "\n"
            << "namespace " << t.cppName << " {\n";
        if (!t.isInterface) {
            sideAccess("instance", m_layouts.instance(t), !declared.instance(t).start.isNumber(), emitted);
            sideAccess("statics", m_layouts.statics(t), !declared.statics(t).start.isNumber(), emitted);
            baseConstructorCall(t);
        }
        methodCalls(t);
        std::vector<const BlockMethod*> methods{t.cinit};
        methods.insert(methods.end(), t.methods.begin(), t.methods.end());
        methods.push_back(t.iinit);
        activationAccess(methods, emitted);
        out << "}  // namespace " << t.cppName << "\n";
    }

    void scriptCalls(const BlockScript& script, const EmittedBlock& emitted) {
        out << "\nnamespace script" << script.index << " {\n";
        sideAccess("global", m_layouts.plain(script.global, 32), false, emitted);
        std::vector<const BlockMethod*> methods;
        for (const ScriptEntry& entry : script.entries)
            if (entry.function) methods.push_back(entry.function);
        methods.push_back(script.init);
        activationAccess(methods, emitted);
        out << "}  // namespace script" << script.index << "\n";
    }

    // The slot accessors of the activations of `methods` and of their closures.
    void activationAccess(const std::vector<const BlockMethod*>& methods, const EmittedBlock& emitted) {
        std::vector<const BlockMethod*> pending(methods.rbegin(), methods.rend());
        bool opened = false;
        while (!pending.empty()) {
            const BlockMethod* m = pending.back();
            pending.pop_back();
            if (!m) continue;
            for (auto c = m->closures.rbegin(); c != m->closures.rend(); ++c) pending.push_back(*c);
            if (!m->activation || m->activation->slots.empty()) continue;
            if (!opened) out << "namespace activation {\n";
            opened = true;
            sideAccess(m->cppName.c_str(), m_layouts.plain(*m->activation, 32), false, emitted);
        }
        if (opened) out << "}  // namespace activation\n";
    }

    struct SlotForm {
        const char* cpp;
        const char* read;
        const char* write;
    };

    static SlotForm slotForm(const SlotPlace& p) {
        switch (p.kind) {
            case SlotKind::Atom: {
                const bool objectTyped = p.slot->type.kind == TypeRef::Kind::Class;
                return {"::Quenvar::Atom", "atom", objectTyped ? "setObjectTypedAtom" : "setAtom"};
            }
            case SlotKind::String:
                return {"::Quenvar::String*", "pointer<::Quenvar::String>", "setString"};
            case SlotKind::Namespace:
                return {"::Quenvar::Namespace*", "pointer<::Quenvar::Namespace>", "setNamespace"};
            case SlotKind::Object:
                return {"::Quenvar::ScriptObject*", "pointer<::Quenvar::ScriptObject>", "setObject"};
            case SlotKind::Int:
                return {"int32_t", "integer", "setInteger"};
            case SlotKind::UInt:
                return {"uint32_t", "uinteger", "setUinteger"};
            case SlotKind::Boolean:
                return {"bool", "boolean", "setBoolean"};
            case SlotKind::Double:
                return {"double", "number", "setNumber"};
        }
        return {};
    }

    // One side's offsets (where a native part decides them), typed accessors and the
    // store of its declared slot defaults.
    void sideAccess(const char* side, const SideLayout& layout, bool offsetsHere,
                    const EmittedBlock& emitted) {
        if (layout.slots.empty()) return;
        out << "namespace " << side << " {\n";
        if (offsetsHere) {
            out << "namespace slotOffset {\n";
            for (const SlotPlace& p : layout.slots)
                out << "inline constexpr uint32_t " << p.slot->cppName << " = " << p.offset.text() << ";\n";
            out << "}  // namespace slotOffset\n";
        }
        for (const SlotPlace& p : layout.slots) {
            const SlotForm form = slotForm(p);
            const std::string& n = p.slot->cppName;
            out << "inline " << form.cpp << " " << joinNames("get", n)
                << "(::Quenvar::ScriptObject* self) { return ::Quenvar::SlotAccess::" << form.read
                << "(self, slotOffset::" << n << "); }\n"
                << "inline void " << joinNames("set", n) << "(::Quenvar::ScriptObject* self, " << form.cpp
                << " value) { ::Quenvar::SlotAccess::" << form.write << "(self, slotOffset::" << n
                << ", value); }\n";
        }
        slotDefaults(layout, emitted);
        out << "}  // namespace " << side << "\n";
    }

    // What a compiled initializer stores before its body: the value of every slot whose
    // declared default a fresh slot (all zero bits) does not hold already.
    void slotDefaults(const SideLayout& layout, const EmittedBlock& emitted) {
        std::ostringstream stores;
        bool needsVm = false;
        for (const SlotPlace& p : layout.slots) {
            const BlockDefault& v = p.slot->value;
            const std::string n = p.slot->cppName;
            const std::string set = joinNames("set", n) + "(self, ";
            const bool typeDefault = v.kind == BlockDefault::Kind::TypeDefault || v.computed;
            switch (p.kind) {
                case SlotKind::Atom:
                    if (typeDefault || v.kind == BlockDefault::Kind::Null)
                        stores << "    " << set
                               << (typeDefault && p.slot->type.kind != TypeRef::Kind::Class
                                       ? "::Quenvar::kUndefinedAtom"
                                       : "::Quenvar::kNullObjectAtom")
                               << ");\n";
                    else
                        needsVm = true;
                    break;
                case SlotKind::Int:
                case SlotKind::UInt:
                case SlotKind::Boolean: {
                    if (typeDefault) break;
                    const int64_t value = v.kind == BlockDefault::Kind::Int      ? int64_t(v.intValue)
                                          : v.kind == BlockDefault::Kind::UInt   ? int64_t(v.uintValue)
                                          : v.kind == BlockDefault::Kind::Double ? int64_t(v.doubleValue)
                                          : v.kind == BlockDefault::Kind::True   ? 1
                                                                                 : 0;
                    if (value == 0) break;
                    stores << "    " << set
                           << (p.kind == SlotKind::Boolean ? std::string("true")
                               : p.kind == SlotKind::Int   ? "int32_t(" + std::to_string(value) + ")"
                                                           : std::to_string(value) + "u")
                           << ");\n";
                    break;
                }
                case SlotKind::Double: {
                    std::string value;
                    if (typeDefault)
                        value = "std::numeric_limits<double>::quiet_NaN()";
                    else if (v.kind == BlockDefault::Kind::Double)
                        value = doubleLiteral(v.doubleValue);
                    else if (v.kind == BlockDefault::Kind::Int && v.intValue)
                        value = std::to_string(v.intValue) + ".0";
                    else if (v.kind == BlockDefault::Kind::UInt && v.uintValue)
                        value = std::to_string(v.uintValue) + ".0";
                    if (!value.empty()) stores << "    " << set << value << ");\n";
                    break;
                }
                case SlotKind::String:
                    if (v.kind == BlockDefault::Kind::String && !typeDefault)
                        stores << "    " << set << "::Quenvar::TypedCalls::poolString(env, "
                               << stringIndex(emitted, v.string, p.slot->pos) << "));\n";
                    break;
                case SlotKind::Namespace:
                    if (v.kind == BlockDefault::Kind::Namespace && !typeDefault) needsVm = true;
                    break;
                case SlotKind::Object:
                    break;
            }
        }
        out << "// The declared slot defaults, for a compiled initializer to store before its body.\n"
            << "inline void storeSlotDefaults([[maybe_unused]] ::Quenvar::ScriptObject* self, "
               "[[maybe_unused]] "
               "::Quenvar::MethodEnv* env) {\n";
        // A default only the pool can make (a namespace) is stored by the VM's own walk.
        if (needsVm)
            out << "    ::Quenvar::TypedCalls::storeDeclaredSlotDefaults(env, self);\n";
        else
            out << stores.str();
        out << "}\n";
    }

    static std::string doubleLiteral(double value) {
        if (value != value) return "std::numeric_limits<double>::quiet_NaN()";
        if (value == std::numeric_limits<double>::infinity())
            return "std::numeric_limits<double>::infinity()";
        if (value == -std::numeric_limits<double>::infinity())
            return "-std::numeric_limits<double>::infinity()";
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        std::string literal = text;
        if (literal.find_first_of(".en") == std::string::npos) literal += ".0";
        return literal;
    }

    static uint32_t stringIndex(const EmittedBlock& emitted, const std::string& text, const SourcePos& pos) {
        for (const NamedIndex& entry : emitted.strings)
            if (entry.text == text) return entry.index;
        throw DeclError(pos, "the default \"" + text + "\" is not in the string pool");
    }

    // The arguments of a typed call as words: the receiver, then each parameter.
    static std::string callWords(const BlockMethod& m, const std::string& receiver) {
        std::string words = "::Quenvar::TypedCalls::word(" + receiver + ")";
        for (size_t i = 0; i < m.params.size(); ++i)
            words += ", ::Quenvar::TypedCalls::word(" + paramName(m.params[i], i) + ")";
        return words;
    }

    std::string typedParams(const BlockMethod& m) const {
        std::string params;
        for (size_t i = 0; i < m.params.size(); ++i)
            params += ", " + typeOf(m.params[i].type, m).cpp + " " + paramName(m.params[i], i);
        if (takesRest(m)) params += ", const ::Quenvar::Atom* rest, uint32_t restCount";
        return params;
    }

    // "return <call>" in the method's result form; void results are dropped. Rest
    // arguments follow the declared ones.
    std::string typedReturn(const BlockMethod& m, const std::string& callee, size_t argc) const {
        const NativeType result = typeOf(m.returnType, m);
        const std::string call = typedCall(m, callee, argc);
        if (result.form == Form::Void) return call;
        if (result.isDouble()) return "return " + call;
        return "return ::Quenvar::TypedCalls::result<" + result.cpp + ">(" + call + ")";
    }

    // The call of `callee` with the block `words` (and the rest atoms) in the entry form
    // of the method's result.
    std::string typedCall(const BlockMethod& m, const std::string& callee, size_t argc) const {
        const bool rest = takesRest(m);
        const std::string args = "(" + callee + (rest ? ", words, " : ", ") + std::to_string(argc) +
                                 (rest ? ", rest, restCount)" : ", words)");
        return std::string("::Quenvar::TypedCalls::call") +
               (typeOf(m.returnType, m).isDouble() ? "Double" : "") + (rest ? "WithRest" : "") + args;
    }

    std::string resultType(const BlockMethod& m) const {
        const NativeType result = typeOf(m.returnType, m);
        return result.form == Form::Void ? "void" : result.cpp;
    }

    // A helper per method, getter and setter whose receiver is an object: virtual calls
    // through the receiver's VTable, interface methods through the interface dispatch.
    void methodCalls(const TypeInfo& t) {
        for (const bool statics : {false, true}) {
            const Traits& traits = statics ? t.statics : t.instance;
            bool opened = false;
            for (const MethodMember& member : traits.methods) {
                const BlockMethod& m = *member.method;
                const NativeType receiver =
                    t.isInterface ? NativeType{Form::Pointer, "::Quenvar::ScriptObject*"} : receiverOf(m);
                // Numbers, strings and namespaces find their methods through the frame's
                // toplevel; the other value receivers have no way in.
                const char* valueMethods = receiver.form == Form::Number      ? "numberMethod"
                                           : receiver.form == Form::String    ? "stringMethod"
                                           : receiver.form == Form::Namespace ? "namespaceMethod"
                                                                              : nullptr;
                if (receiver.form != Form::Pointer && !valueMethods) continue;
                if (!opened) out << "namespace " << (statics ? "statics" : "instance") << " {\n";
                opened = true;
                out << "// " << describe(m) << "\n";
                if (valueMethods) {
                    out << "inline " << resultType(m) << " " << joinNames("call", member.cppName)
                        << "(::Quenvar::MethodFrame* frame, " << receiver.cpp << " self" << typedParams(m)
                        << ") {\n"
                        << "    ::Quenvar::MethodEnv* callee = ::Quenvar::TypedCalls::" << valueMethods
                        << "(frame, dispatch::" << member.cppName << ");\n";
                } else if (t.isInterface) {
                    out << "inline " << resultType(m) << " " << joinNames("call", member.cppName)
                        << "(::Quenvar::MethodFrame* frame, " << receiver.cpp << " self" << typedParams(m)
                        << ") {\n"
                        << "    ::Quenvar::MethodEnv* callee = ::Quenvar::TypedCalls::interfaceMethod(frame, "
                           "&record, "
                        << "method::" << member.cppName << ", self);\n";
                } else {
                    out << "inline " << resultType(m) << " " << joinNames("call", member.cppName) << "("
                        << receiver.cpp << " self" << typedParams(m) << ") {\n"
                        << "    ::Quenvar::MethodEnv* callee = ::Quenvar::TypedCalls::virtualMethod(self, "
                           "dispatch::"
                        << member.cppName << ");\n";
                }
                out << "    const uint64_t words[] = {" << callWords(m, "self") << "};\n"
                    << "    " << typedReturn(m, "callee", m.params.size()) << ";\n}\n";
                if (member.kind == BindingKind::Method && !t.isInterface && !valueMethods)
                    boundMethod(member, receiver);
            }
            if (opened) out << "}  // namespace " << (statics ? "statics" : "instance") << "\n";
        }
    }

    // The method read as a value, as reading it by name gives it: the closure of the
    // receiver's implementation bound to the receiver (one closure per receiver and method).
    void boundMethod(const MethodMember& member, const NativeType& receiver) {
        out << "inline ::Quenvar::ScriptObject* " << joinNames("bind", member.cppName) << "(" << receiver.cpp
            << " self) {\n"
            << "    return ::Quenvar::TypedCalls::boundMethod(self, dispatch::" << member.cppName
            << ");\n}\n";
    }

    // The base class's constructor run on the receiver with every declared argument.
    void baseConstructorCall(const TypeInfo& t) {
        if (!t.base || !t.base->iinit) return;
        const BlockMethod& init = *t.base->iinit;
        out << "// The constructor of " << t.base->qualifiedName() << " run on a new " << t.qualifiedName()
            << ", from its constructor `env`.\n"
            << "inline void constructBase(::Quenvar::ScriptObject* self" << typedParams(init)
            << ", ::Quenvar::MethodEnv* env) {\n"
            << "    const uint64_t words[] = {" << callWords(init, "self") << "};\n"
            << "    " << typedCall(init, "::Quenvar::TypedCalls::baseConstructor(env)", init.params.size())
            << ";\n}\n";
    }

    // Every own slot's place, for checking the offsets against the VM's layout.
    void slotLayoutTable() {
        out << "\n// Every slot of the block's types: owner (class index, or script index for kGlobal), "
               "side,\n"
            << "// slot index, storage kind and byte offset.\n"
            << "struct SlotPlace {\n    uint32_t owner;\n    MemberNumber::Side side;\n    uint32_t index;\n"
            << "    SlotKind kind;\n    uint32_t offset;\n    const char* name;\n};\n\n"
            << "inline constexpr SlotPlace slotPlaces[] = {\n";
        for (const TypeInfo* t : b.classes) {
            if (t->isInterface) continue;
            slotRows(uint32_t(t->classIndex), "kInstance", t->cppName + "::instance", m_layouts.instance(*t));
            slotRows(uint32_t(t->classIndex), "kStatics", t->cppName + "::statics", m_layouts.statics(*t));
        }
        for (const BlockScript& script : b.scripts)
            slotRows(uint32_t(script.index), "kGlobal", "script" + std::to_string(script.index) + "::global",
                     m_layouts.plain(script.global, 32));
        out << "};\n";
    }

    void slotRows(uint32_t owner, const char* side, const std::string& path, const SideLayout& layout) {
        for (const SlotPlace& p : layout.slots)
            out << "    {" << owner << ", MemberNumber::" << side << ", " << p.slot->index << ", " << path
                << "::slotKind::" << p.slot->cppName << ", " << path << "::slotOffset::" << p.slot->cppName
                << ", \"" << p.slot->name << "\"},\n";
    }

    // The classes the prototypes of the code header and the record name, declared ahead.
    std::set<std::string> forwardClasses() const {
        std::set<std::string> names;
        auto note = [&](const NativeType& type) {
            if (type.form != Form::Pointer) return;
            std::string cls = stripPointer(type.cpp);
            const std::string prefix = "::Quenvar::";
            if (cls.rfind(prefix, 0) == 0) cls = cls.substr(prefix.size());
            if (cls.find("::") == std::string::npos && cls != "ScriptObject") names.insert(cls);
        };
        // Every method's, not only the declared ones': the record's entries for the
        // methods not written yet name them too.
        for (const BlockMethod* m : b.methods) {
            if (m->index < 0) continue;
            note(receiverOf(*m));
            note(typeOf(m->returnType, *m));
            for (const ParamInfo& p : m->params) note(typeOf(p.type, *m));
        }
        return names;
    }

    const Block& b;
    const RecordOptions& o;
    SlotLayouts m_layouts;
    std::map<const BlockMethod*, std::string> m_closurePrefix;
    mutable CanonicalPaths m_paths;
    std::ostringstream out;
};

uint64_t fnv1a(const std::string& text, uint64_t seed) {
    uint64_t hash = 0xCBF29CE484222325ull ^ seed;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

std::vector<uint8_t> recordIdentifier(const std::string& blockName) {
    std::vector<uint8_t> identifier;
    for (uint64_t round = 0; identifier.size() < 20; ++round) {
        uint64_t hash = fnv1a("block:" + blockName, round * 0x9E3779B97F4A7C15ull);
        for (int i = 0; i < 8 && identifier.size() < 20; ++i) identifier.push_back(uint8_t(hash >> (8 * i)));
    }
    return identifier;
}

std::map<const BlockMethod*, GeneratedFunction> generatedFunctions(const Block& block,
                                                                   const RecordOptions& options) {
    return RecordWriter(block, options).generatedFunctions();
}

std::string writeCodeHeader(const Block& block, const RecordOptions& options) {
    return RecordWriter(block, options).codeHeader();
}

std::string writeRecordSource(const Block& block, const RecordOptions& options) {
    return RecordWriter(block, options).recordSource();
}

std::string writeSlotStorageHeader(const Block& block, const RecordOptions& options) {
    return RecordWriter(block, options).slotStorageHeader();
}

std::string writeCallsHeader(const Block& block, const EmittedBlock& emitted, const RecordOptions& options) {
    return RecordWriter(block, options).callsHeader(emitted);
}

std::vector<ConstantsFile> writeCallsHeaders(const Block& block, const EmittedBlock& emitted,
                                             const RecordOptions& options) {
    return RecordWriter(block, options).callsHeaders(emitted);
}

std::string callsPackageFileOf(const Block& block, const std::string& package) {
    return block.name + "CallsPackage" + (package.empty() ? "" : "." + package) + ".h";
}

std::string writeRegistryHeader(const std::string& library) {
    return "// Registers the records of the blocks of the library " + library +
           ". Generated; do not edit.\n#pragma once\n\nnamespace abcblocks::" + library +
           " {\n\n// Adds every block's record to the registry of stubs, once. Call it before any core\n"
           "// exists.\nvoid registerRecords();\n\n}  // namespace abcblocks::" +
           library + "\n";
}

std::string writeRegistrySource(const std::string& library, const std::vector<std::string>& blocks) {
    std::ostringstream out;
    out << "// The registration table of the library " << library << ". Generated; do not edit.\n"
        << "#include \"" << library << "Records.h\"\n\n#include \"vm/abc/CompiledBlockRegistry.h\"\n\n";
    for (const std::string& block : blocks)
        out << "namespace abcblock::" << block
            << " {\nextern const ::Quenvar::CompiledBlockRecord record;\n}\n";
    out << "\nnamespace abcblocks::" << library << " {\n\nvoid registerRecords() {\n"
        << "    static const ::Quenvar::CompiledBlockRecord* const records[] = {\n";
    for (const std::string& block : blocks) out << "        &::abcblock::" << block << "::record,\n";
    out << "    };\n    static const bool registered = [] {\n"
        << "        for (const ::Quenvar::CompiledBlockRecord* record : records) "
           "::Quenvar::CompiledBlockRegistry::add(record);\n"
        << "        return true;\n    }();\n    (void)registered;\n}\n\n}  // namespace abcblocks::"
        << library << "\n";
    return out.str();
}

}  // namespace abcgen::decl
