/*
 * Puts up a launch image view, swaps its picture once the device reports a usable orientation, and
 * lets go of it when the stage takes over. loadView makes the view, viewDidLoad starts the
 * rotation observer, and deviceDidRotate does the one swap and ends the observing. The
 * m_listeningForRotation flag keeps starts and stops paired, and a null m_defaultImageView means
 * that the showing is over.
 */
#include "ios/shell/view/CTDefaultImageViewController.h"

#include <cstdlib>
#include <string>

#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIDeviceOrientationNotifications.h"
#include "host/uikit/UIWindow.h"

namespace ios {

CTDefaultImageViewController::~CTDefaultImageViewController() {
    // The observer's block holds a bare `this`, so it has to be removed before the members go.
    stopListeningForRotation();
    m_defaultImageView.reset();
}

void CTDefaultImageViewController::storeLaunchOrientation(int64_t orientation) {
    if (auto delegate = m_applicationDelegate.lock()) delegate->storeLaunchOrientation(orientation);
}

void CTDefaultImageViewController::loadView() {
    m_hasLaunchCompleted = false;
    m_listeningForRotation = false;
    m_defaultImageView = std::make_shared<host::UIImageView>(m_descriptor.currentLaunchImage());
    // An app with a default orientation reports it at once, 3 for landscape or 1 for portrait;
    // otherwise nothing is stored until a rotation arrives.
    if (m_descriptor.hasDefaultOrientation())
        storeLaunchOrientation(m_descriptor.wantsLandscape() ? kLaunchOrientationLandscape
                                                             : kLaunchOrientationPortrait);
    setView(m_defaultImageView);
}

void CTDefaultImageViewController::viewDidLoad() {
    startListeningForRotation();
    UIViewController::viewDidLoad();
}

void CTDefaultImageViewController::startListeningForRotation() {
    // UIKit counts begin and end calls, so a second start without this check would leave
    // orientation notifications running after the one stop.
    if (m_listeningForRotation) return;
    host::UIDevice& device = host::UIDevice::currentDevice();
    host::beginGeneratingDeviceOrientationNotifications(device);
    // The observer is removed by the destructor at the latest, so `this` outlives it.
    m_rotationObserver = host::NSNotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        host::UIDeviceOrientationDidChangeNotification, nullptr,
        [this](const host::NSNotification& notification) { deviceDidRotate(notification); });
    m_listeningForRotation = true;
}

void CTDefaultImageViewController::stopListeningForRotation() {
    if (!m_listeningForRotation) return;
    host::endGeneratingDeviceOrientationNotifications(host::UIDevice::currentDevice());
    host::NSNotificationCenter::defaultCenter().removeObserver(m_rotationObserver);
    m_rotationObserver = 0;
    m_listeningForRotation = false;
}

void CTDefaultImageViewController::deviceDidRotate(const host::NSNotification& /*notification*/) {
    const int64_t orientation = host::UIDevice::currentDevice().orientation();
    // Face up (5) returns here with the observer still in place, so a later portrait (1) is still
    // handled.
    if (!isValidDeviceOrientation(orientation)) return;
    host::UIApplication::sharedApplication().setStatusBarOrientation(orientation);
    setImageViewForDeviceOrientation(orientation);
    storeLaunchOrientation(orientation);
    stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(int64_t orientation) {
    // The view is already gone if stageLoaded or detachImageView ran first.
    if (!m_defaultImageView) return;
    m_defaultImageView->setImage(m_descriptor.defaultImageForDeviceOrientation(orientation));
    const std::shared_ptr<host::UIWindow> key = host::UIWindow::keyWindow();
    m_defaultImageView->setFrame(key ? key->bounds() : host::CGRectZero);
}

bool CTDefaultImageViewController::systemAnswersRotation() {
    const std::string version = host::UIDevice::currentDevice().systemVersion();
    // strtol stops at the first dot, so "10.2" gives 10 and "7.1" gives 7.
    return std::strtol(version.c_str(), nullptr, 10) >= 8;
}

bool CTDefaultImageViewController::shouldAutorotate() {
    return systemAnswersRotation() && UIViewController::shouldAutorotate();
}

uint64_t CTDefaultImageViewController::supportedInterfaceOrientations() {
    // Before system version 8 the mask is empty, matching the false from shouldAutorotate.
    return systemAnswersRotation() ? UIViewController::supportedInterfaceOrientations() : 0;
}

void CTDefaultImageViewController::stageLoaded() {
    m_hasLaunchCompleted = true;
    if (m_defaultImageView) m_defaultImageView->removeFromSuperview();
    m_defaultImageView.reset();
}

std::shared_ptr<host::UIImageView> CTDefaultImageViewController::detachImageView() {
    // The move leaves the member null, so a second call returns null; unlike stageLoaded, this
    // does not mark the launch as completed.
    std::shared_ptr<host::UIImageView> imageView = std::move(m_defaultImageView);
    if (imageView) imageView->removeFromSuperview();
    return imageView;
}

}  // namespace ios
