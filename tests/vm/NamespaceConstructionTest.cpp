/*
 * Checks how the core builds a namespace from one value or from a prefix and a URI. Each test
 * first opens a method frame, because a namespace made while code runs takes its version from that
 * code's pool. The one-value form derives the prefix itself, while the two-value form filters the
 * prefix it is given and returns null for a pair it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

class NamespaceConstructionTest : public RunningCodeTest {
protected:
    Atom str(const char* text) { return stringToAtom(core->newStringLatin1(text)); }
    // An undefined prefix gets a marker text of its own, so the cases can tell it from an empty
    // one.
    std::u16string prefixOf(Namespace* ns) {
        const Atom prefix = ns->getPrefix();
        if (prefix == kUndefinedAtom) return u"<undefined>";
        return textOf(atomString(prefix));
    }
};

TEST_F(NamespaceConstructionTest, OneValueGivesTheURIAndThePrefixRule) {
    MethodFrameScope game(core, method(pool(false, 9), "game"));
    Namespace* fromText = core->newNamespace(str("urn:golf"), Namespace::kPublic);
    EXPECT_EQ(fromText->getURI(), core->internStringLatin1("urn:golf"));
    EXPECT_EQ(fromText->getPrefix(), kUndefinedAtom);
    EXPECT_EQ(fromText->getApiVersionRank(), 9) << "the running code's version";
    Namespace* empty = core->newNamespace(str(""), Namespace::kPublic);
    EXPECT_EQ(empty->getPrefix(), stringToAtom(core->emptyString));
    // Given a namespace, the core copies its URI but takes the kind from the argument. Other
    // values are turned into text, so the integer 12 below gives "12".
    Namespace* copy = core->newNamespace(fromText->toAtom(), Namespace::kExplicit);
    EXPECT_EQ(copy->getURI(), fromText->getURI());
    EXPECT_EQ(copy->getKind(), Namespace::kExplicit);
    EXPECT_EQ(core->newNamespace(intToAtom(12), Namespace::kPublic)->getURI(),
              core->internStringLatin1("12"));
}

TEST_F(NamespaceConstructionTest, TwoValuesKeepOnlyPrefixesThatAreXmlNames) {
    MethodFrameScope game(core, method(pool(false), "game"));
    struct Case {
        Atom prefix;
        std::u16string kept;
    };
    // "2bad" starts with a digit and "a:b" contains a colon, so neither is a valid prefix. The
    // namespace is still made and just loses the prefix.
    const std::vector<Case> cases = {
        {kUndefinedAtom, u"<undefined>"}, {stringToAtom(core->emptyString), u""}, {str("golf"), u"golf"},
        {str("2bad"), u"<undefined>"},    {str("a:b"), u"<undefined>"},
    };
    for (const Case& c : cases) {
        Namespace* ns = core->newNamespaceFromAtoms(c.prefix, str("urn:golf"), Namespace::kPublic);
        ASSERT_NE(ns, nullptr);
        EXPECT_EQ(prefixOf(ns), c.kept);
    }
}

TEST_F(NamespaceConstructionTest, EmptyURIAcceptsOnlyAnEmptyPrefix) {
    MethodFrameScope game(core, method(pool(false), "game"));
    // Here the refusal is a null result, not a raised error, so callers have to check for it.
    EXPECT_EQ(core->newNamespaceFromAtoms(str("x"), str(""), Namespace::kPublic), nullptr);
    for (Atom prefix : {kUndefinedAtom, str("")}) {
        Namespace* ns = core->newNamespaceFromAtoms(prefix, str(""), Namespace::kPublic);
        ASSERT_NE(ns, nullptr);
        EXPECT_EQ(ns->getPrefix(), stringToAtom(core->emptyString));
    }
}

}  // namespace
}  // namespace Quenvar
