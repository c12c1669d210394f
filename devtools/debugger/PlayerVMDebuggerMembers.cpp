// What the client reads and changes while the script VM is halted: variables and members
// of exposed objects, assignments, calls, operators and watchpoints.

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/memory/GC.h"
#include "devtools/debugger/DataRecorder.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerVMDebugger.h"
#include "net/url/UrlText.h"
#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/xml/E4XNode.h"
#include "vm/builtins/xml/XMLListObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/HeapAtomHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

using namespace Quenvar;

namespace {

// Member flags of the records.
constexpr uint32_t kReadOnly = 0x4;
constexpr uint32_t kDynamicMember = 0x20000;
constexpr uint32_t kThrownText = 0x40000;
constexpr uint32_t kHasGetter = 0x80000;
constexpr uint32_t kHasSetter = 0x100000;
constexpr uint32_t kStaticMember = 0x200000;
constexpr uint32_t kConstant = 0x400000 | kReadOnly;
constexpr uint32_t kPrivateMember = 0x800000;
constexpr uint32_t kProtectedMember = 0x1000000;
constexpr uint32_t kInternalMember = 0x1800000;
constexpr uint32_t kNamedNamespace = 0x2000000;
constexpr uint32_t kClassScope = 0x4000000;

// Flags of `GetVariable`.
constexpr uint32_t kCallGetters = 1;
constexpr uint32_t kListMembers = 2;
constexpr uint32_t kLeaveMethodsOut = 4;
constexpr uint32_t kTypeNames = 8;

// Watch flags: bit 0 asks for reads, which are not watched; a removed watch reports 2.
constexpr uint16_t kReadWatch = 1;
constexpr uint16_t kRemovedWatchFlags = 2;

// Atoms at or below this one are null or undefined of some kind: no value to look into.
constexpr Atom kLastEmptyAtom = 4;

uint32_t namespaceFlags(const Namespace* ns) {
    switch (ns->getKind()) {
        case Namespace::kPrivate:
            return kPrivateMember;
        case Namespace::kProtected:
        case Namespace::kStaticProtected:
            return kProtectedMember;
        case Namespace::kPackageInternal:
            return kInternalMember;
        case Namespace::kPublic:
            return ns->getURI()->isEmpty() ? 0 : kNamedNamespace;
        default:
            return 0;
    }
}

// An XML node's name: its local name, or for a node without one (text, a comment) its
// kind.
std::string xmlNodeName(const E4XNode* node, AvmCore* core) {
    if (!node) return std::string();
    if (String* local = node->hasName() ? node->localName() : nullptr) return utf8Copy(local);
    return utf8Copy(node->nodeKindName(core));
}

bool isXMLValue(const ScriptObject* object) {
    const uint32_t type = object->traits()->builtinType();
    return type == kBuiltinTypeXML || type == kBuiltinTypeXMLList;
}

bool isFunctionValue(Atom value) {
    return isObjectAtom(value) && atomObject(value)->traits()->builtinType() == kBuiltinTypeFunction;
}

// A number in `radix` (16 after a "0x" prefix) of at most 64 characters, as the 64 bits
// of an id; none for any other text.
std::optional<uint64_t> parseId(std::string_view text, uint64_t radix) {
    if (text.size() > 64) return std::nullopt;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint64_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint64_t(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= radix) return std::nullopt;
        value = value * radix + digit;
    }
    return value;
}

}  // namespace

// Runs `body` for the client: inside a catch-all region, with the debugger's reports of
// its exceptions off, under its own time limit, so that a getter that never returns
// cannot hang the halted player; the halted script's limit comes back after it. False
// with the thrown value's text when it threw (a timeout among them).
template <class Body>
bool PlayerVMDebugger::runForClient(uint32_t limitMs, std::string& thrown, Body body) {
    struct ClientScript {
        DebuggerHost* host;
        ClientScript(DebuggerHost* host, uint32_t limitMs) : host(host) { host->beginClientScript(limitMs); }
        ~ClientScript() { host->endClientScript(); }
    };
    const bool outer = std::exchange(m_clientCall, true);
    bool ok = true;
    {
        const ClientScript limited(m_host, limitMs);
        ExceptionFrame frame(core());
        frame.catchKind = ExceptionFrame::kCatchAll;
        try {
            body();
        } catch (const ScriptThrow& caught) {
            frame.beginCatch(caught);
            ok = false;
        }
    }
    if (!ok) {
        const Atom value = core()->currentException ? core()->currentException->atom : kUndefinedAtom;
        ExceptionFrame frame(core());
        frame.catchKind = ExceptionFrame::kCatchAll;
        try {
            thrown = isNullOrUndefinedAtom(value) ? std::string() : utf8Copy(core()->convertToString(value));
        } catch (const ScriptThrow& caught) {
            frame.beginCatch(caught);
            thrown.clear();
        }
    }
    m_clientCall = outer;
    return ok;
}

