#pragma once
// The file layer of encrypted databases: a virtual file system over SQLite's "unix" one
// that passes every page of a keyed database, and every page record of its rollback
// journal, through the file's PageCodec.
//
// SQLite is used as Debian builds it, without a codec hook, so pages are transformed by
// where they sit in the file:
// - database file: a whole page (the page size long, at a multiple of it) is decrypted
//   after reading and encrypted with the write key before writing. A shorter read inside
//   page 1 (the header reads of the pager) reads and decrypts the whole page and hands
//   out the part asked for. The page size and reserve come from the clear bytes 16..23
//   of page 1: from the file before the first read, and from page 1 itself when it is
//   written. Any other read or write of an encrypted file is refused.
// - rollback journal: a record is the page number (4 bytes), the page, a checksum; the
//   journal header fills whole sectors, so page data always starts 4 bytes past a
//   multiple of 8, and nothing else the journal holds is a page long there. Such pages
//   are encrypted and decrypted with the read key, the page number taken from the
//   4 bytes before them.
// A page that fails its MAC makes the read fail: SQLITE_NOTADB for page 1 of the
// database, SQLITE_CORRUPT for every other page and for journal pages, so no
// unauthenticated page is ever used or played back. A keyed database gets no write-ahead
// log (its frames would hold plain pages) and no memory map; its statement journals and
// temporary tables stay in memory (prepareEncryptedDatabase).
//
// Keys are registered per database file, by full path, before the file is opened; every
// connection that opens that file shares its codec, under the codec's lock.

#include <cstddef>
#include <cstdint>

struct sqlite3;

namespace storage {

// Registers the layer once (not as the default) and answers its name for
// sqlite3_open_v2, or null when "unix" is missing or registration failed.
const char* codecVfsName();

// Keys the database file at `path` (its full path is what counts): connections that open
// it afterwards through codecVfsName() read and write its pages encrypted. An empty key
// removes the file's key for later opens. While the file is open its key stays: the same
// key answers SQLITE_OK, another SQLITE_NOTADB, an empty one SQLITE_BUSY. Returns an
// SQLite result code.
int setDatabaseFileKey(const char* path, const uint8_t* key, size_t length);
void forgetDatabaseFileKey(const char* path);

// Settles what the database `schema` ("main" or an attached name) of a keyed file needs
// before its first write: 32 reserved bytes per page, no memory map, a rollback journal
// and temporary data in memory. A database that is still empty gets its page 1 at once,
// with `pageSize` (0: SQLite's default) and that reserve, so that the file names its
// layout before any other page reaches it; the layer refuses pages of a keyed file that
// come before it. Returns an SQLite result code.
int prepareEncryptedDatabase(sqlite3* db, const char* schema, uint32_t pageSize);

// The result of changing the key of a database that is not encrypted.
constexpr int kDatabaseNotEncrypted = 102;

// Changes the key of the encrypted main database of `db` in place, atomically: every
// page is rewritten in one transaction, so after a failure at any step the file reads
// whole with the old key, and after success with the new one only. SQLITE_BUSY with a
// transaction open, kDatabaseNotEncrypted for a plain database, SQLITE_READONLY, or the
// failure of the rewrite.
int rekeyDatabase(sqlite3* db, const uint8_t* key, size_t length);

}  // namespace storage
