#pragma once
// The device the process runs on: its model name ("iPhone", "iPad", "iPod Touch"),
// its hardware model identifier ("iPhone10,3"), its system version text and its
// orientation (0 unknown, 1 portrait, 2 upside down, 3 landscape left, 4 landscape
// right, 5 face up, 6 face down). No hardware answers here: the values are what the
// headless run or a test sets, starting as an iPhone in portrait. The interface idiom
// follows the model: the pad idiom for "iPad", else the phone idiom. Reads and writes
// are serialised.

#include <cstdint>
#include <mutex>
#include <string>

namespace host {

class UIDevice {
public:
    static UIDevice& currentDevice();

    std::string model() const;
    std::string machine() const;
    std::string systemVersion() const;
    // The leading number of the version text ("8.1.2" reads 8.1), 0 without one.
    double systemVersionValue() const;
    int64_t orientation() const;
    enum UserInterfaceIdiom : int64_t { kUserInterfaceIdiomPhone = 0, kUserInterfaceIdiomPad = 1 };
    int64_t userInterfaceIdiom() const;

    void setModel(std::string model);
    void setMachine(std::string machine);
    void setSystemVersion(std::string version);
    void setOrientation(int64_t orientation);

private:
    mutable std::mutex m_lock;
    std::string m_model = "iPhone";
    std::string m_machine = "iPhone10,3";
    std::string m_systemVersion = "14.0";
    int64_t m_orientation = 1;
};

}  // namespace host
