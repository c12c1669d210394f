#include "tools/gen/GeneratedBodyWriter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace abcgen::decl {

namespace {

const NsRef kPublic{NamespaceKind::Package, ""};

struct FrameScript {
    uint32_t frame = 0;
    DefName name;
};

// The frame scripts a generated constructor registers: the class's own
// package-internal methods frame<N> (N from 1, no leading zero) without
// parameters, in frame order.
std::vector<FrameScript> frameScripts(const TypeInfo& t) {
    std::vector<FrameScript> scripts;
    for (const MethodMember& member : t.instance.methods) {
        const BlockMethod* m = member.method;
        if (!m || m->owner != &t || m->role != MethodRole::Method || m->isStatic || !m->params.empty() ||
            m->rest != Rest::None)
            continue;
        if (member.defName.namespaces.size() != 1 ||
            member.defName.namespaces.front().kind != NamespaceKind::PackageInternal)
            continue;
        const std::string& name = member.defName.name;
        if (name.size() < 6 || name.compare(0, 5, "frame") != 0 || name[5] == '0' || name.size() > 14)
            continue;
        if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        scripts.push_back({uint32_t(std::stoul(name.substr(5))), member.defName});
    }
    std::sort(scripts.begin(), scripts.end(),
              [](const FrameScript& a, const FrameScript& b) { return a.frame < b.frame; });
    return scripts;
}

DefName gotoName(const TimelineCall& call) {
    return {{kPublic}, call.kind == TimelineCall::Kind::GotoAndPlay ? "gotoAndPlay" : "gotoAndStop"};
}

// The classes from Object down to the direct base.
std::vector<const TypeInfo*> chainOf(const TypeInfo& t) {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* a = t.base; a; a = a->base) chain.push_back(a);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

DefName referenceName(const TypeInfo& t) {
    return {{t.refNs}, t.name};
}

const BlockScript* scriptOf(const Block& b, const BlockMethod& init) {
    for (const BlockScript& s : b.scripts)
        if (s.init == &init) return &s;
    return nullptr;
}

class BodyWriter {
public:
    BodyWriter(const Block& block, const EmittedBlock& emitted, const RecordOptions& options)
        : b(block), e(emitted), functions(generatedFunctions(block, options)) {
        for (const NamedIndex& s : e.strings) m_strings.emplace(s.text, s.index);
    }

    // The bodies of every `units`-th generated method from the `unit`-th on.
    std::string run(size_t unit = 0, size_t units = 1) {
        if (functions.empty()) return {};
        std::ostringstream bodies;
        size_t position = 0;
        for (const BlockMethod* m : b.methods) {
            auto function = functions.find(m);
            if (function == functions.end()) continue;
            if (position++ % units != unit) continue;
            m_function = &function->second;
            bodies << "\n" << function->second.head << " {\n";
            switch (m->generated) {
                case GeneratedBody::ScriptClasses:
                    scriptClasses(bodies, *m);
                    break;
                case GeneratedBody::StoreStatics:
                    storeStatics(bodies);
                    break;
                case GeneratedBody::BaseConstructor:
                    baseConstructor(bodies, *m);
                    break;
                case GeneratedBody::Stop:
                    stop(bodies, *m);
                    break;
                case GeneratedBody::Goto:
                    jump(bodies, m->timelineCall);
                    break;
                case GeneratedBody::None:
                    break;
            }
            bodies << "    return kUndefinedAtom;\n}\n";
        }

        std::ostringstream out;
        out << "\n// The bodies the generator writes for the methods whose shape the declarations fix.\n"
            << "#include <bit>\n\n"
            << "#include \"" << b.name << "Calls.h\"\n"
            << "#include \"vm/abc/PoolObject.h\"\n#include \"vm/abc/VTable.h\"\n#include "
               "\"vm/core/Multiname.h\"\n"
            << "#include \"vm/exec/AotSupport.h\"\n#include \"vm/exec/MethodInvocation.h\"\n"
            << "#include \"vm/exec/RuntimeOperations.h\"\n#include \"vm/methods/MethodEnv.h\"\n"
            << "#include \"vm/runtime/MethodFrame.h\"\n#include \"vm/runtime/ScriptObject.h\"\n\n"
            << "namespace abcblock::" << b.name << " {\n\n";
        std::ostringstream support;
        helpers(support);
        if (!support.str().empty())
            out << "namespace {\n\nusing namespace ::Quenvar;\n" << support.str() << "\n}  // namespace\n\n";
        out << "namespace code {\nusing namespace ::Quenvar;\n"
            << bodies.str() << "\n}  // namespace code\n\n} // namespace abcblock::" << b.name << "\n";
        return out.str();
    }

private:
    uint32_t nameIndex(const DefName& name) const {
        auto it = e.names.find({name.namespaces, name.name});
        if (it == e.names.end()) throw std::logic_error("the pool lacks the name " + name.name);
        return it->second;
    }

