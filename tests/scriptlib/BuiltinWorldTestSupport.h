#pragma once
// A core booted from the builtin block: the builtin pool loaded, a toplevel made over
// it and the core script run, as a host starts the engine. Tests reach the builtin
// classes by name or class id and call into them as script code would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "scriptlib/BuiltinBlock.h"
#include "tests/support/RaisedError.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptObjectModel.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// A host core that answers the questions the VM asks it.
class BuiltinTestCore : public AvmCore {
public:
    explicit BuiltinTestCore(Zunder::GC* gc) : AvmCore(gc, 0) {}
    ApiVersion getDefaultApiVersion() override { return defaultApiVersion; }
    // A host raises its error for an interrupt or a stack overflow; tests say which.
    void interrupt(MethodEnv* env, uint32_t reason) override {
        if (onInterrupt) onInterrupt(env, reason);
    }
    void stackOverflow(MethodEnv* env) override {
        if (onStackOverflow) onStackOverflow(env);
    }
    // A host may supply its own message templates (or none): when set, this answers
    // in place of the core's table.
    String* getErrorMessage(int32_t errorId) override {
        return errorMessages ? errorMessages(errorId) : AvmCore::getErrorMessage(errorId);
    }
    void reportUncaughtErrorForObject(ScriptObject* object, Exception* exception) override {
        if (onUncaughtErrorForObject) onUncaughtErrorForObject(object, exception);
    }

    int32_t defaultApiVersion = kLatestApiVersion;
    std::function<String*(int32_t errorId)> errorMessages;
    std::function<void(MethodEnv*, uint32_t)> onInterrupt;
    std::function<void(MethodEnv*)> onStackOverflow;
    std::function<void(ScriptObject*, Exception*)> onUncaughtErrorForObject;
};

class PlainCodeContextFactory : public CodeContextFactory {
public:
    CodeContext* create(DomainEnv* domainEnv, CompatibilityFlags* compatibility) override {
        return new (Zunder::GC::gcOf(domainEnv)) CodeContext(domainEnv, compatibility);
    }
};

class BuiltinWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        m_frame = std::make_unique<Zunder::HeapEntryFrame>();
        // Under the stress configuration, start-up runs at normal speed unless it is what
        // the test is about: the collector turns greedy once the world is booted.
        Zunder::GCConfig config;
        const bool stressAfterBoot = config.mode == Zunder::GCConfig::kGreedy && !stressesStartUp();
        if (stressAfterBoot) config.mode = Zunder::GCConfig::kIncremental;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), config);
        m_scope = std::make_unique<Zunder::GCEnterScope>(gc);
        core = createCore(gc);
        model.install(core);
        configure();
        core->initBuiltinPool(builtinBlock());
        {
            ExceptionFrame frame(core);
            try {
                toplevel = core->initToplevel(&m_factory);
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
                const Atom value = core->currentException->atom;
                FAIL() << "start-up threw " << (isObjectAtom(value) ? "an object" : textOf(value));
            }
        }
        m_kept = static_cast<Atom*>(gc->allocRCRoot(sizeof(Atom) * kKeptCount));
        m_kept[0] = Atom(toplevel);
        m_keptCount = 1;
        if (stressAfterBoot) gc->setGreedy(true);
    }
    void TearDown() override {
        if (m_flagsRoot) {
            core->defaultCompatibilityFlags = m_savedFlags;
            gc->freeRCRoot(m_flagsRoot);
        }
        gc->freeRCRoot(m_kept);
        delete core;
        m_scope.reset();
        delete gc;
        m_frame.reset();
    }
    // The world's host core; a test of another host makes its own (`host` stays null).
    virtual AvmCore* createCore(Zunder::GC* collector) {
        host = new BuiltinTestCore(collector);
        return host;
    }
    // Runs before the builtins are loaded, for tests that set the core's switches.
    virtual void configure() {}
    // Whether the stress configuration covers start-up too, for the tests of start-up.
    virtual bool stressesStartUp() const { return false; }

    // ----- the world
    ScriptObject* global() const { return toplevel->builtinGlobal(); }
    ClassClosure* classById(int classId) const {
        ScriptObject* made = toplevel->builtinClass(classId);
        return made ? made->asClassClosure() : nullptr;
    }
    // Loads a block of test code without natives into the builtin domain; answers the
    // block's entry script.
    ScriptEnv* loadBlock(const CompiledBlockRecord& record) {
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        auto* code = new (gc) CodeBuffer(record.abc, size_t(record.abcLength));
        BlockNatives natives(core, nullptr, &record, 0, 0);
        return core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
    }
    // A definition of the builtin block by its public name (package "" unless given).
    Atom definition(const char* name, const char* package = "") {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
        const Multiname multiname(ns, core->internStringLatin1(name));
        ScriptObject* defining = toplevel->builtinMainScript()->finddef(&multiname);
        return toplevel->getproperty(defining->toAtom(), &multiname, defining->vtable());
    }
    ScriptObject* prototypeOf(Atom classObject) {
        return atomObject(classObject)->asClassClosure()->prototypePtr();
    }

    // Runs what follows with the behaviour switches of a content version.
    void runAsContentVersion(int32_t version) {
        CompatibilityFlags* flags = CompatibilityFlags::create(gc, version);
        if (!m_flagsRoot) {
            m_flagsRoot = static_cast<void**>(gc->allocRCRoot(sizeof(void*)));
            m_savedFlags = core->defaultCompatibilityFlags;
        }
        m_flagsRoot[0] = flags;
        core->defaultCompatibilityFlags = flags;
    }

    // From here on the core's stack limit lies `allowance` bytes below the caller's frame
    // and the host raises the VM's stack-overflow error (Error 1023) at it, as a player
    // does.
    void raiseStackOverflowBelowHere(uintptr_t allowance) {
        volatile char here = 0;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - allowance);
        host->onStackOverflow = [this](MethodEnv*) { toplevel->throwError(ErrorId::StackOverflow); };
    }

    // ----- values
    // Tests hold values in tables and vectors, which the collector does not scan: every
    // value the helpers make or answer stays reachable from a root until the test ends.
    Atom keep(Atom value) {
        if (m_keptCount < kKeptCount)
            m_kept[m_keptCount++] = value;
        else
            ADD_FAILURE() << "more than " << kKeptCount << " values kept";
        return value;
    }
    Atom text(const char* value) { return keep(stringToAtom(core->internStringLatin1(value))); }
    Atom number(double value) { return keep(core->doubleToAtom(value)); }
    static std::string textOf(const String* string) {
        std::string text;
        for (int32_t i = 0; string && i < string->length(); ++i) {
            const char16_t unit = string->charAt(i);
            text += unit < 0x80 ? char(unit) : '?';
        }
        return text;
    }
    std::string textOf(Atom atom) { return textOf(core->convertToString(atom)); }

    // ----- properties and calls by public name
    // A name in every version of the public namespace, as script code names a property.
    Multiname publicName(const char* name) {
        return Multiname(core->publicNamespaces, core->internStringLatin1(name));
    }
    Multiname as3Name(const char* name) {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1("vantor:AS3:builtin"), Namespace::kPublic));
        return Multiname(ns, core->internStringLatin1(name));
    }
    Atom get(Atom object, const char* name) {
        const Multiname multiname = publicName(name);
        return keep(toplevel->getproperty(object, &multiname, toplevel->toVTable(object)));
    }
    void set(Atom object, const char* name, Atom value) {
        const Multiname multiname = publicName(name);
        toplevel->setproperty(object, &multiname, value, toplevel->toVTable(object));
    }
    // The receiver and arguments as a call takes them, in an array on the stack: the
    // collector scans the stack, not a vector's buffer.
    struct CallArgs {
        static constexpr size_t kMax = 20;
        CallArgs(Atom receiver, const std::vector<Atom>& args) : argc(int(args.size())) {
            if (args.size() > kMax) ADD_FAILURE() << "more than " << kMax << " arguments";
            argv[0] = receiver;
            for (size_t i = 0; i < args.size() && i < kMax; ++i) argv[i + 1] = args[i];
        }
        int argc;
        Atom argv[kMax + 1] = {};
    };
    Atom callName(Atom object, const Multiname& name, const std::vector<Atom>& args) {
        CallArgs call(object, args);
        return keep(toplevel->callproperty(object, &name, call.argc, call.argv, toplevel->toVTable(object)));
    }
    // The method, function property or closure `name` of `object`.
    Atom call(Atom object, const char* name, const std::vector<Atom>& args = {}) {
        return callName(object, publicName(name), args);
    }
    // The method `name` of `object` in the AS3 namespace.
    Atom callAS3(Atom object, const char* name, const std::vector<Atom>& args = {}) {
        return callName(object, as3Name(name), args);
    }
    // `function` called with `receiver` as this.
    Atom callFunction(Atom function, Atom receiver, const std::vector<Atom>& args = {}) {
        CallArgs call(receiver, args);
        return keep(atomObject(function)->call(call.argc, call.argv));
    }
    Atom construct(Atom classObject, const std::vector<Atom>& args = {}) {
        CallArgs call(classObject, args);
        return keep(atomObject(classObject)->construct(call.argc, call.argv));
    }

    // The names a for-in loop over `object` yields, in order.
    std::vector<std::string> forInNames(Atom object) {
        std::vector<std::string> names;
        ScriptObject* target = atomObject(object);
        for (int32_t index = target->nextNameIndex(0); index > 0; index = target->nextNameIndex(index))
            names.push_back(textOf(target->nextName(index)));
        return names;
    }

    // Runs `body`, which must throw a script value, and answers what was thrown.
    template <class Body>
    Raised raised(Body&& body) {
        return raisedBy(core, body, [this](Atom thrown) { return describe(thrown); });
    }
    // What a call gave: its value, or the error it raised.
    struct Outcome {
        bool threw = false;
        Raised error;
        Atom value = kUndefinedAtom;
    };
    Outcome attempt(const std::function<Atom()>& body) {
        Outcome outcome;
        ExceptionFrame frame(core);
        try {
            outcome.value = keep(body());
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            outcome.threw = true;
            outcome.error = describe(core->currentException->atom);
        }
        return outcome;
    }
    Raised describe(Atom thrown) {
        Raised result;
        if (!isObjectAtom(thrown)) {
            result.message = textOf(thrown);
            return result;
        }
        ScriptObject* error = atomObject(thrown);
        for (int classId = Toplevel::kErrorClass; classId <= Toplevel::kEOFErrorClass; ++classId) {
            ScriptObject* errorClass = toplevel->builtinClass(classId);
            if (errorClass && error->vtable() == errorClass->asClassClosure()->ivtable())
                result.classId = classId;
        }
        result.errorId = int(core->toInt32(get(thrown, "errorID")));
        result.message = textOf(get(thrown, "message"));
        return result;
    }

    // Each conversion of each value ends in the VM's stack-overflow error.
    using Conversion = std::pair<const char*, std::function<Atom(Atom)>>;
    void expectStackOverflowFromEach(const std::vector<Conversion>& conversions,
                                     const std::vector<Atom>& values) {
        for (const auto& [name, convert] : conversions) {
            for (Atom value : values) {
                const Raised error = raised([&] { convert(value); });
                EXPECT_EQ(error.classId, Toplevel::kErrorClass) << name;
                EXPECT_EQ(error.errorId, ErrorId::StackOverflow) << name;
            }
        }
    }

    // Each conversion of each value is the string length limit's too-large stop, which
    // ends the run as running out of memory does, before the text is built: a text that
    // is built never ends in time.
    void expectTooLargeStopFromEach(const std::vector<Conversion>& conversions,
                                    const std::vector<Atom>& values) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const auto& [name, convert] : conversions) {
            for (Atom value : values) {
                EXPECT_EXIT(
                    {
                        alarm(20);
                        try {
                            convert(value);
                        } catch (const Zunder::OutOfMemoryAbort&) {
                            _exit(0);
                        }
                        _exit(1);
                    },
                    testing::ExitedWithCode(0), "")
                    << name;
            }
        }
    }

    Zunder::GC* gc = nullptr;
    AvmCore* core = nullptr;
    BuiltinTestCore* host = nullptr;
    Toplevel* toplevel = nullptr;
    ScriptObjectModel model;

private:
    PlainCodeContextFactory m_factory;
    std::unique_ptr<Zunder::HeapEntryFrame> m_frame;
    std::unique_ptr<Zunder::GCEnterScope> m_scope;
    static constexpr uint32_t kKeptCount = 4096;
    Atom* m_kept = nullptr;
    uint32_t m_keptCount = 0;
    void** m_flagsRoot = nullptr;
    CompatibilityFlags* m_savedFlags = nullptr;
};

}  // namespace Quenvar
