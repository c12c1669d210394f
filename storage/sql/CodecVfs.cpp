#include "storage/sql/CodecVfs.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "storage/sql/PageCodec.h"
#include "storage/sql/SqlDialect.h"

namespace storage {

namespace {

constexpr char kCodecVfsName[] = "codec-unix";
constexpr uint32_t kHeaderFieldsEnd = 24;
constexpr uint32_t kJournalPageAlignment = 8;
constexpr uint32_t kJournalPageOffset = 4;

// The codec of one database file, shared by every connection that has it open and by
// its journal. `layoutKnown` is false until page 1's header fields have been seen.
struct FileCodec {
    std::mutex lock;
    PageCodec codec;
    bool layoutKnown = false;
    // During a change of key: set once a journal page has been read back, which only a
    // rollback does. Database pages written from then on are old images going back, so
    // they are written with the old key, like the rest of the file.
    bool changingKey = false;
    bool playingBack = false;
    // The 16 key bytes in force, to tell a second opener's key from it.
    uint8_t keyBytes[kCodecKeyLength] = {};
    ~FileCodec() { OPENSSL_cleanse(keyBytes, sizeof keyBytes); }
};

struct KeyRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<FileCodec>> codecs;
};

KeyRegistry& keyRegistry() {
    static KeyRegistry* registry = new KeyRegistry;
    return *registry;
}

std::shared_ptr<FileCodec> codecForDatabase(const char* fullPath) {
    if (fullPath == nullptr) return nullptr;
    KeyRegistry& registry = keyRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    auto found = registry.codecs.find(fullPath);
    return found == registry.codecs.end() ? nullptr : found->second;
}

sqlite3_vfs* unixVfs() {
    return sqlite3_vfs_find("unix");
}

enum class FileKind : uint8_t { Database, Journal, Other };

// What SQLite holds for an open file: this header, then the "unix" file it wraps (the
// size the layer announces is both together). The C++ members are constructed in
// xOpen and destroyed in xClose.
struct CodecFile {
    sqlite3_file base;
    FileKind kind;
    std::shared_ptr<FileCodec> codec;
    std::vector<uint8_t> page;

    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CodecFile* codecFile(sqlite3_file* file) {
    return reinterpret_cast<CodecFile*>(file);
}

// Page size (bytes 16-17, 1 meaning 65536) and reserve (byte 20) of a page-1 header.
void takeLayoutFromHeader(FileCodec& shared, const uint8_t* header) {
    const uint32_t field = uint32_t(header[16]) << 8 | header[17];
    const uint32_t pageSize = field == 1 ? 65536 : field;
    shared.codec.pageSizeChanged(pageSize, header[20]);
    shared.layoutKnown = true;
}

// Whether the pages of this file pass through the codec: a key, a known layout that is
// an encrypted one. Reads the header of a database file whose layout is not known yet;
// a file too short to have one has nothing to transform.
int settleLayout(CodecFile* file, bool& transforms) {
    FileCodec& shared = *file->codec;
    transforms = false;
    if (!shared.codec.hasKey()) return SQLITE_OK;
    if (!shared.layoutKnown) {
        if (file->kind != FileKind::Database) return SQLITE_OK;
        uint8_t header[kHeaderFieldsEnd];
        const int rc = file->real()->pMethods->xRead(file->real(), header, sizeof header, 0);
        if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_OK;
        if (rc != SQLITE_OK) return rc;
        takeLayoutFromHeader(shared, header);
    }
    // A header naming no page size SQLite could use passes through, so SQLite itself
    // finds it is not a database.
    const uint32_t pageSize = shared.codec.pageSize();
    const bool validPageSize = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    transforms = validPageSize && isEncryptedPageLayout(pageSize, pageSize - shared.codec.usableSize());
    return SQLITE_OK;
}

int readResultFor(PageTransformResult result, uint32_t pageNumber, FileKind kind) {
    switch (result) {
        case PageTransformResult::Transformed:
        case PageTransformResult::PassedThrough:
            return SQLITE_OK;
        case PageTransformResult::OutOfMemory:
            return SQLITE_IOERR_NOMEM;
        case PageTransformResult::CipherFailed:
            return SQLITE_IOERR_READ;
        case PageTransformResult::AuthenticationFailed:
            return kind == FileKind::Database ? failedPageResultCode(pageNumber) : SQLITE_CORRUPT;
    }
    return SQLITE_IOERR_READ;
}

int writeResultFor(PageTransformResult result) {
    return result == PageTransformResult::OutOfMemory ? SQLITE_IOERR_NOMEM : SQLITE_IOERR_WRITE;
}

// The page number of the journal page at `offset`: the record's first 4 bytes.
int journalPageNumber(CodecFile* file, sqlite3_int64 offset, uint32_t& pageNumber) {
    uint8_t bytes[4];
    const int rc = file->real()->pMethods->xRead(file->real(), bytes, 4, offset - kJournalPageOffset);
    if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_CORRUPT : rc;
    pageNumber = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return SQLITE_OK;
}

bool isJournalPage(sqlite3_int64 offset, int amount, uint32_t pageSize) {
    return uint32_t(amount) == pageSize && offset >= sqlite3_int64(kJournalPageOffset) &&
           offset % kJournalPageAlignment == kJournalPageOffset;
}

int readDatabase(CodecFile* file, void* buffer, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = file->real();
    FileCodec& shared = *file->codec;
    const uint32_t pageSize = shared.codec.pageSize();
    if (uint32_t(amount) == pageSize && offset % pageSize == 0) {
        const int rc = real->pMethods->xRead(real, buffer, amount, offset);
        if (rc != SQLITE_OK) return rc;
        const uint32_t pageNumber = uint32_t(offset / pageSize) + 1;
        return readResultFor(shared.codec.decryptPage(static_cast<uint8_t*>(buffer), pageNumber), pageNumber,
                             FileKind::Database);
    }
    if (offset >= 0 && offset + amount <= sqlite3_int64(pageSize)) {
        file->page.resize(pageSize);
        int rc = real->pMethods->xRead(real, file->page.data(), int(pageSize), 0);
        if (rc == SQLITE_IOERR_SHORT_READ) return real->pMethods->xRead(real, buffer, amount, offset);
        if (rc == SQLITE_OK)
            rc = readResultFor(shared.codec.decryptPage(file->page.data(), 1), 1, FileKind::Database);
        if (rc == SQLITE_OK) std::memcpy(buffer, file->page.data() + offset, size_t(amount));
        OPENSSL_cleanse(file->page.data(), file->page.size());
        return rc;
    }
    return SQLITE_IOERR_READ;
}

int codecRead(sqlite3_file* handle, void* buffer, int amount, sqlite3_int64 offset) {
    CodecFile* file = codecFile(handle);
    sqlite3_file* real = file->real();
    if (file->kind == FileKind::Other || !file->codec)
        return real->pMethods->xRead(real, buffer, amount, offset);
    try {
        std::lock_guard<std::mutex> hold(file->codec->lock);
        bool transforms = false;
        int rc = settleLayout(file, transforms);
        if (rc != SQLITE_OK) return rc;
        if (!transforms) return real->pMethods->xRead(real, buffer, amount, offset);
        if (file->kind == FileKind::Database) return readDatabase(file, buffer, amount, offset);
        if (!isJournalPage(offset, amount, file->codec->codec.pageSize()))
            return real->pMethods->xRead(real, buffer, amount, offset);
        rc = real->pMethods->xRead(real, buffer, amount, offset);
        uint32_t pageNumber = 0;
        if (rc == SQLITE_OK) rc = journalPageNumber(file, offset, pageNumber);
        if (rc != SQLITE_OK) return rc;
        if (file->codec->changingKey) file->codec->playingBack = true;
        return readResultFor(file->codec->codec.decryptPage(static_cast<uint8_t*>(buffer), pageNumber),
                             pageNumber, FileKind::Journal);
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    } catch (...) {
        return SQLITE_IOERR_READ;
    }
}

// Encrypts a copy of the page (SQLite's buffer is not ours to change) and writes it.
int writeEncrypted(CodecFile* file, const void* buffer, int amount, sqlite3_int64 offset, uint32_t pageNumber,
                   PageOperation operation) {
    file->page.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + amount);
    const uint8_t* out = nullptr;
    const PageTransformResult result =
        file->codec->codec.encryptPage(file->page.data(), pageNumber, operation, &out);
    int rc = writeResultFor(result);
    if (result == PageTransformResult::Transformed || result == PageTransformResult::PassedThrough)
        rc = file->real()->pMethods->xWrite(file->real(), out, amount, offset);
    OPENSSL_cleanse(file->page.data(), file->page.size());
    return rc;
}

int codecWrite(sqlite3_file* handle, const void* buffer, int amount, sqlite3_int64 offset) {
    CodecFile* file = codecFile(handle);
    sqlite3_file* real = file->real();
    if (file->kind == FileKind::Other || !file->codec)
        return real->pMethods->xWrite(real, buffer, amount, offset);
    try {
        std::lock_guard<std::mutex> hold(file->codec->lock);
        FileCodec& shared = *file->codec;
        if (file->kind == FileKind::Database && offset == 0 && uint32_t(amount) >= kHeaderFieldsEnd &&
            shared.codec.hasKey())
            takeLayoutFromHeader(shared, static_cast<const uint8_t*>(buffer));
        bool transforms = false;
        int rc = settleLayout(file, transforms);
        if (rc != SQLITE_OK) return rc;
        // A page that reaches a keyed, still empty file before page 1 has named the
        // layout could only be written in the clear.
        if (file->kind == FileKind::Database && shared.codec.hasKey() && !shared.layoutKnown)
            return SQLITE_IOERR_WRITE;
        if (!transforms) return real->pMethods->xWrite(real, buffer, amount, offset);
        const uint32_t pageSize = shared.codec.pageSize();
        if (file->kind == FileKind::Database) {
            if (uint32_t(amount) != pageSize || offset % pageSize != 0) return SQLITE_IOERR_WRITE;
            // The journal's operation encrypts with the read slot: the old key.
            const PageOperation operation = shared.changingKey && shared.playingBack
                                                ? PageOperation::WriteJournal
                                                : PageOperation::WriteDatabase;
            return writeEncrypted(file, buffer, amount, offset, uint32_t(offset / pageSize) + 1, operation);
        }
        if (!isJournalPage(offset, amount, pageSize))
            return real->pMethods->xWrite(real, buffer, amount, offset);
        uint32_t pageNumber = 0;
        rc = journalPageNumber(file, offset, pageNumber);
        if (rc != SQLITE_OK) return rc;
        return writeEncrypted(file, buffer, amount, offset, pageNumber, PageOperation::WriteJournal);
    } catch (const std::bad_alloc&) {
        return SQLITE_IOERR_NOMEM;
    } catch (...) {
        return SQLITE_IOERR_WRITE;
    }
}

int codecClose(sqlite3_file* handle) {
    CodecFile* file = codecFile(handle);
    sqlite3_file* real = file->real();
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->~CodecFile();
    return rc;
}

int codecTruncate(sqlite3_file* handle, sqlite3_int64 size) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xTruncate(real, size);
}

