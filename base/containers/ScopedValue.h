#pragma once
// A variable set to a value for the duration of a scope and put back as the scope ends,
// however it ends (an error unwinding through it too).

namespace Zunder {

template <class T>
class ScopedValue {
public:
    ScopedValue(T& slot, T value) : m_slot(slot), m_saved(slot) { slot = value; }
    ~ScopedValue() { m_slot = m_saved; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& m_slot;
    T m_saved;
};

}  // namespace Zunder
