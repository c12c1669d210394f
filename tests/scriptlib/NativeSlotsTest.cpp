// Script slots of native classes: every slot lies where the generated offsets say, the
// way the VM lays out the loaded types; a native class with C++ fields of its own keeps
// them apart from its slots on the instance and the class side; the generated slot
// storage is traced, so values held only by slots survive collections; compiled
// initializers store the declared defaults; typed calls and accessors reach the
// receiver's methods and slots.

#include <cmath>
#include <string>

#include "DisplayCalls.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/vm/SlotPlaceChecks.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/exec/AotSupport.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace abcblock::Display::code {

namespace Thing = test_display_DisplayThing;

Atom test_display_DisplayThing_cinit(DisplayThingClass* self, MethodEnv* env) {
    Thing::statics::storeSlotDefaults(self, env);
    return ::Quenvar::kUndefinedAtom;
}

Atom test_display_DisplayThing_iinit(DisplayThing* self, MethodEnv* env) {
    Thing::instance::storeSlotDefaults(self, env);
    Thing::constructBase(self, env);
    return ::Quenvar::kUndefinedAtom;
}

double test_display_DisplayThing_instance_measure(DisplayThing* self, double p_by, MethodEnv*) {
    return Thing::instance::get_width(self) * p_by + Thing::instance::call_get_nativeWidth(self);
}

String* test_display_DisplayThing_instance_get_units(DisplayThing* self, MethodEnv*) {
    return Thing::instance::get_name(self);
}

double test_display_DisplayThing_instance_total(DisplayThing*, int32_t p_first, const Atom* rest,
                                                uint32_t restCount, MethodEnv* env) {
    double sum = p_first;
    for (uint32_t i = 0; i < restCount; ++i) sum += env->core()->toNumber(rest[i]);
    return sum;
}

Atom test_display_Sprite_cinit(ClassClosure*, MethodEnv*) {
    return ::Quenvar::kUndefinedAtom;
}
Atom test_display_Sprite_iinit(DisplayThing* self, MethodEnv* env) {
    test_display_Sprite::instance::storeSlotDefaults(self, env);
    test_display_Sprite::constructBase(self, env);
    return ::Quenvar::kUndefinedAtom;
}

Atom test_display_Clip_cinit(ClassClosure*, MethodEnv*) {
    return ::Quenvar::kUndefinedAtom;
}
Atom test_display_Clip_iinit(DisplayThing* self, MethodEnv* env) {
    test_display_Clip::instance::storeSlotDefaults(self, env);
    test_display_Clip::constructBase(self, env);
    return ::Quenvar::kUndefinedAtom;
}

// Each class over the scopes of the classes it extends, into its global slot.
Atom script0_init(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    ScriptObject* objectClass = env->toplevel()->objectClass();
    Traits* types[4] = {self->vtable()->traits(), objectClass->vtable()->traits()};
    Atom scopes[4] = {self->toAtom(), objectClass->toAtom()};
    namespace global = script0::global;
    global::set_test_display_IMeasured(self, atomObject(aotNewClass(env, test_display_IMeasured::classIndex,
                                                                    kNullObjectAtom, types, 0, 1, scopes)));
    Atom base = objectClass->toAtom();
    int32_t depth = 2;
    for (auto [classIndex, store] :
         {std::pair{Thing::classIndex, &global::set_test_display_DisplayThing},
          std::pair{test_display_Sprite::classIndex, &global::set_test_display_Sprite},
          std::pair{test_display_Clip::classIndex, &global::set_test_display_Clip}}) {
        base = aotNewClass(env, classIndex, base, types, 0, depth, scopes);
        store(self, atomObject(base));
        if (depth < 4) {
            types[depth] = atomObject(base)->vtable()->traits();
            scopes[depth++] = base;
        }
    }
    return ::Quenvar::kUndefinedAtom;
}

}  // namespace abcblock::Display::code