// A watched slot: the member `name` of the object `object`, held in slot `slot` of
// `holder`, and the value it had at the last halt.
class VMWatch : public Zunder::GCTraceableObject {
public:
    static VMWatch* create(Zunder::GC* gc) {
        return new (gc, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize |
                            Zunder::kGCExactlyTraced) VMWatch();
    }
    ~VMWatch() override {
        AvmCore::atomWriteBarrierClear(&m_object);
        AvmCore::atomWriteBarrierClear(&m_holder);
        AvmCore::atomWriteBarrierClear(&m_last);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceAtom(m_object);
        gc->traceAtom(m_holder);
        gc->traceAtom(m_last);
        gc->traceObjectPointer(name);
        return false;
    }
    void set(Atom object, Atom holder, Atom last) {
        Zunder::GC* gc = Zunder::GC::gcOf(this);
        AvmCore::atomWriteBarrier(gc, this, &m_object, object);
        AvmCore::atomWriteBarrier(gc, this, &m_holder, holder);
        setLast(last);
    }
    void setLast(Atom last) { AvmCore::atomWriteBarrier(Zunder::GC::gcOf(this), this, &m_last, last); }
    Atom object() const { return m_object; }
    Atom holder() const { return m_holder; }
    Atom last() const { return m_last; }

    uint16_t tag = 0;
    uint32_t slot = 0;
    Zunder::RCMember<String> name;

private:
    VMWatch() = default;
    Atom m_object = kUndefinedAtom;
    Atom m_holder = kUndefinedAtom;
    Atom m_last = kUndefinedAtom;
};

// What member enumeration reports. Holder is the object that carries the member.
class PropertyVisitor {
public:
    virtual void addText(Atom /*holder*/, uint64_t /*parentId*/, const std::string& /*text*/) {}
    virtual void addMember(Atom holder, uint64_t parentId, const std::string& name, uint32_t flags,
                           Atom value, bool includeFunctions) = 0;
    virtual void addMethod(Atom holder, uint64_t parentId, const std::string& name, uint32_t flags,
                           MethodInfo* method) = 0;
    virtual void addAccessor(Atom holder, uint64_t parentId, const std::string& name, uint32_t flags,
                             Binding binding) = 0;

protected:
    ~PropertyVisitor() = default;
};

// Writes one record per member name; a name already written is skipped.
class RecordWriter final : public PropertyVisitor {
public:
    RecordWriter(PlayerVMDebugger& debugger, DataRecorder& out) : m_debugger(debugger), m_out(out) {}

    void addText(Atom, uint64_t parentId, const std::string& text) override {
        DebugValue value;
        value.type = DebugValueType::TypeText;
        writeVariable(m_out, parentId, text, 0, value);
    }
    void addMember(Atom, uint64_t parentId, const std::string& name, uint32_t flags, Atom value,
                   bool includeFunctions) override {
        if (!includeFunctions && isFunctionValue(value)) return;
        if (!m_seen.insert(name).second) return;
        writeVariable(m_out, parentId, name, flags, m_debugger.describe(value));
    }
    void addMethod(Atom, uint64_t parentId, const std::string& name, uint32_t flags,
                   MethodInfo* method) override {
        if (!m_seen.insert(name).second) return;
        writeVariable(m_out, parentId, name, flags,
                      DebugValue::object(uint64_t(reinterpret_cast<uintptr_t>(method)), 0, true, name));
    }
    void addAccessor(Atom, uint64_t parentId, const std::string& name, uint32_t flags,
                     Binding binding) override {
        if (!m_seen.insert(name).second) return;
        uint32_t accessorFlags = flags;
        if (hasGetter(binding)) accessorFlags |= kHasGetter;
        if (hasSetter(binding))
            accessorFlags |= kHasSetter;
        else
            accessorFlags |= kReadOnly;
        writeVariable(m_out, parentId, name, accessorFlags,
                      DebugValue::object(uint64_t(binding), 0, true, name));
    }

private:
    PlayerVMDebugger& m_debugger;
    DataRecorder& m_out;
    std::set<std::string> m_seen;
};

