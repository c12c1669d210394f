#pragma once
// A Stage3D world whose player's telemetry session streams into memory, and the
// Stage3D records sent since the last look: the call spans (".spanValue" records named
// ".3d.as." and the call) and the resource metrics (plain metrics of the same kind of
// name), each with its record's text. The span threshold is 0, so that the spans of a
// virtual clock that does not move are kept.

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devtools/PlayerTelemetryAgent.h"
#include "devtools/telemetry/Telemetry.h"
#include "devtools/telemetry/TelemetryConfig.h"
#include "tests/api/Stage3DWorld.h"
#include "tests/devtools/RecordingTelemetryTransport.h"
#include "tests/scriptlib/MiniAmf3Reader.h"

namespace Quenvar {

class Stage3DTelemetryWorld : public Stage3DWorld {
protected:
    void TearDown() override {
        player->stopTelemetry();
        Stage3DWorld::TearDown();
    }
    void startTelemetry(bool allow3D = true) {
        coreplayer::TelemetryConfig config;
        config.host = "127.0.0.1";
        config.stage3DCaptureAllowed = allow3D;
        auto owned = std::make_unique<telemetrytest::RecordingTransport>();
        transport = owned.get();
        player->startTelemetry(config, std::move(owned));
        player->telemetrySession()->setSpanThreshold(0);
    }
    struct Span {
        std::string name;
        std::string record;
    };
    // The Stage3D call spans sent since the last look, each with its record's text.
    std::vector<Span> newSpans() { return newRecords("{.spanValue name=s:\".3d.as."); }
    // The Stage3D resource metrics sent since the last look.
    std::vector<Span> newMetrics() { return newRecords("{.value name=s:\".3d.as."); }
    static std::vector<std::string> namesOf(const std::vector<Span>& spans) {
        std::vector<std::string> names;
        for (const Span& span : spans) names.push_back(span.name);
        return names;
    }
    static std::string identity(Atom object) { return identityOf(atomObject(object)); }
    static std::string identityOf(const void* object) {
        std::ostringstream text;
        text << "d:" << std::setprecision(17) << double(reinterpret_cast<uintptr_t>(object));
        return text.str();
    }

    telemetrytest::RecordingTransport* transport = nullptr;
    size_t m_seen = 0;

private:
    // The records from the last look on whose text starts with `prefix`.
    std::vector<Span> newRecords(const std::string& prefix) {
        player->telemetrySession()->flush();
        miniamf3::Reader reader(transport->sent);
        std::vector<std::string> records;
        while (!reader.atEnd()) records.push_back(reader.value());
        std::vector<Span> found;
        for (size_t i = m_seen; i < records.size(); ++i) {
            const std::string& text = records[i];
            if (text.rfind(prefix, 0) != 0) continue;
            const size_t from = text.find('"') + 1;
            const size_t value = text.find(", value=");
            found.push_back({text.substr(from, text.find('"', from) - from),
                             text.substr(value + 8, text.size() - value - 8 - 2)});
        }
        m_seen = records.size();
        return found;
    }
};

}  // namespace Quenvar
