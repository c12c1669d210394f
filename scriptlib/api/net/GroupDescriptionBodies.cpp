// The compiled members of GroupSpecifier. Every setting is stored as its encoded option
// text, lower-case hexadecimal: an option is the VLU of its byte length, the VLU of its
// id, then its data, which is hexadecimal already. The specifier is "G:", the version
// option from version 2 on, the group options, "00", the addresses and peers, then the
// plain passwords; only the digests of the passwords stand before "00".
//
// Addresses are read as the script half reads them: first as IPv6 (tokens of "::", ":",
// brackets, dotted quads and hexadecimal runs; a port after "]" or given), and when that
// raises any error, as IPv4 with the first dotted quad found anywhere in the text.

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.net.h"
#include "ApiCode.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/net/GroupDescriptionClass.h"
#include "api/net/GroupDescriptionObject.h"
#include "base/text/ByteString.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace GroupSpecifier = vantor_net_GroupSpecifier;
namespace Fields = vantor_net_GroupSpecifier::instance;

namespace {

// Builds the text of a group specifier out of pieces that are encoded when they are set, not when
// the text is asked for. Each setter turns its value into option text and stores it in a field,
// and the text methods only join those fields in a fixed order. The constructor has to fill the
// fields first, because a null field would join as "null" and a null flag would read as set. Bad
// addresses raise their errors before anything is stored. The static members give script the same
// encoders without touching an object.
enum OptionId : uint32_t {
    kRoutingOption = 0x00,
    kMulticastOption = 0x01,
    kObjectReplicationOption = 0x02,
    kPostingOption = 0x03,
    kPublishDigestOption = 0x05,
    kPostingDigestOption = 0x07,
    kIpMulticastAddressOption = 0x0a,
    kBootstrapPeerOption = 0x0b,
    kServerChannelOption = 0x0c,
    kPeerToPeerDisabledOption = 0x0d,
    kTagOption = 0x0e,
    kPublishPasswordOption = 0x15,
    kPostingPasswordOption = 0x17,
    kIpMulticastMemberUpdatesOption = 0x1b,
    kVersionOption = 0x7f,
};

constexpr int32_t kMaxSupportedGroupspecVersion = 2;
// Movies below SWF version 18 start at specifier version 1, from 18 on at version 2.
constexpr int32_t kFirstSwfVersionOfVersion2 = 18;
constexpr uint32_t kUniqueTagBytes = 32;

// The size is passed along, so the text is not measured by looking for a terminating zero.
String* latin1(MethodEnv* env, const std::string& text) {
    return env->core()->newStringLatin1(text.data(), int32_t(text.size()));
}

// What the script half's `+` makes of a string: null joins as "null".
String* join(MethodEnv* env, String* left, String* right) {
    AvmCore* core = env->core();
    return core->concatStrings(left ? left : core->nullString, right ? right : core->nullString);
}

// Joins from left to right, starting from the empty string. A null part adds the four letters
// "null", so fields that go in here are kept empty and not null when they hold nothing.
String* join(MethodEnv* env, std::initializer_list<String*> parts) {
    String* text = env->core()->emptyString;
    for (String* part : parts) text = join(env, text, part);
    return text;
}

[[noreturn]] void throwEmpty(MethodEnv* env, int classId) {
    bodies::throwWithMessage(env, classId, env->core()->emptyString);
}

// The class object holds the digest and the random source used below. The cast is unchecked, so
// the class at this index must be a GroupDescriptionClass.
GroupDescriptionClass* classOf(MethodEnv* env) {
    return static_cast<GroupDescriptionClass*>(apiClass(env->toplevel(), GroupSpecifier::classIndex));
}

// ----- the encodings

// Appends two digits; false from 256 on.
bool appendHexByte(std::string& text, uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Tested before anything is appended, so a refused value leaves `text` as it was. 167 gives
    // "a7", and 5 gives "05" with its leading zero.
    if (value >= 256) return false;
    text += kDigits[value >> 4];
    text += kDigits[value & 15];
    return true;
}

// Two digits; RangeError with an empty message from 256 on.
std::string hexByte(MethodEnv* env, uint32_t value) {
    std::string text;
    // Where the caller already masks the value or reads it from a byte, this cannot raise. It
    // matters for the parts of an IPv4 address, where 300 ends here.
    if (!appendHexByte(text, value)) throwEmpty(env, Toplevel::kRangeErrorClass);
    return text;
}

// Writes the value in groups of seven bits, the highest group first. Every byte but the last has
// its top bit set, which tells a reader that more follow. 300 is 2 * 128 + 44, so the last byte is
// 2c, the one before it is 0x80 | 2, and the text is "822c".
std::string vlu(MethodEnv* env, uint32_t value) {
    // The lowest group is written outside the loop, so 0 still gives one byte, "00".
    std::string text = hexByte(env, value & 0x7f);
    for (value >>= 7; value; value >>= 7) text = hexByte(env, 0x80 | (value & 0x7f)) + text;
    return text;
}

// The length counts the body's characters two to a byte, whatever they are.
String* toOption(MethodEnv* env, uint32_t id, String* data) {
    // The id belongs to the counted body, so an option without data still has length 1. With id
    // 0x0e and data "6162" the body is "0e6162", six characters or three bytes, and the option is
    // "030e6162". An odd character count is rounded down.
    String* body = join(env, latin1(env, vlu(env, id)), data);
    return join(env, latin1(env, vlu(env, uint32_t(body->length() / 2))), body);
}

// Writes the text as UTF-8 with no length in front, so a character outside ASCII takes more than
// one byte. Writing leaves the position behind the last byte, which saltedSha256 relies on to
// append.
ByteArrayObject* stringToBytes(MethodEnv* env, String* text) {
    ByteArrayObject* bytes = ByteArrayObject::create(env->toplevel());
    bytes->writeUTFBytes(text);
    return bytes;
}

String* byteArrayToHex(MethodEnv* env, ScriptObject* bytes) {
    auto* array = dynamic_cast<ByteArrayObject*>(bytes);
    // A null argument and an object of another class both end up here, since the cast gives null
    // for either.
    if (!array) env->toplevel()->throwTypeError(ErrorId::NullObjectReference);
    const ByteArray& content = array->byteArray();
    std::string text;
    text.reserve(2 * content.length());
    // Reads by index from the first byte, so the array's position neither matters nor changes.
    for (uint32_t i = 0; i < content.length(); ++i) text += hexByte(env, content.readableArray()[i]);
    return latin1(env, text);
}

String* sha256Of(MethodEnv* env, ScriptObject* bytes) {
    return classOf(env)->calcSHA256Digest(bytes);
}

// The salt's hexadecimal, then the digest of the salt's bytes followed by all of `data`.
String* saltedSha256(MethodEnv* env, String* salt, ScriptObject* data) {
    // Without a salt the result is the bare digest, with nothing standing in front of it.
    if (!salt || salt->length() == 0) return sha256Of(env, data);
    ByteArrayObject* bytes = stringToBytes(env, salt);
    // Has to be taken before the data is appended, or the result would begin with the data's bytes
    // as well as the salt's.
    String* saltHex = byteArrayToHex(env, bytes);
    // The position still stands behind the salt, so the data lands after it. Offset 0 with length
    // 0 means the whole array.
    bytes->writeBytes(dynamic_cast<ByteArrayObject*>(data), 0, 0);
    // Put back to the start before the digest is taken, as setPassword does with the password's
    // bytes.
    bytes->set_position(0);
    return join(env, saltHex, sha256Of(env, bytes));
}

// Serves the static encoders. The password "ab" with id 0x15 gives "03156162". An empty password
// still gives an option here, "0115", where setPassword stores the empty string.
String* passwordOption(MethodEnv* env, uint32_t id, String* password) {
    return toOption(env, id, byteArrayToHex(env, stringToBytes(env, password)));
}

// ----- addresses

// The text with every unit outside ASCII made a character that no pattern takes.
std::string asciiOf(String* text) {
    std::string ascii;
    // A null address reads as empty text, in which neither reader finds an address.
    if (!text) return ascii;
    ascii.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t unit = text->charAt(i);
        // Replacing a unit, and not dropping it, keeps the characters around it apart: two digits
        // with a foreign letter between them stay two runs. A zero unit is replaced in the same
        // way.
        ascii += unit < 0x80 && unit ? char(unit) : '\x7f';
    }
    return ascii;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Gives 0 when `at` is at or past the end, so callers may pass the place after a separator without
// checking it first.
size_t digitRun(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// A decimal run as a number, rounded as the script's number conversion rounds it.
double decimalValue(const std::string& digits) {
    // `digits` holds only decimal digits, so a leading zero changes nothing: "010" is 10.
    return std::strtod(digits.c_str(), nullptr);
}

uint32_t toUint32(double value) {
    return uint32_t(AvmCore::doubleToInt32(value));
}

// Four runs of digits joined by dots at `at`, the last run as long as it goes; the runs
// are returned in `numbers`. Each run before a dot can take no shorter length, since a
// digit never stands for a dot.
bool dottedQuadAt(const std::string& text, size_t at, std::string numbers[4], size_t& end) {
    // `end` is set only on success, while `numbers` may be partly filled on failure. In
    // "1.2.3.4.5" the first four runs are taken and `end` points at the last dot; what may follow
    // is for the caller to decide.
    size_t position = at;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (position >= text.size() || text[position] != '.') return false;
            ++position;
        }
        const size_t run = digitRun(text, position);
        if (!run) return false;
        numbers[i] = text.substr(position, run);
        position += run;
    }
    end = position;
    return true;
}

