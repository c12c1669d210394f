#include "host/uikit/UIImage.h"

#include "host/foundation/NSBundle.h"

namespace host {

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return nullptr;
    auto path = bundle->pathForResource_ofType(name, "");
    if (!path) return nullptr;
    return std::make_shared<UIImage>(name, *path, 0);
}

}  // namespace host
