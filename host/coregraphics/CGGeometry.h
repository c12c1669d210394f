#pragma once
// The plain geometry values of the drawing layer: points, sizes and rectangles in
// points, as doubles. A rectangle is its origin and size as given; nothing here
// standardizes a negative size.

namespace host {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

inline constexpr CGRect CGRectZero{};

}  // namespace host
