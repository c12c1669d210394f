#pragma once
// A view that shows one image; nothing is drawn here, the view only holds the image.

#include <memory>

#include "host/uikit/UIImage.h"
#include "host/uikit/UIView.h"

namespace host {

class UIImageView : public UIView {
public:
    explicit UIImageView(std::shared_ptr<UIImage> image) : m_image(std::move(image)) {}

    const std::shared_ptr<UIImage>& image() const { return m_image; }
    void setImage(std::shared_ptr<UIImage> image) { m_image = std::move(image); }

private:
    std::shared_ptr<UIImage> m_image;
};

}  // namespace host
