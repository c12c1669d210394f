#pragma once
// A thread-local slot of one word over a POSIX thread-specific key. The key exists
// between construction and destruction when `created`; without it reads answer 0 and
// writes are dropped. Each thread sees 0 until it stores a value.

#include <cstdint>
#include <type_traits>

#include <pthread.h>

#include "base/memory/VMPIMemory.h"

namespace Zunder {

template <class T>
class GCThreadLocal {
    static_assert((std::is_integral_v<T> || std::is_pointer_v<T>)&&sizeof(T) <= sizeof(void*),
                  "a slot holds one word");

public:
    GCThreadLocal() {
        m_created = vmpiTlsCreate(&m_key);
        if (m_created) vmpiTlsSet(m_key, nullptr);
    }
    ~GCThreadLocal() {
        if (m_created) vmpiTlsDelete(m_key);
    }
    GCThreadLocal(const GCThreadLocal&) = delete;
    GCThreadLocal& operator=(const GCThreadLocal&) = delete;

    T get() const {
        if (!m_created) return T();
        return T(reinterpret_cast<uintptr_t>(vmpiTlsGet(m_key)));
    }
    void set(T value) {
        if (m_created) vmpiTlsSet(m_key, reinterpret_cast<void*>(uintptr_t(value)));
    }
    bool created() const { return m_created; }

private:
    bool m_created;
    pthread_key_t m_key;
};

}  // namespace Zunder
