#pragma once
// A colour as UIKit's text views take it: four components from 0 to 1, red, green, blue
// and alpha, compared exactly. A plain value; safe from any thread.

namespace host {

struct UIColor {
    double red = 0, green = 0, blue = 0, alpha = 0;

    static UIColor colorWithRed_green_blue_alpha(double red, double green, double blue, double alpha) {
        return {red, green, blue, alpha};
    }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    bool operator==(const UIColor&) const = default;
};

}  // namespace host
