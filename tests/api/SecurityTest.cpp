// Security for the calling code: the sandbox names, grants and what they change in the
// access decisions between two contents, the argument and sandbox errors, policy-file
// errors, the exact-settings flag and the legacy-loading switch; and ApplicationDomain's
// definitions, their sandbox check and the domain memory.

#include <string>
#include <vector>

#include "api/system/ApplicationDomainClass.h"
#include "api/system/ApplicationDomainObject.h"
#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "net/url/UrlResolution.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Namespace.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"

namespace Quenvar {
namespace {

using coreplayer::SecurityContext;
namespace PlayerErrorId = coreplayer::PlayerErrorId;

// Script calls run here under a chosen SecurityContext: a helper pushes a method frame for that
// context, and the natives called inside take it as their caller. The tests then compare what the
// script reads back, the id of the error raised, or the state left on the context, the player or
// the domain environment. ApplicationDomainTest reuses these helpers and adds domain views that
// share the running environment but belong to a chosen content. Anything that asks for the caller
// has to run inside such a frame, or it fails with NoActiveSecurityContext.
class SecurityTest : public PlayerStageWorld<> {
protected:
    Atom security() { return definition("Security", "vantor.system"); }
    // The defaults give remote content of version 30, so a test names a sandbox or version only
    // when it matters. The context is obtained through the player's own securityContexts, so
    // callers hold a plain pointer and do not free it.
    SecurityContext* contextOf(const std::string& url, int32_t sandbox = SecurityContext::kRemote,
                               int32_t version = 30) {
        return player->securityContexts.getContextInSandbox(url, version, true, sandbox);
    }
    // Runs `body` as code of `context`.
    template <class Body>
    auto as(SecurityContext* context, Body body) {
        // The frame lasts until body has returned, so everything body calls sees context as its
        // caller. Its version comes from the context too, which keeps version-dependent behaviour
        // in step with the content.
        MethodFrameScope frame(core, movieCodeContext(*this, *player, context->swfVersion, context));
        return body();
    }
    // The error is captured inside the frame, so what comes back is a plain Raised value that can
    // be examined after the frame is gone.
    Raised raisedAs(SecurityContext* context, const char* method, std::vector<Atom> arguments) {
        return as(context, [&] { return raised([&] { call(security(), method, arguments); }); });
    }
    // Meant for calls that should succeed: unlike raisedAs, it captures no error, and the result
    // is dropped.
    void callAs(SecurityContext* context, const char* method, std::vector<Atom> arguments) {
        as(context, [&] { return call(security(), method, arguments); });
    }
};

TEST_F(SecurityTest, TheSandboxTypeNamesTheCallersSandbox) {
    struct Case {
        int32_t sandbox;
        const char* name;
    };
    for (const Case& c : {Case{SecurityContext::kRemote, "remote"},
                          {SecurityContext::kLocalWithFile, "localWithFile"},
                          {SecurityContext::kLocalWithNetwork, "localWithNetwork"},
                          {SecurityContext::kLocalTrusted, "localTrusted"},
                          {SecurityContext::kApplication, "application"}}) {
        // The URL's scheme follows the sandbox: http for remote, app for application. The three
        // local sandboxes share one file URL, so there the sandbox argument alone makes the
        // difference in the name.
        SecurityContext* context =
            contextOf(c.sandbox == SecurityContext::kRemote        ? "http://a.example/m.swf"
                      : c.sandbox == SecurityContext::kApplication ? "app:/main.swf"
                                                                   : "file:///sandbox/m.swf",
                      c.sandbox);
        EXPECT_EQ(as(context, [&] { return textOf(get(security(), "sandboxType")); }), c.name) << c.sandbox;
    }
    // The constants are read without a frame of the test's own, which works because they do not
    // depend on the caller. The sandboxType read below, made in the same way, fails.
    for (const auto& [constant, value] : {std::pair{"REMOTE", "remote"},
                                          {"LOCAL_WITH_FILE", "localWithFile"},
                                          {"LOCAL_WITH_NETWORK", "localWithNetwork"},
                                          {"LOCAL_TRUSTED", "localTrusted"},
                                          {"APPLICATION", "application"}})
        EXPECT_EQ(textOf(get(security(), constant)), value) << constant;
    const Raised outside = raised([&] { get(security(), "sandboxType"); });
    EXPECT_EQ(outside.errorId, PlayerErrorId::NoActiveSecurityContext);
    // The player's own code has no security context: the same error, for every member
    // that asks for the caller's.
    MethodFrameScope frame(core, movieCodeContext(*this, *player, 10, nullptr));
    for (const char* member : {"sandboxType", "exactSettings"})
        EXPECT_EQ(raised([&] { get(security(), member); }).errorId, PlayerErrorId::NoActiveSecurityContext)
            << member;
    EXPECT_EQ(raised([&] { call(security(), "allowDomain", {text("a.example")}); }).errorId,
              PlayerErrorId::NoActiveSecurityContext);
}

// What one grant of the target's content opens to the accessor.
TEST_F(SecurityTest, GrantsOpenTheTargetToTheDomainsTheyName) {
    enum class Call { None, AllowDomain, AllowInsecureDomain };
    struct Case {
        const char* name;
        const char* target;
        Call call;
        const char* domain;
        const char* accessor;
        bool allowed;
    };
    // The last two cases differ only in the call. An http accessor named by allowDomain stays shut
    // out of an https target, while the same host named by allowInsecureDomain gets in.
    const Case cases[] = {
        {"no grant", "http://target.example/m.swf", Call::None, "", "http://other.example/m.swf", false},
        {"host grant", "http://target.example/m.swf", Call::AllowDomain, "other.example",
         "http://other.example/m.swf", true},
        {"another host", "http://target.example/m.swf", Call::AllowDomain, "third.example",
         "http://other.example/m.swf", false},
        {"wildcard", "http://target.example/m.swf", Call::AllowDomain, "*", "http://other.example/m.swf",
         true},
        {"https target, secure grant", "https://target.example/m.swf", Call::AllowDomain, "other.example",
         "http://other.example/m.swf", false},
        {"https target, insecure grant", "https://target.example/m.swf", Call::AllowInsecureDomain,
         "other.example", "http://other.example/m.swf", true},
    };
    for (const Case& c : cases) {
        SecurityContext* target = contextOf(c.target);
        SecurityContext* accessor = contextOf(c.accessor);
        // Every case uses one of two target URLs, so a grant left by an earlier case could open
        // the target in a later one. Clearing first leaves just the grant under test.
        target->grants.clear();
        // The call runs as the target because a grant is recorded on the calling content. Running
        // it as the accessor would open the accessor instead.
        if (c.call != Call::None)
            callAs(target, c.call == Call::AllowDomain ? "allowDomain" : "allowInsecureDomain",
                   {text(c.domain)});
        // The order of arguments matters: the one who wants access comes first, the content being
        // reached second.
        EXPECT_EQ(net::canAccess(accessor, target), c.allowed) << c.name;
    }
}

TEST_F(SecurityTest, EveryArgumentGrantsItsTextNullIncluded) {
    SecurityContext* target = contextOf("http://target.example/m.swf");
    callAs(target, "allowDomain", {kNullObjectAtom, text("b.example")});
    std::vector<std::string> urls;
    for (const net::SecurityGrant& grant : target->grants) urls.push_back(grant.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://null/", "http://b.example/"}));
}

TEST_F(SecurityTest, GrantsRefuseApplicationContentMissingArgumentsAndNulCharacters) {
    SecurityContext* remote = contextOf("http://target.example/m.swf");
    SecurityContext* application = contextOf("app:/main.swf", SecurityContext::kApplication);
    struct Case {
        SecurityContext* context;
        const char* method;
        std::vector<Atom> arguments;
        int32_t errorId;
    };
    // The application row with no arguments expects the sandbox error, not TooFewArguments, so the
    // sandbox is checked before the count. In the NUL row the length 3 is passed explicitly: as a
    // plain C string the text would end after "b" and the character under test would be lost.
    const Case cases[] = {
        {application, "allowDomain", {text("*")}, PlayerErrorId::ApplicationSandboxFeature},
        {application, "allowInsecureDomain", {text("*")}, PlayerErrorId::ApplicationSandboxFeature},
        {application, "allowDomain", {}, PlayerErrorId::ApplicationSandboxFeature},
        {remote, "allowDomain", {}, PlayerErrorId::TooFewArguments},
        {remote, "allowInsecureDomain", {}, PlayerErrorId::TooFewArguments},
        {remote,
         "allowDomain",
         {text("a.example"), core->newStringUTF8(reinterpret_cast<const uint8_t*>("b\0c"), 3)->toAtom()},
         PlayerErrorId::AllowDomainArgumentNotString},
        {remote, "loadPolicyFile", {kNullObjectAtom}, PlayerErrorId::NullParameter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raisedAs(c.context, c.method, c.arguments).errorId, c.errorId) << c.method;
    // The NUL row has an acceptable first argument, "a.example". The remote list is empty only if
    // that one was not left behind when the second was refused.
    EXPECT_TRUE(application->grants.empty());
    EXPECT_TRUE(remote->grants.empty()) << "a refused argument grants none of the others";
}

TEST_F(SecurityTest, SettingsSwitchesAndThePageDomain) {
    SecurityContext* content = contextOf("http://target.example/m.swf");
    as(content, [&] {
        EXPECT_TRUE(isNullAtom(get(security(), "pageDomain"))) << "no page hosts the player";
        // Only the undefined result is checked; the call takes no argument here and has to return
        // without raising.
        EXPECT_EQ(call(security(), "showSettings", {}), kUndefinedAtom);
        return 0;
    });
}

// The flag starts exact from version 8 on, and for version 7 content (its exact domain
// starts exact), inexact before; the script sees and sets it where the version keeps it,
// until filing a URL for the content used it: then setting it raises 2054 and changes
// nothing.
TEST_F(SecurityTest, ExactSettingsAreSetUntilUsed) {
    struct Case {
        const char* url;
        int32_t version;
        bool initial;
    };
    // The versions 9, 7 and 6 are chosen to reach the three places where the flag can be kept: the
    // content itself, its exact domain and its inexact domain.
    for (const Case& c : {Case{"http://nine.example/m.swf", 9, true},
                          {"http://seven.example/m.swf", 7, true},
                          {"http://www.six.example/m.swf", 6, false}}) {
        SecurityContext* content = player->securityContexts.getContext(c.url, c.version, c.version >= 9, 1);
        ASSERT_NE(content, nullptr);
        as(content, [&] {
            // The flag is read first and then set to the opposite of its initial value, so the
            // second reading cannot pass merely because the setter did nothing.
            EXPECT_EQ(get(security(), "exactSettings"), c.initial ? kTrueAtom : kFalseAtom) << c.url;
            set(security(), "exactSettings", c.initial ? kFalseAtom : kTrueAtom);
            EXPECT_EQ(get(security(), "exactSettings"), c.initial ? kFalseAtom : kTrueAtom) << c.url;
            return 0;
        });
        // This reads the field directly, past the script getter. Version 9 looks at the content, 7
        // at the exact domain and 6 at the inexact domain.
        const uint8_t stored = c.version >= 8   ? content->exactSettings
                               : c.version == 7 ? content->exactDomain->exactSettings
                                                : content->inexactDomain->exactSettings;
        EXPECT_EQ(stored, c.initial ? 0 : 1) << c.url << ": kept where its version says";
        // The result is not needed. The call is made for its side effect: it uses the content's
        // setting, and from then on the setter refuses.
        net::UrlResolution("http://data.example/d.xml").getSecurityDomain(content, false);
        const Raised locked =
            as(content, [&] { return raised([&] { set(security(), "exactSettings", kTrueAtom); }); });
        // For version 9 the flag now holds false and the refused call asks for true, so
        // "unchanged" means still false. For version 6 it already holds true and the call asks for
        // true again, so the setter raises even when the value would stay the same.
        EXPECT_EQ(locked.errorId, PlayerErrorId::ExactSettingsAlreadyUsed) << c.url;
        EXPECT_EQ(content->getExactSettings(), !c.initial) << c.url << ": unchanged";
    }
}

// Only code that reaches the stage owner, itself of the current script kind, may set
// the switch; the configuration's value, when it gives one, decides the reading.
TEST_F(SecurityTest, TheLegacyLoadingSwitchNeedsTheStageOwner) {
    SecurityContext* root = contextOf("http://owner.example/root.swf");
    // The stage owner is taken from the root movie's context. Until this is set, no content counts
    // as the owner, as the last part of the test shows.
    player->rootMovie->securityContext = root;
    ASSERT_EQ(player->getRootSecurityContext(), root);
    root->script3 = true;
    SecurityContext* stranger = contextOf("http://stranger.example/m.swf");
    // Reading the switch is open to the stranger; it is the setting that is refused, and the
    // player's flag stays false after the attempt.
    EXPECT_EQ(as(stranger, [&] { return get(security(), "disableAVM1Loading"); }), kFalseAtom);
    const Raised refused =
        as(stranger, [&] { return raised([&] { set(security(), "disableAVM1Loading", kTrueAtom); }); });
    EXPECT_EQ(refused.errorId, PlayerErrorId::DisableAVM1LoadingRefused);
    EXPECT_FALSE(player->disableAVM1Loading);
    as(root, [&] {
        set(security(), "disableAVM1Loading", kTrueAtom);
        EXPECT_EQ(get(security(), "disableAVM1Loading"), kTrueAtom);
        // Each option is tried against the opposite script value: 2 reads as false after the
        // script set true, and 1 reads as true after the script set false. The reading can
        // therefore come only from the option, and the setter still raises nothing while an option
        // is in force.
        player->disableAVM1LoadingOption = 2;
        EXPECT_EQ(get(security(), "disableAVM1Loading"), kFalseAtom) << "the configuration decides";
        player->disableAVM1LoadingOption = 1;
        set(security(), "disableAVM1Loading", kFalseAtom);
        EXPECT_EQ(get(security(), "disableAVM1Loading"), kTrueAtom);
        return 0;
    });
    // Being the owner is not enough. With script3 off, the same root context that set the switch
    // above is now refused.
    root->script3 = false;
    player->disableAVM1LoadingOption = 0;
    const Raised legacyRoot =
        as(root, [&] { return raised([&] { set(security(), "disableAVM1Loading", kTrueAtom); }); });
    EXPECT_EQ(legacyRoot.errorId, PlayerErrorId::DisableAVM1LoadingRefused);
    // Without a root context there is no owner to reach, and the attempt ends in the same error
    // instead of going through.
    player->rootMovie->securityContext = nullptr;
    const Raised noOwner =
        as(stranger, [&] { return raised([&] { set(security(), "disableAVM1Loading", kTrueAtom); }); });
    EXPECT_EQ(noOwner.errorId, PlayerErrorId::DisableAVM1LoadingRefused) << "no root content";
}

// ----- ApplicationDomain's definitions and domain memory

class ApplicationDomainTest : public SecurityTest {
protected:
    Atom domains() { return definition("ApplicationDomain", "vantor.system"); }
    SecurityContext* content = nullptr;
    // The base set-up comes first because contextOf works through the player.
    void SetUp() override {
        SecurityTest::SetUp();
        content = contextOf("http://content.example/m.swf");
    }
    // A view of the running code's environment whose content is `owner`'s.
    Atom domainOf(SecurityContext* owner) {
        // The currentDomain read needs a running caller, so domainOf has to be called inside as().
        // The new view shares the caller's environment and differs in its owner, so a refusal in
        // these tests comes from the owner and not from a missing definition.
        auto* current = static_cast<ApplicationDomainObject*>(atomObject(get(domains(), "currentDomain")));
        auto* made =
            static_cast<ApplicationDomainClass*>(atomObject(domains()))->create(owner, current->domainEnv());
        return made->toAtom();
    }
    Atom byteArrayOf(uint32_t length) {
        const Atom bytes = construct(definition("ByteArray", "vantor.utils"));
        set(bytes, "length", number(length));
        return bytes;
    }
};

TEST_F(ApplicationDomainTest, DefinitionsAreLookedUpInTheDomain) {
    EXPECT_EQ(core->toNumber(get(domains(), "MIN_DOMAIN_MEMORY_LENGTH")), 1024);
    as(content, [&] {
        const Atom current = get(domains(), "currentDomain");
        // Comparing atoms checks identity: the lookup has to give the very class object that the
        // test reaches directly.
        EXPECT_EQ(call(current, "getDefinition", {text("Object")}), definition("Object"));
        EXPECT_EQ(call(current, "getDefinition", {text("vantor.system.Security")}), security());
        const Atom typed = call(current, "getDefinition", {text("Vector.<String>")});
        EXPECT_TRUE(isObjectAtom(typed));
        EXPECT_EQ(textOf(call(typed, "toString")), "[class Vector.<String>]");
        EXPECT_EQ(call(current, "hasDefinition", {text("Object")}), kTrueAtom);
        EXPECT_EQ(call(current, "hasDefinition", {text("no.such.Thing")}), kFalseAtom);
        // Null and unknown names are treated differently by the two methods: hasDefinition answers
        // false for both, while getDefinition raises NullParameter for null and DefinitionNotFound
        // for an unknown name.
        EXPECT_EQ(call(current, "hasDefinition", {kNullObjectAtom}), kFalseAtom);
        EXPECT_EQ(raised([&] { call(current, "getDefinition", {text("no.such.Thing")}); }).errorId,
                  PlayerErrorId::DefinitionNotFound);
        EXPECT_EQ(raised([&] { call(current, "getDefinition", {kNullObjectAtom}); }).errorId,
                  PlayerErrorId::NullParameter);
        EXPECT_TRUE(isNullAtom(get(current, "parentDomain"))) << "the caller's own environment";
        // A domain made by script with no parent finds nothing, not even Object, and getDefinition
        // then returns null instead of raising DefinitionNotFound.
        const Atom made = construct(domains());
        EXPECT_TRUE(isNullAtom(call(made, "getDefinition", {text("Object")}))) << "no content yet";
        EXPECT_EQ(call(made, "hasDefinition", {text("Object")}), kFalseAtom);
        // Three levels are needed to see a parent: parentDomain is null for both made and child,
        // even though child was constructed from made, and the grandchild is the first to return
        // an object.
        const Atom child = construct(domains(), {made});
        const Atom grandchild = construct(domains(), {child});
        const Atom parent = get(grandchild, "parentDomain");
        EXPECT_TRUE(isObjectAtom(parent));
        EXPECT_NE(parent, child) << "a new view on every call";
        EXPECT_NE(get(grandchild, "parentDomain"), parent);
        EXPECT_TRUE(isNullAtom(get(child, "parentDomain"))) << "its base has no base";
        EXPECT_TRUE(isNullAtom(get(made, "parentDomain"))) << "no base";
        return 0;
    });
}

TEST_F(ApplicationDomainTest, AnotherSandboxsDefinitionsAreRefused) {
    SecurityContext* other = contextOf("http://other.example/m.swf");
    as(content, [&] {
        const Atom foreign = domainOf(other);
        const Raised refused = raised([&] { call(foreign, "getDefinition", {text("Object")}); });
        EXPECT_EQ(refused.errorId, PlayerErrorId::SecuritySandboxViolation);
        // Across sandboxes hasDefinition does not raise; it answers false, just as for a name that
        // does not exist, while getDefinition and domainMemory raise.
        EXPECT_EQ(call(foreign, "hasDefinition", {text("Object")}), kFalseAtom);
        EXPECT_EQ(raised([&] { get(foreign, "domainMemory"); }).errorId,
                  PlayerErrorId::SecuritySandboxViolation);
        return 0;
    });
    // The grant is made by the owner of the definitions and names the host of the content that
    // wants them. The lookup that failed above then succeeds.
    callAs(other, "allowDomain", {text("content.example")});
    as(content, [&] {
        EXPECT_EQ(call(domainOf(other), "getDefinition", {text("Object")}), definition("Object"))
            << "granted";
        return 0;
    });
}

TEST_F(ApplicationDomainTest, DomainMemoryNeedsAtLeastTheMinimumLength) {
    as(content, [&] {
        const Atom domain = domainOf(content);
        // The environment is kept at hand so that the size can be checked beneath the script
        // property: what is set on the view must reach the environment it stands for.
        auto* env = static_cast<ApplicationDomainObject*>(atomObject(domain))->domainEnv();
        EXPECT_TRUE(isNullAtom(get(domain, "domainMemory")));
        // 1023 is one byte under MIN_DOMAIN_MEMORY_LENGTH, which is 1024. The refused array must
        // not be stored, so the property still reads null afterwards.
        EXPECT_EQ(raised([&] { set(domain, "domainMemory", byteArrayOf(1023)); }).errorId,
                  int(ErrorId::EndOfFile));
        EXPECT_TRUE(isNullAtom(get(domain, "domainMemory")));
        const Atom memory = byteArrayOf(4096);
        set(domain, "domainMemory", memory);
        EXPECT_EQ(get(domain, "domainMemory"), memory);
        EXPECT_EQ(env->domainMemorySize(), 4096u);
        set(domain, "domainMemory", kNullObjectAtom);
        // The script reads null although the environment still has 1024 bytes behind it, so null
        // here means no ByteArray is set, not that the memory has size zero.
        EXPECT_TRUE(isNullAtom(get(domain, "domainMemory")));
        EXPECT_EQ(env->domainMemorySize(), 1024u) << "the scratch memory again";
        return 0;
    });
}

// A domain's own definitions by qualified name, in the order of its table; refused
// across sandboxes.
TEST_F(ApplicationDomainTest, QualifiedDefinitionNamesListTheDomainsOwnTable) {
    SecurityContext* other = contextOf("http://other.example/m.swf");
    as(content, [&] {
        auto* current = static_cast<ApplicationDomainObject*>(atomObject(get(domains(), "currentDomain")));
        DomainEnv* base = current->domainEnv();
        // The new domain sits on the base but has its own script table, so the two names added
        // below are all that its list may show.
        Domain* domain = Domain::create(core, base->domain());
        NameReferenceTable<MethodInfo>* table = domain->namedScripts();
        // Any script will do as the value: the list reads only the names.
        const NameReferenceTable<MethodInfo>* known = base->domain()->namedScripts();
        // Iteration starts by passing 0 to nextIndex, and a result of 0 means the end. The base
        // therefore needs at least one entry for a script to be borrowed from it.
        EXPECT_NE(known->nextIndex(0), 0u);
        MethodInfo* script = NameReferenceTable<MethodInfo>::toObject(known->valueAt(known->nextIndex(0)));
        table->add(core->internStringLatin1("Thing"),
                   core->newNamespaceForURI(core->internStringLatin1("my.pkg"), Namespace::kPublic), script);
        table->add(core->internStringLatin1("Bare"),
                   core->newNamespaceForURI(core->internStringLatin1(""), Namespace::kPublic), script);
        // The expected list is made by walking the table, not by assuming the order of insertion.
        // A name in a namespace is written "my.pkg::Thing", and one whose namespace URI is empty
        // stands alone as "Bare".
        std::vector<std::string> expected;
        for (uint32_t i = table->nextIndex(0); i != 0; i = table->nextIndex(i))
            expected.push_back(textOf(table->nameAt(i)->toAtom()) == "Thing" ? "my.pkg::Thing" : "Bare");
        EXPECT_EQ(expected.size(), 2u);
        auto* classes = static_cast<ApplicationDomainClass*>(atomObject(domains()));
        const Atom own = classes->create(content, DomainEnv::create(core, domain, base))->toAtom();
        const Atom names = call(own, "getQualifiedDefinitionNames");
        // A length of 2 also shows that the base's own definitions are left out, although the base
        // is known to hold at least one script.
        EXPECT_EQ(core->toNumber(get(names, "length")), 2);
        for (uint32_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(textOf(get(names, std::to_string(i).c_str())), expected[i]);

        // The domain and base are the same as before and only the owner changes. The answer is an
        // error, not an empty list.
        const Atom foreign = classes->create(other, DomainEnv::create(core, domain, base))->toAtom();
        EXPECT_EQ(raised([&] { call(foreign, "getQualifiedDefinitionNames"); }).errorId,
                  PlayerErrorId::SecuritySandboxViolation);
        return 0;
    });
}

}  // namespace
}  // namespace Quenvar
