// Bodies the generator writes, run through the engine: script initializers that
// create their classes over the base chain, class initializers that store the
// declared static values, constructors that call the base constructor with
// constants and register frame scripts, frame scripts that stop their clip, and
// the entry of a method whose body is not written yet.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CycleCode.h"
#include "TemplateClipCode.h"
#include "TemplatesCode.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/abc/AbcEnv.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/exec/RuntimeOperations.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

// What the hand-written bodies saw, in order.
std::vector<std::string> calls;

// Takes the base from the table of the running method's env, not from the object's own. With a
// Timeline object the object's table has Clip as its base, so Clip's constructor would be sent
// back to itself; the env's table leads on to Object.
void runBaseConstructor(MethodEnv* env, ScriptObject* self) {
    // The receiver goes first in argv and is not counted, so the argument count passed is 0
    // although the array has one entry.
    Atom argv[] = {self->toAtom()};
    invokeMethodEnv(env->toplevel(), env->vtable()->base()->init(), 0, argv);
}

}  // namespace
}  // namespace Quenvar

namespace abcblock::Templates::code {
using Quenvar::calls;
namespace Clip = test_templates_Clip;

// Logs before it goes on to the base, and also runs for each class derived from Clip. Building a
// Timeline or a Scene therefore puts "Clip" first, and the generated constructors on the way add
// no entry of their own.
Atom test_templates_Clip_iinit(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    calls.push_back("Clip");
    Quenvar::runBaseConstructor(env, self);
    return kUndefinedAtom;
}

// The arguments arrive as a flat list of pairs, frame index then function, so three scripts give a
// restCount of 6.
Atom test_templates_Clip_instance_addFrameScript(ScriptObject* self, const Atom* rest, uint32_t restCount,
                                                 MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    calls.push_back("addFrameScript");
    // Replaces the slot's array instead of appending to it. After two registrations on one object
    // only the second list can be read back, while calls still holds both entries.
    self->setSlotAtom(Clip::instance::slot::scripts, aotNewArrayWithEnv(env, rest, int32_t(restCount)));
    return kUndefinedAtom;
}

// Counts in a slot of the receiver, so a test can tell which object a frame script was bound to
// and not just that it ran.
Atom test_templates_Clip_instance_stop(ScriptObject* self, MethodEnv*) {
    calls.push_back("stop");
    const Atom stops = self->getSlotAtom(Clip::instance::slot::stops);
    self->setSlotAtom(Clip::instance::slot::stops, intToAtom(int32_t(atomInteger(stops)) + 1));
    return kUndefinedAtom;
}

// The base constructor runs before the two slots are written, the order script code has with a
// leading super call. The parameters are stored as they come, so the slots show exactly which
// constants the derived constructor passed.
Atom test_templates_Tune_iinit(ScriptObject* self, Atom p_first, Atom p_second, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    calls.push_back("Tune");
    Quenvar::runBaseConstructor(env, self);
    self->setSlotAtom(test_templates_Tune::instance::slot::first, p_first);
    self->setSlotAtom(test_templates_Tune::instance::slot::second, p_second);
    return kUndefinedAtom;
}

// Logs its name but leaves the stop count alone, which tells it apart from a script that stops the
// clip.
Atom test_templates_Timeline_instance_internal_frame2(ScriptObject*, MethodEnv*) {
    calls.push_back("frame2");
    return kUndefinedAtom;
}
// Leaves no entry in calls, so running it would show up as an empty list.
Atom test_templates_Timeline_instance_frame3(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}
Atom test_templates_Timeline_instance_internal_frame04(ScriptObject*, MethodEnv*) {
    return kUndefinedAtom;
}

}  // namespace abcblock::Templates::code