// The first place in `text` where a dotted quad stands, in brackets when `bracketed`,
// followed by ":" and a port run when `withPort`.
bool findIpv4(const std::string& text, bool bracketed, bool withPort, std::string numbers[4],
              std::string& port) {
    for (size_t start = 0; start < text.size(); ++start) {
        size_t position = start;
        if (bracketed) {
            if (text[position] != '[') continue;
            ++position;
        }
        size_t end;
        if (!dottedQuadAt(text, position, numbers, end)) continue;
        position = end;
        if (bracketed) {
            if (position >= text.size() || text[position] != ']') continue;
            ++position;
        }
        if (withPort) {
            if (position >= text.size() || text[position] != ':') continue;
            // A colon with no digit behind it does not count as a port.
            const size_t run = digitRun(text, position + 1);
            if (!run) continue;
            port = text.substr(position + 1, run);
        }
        return true;
    }
    return false;
}

// Appends a 16-bit value's two bytes, the high one from the value divided by 256 as an
// int; false when that is no byte.
bool appendWord(std::string& text, double value) {
    // Only the high byte can be refused, as the low one is masked to 255. 1935 / 256 is cut to 7
    // and 1935 & 255 is 143, so the text is "078f". 65536 gives 256 for the high byte and fails
    // with nothing appended.
    return appendHexByte(text, uint32_t(AvmCore::doubleToInt32(value / 256))) &&
           appendHexByte(text, uint32_t(AvmCore::doubleToInt32(value) & 255));
}

