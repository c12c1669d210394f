#pragma once
// One shared object of the script VM: a named "data" object kept in a local file
// between runs, and the store that lists the live objects of one player.
//
// The file image: one record of code 2 ("TCSO", version 4, the reserved word, the
// name, the object encoding, the property records) and, for a long-name object, a
// record of code 3 holding the long-name key. Records are written with one encoder
// for the whole file, each a name, a value and a flag byte of 0; function values are
// left out. Versions 2 and 3 (no reserved word) and the short length form are read;
// anything else is not.
//
// Loading is all or nothing: a file that is short, has a bad header, or whose records
// fail to decode leaves "data" empty and reports nothing; records are read into a new
// object that replaces "data" only once the whole record has decoded.
//
// A write replaces the file only once the new image is whole on the device: the image
// goes to the temporary file (the target with its last two bytes "xx"), which is
// synced and renamed over the target, and the directory is synced; only then is the
// object clean (`isDirty` false) and the flush reported. Any failure keeps the old
// file, the object dirty and the flush failed. An empty image (no records) deletes the
// files instead: a shared object without properties has no file.
//
// `isDirty`: the file is older than the data. The image cache (the last image made)
// makes a flush without changes write nothing.
//
// The face: the script object that shows the object to scripts, held weakly so that the
// store never keeps it alive, with its bridge face (SharedObjectHandle.h). An object whose
// face or bridge face was collected, or dies in the sweep under way, is `isOrphaned`: the
// player's release before each sweep and after each reap of the zero-count table flushes
// and deletes it (`releaseUnreached`), so that a later request for the name reads the
// file again; an object the release could not reach then goes at the store's next
// request, the next release or the player's close.
//
// Two runtimes keep objects here: the script VM's (this class: data of the VM, the
// owner's encoding as the data word, dirty also through the image cache) and the legacy
// runtime's (avm1/natives/LegacySharedObject.h: legacy data in AMF0, the version as the
// data word, dirty only through its change tracking). The store holds one object per
// key: a request of one runtime for a key the other holds live is refused, so that no
// two objects write one file.
//
// Status events (`sendStatus`) go to the face on the main thread, while the call that
// raised them runs; a flush raises none (it is never pending: written, or failed).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"
#include "storage/sharedobject/SharedObjectHandle.h"
#include "storage/sharedobject/SharedObjectPaths.h"

namespace Quenvar {
class ScriptObject;
class String;
class Toplevel;
}  // namespace Quenvar

namespace Zunder {
class PlatformSecureRandom;
}

namespace net {
class ByteSpanInput;
class ByteVectorOutput;
}  // namespace net

namespace storage {

enum SharedObjectFlag : uint16_t {
    kKeptInLocalFile = 1,
    kServerPersistent = 2,
    kLocalObject = 4,
    kSecureObject = 8,
};

constexpr uint16_t kSharedObjectRecordCode = 2;
constexpr uint16_t kLongNameRecordCode = 3;
constexpr uint16_t kWrittenFileVersion = 4;
constexpr size_t kShortestFileImage = 10;

// A flush answers one of these; the script's flush turns anything but kFlushed into
// error 2130.
enum class FlushResult { NotWritten = 0, Flushed = 1 };

enum class SharedObjectRuntime { ScriptVm, Legacy };

// The info of one status event; empty description and details are left out.
struct SharedObjectStatus {
    std::string code, level, description, details;
};

// A face that hears status events (the script VM's SharedObject).
class SharedObjectStatusListener {
public:
    virtual void dispatchStatus(const SharedObjectStatus& status) = 0;

protected:
    ~SharedObjectStatusListener() = default;
};

class SharedObject : public Zunder::GCRoot, public SharedObjectHandle {
public:
    // `encoding` is the owner's object encoding, 0 (AMF0) or 3 (AMF3).
    SharedObject(Quenvar::Toplevel* toplevel, coreplayer::FileManager& files, std::string name,
                 SharedObjectPaths paths, uint16_t flags, uint32_t encoding);
    ~SharedObject() override;

