/*
 * Looks up, changes and serializes script values, and converts script times. Objects keep their
 * members as a list in insertion order, and `writeTo` calls itself for nested values.
 */
#include "media/stream/StreamCommand.h"

#include <cmath>

namespace coreplayer {

const CommandValue* CommandValue::member(const std::string& name) const {
    for (const auto& [memberName, value] : members) {
        if (memberName == name) return &value;
    }
    return nullptr;
}

// An existing member is replaced where it stands, so the written order doesn't change; a new one
// goes last.
void CommandValue::setMember(const std::string& name, CommandValue value) {
    for (auto& [memberName, existing] : members) {
        if (memberName == name) {
            existing = std::move(value);
            return;
        }
    }
    members.emplace_back(name, std::move(value));
}

void CommandValue::writeTo(net::CommandWriter& writer) const {
    switch (kind) {
        case kUndefined:
            writer.writeUndefined();
            break;
        case kNull:
            writer.writeNull();
            break;
        case kBoolean:
            writer.writeBoolean(boolean);
            break;
        case kNumber:
            writer.writeNumber(number);
            break;
        case kString:
            writer.writeString(text);
            break;
        case kObject:
            writer.beginObject();
            for (const auto& [name, value] : members) {
                writer.writeMemberName(name);
                value.writeTo(writer);
            }
            writer.endObject();
            break;
    }
}

// Fractions of a millisecond are cut off and the range is clamped before the cast, which would be
// undefined outside it: 1.5 gives 1500, NaN and negatives give 0, and 5000000 gives 4294967295.
uint32_t scriptSecondsToMs(double seconds) {
    const double ms = seconds * 1000.0;
    if (std::isnan(ms) || ms <= 0) return 0;
    if (ms >= 4294967295.0) return 4294967295u;
    return uint32_t(ms);
}

}  // namespace coreplayer
