/*
 * Registers extensions by id and ties each to the functions its descriptor names. `ensureLoaded`
 * calls the virtual `load`, which looks up the extension initializer and lets it fill in the data
 * and the two context functions that later context calls use. A context initialized before that
 * would find no functions to call.
 */
#include "player/extension/ExtensionRecords.h"

#include <cstring>
#include <utility>

namespace coreplayer {

void* findExtensionEntryPoint(const ExtensionEntryPoint* table, const char* name) {
    if (!table || !name || !*name) return nullptr;
    // Two names that agree in their first 120 characters count as equal, so such entries depend on
    // their order in the table.
    for (const ExtensionEntryPoint* entry = table; entry->name; ++entry)
        if (std::strncmp(entry->name, name, kEntryPointNameCompared) == 0) return entry->function;
    return nullptr;
}

ExtensionRecord::ExtensionRecord(std::string id, std::string directory, std::string initializerName,
                                 std::string finalizerName)
    : m_id(std::move(id)),
      m_directory(std::move(directory)),
      m_initializerName(std::move(initializerName)),
      m_finalizerName(std::move(finalizerName)) {}

bool ExtensionRecord::ensureLoaded() {
    if (m_state != State::Loaded) m_state = load() ? State::Loaded : State::LoadFailed;
    return isLoaded();
}

void ExtensionLibrary::initializeContext(const uint8_t* contextType, NXKContext context,
                                         uint32_t* functionCount, const NXKNamedFunction** functions) {
    // Without a context initializer the two output parameters are not written, so the caller must
    // give them their starting values.
    if (m_contextInitializer)
        m_contextInitializer(m_extensionData, contextType, context, functionCount, functions);
}

void ExtensionLibrary::finalizeContext(NXKContext context) {
    if (m_contextFinalizer) m_contextFinalizer(context);
}

bool ExtensionLibrary::load() {
    if (NXKExtensionInitializer initializer = findInitializer())
        initializer(&m_extensionData, &m_contextInitializer, &m_contextFinalizer);
    // A missing initializer is no failure, so this kind of record never ends in `LoadFailed`.
    return true;
}

bool ExtensionLibrary::unload() {
    if (NXKExtensionFinalizer finalizer = findFinalizer()) finalizer(m_extensionData);
    return true;
}

LinkedExtensionLibrary::LinkedExtensionLibrary(std::string id, std::string directory,
                                               std::string initializerName, std::string finalizerName,
                                               const ExtensionEntryPoint* entryPoints, bool hideSymbols)
    : ExtensionLibrary(std::move(id), std::move(directory), std::move(initializerName),
                       std::move(finalizerName)),
      m_entryPoints(entryPoints),
      m_hideSymbols(hideSymbols) {}

void* LinkedExtensionLibrary::find(const std::string& name) const {
    if (name.empty()) return nullptr;
    // With id "demo" and name "Init" the symbol is "demo_Init".
    const std::string symbol = m_hideSymbols ? id() + "_" + name : name;
    return findExtensionEntryPoint(m_entryPoints, symbol.c_str());
}

NXKExtensionInitializer LinkedExtensionLibrary::findInitializer() {
    // The table holds untyped pointers, and nothing checks that the entry has this signature.
    return reinterpret_cast<NXKExtensionInitializer>(find(initializerName()));
}

NXKExtensionFinalizer LinkedExtensionLibrary::findFinalizer() {
    return reinterpret_cast<NXKExtensionFinalizer>(find(finalizerName()));
}

ExtensionRecord* ExtensionTable::add(std::unique_ptr<ExtensionRecord> record) {
    // The key is copied from the record before the record is moved in. For a duplicate id the
    // rejected record dies with the parameter, so its pointers must not be used afterwards.
    auto [entry, added] = m_records.try_emplace(record->id(), nullptr);
    if (!added) return nullptr;
    entry->second = std::move(record);
    return entry->second.get();
}

ExtensionRecord* ExtensionTable::find(const char* id) const {
    if (!id) return nullptr;
    auto entry = m_records.find(id);
    return entry == m_records.end() ? nullptr : entry->second.get();
}

}  // namespace coreplayer
