#pragma once
// The shell's small array helpers: a log text of object references, the lines of a
// text or of a file of the application bundle, a stack on a vector, and the order of
// events by time stamp.

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ios {

// Each reference as a hexadecimal number of at least eight digits followed by a blank,
// for every element however many there are.
std::string hexString(std::span<const void* const> references);

// The pieces of `text` between line feeds, empty pieces left out.
std::vector<std::string> linesInString(const std::string& text);
// The lines of a file of the main bundle; none when there is no main bundle, the path
// leaves the bundle (absolute, or with a ".." component) or the file cannot be read.
std::vector<std::string> linesInBundleFile(const std::string& relativePath);

template <typename T>
void pushObject(std::vector<T>& stack, T object) {
    stack.push_back(std::move(object));
}

// The last object; the stack must not be empty.
template <typename T>
const T& topObject(const std::vector<T>& stack) {
    return stack.back();
}

// Removes the last object and hands it to the caller; the stack must not be empty.
template <typename T>
T popRetainedObject(std::vector<T>& stack) {
    T object = std::move(stack.back());
    stack.pop_back();
    return object;
}

// Ascending time stamps: 1 when `a` is later than `b`, -1 when earlier, 0 when equal.
template <typename Event>
int compareTimestamps(const Event& a, const Event& b) {
    double first = a.timestamp(), second = b.timestamp();
    return first > second ? 1 : first < second ? -1 : 0;
}

}  // namespace ios
