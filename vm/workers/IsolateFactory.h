#pragma once
// Makes the isolates of an aggregate. The player supplies the concrete kind of worker
// isolate; the aggregate calls this, under its table monitor, for every new isolate.

#include <cstdint>

namespace Quenvar {

class Aggregate;
class Isolate;

class IsolateFactory {
public:
    // A new isolate in state new, not yet counted by anyone.
    virtual Isolate* createIsolate(int32_t descriptor, int32_t parentDescriptor, Aggregate& aggregate) = 0;

protected:
    ~IsolateFactory() = default;
};

}  // namespace Quenvar