namespace Quenvar {
namespace {

namespace D = abcblock::Display;
namespace Thing = D::test_display_DisplayThing;

class NativeSlotsTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        auto* code = new (gc) CodeBuffer(D::record.abc, size_t(D::record.abcLength));
        BlockNatives natives(core, D::versionedURIs, &D::record, D::methodCount, D::classCount);
        natives.fillMethods(D::nativeMethods);
        natives.fillClasses(D::nativeClasses);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        pool = core->poolForRecord(&D::record);
        ASSERT_NE(pool, nullptr);
        thingClass = definition("DisplayThing", "test.display");
        ASSERT_TRUE(isObjectAtom(thingClass));
        clipClass = definition("Clip", "test.display");
    }

    DisplayThing* newThing() { return static_cast<DisplayThing*>(atomObject(construct(thingClass))); }
    DisplayThingClass* thingClassObject() { return static_cast<DisplayThingClass*>(atomObject(thingClass)); }

    PoolObject* pool = nullptr;
    Atom thingClass = 0;
    Atom clipClass = 0;
};

TEST_F(NativeSlotsTest, EverySlotLiesWhereTheGeneratedOffsetsSay) {
    expectSlotPlacesOf(pool, D::slotPlaces, toplevel);
}

// Stores of every kind through the VM into both sides leave the C++ fields as they were,
// and the generated accessors read what the VM stored.
TEST_F(NativeSlotsTest, SlotsOfEveryKindStayClearOfTheCppFields) {
    DisplayThing* thing = newThing();
    keep(thing->toAtom());
    DisplayThingClass* statics = thingClassObject();
    const Atom other = keep(construct(thingClass));
    const Atom plain = keep(construct(classById(Toplevel::kObjectClass)->toAtom()));
    set(thing->toAtom(), "alpha", number(0.5));
    set(thingClass, "scale", number(-2.25));
    set(thing->toAtom(), "x", intToAtom(-3));
    set(thing->toAtom(), "name", text("thing"));
    set(thing->toAtom(), "visible", kFalseAtom);
    set(thing->toAtom(), "data", plain);
    set(thing->toAtom(), "id", number(4294967295.0));
    set(thing->toAtom(), "extra", text("anything"));
    set(thing->toAtom(), "parent", other);
    set(thing->toAtom(), "width", number(1e300));
    set(thingClass, "count", intToAtom(-9));
    set(thingClass, "title", text("renamed"));
    set(thingClass, "limit", number(4294967295.0));
    set(thingClass, "registry", plain);
    set(thingClass, "shown", kFalseAtom);
    set(thingClass, "anything", intToAtom(12));
    set(thingClass, "last", thing->toAtom());

    EXPECT_EQ(thing->m_before, kFieldBeforeSlots);
    EXPECT_EQ(thing->m_after, kFieldAfterSlots);
    EXPECT_EQ(thing->m_nativeWidth, 1.5);
    EXPECT_EQ(statics->m_before, kFieldBeforeSlots);
    EXPECT_EQ(statics->m_after, kFieldAfterSlots);

    EXPECT_EQ(Thing::instance::get_alpha(thing), 0.5);
    EXPECT_EQ(Thing::instance::get_x(thing), -3);
    EXPECT_EQ(textOf(Thing::instance::get_name(thing)), "thing");
    EXPECT_FALSE(Thing::instance::get_visible(thing));
    EXPECT_EQ(Thing::instance::get_data(thing), plain);
    EXPECT_EQ(Thing::instance::get_id(thing), 4294967295u);
    EXPECT_EQ(textOf(Thing::instance::get_extra(thing)), "anything");
    EXPECT_EQ(Thing::instance::get_parent(thing)->toAtom(), other);
    EXPECT_EQ(Thing::instance::get_width(thing), 1e300);
    EXPECT_EQ(Thing::statics::get_scale(statics), -2.25);
    EXPECT_EQ(Thing::statics::get_count(statics), -9);
    EXPECT_EQ(textOf(Thing::statics::get_title(statics)), "renamed");
    EXPECT_EQ(Thing::statics::get_limit(statics), 4294967295u);
    EXPECT_EQ(Thing::statics::get_registry(statics), plain);
    EXPECT_FALSE(Thing::statics::get_shown(statics));
    EXPECT_EQ(Thing::statics::get_anything(statics), intToAtom(12));
    EXPECT_EQ(Thing::statics::get_last(statics), thing);
}

