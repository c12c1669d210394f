// The Namespace class object: what calling and constructing it make of their arguments.

#include <gtest/gtest.h>

#include "tests/vm/RunningCodeTestSupport.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/builtins/objects/NamespaceClass.h"
#include "vm/core/Namespace.h"

namespace Quenvar {
namespace {

class NamespaceClassTest : public ScriptObjectTest {
protected:
    // Namespaces made outside any method take the host's API version.
    AvmCore* makeCore(Zunder::GC* collector) override { return new RecordingHostCore(collector); }

    // The order matters: the base class sets up the toplevel, the Object class with its prototype
    // is registered there, and only then is the Namespace class object made, which needs them for
    // its own prototype.
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // The Object class the plain prototype comes from.
        ClassClosure* objectClass = newClassObject(objectType, "Object$");
        objectClass->setPrototypePtr(newObject(objectType));
        toplevel->setBuiltinClass(Toplevel::kObjectClass, objectClass);
        namespaceClass =
            newClassObject<NamespaceClass>(newType("Namespace", objectType, kSealed), "Namespace$");
    }

    // The null put in front is the receiver in argv[0], which the count leaves out: two arguments
    // make a vector of three and are passed as 2. The vector is a copy, so the caller's list does
    // not change.
    Atom construct(std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return namespaceClass->construct(int(args.size()) - 1, args.data());
    }
    Atom call(std::vector<Atom> args) {
        args.insert(args.begin(), kNullObjectAtom);
        return namespaceClass->call(int(args.size()) - 1, args.data());
    }
    static std::string uriOf(Atom ns) { return textOf(atomNamespace(ns)->get_uri()); }

    NamespaceClass* namespaceClass = nullptr;
};

TEST_F(NamespaceClassTest, RegistersItselfWithAPlainPrototype) {
    // SetUp() never registers this class object itself, so finding it in slot 3 shows that making
    // it does so.
    EXPECT_EQ(toplevel->builtinClass(3), namespaceClass);
    EXPECT_NE(namespaceClass->prototypePtr(), nullptr);
}

TEST_F(NamespaceClassTest, ConstructionTakesNoneOneOrTwoArguments) {
    const Atom empty = construct({});
    ASSERT_TRUE(isNamespaceAtom(empty));
    EXPECT_EQ(uriOf(empty), "");
    EXPECT_EQ(atomNamespace(empty)->getKind(), Namespace::kPublic);

    const Atom one = construct({name("urn:a")});
    EXPECT_EQ(uriOf(one), "urn:a");
    EXPECT_TRUE(isUndefinedAtom(atomNamespace(one)->get_prefix())) << "a URI alone gives no prefix";

    // With two arguments the prefix comes first and the URI second, so the meaning of the first
    // argument depends on how many there are.
    const Atom two = construct({name("p"), name("urn:b")});
    EXPECT_EQ(uriOf(two), "urn:b");
    ASSERT_TRUE(isStringAtom(atomNamespace(two)->get_prefix()));
    EXPECT_EQ(textOf(atomString(atomNamespace(two)->get_prefix())), "p");
}

TEST_F(NamespaceClassTest, APrefixWithoutAUriIsRefused) {
    // An empty URI cannot carry a prefix, so "p" raises error 1098, whose message has to contain
    // the prefix.
    const Raised error = raised([&] { construct({name("p"), name("")}); });
    EXPECT_EQ(error.errorId, 1098);
    EXPECT_NE(error.message.find("p"), std::string::npos) << error.message;
    EXPECT_TRUE(isNamespaceAtom(construct({name(""), name("")}))) << "an empty prefix may go without a URI";
}

TEST_F(NamespaceClassTest, CallingWithANamespaceGivesItBack) {
    const Atom ns = construct({name("urn:c")});
    // The very same atom comes back, not an equal copy. Any other value, such as the string below,
    // makes a new namespace with that text as its URI.
    EXPECT_EQ(call({ns}), ns);
    const Atom made = call({name("urn:d")});
    EXPECT_NE(made, ns);
    EXPECT_EQ(uriOf(made), "urn:d");
}

}  // namespace
}  // namespace Quenvar
