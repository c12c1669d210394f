// AMF3 of script classes: the sealed names a typed object writes, an externalizable
// class writing and reading itself through ObjectOutput and ObjectInput, whose kept
// wrappers are dead after the call, and records read outside any script whose alias
// names a Proxy subclass, filled through its traps, or any builtin class.

#include <map>
#include <string>
#include <vector>

#include "ReflectCode.h"
#include "SerializedCode.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/scriptlib/MiniAmf3Reader.h"
#include "tests/scriptlib/ReflectBodies.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"
#include "vm/exec/MethodInvocation.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ClassManifest.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScopeChain.h"

namespace Quenvar {
namespace {

namespace S = abcblock::Serialized;

// The base constructor is found from env, the running method, and not from self, so an object of a
// further derived class still moves up one level here instead of starting again from its own
// class.
void constructBase(MethodEnv* env, ScriptObject* self) {
    Atom argv[1] = {self->toAtom()};
    invokeMethodEnv(env->toplevel(), env->vtable()->base()->init(), 0, argv);
}

// `object.name(argument)` by its public name.
Atom callPublic(MethodEnv* env, Atom object, const char* name, std::vector<Atom> arguments) {
    // The name is resolved on the receiver at run time, so the native bodies below need no
    // knowledge of which class their input or output has.
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    const Multiname multiname(core->publicNamespaces, core->internStringLatin1(name));
    // The receiver goes in slot 0 of the argument array, while the count passed below leaves it
    // out. With writeInt and one value the array holds two atoms and the count is 1.
    arguments.insert(arguments.begin(), object);
    return toplevel->callproperty(object, &multiname, int(arguments.size() - 1), arguments.data(),
                                  toplevel->toVTable(object));
}

}  // namespace
}  // namespace Quenvar

namespace abcblock::Serialized::code {

using namespace ::Quenvar;
namespace Point = test_amf_Point;
namespace Token = test_amf_Token;

Atom test_amf_Point_iinit(ScriptObject* self, MethodEnv* env) {
    // Bodies here that call back into script-visible methods open a frame first; the Point
    // accessors, which only touch slots, do without one.
    MethodFrameScope frame(env->core(), env);
    constructBase(env, self);
    return kUndefinedAtom;
}

// Computed from x and y on each read, with no slot of its own. With x = 1.5 and y = -3 it gives
// -1.5, a value a typed record must not carry.
double test_amf_Point_instance_get_sum(ScriptObject* self, MethodEnv* env) {
    return env->core()->toNumber(self->getSlotAtom(Point::instance::slot::x)) +
           env->core()->toNumber(self->getSlotAtom(Point::instance::slot::y));
}

::Quenvar::String* test_amf_Point_instance_get_label(ScriptObject* self, MethodEnv*) {
    return atomString(self->getSlotAtom(Point::instance::slot::stored));
}

// label has no storage apart from the slot "stored", so one assignment shows up under both names
// when the object is written.
Atom test_amf_Point_instance_set_label(ScriptObject* self, ::Quenvar::String* p_value, MethodEnv*) {
    self->setSlotAtom(Point::instance::slot::stored, stringToAtom(p_value));
    return kUndefinedAtom;
}

Atom test_amf_Token_iinit(ScriptObject* self, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    constructBase(env, self);
    return kUndefinedAtom;
}

// The value as a 32-bit integer, then the object itself, which must come out as a
// reference to the object being written.
Atom test_amf_Token_instance_writeExternal(ScriptObject* self, ScriptObject* p_output, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    // Kept before the writes so that the output object stays reachable after this call returns,
    // which lets the test try to use it too late.
    self->setSlotAtom(Token::instance::slot::kept, p_output->toAtom());
    callPublic(env, p_output->toAtom(), "writeInt", {self->getSlotAtom(Token::instance::slot::value)});
    callPublic(env, p_output->toAtom(), "writeObject", {self->toAtom()});
    return kUndefinedAtom;
}

// The reads must follow the order of writeExternal, because the body carries no names or lengths.
// If readObject came first, it would take the leading zero byte of the integer for a type marker.
Atom test_amf_Token_instance_readExternal(ScriptObject* self, ScriptObject* p_input, MethodEnv* env) {
    MethodFrameScope frame(env->core(), env);
    self->setSlotAtom(Token::instance::slot::value, callPublic(env, p_input->toAtom(), "readInt", {}));
    // On this side "kept" receives the decoded object, not the input wrapper, so the test can
    // compare it with the object being read.
    self->setSlotAtom(Token::instance::slot::kept, callPublic(env, p_input->toAtom(), "readObject", {}));
    return kUndefinedAtom;
}

}  // namespace abcblock::Serialized::code

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