// Finds the holder of a member by name: the first member named exactly so, else the
// first whose qualified name ends in "::" and the name.
class MemberFinder final : public PropertyVisitor {
public:
    explicit MemberFinder(std::string_view wanted) : m_wanted(wanted) {}

    void addMember(Atom holder, uint64_t, const std::string& name, uint32_t, Atom, bool) override {
        consider(holder, name);
    }
    void addMethod(Atom holder, uint64_t, const std::string& name, uint32_t, MethodInfo*) override {
        consider(holder, name);
    }
    void addAccessor(Atom holder, uint64_t, const std::string& name, uint32_t, Binding) override {
        consider(holder, name);
    }

    bool found() const { return m_exact || m_candidate; }
    // The holder: the exact one, else the candidate's.
    Atom holder() const { return m_exact ? m_exactHolder : m_candidateHolder; }
    // The name to parse: the candidate's qualified name when only it matched.
    std::string name() const { return m_exact || !m_candidate ? std::string(m_wanted) : m_qualified; }

private:
    void consider(Atom holder, const std::string& name) {
        if (m_exact) return;
        if (name == m_wanted) {
            m_exact = true;
            m_exactHolder = holder;
            return;
        }
        if (m_candidate || name.size() < m_wanted.size() + 2) return;
        const size_t tail = name.size() - m_wanted.size();
        if (name.compare(tail, std::string::npos, m_wanted) == 0 && name.compare(tail - 2, 2, "::") == 0) {
            m_candidate = true;
            m_candidateHolder = holder;
            m_qualified = name;
        }
    }

    std::string_view m_wanted;
    std::string m_qualified;
    bool m_exact = false, m_candidate = false;
    // On the stack, found by the collector's stack scan.
    Atom m_exactHolder = kUndefinedAtom, m_candidateHolder = kUndefinedAtom;
};

// ----- values and ids

DebugValue PlayerVMDebugger::describe(Atom value) {
    if (isNullAtom(value)) return DebugValue::null();
    if (isBooleanAtom(value)) return DebugValue::ofBoolean(atomBoolean(value));
    if (isNumberAtom(value))
        return DebugValue::ofNumber(isIntegerAtom(value) ? double(atomInteger(value)) : atomDouble(value),
                                    utf8Copy(core()->convertToString(value)));
    if (isStringAtom(value)) return DebugValue::ofString(utf8Copy(atomString(value)));
    if (isNamespaceAtom(value)) {
        expose(value);
        DebugValue described =
            DebugValue::object(uint64_t(value), 0, false, "Namespace@" + std::to_string(value));
        described.type = DebugValueType::Namespace;
        return described;
    }
    if (isObjectAtom(value)) {
        expose(value);
        ScriptObject* object = atomObject(value);
        const bool function = object->traits()->builtinType() == kBuiltinTypeFunction;
        std::string text;
        if (function) {
            text = utf8Copy(object->traits()->name());
        } else if (object->traits()->builtinType() == kBuiltinTypeXML) {
            text = xmlNodeName(static_cast<XMLObject*>(object)->node(), core());
        } else {
            StringBuffer buffer(core());
            buffer.writeAtom(value);
            text = buffer.c_str();
        }
        return DebugValue::object(uint64_t(value), 0, function, std::move(text));
    }
    return DebugValue();
}

void PlayerVMDebugger::expose(Atom value) {
    if (m_exposed && !m_exposed->contains(value)) m_exposed->add(value, value);
}

Atom PlayerVMDebugger::valueOfId(uint64_t id) {
    const Atom atom = Atom(id);
    if ((atom & 7) == 0 || !(isObjectAtom(atom) || isNamespaceAtom(atom)) || atom <= kLastEmptyAtom)
        return kUndefinedAtom;
    // Only ids this debugger wrote: any other word is never taken for a pointer.
    return m_exposed && m_exposed->contains(atom) ? atom : kUndefinedAtom;
}