int codecSync(sqlite3_file* handle, int flags) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xSync(real, flags);
}

int codecFileSize(sqlite3_file* handle, sqlite3_int64* size) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xFileSize(real, size);
}

int codecLock(sqlite3_file* handle, int level) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xLock(real, level);
}

int codecUnlock(sqlite3_file* handle, int level) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xUnlock(real, level);
}

int codecCheckReservedLock(sqlite3_file* handle, int* reserved) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xCheckReservedLock(real, reserved);
}

// A keyed file is never memory-mapped: a mapped read would skip the codec.
int codecFileControl(sqlite3_file* handle, int operation, void* argument) {
    CodecFile* file = codecFile(handle);
    if (operation == SQLITE_FCNTL_MMAP_SIZE && file->codec) {
        *static_cast<sqlite3_int64*>(argument) = 0;
        return SQLITE_OK;
    }
    sqlite3_file* real = file->real();
    return real->pMethods->xFileControl(real, operation, argument);
}

int codecSectorSize(sqlite3_file* handle) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xSectorSize(real);
}

int codecDeviceCharacteristics(sqlite3_file* handle) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}

// The shared memory of a write-ahead log is the wrapped file's: its pages are the log's
// index, never a database page, so they pass through untouched.
int codecShmMap(sqlite3_file* handle, int region, int size, int extend, void volatile** memory) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int codecShmLock(sqlite3_file* handle, int offset, int count, int flags) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void codecShmBarrier(sqlite3_file* handle) {
    sqlite3_file* real = codecFile(handle)->real();
    real->pMethods->xShmBarrier(real);
}

