#pragma once
// What the player's telemetry agent asks of its player. The agent stands below the
// player, the display list and the script API, so it reaches them only through this;
// the player implements it over its own fields. Every answer is read when asked, so a
// core, a root movie or a Toplevel made after the agent is seen.

#include <cstdint>
#include <string>

namespace Zunder {
class GC;
}

namespace coreplayer {

class PlayerTelemetryAgent;
class TelemetrySampler;
struct SObject;

class PlayerTelemetryHost {
public:
    virtual ~PlayerTelemetryHost() = default;

    // The player's memory accounting: 19 byte counters, index 0 the total, the others
    // the bitmap cache's categories (render/bitmaps/BitmapCache.h).
    static constexpr uint32_t kMemoryCategories = 19;

    // What a region record says of a display object.
    struct RegionObject {
        std::string name;        // its instance name, empty for none
        std::string symbolName;  // the name of its script object's class, empty for none
        int32_t scale = 1;       // the anti-aliasing scale of the rasterizer it draws into
    };

    virtual bool isDebuggerPlayer() const = 0;
    // The process's date value.
    virtual double globalDate() const = 0;
    // The agent of the player this one was made under; null for a main player, or when
    // that player has none.
    virtual PlayerTelemetryAgent* parentAgent() const = 0;
    // The root movie's SWF version; false without a root movie.
    virtual bool rootMovieVersion(int32_t& version) const = 0;
    virtual Zunder::GC* collector() const = 0;
    // The script core's telemetry sampler; null without a core or without one.
    virtual TelemetrySampler* coreSampler() const = 0;
    // Whether the core has (or now makes) the Toplevel of the root movie's code.
    virtual bool hasRootToplevel() = 0;
    virtual const uint32_t* memoryCategoryBytes() const = 0;
    // The bytes the player's streams hold buffered, in KiB.
    virtual uint32_t networkMemory() const = 0;
    // The other players of the process, in KiB: each one's collector pages and bitmap
    // total.
    virtual uint32_t otherPlayersMemory() const = 0;
    virtual RegionObject describeRegionObject(SObject& object) const = 0;
};

}  // namespace coreplayer