Atom PlayerVMDebugger::valueOf(TypedText typed) {
    if (net::equalsAsciiNoCase(typed.type, "object")) {
        const std::optional<uint64_t> id = parseId(typed.value, 10);
        return id ? valueOfId(*id) : kUndefinedAtom;
    }
    const DebugValue parsed = parseTypedValue(typed.type, typed.value);
    switch (parsed.type) {
        case DebugValueType::Number:
            return core()->doubleToAtom(parsed.number);
        case DebugValueType::String:
            return stringToAtom(core()->newStringUTF8(reinterpret_cast<const uint8_t*>(parsed.text.data()),
                                                      int32_t(parsed.text.size())));
        case DebugValueType::Boolean:
            return boolToAtom(parsed.boolean);
        case DebugValueType::Null:
            return kNullObjectAtom;
        default:
            return kUndefinedAtom;
    }
}

std::string PlayerVMDebugger::memberName(Namespace* ns, String* local) {
    std::string name = utf8Copy(local);
    if (!ns || ns->isPublic()) return name;
    expose(ns->toAtom());
    char id[24];
    std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(ns->toAtom()));
    return utf8Copy(ns->getURI()) + "@" + id + "::" + name;
}

bool PlayerVMDebugger::parseMemberName(std::string_view text, Multiname& out) {
    Namespace* ns = nullptr;
    const size_t colons = text.rfind("::");
    std::string_view local = text;
    if (colons != std::string_view::npos) {
        local = text.substr(colons + 2);
        const std::string_view qualifier = text.substr(0, colons);
        const size_t at = qualifier.rfind('@');
        if (at != std::string_view::npos) {
            const std::optional<uint64_t> id = parseId(qualifier.substr(at + 1), 16);
            const Atom atom = id ? valueOfId(*id) : kUndefinedAtom;
            ns = isNamespaceAtom(atom) ? atomNamespace(atom) : core()->publicNamespace;
        } else {
            String* uri = core()->internStringUTF8(reinterpret_cast<const uint8_t*>(qualifier.data()),
                                                   int32_t(qualifier.size()));
            ns = core()->internNamespace(core()->newNamespaceForURI(uri, Namespace::kPublic));
        }
    } else {
        ns = core()->findPublicNamespace();
    }
    String* name =
        core()->internStringUTF8(reinterpret_cast<const uint8_t*>(local.data()), int32_t(local.size()));
    out = Multiname(ns, name);
    return true;
}

// ----- enumeration

void PlayerVMDebugger::enumerateDynamic(PropertyVisitor& visitor, uint64_t parentId, ScriptObject* object,
                                        Atom holder, uint32_t flags, bool includeFunctions,
                                        bool skipConstructor) {
    std::string thrown;
    runForClient(m_getterTimeout, thrown, [&] {
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const Atom key = object->nextName(index);
            const std::string name = utf8Copy(core()->convertToString(key));
            if (skipConstructor && name == "constructor") continue;
            visitor.addMember(holder, parentId, name, flags, object->nextValue(index), includeFunctions);
        }
    });
}

void PlayerVMDebugger::enumerateDeclared(PropertyVisitor& visitor, uint64_t parentId, ScriptObject* object,
                                         Traits* type, uint32_t extraFlags, bool methods) {
    TraitsBindings* bindings = type->getTraitsBindings();
    NameBindingTable* names = bindings ? bindings->names() : nullptr;
    if (!names) return;
    const Atom holder = object->toAtom();
    const bool statics = extraFlags & kStaticMember;
    for (uint32_t entry = names->nextIndex(0); entry != 0; entry = names->nextIndex(entry)) {
        Namespace* ns = names->namespaceAt(entry);
        String* local = names->nameAt(entry);
        const Binding binding = names->valueAt(entry);
        const uint32_t flags = (ns ? namespaceFlags(ns) : 0) | extraFlags;
        switch (bindingKind(binding)) {
            case kBindMethod:
                if (methods)
                    visitor.addMethod(holder, parentId, memberName(ns, local), flags,
                                      bindings->method(bindingIndex(binding)));
                break;
            case kBindVar:
            case kBindConst: {
                const Atom value = object->getSlotAtom(bindingIndex(binding));
                // A class's slots that hold classes are its nested definitions, not data.
                if (statics && isObjectAtom(value) && value > kLastEmptyAtom &&
                    atomObject(value)->asClassClosure())
                    break;
                visitor.addMember(holder, parentId, memberName(ns, local),
                                  flags | (bindingKind(binding) == kBindConst ? kConstant : 0), value,
                                  methods);
                break;
            }
            case kBindGetter:
            case kBindSetter:
            case kBindGetterSetter:
                if (statics && local->equalsLatin1("prototype")) break;
                visitor.addAccessor(holder, parentId, memberName(ns, local), flags, binding);
                break;
            default:
                break;
        }
    }
}