    SharedObject* asLocal() override { return this; }
    virtual SharedObjectRuntime runtime() const { return SharedObjectRuntime::ScriptVm; }
    const std::string& name() const { return m_name; }
    const SharedObjectPaths& paths() const { return m_paths; }
    uint16_t flags() const { return m_flags; }
    bool isDirty() const { return m_dirty; }
    void markDirty() { m_dirty = true; }
    uint32_t encoding() const { return m_encoding; }
    Quenvar::ScriptObject* face() const { return m_face.get(); }
    void setFace(Quenvar::ScriptObject* face) {
        m_face = face;
        m_hadFace = true;
    }
    virtual bool isOrphaned() const { return m_hadFace && (m_face.isGone() || bridgeFaceIsGone()); }
    Quenvar::ScriptObject* data() const { return m_data.get(); }

    // A new empty "data".
    virtual void resetData();
    // An info object with the status goes to the face's status handler.
    virtual void sendStatus(const SharedObjectStatus& status);
    // Reads the object's file (or the legacy file, which is then moved to the new path).
    void load();
    // "data" becomes the records of a whole file image; false (nothing changed) when the
    // image is short, its header bad or any record fails to decode.
    bool loadImage(const uint8_t* bytes, size_t length);
    // A script error of the image (a value the encoding cannot write) fails the flush,
    // unless `raiseScriptErrors`, when it goes on to the caller: the player's close-time
    // flush, which reports it as an uncaught exception.
    FlushResult flush(bool bypassLimit = false, int32_t minimumDiskSpace = 0, bool raiseScriptErrors = false);
    // A close: an object kept in a local file is flushed, unless the close guard refuses.
    void close();
    // Empty "data", and the file deleted.
    FlushResult clear();
    // The byte length of the file image, 0 without records.
    uint32_t size();
    // The whole file image; `empty` when no record was written.
    std::vector<uint8_t> serialize(bool& empty);

protected:
    Quenvar::Toplevel* toplevel() const { return m_toplevel; }
    // The word after the name: the encoding here, the version for legacy objects.
    virtual uint32_t dataWord() const { return m_encoding; }
    // The property records; answers whether one was written.
    virtual bool writeData(net::ByteVectorOutput& output);
    // The data word and the records up to the end of `input` into new data, which
    // replaces "data" only once all of it has decoded; false for a bad data word.
    virtual bool readData(net::ByteSpanInput& input);
    using RecordFlag = std::function<uint8_t(Quenvar::String* name)>;
    using RecordFlagSink = std::function<void(Quenvar::String* name, uint8_t flag)>;
    // The properties of `data` in enumeration order, functions left out, each followed by
    // its flag byte.
    bool writeRecords(net::ByteVectorOutput& output, Quenvar::ScriptObject* data, const RecordFlag& flagOf);
    // The data word and the records into a new object; null for a bad data word. The
    // flag byte of every record read goes to `flagRead`.
    Quenvar::ScriptObject* readRecords(net::ByteSpanInput& input, const RecordFlagSink& flagRead);
    // The legacy runtime has no image cache: only its change tracking marks it dirty.
    virtual bool usesImageCache() const { return true; }

private:
    // Makes the image and marks the object dirty when it differs from the cached one;
    // false when the image cannot be made.
    bool refreshImageCache(bool raiseScriptErrors = false);
    // The file image; false when a value cannot be written (and then the script error goes
    // on with `raiseScriptErrors`).
    bool makeImage(std::vector<uint8_t>& image, bool& empty, bool raiseScriptErrors = false);
    bool writeFile(const std::vector<uint8_t>& image, bool empty);
    bool deleteFiles(const std::string& target);
    // Reads a whole file image into "data"; false (nothing changed) when any part fails.
    bool parse(const uint8_t* bytes, size_t length);

    Quenvar::Toplevel* const m_toplevel;
    coreplayer::FileManager& m_files;
    const std::string m_name;
    SharedObjectPaths m_paths;
    const uint16_t m_flags;
    const uint32_t m_encoding;
    uint32_t m_reservedWord = 0;
    bool m_dirty = false;
    bool m_hasImageCache = false;
    bool m_imageCacheIsEmpty = true;
    std::vector<uint8_t> m_imageCache;
    Zunder::RCMember<Quenvar::ScriptObject> m_data;
    FaceReference<Quenvar::ScriptObject> m_face;
    bool m_hadFace = false;
};

// The live objects of one player and the roots their files lie under. Objects are
// found by key (ASCII case-insensitive) and secure flag, so two requests for one name
// get one object.
class SharedObjectStore {
public:
    // `documents` is the alternate root and holds the primary root; `localStore` the
    // application content's root.
    SharedObjectStore(Quenvar::Toplevel* toplevel, coreplayer::FileManager& files, std::string documents,
                      std::string localStore, Zunder::PlatformSecureRandom& random);
    ~SharedObjectStore();
    SharedObjectStore(const SharedObjectStore&) = delete;
    SharedObjectStore& operator=(const SharedObjectStore&) = delete;

