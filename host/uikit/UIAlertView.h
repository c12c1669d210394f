#pragma once
// Alerts. Nobody answers one here: a shown alert is recorded (title, message and button
// titles, in the order shown) for the headless run's log and for tests, which take them.

#include <mutex>
#include <string>
#include <vector>

namespace host {

struct ShownAlert {
    std::string title, message;
    std::vector<std::string> buttonTitles;
    bool operator==(const ShownAlert&) const = default;
};

class UIAlertView {
public:
    static void show(ShownAlert alert);
    static std::vector<ShownAlert> takeShownAlerts();
};

}  // namespace host