void PlayerVMDebugger::enumerateMembers(PropertyVisitor& visitor, uint64_t parentId, Atom value, bool methods,
                                        bool typeNames) {
    if (!isObjectAtom(value) || value <= kLastEmptyAtom) return;
    ScriptObject* object = atomObject(value);
    const bool xml = isXMLValue(object);
    if (xml) enumerateXMLChildren(visitor, parentId, object);
    for (Traits* type = object->traits(); type; type = type->base()) {
        if (typeNames) visitor.addText(value, parentId, utf8Copy(type->name()));
        enumerateDeclared(visitor, parentId, object, type, 0, methods);
    }
    // An XML value's own properties are its children, listed above.
    if (!xml) enumerateDynamic(visitor, parentId, object, value, kDynamicMember, true, false);
    if (methods) {
        for (ScriptObject* proto = object->getDelegate(); proto; proto = proto->getDelegate())
            enumerateDynamic(visitor, parentId, proto, proto->toAtom(), kReadOnly, methods, true);
    }
    if (xml) return;
    // The statics of the classes the object's type is defined in, innermost first, down
    // to (not including) the global scope; "with" scopes are not classes' own.
    MethodEnv* init = object->vtable()->init();
    ScopeChain* scopes = init ? init->scope() : nullptr;
    ScopeTypeChain* kinds = scopes ? scopes->scopeTraits() : nullptr;
    for (uint32_t i = scopes ? scopes->getSize() : 0; i-- > 1;) {
        const Atom scope = scopes->getScope(i);
        if (!isObjectAtom(scope) || scope <= kLastEmptyAtom || (kinds && kinds->getScopeIsWithAt(i)))
            continue;
        ScriptObject* classObject = atomObject(scope);
        if (!classObject->asClassClosure()) continue;
        enumerateDeclared(visitor, parentId, classObject, classObject->traits(), kStaticMember, methods);
    }
}

// The children of an XML element, or the items of an XML list, each under its node
// name; read-only, since the client's assignments go through the member's name.
void PlayerVMDebugger::enumerateXMLChildren(PropertyVisitor& visitor, uint64_t parentId,
                                            ScriptObject* object) {
    const Atom holder = object->toAtom();
    if (object->traits()->builtinType() == kBuiltinTypeXMLList) {
        auto* list = static_cast<XMLListObject*>(object);
        for (uint32_t i = 0; i < list->numItems(); ++i)
            if (XMLObject* item = list->itemAt(i))
                visitor.addMember(holder, parentId, xmlNodeName(item->node(), core()), kReadOnly,
                                  item->toAtom(), true);
        return;
    }
    auto* xml = static_cast<XMLObject*>(object);
    const E4XNode* node = xml->node();
    const uint32_t count = node ? node->numChildren() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (E4XNode* child = node->childAt(i))
            visitor.addMember(holder, parentId, xmlNodeName(child, core()), kReadOnly,
                              xml->wrap(child)->toAtom(), true);
}

PlayerVMDebugger::Found PlayerVMDebugger::findMember(Atom value, std::string_view name) {
    MemberFinder finder(name);
    enumerateMembers(finder, 0, value, true, false);
    Multiname parsed;
    const std::string qualified = finder.name();
    parseMemberName(qualified, parsed);
    return Found{finder.found() ? finder.holder() : value, parsed.getName(), parsed.getNamespace()};
}

