/*
 * Keeps one process-wide set of device facts that the setters overwrite and the getters copy out,
 * each access under the same mutex.
 */
#include "host/uikit/UIDevice.h"

#include <cstdlib>

namespace host {

UIDevice& UIDevice::currentDevice() {
    // Built on the first call; the language runs that construction once even when threads race to
    // it.
    static UIDevice device;
    return device;
}

std::string UIDevice::model() const {
    std::lock_guard lock(m_lock);
    return m_model;
}

std::string UIDevice::machine() const {
    std::lock_guard lock(m_lock);
    return m_machine;
}

std::string UIDevice::systemVersion() const {
    std::lock_guard lock(m_lock);
    return m_systemVersion;
}

double UIDevice::systemVersionValue() const {
    std::lock_guard lock(m_lock);
    return std::strtod(m_systemVersion.c_str(), nullptr);
}

int64_t UIDevice::orientation() const {
    std::lock_guard lock(m_lock);
    return m_orientation;
}

int64_t UIDevice::userInterfaceIdiom() const {
    std::lock_guard lock(m_lock);
    // Reads the member directly, because calling model() here would lock the non-recursive mutex a
    // second time. The match is exact, so "iPod Touch" gets the phone idiom.
    return m_model == "iPad" ? kUserInterfaceIdiomPad : kUserInterfaceIdiomPhone;
}

void UIDevice::setModel(std::string model) {
    std::lock_guard lock(m_lock);
    m_model = std::move(model);
}

void UIDevice::setMachine(std::string machine) {
    std::lock_guard lock(m_lock);
    m_machine = std::move(machine);
}

void UIDevice::setSystemVersion(std::string version) {
    std::lock_guard lock(m_lock);
    m_systemVersion = std::move(version);
}

void UIDevice::setOrientation(int64_t orientation) {
    std::lock_guard lock(m_lock);
    m_orientation = orientation;
}

}  // namespace host
