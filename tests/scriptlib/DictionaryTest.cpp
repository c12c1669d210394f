// Dictionary as script code reaches it: object keys by identity, keys of other kinds
// through the ordinary property path, weak keys, and the script half's toJSON.

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/core/HeapAtomHashtable.h"

namespace Quenvar {
namespace {

class DictionaryTest : public BuiltinWorldTest {
protected:
    Atom dictionaryClass() { return definition("Dictionary", "vantor.utils"); }
    Atom newDictionary(bool weakKeys = false) {
        return construct(dictionaryClass(), {weakKeys ? kTrueAtom : kFalseAtom});
    }
    Atom newObject() { return construct(definition("Object")); }
    static DictionaryObject* dictionary(Atom value) {
        // The cast is unchecked, so the value has to be a Dictionary.
        return static_cast<DictionaryObject*>(atomObject(value));
    }

    // Entries whose key enumerates as a live object.
    static int liveObjectKeys(Atom value) {
        ScriptObject* target = atomObject(value);
        int count = 0;
        // Index 0 starts the enumeration and a result of 0 ends it. A key that no longer
        // enumerates as an object adds nothing to the count.
        for (int index = target->nextNameIndex(0); index > 0; index = target->nextNameIndex(index))
            count += isObjectAtom(target->nextName(index));
        return count;
    }
};

TEST_F(DictionaryTest, DistinctObjectsAreDistinctKeysAndAStringKeyIsNotAnObjectKey) {
    const Atom table = newDictionary();
    const Atom first = newObject(), second = newObject();
    ScriptObject* object = atomObject(table);
    // Both keys convert to the same text, "[object Object]". If objects were keyed by text, the
    // second store and the string store below would overwrite the first.
    object->setAtomProperty(first, text("one"));
    object->setAtomProperty(second, text("two"));
    set(table, "[object Object]", text("text"));
    EXPECT_EQ(textOf(object->getAtomProperty(first)), "one");
    EXPECT_EQ(textOf(object->getAtomProperty(second)), "two");
    EXPECT_EQ(textOf(get(table, "[object Object]")), "text");
    EXPECT_TRUE(object->hasAtomProperty(first));
    // A new object is a third identity, so it finds nothing even though it looks just like the
    // other two.
    EXPECT_EQ(object->getAtomProperty(newObject()), kUndefinedAtom);

    EXPECT_TRUE(object->deleteAtomProperty(first));
    EXPECT_FALSE(object->hasAtomProperty(first));
    EXPECT_TRUE(object->deleteAtomProperty(first)) << "an absent key deletes as true";
    EXPECT_TRUE(object->hasAtomProperty(second));
}

TEST_F(DictionaryTest, EnumerationGivesObjectKeysAsThemselves) {
    const Atom table = newDictionary();
    const Atom key = newObject();
    atomObject(table)->setAtomProperty(key, text("value"));
    ScriptObject* object = atomObject(table);
    const int index = object->nextNameIndex(0);
    ASSERT_GT(index, 0);
    // The key comes back as the very same atom, not as its text. With a single entry, the next
    // index is then 0.
    EXPECT_EQ(object->nextName(index), key);
    EXPECT_EQ(textOf(object->nextValue(index)), "value");
    EXPECT_EQ(object->nextNameIndex(index), 0);
}

TEST_F(DictionaryTest, TheWeakKeysArgumentChoosesTheTable) {
    EXPECT_FALSE(dictionary(newDictionary(false))->heapTable()->weakKeys());
    EXPECT_TRUE(dictionary(newDictionary(true))->heapTable()->weakKeys());
    EXPECT_FALSE(dictionary(construct(dictionaryClass()))->heapTable()->weakKeys()) << "the default";
}

// Keys made in a frame of their own, so that nothing on the test's stack holds them.
[[gnu::noinline]] void addUnreachableKeys(BuiltinWorldTest& world, Atom table, Atom objectClass, int count) {
    for (int i = 0; i < count; ++i) {
        // The one element is the receiver slot, here the class, and the argument count passed with
        // it is 0.
        Atom arguments[1] = {objectClass};
        const Atom key = atomObject(objectClass)->construct(0, arguments);
        // After this store the table is the one intended holder of the key. The key's atom stays
        // in this frame, which is gone before the collection starts.
        atomObject(table)->setAtomProperty(key, kTrueAtom);
    }
    (void)world;
}

TEST_F(DictionaryTest, WeakKeysDropTheirEntriesOnceTheKeysAreCollected) {
    constexpr int kKeys = 64;
    const Atom weak = newDictionary(true);
    const Atom strong = newDictionary(false);
    addUnreachableKeys(*this, weak, definition("Object"), kKeys);
    // The strong table is the control. It is filled in the same way and must keep all 64 keys,
    // which shows that losses in the other table come from its weak keys.
    addUnreachableKeys(*this, strong, definition("Object"), kKeys);
    for (int i = 0; i < 3; ++i) gc->collect();
    EXPECT_EQ(liveObjectKeys(strong), kKeys);
    // The stack scan is conservative: a stray word may still hold a key or two.
    EXPECT_LT(liveObjectKeys(weak), kKeys / 2);
}

TEST_F(DictionaryTest, ThePrototypeOffersAToJSONThatNamesTheClassAndEnumeratesNothing) {
    const Atom prototype = prototypeOf(dictionaryClass())->toAtom();
    const Atom toJSON = get(prototype, "toJSON");
    // The result is the class name, whatever key is passed.
    EXPECT_EQ(textOf(callFunction(toJSON, prototype, {text("x")})), "Dictionary");
    EXPECT_TRUE(forInNames(prototype).empty());
    // The instance is checked as well, since for-in would also reach an enumerable toJSON through
    // the prototype.
    EXPECT_TRUE(forInNames(newDictionary()).empty());
}

}  // namespace
}  // namespace Quenvar