PlayerVMDebugger::Found PlayerVMDebugger::resolveInFrame(uint32_t depth, std::string_view name) {
    const std::optional<DebugFrameView> frame = frameAt(int32_t(depth));
    Multiname parsed;
    parseMemberName(name, parsed);
    Found found{0, parsed.getName(), parsed.getNamespace()};
    MethodEnv* env = frame ? frame->env() : nullptr;
    ScopeChain* scopes = env ? env->scope() : nullptr;
    if (!scopes) return found;
    Toplevel* toplevel = env->toplevel();
    std::string thrown;
    // The nearest captured scope that has the name, then the script that defines it.
    runForClient(m_getterTimeout, thrown, [&] {
        for (uint32_t i = scopes->getSize(); i-- > 0;) {
            const Atom scope = scopes->getScope(i);
            if (isObjectAtom(scope) && scope > kLastEmptyAtom &&
                toplevel->hasproperty(scope, &parsed, toplevel->toVTable(scope))) {
                found.base = scope;
                return;
            }
        }
        if (ScriptObject* global = env->finddef(&parsed)) found.base = global->toAtom();
    });
    if (found.base > kLastEmptyAtom) return found;
    // A member of a scope object by its local name alone.
    for (uint32_t i = scopes->getSize(); i-- > 0;) {
        const Atom scope = scopes->getScope(i);
        if (!isObjectAtom(scope) || scope <= kLastEmptyAtom) continue;
        MemberFinder finder(name);
        enumerateMembers(finder, 0, scope, true, false);
        if (!finder.found()) continue;
        Multiname qualified;
        parseMemberName(finder.name(), qualified);
        return Found{finder.holder(), qualified.getName(), qualified.getNamespace()};
    }
    return found;
}

bool PlayerVMDebugger::readMember(Found found, Atom& value, std::string& thrown) {
    value = kUndefinedAtom;
    if (found.base <= kLastEmptyAtom || !found.name) return true;
    Toplevel* toplevel = isObjectAtom(found.base) ? atomObject(found.base)->toplevel() : nullptr;
    if (!toplevel) return true;
    const Multiname name(found.ns, found.name);
    return runForClient(m_getterTimeout, thrown, [&] {
        value = toplevel->getproperty(found.base, &name, toplevel->toVTable(found.base));
    });
}

void PlayerVMDebugger::writeResult(DataRecorder& out, uint64_t parentId, std::string_view name,
                                   uint32_t flags, bool ok, Atom value, const std::string& thrown) {
    if (ok) return writeVariable(out, parentId, name, flags, describe(value));
    writeVariable(out, parentId, name, flags | kThrownText, DebugValue::ofString(thrown));
}

void PlayerVMDebugger::writeScopeChain(DataRecorder& out, uint64_t frameId, const DebugFrameView& frame) {
    writeVariable(out, frameId, "$scopechain", 0, describe(intToAtom(0)));
    MethodEnv* env = frame.env();
    ScopeChain* scopes = env ? env->scope() : nullptr;
    RecordWriter writer(*this, out);
    uint32_t counter = 0;
    for (uint32_t i = 0; scopes && i < scopes->getSize(); ++i) {
        const Atom scope = scopes->getScope(i);
        if (scope <= kLastEmptyAtom) continue;
        const bool classObject = isObjectAtom(scope) && atomObject(scope)->asClassClosure();
        writer.addMember(kUndefinedAtom, frameId, std::to_string(counter++), classObject ? kClassScope : 0,
                         scope, true);
    }
}

// ----- requests

