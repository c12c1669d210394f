/*
 * Answers font queries from two sources: a fixed table of families, filtered by what the drawing
 * layer can supply, and a locked registry of listed faces and the system font name. Family and
 * face lookups try the registry first and fall back to the drawing layer. The registry's lock is
 * dropped before the drawing layer is asked. A font that has been made holds its own name and
 * size, so later registry changes do not reach it.
 */
#include "host/uikit/UIFont.h"

#include "host/corefoundation/CFObjects.h"
#include "host/coregraphics/CGFont.h"

#include <map>
#include <mutex>

namespace host {

namespace {

struct Family {
    const char* name;
    const char* regularFace;  // the PostScript name of its regular face
};

// familyNames walks this table from top to bottom, so the order of the rows is the order callers
// see.
constexpr Family kFamilies[] = {
    {"Thonburi", "Thonburi"},
    {"Courier New", "CourierNewPSMT"},
    {"Gurmukhi MN", "Gurmukhi MN"},
    {"Kannada Sangam MN", "Kannada Sangam MN"},
    {"Arial Hebrew", "ArialHebrew"},
    {"Arial", "ArialMT"},
    {"Malayalam Sangam MN", "Malayalam Sangam MN"},
    {"Marker Felt", "MarkerFelt-Thin"},
    {"Verdana", "Verdana"},
    {"Oriya Sangam MN", "Oriya Sangam MN"},
    {"Tamil Sangam MN", "Tamil Sangam MN"},
    {"Helvetica Neue", "HelveticaNeue"},
    {"Devanagari Sangam MN", "Devanagari Sangam MN"},
    {"Times New Roman", "TimesNewRomanPSMT"},
    {"Georgia", "Georgia"},
    {"Telugu Sangam MN", "Telugu Sangam MN"},
    {"Heiti SC", "STHeitiSC-Light"},
    {"Heiti TC", "STHeitiTC-Light"},
    {"Heiti J", "STHeitiJ-Light"},
    {"Heiti K", "STHeitiK-Light"},
    {"Apple SD Gothic Neo", "AppleSDGothicNeo-Regular"},
    {"AppleGothic", "AppleGothic"},
    {"Courier", "Courier"},
    {"Hiragino Kaku Gothic ProN", "HiraKakuProN-W3"},
    {"Gujarati Sangam MN", "Gujarati Sangam MN"},
    {"Bangla Sangam MN", "Bangla Sangam MN"},
    {"Arial Rounded MT Bold", "ArialRoundedMTBold"},
    {"Trebuchet MS", "TrebuchetMS"},
    {"Helvetica", "Helvetica"},
    {"Geeza Pro", "GeezaPro"},
    {"DB LCD Temp", "DBLCDTempBlack"},
    {"Arial Unicode MS", "ArialUnicodeMS"},
    {".SF UI Text", ".SFUIText-Regular"},
};

// One lock covers both the map and the system font name; hold it for every read or write of
// either.
struct ListedFaces {
    std::mutex lock;
    std::map<std::string, std::vector<std::string>> families;
    std::string systemFontName = ".SFUIText";
};

ListedFaces& listedFaces() {
    static ListedFaces faces;
    return faces;
}

// Asks the drawing layer through a temporary CFString, which is released here once the answer is
// in.
bool hasFace(const char* face) {
    CFStringRef name = CFStringCreateWithUTF8(face);
    const bool found = CGFontHasFontName(name);
    CFRelease(name);
    return found;
}

}  // namespace

std::vector<std::string> UIFont::familyNames() {
    std::vector<std::string> names;
    // Only the table is walked: a family known solely through setFontNamesForFamilyName is not
    // reported here.
    for (const Family& family : kFamilies)
        if (hasFace(family.regularFace)) names.emplace_back(family.name);
    return names;
}

std::vector<std::string> UIFont::fontNamesForFamilyName(const std::string& family) {
    {
        ListedFaces& listed = listedFaces();
        std::lock_guard<std::mutex> hold(listed.lock);
        auto found = listed.families.find(family);
        // A listed entry wins even when its list is empty, which makes a device family answer no
        // faces. The copy is made while the lock is still held.
        if (found != listed.families.end()) return found->second;
    }
    for (const Family& known : kFamilies)
        if (family == known.name && hasFace(known.regularFace)) return {known.regularFace};
    return {};
}

void UIFont::setFontNamesForFamilyName(const std::string& family, std::vector<std::string> faces) {
    ListedFaces& listed = listedFaces();
    std::lock_guard<std::mutex> hold(listed.lock);
    // Replaces any earlier list for the family instead of adding to it.
    listed.families[family] = std::move(faces);
}

std::shared_ptr<UIFont> UIFont::fontWithName_size(const std::string& name, double size) {
    if (name.empty()) return nullptr;
    bool listedFace = false;
    {
        ListedFaces& listed = listedFaces();
        std::lock_guard<std::mutex> hold(listed.lock);
        // The family does not matter here: a face listed under any family is enough to make a
        // font, even one the drawing layer does not have.
        for (const auto& [family, faces] : listed.families)
            for (const std::string& face : faces) listedFace = listedFace || face == name;
    }
    if (!listedFace && !hasFace(name.c_str())) return nullptr;
    return std::make_shared<UIFont>(name, size);
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(double size) {
    ListedFaces& listed = listedFaces();
    std::lock_guard<std::mutex> hold(listed.lock);
    // The name is not checked against the drawing layer or the listed faces, so this never answers
    // null, unlike fontWithName_size.
    return std::make_shared<UIFont>(listed.systemFontName, size);
}

void UIFont::setSystemFontName(std::string name) {
    ListedFaces& listed = listedFaces();
    std::lock_guard<std::mutex> hold(listed.lock);
    listed.systemFontName = std::move(name);
}

void UIFont::resetListedFamilies() {
    ListedFaces& listed = listedFaces();
    std::lock_guard<std::mutex> hold(listed.lock);
    listed.families.clear();
    // Must stay equal to the initial value in ListedFaces, or a reset would leave a different
    // system font from the one a fresh process starts with.
    listed.systemFontName = ".SFUIText";
}

}  // namespace host