    // Makes a local object of one runtime for the name, paths and flags it is given.
    using Maker = std::function<SharedObject*(std::string name, SharedObjectPaths paths, uint16_t flags)>;

    // The live object for the request, else a new one read from its file; null when the
    // request is refused or the other runtime holds the key. Orphaned objects are flushed
    // and deleted first.
    SharedObject* getLocal(const SharedObjectRequest& request, uint32_t encoding = 3);
    SharedObject* getLocal(const SharedObjectRequest& request, SharedObjectRuntime runtime,
                           const Maker& make);
    SharedObject* find(const std::string& key, bool secure) const;
    // The live object for the request, its files not looked at; null when refused or
    // none. Orphaned objects are closed and deleted first.
    SharedObject* findLive(const SharedObjectRequest& request);
    // Given to every object the store makes (SharedObjectHandle.h).
    void setCloseGuard(SharedObjectCloseGuard guard) { m_closeGuard = std::move(guard); }
    // Given the file path of every request whose files are looked up, last: the player's
    // link of a folder an older build named after the executable
    // (`linkLegacySharedObjectDirectory`).
    using FolderLinker = std::function<void(const std::string& filePath)>;
    void setFolderLinker(FolderLinker linker) { m_folderLinker = std::move(linker); }
    // The request's paths under the roots its content keeps objects in, with its existing
    // file looked up; false when refused or a root cannot be had.
    bool filePaths(const SharedObjectRequest& request, SharedObjectPaths& paths);
    // Whether the store still lists the object (it was neither reaped nor deleted).
    bool holds(const SharedObject* object) const;
    // Flushes every object kept in a local file; the player calls it at its close, with
    // `raiseScriptErrors`: a script error of a flush ends the pass and goes on.
    void flushAll(bool raiseScriptErrors = false);
    // Closes every object (the player's close, after `flushAll`).
    void closeAll();
    // Closes and deletes the objects whose face was collected.
    void reapOrphans();
    // The player's release before each sweep and after each reap: closes (a local object
    // is flushed) and deletes the objects whose face or script object dies in the sweep
    // or was freed, unless a walk of the list is under way.
    void releaseUnreached();
    size_t liveObjectCount() const { return m_objects.size(); }
    const std::string& primaryRoot();
    Quenvar::Toplevel* toplevel() const { return m_toplevel; }
    coreplayer::FileManager& files() const { return m_files; }

    // The storage a domain's objects take: every file counts at least 1024 bytes; 0 for a
    // refused URL or the protected folder that holds the root movie's own objects.
    // `rootMovieUrl` is the application's root movie. "file:///" counts both local kinds,
    // a folder they share once.
    int32_t diskUsage(const std::string& url, const std::string& rootMovieUrl);
    // Deletes the domain's folders under both roots (not the protected one); live objects
    // of that domain become dirty, so that their next flush writes them again.
    void deleteAll(const std::string& url, const std::string& rootMovieUrl);

private:
    // The primary domain folder of the URL read as the requesting movie's; empty when
    // refused.
    std::string domainDirectoryOf(const std::string& url, std::string* alternate);
    bool isProtectedDirectory(const std::string& directory, const std::string& rootMovieUrl);

    Quenvar::Toplevel* const m_toplevel;
    coreplayer::FileManager& m_files;
    const std::string m_documents, m_localStore;
    Zunder::PlatformSecureRandom& m_random;
    std::string m_primaryRoot;
    std::vector<SharedObject*> m_objects;
    int m_walks = 0;
    SharedObjectCloseGuard m_closeGuard;
    FolderLinker m_folderLinker;
};

}  // namespace storage