std::string portBytes(MethodEnv* env, double port) {
    std::string text;
    if (!appendWord(text, port)) throwEmpty(env, Toplevel::kRangeErrorClass);
    return text;
}

std::string inetToHex4(MethodEnv* env, String* address, Atom port) {
    const std::string text = asciiOf(address);
    std::string numbers[4];
    std::string portDigits;
    double portValue;
    // Only null and undefined count as no port; a given 0 is used as port 0.
    const bool portGiven = !isNullOrUndefinedAtom(port);
    if (portGiven) {
        portValue = double(env->core()->toInt32(port));
        // With a port given, whatever follows the address in the text is ignored, a port included.
        if (!findIpv4(text, true, false, numbers, portDigits) &&
            !findIpv4(text, false, false, numbers, portDigits))
            bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass,
                                     bodies::poolString(env, strings::invalidAddress));
    } else {
        if (!findIpv4(text, true, true, numbers, portDigits) &&
            !findIpv4(text, false, true, numbers, portDigits))
            bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass,
                                     bodies::poolString(env, strings::invalidAddress));
        portValue = decimalValue(portDigits);
    }
    std::string hex;
    // A part above 255 raises a RangeError here, while a text with no quad in it has already
    // raised an ArgumentError.
    for (const std::string& number : numbers) hex += hexByte(env, toUint32(decimalValue(number)));
    return hex + portBytes(env, portValue);
}

// The tokens of an IPv6 address text, as the global pattern
// (::)|([:\[\]])|(\d+\.\d+\.\d+\.\d+)|([0-9a-fA-F]+) finds them; other characters are skipped.
std::vector<std::string> ipv6Tokens(const std::string& text) {
    // For "[fe80::1]:80" the tokens are "[", "fe80", "::", "1", "]", ":" and "80".
    std::vector<std::string> tokens;
    size_t position = 0;
    while (position < text.size()) {
        const char c = text[position];
        std::string numbers[4];
        size_t end;
        // Tested before the single colon, which would otherwise split "::" into two tokens and
        // lose the place where zeros are to be filled in.
        if (c == ':' && position + 1 < text.size() && text[position + 1] == ':') {
            end = position + 2;
        } else if (c == ':' || c == '[' || c == ']') {
            end = position + 1;
        } else if (dottedQuadAt(text, position, numbers, end)) {
        } else if (isHexDigit(c)) {
            end = position;
            while (end < text.size() && isHexDigit(text[end])) ++end;
        } else {
            // A skipped character still ends the run before it, so "12g34" gives "12" and "34".
            ++position;
            continue;
        }
        tokens.push_back(text.substr(position, end - position));
        position = end;
    }
    return tokens;
}

// What reading an address as IPv6 ends in; the script half raises the two faults with
// empty messages.
enum class Ipv6Fault { None, Argument, Range };

