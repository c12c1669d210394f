#include "avm1/natives/RequestHeaderBlock.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "base/memory/SystemAlloc.h"
#include "display/node/BlendModeNames.h"
#include "net/url/RequestHeaderBuilder.h"
#include "net/url/UrlText.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace avm1 {

namespace {

bool isPrintable(const std::string& text, char lowest) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < static_cast<unsigned char>(lowest) ||
            static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

// The UTF-8 text of a string or name element; empty for any other value.
std::string elementText(ScriptObject* list, int32_t index) {
    ScriptAtom value = ScriptAtom::undefined();
    if (!list->getElementAt(index, value)) return {};
    value = value.unboxed();
    if (value.kind() != kStringKind && value.kind() != kNameKind) return {};
    std::unique_ptr<char, decltype(&Zunder::systemFree)> text(value.newUtf8Copy(), &Zunder::systemFree);
    return text ? std::string(text.get()) : std::string();
}

bool isRefusedName(const std::string& given, const HeaderNameChecker* checker) {
    std::string name = given;
    for (char& c : name)
        if (c == '_') c = '-';
    if (!isPrintable(name, 33) || name.find(':') != std::string::npos) return true;
    return checker && *checker ? (*checker)(name) : net::RequestHeaderBuilder::isRefusedName(name);
}

[[noreturn]] void refuse(Quenvar::Toplevel* context, const std::string& text) {
    context->throwArgumentError(int(coreplayer::PlayerErrorId::RequestHeaderRefused), text.c_str());
}

}  // namespace

std::string buildRequestHeaderBlock(const char* contentType, ScriptAtom headers, Quenvar::Toplevel* context,
                                    const HeaderNameChecker* checker, bool* contentTypeGiven) {
    if (contentTypeGiven) *contentTypeGiven = false;
    // In sending order: the last accepted header first.
    std::vector<std::pair<std::string, std::string>> lines;
    if (ScriptObject* list = objectOf(headers)) {
        const int32_t length = list->getLength();
        for (int32_t index = 0; index + 1 < length; index += 2) {
            std::string name = elementText(list, index);
            std::string value = elementText(list, index + 1);
            if (name.empty() || value.empty()) continue;
            if (!isPrintable(value, 32)) {
                if (context) refuse(context, value);
                continue;
            }
            if (isRefusedName(name, checker)) {
                if (context) refuse(context, name);
                continue;
            }
            bool replaced = false;
            for (auto& line : lines)
                if (net::equalsAsciiNoCase(line.first, name)) {
                    line.second = std::move(value);
                    replaced = true;
                    break;
                }
            if (!replaced) lines.emplace(lines.begin(), std::move(name), std::move(value));
        }
    }
    std::string type = net::RequestHeaderBuilder::kDefaultContentType;
    if (contentType && *contentType) {
        if (isPrintable(contentType, 32)) {
            type = contentType;
            if (contentTypeGiven) *contentTypeGiven = true;
        } else if (context) {
            refuse(context, contentType);
        }
    }
    std::string text;
    for (const auto& [name, value] : lines) {
        if (net::equalsAsciiNoCase(name, "Content-Type")) {
            type = value;
            if (contentTypeGiven) *contentTypeGiven = true;
            continue;
        }
        text += "\r\n" + name + ": " + value;
    }
    return type + text;
}

bool parseBlendMode(ScriptRuntime& player, ScriptAtom value, int32_t& mode) {
    value = value.unboxed();
    switch (value.kind()) {
        case kUndefinedKind:
        case kNullKind:
            mode = 1;
            return true;
        case kIntegerKind:
        case kNumberKind: {
            const double number = player.atomToNumber(value, 0);
            if (!(number >= 1.0 && number < 16.0)) return false;
            mode = int32_t(std::trunc(number));
            return true;
        }
        case kStringKind:
        case kNameKind: {
            std::unique_ptr<char, decltype(&Zunder::systemFree)> text(value.newUtf8Copy(),
                                                                      &Zunder::systemFree);
            for (int32_t index = 0; text && index < coreplayer::kNamedBlendModeCount; ++index)
                if (std::string_view(text.get()) == coreplayer::blendModeName(index)) {
                    mode = index;
                    return true;
                }
            return false;
        }
        default:
            return false;
    }
}

int32_t bitsPerPixelOfFormat(int32_t format) {
    static constexpr int32_t kBits[] = {16, 32, 32};
    return format >= 0 && format < 3 ? kBits[format] : 0;
}

}  // namespace avm1
