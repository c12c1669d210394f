#pragma once
// What geometry asks of the player that owns a matrix: whether the content now running
// is SWF 8 or later, which makes new matrices take the float form. The player
// implements it; geometry code takes it as a pointer that may be null (fixed form).

namespace Zunder {

class ContentVersionSource {
public:
    virtual bool isSwf8OrLater() const = 0;

protected:
    ~ContentVersionSource() = default;
};

inline bool prefersFloatMatrices(const ContentVersionSource* player) {
    return player && player->isSwf8OrLater();
}

}  // namespace Zunder