    static std::string describe(const DefName& name) {
        const NsRef& ns = name.namespaces.front();
        return std::string(ns.kind == NamespaceKind::PackageInternal ? "internal " : "") +
               (ns.uri.empty() ? std::string() : ns.uri + "::") + name.name;
    }

    std::string nameArgument(const DefName& name) {
        m_usesName = true;
        return std::to_string(nameIndex(name)) + " /* " + describe(name) + " */";
    }

    // ----- bodies

    void scriptClasses(std::ostream& out, const BlockMethod& init) {
        out << "    MethodFrameScope scope(env->core(), env);\n";
        slotDefaults(out);
        bool first = true;
        for (const ScriptEntry& entry : scriptOf(b, init)->entries) {
            if (entry.kind != ScriptEntry::Kind::Class) continue;
            if (first) out << "    MethodFrame* frame = scope.frame();\n";
            first = false;
            const TypeInfo& t = *entry.type;
            const std::vector<const TypeInfo*> chain = chainOf(t);
            if (!chain.empty()) m_usesClasses = true;
            out << "    {\n        // " << t.qualifiedName();
            if (!chain.empty()) {
                out << " over";
                for (const TypeInfo* a : chain) out << " " << a->qualifiedName();
            }
            out << "\n        Atom values[] = {self->toAtom()";
            for (const TypeInfo* a : chain)
                out << ",\n                         createdClass(frame, env, "
                    << nameArgument(referenceName(*a)) << ")";
            out << "};\n";
            if (chain.empty()) {
                out << "        const Atom base = kNullObjectAtom;\n";
            } else {
                out << "        const Atom base = definedClass(frame, env, "
                    << nameArgument(referenceName(*t.base))
                    << ");\n        PoolObject* pool = env->method()->pool();\n";
            }
            out << "        Traits* types[] = {self->vtable()->traits()";
            for (const TypeInfo* a : chain) out << ",\n                           " << classTypeOf(*a);
            out << "};\n"
                << "        const Atom made = aotNewClass(env, " << t.classIndex << ", base, types, 0, "
                << chain.size() + 1 << ", values);\n"
                << "        const Multiname name = poolName(env, " << nameArgument(entry.defName) << ");\n"
                << "        aotInitProperty(frame, &name, self->toAtom(), made);\n    }\n";
        }
    }

    // The class type of a chain's class, from the pool of the block that defines it.
    std::string classTypeOf(const TypeInfo& t) {
        const std::string comment = " /* " + t.qualifiedName() + " */";
        if (!t.imported) return "classType(pool, " + std::to_string(t.classIndex) + comment + ")";
        const std::string block = t.importedFile >= 0 && size_t(t.importedFile) < b.importOrigins.size()
                                      ? b.importOrigins[size_t(t.importedFile)].block
                                      : std::string();
        if (block.empty() || t.importedClassIndex < 0)
            throw std::logic_error("the block of " + t.qualifiedName() + " is not known");
        return "classType(aotPoolForBlock(pool, &::abcblock::" + block + "::record), " +
               std::to_string(t.importedClassIndex) + comment + ")";
    }

    // The store of the declared values of the initializer's side, when it has any.
    void slotDefaults(std::ostream& out) const {
        if (!m_function->storeSlotDefaults.empty()) out << "    " << m_function->storeSlotDefaults << "\n";
    }

    void storeStatics(std::ostream& out) const {
        if (m_function->storeSlotDefaults.empty()) return;
        out << "    MethodFrameScope scope(env->core(), env);\n";
        slotDefaults(out);
    }