// The compiled initializers store what the declarations say, and a fresh slot holds
// the rest: NaN for Number, undefined for `*`, null for objects.
TEST_F(NativeSlotsTest, CompiledInitializersStoreTheDeclaredDefaults) {
    const Atom thing = keep(construct(thingClass));
    struct Case {
        Atom owner;
        const char* slot;
        std::string expected;
    };
    const Case cases[] = {
        {thing, "alpha", "NaN"},       {thing, "x", "0"},
        {thing, "name", "null"},       {thing, "visible", "true"},
        {thing, "data", "null"},       {thing, "id", "4000000000"},
        {thing, "extra", "undefined"}, {thing, "parent", "null"},
        {thing, "width", "100"},       {thingClass, "scale", "NaN"},
        {thingClass, "count", "0"},    {thingClass, "title", "stage"},
        {thingClass, "limit", "7"},    {thingClass, "registry", "null"},
        {thingClass, "shown", "true"}, {thingClass, "anything", "undefined"},
        {thingClass, "last", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(get(c.owner, c.slot)), c.expected) << c.slot;
}

// Strings and objects held only by slots of the native parts live through collections,
// and the slots still hold them after.
TEST_F(NativeSlotsTest, ValuesHeldOnlyBySlotsSurviveCollections) {
    DisplayThing* thing = newThing();
    keep(thing->toAtom());
    DisplayThingClass* statics = thingClassObject();
    auto fresh = [&](const char* textValue) {
        return core->concatStrings(core->internStringLatin1(textValue), core->internStringLatin1("!"));
    };
    Thing::instance::set_name(thing, fresh("name"));
    Thing::instance::set_extra(thing, stringToAtom(fresh("extra")));
    Thing::instance::set_parent(thing, atomObject(construct(thingClass)));
    Thing::instance::set_data(thing, construct(classById(Toplevel::kObjectClass)->toAtom()));
    Thing::statics::set_title(statics, fresh("title"));
    Thing::statics::set_anything(statics, stringToAtom(fresh("anything")));
    Thing::statics::set_last(statics, atomObject(construct(thingClass)));
    for (int i = 0; i < 3; ++i) gc->collect();

    EXPECT_EQ(textOf(Thing::instance::get_name(thing)), "name!");
    EXPECT_EQ(textOf(Thing::instance::get_extra(thing)), "extra!");
    EXPECT_EQ(textOf(get(Thing::instance::get_parent(thing)->toAtom(), "width")), "100");
    EXPECT_TRUE(isObjectAtom(Thing::instance::get_data(thing)));
    EXPECT_EQ(textOf(Thing::statics::get_title(statics)), "title!");
    EXPECT_EQ(textOf(Thing::statics::get_anything(statics)), "anything!");
    EXPECT_EQ(textOf(get(Thing::statics::get_last(statics)->toAtom(), "width")), "100");
}

// A typed call reaches a compiled method through the receiver's VTable or through the
// interface dispatch, and that method calls a native getter the same way.
TEST_F(NativeSlotsTest, TypedCallsReachTheReceiversMethods) {
    DisplayThing* thing = newThing();
    keep(thing->toAtom());
    Thing::instance::set_width(thing, 8);
    EXPECT_EQ(Thing::instance::call_measure(thing, 0.5), 8 * 0.5 + 1.5);
    EXPECT_EQ(core->toNumber(call(thing->toAtom(), "measure", {number(2)})), 8 * 2 + 1.5);
    MethodFrameScope frame(core, thing->vtable()->methodEnv(Thing::instance::dispatch::measure));
    EXPECT_EQ(D::test_display_IMeasured::instance::call_measure(frame.frame(), thing, 3), 8 * 3 + 1.5);
    {
        // From a body of another block: the builtin core script's initializer.
        MethodFrameScope builtinFrame(core, toplevel->builtinMainScript()->vtable()->init());
        EXPECT_EQ(D::test_display_IMeasured::instance::call_measure(builtinFrame.frame(), thing, 4),
                  8 * 4 + 1.5);
    }
    const Raised raised =
        this->raised([&] { D::test_display_IMeasured::instance::call_measure(frame.frame(), nullptr, 3); });
    EXPECT_EQ(raised.errorId, 1009);
    Thing::instance::set_name(thing, core->internStringLatin1("cm"));
    EXPECT_EQ(textOf(D::test_display_IMeasured::instance::call_get_units(frame.frame(), thing)), "cm");
    // Rest arguments follow the declared ones, in a block on the stack or, when many, in
    // scratch memory.
    Atom rest[24];
    for (int32_t i = 0; i < 24; ++i) rest[i] = intToAtom(i + 1);
    EXPECT_EQ(Thing::instance::call_total(thing, 100, rest, 2), 103);
    EXPECT_EQ(Thing::instance::call_total(thing, 100, rest, 24), 100 + 24 * 25 / 2);
}

// A method read as a value through its typed helper is the closure that reading it by
// name gives: one per receiver, bound to it whatever receiver its caller passes.
TEST_F(NativeSlotsTest, BoundMethodsAreTheClosuresReadingTheMethodGives) {
    DisplayThing* thing = newThing();
    keep(thing->toAtom());
    Thing::instance::set_width(thing, 10);
    ScriptObject* bound = Thing::instance::bind_measure(thing);
    keep(bound->toAtom());
    EXPECT_EQ(bound->toAtom(), get(thing->toAtom(), "measure"));
    EXPECT_EQ(Thing::instance::bind_measure(thing), bound);
    Atom argv[] = {construct(thingClass), number(3)};
    EXPECT_EQ(core->toNumber(bound->call(1, argv)), 10 * 3 + 1.5)
        << "runs with the receiver it was read from";
    DisplayThing* other = newThing();
    keep(other->toAtom());
    EXPECT_NE(Thing::instance::bind_measure(other), bound);
}

// Script classes over a native class keep their slots after its native part, and run
// its compiled constructor and their own defaults.
TEST_F(NativeSlotsTest, ScriptSubclassesOfANativeClassPlaceTheirSlotsAfterIt) {
    const Atom clip = keep(construct(clipClass));
    auto* object = static_cast<DisplayThing*>(atomObject(clip));
    set(clip, "label", text("clip"));
    set(clip, "target", text("there"));
    set(clip, "frame", intToAtom(9));
    set(clip, "dynamicName", text("dynamic"));
    EXPECT_EQ(object->m_before, kFieldBeforeSlots);
    EXPECT_EQ(object->m_after, kFieldAfterSlots);
    EXPECT_EQ(textOf(get(clip, "width")), "100") << "the native class's own defaults";
    EXPECT_EQ(textOf(get(clip, "depth")), "3");
    EXPECT_EQ(textOf(get(clip, "offset")), "NaN");
    EXPECT_EQ(textOf(get(clip, "label")), "clip");
    EXPECT_EQ(textOf(get(clip, "target")), "there");
    EXPECT_EQ(textOf(get(clip, "dynamicName")), "dynamic");
    EXPECT_EQ(D::test_display_Clip::instance::get_frame(object), 9u);
    EXPECT_GE(D::test_display_Sprite::instance::slotOffset::depth, sizeof(DisplayThing));
}

}  // namespace
}  // namespace Quenvar