class Amf3TypedTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
        auto* code = new (gc) CodeBuffer(S::record.abc, size_t(S::record.abcLength));
        BlockNatives natives(core, nullptr, &S::record, 0, 0);
        core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
        // The classes can be looked up only after handleActionBlock has loaded the block that
        // defines them.
        pointClass = definition("Point", "test.amf");
        tokenClass = definition("Token", "test.amf");
    }

    // Content is written and the position then moved back to 0, so that a following readObject
    // begins at the first byte. Empty content skips the write.
    Atom byteArray(const Bytes& content = {}) {
        const Atom array = construct(definition("ByteArray", "vantor.utils"));
        ByteArray& bytes = static_cast<ByteArrayObject*>(atomObject(array))->byteArray();
        if (!content.empty()) bytes.write(content.data(), uint32_t(content.size()));
        bytes.setPosition(0);
        return array;
    }
    Bytes encode(Atom value) {
        const Atom array = byteArray();
        call(array, "writeObject", {value});
        ByteArray& bytes = static_cast<ByteArrayObject*>(atomObject(array))->byteArray();
        // Copies from the start of the buffer for its whole length, wherever writeObject left the
        // position, so the result doesn't depend on the array staying alive.
        return Bytes(bytes.readableArray(), bytes.readableArray() + bytes.length());
    }
    Atom decode(const Bytes& bytes) { return call(byteArray(bytes), "readObject"); }
    void registerAlias(const char* alias, Atom classObject) {
        callFunction(definition("registerClassAlias", "vantor.net"), global()->toAtom(),
                     {text(alias), classObject});
    }

    Atom pointClass = 0;
    Atom tokenClass = 0;
};

TEST_F(Amf3TypedTest, ATypedObjectWritesItsVariablesAndAccessorPairsButNotTransientsOrGetters) {
    registerAlias("pt", pointClass);
    // The values make each outcome visible: 1.5 needs a double, -3 fits an integer, and scratch
    // gets a value other than its default so that losing it can be noticed.
    const Atom point = construct(pointClass);
    set(point, "x", number(1.5));
    set(point, "y", intToAtom(-3));
    set(point, "label", text("corner"));
    set(point, "scratch", intToAtom(99));
    const Bytes bytes = encode(point);
    miniamf3::Reader reader(bytes);
    const std::string text = reader.value();
    // rfind limited to position 0 is a "starts with" test, and the space after pt makes sure the
    // alias ends there.
    EXPECT_EQ(text.rfind("{pt ", 0), 0u) << text;
    for (const char* written : {"x=d:1.5,", "y=i:-3,", "label=s:\"corner\",", "stored=s:\"corner\","})
        EXPECT_NE(text.find(written), std::string::npos) << written << " in " << text;
    // These are plain substring searches over the whole text, so a new Point member or value
    // containing one of these words would fail the test.
    for (const char* left : {"scratch", "sum", "kind", "|dyn"})
        EXPECT_EQ(text.find(left), std::string::npos) << left << " in " << text;

    const Atom back = decode(bytes);
    // The same vtable shows that the alias led back to Point, not to a plain object with equal
    // properties.
    EXPECT_EQ(atomObject(back)->vtable(), atomObject(point)->vtable());
    EXPECT_EQ(core->toNumber(get(back, "x")), 1.5);
    EXPECT_EQ(textOf(get(back, "label")), "corner");
    EXPECT_EQ(get(back, "scratch"), intToAtom(0)) << "a transient variable keeps its default";
}

TEST_F(Amf3TypedTest, AnExternalizableObjectWritesAndReadsItselfAndItsWrappersDieAfterTheCall) {
    const Atom token = construct(tokenClass);
    set(token, "value", intToAtom(42));
    // Must run before the alias is registered, since it expects the write to fail for lack of one.
    EXPECT_EQ(raised([&] { encode(token); }).errorId, ErrorId::InvalidParam) << "no alias registered";

    registerAlias("tok", tokenClass);
    // The second 07 is the string header: length 3 shifted left by one, plus 1 for an inline
    // string. The integer is four raw bytes, high byte first, with no marker. In the last pair, 0A
    // marks an object and 00, with its low bit clear, refers to entry 0, the token itself.
    const Bytes bytes = encode(token);
    // Inline externalizable traits 07, "tok", the int, then the object as reference 0.
    EXPECT_EQ(bytes, (Bytes{0x0A, 0x07, 0x07, 't', 'o', 'k', 0, 0, 0, 42, 0x0A, 0x00}));
    const Atom kept = get(token, "kept");
    const Raised dead = raised([&] { call(kept, "writeInt", {intToAtom(1)}); });
    EXPECT_EQ(dead.errorId, ErrorId::NullPointer);

    // The reader has to enter the new object in its reference table before it calls readExternal,
    // because the body refers to entry 0 while that object is still being read.
    const Atom back = decode(bytes);
    EXPECT_EQ(get(back, "value"), intToAtom(42));
    EXPECT_EQ(get(back, "kept"), back) << "readObject inside readExternal shares the reader's references";
}

