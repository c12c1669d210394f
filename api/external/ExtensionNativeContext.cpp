#include "api/external/ExtensionNativeContext.h"

#include <map>
#include <mutex>
#include <utility>

#include "api/external/ExtensionContextObject.h"
#include "base/memory/GCWeakRef.h"
#include "base/net/NetworkASyncMessageImpl.h"

namespace Quenvar {

namespace {

struct LiveContext {
    Zunder::ASyncManager* registry;
    int64_t id;
};

std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}

std::map<const void*, LiveContext>& liveContexts() {
    static auto* contexts = new std::map<const void*, LiveContext>;
    return *contexts;
}

class ExtensionStatusMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    ExtensionStatusMessage(std::string code, std::string level)
        : m_code(std::move(code)), m_level(std::move(level)) {}
    void handle(Zunder::NetworkASync* operation) override {
        if (ExtensionContextObject* object = static_cast<ExtensionNativeContext*>(operation)->object())
            object->deliverStatus(m_code, m_level);
    }

private:
    std::string m_code;
    std::string m_level;
};

}  // namespace

ExtensionNativeContext::ExtensionNativeContext(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, Zunder::GCWeakRef* object)
    : NetworkASync(registry, player), m_object(object) {
    std::lock_guard hold(liveLock());
    liveContexts()[this] = LiveContext{&registry, id()};
}

ExtensionNativeContext::~ExtensionNativeContext() {
    if (ExtensionContextObject* context = object()) context->nativeContextGone();
    unregister(this);
}

ExtensionContextObject* ExtensionNativeContext::object() const {
    return m_object ? static_cast<ExtensionContextObject*>(m_object->get()) : nullptr;
}

void ExtensionNativeContext::retire() {
    unregister(this);
    cancel();
}

void ExtensionNativeContext::unregister(const void* context) {
    std::lock_guard hold(liveLock());
    liveContexts().erase(context);
}

bool ExtensionNativeContext::isLive(const void* context) {
    std::lock_guard hold(liveLock());
    return liveContexts().count(context) != 0;
}

// The post goes by operation id, so it never touches a native context that its
// registry deleted meanwhile.
bool ExtensionNativeContext::post(const void* context, const std::string& code, const std::string& level) {
    LiveContext live;
    {
        std::lock_guard hold(liveLock());
        auto entry = liveContexts().find(context);
        if (entry == liveContexts().end()) return false;
        live = entry->second;
    }
    auto* message = new ExtensionStatusMessage(code, level);
    if (NetworkASync::postMessageIfAlive(*live.registry, message, nullptr, live.id)) return true;
    delete message;
    return false;
}

}  // namespace Quenvar
