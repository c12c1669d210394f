#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ios/shell/runtime/HeskRuntimeServices.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/exec/ScriptCalls.h"

namespace Quenvar {
namespace {

// A runtime class whose static members are the values the test gives; the test keeps
// them alive.
class QueryClass final : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    // Names are compared as atoms, not as text. This works because give() interns each member
    // name, so equal names share one string. The first match wins, so giving a name twice leaves
    // the first value in force, and a name not given reads as undefined.
    Atom getAtomProperty(Atom name) override {
        for (auto [member, value] : members)
            if (stringToAtom(member) == name) return value;
        return kUndefinedAtom;
    }
    std::vector<std::pair<String*, Atom>> members;
};

// A static method that raises TypeError 1006 when called.
class ThrowingFunction final : public TestFunction {
public:
    ThrowingFunction(VTable* vtable, Toplevel* toplevel)
        : TestFunction(vtable, kNullObjectAtom), m_toplevel(toplevel) {}
    // The integer 5 is not callable, so the attempt to call it is what raises the error.
    Atom call(int /*argc*/, Atom* argv) override { return callAtom(m_toplevel, intToAtom(5), 0, argv); }

private:
    Toplevel* m_toplevel;
};

// Only the runtime class matters to these queries; the other answers are empty.
class QueryHost final : public ios::HeskRuntimeServices::Host {
public:
    std::optional<std::string> applicationId() override { return std::nullopt; }
    std::optional<std::string> publisherId() override { return std::nullopt; }
    std::optional<std::string> applicationVersion() override { return std::nullopt; }
    const coreplayer::SecurityContext* applicationObjectContext() override { return nullptr; }
    ClassClosure* runtimeClass() override { return runtimeClassObject; }
    ClassClosure* runtimeClassObject = nullptr;
};

class HeskRuntimeServicesQueryTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        // A type's entry sits at its number less one. TearDown clears the entry again before the
        // base fixture is taken down.
        core->builtinTraits[kBuiltinTypeFunction - 1] = functionType;
        runtimeClass = newClassObject<QueryClass>(objectType, "Runtime");
        host.runtimeClassObject = runtimeClass;
    }
    void TearDown() override {
        core->builtinTraits[kBuiltinTypeFunction - 1] = nullptr;
        ScriptObjectTest::TearDown();
    }
    void give(const char* member, Atom value) {
        runtimeClass->members.emplace_back(core->internConstantStringLatin1(member), value);
    }

    QueryClass* runtimeClass = nullptr;
    QueryHost host;
    // Declared after `host`, which it is constructed from. The host's class is still null at that
    // point and is set in SetUp, so the tests rely on the services asking for it at the time of a
    // query.
    ios::HeskRuntimeServices services{host};
};

TEST_F(HeskRuntimeServicesQueryTest, QueriesCallTheRuntimeClassesStaticMethodsWithTheClassAsReceiver) {
    TestFunction* hash = newFunction(name("hash-text"));
    TestFunction* verified = newFunction(name("publisher"));
    give("getApplicationHash", hash->toAtom());
    give("getVerifiedPublisherIdentifier", verified->toAtom());
    give("isPublisherIDDeprecated", newFunction(kTrueAtom)->toAtom());
    EXPECT_EQ(services.getApplicationHash(), "hash-text");
    EXPECT_EQ(hash->receiver(), runtimeClass->toAtom());
    EXPECT_EQ(services.getVerifiedPublisherIdentifier(2), "publisher");
    EXPECT_TRUE(services.isPublisherIDDeprecated());
}

// Nothing is converted: the number 7 gives an empty string, not "7", and the number 1 does not
// count as true. A member that is a string instead of a function, and a method that raises an
// error, also give the empty string, and the error does not reach the caller.
TEST_F(HeskRuntimeServicesQueryTest, AnythingButAStringOrTrueGivesTheEmptyAnswer) {
    give("getApplicationHash", newFunction(intToAtom(7))->toAtom());
    give("isPublisherIDDeprecated", newFunction(intToAtom(1))->toAtom());
    give("getVerifiedPublisherIdentifier", name("not a function"));
    // The Function type is laid out for a TestFunction, which holds no slots beyond it.
    auto* throwing = keep(new (gc, 0) ThrowingFunction(vtableOf(functionType), toplevel));
    give("getVerifiedAndDeprecatedPublisherIdentifier", throwing->toAtom());
    EXPECT_EQ(services.getApplicationHash(), "");
    EXPECT_FALSE(services.isPublisherIDDeprecated());
    EXPECT_EQ(services.getVerifiedPublisherIdentifier(1), "");
    EXPECT_EQ(services.getVerifiedAndDeprecatedPublisherIdentifier(1), "");
}

}  // namespace
}  // namespace Quenvar