// Records read as the player reads a placed object's metadata, with no script method
// on the stack; the Proxy subclass of the Reflect block records what its traps are
// given, and the real name model makes QName objects.
class Amf3OutsideScriptTest : public Amf3TypedTest {
protected:
    void SetUp() override {
        Amf3TypedTest::SetUp();
        loadBlock(abcblock::Reflect::record);
        recorderClass = definition("Recorder", "test.reflect");
        // The list is shared by all tests in the process, so calls recorded earlier would
        // otherwise show up in the comparison.
        reflecttest::proxyCalls.clear();
    }
    // The array is made and read directly from C++, not through script calls, and the check on
    // currentMethodFrame confirms that condition just before the read. A script error comes back
    // in the Outcome.
    Outcome readOutsideScript(const Bytes& bytes) {
        ByteArrayObject* input = ByteArrayObject::create(toplevel);
        keep(input->toAtom());
        input->byteArray().write(bytes.data(), uint32_t(bytes.size()));
        input->byteArray().setPosition(0);
        EXPECT_EQ(core->currentMethodFrame, nullptr);
        return attempt([&] { return input->readObject(); });
    }

    Atom recorderClass = 0;
};

TEST_F(Amf3OutsideScriptTest, ARecordAliasedToAProxySubclassSetsItsMembersThroughItsTrapsOutsideAnyScript) {
    // 0x1B is 27: the low bits 011 mean an inline object with inline traits, 8 marks it dynamic,
    // and 27 >> 4 gives one sealed name. The closing 0x01 is an empty name, which ends the dynamic
    // pairs.
    registerAlias("rec", recorderClass);
    // Dynamic inline traits with the one sealed name x; x = 1, then the pair y = 2.
    const Outcome read = readOutsideScript(
        {0x0A, 0x1B, 0x07, 'r', 'e', 'c', 0x03, 'x', 0x04, 0x01, 0x03, 'y', 0x04, 0x02, 0x01});
    ASSERT_FALSE(read.threw) << read.error.message;
    EXPECT_EQ(atomObject(read.value)->vtable(), atomObject(recorderClass)->asClassClosure()->ivtable());
    // Sealed and dynamic members both arrive as QName objects with an empty namespace, in record
    // order.
    EXPECT_EQ(reflecttest::proxyCalls,
              (std::vector<std::string>{"setProperty QName(::x) 1", "setProperty QName(::y) 2"}));
}

// Whatever class an alias names, the record gives an instance of it or a script error.
TEST_F(Amf3OutsideScriptTest, ARecordAliasedToAnyBuiltinClassGivesAnInstanceOrAScriptError) {
    // Classes listed here must fail with exactly this error; for the others either outcome is
    // accepted.
    const std::map<std::string, int32_t> errors = {
        {"JSON", ErrorId::CannotInstantiate},
        {"Proxy", ErrorId::ProxySetPropertyNotImplemented},
    };
    for (int classId = 0; uint64_t(classId) < toplevel->classManifest()->classCount(); ++classId) {
        ClassClosure* type = classById(classId);
        const std::string name = textOf(type->ivtable()->traits()->name());
        SCOPED_TRACE(name);
        // Checked before the read, which would otherwise hang the whole run. The failure is
        // recorded and the loop goes on to the remaining classes.
        if (ClassClosure::isTrampoline(type->createInstanceProc())) {
            ADD_FAILURE() << "making the instance would never end";
            continue;
        }
        // Each pass registers the same alias again, so the latest class must replace the previous
        // one for the type check below to hold.
        registerAlias("any", type->toAtom());
        const Outcome read = readOutsideScript(
            {0x0A, 0x1B, 0x07, 'a', 'n', 'y', 0x03, 'x', 0x04, 0x01, 0x03, 'y', 0x04, 0x02, 0x01});
        const auto expected = errors.find(name);
        if (expected != errors.end()) {
            EXPECT_EQ(read.error.errorId, expected->second) << read.error.message;
        } else if (!read.threw) {
            // An unlisted class may throw, but if it returns a value, that value must belong to
            // the class the alias named.
            EXPECT_TRUE(type->isType(read.value));
        }
    }
}

}  // namespace
}  // namespace Quenvar
