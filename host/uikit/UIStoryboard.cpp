#include "host/uikit/UIStoryboard.h"

#include "host/foundation/NSBundle.h"

namespace host {

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName_bundle(const std::string& name,
                                                                      std::shared_ptr<NSBundle> bundle) {
    if (!bundle) bundle = NSBundle::mainBundle();
    if (!bundle || name.empty() || !bundle->pathForResource_ofType(name, "storyboardc")) return nullptr;
    return std::make_shared<UIStoryboard>(name);
}

}  // namespace host
