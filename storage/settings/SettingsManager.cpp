/*
 * Answers typed reads of settings from one in-memory map, converting whatever type the value was
 * stored with. The three getters share `find`, which fills in absent defaults before it looks the
 * key up, so a read can add entries to the map. Each getter then tests the variant's alternatives
 * in turn, and an object value falls through to the last return.
 */
#include "storage/settings/SettingsManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace storage {

namespace {

struct Default {
    const char* key;
    SettingsManager::Value value;
    bool debuggerOnly;
};

const Default kDefaults[] = {
    {"gain", 50.0, false},
    {"echosuppression", false, false},
    {"defaultmicrophone", std::string(), false},
    {"defaultcamera", std::string(), false},
    {"defaultklimit", 100.0, false},
    {"defaultalways", false, false},
    {"crossdomainAllow", false, false},
    {"crossdomainAlways", false, false},
    {"secureCrossDomainCacheSize", -1.0, false},
    {"allowThirdPartyLSOAccess", true, false},
    {"trustedPaths", SettingsManager::EmptyObject{}, false},
    {"safefullscreen", false, false},
    {"disallowP2PUplink", false, false},
    {"debuggerLocalhost", true, true},
    {"debuggerMachine", std::string(), true},
    {"debuggerDontShow", true, true},
    {"disableOpenGLES2", false, false},
};

// The whole text must be a number, with whitespace allowed around it: "12 " gives 12 and "12px"
// gives NaN. Empty text is NaN, but text of spaces alone gives 0, because strtod converts nothing
// and the loop then reaches the end.
double numberOf(const std::string& text) {
    if (text.empty()) return NAN;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    return *end ? NAN : value;
}

std::string textOf(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Wraps modulo 2^32 instead of clamping: 4294967295 and -1 both give -1. NaN and the infinities
// are answered first, since casting them to an integer is undefined.
int32_t int32Of(double value) {
    if (!std::isfinite(value)) return 0;
    const double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    return int32_t(uint32_t(int64_t(wrapped < 0 ? wrapped + 4294967296.0 : wrapped)));
}

}  // namespace

void SettingsManager::applyDefaults() {
    for (const Default& entry : kDefaults)
        if (!entry.debuggerOnly || m_debuggerEnabled) m_global.try_emplace(entry.key, entry.value);
}

// The pointer aims into `m_global`, so a later write of the same key changes what it shows.
const SettingsManager::Value* SettingsManager::find(const std::string& key) {
    applyDefaults();
    const auto found = m_global.find(key);
    return found == m_global.end() ? nullptr : &found->second;
}

std::string SettingsManager::getStringSetting(const std::string& key) {
    const Value* value = find(key);
    if (!value) return "undefined";
    if (const auto* number = std::get_if<double>(value)) return textOf(*number);
    if (const auto* flag = std::get_if<bool>(value)) return *flag ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    return "[object Object]";
}

int32_t SettingsManager::getIntSetting(const std::string& key) {
    const Value* value = find(key);
    if (!value) return 0;
    if (const auto* number = std::get_if<double>(value)) return int32Of(*number);
    if (const auto* flag = std::get_if<bool>(value)) return *flag ? 1 : 0;
    if (const auto* text = std::get_if<std::string>(value)) return int32Of(numberOf(*text));
    return 0;
}

bool SettingsManager::getBoolSetting(const std::string& key) {
    const Value* value = find(key);
    if (!value) return false;
    if (const auto* number = std::get_if<double>(value)) return *number != 0 && !std::isnan(*number);
    if (const auto* flag = std::get_if<bool>(value)) return *flag;
    // Text counts by its number value, so "1" is true while "0", "true" and the empty string are
    // false.
    if (const auto* text = std::get_if<std::string>(value)) {
        const double number = numberOf(*text);
        return number != 0 && !std::isnan(number);
    }
    return true;
}

}  // namespace storage
