#pragma once
// A file reference whose script side keeps its byte arrays in vectors and records its
// events.

#include <set>
#include <string>
#include <vector>

#include "net/fileref/FileReference.h"

namespace nettest {

using net::FileEvent;
using net::FileReference;

// A script side that keeps its byte array in a vector and records its events, with the
// byte counts of "progress" events.
class RecordingFileReference final : public FileReference {
public:
    using FileReference::FileReference;

    bool alive = true;
    bool refuseResize = false;
    bool managerWentFirst = false;
    std::vector<FileEvent> events;
    std::vector<uint8_t> data;    // the load target
    std::vector<uint8_t> source;  // the save source
    int pins = 0;
    int releases = 0;
    std::set<std::string> listens;

    std::vector<std::string> eventTypes() const {
        std::vector<std::string> types;
        for (const FileEvent& event : events) types.push_back(event.type);
        return types;
    }

    bool scriptObjectAlive() const override { return alive; }
    void deliverEvent(const FileEvent& event) override { events.push_back(event); }
    void managerGone() override {
        managerWentFirst = true;
        FileReference::managerGone();
    }

protected:
    bool resizeLoadTarget(uint32_t length) override {
        if (refuseResize) return false;
        data.reserve(length);
        return true;
    }
    void appendToLoadTarget(const uint8_t* bytes, size_t length) override {
        data.insert(data.end(), bytes, bytes + length);
    }
    uint32_t saveSourceLength() override { return uint32_t(source.size()); }
    void copyFromSaveSource(uint32_t offset, uint8_t* out, uint32_t length) override {
        std::copy(source.begin() + offset, source.begin() + offset + length, out);
    }
    void pinOwner(bool pinned) override { pins += pinned ? 1 : -1; }
    void releaseScriptRefs() override { ++releases; }
    bool hasListener(const std::string& type) const override { return listens.count(type) != 0; }
};

}  // namespace nettest
