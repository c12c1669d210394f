// The table's lookups beyond one context per URL: loaders' owner keys, a forced new
// context, hidden clones, and media contexts whose data waits for a policy file.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "net/security/AccessDecisions.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/VantorSecurity.h"

namespace {

using coreplayer::SecurityContext;
using coreplayer::SecurityContextTable;

constexpr uintptr_t kFirstLoader = 0x1000, kSecondLoader = 0x2000;

TEST(SecurityContextTableKeys, ForceNewMakesASecondContextThatLaterLookupsPassOver) {
    SecurityContextTable table;
    SecurityContext* first = table.getContext("http://a.test/m.swf", 9, true, 1);
    SecurityContext* second = table.getContext("http://a.test/m.swf", 9, true, 1, std::nullopt, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->exactDomain, first->exactDomain) << "a new context, not a new domain";
    EXPECT_EQ(table.getContext("http://a.test/m.swf", 9, true, 1), first) << "the first made is found";
    // Forced past every context, a request that may not create finds nothing, and one of the
    // other script kind is not refused: it never meets the known context.
    EXPECT_EQ(table.getContext("http://a.test/m.swf", 0, true, 0, std::nullopt, true), nullptr);
    EXPECT_EQ(table.getContext("http://a.test/m.swf", 9, false, 1), nullptr);
    EXPECT_NE(table.getContext("http://a.test/m.swf", 9, false, 1, std::nullopt, true), nullptr);
}

// What a keyed request finds, for a URL whose first context was made with kFirstLoader.
TEST(SecurityContextTableKeys, AKeyedRequestFindsOnlyContextsAndDomainsOfItsKey) {
    enum class Found { First, NewInOwnDomain, NewInSharedDomain };
    struct Case {
        const char* name;
        std::optional<uintptr_t> key;
        Found found;
    };
    for (const Case& c : {
             Case{"no key", std::nullopt, Found::First},
             {"the same key", kFirstLoader, Found::First},
             {"another key", kSecondLoader, Found::NewInOwnDomain},
             {"a null key", uintptr_t(0), Found::NewInSharedDomain},
         }) {
        SecurityContextTable table;
        SecurityContext* first = table.getContext("http://a.test/m.swf", 9, false, 1, kFirstLoader);
        ASSERT_EQ(first->ownerKey, kFirstLoader);
        ASSERT_EQ(first->exactDomain->ownerKey, kFirstLoader);
        SecurityContext* found = table.getContext("http://a.test/m.swf", 9, false, 1, c.key);
        ASSERT_NE(found, nullptr) << c.name;
        if (c.found == Found::First) {
            EXPECT_EQ(found, first) << c.name;
            continue;
        }
        EXPECT_NE(found, first) << c.name;
        EXPECT_EQ(found->ownerKey, c.key.value_or(0)) << c.name;
        EXPECT_NE(found->exactDomain, first->exactDomain) << c.name;
        // A null key never searches: a second request with it makes yet another domain.
        if (c.found == Found::NewInSharedDomain) {
            SecurityContext* again = table.getContext("http://b.test/m.swf", 9, false, 1, c.key);
            SecurityContext* other = table.getContext("http://b.test/n.swf", 9, false, 1, c.key);
            EXPECT_NE(again->exactDomain, other->exactDomain) << c.name;
        }
    }
}

// A local file asked with the other network hint is refused only by a context of the
// asking key; one of another key is passed over and the request makes its own.
TEST(SecurityContextTableKeys, AContextOfAnotherKeyDoesNotRefuseTheLocalHint) {
    SecurityContextTable table;
    ASSERT_NE(table.getContext("file:///m/a.swf", 9, false, 1, kFirstLoader), nullptr);
    EXPECT_EQ(table.getContext("file:///m/a.swf", 9, false, 2, kFirstLoader), nullptr);
    SecurityContext* other = table.getContext("file:///m/a.swf", 9, false, 2, kSecondLoader);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->sandboxType, SecurityContext::kLocalWithNetwork);
}

// A domain made without a key takes the key of the first legacy-script content in it
// that has one; script 3 content and clones do not lend theirs.
TEST(SecurityContextTableKeys, ADomainsOwnerKeyFallsBackToItsLegacyContent) {
    SecurityContextTable table;
    SecurityContext* script3 = table.getContext("http://a.test/new.swf", 9, true, 1);
    net::SecurityDomain& domain = *script3->exactDomain;
    EXPECT_EQ(table.getOwnerKey(domain), 0u);
    script3->ownerKey = kSecondLoader;
    EXPECT_EQ(table.getOwnerKey(domain), 0u) << "script 3 content";
    SecurityContext* legacy = table.getContext("http://a.test/old.swf", 8, false, 1);
    ASSERT_EQ(legacy->exactDomain, &domain);
    table.cloneContext(*legacy)->ownerKey = kSecondLoader;
    EXPECT_EQ(table.getOwnerKey(domain), 0u) << "a clone";
    legacy->ownerKey = kFirstLoader;
    EXPECT_EQ(table.getOwnerKey(domain), kFirstLoader);
    // So a keyed request finds that domain for the legacy content's key only.
    EXPECT_EQ(table.getContext("http://a.test/keyed.swf", 8, false, 1, kFirstLoader)->exactDomain, &domain);
    EXPECT_NE(table.getContext("http://a.test/other.swf", 8, false, 1, kSecondLoader)->exactDomain, &domain);
}

