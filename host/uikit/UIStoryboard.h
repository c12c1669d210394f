#pragma once
// A storyboard, as far as the shell asks for one: whether a compiled storyboard of a name
// exists in a bundle. It exists when the bundle (the main bundle when none is given)
// holds NAME.storyboardc; nothing is loaded from it.

#include <memory>
#include <string>

namespace host {

class NSBundle;

class UIStoryboard {
public:
    // Null when the bundle holds no storyboard of that name (or there is no bundle).
    static std::shared_ptr<UIStoryboard> storyboardWithName_bundle(const std::string& name,
                                                                   std::shared_ptr<NSBundle> bundle);

    const std::string& name() const { return m_name; }

    explicit UIStoryboard(std::string name) : m_name(std::move(name)) {}

private:
    std::string m_name;
};

}  // namespace host
