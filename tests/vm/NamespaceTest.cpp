// Namespaces as script objects (for-in, size) and the namespace the core puts the
// definitions of a namespace set under.

#include "vm/core/Namespace.h"

#include <gtest/gtest.h>

#include "tests/vm/StringTestSupport.h"
#include "vm/core/NamespaceSet.h"

namespace Quenvar {

using NamespaceTest = CoreTest;

TEST_F(NamespaceTest, ForInVisitsUriThenPrefix) {
    String* uri = core->internStringLatin1("com.example");
    Namespace* ns =
        Namespace::create(stringToAtom(core->internStringLatin1("ex")), uri, Namespace::kPublic, 0);
    // Index 0 both starts the walk and ends it, so the two properties sit at 1 and 2.
    EXPECT_EQ(ns->nextNameIndex(0), 1);
    EXPECT_EQ(ns->nextNameIndex(1), 2);
    EXPECT_EQ(ns->nextNameIndex(2), 0);
    EXPECT_EQ(ns->nextName(1), stringToAtom(core->internStringLatin1("uri")));
    EXPECT_EQ(ns->nextName(2), stringToAtom(core->internStringLatin1("prefix")));
    // Indexes outside 1 and 2 do not fail: a name comes back as the null string and a value as
    // undefined.
    EXPECT_EQ(ns->nextName(3), kNullStringAtom);
    EXPECT_EQ(ns->nextValue(1), stringToAtom(uri));
    EXPECT_EQ(ns->nextValue(2), ns->getPrefix());
    EXPECT_EQ(ns->nextValue(0), kUndefinedAtom);
    EXPECT_TRUE(ns->hasPrefix());
}

TEST_F(NamespaceTest, SizeCountsAStringPrefixAndTheUri) {
    String* uri = core->internStringLatin1("a.fairly.long.namespace.uri");
    String* prefix = core->internStringLatin1("pre");
    Namespace* withPrefix = Namespace::create(stringToAtom(prefix), uri, Namespace::kPublic, 0);
    Namespace* without = Namespace::create(kUndefinedAtom, uri, Namespace::kPublic, 0);
    // An undefined prefix adds nothing, so the size is the object plus its URI. A string prefix
    // adds exactly its own bytes.
    EXPECT_EQ(without->bytesUsed(), sizeof(Namespace) + uri->bytesUsed());
    EXPECT_EQ(withPrefix->bytesUsed(), without->bytesUsed() + prefix->bytesUsed());
}

TEST_F(NamespaceTest, DefinitionsGoUnderTheFirstMemberAtTheLowestVersion) {
    // The list of URIs ends with a null pointer. The URI has to be registered before the members
    // are made and the set is looked up, because versions are treated differently for URIs on this
    // list.
    const char* const uris[] = {"lib.versioned", nullptr};
    core->addVersionedURIs(uris);
    String* uri = core->internStringLatin1("lib.versioned");
    // Members carry the ranks of their versions, as the parser makes them.
    auto at = [&](int32_t version) {
        return core->internNamespace(core->newNamespaceWithVersion(uri, Namespace::kPublic, version));
    };
    // The lowest version stands in the middle, so a lookup that just took the first or the last
    // member would fail.
    Namespace* members[] = {at(40), at(12), at(30)};
    NamespaceSet* set = NamespaceSet::create(gc, 3);
    for (uint32_t i = 0; i < 3; ++i) set->setNsAt(i, members[i]);
    // Series 0 ranks version 12 as 13.
    Namespace* definition = core->getDefinitionNamespace(set);
    ASSERT_NE(definition, nullptr);
    // The result combines two members: URI and kind come from the first one, the rank from the
    // member at version 12.
    EXPECT_EQ(definition->getUriAndKind(), members[0]->getUriAndKind());
    EXPECT_EQ(definition->getApiVersionRank(), int32_t(AvmCore::apiVersionTable[12][0]));

    // An unversioned URI keeps the first member itself.
    Namespace* plain = core->internNamespace(
        Namespace::create(kUndefinedAtom, core->internStringLatin1("lib.plain"), Namespace::kPublic, 40));
    // The rank of 40 plays no part here, and the member comes back as the same object.
    EXPECT_EQ(core->getDefinitionNamespace(NamespaceSet::createSingle(gc, plain)), plain);
    // A set without members and a null set both give null, so a caller has to be ready for no
    // namespace at all.
    EXPECT_EQ(core->getDefinitionNamespace(NamespaceSet::create(gc, 0)), nullptr);
    EXPECT_EQ(core->getDefinitionNamespace(nullptr), nullptr);
}

}  // namespace Quenvar