void PlayerVMDebugger::getVariable(DataRecorder& out, uint64_t parentId, std::string_view name,
                                   uint32_t flags) {
    Atom result = kUndefinedAtom;
    bool ok = true;
    std::string thrown;
    if (parentId == 0) {
        // The innermost frame's own variables first, then the name along its scopes.
        if (!frameVariable(name, result)) ok = readMember(resolveInFrame(0, name), result, thrown);
        writeResult(out, parentId, name, 0, ok, result, thrown);
    } else {
        const Atom parent = valueOfId(parentId);
        if (isNamespaceAtom(parent)) {
            Namespace* ns = atomNamespace(parent);
            if (name.empty())
                result = parent;
            else if (net::equalsAsciiNoCase(name, "uri"))
                result = stringToAtom(ns->getURI());
            else if (net::equalsAsciiNoCase(name, "prefix"))
                result = ns->getPrefix();
        } else if (isObjectAtom(parent) && parent > kLastEmptyAtom) {
            if (name.empty())
                result = parent;
            else if (flags & kCallGetters)
                ok = readMember(findMember(parent, name), result, thrown);
        }
        writeResult(out, parentId, name, 0, ok, result, thrown);
    }
    if (!ok || !(flags & kListMembers)) return;
    RecordWriter writer(*this, out);
    if (isNamespaceAtom(result)) {
        Namespace* ns = atomNamespace(result);
        writeVariable(out, parentId, "uri", 0, describe(stringToAtom(ns->getURI())));
        writeVariable(out, parentId, "prefix", 0, describe(ns->getPrefix()));
    } else {
        enumerateMembers(writer, parentId, result, !(flags & kLeaveMethodsOut), flags & kTypeNames);
    }
}

std::optional<DebugValue> PlayerVMDebugger::setVariable(uint64_t parentId, std::string_view name,
                                                        TypedText typed) {
    const Atom value = valueOf(typed);
    std::string thrown;
    if (parentId == 0) {
        std::optional<DebugFrameView> frame = frameAt(0);
        if (!frame || (isStringAtom(value) && atomString(value)->equalsLatin1("undefined")))
            return std::nullopt;
        bool stored = false;
        runForClient(m_setterTimeout, thrown, [&] {
            for (uint32_t i = 0; !stored && i < frame->localCount(); ++i)
                if (utf8Copy(frame->localName(i)) == name) stored = frame->setLocal(i, value);
            for (uint32_t i = 0; !stored && i < frame->argumentCount(); ++i)
                if (utf8Copy(frame->argumentName(i)) == name) stored = frame->setArgument(i, value);
        });
        if (!stored) return std::nullopt;
        return describe(value);
    }
    const Atom parent = valueOfId(parentId);
    if (!isObjectAtom(parent) || parent <= kLastEmptyAtom) return std::nullopt;
    const Found found = findMember(parent, name);
    Toplevel* toplevel = isObjectAtom(found.base) ? atomObject(found.base)->toplevel() : nullptr;
    if (!toplevel || !found.name) return std::nullopt;
    const Multiname member(found.ns, found.name);
    const bool ok = runForClient(m_setterTimeout, thrown, [&] {
        toplevel->setproperty(found.base, &member, value, toplevel->toVTable(found.base));
    });
    if (!ok) return std::nullopt;
    return describe(value);
}

void PlayerVMDebugger::callFunction(DataRecorder& out, uint32_t depth, TypedText receiverText,
                                    std::string_view function, const std::vector<TypedText>& arguments,
                                    bool construct) {
    const Atom receiver = valueOf(receiverText);
    Found target =
        receiver > kLastEmptyAtom ? findMember(receiver, function) : resolveInFrame(depth, function);
    Atom result = kUndefinedAtom;
    std::string thrown;
    bool ok = true;
    Toplevel* toplevel = isObjectAtom(target.base) && target.base > kLastEmptyAtom
                             ? atomObject(target.base)->toplevel()
                             : nullptr;
    if (toplevel && target.name) {
        // The receiver and the arguments: on the stack when they fit 4000 bytes, else in
        // scratch memory the collector scans.
        constexpr size_t kStackAtoms = 500;
        const size_t count = arguments.size() + 1;
        Atom onStack[kStackAtoms];
        Zunder::GC::ScratchMarker marker;
        Atom* argv =
            count <= kStackAtoms ? onStack : static_cast<Atom*>(core()->gc->pushScratch(count * 8, marker));
        argv[0] = target.base;
        for (size_t i = 0; i < arguments.size(); ++i) argv[i + 1] = valueOf(arguments[i]);
        const Multiname name(target.ns, target.name);
        const int argc = int(arguments.size());
        ok = runForClient(0, thrown, [&] {
            VTable* vtable = toplevel->toVTable(target.base);
            if (construct) {
                const Atom made = toplevel->getproperty(target.base, &name, vtable);
                if (!isObjectAtom(made) || made <= kLastEmptyAtom)
                    toplevel->throwTypeError(ErrorId::NotAConstructor, target.name);
                argv[0] = made;
                result = atomObject(made)->construct(argc, argv);
            } else {
                result = toplevel->callproperty(target.base, &name, argc, argv, vtable);
            }
        });
    }
    writeResult(out, uint64_t(receiver), function, 0, ok, result, thrown);
}

