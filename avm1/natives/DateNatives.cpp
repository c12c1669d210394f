// The Date natives (class id 103): the constructor (256), UTC (257), the getters and
// setters in local time (0 to 20) and in UTC (128 + n), getTime, setTime,
// getTimezoneOffset and toString. A Date object (kind 8) keeps its time value, in
// milliseconds since 1970 UTC (NaN for an invalid date), as the bits of its native
// data. The calendar is the script VM's (DateMath); the clock and the zone are the
// platform's one source.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "avm1/core/NumberCoercion.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "base/vmpi/VMPI.h"
#include "vm/date/DateMath.h"

namespace avm1 {

namespace {
namespace dm = Quenvar::DateMath;

constexpr uint64_t kDateConstructor = 256;
constexpr uint64_t kDateUtc = 257;
constexpr uint64_t kUtcForms = 128;

double timeValueOf(const ScriptObject* date) {
    double value;
    const uint64_t bits = date->nativeData();
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void storeTimeValue(ScriptObject* date, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    date->setNativeData(bits);
}

double localOffset(double t) {
    return dm::localTZA() + dm::daylightSavingTA(t);
}

double toLocal(double t) {
    return t + localOffset(t);
}

// Local time back to UTC: the standard offset first, then daylight saving at the result.
double toUtc(double x) {
    const double standard = x - dm::localTZA();
    return standard - dm::daylightSavingTA(standard);
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > dm::kMaxTime) return NAN;
    return std::trunc(t) + 0.0;
}

double floorMod(double value, double divisor) {
    const double rest = std::fmod(std::floor(value), divisor);
    return rest < 0 ? rest + divisor : rest;
}

double makeDateFromFields(const double (&fields)[7]) {
    double year = fields[0];
    if (year < 100) year += 1900;
    return dm::makeDay(year, fields[1], fields[2]) * dm::kMsPerDay +
           dm::makeTime(fields[3], fields[4], fields[5], fields[6]);
}

// Up to seven arguments as numbers, stopping at the first undefined one; the answer
// is how many were read.
int readFields(NativeCallInfo& call, double (&fields)[7]) {
    int count = 0;
    for (; count < 7 && uint32_t(count) < call.argc; ++count) {
        if (call.args[count].isUndefined()) break;
        fields[count] = call.player->atomToNumber(call.args[count], 0);
    }
    return count;
}

void storeNumberResult(NativeCallInfo& call, double value) {
    call.result.setNumber(call.player->collector(), value);
}

// "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d" of the local time, or "Invalid Date".
void storeDateText(NativeCallInfo& call, double t) {
    static const char kDays[] = "SunMonTueWedThuFriSat";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char text[80];
    if (std::isnan(t)) {
        std::snprintf(text, sizeof text, "Invalid Date");
    } else {
        const double local = toLocal(t);
        const int weekday = int(floorMod(std::floor(local / dm::kMsPerDay) + 4, 7));
        const int month = dm::monthFromTime(local);
        const int offsetMinutes = int((local - t) / dm::kMsPerMinute);
        const int absoluteOffset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
        std::snprintf(text, sizeof text, "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %d", kDays + 3 * weekday,
                      kMonths + 3 * month, dm::dateFromTime(local), dm::hourFromTime(local),
                      dm::minuteFromTime(local), dm::secondFromTime(local), offsetMinutes < 0 ? '-' : '+',
                      absoluteOffset / 60, absoluteOffset % 60, dm::yearFromTime(local));
    }
    call.result = ScriptAtom::undefined();
    call.result.setCString(call.player->strings(), text, call.player->getEffectiveSwfVersion());
}

void constructDate(NativeCallInfo& call) {
    if (!call.constructing) {
        storeDateText(call, Zunder::vmpiCurrentTimeMillis());
        return;
    }
    ScriptObject* date = objectOf(call.thisValue);
    if (!date || (!date->isPlainObject() && date->kind != kDateObjectKind)) return;
    double fields[7] = {0, 0, 1, 0, 0, 0, 0};
    const int count = readFields(call, fields);
    double value;
    if (call.argc == 0)
        value = Zunder::vmpiCurrentTimeMillis();
    else if (count <= 1 && call.argc == 1)
        value = count == 1 ? fields[0] : NAN;
    else
        value = toUtc(makeDateFromFields(fields));
    date->kind = kDateObjectKind;
    storeTimeValue(date, value);
}

double dateGetter(uint64_t index, double x) {
    switch (index) {
        case 0:
            return dm::yearFromTime(x);
        case 1:
            return dm::yearFromTime(x) - 1900;
        case 2:
            return dm::monthFromTime(x);
        case 3:
            return dm::dateFromTime(x);
        case 4:
            return floorMod(std::floor(x / dm::kMsPerDay) + 4, 7);
        case 5:
            return dm::hourFromTime(x);
        case 6:
            return dm::minuteFromTime(x);
        case 7:
            return dm::secondFromTime(x);
        default:
            return floorMod(x, 1000);
    }
}

// The new local (or UTC) time of a setter: the missing components from x.
double dateSetter(NativeCallInfo& call, uint64_t index, double x) {
    double given[7] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    readFields(call, given);
    auto orCurrent = [](double value, double current) { return std::isnan(value) ? current : value; };
    const double year = dm::yearFromTime(x), month = dm::monthFromTime(x), date = dm::dateFromTime(x);
    const double hours = dm::hourFromTime(x), minutes = dm::minuteFromTime(x),
                 seconds = dm::secondFromTime(x), ms = dm::msFromTime(x);
    double timeInDay = std::fmod(x, dm::kMsPerDay);
    if (timeInDay < 0 && call.player->getEffectiveSwfVersion() >= 8) timeInDay += dm::kMsPerDay;
    const double dayStart = std::floor(x / dm::kMsPerDay) * dm::kMsPerDay;
    auto withDay = [&](double y, double m, double d) {
        return dm::makeDay(y, m, d) * dm::kMsPerDay + timeInDay;
    };
    switch (index) {
        case 20:
        case 9: {
            double newYear = given[0];
            if (index == 20 && newYear >= 0 && newYear <= 99) newYear += 1900;
            return withDay(newYear, orCurrent(given[1], month), orCurrent(given[2], date));
        }
        case 10: {
            const double newMonth = std::isnan(given[0]) ? 0 : given[0];
            double newDate = given[1];
            if (std::isnan(newDate)) {
                newDate = date;
                if (call.player->getEffectiveSwfVersion() >= 7) {
                    const double first = dm::makeDay(year, newMonth, 1);
                    const double next = dm::makeDay(year, newMonth + 1, 1);
                    if (std::isfinite(first) && std::isfinite(next))
                        newDate = std::fmin(newDate, next - first);
                }
            }
            return withDay(year, newMonth, newDate);
        }
        case 11:
            return withDay(year, month, given[0]);
        case 12:
            return dayStart + dm::makeTime(given[0], orCurrent(given[1], minutes),
                                           orCurrent(given[2], seconds), orCurrent(given[3], ms));
        case 13:
            return dayStart + dm::makeTime(hours, toInt32Saturating(given[0]),
                                           toInt32Saturating(orCurrent(given[1], seconds)),
                                           toInt32Saturating(orCurrent(given[2], ms)));
        case 14:
            return dayStart + dm::makeTime(hours, minutes, given[0], orCurrent(given[1], ms));
        default:  // 15
            return dayStart + dm::makeTime(hours, minutes, seconds, given[0]);
    }
}
}  // namespace

void dateNativeHandler(NativeCallInfo& call) {
    if (call.nativeData == kDateConstructor) {
        constructDate(call);
        return;
    }
    if (call.nativeData == kDateUtc) {
        double fields[7] = {0, 0, 1, 0, 0, 0, 0};
        if (call.argc < 2) return;
        readFields(call, fields);
        storeNumberResult(call, makeDateFromFields(fields));
        return;
    }
    ScriptObject* date = objectOf(call.thisValue);
    if (!date || date->kind != kDateObjectKind) return;
    const bool utc = call.nativeData >= kUtcForms;
    const uint64_t index = utc ? call.nativeData - kUtcForms : call.nativeData;
    if (utc && index > 15 && index != 20) return;
    const double t = timeValueOf(date);
    const double x = utc ? t : toLocal(t);
    if (index <= 8) {
        storeNumberResult(call, std::isnan(t) ? NAN : dateGetter(index, x));
        return;
    }
    switch (index) {
        case 16:
            storeNumberResult(call, t);
            return;
        case 17: {
            const double value = timeClip(call.argc ? call.player->atomToNumber(call.args[0], 0) : NAN);
            storeTimeValue(date, value);
            storeNumberResult(call, value);
            return;
        }
        case 18:
            storeNumberResult(call, std::isnan(t) ? NAN : dm::timezoneOffsetMinutes(t));
            return;
        case 19:
            storeDateText(call, t);
            return;
        default:
            break;
    }
    if (index > 20) return;
    const double local = dateSetter(call, index, x);
    const double value = timeClip(utc ? local : toUtc(local));
    storeTimeValue(date, value);
    storeNumberResult(call, value);
}

}  // namespace avm1
