/*
 * Keeps elements in order in a skip list: the bottom level links every element, and higher levels
 * link fewer and fewer of them as shortcuts. Work by key starts with one descent that records the
 * last smaller node on each level, then walks the bottom level through the run of keys of equal
 * order. Linking and unlinking use that recorded path, so the links must not change in between.
 * The maps store counted entries in the same list, supply their keys through the virtual `keyOf`,
 * and adapt their visitors to the plain element walk.
 */
#include "net/p2p/support/SortedSet.h"

#include <cstdlib>
#include <type_traits>

#include "base/memory/FixedMalloc.h"
#include "net/p2p/support/DataBuffer.h"

namespace net::p2p {

// The array is declared with one link and allocated with more: `make` adds `level` pointers to the
// one inside the struct, so a node of level 2 has three. An index above the node's own level is
// outside its memory.
struct SortedSet::Node {
    void* element;
    int level;
    Node* forward[1];  // level + 1 of them

    static Node* make(void* element, int level) {
        // The links must start out null, because the head's are read before anything has been
        // linked to it.
        auto* node = static_cast<Node*>(Zunder::fixedCalloc(1, sizeof(Node) + sizeof(Node*) * size_t(level)));
        if (!node) return nullptr;
        node->element = element;
        node->level = level;
        return node;
    }
};

bool lessByAddress(const void* left, const void* right) {
    return reinterpret_cast<uintptr_t>(left) < reinterpret_cast<uintptr_t>(right);
}

bool equalByAddress(const void* left, const void* right) {
    return left == right;
}

bool lessByBufferHash(const void* left, const void* right) {
    return static_cast<const DataBuffer*>(left)->hash() < static_cast<const DataBuffer*>(right)->hash();
}

bool equalByBufferBytes(const void* left, const void* right) {
    return static_cast<const DataBuffer*>(left)->equals(static_cast<const DataBuffer*>(right));
}

SortedSet::SortedSet(KeyLess less, KeyEqual equal, ElementFunction retainElement,
                     ElementFunction releaseElement, bool replaceEqual)
    : SortedSet(less && equal ? new KeyComparator(less, equal) : nullptr, false, retainElement,
                releaseElement, replaceEqual) {
    // The delegated constructor was told not to retain, as the new comparator already carries the
    // reference of its creation. Setting the flag here makes the destructor release it.
    m_ownsComparator = true;
}

// A comparator that is not retained is only borrowed and must outlive the set. The head is a node
// of full height without an element, so its key must never be asked for.
SortedSet::SortedSet(KeyComparator* comparator, bool retainComparator, ElementFunction retainElement,
                     ElementFunction releaseElement, bool replaceEqual)
    : m_comparator(retainComparator ? retain(comparator) : comparator),
      m_ownsComparator(retainComparator),
      m_replaceEqual(replaceEqual),
      m_retain(retainElement),
      m_release(releaseElement),
      m_head(Node::make(nullptr, kMaxLevel)) {
    if (!m_head || !m_comparator) std::abort();
}

SortedSet::~SortedSet() {
    // Clearing takes nodes from the front and calls neither `keyOf` nor the comparator. That
    // matters here, where the overrides of a derived map are already gone.
    clear();
    Zunder::fixedFree(m_head);
    if (m_ownsComparator) release(m_comparator);
}

// Each further level is reached with a chance of about one third, so roughly 2 nodes in 27 get
// exactly level 2: two draws below the limit, then one above it.
int SortedSet::randomLevel() {
    int level = 0;
    while (level < kMaxLevel && m_levels.next() < MinStdRandom::max() / 3) ++level;
    return level;
}

// The last node before `key` on every level from the current one down.
void SortedSet::searchPath(const void* key, Node** path) const {
    // The comparison is strict, so the descent stops before the first key of equal order on every
    // level. Entries of `path` above the current level stay unset. The order of a stored key must
    // not change while it is in the set, or the descent can miss it.
    Node* node = m_head;
    for (int level = m_level; level >= 0; --level) {
        while (node->forward[level] && m_comparator->less(keyOf(node->forward[level]->element), key))
            node = node->forward[level];
        path[level] = node;
    }
}

bool SortedSet::insertWithKey(void* element, const void* key) {
    Node* path[kMaxLevel + 1];
    searchPath(key, path);
    // Along the bottom level, past the nodes of equal order, to the first greater key.
    Node* before = path[0];
    // Remembers that a node of equal order now precedes the new one. The upper entries of `path`
    // still stand before that run, so linking a taller node through them could put it in a
    // different order above than at the bottom.
    bool steppedPast = false;
    for (Node* node = before->forward[0]; node && !m_comparator->less(key, keyOf(node->element));
         node = node->forward[0]) {
        if (m_replaceEqual && m_comparator->equal(keyOf(node->element), key)) {
            // The node, its height and the count stay; only the element changes. The new element
            // is retained before the old one is released, because both may be the same object.
            if (m_retain) m_retain(element);
            void* old = node->element;
            node->element = element;
            if (m_release) m_release(old);
            return true;
        }
        before = node;
        steppedPast = true;
    }
    int level = steppedPast ? 0 : randomLevel();
    if (level > m_level) {
        // The list grows by one level at most: with a current level of 2, a draw of 7 gives 3. The
        // search did not fill that entry of `path`, so the head is put in.
        level = m_level + 1;
        path[level] = m_head;
        m_level = level;
    }
    Node* node = Node::make(element, level);
    if (!node) return false;
    // At the bottom the new node goes behind the whole run of equal order, which keeps such
    // elements in the order they were inserted.
    path[0] = before;
    for (int i = 0; i <= level; ++i) {
        node->forward[i] = path[i]->forward[i];
        path[i]->forward[i] = node;
    }
    // Retained only once the node exists, so a failed allocation leaves the element's references
    // alone.
    if (m_retain) m_retain(element);
    ++m_count;
    return true;
}

bool SortedSet::insert(void* element) {
    return insertWithKey(element, keyOf(element));
}

// The first node whose key is equal to `key`, with the search path to it in `path`.
SortedSet::Node* SortedSet::findNode(const void* key, Node** path) const {
    searchPath(key, path);
    // The walk ends at the first greater key, so a key that shares its order with others but
    // equals none of them is reported as absent.
    for (Node* node = path[0]->forward[0]; node && !m_comparator->less(key, keyOf(node->element));
         node = node->forward[0])
        if (m_comparator->equal(keyOf(node->element), key)) return node;
    return nullptr;
}

void* SortedSet::find(const void* key) const {
    Node* path[kMaxLevel + 1];
    Node* node = findNode(key, path);
    return node ? node->element : nullptr;
}

void* SortedSet::first() const {
    return m_head->forward[0] ? m_head->forward[0]->element : nullptr;
}

// Unlinks `node` wherever it is linked, walking on from the search path over the
// nodes of equal order, then lowers the level to the highest one still in use.
void SortedSet::unlinkNode(Node* node, Node** path) {
    for (int level = 0; level <= node->level && level <= m_level; ++level) {
        // For a node inside a run of equal order, the path may end several nodes earlier, hence
        // the walk. `remove` needs the same path that `findNode` filled.
        Node* previous = path[level];
        while (previous->forward[level] && previous->forward[level] != node)
            previous = previous->forward[level];
        if (previous->forward[level] == node) previous->forward[level] = node->forward[level];
    }
    // The element is saved before its node is freed and released last, when links, count and level
    // are consistent again. The release may end the object, and with it the key the caller passed.
    void* element = node->element;
    Zunder::fixedFree(node);
    --m_count;
    while (m_level > 0 && !m_head->forward[m_level]) --m_level;
    if (m_release) m_release(element);
}

bool SortedSet::remove(const void* key) {
    Node* path[kMaxLevel + 1];
    Node* node = findNode(key, path);
    if (!node) return false;
    unlinkNode(node, path);
    return true;
}

bool SortedSet::removeIdentical(const void* key) {
    Node* path[kMaxLevel + 1];
    searchPath(key, path);
    for (Node* node = path[0]->forward[0]; node && !m_comparator->less(key, keyOf(node->element));
         node = node->forward[0]) {
        // Compares pointers, not contents, so an equal key in another object is left in place. The
        // pointer is still looked for only within its run, so it must order as it did when
        // inserted.
        if (keyOf(node->element) == key) {
            unlinkNode(node, path);
            return true;
        }
    }
    return false;
}

bool SortedSet::removeFirst() {
    Node* node = m_head->forward[0];
    if (!node) return false;
    Node* path[kMaxLevel + 1];
    // The first node has only the head before it on each of its levels, so the head serves as the
    // whole path and no search is needed.
    for (Node*& entry : path) entry = m_head;
    unlinkNode(node, path);
    return true;
}

void SortedSet::clear() {
    while (removeFirst()) {
    }
}

// Stops at the first failure; elements inserted before it stay in the set.
bool SortedSet::addAll(const HandleList& list) {
    for (int32_t handle = list.next(0); handle > 0; handle = list.next(handle))
        if (!insert(list.objectAt(handle))) return false;
    return true;
}

bool SortedSet::unionWith(const SortedSet* other) {
    if (!other) return false;
    // Without this, a plain set would insert a second copy behind the node being visited, then
    // visit that copy, and never reach the end.
    if (other == this) return true;
    for (Node* node = other->m_head->forward[0]; node; node = node->forward[0])
        if (!insert(node->element)) return false;
    return true;
}

// On failure the list keeps what was appended up to then.
bool SortedSet::toList(HandleList& list) const {
    const uint32_t before = list.count();
    for (Node* node = m_head->forward[0]; node; node = node->forward[0])
        if (list.append(node->element) < 0) break;
    return list.count() - before == m_count;
}

// The next link is read after `visit` returns, so `visit` must not remove the element it was
// given.
void SortedSet::forEach(Visit visit, void* context) const {
    for (Node* node = m_head->forward[0]; node; node = node->forward[0])
        if (!visit(node->element, context)) return;
}

void SortedSet::forEachSafe(Visit visit, void* context, ElementFunction retainCopy,
                            ElementFunction releaseCopy) const {
    HandleList copy(retainCopy, releaseCopy);
    // An incomplete copy means no visits at all rather than a partial walk.
    if (!toList(copy)) return;
    while (copy.count()) {
        const bool goOn = visit(copy.first(), context);
        // The copy lets go of an element only after its visit, so with counted elements the object
        // lives through the call even if the visitor takes it out of the set.
        copy.removeFirst();
        if (!goOn) return;
    }
}

RefCounted* SortedMap::get(const void* key) const {
    auto* entry = static_cast<MapEntry*>(find(key));
    return entry ? entry->value() : nullptr;
}

bool SortedMap::set(RefCounted* key, RefCounted* value) {
    auto* entry = new MapEntry(key, value);
    const bool inserted = insert(entry);
    // Drops the reference of creation. After a successful insertion the set's own reference keeps
    // the entry; after a failed one the entry ends here, along with its hold on key and value.
    release(entry);
    return inserted;
}

namespace {

// Carries a typed visitor and its context through the single context pointer of the element walk.
// It lives on the caller's stack, which suffices because both walks finish before they return.
template <class Entry, class VisitEntry>
struct EntryVisit {
    VisitEntry visit;
    void* context;
    static bool call(void* element, void* self) {
        auto* visiting = static_cast<EntryVisit*>(self);
        auto* entry = static_cast<Entry*>(element);
        // Chosen at compile time: a map entry hands over its key object, an integer entry the
        // number itself.
        if constexpr (std::is_same_v<Entry, MapEntry>)
            return visiting->visit(entry->key(), entry->value(), visiting->context);
        else
            return visiting->visit(*entry->key(), entry->value(), visiting->context);
    }
};

bool lessAsIntegers(const void* left, const void* right) {
    return *static_cast<const uint64_t*>(left) < *static_cast<const uint64_t*>(right);
}

bool equalAsIntegers(const void* left, const void* right) {
    return *static_cast<const uint64_t*>(left) == *static_cast<const uint64_t*>(right);
}

}  // namespace

void SortedMap::forEach(VisitEntry visit, void* context) const {
    EntryVisit<MapEntry, VisitEntry> visiting{visit, context};
    SortedSet::forEach(&decltype(visiting)::call, &visiting);
}

void SortedMap::forEachSafe(VisitEntry visit, void* context) const {
    EntryVisit<MapEntry, VisitEntry> visiting{visit, context};
    SortedSet::forEachSafe(&decltype(visiting)::call, &visiting, retainCounted, releaseCounted);
}

IntegerMap::IntegerMap() : SortedSet(lessAsIntegers, equalAsIntegers, retainCounted, releaseCounted, true) {}

RefCounted* IntegerMap::get(uint64_t key) const {
    // The address of the local key is enough, since the search reads it only during the call.
    auto* entry = static_cast<IntegerMapEntry*>(find(&key));
    return entry ? entry->value() : nullptr;
}

bool IntegerMap::set(uint64_t key, RefCounted* value) {
    // The entry stores the key by value, so the pointer that `keyOf` gives out stays valid as long
    // as the entry.
    auto* entry = new IntegerMapEntry(key, value);
    const bool inserted = insert(entry);
    release(entry);
    return inserted;
}

void IntegerMap::forEach(VisitEntry visit, void* context) const {
    EntryVisit<IntegerMapEntry, VisitEntry> visiting{visit, context};
    SortedSet::forEach(&decltype(visiting)::call, &visiting);
}

void IntegerMap::forEachSafe(VisitEntry visit, void* context) const {
    EntryVisit<IntegerMapEntry, VisitEntry> visiting{visit, context};
    SortedSet::forEachSafe(&decltype(visiting)::call, &visiting, retainCounted, releaseCounted);
}

}  // namespace net::p2p