    void baseConstructor(std::ostream& out, const BlockMethod& m) {
        out << "    MethodFrameScope scope(env->core(), env);\n";
        slotDefaults(out);
        out << "    Atom arguments[] = {self->toAtom()";
        for (const BlockDefault& d : m.baseArguments) out << ", " << atomOf(d);
        out << "};\n    invokeMethodEnv(env->toplevel(), env->vtable()->base()->init(), "
            << m.baseArguments.size() << ", arguments);\n";
        const std::vector<FrameScript> scripts = frameScripts(*m.owner);
        if (scripts.empty()) return;
        m_usesProperty = true;
        out << "    MethodFrame* frame = scope.frame();\n    Atom frames[] = {self->toAtom()";
        for (const FrameScript& s : scripts)
            out << ",\n                     intToAtom(" << s.frame - 1 << "), propertyOf(frame, env, "
                << nameArgument(s.name) << ", self->toAtom())";
        out << "};\n    const Multiname addFrameScript = poolName(env, "
            << nameArgument({{kPublic}, "addFrameScript"}) << ");\n"
            << "    aotCallProperty(frame, &addFrameScript, " << 1 + 2 * scripts.size() << ", frames);\n";
    }

    void stop(std::ostream& out, const BlockMethod&) {
        out << "    MethodFrameScope scope(env->core(), env);\n"
            << "    const Multiname stop = poolName(env, " << nameArgument({{kPublic}, "stop"}) << ");\n"
            << "    Atom receiver[] = {self->toAtom()};\n"
            << "    aotCallProperty(scope.frame(), &stop, 1, receiver);\n";
    }

    // gotoAndPlay or gotoAndStop on the receiver with a frame number, a label, or a
    // random frame int(Math.random() * scale + offset) drawn in double precision.
    void jump(std::ostream& out, const TimelineCall& call) {
        out << "    MethodFrameScope scope(env->core(), env);\n    MethodFrame* frame = scope.frame();\n";
        std::string target;
        switch (call.frame) {
            case TimelineCall::Frame::Number:
                target = "intToAtom(" + std::to_string(call.number) + ")";
                break;
            case TimelineCall::Frame::Label:
                target = "stringToAtom(aotGetPoolString(env->method()->pool(), " +
                         std::to_string(m_strings.at(call.label)) + "))";
                break;
            case TimelineCall::Frame::Random:
                m_usesDefinitions = true;
                out << "    Atom math[] = {definedClass(frame, env, " << nameArgument({{kPublic}, "Math"})
                    << ")};\n    const Multiname random = poolName(env, "
                    << nameArgument({{kPublic}, "random"})
                    << ");\n    const double drawn = aotToNumber(frame, aotCallProperty(frame, &random, 1, "
                       "math));\n";
                target = "intToAtom(aotDoubleToInt(drawn * " + std::to_string(call.scale) + ".0 + " +
                         std::to_string(call.offset) + ".0))";
                break;
        }
        out << "    Atom arguments[] = {self->toAtom(), " << target << "};\n"
            << "    const Multiname go = poolName(env, " << nameArgument(gotoName(call)) << ");\n"
            << "    aotCallProperty(frame, &go, 2, arguments);\n";
    }

    std::string atomOf(const BlockDefault& d) const {
        switch (d.kind) {
            case BlockDefault::Kind::TypeDefault:
                return "kUndefinedAtom";
            case BlockDefault::Kind::Null:
                return "kNullObjectAtom";
            case BlockDefault::Kind::True:
                return "kTrueAtom";
            case BlockDefault::Kind::False:
                return "kFalseAtom";
            case BlockDefault::Kind::Int:
                return "intToAtom(int32_t(" + std::to_string(int64_t(d.intValue)) + "ll))";
            case BlockDefault::Kind::UInt:
                return "uintToAtom(" + std::to_string(d.uintValue) + "u)";
            case BlockDefault::Kind::Double: {
                char bits[32];
                std::snprintf(bits, sizeof bits, "0x%016llxull",
                              static_cast<unsigned long long>(std::bit_cast<uint64_t>(d.doubleValue)));
                return "aotDoubleToAtom(env->core(), std::bit_cast<double>(uint64_t(" + std::string(bits) +
                       ")))";
            }
            case BlockDefault::Kind::String:
                return "stringToAtom(aotGetPoolString(env->method()->pool(), " +
                       std::to_string(m_strings.at(d.string)) + "))";
            case BlockDefault::Kind::Namespace:
                break;
        }
        throw std::logic_error("a namespace as a base constructor argument");
    }

    // ----- the helpers the bodies call, each written once

