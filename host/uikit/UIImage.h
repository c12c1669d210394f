#pragma once
// An image loaded by name from the main bundle. No pixels are decoded here: an image is
// the bundle file it came from and the rotation it was last drawn with (an image
// orientation code: 0 up, 1 down, 2 left, 3 right), which is what the shell decides and
// tests read.

#include <cstdint>
#include <memory>
#include <string>

namespace host {

class UIImage {
public:
    // Null when there is no main bundle or it holds no file of that name.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);

    UIImage(std::string name, std::string path, int32_t drawnRotation)
        : m_name(std::move(name)), m_path(std::move(path)), m_drawnRotation(drawnRotation) {}

    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    int32_t drawnRotation() const { return m_drawnRotation; }

private:
    std::string m_name, m_path;
    int32_t m_drawnRotation;
};

}  // namespace host
