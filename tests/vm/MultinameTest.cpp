// Multinames: the namespace accessors, matching a pattern against a QName, the printed
// forms, and copies held inside a collected object.

#include "vm/core/Multiname.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/GCObject.h"
#include "base/memory/GCRoot.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/StringBuffer.h"

namespace Quenvar {

// Fixture with interned names and namespaces that the tests combine into multinames. u and
// internal share the URI "u" and differ only in kind, which lets tests separate the two
// properties.
class MultinameTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The fixture lives outside the scanned stack; a root keeps its names alive.
        m_root = std::make_unique<Zunder::GCRoot>(gc, &x, sizeof(void*) * 6);
        // The fields are filled only after the root exists, so a collection during a later
        // allocation already sees the earlier ones.
        x = name("x");
        y = name("y");
        pub = core->publicNamespace;
        ab = ns("a.b");
        u = ns("u");
        internal = core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1("u"), Namespace::kPackageInternal));
    }

    // The root was registered with the collector, so it goes before the base class takes its part
    // down.
    void TearDown() override {
        m_root.reset();
        CoreTest::TearDown();
    }

    String* name(const char* text) { return core->internStringLatin1(text); }
    // Interning makes equal public URIs yield the same Namespace pointer, so tests can compare
    // namespaces by address.
    Namespace* ns(const char* uri) {
        return core->internNamespace(
            core->newNamespaceForURI(core->internStringLatin1(uri), Namespace::kPublic));
    }
    NamespaceSet* set(std::initializer_list<Namespace*> members) {
        NamespaceSet* result = NamespaceSet::create(gc, uint32_t(members.size()));
        uint32_t i = 0;
        for (Namespace* member : members) result->setNsAt(i++, member);
        return result;
    }
    std::string printed(const Multiname& multiname, int mode = Multiname::kPrintFull) {
        StringBuffer buffer(core);
        multiname.print(buffer, mode);
        return std::string(buffer.c_str(), buffer.length());
    }

    // The root in SetUp covers six pointers starting at x. These fields must stay consecutive, and
    // a new one needs the count there raised, or it will not be scanned.
    String* x = nullptr;
    String* y = nullptr;
    Namespace* pub = nullptr;
    Namespace* ab = nullptr;
    Namespace* u = nullptr;
    Namespace* internal = nullptr;

private:
    std::unique_ptr<Zunder::GCRoot> m_root;
};

TEST_F(MultinameTest, NamespacesOfASetOrOfASingleNamespace) {
    NamespaceSet* two = set({pub, ab});
    Multiname bySet(two, x);
    EXPECT_EQ(bySet.namespaceCount(), 2u);
    EXPECT_EQ(bySet.getNamespace(1), ab);
    // An index one past the last member gives null instead of reading beyond the set.
    EXPECT_EQ(bySet.getNamespace(2), nullptr);
    EXPECT_EQ(bySet.getNamespaceSet(), two);
    EXPECT_TRUE(bySet.containsAnyPublicNamespace());

    // The cast selects the constructor that takes a set; a bare null would fit the namespace
    // overload as well. A null set counts as an empty one, which is different from the any
    // namespace.
    Multiname nullSet(static_cast<NamespaceSet*>(nullptr), x);
    EXPECT_EQ(nullSet.namespaceCount(), 0u);
    EXPECT_EQ(nullSet.getNamespace(0), nullptr);
    EXPECT_FALSE(nullSet.containsAnyPublicNamespace());
    EXPECT_FALSE(nullSet.isAnyNamespace());

    Multiname qname(ab, x);
    EXPECT_EQ(qname.getNamespace(), ab);
    EXPECT_EQ(qname.getNamespaceSet(), nullptr);
    EXPECT_FALSE(qname.containsAnyPublicNamespace());
    // The two setters replace each other's value and also switch the kind of the multiname, so the
    // set is no longer reported after setNamespace.
    qname.setNamespaceSet(two);
    EXPECT_TRUE(qname.isNamespaceSet());
    qname.setNamespace(pub);
    EXPECT_FALSE(qname.isNamespaceSet());
    EXPECT_TRUE(qname.containsAnyPublicNamespace());

    Multiname typeName(pub, name("Vector"));
    typeName.setTypeParameter(7);
    EXPECT_TRUE(typeName.isParameterizedType());
    EXPECT_EQ(typeName.getTypeParameter(), 7u);
}