// Reads the tokens once from left to right. `head` collects the digits before "::" and `tail`
// those after it, so that the gap can be filled at the end. Faults are returned and not raised,
// because encodeIPMulticastAddress goes on to try IPv4. `result` is written only on success, and
// `port` is a copy, so the caller's port stays as it was.
Ipv6Fault inetToHex6(MethodEnv* env, String* address, Atom port, std::string& result) {
    AvmCore* core = env->core();
    const std::vector<std::string> tokens = ipv6Tokens(asciiOf(address));
    if (tokens.empty()) return Ipv6Fault::Argument;
    std::string head, tail;
    bool colonSeen = false, doubleColonSeen = false, portNext = false;
    for (const std::string& token : tokens) {
        std::string numbers[4];
        size_t end;
        if (token == "]") {
            // After "]" the next value is the port. The ":" between them only sets `colonSeen`.
            portNext = true;
        } else if (token == "::") {
            // With two gaps nobody could tell how many zeros belong in each.
            if (doubleColonSeen) return Ipv6Fault::Range;
            doubleColonSeen = colonSeen = true;
        } else if (token == ":") {
            colonSeen = true;
        } else if (token == "[") {
        } else if (portNext) {
            // A port in the text conflicts with a given one, unless that one is 0, null or
            // undefined. A second port in the text fails here too, since the first one is by then
            // a non-empty string.
            if (AvmCore::toBoolean(port)) return Ipv6Fault::Argument;
            // Kept as text, so that it is read further down as a decimal number: "80" is eighty
            // and not 0x80.
            port = latin1(env, token)->toAtom();
        } else if (dottedQuadAt(token, 0, numbers, end)) {
            if (!colonSeen || (!doubleColonSeen && head.size() != 24)) return Ipv6Fault::Argument;
            // A quad ends the address, so a later value can only be the port.
            portNext = true;
            // The quad goes into `tail` even without a "::"; then 24 digits of `head` and 8 of
            // `tail` make the full 32 and no zeros are added.
            for (const std::string& number : numbers)
                if (!appendHexByte(tail, toUint32(decimalValue(number)))) return Ipv6Fault::Range;
        } else {
            // Each group becomes four digits, so "1" is written as "0001". "12345" is 74565, more
            // than 16 bits hold, and gives a range fault.
            double parsed = 0;
            for (char digit : token) parsed = parsed * 16 + Zunder::hexDigitValue(digit);
            const int32_t value = AvmCore::doubleToInt32(parsed);
            if (value >= 65536 || !appendWord(doubleColonSeen ? tail : head, double(value)))
                return Ipv6Fault::Range;
            portNext = false;
        }
    }
    if (!colonSeen) return Ipv6Fault::Argument;
    if (head.size() + tail.size() > 32) return Ipv6Fault::Range;
    // Fills the gap between both halves up to 16 bytes. For "fe80::1" that is "fe80", 24 zeros and
    // "0001".
    head.append(32 - head.size() - tail.size(), '0');
    // The port must come from the argument or from the text; an address alone is not enough.
    if (isNullOrUndefinedAtom(port)) return Ipv6Fault::Argument;
    const int32_t portValue = core->toInt32(port);
    if (portValue < 0 || portValue > 65535) return Ipv6Fault::Range;
    // 36 digits in all, 32 of address and 4 of port. Port 80 adds "0050".
    result = head + tail + hexByte(env, uint32_t(portValue >> 8)) + hexByte(env, uint32_t(portValue & 255));
    return Ipv6Fault::None;
}

// For callers that have already settled on IPv6: a fault becomes a script error here and no IPv4
// reading is tried. The two fault cases need no break, as throwEmpty never returns.
std::string inetToHex6OrThrow(MethodEnv* env, String* address, Atom port) {
    std::string result;
    switch (inetToHex6(env, address, port, result)) {
        case Ipv6Fault::None:
            return result;
        case Ipv6Fault::Argument:
            throwEmpty(env, Toplevel::kArgumentErrorClass);
        case Ipv6Fault::Range:
            throwEmpty(env, Toplevel::kRangeErrorClass);
    }
    return result;
}

// The option: the address with its port, then the source's bytes when one is given.
String* encodeIPMulticastAddress(MethodEnv* env, String* address, Atom port, String* source) {
    std::string value;
    const bool isIpv6 = inetToHex6(env, address, port, value) == Ipv6Fault::None;
    if (!isIpv6) value = inetToHex4(env, address, port);
    if (source && source->length() > 0) {
        // The readers insist on a port, so the source is given 0, which neither of them treats as
        // missing.
        const Atom noPort = intToAtom(0);
        // The source has to be of the same family as the address; there is no second try in the
        // other one.
        const std::string sourceHex =
            isIpv6 ? inetToHex6OrThrow(env, source, noPort) : inetToHex4(env, source, noPort);
        // Cuts off the four digits of the made-up port. An IPv4 source so adds 8 digits and an
        // IPv6 source 32.
        value += sourceHex.substr(0, sourceHex.size() - 4);
    }
    return toOption(env, kIpMulticastAddressOption, latin1(env, value));
}

