#pragma once
// Hand-built OpenType layout tables for tests: table parts with offsets to the parts laid
// out after them, script, feature and lookup lists, GDEF, the substitution subtables
// most tests need, and a font made of the minimal tables and the given layout tables.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/SfntFixtures.h"
#include "text/layout/fonts/FontStream.h"

namespace coreplayer::fonttest {

// A table part whose u16 offset fields point at parts laid out after it, relative to
// its own start.
struct OtlNode {
    Bytes head;
    std::vector<std::pair<size_t, OtlNode>> children;
    OtlNode& u16(uint32_t v) {
        head.u16(v);
        return *this;
    }
    OtlNode& u32(uint32_t v) {
        head.u32(v);
        return *this;
    }
    OtlNode& offset(OtlNode child) {
        children.emplace_back(head.data.size(), std::move(child));
        head.u16(0);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        Bytes out = head;
        for (const auto& [at, child] : children) {
            out.put16(at, uint32_t(out.data.size()));
            out.bytes(child.bytes());
        }
        return out.data;
    }
};

inline OtlNode otlCoverage(const std::vector<uint32_t>& glyphs) {
    OtlNode n;
    n.u16(1).u16(uint32_t(glyphs.size()));
    for (uint32_t g : glyphs) n.u16(g);
    return n;
}
// Format 2 coverage of one range.
inline OtlNode otlCoverageRange(uint32_t first, uint32_t last) {
    OtlNode n;
    n.u16(2).u16(1).u16(first).u16(last).u16(0);
    return n;
}
// Format 2 class definition: {first, last, class} ranges.
inline OtlNode otlClasses(const std::vector<std::vector<uint32_t>>& ranges) {
    OtlNode n;
    n.u16(2).u16(uint32_t(ranges.size()));
    for (const auto& r : ranges) n.u16(r[0]).u16(r[1]).u16(r[2]);
    return n;
}
inline OtlNode otlAnchor(int x, int y) {
    OtlNode n;
    n.u16(1).u16(uint16_t(x)).u16(uint16_t(y));
    return n;
}

struct OtlLookup {
    uint32_t type = 1;
    uint32_t flag = 0;
    std::vector<OtlNode> subtables;
    uint32_t markSet = 0;
};
struct OtlFeature {
    std::string tag;
    std::vector<uint32_t> lookups;
};
// A script's default language system and its named ones, as feature indices.
struct OtlScript {
    std::string tag;
    std::vector<uint32_t> defaults;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> languages;
};

inline uint32_t otlTag(const std::string& tag) {
    return fontTag(tag[0], tag[1], tag[2], tag[3]);
}

inline OtlNode otlLangSys(const std::vector<uint32_t>& features) {
    OtlNode n;
    n.u16(0).u16(0xFFFF).u16(uint32_t(features.size()));
    for (uint32_t f : features) n.u16(f);
    return n;
}

inline std::vector<uint8_t> otlTable(const std::vector<OtlScript>& scripts,
                                     const std::vector<OtlFeature>& features,
                                     const std::vector<OtlLookup>& lookups) {
    OtlNode scriptList;
    scriptList.u16(uint32_t(scripts.size()));
    for (const OtlScript& s : scripts) {
        OtlNode script;
        script.offset(otlLangSys(s.defaults)).u16(uint32_t(s.languages.size()));
        for (const auto& [tag, list] : s.languages) script.u32(otlTag(tag)).offset(otlLangSys(list));
        scriptList.u32(otlTag(s.tag)).offset(std::move(script));
    }
    OtlNode featureList;
    featureList.u16(uint32_t(features.size()));
    for (const OtlFeature& f : features) {
        OtlNode feature;
        feature.u16(0).u16(uint32_t(f.lookups.size()));
        for (uint32_t l : f.lookups) feature.u16(l);
        featureList.u32(otlTag(f.tag)).offset(std::move(feature));
    }
    OtlNode lookupList;
    lookupList.u16(uint32_t(lookups.size()));
    for (const OtlLookup& l : lookups) {
        OtlNode lookup;
        lookup.u16(l.type).u16(l.flag).u16(uint32_t(l.subtables.size()));
        for (const OtlNode& s : l.subtables) lookup.offset(s);
        if (l.flag & 0x10) lookup.u16(l.markSet);
        lookupList.offset(std::move(lookup));
    }
    OtlNode header;
    header.u32(0x00010000)
        .offset(std::move(scriptList))
        .offset(std::move(featureList))
        .offset(std::move(lookupList));
    return header.bytes();
}

// One script "latn" with every feature, and lookup 0 under feature "test".
inline std::vector<uint8_t> otlSimpleTable(std::vector<OtlLookup> lookups) {
    return otlTable({{"latn", {0}, {}}}, {{"test", {0}}}, lookups);
}

// GDEF with glyph classes, optional mark attachment classes and mark glyph sets.
inline std::vector<uint8_t> otlGdef(const std::vector<std::vector<uint32_t>>& classes,
                                    const std::vector<std::vector<uint32_t>>& markSets = {}) {
    OtlNode n;
    n.u32(markSets.empty() ? 0x00010000 : 0x00010002).offset(otlClasses(classes)).u16(0).u16(0).u16(0);
    if (!markSets.empty()) {
        OtlNode sets;
        sets.u16(1).u16(uint32_t(markSets.size()));
        std::vector<uint8_t> coverages;
        uint32_t at = 4 + 4 * uint32_t(markSets.size());
        for (const auto& set : markSets) {
            sets.u32(at);
            std::vector<uint8_t> c = otlCoverage(set).bytes();
            coverages.insert(coverages.end(), c.begin(), c.end());
            at += uint32_t(c.size());
        }
        sets.head.bytes(coverages);
        n.offset(std::move(sets));
    }
    return n.bytes();
}

// A font made of the minimal tables and the given layout tables.
struct OtlFont {
    OpenedFont opened;
    explicit OtlFont(Tables extra) : opened(build(std::move(extra))) {}
    static std::vector<uint8_t> build(Tables extra) {
        Tables tables = minimalTables();
        for (auto& [tag, body] : extra) tables[tag] = std::move(body);
        return buildSfnt(tables);
    }
    SfntFont* font() { return opened.font; }
};

inline OtlNode otlSingle1(const std::vector<uint32_t>& covered, int delta) {
    OtlNode n;
    n.u16(1).offset(otlCoverage(covered)).u16(uint16_t(delta));
    return n;
}
inline OtlNode otlSingle2(const std::vector<uint32_t>& covered, const std::vector<uint32_t>& to) {
    OtlNode n;
    n.u16(2).offset(otlCoverage(covered)).u16(uint32_t(to.size()));
    for (uint32_t g : to) n.u16(g);
    return n;
}
inline OtlNode otlMultiple(uint32_t glyph, const std::vector<uint32_t>& to) {
    OtlNode sequence;
    sequence.u16(uint32_t(to.size()));
    for (uint32_t g : to) sequence.u16(g);
    OtlNode n;
    n.u16(1).offset(otlCoverage({glyph})).u16(1).offset(std::move(sequence));
    return n;
}
// An AlternateSet has the layout of a Sequence.
inline OtlNode otlAlternate(uint32_t glyph, const std::vector<uint32_t>& to) {
    return otlMultiple(glyph, to);
}
// Ligatures of one first glyph: {ligature, component 2, component 3, ...}.
inline OtlNode otlLigatures(uint32_t first, const std::vector<std::vector<uint32_t>>& ligatures) {
    OtlNode set;
    set.u16(uint32_t(ligatures.size()));
    for (const auto& l : ligatures) {
        OtlNode lig;
        lig.u16(l[0]).u16(uint32_t(l.size()));
        for (size_t k = 1; k < l.size(); ++k) lig.u16(l[k]);
        set.offset(std::move(lig));
    }
    OtlNode n;
    n.u16(1).offset(otlCoverage({first})).u16(1).offset(std::move(set));
    return n;
}

}  // namespace coreplayer::fonttest
