#include "tools/swf/MovieDescription.h"

#include <type_traits>

namespace swfwriter {

bool isGradient(FillKind kind) {
    return uint8_t(kind) & 0x10;
}
bool isBitmap(FillKind kind) {
    return uint8_t(kind) & 0x40;
}

// A record that brings new arrays is read before them, so selections after it
// start a record of their own and index the new arrays.
StyleChange& ShapePath::openStyleChange() {
    if (records.empty() || !std::holds_alternative<StyleChange>(records.back()) ||
        std::get<StyleChange>(records.back()).newStyles)
        records.emplace_back(StyleChange{});
    return std::get<StyleChange>(records.back());
}

ShapePath& ShapePath::moveTo(int32_t x, int32_t y) {
    StyleChange& change = openStyleChange();
    change.move = true;
    change.moveX = x;
    change.moveY = y;
    return *this;
}

ShapePath& ShapePath::lineTo(int32_t x, int32_t y) {
    records.emplace_back(Edge{false, 0, 0, x, y});
    return *this;
}

ShapePath& ShapePath::curveTo(int32_t controlX, int32_t controlY, int32_t x, int32_t y) {
    records.emplace_back(Edge{true, controlX, controlY, x, y});
    return *this;
}

ShapePath& ShapePath::fill0(uint32_t index) {
    openStyleChange().fill0 = index;
    return *this;
}

ShapePath& ShapePath::fill1(uint32_t index) {
    openStyleChange().fill1 = index;
    return *this;
}

ShapePath& ShapePath::line(uint32_t index) {
    openStyleChange().line = index;
    return *this;
}

// The selections already made index the old arrays, so the new ones come in
// a record of their own.
ShapePath& ShapePath::newStyles(StyleArrays styles) {
    StyleChange change;
    change.newStyles = std::move(styles);
    records.emplace_back(std::move(change));
    return *this;
}

static_assert(std::is_nothrow_move_constructible_v<Tag::variant> &&
                  std::is_nothrow_move_assignable_v<Tag::variant>,
              "a tag moves without throwing, as its variant does");
Tag::Tag(const Tag& other) = default;
Tag::Tag(Tag&& other) noexcept = default;
Tag& Tag::operator=(const Tag& other) = default;
Tag& Tag::operator=(Tag&& other) noexcept = default;
Tag::~Tag() = default;

}  // namespace swfwriter
