/*
 * Splits VM output into lines for the player's trace; text after the last newline stays in the
 * buffer, and the next write continues it.
 */
#include "player/script/CoreConsoleStream.h"

#include <cstring>

#include "player/core/CorePlayer.h"

namespace coreplayer {

void CoreConsoleStream::write(const char* text) {
    write(text, std::strlen(text));
}

void CoreConsoleStream::write(const char* bytes, size_t length) {
    for (size_t at = 0; at < length && bytes[at]; ++at) {
        if (bytes[at] != '\n') {
            m_line->push_back(bytes[at]);
            continue;
        }
        m_player->traceOutput(m_line->c_str());
        // Clearing must follow the call, which reads this same buffer.
        m_line->clear();
    }
}

}  // namespace coreplayer