namespace abcblock::Cycle::code {
using Quenvar::calls;

// Looks Child up, whose script then looks Parent up before Parent exists.
Atom script0_init(ScriptObject* self, MethodEnv* env) {
    // The frame has to be there first, because the cached lookup below is handed it.
    MethodFrameScope scope(env->core(), env);
    MethodFrame* frame = scope.frame();
    calls.push_back("Parent's script");
    // The result is dropped: the lookup is made for what it sets off. In the cycle test it raises,
    // so nothing after it runs and Parent's slot stays unfilled.
    finddefCached(definitionCacheSlot(env->abcEnv(), multinames::test_cycle_Child), frame);
    ScriptObject* objectClass = env->toplevel()->objectClass();
    // The scope chain for the new class, outermost entry first: the global object, then Object.
    // The types array runs parallel to it, entry i being the traits of value i, and the 2 in the
    // call is the length of both.
    Atom values[] = {self->toAtom(), objectClass->toAtom()};
    Traits* types[] = {self->vtable()->traits(), objectClass->vtable()->traits()};
    const Atom made =
        aotNewClass(env, test_cycle_Parent::classIndex, objectClass->toAtom(), types, 0, 2, values);
    self->setSlotAtom(script0::global::slot::test_cycle_Parent, made);
    return kUndefinedAtom;
}

// Does nothing but log, so that its absence from calls proves the class was not initialized.
Atom test_cycle_Child_cinit(ClassClosure*, MethodEnv*) {
    calls.push_back("Child's class initializer");
    return kUndefinedAtom;
}

}  // namespace abcblock::Cycle::code

namespace Quenvar {
namespace {

namespace T = abcblock::Templates;

class TemplatesTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // The list is shared by the whole namespace and outlives a fixture, so entries of an
        // earlier test have to go.
        calls.clear();
        // Supplies a text for 1001 alone, with %1 as the place for the method's name. Other
        // numbers go to AvmCore's own version; the qualified call switches virtual dispatch off.
        host->errorMessages = [this](int32_t errorId) -> String* {
            if (errorId == 1001) return core->newStringLatin1("The method %1 is not implemented.");
            return core->AvmCore::getErrorMessage(errorId);
        };
        domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        // The three blocks share one domain and one code context, so a class of one can extend a
        // class of another. Loading does not run the script initializers: the cycle test sees
        // Parent's script only once it asks for Parent.
        for (const CompiledBlockRecord* record :
             {&T::record, &abcblock::TemplateClip::record, &abcblock::Cycle::record}) {
            auto* code = new (gc) CodeBuffer(record->abc, size_t(record->abcLength));
            // Lives on the stack for one pass of the loop, so the pointer given to
            // handleActionBlock is good only during that call.
            BlockNatives natives(core, nullptr, record, 0, 0);
            core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        }
    }
    void TearDown() override {
        // The hook captures this fixture, so it is taken off the host before the fixture goes
        // away.
        host->errorMessages = nullptr;
        BuiltinWorldTest::TearDown();
    }