void PlayerVMDebugger::evaluateOperator(DataRecorder& out, uint32_t op, TypedText leftText,
                                        TypedText rightText) {
    const Atom left = valueOf(leftText);
    const Atom right = valueOf(rightText);
    Atom result = kUndefinedAtom;
    std::string thrown;
    // The toplevel of the halted code, else of an operand.
    Toplevel* toplevel = nullptr;
    if (const std::optional<DebugFrameView> frame = frameAt(0); frame && frame->env())
        toplevel = frame->env()->toplevel();
    for (const Atom operand : {left, right})
        if (!toplevel && isObjectAtom(operand) && operand > kLastEmptyAtom)
            toplevel = atomObject(operand)->toplevel();
    const bool ok =
        toplevel && runForClient(0, thrown, [&] {
            switch (op) {
                case 0:
                    result = boolToAtom(core()->istype(left, toplevel->toClassITraits(right)));
                    break;
                case 1:
                    result = toplevel->instanceof (left, right);
                    break;
                case 2:
                    result = toplevel->in(left, right);
                    break;
                case 3:
                    result = core()->istype(left, toplevel->toClassITraits(right)) ? left : kNullObjectAtom;
                    break;
                default:
                    break;
            }
        });
    writeResult(out, 0, "", 0, ok || !toplevel, result, thrown);
}

// ----- watchpoints

Atom PlayerVMDebugger::watchedValue(VMWatch* watch) const {
    return atomObject(watch->holder())->getSlotAtom(watch->slot);
}

bool PlayerVMDebugger::hitWatchpoint() {
    for (uint32_t i = 0; i < m_watches.length(); ++i)
        if (VMWatch* watch = m_watches.get(i); watchedValue(watch) != watch->last()) {
            m_player->setStopReason(PlayerDebugger::kWatchpoint);
            return true;
        }
    return false;
}

void PlayerVMDebugger::refreshWatches() {
    for (uint32_t i = 0; i < m_watches.length(); ++i)
        m_watches.get(i)->setLast(watchedValue(m_watches.get(i)));
}

PlayerVMDebugger::WatchChange PlayerVMDebugger::setWatch(uint64_t objectId, std::string_view name,
                                                         uint16_t flags, uint16_t tag) {
    WatchChange change;
    VMWatch* existing = nullptr;
    uint32_t index = 0;
    for (; index < m_watches.length(); ++index) {
        VMWatch* watch = m_watches.get(index);
        if (uint64_t(watch->object()) == objectId && utf8Copy(watch->name) == name) {
            existing = watch;
            break;
        }
    }
    if (flags == 0) {
        if (!existing) return change;
        change = {true, kRemovedWatchFlags, existing->tag};
        m_watches.removeAt(index);
        return change;
    }
    if (flags & kReadWatch) return change;
    const Atom object = valueOfId(objectId);
    if (!isObjectAtom(object) || object <= kLastEmptyAtom) return change;
    const Found found = findMember(object, name);
    if (!isObjectAtom(found.base) || found.base <= kLastEmptyAtom || !found.name) return change;
    ScriptObject* holder = atomObject(found.base);
    const Multiname member(found.ns, found.name);
    TraitsBindings* bindings = holder->traits()->getTraitsBindings();
    Traits* declarer = nullptr;
    const Binding binding = bindings ? bindings->findBindingAndDeclarer(member, declarer) : kNoBinding;
    if (!isSlotBinding(binding)) return change;
    if (existing) {
        change = {true, flags, existing->tag};
    } else {
        change = {true, 0, 0};
        existing = VMWatch::create(core()->gc);
        existing->name =
            core()->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
        m_watches.add(existing);
    }
    existing->tag = tag;
    existing->slot = bindingIndex(binding);
    existing->set(object, found.base, holder->getSlotAtom(existing->slot));
    return change;
}

}  // namespace coreplayer
