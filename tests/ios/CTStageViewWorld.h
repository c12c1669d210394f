#pragma once
// Stage views for a test: a view whose player entries are recorded in the order the
// view calls them (not passed on), over a player the test world made, and the runtime
// host the view's layer brings into being let go again afterwards.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/uikit/UITouchInjection.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTUtilities.h"
#include "player/input/PointerInput.h"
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
    // The gesture records handed on, in order, as they were when handed on.
    struct Gesture {
        GestureKind kind;
        coreplayer::GestureEventData data;
    };
    std::vector<Gesture> gestures;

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
    void playerHandleGesture(CTPlayer&, GestureKind kind, coreplayer::GestureEventData& gesture) override {
        gestures.push_back({kind, gesture});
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

// A key window of 320 by 480 points whose only view is a recording stage view, laid out
// for a stage of the same size, so a stage point is a view point times the screen scale.
class KeyWindowStageViewWorld : public CTStageViewWorld {
protected:
    void SetUp() override {
        CTStageViewWorld::SetUp();
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {320, 480}});
        view = makeRecordingView({{0, 0}, {320, 480}});
        view->setContentSize({320, 480});
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        view->removeFromSuperview();
        window.reset();
        CTStageViewWorld::TearDown();
    }
    host::UITouchInjection& inject() { return window->touchInjection(); }
    static double scaled(double points) { return points * CTUtilities::scale(); }

    std::shared_ptr<host::UIWindow> window;
    std::shared_ptr<CallRecordingStageView> view;
};

}  // namespace ios::testing