    Atom templateClass(const char* name) { return definition(name, "test.templates"); }
    // The global object of the script that defines `name` of `package`.
    ScriptObject* definingGlobal(const char* name, const char* package = "test.templates") {
        Namespace* ns = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1(package), Namespace::kPublic));
        const Multiname multiname(ns, core->internStringLatin1(name));
        // Gives the object that holds the definition, not the definition's value, so two names of
        // one script yield the same pointer.
        return toplevel->builtinMainScript()->finddef(&multiname);
    }
    // The table its instances use, which is another one than the class object's own vtable. The
    // atom must be a class, as nothing is checked here.
    VTable* instanceTable(Atom classObject) { return atomObject(classObject)->asClassClosure()->ivtable(); }
    // Clears first, so the result holds just what the body caused, and returns a copy that later
    // calls leave alone.
    std::vector<std::string> callsOf(std::function<void()> body) {
        calls.clear();
        body();
        return calls;
    }

    DomainEnv* domainEnv = nullptr;
    CodeContext* codeContext = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(TemplatesTest, TheScriptInitializerPublishesEachClassInOrderOverItsBaseChain) {
    const Atom scene = templateClass("Scene");
    ScriptObject* global = definingGlobal("Scene");
    namespace slot = T::script0::global::slot;
    const struct {
        const char* name;
        uint32_t slot;
    } classes[] = {
        {"IPlayable", slot::test_templates_IPlayable}, {"Clip", slot::test_templates_Clip},
        {"Tune", slot::test_templates_Tune},           {"Timeline", slot::test_templates_Timeline},
        {"Scene", slot::test_templates_Scene},         {"Still", slot::test_templates_Still},
        {"Beep", slot::test_templates_Beep},           {"Chime", slot::test_templates_Chime},
        {"Settings", slot::test_templates_Settings},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(definingGlobal(c.name), global) << "one script defines them all";
        // Rules out a slot still holding null before the next line compares it with the looked-up
        // class.
        EXPECT_TRUE(isObjectAtom(global->getSlotAtom(c.slot)));
        EXPECT_EQ(global->getSlotAtom(c.slot), templateClass(c.name));
    }
    EXPECT_EQ(classes[0].slot, 0u) << "the first class of the script is in slot 0";

    // Scene's chain is Object, Clip, Timeline; its methods run over the global object,
    // the chain and the class itself.
    const Atom timeline = templateClass("Timeline");
    const Atom clip = templateClass("Clip");
    const Atom object = classById(Toplevel::kObjectClass)->toAtom();
    EXPECT_EQ(instanceTable(scene)->base(), instanceTable(timeline));
    EXPECT_EQ(instanceTable(timeline)->base(), instanceTable(clip));
    EXPECT_EQ(instanceTable(clip)->base(), instanceTable(object));
    ScopeChain* scope = instanceTable(scene)->init()->scope();
    const Atom expected[] = {global->toAtom(), object, clip, timeline, scene};
    // Stops the test on a wrong size, since the loop below reads five entries by index.
    ASSERT_EQ(scope->getSize(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(scope->getScope(uint32_t(i)), expected[i]) << i;
        EXPECT_EQ(scope->scopeTraits()->getScopeTraitsAt(uint32_t(i)),
                  atomObject(expected[i])->vtable()->traits())
            << "the type of scope entry " << i;
    }
    const Atom instance = construct(scene);
    for (Atom base : {timeline, clip, object}) EXPECT_EQ(toplevel->instanceof (instance, base), kTrueAtom);

    // An interface is created over the global object alone, and needs no hand-written
    // class initializer.
    ScopeChain* interfaceScope = atomObject(templateClass("IPlayable"))->vtable()->init()->scope();
    ASSERT_EQ(interfaceScope->getSize(), 1u);
    EXPECT_EQ(interfaceScope->getScope(0), global->toAtom());
}

TEST_F(TemplatesTest, ABaseNotCreatedYetIsTypeError1009AndTheClassIsNotCreated) {
    // Asking for Parent runs its script, which asks for Child while Parent's slot is still empty.
    // Child's script then has no base to build on, and the error passes out through both scripts
    // to this call.
    const Raised error = raised([&] { definition("Parent", "test.cycle"); });
    EXPECT_EQ(error.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(error.errorId, 1009);
    EXPECT_EQ(calls, Calls{"Parent's script"}) << "Child's class initializer never ran";
}

TEST_F(TemplatesTest, ClassInitializersStoreTheDeclaredStaticValues) {
    const Atom settings = templateClass("Settings");
    // Integer atoms are compared as they stand. The fractional and infinite values below go
    // through toNumber, so that the numbers are compared and not the atoms.
    EXPECT_EQ(get(settings, "LIMIT"), intToAtom(-12));
    EXPECT_EQ(textOf(get(settings, "LABEL")), "settings");
    EXPECT_EQ(core->toNumber(get(settings, "RATE")), 0.25);
    EXPECT_EQ(core->toNumber(get(settings, "HUGE")), -INFINITY);
    EXPECT_EQ(get(settings, "count"), intToAtom(3));
    EXPECT_TRUE(std::isnan(core->toNumber(get(settings, "none")))) << "a Number without a value is NaN";
}

TEST_F(TemplatesTest, ConstructorsRunTheBaseConstructorWithTheirConstants) {
    const struct {
        const char* name;
        Calls calls;
        Atom first;
        Atom second;
    } cases[] = {
        {"Beep", {"Tune"}, kNullObjectAtom, kNullObjectAtom},
        {"Chime", {"Tune"}, intToAtom(-7), text("bell")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Atom instance = 0;
        EXPECT_EQ(callsOf([&] { instance = construct(templateClass(c.name)); }), c.calls);
        EXPECT_EQ(get(instance, "first"), c.first);
        // Compares with the script's own equality, since two strings of the same text need not be
        // the same atom.
        EXPECT_TRUE(core->equals(get(instance, "second"), c.second) == kTrueAtom)
            << textOf(get(instance, "second"));
    }
    // A class without frame scripts makes no addFrameScript call.
    Atom still = 0;
    EXPECT_EQ(callsOf([&] { still = construct(templateClass("Still")); }), Calls{"Clip"});
    EXPECT_EQ(get(still, "scripts"), kNullObjectAtom);
    // Declared instance values are stored; a typed field without one stays null.
    const Atom timeline = construct(templateClass("Timeline"));
    EXPECT_EQ(core->toNumber(get(timeline, "speed")), 1.5);
    EXPECT_EQ(get(timeline, "child"), kNullObjectAtom);
}

TEST_F(TemplatesTest, FrameScriptsAreRegisteredInOneCallInFrameOrderAndStopTheirClip) {
    for (const char* name : {"Timeline", "Scene"}) {
        SCOPED_TRACE(name);
        Atom instance = 0;
        EXPECT_EQ(callsOf([&] { instance = construct(templateClass(name)); }),
                  (Calls{"Clip", "addFrameScript"}))
            << "the base constructor first, then one registration";
        const Atom scripts = get(instance, "scripts");
        ASSERT_TRUE(isObjectAtom(scripts));
        // Three scripts at two elements each.
        ASSERT_EQ(get(scripts, "length"), intToAtom(6));
        // The stop counts are running totals over the rows, so the rows must stay in this order:
        // index 0 stops the clip (1), index 1 only logs (still 1), index 37 stops it again (2).
        const struct {
            int32_t frameIndex;
            Calls calls;
            int32_t stops;
        } frames[] = {{0, {"stop"}, 1}, {1, {"frame2"}, 1}, {37, {"stop"}, 2}};
        for (uint32_t i = 0; i < std::size(frames); ++i) {
            SCOPED_TRACE(frames[i].frameIndex);
            EXPECT_EQ(atomObject(scripts)->getUintProperty(2 * i), intToAtom(frames[i].frameIndex));
            // Odd elements hold the functions: for i = 2 the frame index 37 is element 4 and its
            // script element 5.
            const Atom script = keep(atomObject(scripts)->getUintProperty(2 * i + 1));
            ASSERT_TRUE(isObjectAtom(script));
            // Called with null as the receiver, so a count that goes up on the instance can only
            // come from the object bound into the function.
            EXPECT_EQ(callsOf([&] { callFunction(script, kNullObjectAtom); }), frames[i].calls);
            EXPECT_EQ(get(instance, "stops"), intToAtom(frames[i].stops)) << "bound to the new instance";
        }
    }
}

TEST_F(TemplatesTest, AClassOverABaseOfAnotherBlockRunsTheBasesScriptFirst) {
    // Nothing of the base's block is used before.
    const Atom clip = definition("Clip01");
    const Atom timeline = templateClass("Timeline");
    EXPECT_EQ(instanceTable(clip)->base(), instanceTable(timeline));
    ScopeTypeChain* types = instanceTable(clip)->init()->scope()->scopeTraits();
    // The global object, Object, Clip, Timeline and Clip01, which puts the base at index 3.
    ASSERT_EQ(types->size(), 5u);
    EXPECT_EQ(types->getScopeTraitsAt(3), atomObject(timeline)->vtable()->traits())
        << "the base's class type, from its own block";
    EXPECT_EQ(definingGlobal("Clip01", "")->getSlotAtom(0), clip) << "published in slot 0";

    Atom instance = 0;
    EXPECT_EQ(callsOf([&] { instance = construct(clip); }),
              (Calls{"Clip", "addFrameScript", "addFrameScript"}))
        << "the base registers its frame scripts, then the class its own";
    const Atom scripts = get(instance, "scripts");
    // Only the class's own pair is left, because the stub replaced the six elements registered by
    // the base.
    ASSERT_EQ(get(scripts, "length"), intToAtom(2));
    EXPECT_EQ(atomObject(scripts)->getUintProperty(0), intToAtom(4));
    EXPECT_EQ(callsOf([&] { callFunction(keep(atomObject(scripts)->getUintProperty(1)), kNullObjectAtom); }),
              Calls{"stop"});
    EXPECT_EQ(get(instance, "stops"), intToAtom(1));
}

TEST_F(TemplatesTest, AMethodWhoseBodyIsNotWrittenRaisesError1001NamingIt) {
    const Atom clip = construct(templateClass("Clip"));
    const Raised error = raised([&] { call(clip, "rewind"); });
    EXPECT_EQ(error.classId, Toplevel::kErrorClass);
    EXPECT_EQ(error.errorId, 1001);
    // The text has %1 where the name goes, so finding "rewind" shows that the error was raised
    // with the method's name as its argument.
    EXPECT_NE(error.message.find("rewind"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("not implemented"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace Quenvar
