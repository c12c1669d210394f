#pragma once
// The process's description: its arguments, environment, name and the operating
// system version it reports. The shared instance starts with what the running process
// has (its command line, its environment, the last component of its first argument)
// and the version 0.0.0; each value can be set, so a test plays any process and
// system. Reads and writes are serialised.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct NSOperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
};

class NSProcessInfo {
public:
    static NSProcessInfo& processInfo();

    std::vector<std::string> arguments() const;
    std::map<std::string, std::string> environment() const;
    std::string processName() const;
    NSOperatingSystemVersion operatingSystemVersion() const;

    void setArguments(std::vector<std::string> arguments);
    void setEnvironment(std::map<std::string, std::string> environment);
    void setProcessName(std::string name);
    void setOperatingSystemVersion(NSOperatingSystemVersion version);

    NSProcessInfo();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_arguments;
    std::map<std::string, std::string> m_environment;
    std::string m_processName;
    NSOperatingSystemVersion m_operatingSystemVersion;
};

}  // namespace host
