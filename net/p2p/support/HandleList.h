#pragma once
// An ordered list addressed by stable integer handles: a doubly linked ring inside a
// slot array. Slot 0 heads the ring of used slots and slot 1 the ring of free ones, so
// element handles start at 2; iteration runs from next(0) until it comes back to 0. A
// handle keeps naming its element across growth, which is why other objects store
// handles rather than pointers. The first four slots are inline; the list grows by
// half (capacities 4, 16, 26, 41, 63, ...) and sets up at most 16 free slots at a time.
// A freed slot goes to the end of the free ring, so handles are not reused at once.
//
// The list applies its retain and release functions to the elements it keeps, so the
// same code serves lists that own their elements and lists that do not.

#include <cstdint>

#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

using ElementFunction = void (*)(void*);

// The retain and release of counted objects, as element functions.
void retainCounted(void* object);
void releaseCounted(void* object);

class HandleList : public RefCounted {
public:
    explicit HandleList(ElementFunction retainElement = nullptr, ElementFunction releaseElement = nullptr);
    ~HandleList() override;

    uint32_t count() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }

    // Puts `element` right after or before the used slot `relative` (0 being the head)
    // and gives its handle, or -1.
    virtual int32_t insert(void* element, int32_t relative, bool after);
    int32_t insertAfter(void* element, int32_t relative) { return insert(element, relative, true); }
    int32_t insertBefore(void* element, int32_t relative) { return insert(element, relative, false); }
    int32_t append(void* element) { return insert(element, 0, false); }
    int32_t prepend(void* element) { return insert(element, 0, true); }
    // The element is released after its slot is back in the free ring, so a release
    // that comes back into the list finds it whole.
    virtual bool remove(int32_t handle);
    bool removeFirst() { return m_count && remove(next(0)); }
    bool removeLast() { return m_count && remove(previous(0)); }
    void clear();

    void* first() const { return objectAt(next(0)); }
    void* last() const { return objectAt(previous(0)); }
    void* objectAt(int32_t handle) const;
    // The neighbouring handle, 0 at either end, -1 for a handle that names nothing.
    int32_t next(int32_t handle) const;
    int32_t previous(int32_t handle) const;
    int32_t find(const void* element) const;
    bool appendAll(const HandleList& other);

    bool moveToFront(int32_t handle);
    bool moveToBack(int32_t handle);
    // The elements after `handle` come first and it becomes the last.
    bool rotateAfter(int32_t handle);

private:
    struct Slot {
        int32_t next;
        int32_t previous;
        void* element;
        uint8_t flags;
    };
    static constexpr uint8_t kFree = 1;
    static constexpr uint32_t kInlineSlots = 4;
    static constexpr uint32_t kSetUpAtOnce = 16;

    bool isUsed(int32_t handle) const;
    bool isValid(int32_t handle) const { return handle == 0 || isUsed(handle); }
    void unlink(int32_t handle);
    void linkAfter(int32_t handle, int32_t anchor);
    bool setUpFreeSlots();
    bool takeFreeSlot(int32_t& handle);

    ElementFunction m_retain;
    ElementFunction m_release;
    uint32_t m_capacity = kInlineSlots;
    uint32_t m_initialised = 0;
    uint32_t m_count = 0;
    Slot* m_slots;
    Slot m_inline[kInlineSlots];
};

// A scope pool: it takes over the references of what it adopts and releases them when
// it goes.
class OwningList final : public HandleList {
public:
    OwningList() : HandleList(nullptr, releaseCounted) {}
    template <class T>
    T* adopt(T* object) {
        if (object) append(object);
        return object;
    }
};

// A list that keeps the total of its elements' sizes.
class SizedList final : public HandleList {
public:
    using SizeFunction = uint32_t (*)(const void*);
    SizedList(SizeFunction size, ElementFunction retainElement = nullptr,
              ElementFunction releaseElement = nullptr)
        : HandleList(retainElement, releaseElement), m_size(size) {}
    uint32_t total() const { return m_total; }
    int32_t insert(void* element, int32_t relative, bool after) override;
    bool remove(int32_t handle) override;

private:
    SizeFunction m_size;
    uint32_t m_total = 0;
};

}  // namespace net::p2p