TEST(SecurityContextTableKeys, AHiddenCloneSharesItsSourcesDomainsButNoSearchFindsIt) {
    SecurityContextTable table;
    SecurityContext* source = table.getContext("http://www.a.test/m.swf", 6, false, 1);
    source->placeholder = true;
    source->grants.push_back({"http://b.test/", false, false});
    SecurityContext* clone = table.cloneContext(*source);
    EXPECT_TRUE(clone->hidden);
    EXPECT_FALSE(source->hidden);
    EXPECT_EQ(clone->getCloneSource(), source);
    EXPECT_EQ(source->getCloneSource(), source);
    EXPECT_EQ(clone->url, source->url);
    EXPECT_EQ(clone->swfVersion, 6);
    EXPECT_TRUE(clone->placeholder);
    EXPECT_EQ(clone->exactDomain, source->exactDomain);
    EXPECT_EQ(clone->inexactDomain, source->inexactDomain);
    EXPECT_TRUE(clone->grants.empty()) << "grants stay with the content that made them";
    EXPECT_TRUE(net::canAccess(clone, source));

    // Lookups pass the clone over: the real load claims the source, not the clone, and a
    // key only the clone has finds nothing and makes a context.
    EXPECT_EQ(table.getContext("http://www.a.test/m.swf", 9, false, 1), source);
    EXPECT_FALSE(source->placeholder);
    EXPECT_TRUE(clone->placeholder);
    clone->ownerKey = kSecondLoader;
    SecurityContext* keyed = table.getContext("http://www.a.test/m.swf", 9, false, 1, kSecondLoader);
    EXPECT_NE(keyed, clone);
    EXPECT_NE(keyed, source);
}

TEST(SecurityContextTableKeys, AHiddenCloneIsNotFoundByASandboxLookup) {
    SecurityContextTable table;
    SecurityContext* source =
        table.getContextInSandbox("http://a.test/w.swf", 9, true, SecurityContext::kRemote);
    SecurityContext* clone = table.cloneContext(*source);
    source->sandboxType = SecurityContext::kLocalTrusted;  // the clone alone is of the remote sandbox now
    SecurityContext* found =
        table.getContextInSandbox("http://a.test/w.swf", 9, true, SecurityContext::kRemote);
    EXPECT_NE(found, clone);
    EXPECT_NE(found, source);
}

// Media made by the table needs a policy check; the content of a URL that has a context
// serves as its media unmarked.
TEST(SecurityContextTableKeys, AMediaContextWaitsForAPolicyFile) {
    struct Case {
        const char* url;
        bool knownContent;
        bool needsPolicyCheck;
    };
    for (const Case& c : {Case{"http://b.test/i.png", false, true},
                          {"file:///i.png", false, true},
                          {"http://b.test/m.swf", true, false}}) {
        SecurityContextTable table;
        if (c.knownContent) table.getContext(c.url, 9, true, 1);
        SecurityContext* media = table.getMediaContext(c.url, 0);
        ASSERT_NE(media, nullptr) << c.url;
        EXPECT_EQ(media->needsPolicyCheck, c.needsPolicyCheck) << c.url;
        EXPECT_EQ(table.getMediaContext(c.url, 0), media) << "found again";
    }
}

// Scripts may reach media of another domain, whose data stays closed until a policy file
// opens it.
TEST(SecurityContextTableKeys, MediaOfAnotherDomainIsReachableButItsDataIsNot) {
    SecurityContextTable table;
    SecurityContext* accessor = table.getContext("http://a.test/m.swf", 9, true, 1);
    SecurityContext* movie = table.getContext("http://b.test/m.swf", 9, true, 1);
    SecurityContext* image = table.getMediaContext("http://b.test/i.png", 9);
    EXPECT_FALSE(net::canAccess(accessor, movie));
    EXPECT_TRUE(net::canAccess(accessor, image));
    EXPECT_EQ(net::checkContentAccess(accessor, movie, nullptr), net::kAccessCannotAccess);
    EXPECT_EQ(net::checkContentAccess(accessor, image, nullptr), net::kAccessPolicyFileRequired);
    SecurityContext* withNetwork = table.getContext("file:///m/n.swf", 9, true, 2);
    EXPECT_EQ(net::checkContentAccess(withNetwork, table.getMediaContext("file:///m/i.png", 9), nullptr),
              net::kAccessLocalResource);
}

}  // namespace
