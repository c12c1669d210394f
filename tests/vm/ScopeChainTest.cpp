/*
 * Checks the two halves of a captured scope: the type chain, which records the type and with mark
 * of each entry, and the scope chain, which holds the values laid out by such a type chain. Both
 * are built from an outer chain by putting its entries first and the new ones behind them. The
 * tests compare pointers to tell a reused chain from a fresh one, and the last two fill values in
 * before an inner chain or clone is made, since it takes them over at creation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/vm/RunningCodeTestSupport.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {
namespace {

class ScopeChainTest : public RunningCodeTest {
protected:
    // Each call makes a distinct type, so comparing pointers is enough to tell which entry landed
    // where.
    Traits* type() { return keep(Traits::create(core, nullptr, 32, 0, Traits::kInstanceRole)); }
};

TEST_F(ScopeChainTest, CreateCountsOuterEntriesScopesAppendAndExtra) {
    Traits* owner = type();
    Traits* global = type();
    Traits* withObject = type();
    const ScopeTypeChain::Scope scopes[] = {{global, false}, {withObject, true}};
    ScopeTypeChain* chain = ScopeTypeChain::create(gc, owner, nullptr, scopes, 2);
    EXPECT_EQ(chain->size(), 2u);
    EXPECT_EQ(chain->fullSize(), 2u);
    EXPECT_FALSE(chain->getScopeIsWithAt(0));
    EXPECT_TRUE(chain->getScopeIsWithAt(1));
    EXPECT_EQ(chain->getScopeTraitsAt(1), withObject);

    Traits* appended = type();
    Traits* extra = type();
    // Two outer entries, one of the two scopes and `appended` give size 4; `extra` is counted by
    // fullSize() alone, which makes 5.
    ScopeTypeChain* inner = ScopeTypeChain::create(gc, owner, chain, scopes, 1, appended, extra);
    EXPECT_EQ(inner->size(), 4u);
    EXPECT_EQ(inner->fullSize(), 5u);
    const std::vector<Traits*> expected = {global, withObject, global, appended, extra};
    for (uint32_t i = 0; i < inner->fullSize(); ++i) EXPECT_EQ(inner->getScopeTraitsAt(i), expected[i]) << i;
    EXPECT_TRUE(inner->getScopeIsWithAt(1)) << "the outer chain's with mark is kept";
}

TEST_F(ScopeChainTest, ExplicitAndTypeListForms) {
    Traits* owner = type();
    Traits* a = type();
    Traits* b = type();
    // The null ends the list. Of the two types before it the last is the extra one, hence size 1
    // and full size 2.
    Traits* const list[] = {a, b, nullptr};
    ScopeTypeChain* chain = ScopeTypeChain::createExplicit(gc, owner, list);
    EXPECT_EQ(chain->size(), 1u);
    EXPECT_EQ(chain->fullSize(), 2u);

    std::vector<Traits*> many(300, a);
    // The final argument counts the with scopes at the end of the list: 300 - 2 = 298 is the first
    // index so marked.
    ScopeTypeChain* long_ = ScopeTypeChain::createFromTypes(gc, owner, nullptr, many.data(), 300, 2);
    EXPECT_EQ(long_->size(), 300u);
    EXPECT_FALSE(long_->getScopeIsWithAt(297));
    EXPECT_TRUE(long_->getScopeIsWithAt(298));
    EXPECT_TRUE(long_->getScopeIsWithAt(299));
}

TEST_F(ScopeChainTest, CloneAndEquality) {
    Traits* owner = type();
    Traits* other = type();
    const ScopeTypeChain::Scope scopes[] = {{type(), false}};
    ScopeTypeChain* chain = ScopeTypeChain::create(gc, owner, nullptr, scopes, 1);
    // For the owner it already has, the chain itself comes back; another owner costs a new chain.
    EXPECT_EQ(ScopeTypeChain::cloneWithNewTraits(chain, gc, owner), chain);
    ScopeTypeChain* moved = ScopeTypeChain::cloneWithNewTraits(chain, gc, other);
    EXPECT_NE(moved, chain);
    EXPECT_FALSE(ScopeTypeChain::equals(chain, moved)) << "only the type differs";
    // Two separate clones: equality goes by owner and entries, not by identity.
    EXPECT_TRUE(ScopeTypeChain::equals(moved, ScopeTypeChain::cloneWithNewTraits(chain, gc, other)));
    EXPECT_FALSE(ScopeTypeChain::equals(chain, nullptr));
    EXPECT_TRUE(ScopeTypeChain::equals(chain, chain));
}

TEST_F(ScopeChainTest, ChainStartsWithTheOuterChainsCapturedValues) {
    Traits* owner = type();
    const ScopeTypeChain::Scope three[] = {{type(), false}, {type(), false}, {type(), false}};
    ScopeTypeChain* outerTypes = ScopeTypeChain::create(gc, owner, nullptr, three, 3);
    ScopeChain* outer = keep(ScopeChain::create(gc, nullptr, nullptr, outerTypes, nullptr, nullptr));
    String* held = core->newStringLatin1("captured");
    outer->setScope(gc, 0, intToAtom(1));
    outer->setScope(gc, 1, stringToAtom(held));
    outer->setScope(gc, 2, kTrueAtom);
    // Only the first element of `three` is used, so the inner chain has 3 captured entries and 1
    // of its own.
    ScopeTypeChain* innerTypes = ScopeTypeChain::create(gc, owner, outerTypes, three, 1);
    ScopeChain* inner = keep(ScopeChain::create(gc, nullptr, nullptr, innerTypes, outer, nullptr));
    ASSERT_EQ(inner->getFullSize(), 4u);
    EXPECT_EQ(inner->getScope(0), intToAtom(1));
    EXPECT_EQ(inner->getScope(1), stringToAtom(held));
    EXPECT_EQ(inner->getScope(2), kTrueAtom);
    // The chain's own entry is empty until setScope() fills it.
    EXPECT_EQ(inner->getScope(3), Atom(0));
    // The local pointer adds nothing to the count: one comes from `outer`, one from `inner`.
    EXPECT_EQ(held->refCount(), 2u) << "each chain counts its value";
}

TEST_F(ScopeChainTest, CloneForAnotherVTableKeepsValuesAndNamespace) {
    Traits* owner = type();
    Traits* other = type();
    VTable* ownVTable = keep(VTable::create(owner, nullptr, nullptr));
    VTable* otherVTable = keep(VTable::create(other, nullptr, nullptr));
    const ScopeTypeChain::Scope two[] = {{type(), false}, {type(), false}};
    ScopeTypeChain* types = ScopeTypeChain::create(gc, owner, nullptr, two, 2);
    Namespace* dxns = core->newNamespaceWithVersion(core->internStringLatin1("urn:x"), Namespace::kPublic, 0);
    ScopeChain* chain = keep(ScopeChain::create(gc, ownVTable, nullptr, types, nullptr, dxns));
    chain->setScope(gc, 1, intToAtom(9));
    EXPECT_EQ(ScopeChain::cloneWithNewVTable(chain, gc, ownVTable, nullptr), chain);
    ScopeChain* clone = ScopeChain::cloneWithNewVTable(chain, gc, otherVTable, nullptr);
    ASSERT_NE(clone, chain);
    // `types` was made for `owner`, so the clone must have received a type chain rewritten for the
    // new VTable's type.
    EXPECT_EQ(clone->scopeTraits()->traits(), other);
    EXPECT_EQ(clone->getScope(1), intToAtom(9));
    EXPECT_EQ(clone->getDefaultNamespace(), dxns);
}

}  // namespace
}  // namespace Quenvar
