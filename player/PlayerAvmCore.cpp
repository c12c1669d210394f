#include "player/PlayerAvmCore.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "display/list/PlaceInfo.h"
#include "vm/builtins/amf/Amf3Reader.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

// The AMF3 reader over the bytes of one tag: it can never read past them, and every
// count it meets is checked against what remains.
class TagBytesAmf3Reader final : public Quenvar::Amf3Reader {
public:
    TagBytesAmf3Reader(Quenvar::Toplevel* toplevel, const uint8_t* data, uint32_t length)
        : Amf3Reader(toplevel), m_data(data), m_length(length) {}

    uint32_t available() override { return m_length - m_position; }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        std::memcpy(buffer, m_data + m_position, count);
        m_position += count;
    }

private:
    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_position = 0;
};

// The (core, binding) pairs of `bindVmCore`. Cores run on threads of their own, so the
// pairs are shared under a lock; the list is as short as the number of live players.
struct CoreBindings {
    std::mutex lock;
    std::vector<std::pair<Quenvar::AvmCore*, PlayerAvmCore*>> pairs;

    static CoreBindings& process() {
        static CoreBindings bindings;
        return bindings;
    }
    void unbind(PlayerAvmCore* binding, Quenvar::AvmCore* core) {
        std::erase_if(pairs, [&](const auto& pair) { return pair.second == binding || pair.first == core; });
    }
};

}  // namespace

PlayerAvmCore::~PlayerAvmCore() {
    bindVmCore(nullptr);
}

PlayerAvmCore* PlayerAvmCore::boundTo(Quenvar::AvmCore* core) {
    CoreBindings& bindings = CoreBindings::process();
    std::lock_guard<std::mutex> hold(bindings.lock);
    for (const auto& [boundCore, binding] : bindings.pairs)
        if (boundCore == core) return binding;
    return nullptr;
}

void PlayerAvmCore::bindVmCore(Quenvar::AvmCore* core) {
    CoreBindings& bindings = CoreBindings::process();
    std::lock_guard<std::mutex> hold(bindings.lock);
    bindings.unbind(this, core);
    if (core) bindings.pairs.emplace_back(core, this);
}

void PlayerAvmCore::decodePlaceObjectMetadata(Quenvar::Toplevel* toplevel, PlaceInfo& record,
                                              const uint8_t* data, int32_t length) {
    if (!toplevel || length <= 0) return;
    TagBytesAmf3Reader reader(toplevel, data, static_cast<uint32_t>(length));
    record.metadata = reader.readValue();
}

}  // namespace coreplayer