int codecShmUnmap(sqlite3_file* handle, int deleteFlag) {
    sqlite3_file* real = codecFile(handle)->real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// The file methods: version 1 for files with a key, without shared memory (so no
// write-ahead log unless the connection locks exclusively, which xOpen refuses for keyed
// files) and no memory map; version 2 for a plain database (no key for it), with its
// shared memory too, so a file in write-ahead-log mode opens as the library alone would
// open it.
constexpr sqlite3_io_methods fileMethods(bool sharedMemory) {
    return {sharedMemory ? 2 : 1,
            codecClose,
            codecRead,
            codecWrite,
            codecTruncate,
            codecSync,
            codecFileSize,
            codecLock,
            codecUnlock,
            codecCheckReservedLock,
            codecFileControl,
            codecSectorSize,
            codecDeviceCharacteristics,
            sharedMemory ? codecShmMap : nullptr,
            sharedMemory ? codecShmLock : nullptr,
            sharedMemory ? codecShmBarrier : nullptr,
            sharedMemory ? codecShmUnmap : nullptr,
            nullptr,
            nullptr};
}
const sqlite3_io_methods kCodecFileMethods = fileMethods(false);
const sqlite3_io_methods kPlainFileMethods = fileMethods(true);

// A codec may be registered for a plain file (one opened with a key before it was made
// again): only a key makes its pages encrypted.
bool keyed(FileCodec* codec) {
    if (!codec) return false;
    std::lock_guard<std::mutex> hold(codec->lock);
    return codec->codec.hasKey();
}

std::shared_ptr<FileCodec> codecForOpenedFile(const char* name, int flags, FileKind& kind) {
    kind = FileKind::Other;
    if (name == nullptr) return nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        kind = FileKind::Database;
        return codecForDatabase(name);
    }
    if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) {
        kind = FileKind::Journal;
        return codecForDatabase(sqlite3_filename_database(name));
    }
    return nullptr;
}

int codecOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* handle, int flags, int* outFlags) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    CodecFile* file = nullptr;
    try {
        FileKind kind = FileKind::Other;
        std::shared_ptr<FileCodec> codec = codecForOpenedFile(name, flags, kind);
        if ((flags & SQLITE_OPEN_WAL) && keyed(codec.get())) return SQLITE_CANTOPEN;
        file = new (handle) CodecFile{{nullptr}, kind, std::move(codec), {}};
    } catch (...) {
        return SQLITE_NOMEM;
    }
    std::memset(file->real(), 0, size_t(parent->szOsFile));
    const int rc = parent->xOpen(parent, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        if (file->real()->pMethods) file->real()->pMethods->xClose(file->real());
        file->~CodecFile();
        handle->pMethods = nullptr;
        return rc;
    }
    // Shared memory is asked of the main database file only; the wrapped file may lack it.
    const bool sharesMemory = file->kind == FileKind::Database && !keyed(file->codec.get()) &&
                              file->real()->pMethods->iVersion >= 2 && file->real()->pMethods->xShmMap;
    handle->pMethods = sharesMemory ? &kPlainFileMethods : &kCodecFileMethods;
    return SQLITE_OK;
}

int codecDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xDelete(parent, name, syncDirectory);
}

int codecAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xAccess(parent, name, flags, result);
}

int codecFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xFullPathname(parent, name, size, out);
}

int codecRandomness(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xRandomness(parent, size, out);
}

int codecSleep(sqlite3_vfs* vfs, int microseconds) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xSleep(parent, microseconds);
}

int codecCurrentTime(sqlite3_vfs* vfs, double* now) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xCurrentTime(parent, now);
}

int codecGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xGetLastError ? parent->xGetLastError(parent, size, out) : 0;
}

int codecCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    sqlite3_vfs* parent = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return parent->xCurrentTimeInt64(parent, now);
}

sqlite3_vfs* registerCodecVfs() {
    sqlite3_vfs* parent = unixVfs();
    if (parent == nullptr || parent->iVersion < 2) return nullptr;
    static sqlite3_vfs vfs = {};
    vfs.iVersion = 2;
    vfs.szOsFile = int(sizeof(CodecFile)) + parent->szOsFile;
    vfs.mxPathname = parent->mxPathname;
    vfs.zName = kCodecVfsName;
    vfs.pAppData = parent;
    vfs.xOpen = codecOpen;
    vfs.xDelete = codecDelete;
    vfs.xAccess = codecAccess;
    vfs.xFullPathname = codecFullPathname;
    vfs.xRandomness = codecRandomness;
    vfs.xSleep = codecSleep;
    vfs.xCurrentTime = codecCurrentTime;
    vfs.xGetLastError = codecGetLastError;
    vfs.xCurrentTimeInt64 = codecCurrentTimeInt64;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? &vfs : nullptr;
}

int fullPathOf(const char* path, std::string& fullPath) {
    sqlite3_vfs* parent = unixVfs();
    if (parent == nullptr || path == nullptr) return SQLITE_MISUSE;
    std::vector<char> buffer(size_t(parent->mxPathname) + 1);
    const int rc = parent->xFullPathname(parent, path, int(buffer.size()), buffer.data());
    if (rc != SQLITE_OK) return rc;
    fullPath = buffer.data();
    return SQLITE_OK;
}

}  // namespace

const char* codecVfsName() {
    static sqlite3_vfs* registered = (configureSqlLibrary(), registerCodecVfs());
    return registered ? kCodecVfsName : nullptr;
}

