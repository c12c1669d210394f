#pragma once
// Sets Mesa's OpenGL ES version override for the contexts made while it lives (null:
// no override), and puts back what was there before.

#include <cstdlib>
#include <optional>
#include <string>

namespace gputest {

class GLESVersionOverride {
public:
    explicit GLESVersionOverride(const char* version) {
        if (const char* old = std::getenv(kName)) m_previous = old;
        if (version)
            setenv(kName, version, 1);
        else
            unsetenv(kName);
    }
    ~GLESVersionOverride() {
        if (m_previous)
            setenv(kName, m_previous->c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char* kName = "MESA_GLES_VERSION_OVERRIDE";
    std::optional<std::string> m_previous;
};

}  // namespace gputest
