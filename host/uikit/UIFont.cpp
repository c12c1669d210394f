#include "host/uikit/UIFont.h"

#include "host/corefoundation/CFObjects.h"
#include "host/coregraphics/CGFont.h"

namespace host {

namespace {

struct Family {
    const char* name;
    const char* regularFace;  // the PostScript name of its regular face
};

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

bool hasFace(const char* face) {
    CFStringRef name = CFStringCreateWithUTF8(face);
    const bool found = CGFontHasFontName(name);
    CFRelease(name);
    return found;
}

}  // namespace

std::vector<std::string> UIFont::familyNames() {
    std::vector<std::string> names;
    for (const Family& family : kFamilies)
        if (hasFace(family.regularFace)) names.emplace_back(family.name);
    return names;
}

}  // namespace host
