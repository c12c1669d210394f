/*
 * Represents locales and calendars by their identifier strings and takes the known identifiers
 * from ICU. Locales are reference counted with an atomic, while a calendar has a single owner and
 * is deleted on release. The current locale and the replacement list of available identifiers are
 * process-wide settings behind one mutex, read by the Copy functions and written by the setters at
 * the end.
 */
#include "host/corefoundation/CFLocale.h"

#include <unicode/ucal.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace host {

struct CFLocaleObject {
    // Starts at 1, the creator's reference. It is mutable because CFLocaleRef points to a const
    // object.
    mutable std::atomic<long> references{1};
    std::string identifier;
};

struct CFCalendarObject {
    std::string identifier;
};

namespace {

struct LocaleSettings {
    std::mutex mutex;
    std::string current = "en_US";
    // Identifiers handed out as array values stay alive for the process.
    std::deque<std::string> retained;
    // Points into the strings of `retained`. A deque does not move its elements when it grows at
    // the back, so these pointers stay valid.
    std::vector<const char*> available;
};

LocaleSettings& settings() {
    static LocaleSettings instance;
    return instance;
}

}  // namespace

CFLocaleRef CFRetain(CFLocaleRef object) {
    // Relaxed order is enough, since the caller already holds a reference that keeps the object
    // alive.
    if (object) object->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFLocaleRef object) {
    // `fetch_sub` returns the count before the subtraction, so 1 marks the last reference. The
    // acquire-release order makes other threads' earlier use of the object visible before it is
    // deleted.
    if (object && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

void CFRelease(CFCalendarRef object) {
    delete object;
}

CFArrayRef CFLocaleCopyAvailableLocaleIdentifiers() {
    LocaleSettings& state = settings();
    std::lock_guard lock(state.mutex);
    // An empty replacement list means that ICU's own identifiers are used.
    if (!state.available.empty()) {
        return CFArrayCreateWithValues(reinterpret_cast<const void* const*>(state.available.data()),
                                       static_cast<CFIndex>(state.available.size()));
    }
    std::vector<const void*> values;
    int32_t count = uloc_countAvailable();
    values.reserve(static_cast<size_t>(count));
    // These strings belong to ICU, so the array holds borrowed pointers.
    for (int32_t index = 0; index < count; ++index) values.push_back(uloc_getAvailable(index));
    return CFArrayCreateWithValues(values.data(), static_cast<CFIndex>(values.size()));
}

CFLocaleRef CFLocaleCreate(const char* identifier) {
    if (!identifier) return nullptr;
    auto* locale = new CFLocaleObject;
    locale->identifier = identifier;
    return locale;
}

CFLocaleRef CFLocaleCreateCopy(CFLocaleRef locale) {
    // Makes a separate object with its own count, not another reference to the same one.
    return locale ? CFLocaleCreate(locale->identifier.c_str()) : nullptr;
}

CFLocaleRef CFLocaleCopyCurrent() {
    LocaleSettings& state = settings();
    std::lock_guard lock(state.mutex);
    return CFLocaleCreate(state.current.c_str());
}

const char* CFLocaleGetIdentifier(CFLocaleRef locale) {
    // The pointer lasts no longer than the locale it came from.
    return locale ? locale->identifier.c_str() : "";
}

CFCalendarRef CFCalendarCreateWithIdentifier(const char* identifier) {
    if (!identifier) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    // Passing false asks for every calendar type ICU knows, not just those commonly used in the
    // locale.
    UEnumeration* types = ucal_getKeywordValuesForLocale("calendar", "", false, &error);
    if (U_FAILURE(error)) return nullptr;
    bool known = false;
    while (const char* type = uenum_next(types, nullptr, &error)) {
        if (U_FAILURE(error)) break;
        // The match is exact and case-sensitive: "gregorian" is found, "Gregorian" is not.
        if (std::strcmp(type, identifier) == 0) {
            known = true;
            break;
        }
    }
    uenum_close(types);
    if (!known) return nullptr;
    auto* calendar = new CFCalendarObject;
    calendar->identifier = identifier;
    return calendar;
}

const char* CFCalendarGetIdentifier(CFCalendarRef calendar) {
    return calendar ? calendar->identifier.c_str() : "";
}

void CFLocaleSetCurrentIdentifier(const std::string& identifier) {
    LocaleSettings& state = settings();
    std::lock_guard lock(state.mutex);
    state.current = identifier;
}

void CFLocaleSetAvailableIdentifiers(const std::vector<std::string>& identifiers) {
    LocaleSettings& state = settings();
    std::lock_guard lock(state.mutex);
    // `retained` is left alone on purpose of lifetime: arrays handed out earlier may still point
    // into it, so it grows with each call.
    state.available.clear();
    for (const std::string& identifier : identifiers) {
        state.retained.push_back(identifier);
        state.available.push_back(state.retained.back().c_str());
    }
}

}  // namespace host
