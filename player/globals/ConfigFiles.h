#pragma once
// The player's three configuration files in the bundle directory, read in this order
// once per built process state: "mm.cfg" (debugging and tracing, read only for the
// debugging player flavour or while the host trace flag is set), "mms.cfg"
// (administrator settings) and "oem.cfg" (device-maker settings). Each file has its own
// keys; a line's key is the first of its file's keys that the line starts with,
// ignoring case, and a line that names none is ignored. A later line overwrites an
// earlier value of the same field, within a file and across files, except where a key's
// rule says otherwise (AssetCacheSize keeps the smaller size in oem.cfg).
//
// The files are outside input: every value goes through its key's range rule, and a
// value outside it leaves the field as it was. A missing or unreadable file is skipped
// and the defaults stay.

#include "base/text/VantorFileString.h"
#include "player/globals/ConfigLineReader.h"
#include "player/globals/FileManager.h"

namespace coreplayer {

class CoreGlobals;

void applyMmCfgLine(CoreGlobals& globals, const char* line, const char* end);
void applyMmsCfgLine(CoreGlobals& globals, const char* line, const char* end);
void applyOemCfgLine(CoreGlobals& globals, const char* line, const char* end);

// False only when the file could not be read.
bool readConfigFile(FileManager& files, const char* path, ConfigKeyHandler handler, CoreGlobals& globals);

void readMmCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory);
void readMmsCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory);
void readOemCfg(CoreGlobals& globals, FileManager& files, Zunder::VantorFileString& directory);

// A trace log name is a plain file name inside the log directory: letters, digits, '-',
// '.' and '_' only, and no "..".
bool isPlainLogFileName(const std::string& name);
// One of the maker's hosts: only letters, digits, '-' and '.', and equal to one of the
// maker's domains or ending with '.' and one of them.
bool isMakerSettingsHost(const std::string& host);

}  // namespace coreplayer
