/*
 * Carries stage requests to the client of the current view and builds the lists scripts ask for.
 * The orientation calls look the view up anew each time and, without one, do nothing or answer a
 * default. The video and Stage3D lists test the owner's permission before anything else and lean
 * on the base class for an empty vector to fill.
 */
#include "api/display/CTPlatformStage.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/StageObject.h"
#include "api/display3D/Stage3DObject.h"
#include "api/media/StageVideoObject.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "vm/builtins/objects/VectorObject.h"

namespace Quenvar {

void CTPlatformStage::setFullScreenSourceRect(RectangleObject* rectangle) {
    const coreplayer::SecurityContext* caller = callerContext();
    // A caller of version 17 or later is ignored without an error; at version 16, or with no
    // caller context, the call goes on to the base class.
    if (caller && caller->swfVersion > kLastVersionSettingSourceRect) return;
    PlatformStage::setFullScreenSourceRect(rectangle);
}

void CTPlatformStage::setOrientation(String* name) {
    if (coreplayer::View* shown = view()) shown->getClient()->setOrientation(orientationCode(name));
}

void CTPlatformStage::setAspectRatio(String* name) {
    if (coreplayer::View* shown = view()) shown->getClient()->setAspectRatio(aspectRatioCode(name));
}

String* CTPlatformStage::getDeviceOrientation() {
    coreplayer::View* shown = view();
    const auto code =
        shown ? shown->getClient()->getDeviceOrientation() : coreplayer::ViewClient::Orientation::kUnknown;
    return newString(orientationName(code));
}

bool CTPlatformStage::getAutoOrients() {
    coreplayer::View* shown = view();
    return shown && shown->getClient()->getAutoOrients();
}

void CTPlatformStage::setAutoOrients(bool autoOrients) {
    if (coreplayer::View* shown = view()) shown->getClient()->setAutoOrients(autoOrients);
}

ScriptObject* CTPlatformStage::getSupportedOrientations() {
    static constexpr const char* kSupported[] = {"default", "rotatedLeft", "rotatedRight", "upsideDown"};
    // Made on the first call and answered again afterwards; the 4 must match the length of the
    // array above.
    if (!m_supportedOrientations) m_supportedOrientations = newStringVector(kSupported, 4);
    return m_supportedOrientations.get();
}

// The same vector while the view's count stays, refilled from the view's list.
ScriptObject* CTPlatformStage::getStageVideos(StageObject* stage) {
    stage->requireOwnerPermissions();
    coreplayer::View* shown = view();
    if (!shown) return PlatformStage::getStageVideos(stage);
    // The view's list is brought up to date before its count is read, because the count decides
    // whether the kept vector still fits.
    shown->updateStageVideos();
    const int32_t count = shown->getStageVideoCount();
    auto* list = static_cast<ObjectVectorObject*>(m_stageVideos.get());
    if (!list || int64_t(list->get_length()) != count) {
        // The member is cleared first, so that the base class does not find the old vector there.
        m_stageVideos = nullptr;
        list = static_cast<ObjectVectorObject*>(PlatformStage::getStageVideos(stage));
        list->set_length(uint32_t(count));
    }
    for (int32_t i = 0; i < count; ++i) {
        Quenvar::StageVideoObject* video = shown->getStageVideoAt(i);
        // A slot without a video object becomes null, so every index below the count is written on
        // each call.
        list->setUintProperty(uint32_t(i), video ? video->toAtom() : kNullObjectAtom);
    }
    return list;
}

ScriptObject* CTPlatformStage::getStage3Ds(StageObject* stage) {
    stage->requireOwnerPermissions();
    if (m_stage3Ds) return m_stage3Ds.get();
    auto* list = static_cast<ObjectVectorObject*>(PlatformStage::getStage3Ds(stage));
    auto* first = static_cast<Stage3DObject*>(constructBlockClass(
        m_toplevel.get(), ClassBlock::Api, abcblock::Api::vantor_display_Stage3D::classIndex, {}));
    first->setStage(stage, 0);
    const Atom element = first->toAtom();
    list->push(&element, 1);
    // List and view share one object: element 0 here is also slot 0 there.
    if (coreplayer::View* shown = view()) shown->setStage3D(0, first);
    return list;
}

}  // namespace Quenvar
