// The compiled bodies of VideoStreamSettings and H264VideoStreamSettings. Every value
// starts at -1, "not set", which each setter lets through; other values are clamped
// into their ranges and never refused. The H.264 profile and level must be ones the
// encoder knows, in any letter case for the profile and for "1b"; both are kept as
// they were given.

#include <cmath>
#include <initializer_list>

#include "ApiCallsPackage.vantor.media.h"
#include "ApiCode.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Settings = vantor_media_VideoStreamSettings::instance;
namespace H264Settings = vantor_media_H264VideoStreamSettings::instance;

namespace {

// Limits the stream values a script hands over and keeps them in private fields of the object,
// from which the getters read them back unchanged. The work happens on the way in, so a getter's
// answer is only as well bounded as its setter made it. The H.264 setter checks both of its texts
// before it stores either, so a refused call leaves the former pair in place. The codec getters
// look at no field and answer a fixed interned name.
constexpr int32_t kNotSet = -1;
constexpr int32_t kLargestFrameSide = 1920;
constexpr double kMostFramesPerSecond = 60;
constexpr int32_t kBestQuality = 100;
constexpr int32_t kLongestKeyFrameInterval = 300;

// Below `least` becomes `least` and above `most` becomes `most`; "not set" stays.
int32_t clampUnlessNotSet(int32_t value, int32_t least, int32_t most) {
    // "Not set" has to be caught before the range test, since -1 lies below both lower limits in
    // use and would turn into 0 or 1. With a range of 1 to 1920, -1 stays -1, -2 and 0 become 1,
    // and 2500 becomes 1920.
    if (value == kNotSet) return value;
    return value < least ? least : value > most ? most : value;
}

// `word` has to be lower case itself, as only `text` is folded. `text` must not be null;
// setProfileLevel rules that out before it calls here.
bool equalsIgnoringCase(::Quenvar::String* text, const char* word) {
    ::Quenvar::String* lower = text->toLowerCase();
    return lower->equalsLatin1(word);
}

// ArgumentError 2008 naming `name`.
[[noreturn]] void notAccepted(MethodEnv* env, const char* name) {
    env->toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration,
                                        env->core()->newStringLatin1(name));
}

}  // namespace

Atom vantor_media_VideoStreamSettings_instance_setMode(ScriptObject* self, int32_t p_width, int32_t p_height,
                                                       double p_fps, MethodEnv*) {
    const int32_t width = clampUnlessNotSet(p_width, 1, kLargestFrameSide);
    const int32_t height = clampUnlessNotSet(p_height, 1, kLargestFrameSide);
    // NaN is replaced first because fmin returns its other argument when one is NaN, which would
    // turn NaN into 60.
    double fps = std::isnan(p_fps) ? 0 : p_fps;
    // Only exactly -1 survives as a negative rate: -0.5 and -2 become 0. Unlike a frame side, the
    // rate may be 0.
    if (fps < 0 && fps != kNotSet) fps = 0;
    // -1 passes this limit untouched, being below 60; infinity becomes 60.
    fps = std::fmin(fps, kMostFramesPerSecond);
    Settings::set_private_m_height(self, height);
    Settings::set_private_m_width(self, width);
    Settings::set_private_m_fps(self, fps);
    return kUndefinedAtom;
}

Atom vantor_media_VideoStreamSettings_instance_setQuality(ScriptObject* self, int32_t p_bandwidth,
                                                          int32_t p_quality, MethodEnv*) {
    // Bandwidth has a lower limit only: -5 becomes 0, -1 stays, and large values are kept.
    Settings::set_private_m_bandwidth(self, p_bandwidth < 0 && p_bandwidth != kNotSet ? 0 : p_bandwidth);
    // Quality may be 0, where the frame sides and the key frame interval start at 1; 150 becomes
    // 100.
    Settings::set_private_m_quality(self, clampUnlessNotSet(p_quality, 0, kBestQuality));
    return kUndefinedAtom;
}

Atom vantor_media_VideoStreamSettings_instance_setKeyFrameInterval(ScriptObject* self,
                                                                   int32_t p_keyFrameInterval, MethodEnv*) {
    // An interval of 0 becomes 1 and one of 1000 becomes 300.
    Settings::set_private_m_keyFrameInterval(
        self, clampUnlessNotSet(p_keyFrameInterval, 1, kLongestKeyFrameInterval));
    return kUndefinedAtom;
}

int32_t vantor_media_VideoStreamSettings_instance_get_width(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_width(self);
}

int32_t vantor_media_VideoStreamSettings_instance_get_height(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_height(self);
}

double vantor_media_VideoStreamSettings_instance_get_fps(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_fps(self);
}

int32_t vantor_media_VideoStreamSettings_instance_get_bandwidth(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_bandwidth(self);
}

int32_t vantor_media_VideoStreamSettings_instance_get_quality(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_quality(self);
}

int32_t vantor_media_VideoStreamSettings_instance_get_keyFrameInterval(ScriptObject* self, MethodEnv*) {
    return Settings::get_private_m_keyFrameInterval(self);
}

::Quenvar::String* vantor_media_VideoStreamSettings_instance_get_codec(ScriptObject*, MethodEnv* env) {
    return env->core()->internStringLatin1("Sorenson");
}

Atom vantor_media_H264VideoStreamSettings_instance_setProfileLevel(ScriptObject* self,
                                                                   ::Quenvar::String* p_profile,
                                                                   ::Quenvar::String* p_level,
                                                                   MethodEnv* env) {
    // The profile is checked in full before the level is looked at, so a bad profile together with
    // a null level raises the ArgumentError for the profile and not the TypeError.
    if (!p_profile) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    if (!equalsIgnoringCase(p_profile, "baseline") && !equalsIgnoringCase(p_profile, "main"))
        notAccepted(env, "profile");
    if (!p_level) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    // Of the levels only "1b" holds a letter, so the others are compared without folding.
    bool known = p_level->equalsLatin1("1") || equalsIgnoringCase(p_level, "1b");
    // Levels are compared as texts and not as numbers, so "3" passes while "3.0" is refused.
    for (const char* level :
         {"1.1", "1.2", "1.3", "2", "2.1", "2.2", "3", "3.1", "3.2", "4", "4.1", "4.2", "5", "5.1"})
        known = known || p_level->equalsLatin1(level);
    if (!known) notAccepted(env, "level");
    H264Settings::set_private_m_profile(self, p_profile);
    H264Settings::set_private_m_level(self, p_level);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_media_H264VideoStreamSettings_instance_get_profile(ScriptObject* self, MethodEnv*) {
    return H264Settings::get_private_m_profile(self);
}

::Quenvar::String* vantor_media_H264VideoStreamSettings_instance_get_level(ScriptObject* self, MethodEnv*) {
    return H264Settings::get_private_m_level(self);
}

::Quenvar::String* vantor_media_H264VideoStreamSettings_instance_get_codec(ScriptObject*, MethodEnv* env) {
    return env->core()->internStringLatin1("H264Avc");
}

}  // namespace abcblock::Api::code
