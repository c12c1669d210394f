#pragma once
// One compiled pattern shared by the RegExp objects made from it (copies share it too).
// The engine lives in system memory and belongs to this object: it dies with the last
// counted reference.

#include "base/memory/RCObject.h"
#include "base/text/RegexEngine.h"

namespace Quenvar {

class CompiledRegExp : public Zunder::RCObject {
public:
    // With a fresh engine that has no pattern yet.
    static CompiledRegExp* create(Zunder::GC* gc);
    ~CompiledRegExp() override;

    Zunder::RegexEngine* engine() const { return m_engine; }

private:
    CompiledRegExp();

    Zunder::RegexEngine* m_engine;
};

}  // namespace Quenvar
