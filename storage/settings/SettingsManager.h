#pragma once
// The player's user settings (microphone, camera, storage and cross-domain choices,
// debugger connection, renderer switch), kept in memory for one player: every read
// answers the key's built-in default until a write replaces it, and a new player starts
// from the defaults again. Nothing is read from or written to a file.
//
// Values keep the type they were written with; a typed read converts as the older
// script's conversions do with the version-neutral rules (a string reads as a boolean
// through its number value). An absent key reads as undefined converts: "undefined", 0,
// false.
//
// Defaults apply before every read and only to absent keys (`applyDefaults`), so a
// written value survives every later read. The three debugger defaults exist only for
// a player with its debugger flag.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace storage {

class SettingsManager {
public:
    // An object-valued setting ("trustedPaths"); only its presence is kept here.
    struct EmptyObject {
        bool operator==(const EmptyObject&) const = default;
    };
    using Value = std::variant<double, bool, std::string, EmptyObject>;

    explicit SettingsManager(bool debuggerEnabled = false) : m_debuggerEnabled(debuggerEnabled) {}

    std::string getStringSetting(const std::string& key);
    int32_t getIntSetting(const std::string& key);
    bool getBoolSetting(const std::string& key);

    void setSetting(const std::string& key, Value value) { m_global[key] = std::move(value); }
    void setNumberSetting(const std::string& key, double value) { setSetting(key, value); }
    void setIntSetting(const std::string& key, int32_t value) { setSetting(key, double(value)); }
    void setBoolSetting(const std::string& key, bool value) { setSetting(key, value); }

    // What a shared object's domain may store: unlimited for every domain.
    static constexpr int32_t kUnlimitedStorage = -2;
    static int32_t storageLimitFor(const std::string& /*domain*/) { return kUnlimitedStorage; }

private:
    void applyDefaults();
    const Value* find(const std::string& key);

    const bool m_debuggerEnabled;
    std::map<std::string, Value> m_global;  // the members of the global domain "*"
};

}  // namespace storage