int setDatabaseFileKey(const char* path, const uint8_t* key, size_t length) {
    try {
        std::string fullPath;
        const int rc = fullPathOf(path, fullPath);
        if (rc != SQLITE_OK) return rc;
        KeyRegistry& registry = keyRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        std::shared_ptr<FileCodec>& codec = registry.codecs[fullPath];
        if (!codec) codec = std::make_shared<FileCodec>();
        std::lock_guard<std::mutex> holdCodec(codec->lock);
        uint8_t filled[kCodecKeyLength] = {};
        if (key != nullptr && length > 0) fillCodecKeyBytes(key, length, filled);
        // While the file is open (its files hold the codec too) its key stays: another
        // key would have the open connections write pages no other key reads.
        if (codec.use_count() > 1 && codec->codec.hasKey()) {
            const bool same = length > 0 && CRYPTO_memcmp(filled, codec->keyBytes, sizeof filled) == 0;
            OPENSSL_cleanse(filled, sizeof filled);
            return same ? SQLITE_OK : (length > 0 ? SQLITE_NOTADB : SQLITE_BUSY);
        }
        std::memcpy(codec->keyBytes, filled, sizeof filled);
        OPENSSL_cleanse(filled, sizeof filled);
        return codec->codec.setKey(key, length) ? SQLITE_OK : SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_NOMEM;
    }
}

void forgetDatabaseFileKey(const char* path) {
    std::string fullPath;
    if (fullPathOf(path, fullPath) != SQLITE_OK) return;
    KeyRegistry& registry = keyRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.codecs.erase(fullPath);
}

namespace {

int execFormatted(sqlite3* db, char* sql) {
    if (sql == nullptr) return SQLITE_NOMEM;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    return rc;
}

}  // namespace

int prepareEncryptedDatabase(sqlite3* db, const char* schema, uint32_t pageSize) {
    int reserve = int(kCodecReserveBytes);
    int rc = sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    if (rc == SQLITE_OK)
        rc = execFormatted(db, sqlite3_mprintf("PRAGMA \"%w\".mmap_size=0; PRAGMA temp_store=MEMORY;"
                                               " PRAGMA \"%w\".journal_mode=DELETE;",
                                               schema, schema));
    if (rc == SQLITE_OK && pageSize != 0)
        rc = execFormatted(db, sqlite3_mprintf("PRAGMA \"%w\".page_size=%u;", schema, pageSize));
    if (rc != SQLITE_OK) return rc;

    // Page 1 of an empty database is written first, alone, so the file names its layout
    // before a spilled page of a first large transaction could reach it.
    sqlite3_stmt* count = nullptr;
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".page_count", schema);
    if (sql == nullptr) return SQLITE_NOMEM;
    rc = sqlite3_prepare_v2(db, sql, -1, &count, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK) return rc;
    const bool empty = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) == 0;
    rc = sqlite3_finalize(count);
    if (rc == SQLITE_OK && empty)
        rc = execFormatted(db, sqlite3_mprintf("PRAGMA \"%w\".user_version=0;", schema));
    return rc;
}

int rekeyDatabase(sqlite3* db, const uint8_t* key, size_t length) {
    if (db == nullptr) return SQLITE_MISUSE;
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_NONE) return SQLITE_BUSY;
    const char* path = sqlite3_db_filename(db, "main");
    std::shared_ptr<FileCodec> shared = path && *path ? codecForDatabase(path) : nullptr;
    {
        if (!shared) return kDatabaseNotEncrypted;
        std::lock_guard<std::mutex> hold(shared->lock);
        const uint32_t pageSize = shared->codec.pageSize();
        if (!shared->codec.hasKey() || !shared->layoutKnown ||
            !isEncryptedPageLayout(pageSize, pageSize - shared->codec.usableSize()))
            return kDatabaseNotEncrypted;
    }
    if (sqlite3_db_readonly(db, "main") == 1) return SQLITE_READONLY;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->codec.setWriteKey(key, length)) {
            shared->codec.copyReadSlotToWriteSlot();
            return SQLITE_NOMEM;
        }
        shared->changingKey = true;
        shared->playingBack = false;
    }
    // Rewrites every page in one transaction: the journal keeps the old images under the
    // old key, the file gets the new key when the transaction commits.
    const int rc = sqlite3_exec(db, "vacuum \"main\";", nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> hold(shared->lock);
    if (rc == SQLITE_OK) {
        shared->codec.copyWriteSlotToReadSlot();
        fillCodecKeyBytes(key, length, shared->keyBytes);
    } else {
        // Whatever of the journal is still to be played back goes back under the old key.
        shared->codec.copyReadSlotToWriteSlot();
    }
    shared->changingKey = false;
    shared->playingBack = false;
    return rc;
}

}  // namespace storage