// ----- the flag options

String* flagOption(MethodEnv* env, uint32_t id, bool enabled) {
    // An enabled flag is a bare id, "0101" for multicast. A disabled one is empty text and leaves
    // no trace in the specifier.
    return enabled ? toOption(env, id, env->core()->emptyString) : env->core()->emptyString;
}

// What the getters answer: whether the field is not the empty string (a null one is not).
bool isSet(String* field) {
    return !field || field->length() != 0;
}

}  // namespace

// ----- construction

Atom vantor_net_GroupSpecifier_iinit(GroupDescriptionObject* self, ::Quenvar::String* p_name,
                                     MethodEnv* env) {
    Fields::storeSlotDefaults(self, env);
    GroupSpecifier::constructBase(self, env);
    // The base constructor has run by now, but no option has been stored when an empty or null
    // name is refused.
    if (!p_name || p_name->length() == 0)
        bodies::throwWithMessage(env, Toplevel::kArgumentErrorClass,
                                 bodies::poolString(env, strings::nameCanNotBeEmpty));
    // The name becomes the hexadecimal of its UTF-8 bytes: "ab" is stored as "030e6162".
    Fields::set_private_m_tag(self,
                              toOption(env, kTagOption, byteArrayToHex(env, stringToBytes(env, p_name))));
    // Empty and not null, so that the specifier shows nothing here until makeUnique is called.
    Fields::set_private_m_unique(self, env->core()->emptyString);
    // Turning every flag off stores empty text in its field, which makes the getters answer false
    // from the start.
    Fields::call_set_routingEnabled(self, false);
    Fields::call_set_multicastEnabled(self, false);
    Fields::call_set_objectReplicationEnabled(self, false);
    Fields::call_set_postingEnabled(self, false);
    // A null password takes the clearing branch of setPassword, which empties the password field
    // and the digest field together.
    Fields::call_setPublishPassword(self, nullptr, nullptr);
    Fields::call_setPostingPassword(self, nullptr, nullptr);
    vantor_net_GroupSpecifier_instance_private_clearIPMulticastAddresses(self, env);
    vantor_net_GroupSpecifier_instance_private_clearBootstrapPeers(self, env);
    Fields::call_set_serverChannelEnabled(self, false);
    Fields::call_set_peerToPeerDisabled(self, false);
    Fields::call_set_ipMulticastMemberUpdatesEnabled(self, false);
    Fields::set_private_m_minGroupspecVersion(self,
                                              self->get_swfVersion() < kFirstSwfVersionOfVersion2 ? 1 : 2);
    return kUndefinedAtom;
}

// A secure source that fails leaves the tag as it was and raises an Error, so no
// specifier is ever made unique with a predictable or empty tag.
Atom vantor_net_GroupSpecifier_instance_makeUnique(GroupDescriptionObject* self, MethodEnv* env) {
    String* random = classOf(env)->GetCryptoRandomString(kUniqueTagBytes);
    if (!random) throwEmpty(env, Toplevel::kErrorClass);
    // Uses the same option id as the name, so a unique specifier carries two tag options. Calling
    // again replaces the random one and does not add a third.
    Fields::set_private_m_unique(self, toOption(env, kTagOption, random));
    return kUndefinedAtom;
}

// ----- the flags

bool vantor_net_GroupSpecifier_instance_get_routingEnabled(GroupDescriptionObject* self, MethodEnv*) {
    // No separate boolean is kept; for each flag the stored option text is itself the state.
    return isSet(Fields::get_private_m_routing(self));
}

