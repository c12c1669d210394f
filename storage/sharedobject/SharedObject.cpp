/*
 * Keeps a script's named data in a local file between runs and hands out the live objects by key.
 * A request to the store first drops orphaned objects, then looks for a live match, and otherwise
 * works out the paths, makes an object and loads it. Loading decodes a file image into new data
 * with script errors caught; flushing encodes the data to an image, writes a temporary file and
 * renames it. The dirty flag and the cached last image decide together whether a flush touches the
 * disk. Passes that flush, close or delete listed objects hold an ObjectListWalk, so that a
 * release arriving meanwhile deletes nothing.
 */
#include "storage/sharedobject/SharedObject.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "avm1/core/ScriptObject.h"
#include "base/platform/PlatformSecureRandom.h"
#include "host/foundation/NSLog.h"
#include "net/rtmp/Amf0Codec.h"
#include "player/globals/FileManager.h"
#include "storage/sharedobject/ScriptErrorRegion.h"
#include "vm/builtins/amf/Amf3StreamReader.h"
#include "vm/builtins/amf/Amf3StreamWriter.h"
#include "vm/builtins/objects/FunctionObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace storage {

using Quenvar::Atom;
using Quenvar::ScriptObject;

namespace {

constexpr uint32_t kFileSignature = 0x5443534F;  // "TCSO"
constexpr uint32_t kAmf0Encoding = 0;
constexpr uint32_t kAmf3Encoding = 3;

bool isReadableVersion(uint16_t version) {
    return version >= 2 && version <= kWrittenFileVersion;
}

// The object test must come first: atomObject is meant for object atoms alone.
bool isFunctionValue(Atom value) {
    return Quenvar::isObjectAtom(value) && dynamic_cast<Quenvar::FunctionObject*>(Quenvar::atomObject(value));
}

// Keeps the name's length and folder, so the later rename stays within one directory: "game.sol"
// gives "game.sxx". A target shorter than two bytes gets the suffix appended instead: "a" gives
// "axx".
std::string temporaryPathFor(const std::string& target) {
    return target.size() < 2 ? target + "xx" : target.substr(0, target.size() - 2) + "xx";
}

// Empty when the path has no slash, or its one slash comes first; writeFile takes an empty
// directory as a failure.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ----- the handle

void SharedObjectHandle::takeBridgeFace(avm1::ScriptObject* face) {
    // The handle's own address is the mark by which the destructor later recognises the face as
    // its own.
    face->setNativeData(reinterpret_cast<uint64_t>(this));
    face->kind = avm1::kSharedObjectFaceKind;
    m_bridgeFace = face;
    m_hadBridgeFace = true;
}

// Also run before a sweep that frees the face: the face is looked at, not kept.
SharedObjectHandle::~SharedObjectHandle() {
    // A face that has since been given another handle's address is left alone. Otherwise the
    // address is cleared, so that the face does not go on pointing at a destroyed handle.
    avm1::ScriptObject* face = m_bridgeFace.peek();
    if (!face || face->nativeData() != reinterpret_cast<uint64_t>(this)) return;
    face->setNativeData(0);
    face->kind = avm1::kPlainObjectKind;
}

// ----- one object

SharedObject::SharedObject(Quenvar::Toplevel* toplevel, coreplayer::FileManager& files, std::string name,
                           SharedObjectPaths paths, uint16_t flags, uint32_t encoding)
    : Zunder::GCRoot(toplevel->core()->gc, this, sizeof(*this)),
      m_toplevel(toplevel),
      m_files(files),
      m_name(std::move(name)),
      m_paths(std::move(paths)),
      m_flags(flags),
      m_encoding(encoding == kAmf0Encoding ? kAmf0Encoding : kAmf3Encoding) {
    // A virtual call in a constructor reaches this class's version, not an override, so a derived
    // class has to set up its own data itself.
    resetData();
}

SharedObject::~SharedObject() = default;

void SharedObject::resetData() {
    m_data = static_cast<Quenvar::ObjectClass*>(m_toplevel->objectClass())->construct();
}

// The image holds the header even when no property was written, so callers must go by `empty` and
// not by the vector's size. A script error raised while encoding passes through; makeImage decides
// whether it is caught.
std::vector<uint8_t> SharedObject::serialize(bool& empty) {
    net::ByteVectorOutput output(m_toplevel);
    const size_t record = output.beginTag();
    output.writeU32(kFileSignature);
    output.writeU16(kWrittenFileVersion);
    // The word read from a version 4 file goes back unchanged; it is 0 for a new object or one
    // loaded from version 2 or 3.
    output.writeU32(m_reservedWord);
    output.writeU16(uint16_t(m_name.size()));
    output.write(m_name.data(), uint32_t(m_name.size()));
    output.writeU32(dataWord());
    empty = !writeData(output);
    output.endTag(record, kSharedObjectRecordCode);
    // A second record after the first one is closed. parse stops at the end of the first record
    // and so does not read this one.
    if (!m_paths.longNameKey.empty()) {
        const size_t longName = output.beginTag();
        output.writeU16(uint16_t(m_paths.longNameKey.size()));
        output.write(m_paths.longNameKey.data(), uint32_t(m_paths.longNameKey.size()));
        output.endTag(longName, kLongNameRecordCode);
    }
    return std::move(output.bytes);
}

bool SharedObject::writeData(net::ByteVectorOutput& output) {
    return writeRecords(output, m_data.get(), [](Quenvar::String*) { return uint8_t(0); });
}

// Walks the properties by index, where 0 both starts and ends the enumeration. One writer serves
// all the records, because AMF3 may refer back to strings and objects written earlier in the same
// stream.
bool SharedObject::writeRecords(net::ByteVectorOutput& output, ScriptObject* data, const RecordFlag& flagOf) {
    Quenvar::AvmCore* core = m_toplevel->core();
    bool wrote = false;
    Quenvar::Amf3StreamWriter amf3(m_toplevel, output);
    net::Amf0Writer amf0(m_toplevel, output);
    for (int index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
        const Atom value = data->nextValue(index);
        // Skipped before the name is written, so no half record is left. Data holding nothing but
        // functions therefore counts as empty, and its flush deletes the file.
        if (isFunctionValue(value)) continue;
        Quenvar::String* name = core->convertToString(data->nextName(index));
        if (m_encoding == kAmf3Encoding) {
            amf3.writeString(name);
            amf3.writeValue(value);
        } else {
            amf0.writeNamedValue(name, value);
        }
        output.writeU8(flagOf(name));
        wrote = true;
    }
    return wrote;
}

// The new data is assigned last: a bad data word returns null, and a script error leaves the
// function before the assignment, so the old data stays in both cases.
bool SharedObject::readData(net::ByteSpanInput& input) {
    ScriptObject* fresh = readRecords(input, [](Quenvar::String*, uint8_t) {});
    if (!fresh) return false;
    m_data = fresh;
    return true;
}

// The encoding comes from the file, not from m_encoding, so an object that writes AMF3 can still
// load an AMF0 file. It is written in its own encoding at the next flush that finds a change.
ScriptObject* SharedObject::readRecords(net::ByteSpanInput& input, const RecordFlagSink& flagRead) {
    const uint32_t encoding = input.readU32();
    if (encoding != kAmf0Encoding && encoding != kAmf3Encoding) return nullptr;
    ScriptObject* fresh = static_cast<Quenvar::ObjectClass*>(m_toplevel->objectClass())->construct();
    const Atom target = fresh->toAtom();
    Quenvar::Amf3StreamReader amf3(m_toplevel, input);
    net::Amf0Reader amf0(m_toplevel, input);
    // parse has moved the input's end to the end of the record, so this stops before a long-name
    // record that follows.
    while (input.available() > 0) {
        Quenvar::String* propertyName;
        Atom value;
        if (encoding == kAmf3Encoding) {
            propertyName = amf3.readString();
            value = amf3.readValue();
        } else {
            propertyName = amf0.readName();
            const uint8_t marker = input.readU8();
            // In AMF0 an object-end marker in place of a value ends the records early; no flag
            // byte is read after it.
            if (marker == net::amf0::kObjectEnd) break;
            value = amf0.readValueOf(marker);
        }
        Quenvar::String* name = m_toplevel->core()->internString(propertyName);
        // The change flag of a remote object's property.
        flagRead(name, input.readU8());
        m_toplevel->setPublicProperty(target, name, value);
    }
    return fresh;
}

// Two results are needed: `decoded` turns false when a script error cuts the lambda short, while
// `loaded` stays false when one of its checks returns early.
bool SharedObject::parse(const uint8_t* bytes, size_t length) {
    bool loaded = false;
    const bool decoded = runCatchingScriptErrors(m_toplevel->core(), [&] {
        net::ByteSpanInput input(m_toplevel, bytes, length);
        uint32_t bodyLength;
        // A body length beyond the bytes at hand means the file was cut off: a header announcing
        // 500 bytes with 300 left is refused.
        if (input.readTagHeader(bodyLength) != kSharedObjectRecordCode || bodyLength > input.available())
            return;
        // Narrows the input to this record, which is what lets readRecords loop until nothing is
        // available.
        input.setEnd(input.position() + bodyLength);
        if (input.readU32() != kFileSignature) return;
        const uint16_t version = input.readU16();
        if (!isReadableVersion(version)) return;
        const uint32_t reservedWord = version == kWrittenFileVersion ? input.readU32() : 0;
        const uint16_t nameLength = input.readU16();
        // Checks the length from the file against the input before a string of that size is made
        // and filled.
        input.checkEOF(nameLength);
        std::string name(nameLength, '\0');
        input.read(name.data(), nameLength);
        // A file copied under another name loads as an empty object.
        if (!equalsIgnoringAsciiCase(name, m_name)) {
            resetData();
            loaded = true;
            return;
        }
        if (!readData(input)) return;
        // Kept only after the records have decoded, so a failed load does not mix the file's word
        // with the old data.
        m_reservedWord = reservedWord;
        loaded = true;
    });
    return decoded && loaded;
}

bool SharedObject::loadImage(const uint8_t* bytes, size_t length) {
    return length >= kShortestFileImage && parse(bytes, length);
}

// An object without a file at its new path tries the legacy one. When there is no file or it does
// not decode, the function simply returns and the object keeps the empty data it was made with.
void SharedObject::load() {
    const bool migrating = m_paths.existingPath.empty();
    // A reference into m_paths. When migrating it names legacyPath, which flush does not change,
    // so it still names the old file when that is removed below; existingPath does change during a
    // flush.
    const std::string& source = migrating ? m_paths.legacyPath : m_paths.existingPath;
    if (source.empty() || !m_files.entryExists(source.c_str())) return;
    size_t length = 0;
    const coreplayer::SystemBytes bytes = m_files.readWholeFile(source.c_str(), &length);
    if (!bytes || !loadImage(reinterpret_cast<const uint8_t*>(bytes.get()), length)) return;
    if (migrating && source != m_paths.filePath) {
        // Objects without an image cache need this, since nothing else would make the flush write
        // the new file.
        m_dirty = true;
        // The legacy file goes only once its content is safe at the new path.
        if (flush() == FlushResult::Flushed) m_files.removeFile(source.c_str());
    }
    // The first image made always sets the dirty flag, as there is no earlier one to compare with.
    // Putting the old value back keeps a freshly loaded object from being rewritten unchanged,
    // while an object whose migration flush failed stays dirty.
    const bool wasDirty = m_dirty;
    if (usesImageCache() && refreshImageCache()) m_dirty = wasDirty;
}

// The status is dropped when there is no face or the face is not a listener, because the cast then
// gives null.
void SharedObject::sendStatus(const SharedObjectStatus& status) {
    if (auto* listener = dynamic_cast<SharedObjectStatusListener*>(m_face.get()))
        listener->dispatchStatus(status);
}

// With `raiseScriptErrors` a failure leaves as the script error itself, so false is returned only
// in the catching mode.
bool SharedObject::makeImage(std::vector<uint8_t>& image, bool& empty, bool raiseScriptErrors) {
    if (raiseScriptErrors) {
        image = serialize(empty);
        return true;
    }
    return runCatchingScriptErrors(m_toplevel->core(), [&] { image = serialize(empty); });
}

// True means that the cache now matches the data, not that anything changed. The dirty flag is
// only ever set here, and a failed encoding leaves the old cache in place.
bool SharedObject::refreshImageCache(bool raiseScriptErrors) {
    bool empty = true;
    std::vector<uint8_t> image;
    if (!makeImage(image, empty, raiseScriptErrors)) return false;
    if (m_hasImageCache && image == m_imageCache) return true;
    m_imageCache = std::move(image);
    m_imageCacheIsEmpty = empty;
    m_hasImageCache = true;
    m_dirty = true;
    return true;
}

// Asking for the size can mark the object dirty, since it refreshes the cache. An image that
// cannot be made counts as 0, and so does one without records despite its header bytes.
uint32_t SharedObject::size() {
    if (!usesImageCache()) {
        bool empty = true;
        std::vector<uint8_t> image;
        if (!makeImage(image, empty)) return 0;
        return empty ? 0 : uint32_t(image.size());
    }
    if (!refreshImageCache()) return 0;
    return m_imageCacheIsEmpty ? 0 : uint32_t(m_imageCache.size());
}

// Every domain's storage limit is unlimited, so neither the bypass nor the minimum disk
// space changes what a flush does.
FlushResult SharedObject::flush(bool /*bypassLimit*/, int32_t /*minimumDiskSpace*/, bool raiseScriptErrors) {
    if (!(m_flags & kKeptInLocalFile)) return FlushResult::NotWritten;
    // A value the encoding cannot write (a name past 65535 bytes in AMF0, a graph past the
    // nesting limit) fails the flush, the old file kept.
    if (usesImageCache() && !refreshImageCache(raiseScriptErrors)) return FlushResult::NotWritten;
    // Tested after the cache refresh, because a script changing a property sets no flag here: the
    // comparison of images is what finds the change.
    if (!m_dirty) return FlushResult::Flushed;
    if (m_paths.filePath.empty()) return FlushResult::NotWritten;
    if (usesImageCache()) {
        if (!writeFile(m_imageCache, m_imageCacheIsEmpty)) return FlushResult::NotWritten;
    } else {
        // Without a cache the image is made only past the dirty test, so a clean object is not
        // encoded at all.
        bool empty = true;
        std::vector<uint8_t> image;
        if (!makeImage(image, empty, raiseScriptErrors) || !writeFile(image, empty))
            return FlushResult::NotWritten;
    }
    // Reached only after a successful write, so any failure above leaves the object dirty and the
    // next flush tries again.
    m_dirty = false;
    return FlushResult::Flushed;
}

// The flush result is dropped, and the object stays in the store's list; deleting it is left to
// the store.
void SharedObject::close() {
    if (mayClose() && (m_flags & kKeptInLocalFile)) flush();
}

FlushResult SharedObject::clear() {
    resetData();
    // Needed when the data was already empty: the image would equal the cached one, and the flush
    // would return before deleting any file.
    m_dirty = true;
    return flush(true, 0);
}

// A file that does not exist counts as deleted. A leftover temporary file is removed too, but
// failing at that does not change the answer. existingPath is forgotten only when both real files
// are gone.
bool SharedObject::deleteFiles(const std::string& target) {
    bool deleted = true;
    // The cast gives both pointers one type; m_paths is not const here, and a braced list of mixed
    // pointer types would not compile.
    for (const std::string* path : {&target, static_cast<const std::string*>(&m_paths.alternatePath)}) {
        if (path->empty() || !m_files.entryExists(path->c_str())) continue;
        if (!m_files.removeFile(path->c_str())) deleted = false;
    }
    const std::string temporary = temporaryPathFor(target);
    if (m_files.entryExists(temporary.c_str())) m_files.removeFile(temporary.c_str());
    if (deleted) m_paths.existingPath.clear();
    return deleted;
}

bool SharedObject::writeFile(const std::vector<uint8_t>& image, bool empty) {
    const std::string& target = m_paths.filePath;
    const std::string temporary = temporaryPathFor(target);
    const std::string directory = directoryOf(temporary);
    // What is not saved is said once a flush, naming the file: the script hears only its error.
    const auto unsaved = [&] {
        // Read before the logging call, which could overwrite it.
        const int error = errno;
        host::NSLogFault("cannot save %s: %s", target.c_str(),
                         error ? std::strerror(error) : "the file could not be written");
        return false;
    };
    // Clears any error left by earlier code, so the log does not blame it; if it is still 0 at a
    // failure, the general text is used.
    errno = 0;
    if (directory.empty() || !m_files.createDirectory(directory.c_str(), true)) return unsaved();
    if (empty) return deleteFiles(target);
    bool whole;
    {
        // The inner scope closes the stream before the rename. The && chain stops at the first
        // failure, so a stream that did not open is not written to.
        std::unique_ptr<coreplayer::FileStream> stream =
            m_files.open(temporary.c_str(), coreplayer::OpenMode::WriteTruncating);
        whole = stream && stream->write(image.data(), image.size()) && stream->sync();
    }
    if (!whole || !m_files.renameFile(temporary.c_str(), target.c_str())) {
        // Logged before the temporary file is removed, since the removal could change errno.
        unsaved();
        m_files.removeFile(temporary.c_str());
        return false;
    }
    // The rename is durable only once the directory's entry is on the device.
    if (!m_files.syncDirectory(directory.c_str())) return unsaved();
    m_paths.existingPath = target;
    return true;
}

// ----- the store

SharedObjectStore::SharedObjectStore(Quenvar::Toplevel* toplevel, coreplayer::FileManager& files,
                                     std::string documents, std::string localStore,
                                     Zunder::PlatformSecureRandom& random)
    : m_toplevel(toplevel),
      m_files(files),
      m_documents(std::move(documents)),
      m_localStore(std::move(localStore)),
      m_random(random) {}

// The loop only frees the objects and flushes none, so flushAll or closeAll has to run earlier for
// changes to be kept.
SharedObjectStore::~SharedObjectStore() {
    ObjectListWalk walk(m_walks);
    for (SharedObject* object : m_objects) delete object;
}

// Looked up on first use and then kept. An empty answer is not kept as a result: the next call
// searches again.
const std::string& SharedObjectStore::primaryRoot() {
    if (m_primaryRoot.empty()) m_primaryRoot = findPrimarySharedObjectRoot(m_files, m_documents, m_random);
    return m_primaryRoot;
}

// A secure and an ordinary object may share a key and still be two objects. Orphans are not
// filtered out here, which is why findLive and getLocal reap first.
SharedObject* SharedObjectStore::find(const std::string& key, bool secure) const {
    for (SharedObject* object : m_objects)
        if (equalsIgnoringAsciiCase(object->paths().key, key) &&
            bool(object->flags() & kSecureObject) == secure)
            return object;
    return nullptr;
}

SharedObject* SharedObjectStore::findLive(const SharedObjectRequest& request) {
    reapOrphans();
    SharedObjectPaths lookup;
    // The empty roots avoid looking for the primary root. This relies on the key coming out the
    // same whatever the roots, as it is compared with keys computed from the real ones.
    return computeSharedObjectPaths(request, {}, {}, lookup) ? find(lookup.key, request.secure) : nullptr;
}

// Compares addresses without reading through the pointer, so it can be asked about an object
// already deleted. A newer object at the same address would also answer true.
bool SharedObjectStore::holds(const SharedObject* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

// `encoding` matters only when a new object is made; a live one found for the key keeps the
// encoding it has.
SharedObject* SharedObjectStore::getLocal(const SharedObjectRequest& request, uint32_t encoding) {
    return getLocal(request, SharedObjectRuntime::ScriptVm,
                    [&](std::string name, SharedObjectPaths paths, uint16_t flags) {
                        return new SharedObject(m_toplevel, m_files, std::move(name), std::move(paths), flags,
                                                encoding);
                    });
}

SharedObject* SharedObjectStore::getLocal(const SharedObjectRequest& request, SharedObjectRuntime runtime,
                                          const Maker& make) {
    reapOrphans();
    // The first pass computes just enough to find a live object; roots and files are looked at
    // only when there is none.
    SharedObjectPaths lookup;
    if (!computeSharedObjectPaths(request, {}, {}, lookup)) return nullptr;
    if (SharedObject* live = find(lookup.key, request.secure))
        return live->runtime() == runtime ? live : nullptr;
    SharedObjectPaths paths;
    if (!filePaths(request, paths)) return nullptr;
    std::string name = request.name;
    // Drops one leading slash: "/score" becomes "score". parse compares this form with the name
    // stored in the file.
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    const uint16_t flags = kKeptInLocalFile | kLocalObject | (request.secure ? kSecureObject : 0);
    SharedObject* object = make(std::move(name), std::move(paths), flags);
    object->setCloseGuard(m_closeGuard);
    m_objects.insert(m_objects.begin(), object);
    // The object has no face yet, so isOrphaned is false and a release during the load leaves it
    // alone. A failed load is not reported: the caller gets an object with empty data.
    object->load();
    return object;
}

bool SharedObjectStore::filePaths(const SharedObjectRequest& request, SharedObjectPaths& paths) {
    // Application content uses one root for both places, and does not cause the primary root to be
    // looked up.
    const std::string primary = request.applicationContent ? m_localStore : primaryRoot();
    const std::string alternate = request.applicationContent ? m_localStore : m_documents;
    if (primary.empty() || alternate.empty()) return false;
    if (!computeSharedObjectPaths(request, primary, alternate, paths)) return false;
    resolveSharedObjectFiles(m_files, paths, request.secure, request.remote);
    if (m_folderLinker) m_folderLinker(paths.filePath);
    return true;
}

// ----- disk usage and deletion of a domain

namespace {

constexpr const char* kEveryLocalFileUrl = "file:///";
// The order matters: domainDirectoryOf compares with the second entry to recognise the kind with
// network access.
constexpr const char* kLocalFileKinds[] = {"file:///local", "file:///localWithNet"};
// A URL naming a host behind this prefix stands for the host itself.
constexpr std::string_view kAliasPrefix = "http://a.";

// Takes off the "a." label only at the very start, so host "a.site" becomes "site". A URL shorter
// than the prefix does not match and comes back unchanged.
std::string withoutAliasPrefix(const std::string& url) {
    return url.compare(0, kAliasPrefix.size(), kAliasPrefix) == 0
               ? "http://" + url.substr(kAliasPrefix.size())
               : url;
}

// The folder's files, each at least 1024 bytes, with its subfolders' (not followed
// through links, so a link back up cannot loop); clamped to int32.
int64_t directorySize(coreplayer::FileManager& files, const std::string& directory) {
    std::vector<coreplayer::DirectoryEntry> entries;
    // A folder that cannot be listed counts as 0, while a file that cannot be opened still counts
    // as 1024.
    if (!files.listDirectory(directory.c_str(), entries)) return 0;
    int64_t total = 0;
    for (const coreplayer::DirectoryEntry& entry : entries) {
        const std::string path = directory + "/" + entry.name;
        if (entry.kind == coreplayer::DirectoryEntry::kDirectory) {
            if (!files.entryIsSymbolicLink(path.c_str())) total += directorySize(files, path);
            continue;
        }
        uint64_t bytes = 0;
        if (std::unique_ptr<coreplayer::FileStream> stream =
                files.open(path.c_str(), coreplayer::OpenMode::Read))
            stream->size(&bytes);
        // The upper cap keeps the addition from overflowing before the clamp on the next line.
        // Files of 300 and 5000 bytes add 1024 + 5000 = 6024.
        total += int64_t(std::max<uint64_t>(std::min<uint64_t>(bytes, INT64_MAX / 2), 1024));
        total = std::min<int64_t>(total, INT32_MAX);
    }
    // Needed again because the subfolder branch skips the clamp inside the loop.
    return std::min<int64_t>(total, INT32_MAX);
}

}  // namespace

// Builds the paths of a made-up object and takes only the domain folders from them, so the name
// itself does not matter. When the URL is refused, `alternate` is left untouched.
std::string SharedObjectStore::domainDirectoryOf(const std::string& url, std::string* alternate) {
    SharedObjectRequest request;
    request.movieUrl = url;
    request.applicationContent = true;  // only the application's root content asks
    request.localWithNetwork = url == kLocalFileKinds[1];
    request.name = "dummy";
    SharedObjectPaths paths;
    if (!computeSharedObjectPaths(request, m_localStore, m_localStore, paths)) return {};
    if (alternate) *alternate = paths.alternateDomainDir;
    return paths.domainDir;
}

// The folder that holds the root movie's own objects: its file path without the last
// two components.
bool SharedObjectStore::isProtectedDirectory(const std::string& directory, const std::string& rootMovieUrl) {
    SharedObjectRequest request;
    request.movieUrl = rootMovieUrl;
    request.applicationContent = true;
    request.name = "dummy";
    SharedObjectPaths paths;
    if (!computeSharedObjectPaths(request, m_localStore, m_localStore, paths)) return false;
    for (const std::string* path : {&paths.filePath, &paths.alternatePath}) {
        std::string held = *path;
        // Cuts the file name and the folder above it: "/r/site/movie/dummy.sol" becomes "/r/site".
        // A path with fewer slashes is cut as far as it goes.
        for (int i = 0; i < 2 && held.rfind('/') != std::string::npos; ++i) held.erase(held.rfind('/'));
        if (held == directory) return true;
    }
    return false;
}

// "file:///" counts both local kinds, each folder once: for application content both
// kinds are its one "#SharedObjects" folder.
int32_t SharedObjectStore::diskUsage(const std::string& url, const std::string& rootMovieUrl) {
    std::vector<std::string> folders;
    if (url == kEveryLocalFileUrl) {
        for (const char* kind : kLocalFileKinds) folders.push_back(domainDirectoryOf(kind, nullptr));
    } else {
        folders.push_back(domainDirectoryOf(withoutAliasPrefix(url), nullptr));
    }
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    int64_t total = 0;
    // An empty folder stands for a refused URL and adds nothing.
    for (const std::string& folder : folders)
        if (!folder.empty() && !isProtectedDirectory(folder, rootMovieUrl))
            total += directorySize(m_files, folder);
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

void SharedObjectStore::deleteAll(const std::string& url, const std::string& rootMovieUrl) {
    // Runs once for each local kind; neither of those URLs equals this one, so the recursion goes
    // one level deep.
    if (url == kEveryLocalFileUrl) {
        for (const char* kind : kLocalFileKinds) deleteAll(kind, rootMovieUrl);
        return;
    }
    std::string alternate;
    const std::string directory = domainDirectoryOf(withoutAliasPrefix(url), &alternate);
    if (directory.empty()) return;
    for (const std::string* folder : {static_cast<const std::string*>(&alternate), &directory}) {
        if (!folder->empty() && !isProtectedDirectory(*folder, rootMovieUrl) &&
            m_files.entryIsDirectory(folder->c_str()))
            m_files.removeDirectory(folder->c_str(), true);
    }
    // Without the mark, an unchanged object would match its cached image, and its flush would
    // report success without writing the deleted file again. The mark is set by domain, even when
    // the folder was protected and stayed.
    for (SharedObject* object : m_objects)
        if (equalsIgnoringAsciiCase(object->paths().domainDir, directory)) object->markDirty();
}

// Each orphan is closed before it is deleted, so its last changes can be written. Until erase_if
// finishes, the list may still hold pointers to deleted objects; the walk count keeps
// releaseUnreached from starting a second pass over them.
void SharedObjectStore::reapOrphans() {
    ObjectListWalk walk(m_walks);
    std::erase_if(m_objects, [](SharedObject* object) {
        if (!object->isOrphaned()) return false;
        object->close();
        delete object;
        return true;
    });
}

// During a walk this does nothing; the orphans stay listed until a later release or request.
void SharedObjectStore::releaseUnreached() {
    if (m_walks == 0) reapOrphans();
}

// Results are ignored, so one object that cannot be written does not stop the others. Unlike
// close, this does not ask the close guard.
void SharedObjectStore::flushAll(bool raiseScriptErrors) {
    ObjectListWalk walk(m_walks);
    for (SharedObject* object : m_objects)
        if (object->flags() & kKeptInLocalFile) object->flush(false, 0, raiseScriptErrors);
}

// The objects stay listed and allocated afterwards; the store's destructor frees them.
void SharedObjectStore::closeAll() {
    ObjectListWalk walk(m_walks);
    for (SharedObject* object : m_objects) object->close();
}

}  // namespace storage