    void helpers(std::ostream& out) const {
        if (!m_usesName) return;
        out << "\n// Name `index` of the running method's pool.\n"
            << "Multiname poolName(MethodEnv* env, uint32_t index) {\n    Multiname name;\n"
            << "    env->method()->pool()->qualifiedNameAt(index, name, env->toplevel());\n    return "
               "name;\n}\n";
        if (m_usesClasses || m_usesProperty || m_usesDefinitions)
            out << "\nAtom propertyOf(MethodFrame* frame, MethodEnv* env, uint32_t index, Atom object) {\n"
                << "    const Multiname name = poolName(env, index);\n"
                << "    return aotGetProperty(frame, &name, object);\n}\n";
        if (!m_usesClasses && !m_usesDefinitions) return;
        out << "\n// The class named by name `index`, read from the global object that defines it,\n"
            << "// which the block's definition cache finds.\n"
            << "Atom definedClass(MethodFrame* frame, MethodEnv* env, uint32_t index) {\n"
            << "    ScriptObject* global = finddefCached(definitionCacheSlot(env->abcEnv(), index), frame);\n"
            << "    return propertyOf(frame, env, index, global->toAtom());\n}\n";
        if (!m_usesClasses) return;
        out << "\n// As definedClass; TypeError 1009 while the class is not created.\n"
            << "Atom createdClass(MethodFrame* frame, MethodEnv* env, uint32_t index) {\n"
            << "    const Atom made = definedClass(frame, env, index);\n"
            << "    if (isNullAtom(made)) aotThrowNullReferenceError(env);\n    return made;\n}\n"
            << "\n// Class type `classIndex` of `pool`.\n"
            << "Traits* classType(PoolObject* pool, uint32_t classIndex) { return "
               "pool->classTraits.get(classIndex); }\n";
    }

    const Block& b;
    const EmittedBlock& e;
    std::map<const BlockMethod*, GeneratedFunction> functions;
    const GeneratedFunction* m_function = nullptr;
    std::map<std::string, uint32_t> m_strings;
    bool m_usesName = false;
    bool m_usesClasses = false;
    bool m_usesProperty = false;
    bool m_usesDefinitions = false;
};

}  // namespace

GeneratedBodyNeeds generatedBodyNeeds(const Block& b) {
    GeneratedBodyNeeds needs;
    for (const BlockMethod* m : b.methods) {
        switch (m->generated) {
            case GeneratedBody::ScriptClasses:
                for (const ScriptEntry& entry : scriptOf(b, *m)->entries) {
                    if (entry.kind != ScriptEntry::Kind::Class) continue;
                    for (const TypeInfo* a : chainOf(*entry.type)) needs.names.push_back(referenceName(*a));
                    needs.names.push_back(entry.defName);
                }
                break;
            case GeneratedBody::BaseConstructor: {
                for (const BlockDefault& d : m->baseArguments)
                    if (d.kind == BlockDefault::Kind::String) needs.strings.push_back(d.string);
                const std::vector<FrameScript> scripts = frameScripts(*m->owner);
                if (!scripts.empty()) needs.names.push_back({{kPublic}, "addFrameScript"});
                for (const FrameScript& s : scripts) needs.names.push_back(s.name);
                break;
            }
            case GeneratedBody::Stop:
                needs.names.push_back({{kPublic}, "stop"});
                break;
            case GeneratedBody::Goto:
                needs.names.push_back(gotoName(m->timelineCall));
                if (m->timelineCall.frame == TimelineCall::Frame::Label)
                    needs.strings.push_back(m->timelineCall.label);
                if (m->timelineCall.frame == TimelineCall::Frame::Random) {
                    needs.names.push_back({{kPublic}, "Math"});
                    needs.names.push_back({{kPublic}, "random"});
                }
                break;
            case GeneratedBody::StoreStatics:
            case GeneratedBody::None:
                break;
        }
    }
    return needs;
}

std::string writeGeneratedBodies(const Block& block, const EmittedBlock& emitted,
                                 const RecordOptions& options) {
    return BodyWriter(block, emitted, options).run();
}

std::string writeGeneratedBodiesUnit(const Block& block, const EmittedBlock& emitted,
                                     const RecordOptions& options, size_t unit, size_t units) {
    return "// Generated bodies of the bytecode block " + block.name + ", unit " + std::to_string(unit) +
           " of " + std::to_string(units) + ". Do not edit.\n#include \"" + block.name + "Code.h\"\n" +
           BodyWriter(block, emitted, options).run(unit, units);
}

}  // namespace abcgen::decl
