#include "host/foundation/NSProcessInfo.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace host {

namespace {

std::vector<std::string> runningProcessArguments() {
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::map<std::string, std::string> runningProcessEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos) environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

}  // namespace

NSProcessInfo::NSProcessInfo()
    : m_arguments(runningProcessArguments()), m_environment(runningProcessEnvironment()) {
    if (!m_arguments.empty()) m_processName = m_arguments.front().substr(m_arguments.front().rfind('/') + 1);
}

NSProcessInfo& NSProcessInfo::processInfo() {
    static NSProcessInfo instance;
    return instance;
}

std::vector<std::string> NSProcessInfo::arguments() const {
    std::lock_guard lock(m_lock);
    return m_arguments;
}

std::map<std::string, std::string> NSProcessInfo::environment() const {
    std::lock_guard lock(m_lock);
    return m_environment;
}

std::string NSProcessInfo::processName() const {
    std::lock_guard lock(m_lock);
    return m_processName;
}

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const {
    std::lock_guard lock(m_lock);
    return m_operatingSystemVersion;
}

void NSProcessInfo::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(m_lock);
    m_arguments = std::move(arguments);
}

void NSProcessInfo::setEnvironment(std::map<std::string, std::string> environment) {
    std::lock_guard lock(m_lock);
    m_environment = std::move(environment);
}

void NSProcessInfo::setProcessName(std::string name) {
    std::lock_guard lock(m_lock);
    m_processName = std::move(name);
}

void NSProcessInfo::setOperatingSystemVersion(NSOperatingSystemVersion version) {
    std::lock_guard lock(m_lock);
    m_operatingSystemVersion = version;
}

}  // namespace host
