#pragma once
// The VM console of a player's core: what the VM prints (verbose output, uncaught-error
// text) reaches the player's trace output line by line. Characters gather in the line
// until a newline hands it over, an empty line too; a NUL character ends a write.

#include <string>

#include "vm/core/GCOutputStream.h"

namespace coreplayer {

class CorePlayer;

class CoreConsoleStream : public Quenvar::GCOutputStream {
public:
    // `line` is the core's buffer, which outlives the stream's use.
    CoreConsoleStream(CorePlayer* player, std::string* line) : m_player(player), m_line(line) {}
    bool gcTrace(Zunder::GC*, size_t) override { return false; }
    void write(const char* text) override;
    void write(const char* bytes, size_t length) override;

private:
    CorePlayer* m_player;
    std::string* m_line;
};

}  // namespace coreplayer
