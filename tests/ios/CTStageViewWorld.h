#pragma once
// Stage views for a test: a view whose player entries are recorded in the order the
// view calls them (not passed on), over a player the test world made, and the runtime
// host the view's layer brings into being let go again afterwards.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ios/shell/CTStageView.h"
#include "ios/shell/HeskRuntime.h"
#include "tests/ios/CTPlayerWorld.h"

namespace ios::testing {

class CallRecordingStageView : public CTStageView {
public:
    using CTStageView::CTStageView;

    // One player call: its entry and what it carried.
    struct Call {
        std::string entry;  // "mouse down", "mouse move", "mouse up", "double click", "touch"
        double x = 0, y = 0;
        int32_t id = -1;
        uint8_t stage = 0;
        bool primary = false;
    };
    std::vector<Call> calls;
    int ticks = 0;

    // The calls' entries, touch records with their stage and whether they are primary.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const Call& call : calls) {
            if (call.entry != "touch") {
                out.push_back(call.entry);
                continue;
            }
            char text[48];
            std::snprintf(text, sizeof text, "touch %u%s", unsigned(call.stage),
                          call.primary ? " primary" : "");
            out.push_back(text);
        }
        return out;
    }

protected:
    void playerDisplayTick(CTPlayer&) override { ++ticks; }
    void playerHandleMouse(CTPlayer&, int32_t kind, double x, double y) override {
        static const char* const kNames[] = {"mouse down", "mouse up", "mouse move"};
        calls.push_back({kNames[kind], x, y});
    }
    void playerHandleDoubleClick(CTPlayer&, double x, double y) override {
        calls.push_back({"double click", x, y});
    }
    void playerHandleTouch(CTPlayer&, const coreplayer::TouchEventData& touch) override {
        calls.push_back({"touch", touch.x, touch.y, touch.id, touch.stage, touch.primaryPoint});
    }
};

class CTStageViewWorld : public CTPlayerWorld {
protected:
    void SetUp() override {
        CTPlayerWorld::SetUp();
        m_hadRuntime = HeskRuntime::existingInstance() != nullptr;
    }
    void TearDown() override {
        for (const std::shared_ptr<CallRecordingStageView>& view : m_views) view->setPlayer(nullptr);
        m_views.clear();
        if (!m_hadRuntime) HeskRuntime::tearDownOnce();
        CTPlayerWorld::TearDown();
    }

    // A view over a player of the world, which the world ends; the world holds the view
    // until it ends or `letGo` gives the player back and drops the world's reference.
    std::shared_ptr<CallRecordingStageView> makeRecordingView(host::CGRect frame) {
        auto view = std::make_shared<CallRecordingStageView>(frame, nullptr);
        view->setPlayer(makePlayer());
        m_views.push_back(view);
        return view;
    }

    void letGo(const std::shared_ptr<CallRecordingStageView>& view) {
        view->setPlayer(nullptr);
        std::erase(m_views, view);
    }

private:
    bool m_hadRuntime = false;
    std::vector<std::shared_ptr<CallRecordingStageView>> m_views;
};

}  // namespace ios::testing
