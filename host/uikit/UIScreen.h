#pragma once
// The main screen: its bounds in points, its scale (pixels per point) and its native
// scale, which a screen may not answer. The values are what the headless run or a test
// sets, starting as a 375 by 812 point screen of scale 3 without a native scale. Reads
// and writes are serialised.

#include <mutex>
#include <optional>

#include "host/coregraphics/CGGeometry.h"

namespace host {

class UIScreen {
public:
    static UIScreen& mainScreen();

    CGRect bounds() const;
    // The bounds less the status bar's thickness, taken from the top edge, while it shows.
    CGRect applicationFrame() const;
    double scale() const;
    // Nothing when the screen does not answer a native scale.
    std::optional<double> nativeScale() const;

    void setBounds(CGRect bounds);
    void setScale(double scale);
    void setNativeScale(std::optional<double> nativeScale);

private:
    mutable std::mutex m_lock;
    CGRect m_bounds{{0, 0}, {375, 812}};
    double m_scale = 3.0;
    std::optional<double> m_nativeScale;
};

}  // namespace host