Atom vantor_net_GroupSpecifier_instance_set_routingEnabled(GroupDescriptionObject* self, bool p_enabled,
                                                           MethodEnv* env) {
    // Stores "0100" when enabled. The id is zero but the length is not, so it cannot be taken for
    // the "00" that ends the group options.
    Fields::set_private_m_routing(self, flagOption(env, kRoutingOption, p_enabled));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_multicastEnabled(GroupDescriptionObject* self, MethodEnv*) {
    return isSet(Fields::get_private_m_multicast(self));
}

Atom vantor_net_GroupSpecifier_instance_set_multicastEnabled(GroupDescriptionObject* self, bool p_enabled,
                                                             MethodEnv* env) {
    Fields::set_private_m_multicast(self, flagOption(env, kMulticastOption, p_enabled));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_objectReplicationEnabled(GroupDescriptionObject* self,
                                                                     MethodEnv*) {
    return isSet(Fields::get_private_m_objectReplication(self));
}

Atom vantor_net_GroupSpecifier_instance_set_objectReplicationEnabled(GroupDescriptionObject* self,
                                                                     bool p_enabled, MethodEnv* env) {
    Fields::set_private_m_objectReplication(self, flagOption(env, kObjectReplicationOption, p_enabled));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_postingEnabled(GroupDescriptionObject* self, MethodEnv*) {
    return isSet(Fields::get_private_m_posting(self));
}

Atom vantor_net_GroupSpecifier_instance_set_postingEnabled(GroupDescriptionObject* self, bool p_enabled,
                                                           MethodEnv* env) {
    Fields::set_private_m_posting(self, flagOption(env, kPostingOption, p_enabled));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_peerToPeerDisabled(GroupDescriptionObject* self, MethodEnv*) {
    return isSet(Fields::get_private_m_disablePeerToPeer(self));
}

Atom vantor_net_GroupSpecifier_instance_set_peerToPeerDisabled(GroupDescriptionObject* self, bool p_disable,
                                                               MethodEnv* env) {
    // The sense is turned round compared with the other flags: the option's presence, "010d", says
    // that something is off.
    Fields::set_private_m_disablePeerToPeer(self, flagOption(env, kPeerToPeerDisabledOption, p_disable));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_ipMulticastMemberUpdatesEnabled(GroupDescriptionObject* self,
                                                                            MethodEnv*) {
    return isSet(Fields::get_private_m_ipMulticastMemberUpdates(self));
}

Atom vantor_net_GroupSpecifier_instance_set_ipMulticastMemberUpdatesEnabled(GroupDescriptionObject* self,
                                                                            bool p_enabled, MethodEnv* env) {
    // Although it concerns multicast addresses, this flag is stored apart from them and stands
    // before "00", as part of the group options.
    Fields::set_private_m_ipMulticastMemberUpdates(
        self, flagOption(env, kIpMulticastMemberUpdatesOption, p_enabled));
    return kUndefinedAtom;
}

bool vantor_net_GroupSpecifier_instance_get_serverChannelEnabled(GroupDescriptionObject* self, MethodEnv*) {
    return isSet(Fields::get_private_m_openServerChannel(self));
}

Atom vantor_net_GroupSpecifier_instance_set_serverChannelEnabled(GroupDescriptionObject* self, bool p_enabled,
                                                                 MethodEnv* env) {
    Fields::set_private_m_openServerChannel(self, flagOption(env, kServerChannelOption, p_enabled));
    return kUndefinedAtom;
}

// ----- passwords, peers and addresses

// The digest goes before "00", into the group's identity; the password itself only into
// the authorizations. No password clears both.
namespace {

using FieldSetter = void (*)(ScriptObject*, ::Quenvar::String*);
// Publishing and posting share this code and differ only in the two ids and the two field setters
// passed in. A password's option and its digest's option have to go to matching fields, since the
// texts place them on different sides of "00".
void setPassword(GroupDescriptionObject* self, ::Quenvar::String* password, ::Quenvar::String* salt,
                 uint32_t passwordId, FieldSetter setPasswordField, uint32_t digestId,
                 FieldSetter setDigestField, MethodEnv* env) {
    // An empty password counts as none, whatever salt comes with it.
    if (!password || password->length() == 0) {
        setPasswordField(self, env->core()->emptyString);
        setDigestField(self, env->core()->emptyString);
        return;
    }
    ByteArrayObject* bytes = stringToBytes(env, password);
    bytes->set_position(0);
    setPasswordField(self, toOption(env, passwordId, byteArrayToHex(env, bytes)));
    // The digest is taken over the same UTF-8 bytes that the password option shows. With a salt,
    // the option's data begins with the salt in hexadecimal.
    setDigestField(self, toOption(env, digestId, saltedSha256(env, salt, bytes)));
}

}  // namespace

Atom vantor_net_GroupSpecifier_instance_setPublishPassword(GroupDescriptionObject* self,
                                                           ::Quenvar::String* p_password,
                                                           ::Quenvar::String* p_salt, MethodEnv* env) {
    // A later call replaces both fields, so a specifier holds at most one publish password.
    setPassword(self, p_password, p_salt, kPublishPasswordOption, Fields::set_private_m_publishAuth,
                kPublishDigestOption, Fields::set_private_m_publishAuthHash, env);
    return kUndefinedAtom;
}

Atom vantor_net_GroupSpecifier_instance_setPostingPassword(GroupDescriptionObject* self,
                                                           ::Quenvar::String* p_password,
                                                           ::Quenvar::String* p_salt, MethodEnv* env) {
    setPassword(self, p_password, p_salt, kPostingPasswordOption, Fields::set_private_m_postingAuth,
                kPostingDigestOption, Fields::set_private_m_postingAuthHash, env);
    return kUndefinedAtom;
}

// The peer ID goes in unchanged; it is expected to be hexadecimal already.
Atom vantor_net_GroupSpecifier_instance_addBootstrapPeer(GroupDescriptionObject* self,
                                                         ::Quenvar::String* p_peerID, MethodEnv* env) {
    // Peers are appended in the order they are added, and one added twice is listed twice.
    Fields::set_private_m_bootstrapPeers(self, join(env, Fields::get_private_m_bootstrapPeers(self),
                                                    toOption(env, kBootstrapPeerOption, p_peerID)));
    return kUndefinedAtom;
}

Atom vantor_net_GroupSpecifier_instance_addIPMulticastAddress(GroupDescriptionObject* self,
                                                              ::Quenvar::String* p_address, Atom p_port,
                                                              ::Quenvar::String* p_source, MethodEnv* env) {
    // Encoded before the field is written, so a bad address raises its error and leaves the list
    // as it was.
    String* option = encodeIPMulticastAddress(env, p_address, p_port, p_source);
    // Each address is a complete option of its own, so appending is enough and earlier ones need
    // no change.
    Fields::set_private_m_ipMulticastAddresses(
        self, join(env, Fields::get_private_m_ipMulticastAddresses(self), option));
    return kUndefinedAtom;
}

Atom vantor_net_GroupSpecifier_instance_private_clearIPMulticastAddresses(GroupDescriptionObject* self,
                                                                          MethodEnv* env) {
    // Set to empty text because the add method joins onto this field, and a null would put "null"
    // at its front.
    Fields::set_private_m_ipMulticastAddresses(self, env->core()->emptyString);
    return kUndefinedAtom;
}

Atom vantor_net_GroupSpecifier_instance_private_clearBootstrapPeers(GroupDescriptionObject* self,
                                                                    MethodEnv* env) {
    Fields::set_private_m_bootstrapPeers(self, env->core()->emptyString);
    return kUndefinedAtom;
}

// ----- the texts

::Quenvar::String* vantor_net_GroupSpecifier_instance_groupspecWithoutAuthorizations(
    GroupDescriptionObject* self, MethodEnv* env) {
    const int32_t version = Fields::get_private_m_minGroupspecVersion(self);
    // Version 1 is expressed by leaving the option out. Version 2 is written as "027f02": two
    // bytes, the id 7f and the value.
    String* versionOption = version >= 2
                                ? toOption(env, kVersionOption, latin1(env, vlu(env, uint32_t(version))))
                                : env->core()->emptyString;
    // The order is part of the result, so moving a field changes the text for the same settings.
    // Name "ab" at version 2, with nothing else set, gives "G:027f02030e616200". The "00" stands
    // where an option's length would be, and no option built here has length 0, since each counts
    // its id.
    return join(env,
                {latin1(env, "G:"), versionOption, Fields::get_private_m_routing(self),
                 Fields::get_private_m_multicast(self), Fields::get_private_m_objectReplication(self),
                 Fields::get_private_m_posting(self), Fields::get_private_m_publishAuthHash(self),
                 Fields::get_private_m_postingAuthHash(self), Fields::get_private_m_openServerChannel(self),
                 Fields::get_private_m_disablePeerToPeer(self), Fields::get_private_m_tag(self),
                 Fields::get_private_m_unique(self), Fields::get_private_m_ipMulticastMemberUpdates(self),
                 latin1(env, "00"), vantor_net_GroupSpecifier_instance_private_groupspecExtras(self, env)});
}

::Quenvar::String* vantor_net_GroupSpecifier_instance_private_groupspecExtras(GroupDescriptionObject* self,
                                                                              MethodEnv* env) {
    // Addresses come before peers, in whatever order the two kinds were added.
    return join(env, Fields::get_private_m_ipMulticastAddresses(self),
                Fields::get_private_m_bootstrapPeers(self));
}

::Quenvar::String* vantor_net_GroupSpecifier_instance_authorizations(GroupDescriptionObject* self,
                                                                     MethodEnv* env) {
    // Publish comes before posting; without passwords this is empty, and the specifiers with and
    // without authorizations are then the same.
    return join(env, Fields::get_private_m_publishAuth(self), Fields::get_private_m_postingAuth(self));
}

::Quenvar::String* vantor_net_GroupSpecifier_instance_groupspecWithAuthorizations(
    GroupDescriptionObject* self, MethodEnv* env) {
    // Nothing is put between the two texts, as each authorization option carries its own length.
    return join(env, Fields::call_groupspecWithoutAuthorizations(self), Fields::call_authorizations(self));
}

::Quenvar::String* vantor_net_GroupSpecifier_instance_toString(GroupDescriptionObject* self, MethodEnv*) {
    // The text includes the passwords in hexadecimal; groupspecWithoutAuthorizations gives the one
    // that leaves them out.
    return Fields::call_groupspecWithAuthorizations(self);
}

// ----- the version

int32_t vantor_net_GroupSpecifier_instance_get_minGroupspecVersion(GroupDescriptionObject* self, MethodEnv*) {
    return Fields::get_private_m_minGroupspecVersion(self);
}

Atom vantor_net_GroupSpecifier_instance_set_minGroupspecVersion(GroupDescriptionObject* self,
                                                                int32_t p_version, MethodEnv*) {
    // Only the lower limit is applied: 0 and -3 become 1, and higher numbers are kept as given.
    Fields::set_private_m_minGroupspecVersion(self, p_version < 1 ? 1 : p_version);
    return kUndefinedAtom;
}

int32_t vantor_net_GroupSpecifier_statics_get_maxSupportedGroupspecVersion(GroupDescriptionClass*,
                                                                           MethodEnv*) {
    return kMaxSupportedGroupspecVersion;
}

// ----- the static encoders

::Quenvar::String* vantor_net_GroupSpecifier_statics_encodePostingAuthorization(GroupDescriptionClass*,
                                                                                ::Quenvar::String* p_password,
                                                                                MethodEnv* env) {
    // For a password that is not empty this is the same text that setPostingPassword stores, so it
    // can be put behind a specifier in the way groupspecWithAuthorizations does it.
    return passwordOption(env, kPostingPasswordOption, p_password);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_encodePublishAuthorization(GroupDescriptionClass*,
                                                                                ::Quenvar::String* p_password,
                                                                                MethodEnv* env) {
    return passwordOption(env, kPublishPasswordOption, p_password);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_encodeIPMulticastAddressSpec(
    GroupDescriptionClass*, ::Quenvar::String* p_address, Atom p_port, ::Quenvar::String* p_source,
    MethodEnv* env) {
    // Gives one complete option and adds it to no object; joining it to a specifier is left to the
    // caller.
    return encodeIPMulticastAddress(env, p_address, p_port, p_source);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_encodeBootstrapPeerIDSpec(GroupDescriptionClass*,
                                                                               ::Quenvar::String* p_peerID,
                                                                               MethodEnv* env) {
    return toOption(env, kBootstrapPeerOption, p_peerID);
}

// ----- the private statics

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_toOption(GroupDescriptionClass*, uint32_t p_id,
                                                                      ::Quenvar::String* p_data,
                                                                      MethodEnv* env) {
    return toOption(env, p_id, p_data);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_vlu(GroupDescriptionClass*, uint32_t p_value,
                                                                 MethodEnv* env) {
    return latin1(env, vlu(env, p_value));
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_hexByte(GroupDescriptionClass*, uint32_t p_value,
                                                                     MethodEnv* env) {
    return latin1(env, hexByte(env, p_value));
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_byteArrayToHex(GroupDescriptionClass*,
                                                                            ScriptObject* p_bytes,
                                                                            MethodEnv* env) {
    return byteArrayToHex(env, p_bytes);
}

// Returns a newly created array on each call, so the caller may change it freely.
ScriptObject* vantor_net_GroupSpecifier_statics_private_stringToBytes(GroupDescriptionClass*,
                                                                      ::Quenvar::String* p_text,
                                                                      MethodEnv* env) {
    // The array's position is left at its end, where the writing stopped.
    return stringToBytes(env, p_text);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_SHA256(GroupDescriptionClass*,
                                                                    ScriptObject* p_bytes, MethodEnv* env) {
    return sha256Of(env, p_bytes);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_SaltedSHA256(GroupDescriptionClass*,
                                                                          ::Quenvar::String* p_salt,
                                                                          ScriptObject* p_data,
                                                                          MethodEnv* env) {
    return saltedSha256(env, p_salt, p_data);
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_inet_ptohex4(GroupDescriptionClass*,
                                                                          ::Quenvar::String* p_address,
                                                                          Atom p_port, MethodEnv* env) {
    return latin1(env, inetToHex4(env, p_address, p_port));
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_inet_ptohex6(GroupDescriptionClass*,
                                                                          ::Quenvar::String* p_address,
                                                                          Atom p_port, MethodEnv* env) {
    return latin1(env, inetToHex6OrThrow(env, p_address, p_port));
}

::Quenvar::String* vantor_net_GroupSpecifier_statics_private_encodeIPMulticastAddress(
    GroupDescriptionClass*, ::Quenvar::String* p_address, Atom p_port, ::Quenvar::String* p_source,
    MethodEnv* env) {
    return encodeIPMulticastAddress(env, p_address, p_port, p_source);
}

}  // namespace abcblock::Api::code
