#pragma once
// The native extensions registered with the process: each record names its extension's
// initializer and finalizer, which are found by name in the table of entry points that
// the executable links in, and keeps what the extension initializer handed back.
//
// A record's state goes from registered to loaded on the first context made for it; a
// failed load is tried again by the next. The extension initializer therefore runs once
// per process, on the main thread, when the first context of its extension is made. The
// table owns its records: the first registration of an id wins.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/external/NXK.h"

namespace coreplayer {

// One pair of the linked table; the table ends with a null name.
struct ExtensionEntryPoint {
    const char* name;
    void* function;
};

// Names compare over at most this many characters; the first match wins.
inline constexpr size_t kEntryPointNameCompared = 120;

// Null for a null or empty name and for a name that is not in the table.
void* findExtensionEntryPoint(const ExtensionEntryPoint* table, const char* name);

class ExtensionRecord {
public:
    enum class State : uint32_t { Registered = 0, Loaded = 1, LoadFailed = 3 };

    ExtensionRecord(std::string id, std::string directory, std::string initializerName,
                    std::string finalizerName);
    virtual ~ExtensionRecord() = default;
    ExtensionRecord(const ExtensionRecord&) = delete;
    ExtensionRecord& operator=(const ExtensionRecord&) = delete;

    // A context made without a context initializer has no functions.
    virtual void initializeContext(const uint8_t* contextType, NXKContext context, uint32_t* functionCount,
                                   const NXKNamedFunction** functions) = 0;
    virtual void finalizeContext(NXKContext context) = 0;
    // Answers success.
    virtual bool load() = 0;
    virtual bool unload() = 0;

    // Loads a record that is not loaded; answers whether it is loaded now.
    bool ensureLoaded();
    bool isLoaded() const { return m_state == State::Loaded; }
    State state() const { return m_state; }
    const std::string& id() const { return m_id; }
    const std::string& directory() const { return m_directory; }
    const std::string& initializerName() const { return m_initializerName; }
    const std::string& finalizerName() const { return m_finalizerName; }

private:
    std::string m_id;
    std::string m_directory;
    std::string m_initializerName;
    std::string m_finalizerName;
    State m_state = State::Registered;
};

// An extension whose initializer hands back its data and its context initializer and
// finalizer; a missing initializer leaves the extension loaded without them.
class ExtensionLibrary : public ExtensionRecord {
public:
    using ExtensionRecord::ExtensionRecord;

    void initializeContext(const uint8_t* contextType, NXKContext context, uint32_t* functionCount,
                           const NXKNamedFunction** functions) override;
    void finalizeContext(NXKContext context) override;
    bool load() override;
    bool unload() override;

protected:
    virtual NXKExtensionInitializer findInitializer() = 0;
    virtual NXKExtensionFinalizer findFinalizer() = 0;

private:
    void* m_extensionData = nullptr;
    NXKContextInitializer m_contextInitializer = nullptr;
    NXKContextFinalizer m_contextFinalizer = nullptr;
};

// An extension linked into the executable, found in its table of entry points. With
// `hideSymbols` the name looked up is the id, "_" and the descriptor's name.
class LinkedExtensionLibrary final : public ExtensionLibrary {
public:
    LinkedExtensionLibrary(std::string id, std::string directory, std::string initializerName,
                           std::string finalizerName, const ExtensionEntryPoint* entryPoints,
                           bool hideSymbols);

protected:
    NXKExtensionInitializer findInitializer() override;
    NXKExtensionFinalizer findFinalizer() override;

private:
    void* find(const std::string& name) const;

    const ExtensionEntryPoint* m_entryPoints;
    bool m_hideSymbols;
};

class ExtensionTable {
public:
    // The new record, or null when the id is registered already (the first one stays).
    ExtensionRecord* add(std::unique_ptr<ExtensionRecord> record);
    // Null for a null id or an id without a record.
    ExtensionRecord* find(const char* id) const;

private:
    std::map<std::string, std::unique_ptr<ExtensionRecord>> m_records;
};

}  // namespace coreplayer