TEST_F(MultinameTest, MatchingAPatternAgainstAQName) {
    // Same URI as ab but a different version, hence a different object. A match against it shows
    // that namespaces are not compared by pointer; the assertion below guards that premise.
    Namespace* abOld =
        core->internNamespace(core->newNamespaceWithVersion(core->internStringLatin1("a.b"), 0, 5));
    ASSERT_NE(abOld, ab);
    Multiname anyName;  // no name, no namespace, not a QName
    Multiname anyNamespace;
    anyNamespace.setName(x);
    Multiname nameInSet(set({pub, ab}), x);
    Multiname nameInOtherSet(set({pub, u}), x);
    Multiname attributeInSet(set({ab}), x, true);
    // The name equals that of the QName it is tried against, yet nothing may match while the
    // namespace is still to be supplied at run time.
    Multiname runtimeNamespace;
    runtimeNamespace.setName(x);
    runtimeNamespace.setRuntimeNamespace(true);
    // A null name means "any name" only in a multiname that is not a QName. This one was built
    // from a single namespace, so its null name is no wildcard.
    Multiname namelessQName(ab, nullptr);
    Multiname internalX(internal, x);

    const Multiname abX(ab, x);
    const Multiname abOldX(abOld, x);
    const Multiname abY(ab, y);
    const Multiname abAttributeX(ab, x, true);
    const Multiname uX(u, x);
    // A null other stands for "no QName": only the pattern with neither name nor namespace accepts
    // it, while one that requires a name does not.
    struct Case {
        const char* what;
        const Multiname* pattern;
        const Multiname* other;
        bool matches;
    };
    const Case cases[] = {
        {"any name matches every QName", &anyName, &abY, true},
        {"any name matches no QName at all", &anyName, nullptr, true},
        {"but attribute bits must agree", &anyName, &abAttributeX, false},
        {"a named pattern needs another name", &anyNamespace, nullptr, false},
        {"any namespace, same name", &anyNamespace, &uX, true},
        {"any namespace, other name", &anyNamespace, &abY, false},
        {"set member with the same URI", &nameInSet, &abX, true},
        {"URI and kind decide, not the version", &nameInSet, &abOldX, true},
        {"no member with that URI", &nameInSet, &uX, false},
        {"other set", &nameInOtherSet, &uX, true},
        {"other name", &nameInSet, &abY, false},
        {"attribute pattern, element name", &attributeInSet, &abX, false},
        {"attribute pattern, attribute name", &attributeInSet, &abAttributeX, true},
        {"runtime namespace not filled in", &runtimeNamespace, &abX, false},
        {"a nameless QName is not the any name", &namelessQName, &abY, false},
        {"same URI, other kind", &internalX, &uX, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pattern->matches(c.other), c.matches) << c.what;
}

TEST_F(MultinameTest, PrintedForms) {
    Multiname setName(set({pub, ab}), name("f"));
    Multiname attributeQName(u, name("g"), true);
    Multiname publicAttribute(pub, name("g"), true);
    Multiname anyNamespace;
    anyNamespace.setName(x);
    Multiname anyAttribute;
    anyAttribute.setAttribute(true);
    Multiname runtimeNamespace;
    runtimeNamespace.setName(x);
    runtimeNamespace.setRuntimeNamespace(true);
    Multiname runtimeBoth;
    runtimeBoth.setRuntimeNamespace(true);
    runtimeBoth.setRuntimeName(true);
    // Braces follow the QName flag and not the way the namespace is stored: a set of one member
    // marked as a QName prints without them, and a single namespace with the flag cleared prints
    // with them, even when it is public.
    Multiname singleMemberQName(set({ab}), x);
    singleMemberQName.setQName(true);
    Multiname unqualified(ab, x);
    unqualified.setQName(false);
    Multiname unqualifiedPublic(pub, x);
    unqualifiedPublic.setQName(false);
    Multiname attributeSet(set({ab, u}), x, true);

    struct Case {
        const Multiname* multiname;
        int mode;
        const char* text;
    };
    // The place of the attribute sign depends on the form: a QName prints "u::@g", a set prints
    // "@{a.b,u}::x". A QName keeps its namespace even in name-only mode, and a mode outside the
    // three named ones prints nothing.
    const Case cases[] = {
        {&setName, Multiname::kPrintFull, "{public,a.b}::f"},
        {&setName, Multiname::kPrintNameOnly, "f"},
        {&setName, Multiname::kPrintNamespacesOnly, "{public,a.b}"},
        {&setName, 3, ""},
        {&attributeQName, Multiname::kPrintFull, "u::@g"},
        {&attributeQName, Multiname::kPrintNameOnly, "u::@g"},
        {&publicAttribute, Multiname::kPrintFull, "@g"},
        {&anyNamespace, Multiname::kPrintFull, "*::x"},
        {&anyAttribute, Multiname::kPrintFull, "@*::*"},
        {&runtimeNamespace, Multiname::kPrintFull, "[]::x"},
        {&runtimeBoth, Multiname::kPrintFull, "[]::[]"},
        {&singleMemberQName, Multiname::kPrintFull, "a.b::x"},
        {&unqualified, Multiname::kPrintFull, "{a.b}::x"},
        {&unqualifiedPublic, Multiname::kPrintFull, "{public}::x"},
        {&attributeSet, Multiname::kPrintFull, "@{a.b,u}::x"},
        {&attributeSet, Multiname::kPrintNamespacesOnly, "{a.b,u}"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(*c.multiname, c.mode), c.text) << c.text;
}

TEST_F(MultinameTest, QualifiedNamesHidePublicAndOptionallyNonPublicKinds) {
    struct Case {
        Namespace* ns;
        bool attribute;
        bool onlyPublicKind;
        const char* text;
    };
    // A public namespace drops the attribute sign together with the qualifier. Otherwise the sign
    // leads the whole text, "@a.b::x", unlike the "u::@g" that print produces. The last flag hides
    // the namespace of the internal kind but leaves a.b, which is of the public kind.
    for (auto [space, attribute, onlyPublicKind, text] :
         {Case{pub, false, false, "x"}, Case{pub, true, false, "x"}, Case{ab, false, false, "a.b::x"},
          Case{ab, true, false, "@a.b::x"}, Case{ab, true, true, "@a.b::x"},
          Case{internal, false, false, "u::x"}, Case{internal, false, true, "x"}}) {
        StringBuffer buffer(core);
        Multiname::printQualified(buffer, space, x, attribute, onlyPublicKind);
        EXPECT_EQ(std::string(buffer.c_str(), buffer.length()), text);
    }
}

// A collected object holding one multiname, as a table of resolved names does.
class MultinameHolder : public Zunder::GCTraceableObject {
public:
    // Clearing gives back the counts held on the name and the namespace when the collector
    // finalizes the holder.
    ~MultinameHolder() override { name.clear(); }
    // The holder is allocated as exactly traced, so its pointers have to be reported here; the
    // multiname reports its own.
    bool gcTrace(Zunder::GC* gc, size_t) override {
        name.gcTrace(gc);
        return false;
    }
    Multiname name;
};

TEST_F(MultinameTest, AHeapCopyCountsItsNameAndSingleNamespace) {
    String* local = core->internStringLatin1("counted.name");
    Namespace* space = ns("counted.uri");
    NamespaceSet* members = set({space});
    // Baselines are taken after the set has been created, so whatever that did to the counts is
    // already included.
    const uint32_t nameCount = local->refCount();
    const uint32_t nsCount = space->refCount();
    auto* holder = new (gc, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize |
                                Zunder::kGCExactlyTraced) MultinameHolder();

    // The temporary goes away at the end of the statement, so the increase of exactly one belongs
    // to the copy in the holder.
    holder->name.setMultiname(Multiname(space, local, true));
    EXPECT_EQ(local->refCount(), nameCount + 1);
    EXPECT_EQ(space->refCount(), nsCount + 1);
    EXPECT_TRUE(holder->name.isAttribute());

    // Switching to a set releases the namespace; the set itself is not counted.
    Multiname bySet(members, local);
    bySet.setTypeParameter(3);
    // The copy replaces the flags as a whole: the type parameter arrives with its value 3, and the
    // attribute bit of the previous name is gone.
    holder->name.setMultiname(bySet, holder);
    EXPECT_EQ(space->refCount(), nsCount);
    EXPECT_EQ(holder->name.getNamespaceSet(), members);
    EXPECT_EQ(holder->name.getTypeParameter(), 3u);
    EXPECT_FALSE(holder->name.isAttribute());

    // And back: the set field is emptied without a release.
    holder->name.setMultiname(Multiname(space, local));
    EXPECT_EQ(space->refCount(), nsCount + 1);
    // After three assignments of the same name the count is still only one above the baseline, so
    // each new copy balanced the release of the old one.
    EXPECT_EQ(local->refCount(), nameCount + 1);

    // Clearing returns both counts to their baselines. With no name, namespace or flags left, the
    // multiname is again the any name in any namespace.
    holder->name.clear();
    EXPECT_EQ(local->refCount(), nameCount);
    EXPECT_EQ(space->refCount(), nsCount);
    EXPECT_EQ(holder->name.getName(), nullptr);
    EXPECT_EQ(holder->name.getFlags(), 0u);
    EXPECT_TRUE(holder->name.isAnyNamespace());
}

TEST_F(MultinameTest, AHeapCopyKeepsItsNameAlive) {
    auto* holder = new (gc, Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize |
                                Zunder::kGCExactlyTraced) MultinameHolder();
    // The vector's buffer is registered as a root, so the holder stays reachable without depending
    // on a local variable.
    std::vector<void*> words(1, holder);
    Zunder::GCRoot root(gc, words.data(), words.size() * sizeof(void*));
    {
        // The string is newly made rather than interned, and its only named pointer ends with this
        // block. From then on the holder's multiname is what has to keep it alive.
        String* text = core->newStringLatin1("held only by the holder");
        holder->name.setMultiname(Multiname(core->publicNamespace, text));
    }
    for (int i = 0; i < 3; ++i) gc->collect(false, true);
    EXPECT_EQ(textOf(holder->name.getName()), u"held only by the holder");
}

TEST_F(MultinameTest, ACopyOutsideTheHeapSetWhileMarkingLeavesTheMemoryAroundItAlone) {
    // A record in system memory whose page looks like anything but a block header.
    constexpr size_t kPage = 4096;
    void* memory = std::aligned_alloc(kPage, kPage);
    std::memset(memory, 0xA5, kPage);
    // Placed 512 bytes into the page, so there are pattern bytes in front of it in which a stray
    // write would show.
    auto* record = new (static_cast<char*>(memory) + 512) Multiname;
    Zunder::GCRoot root(gc, record, sizeof *record);
    // Finishing a full collection first lets the following step begin a new incremental cycle; the
    // assertion makes sure that marking is really under way when the name is set.
    gc->collect(false, true);
    gc->setGreedy(false);
    gc->collectionWork();
    ASSERT_TRUE(gc->isMarking());
    // The record is not a collector block, so the write must not treat the start of its page as a
    // block header. The new string still has to survive the running cycle, found through the root
    // over the record.
    record->setMultiname(Multiname(ab, core->newStringLatin1("set while marking")));
    EXPECT_EQ(record->getNamespace(), ab);
    gc->collect(false, true);
    EXPECT_EQ(textOf(record->getName()), u"set while marking");
    const auto* bytes = static_cast<const unsigned char*>(memory);
    EXPECT_EQ(std::count(bytes, bytes + 512, 0xA5), 512);
    // No destructor is run on the record, so clear() gives back its counts. The root is then
    // destroyed before the memory is freed, as the collector would otherwise scan a released page.
    record->clear();
    root.destroy();
    std::free(memory);
}

}  // namespace Quenvar
