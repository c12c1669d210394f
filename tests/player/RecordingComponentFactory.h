#pragma once
// A component factory for the player tests that tells the test when it is deleted.
// Nothing in the player asks the factory for a component yet, so there is nothing else
// to record.

#include "player/script/ComponentFactory.h"

namespace playertest {

class RecordingComponentFactory final : public coreplayer::ComponentFactory {
public:
    explicit RecordingComponentFactory(bool* deleted) : m_deleted(deleted) {}
    ~RecordingComponentFactory() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

}  // namespace playertest
