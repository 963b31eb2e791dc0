// The package file system: every data file of the game is found here, in the
// zip packages (".zpf") loaded so far or, in developer mode, loose under the
// base path. Packages loaded later hide the same names in earlier ones, as
// long as their copy can be read: an entry that cannot (an unsupported method,
// encryption, impossible sizes at mounting; a bad header, bad data or a wrong
// CRC at its first read) is skipped with a warning, and the copy it hid is read.
//
//   zavPakFile::Init();                        // base path from -basepath or the program's folder
//   zavPakFile::LoadZipFile("game.zpf", true);
//   zavPakFile::LoadPaks();                    // -file / bare .zpf arguments, then mods/
//   uint8_t *data;
//   int size = zavPakFile::OpenFile("defs/mapInfo.txt", &data, zavHeap_static);
//   ...                                        // data[size] is 0; free the block when done
//
// Every block handed out belongs to its caller alone: freeing it never leaves
// another holder with a dangling pointer.
//
// The zavHost... functions are the one place where engine names (which keep
// '\\' separators) become host paths; every fopen, stat, mkdir and opendir
// of the engine goes through them, with a path that zavResolveName made, and
// every file the engine writes goes through zavFileWriter. The only paths not
// made there are the packages' own: "game.zpf" under the base path and the
// packages the player names on the command line, which may lie anywhere.
//
// The mounted packages live for the program, longer than any game run of the game above it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

#include "framework/str.h"

class zavCvar;
class zavHeap;
class zavKeyedHash;
template <typename T>
class zavArray;

class zavPakFile {
public:
    struct entry_s;
    struct slot_s;
    struct package_s;

    // Largest entry the file system inflates; also keeps size + 1 inside an int.
    static const int MAX_FILE_SIZE = 0x3FFFFFFF;
    // Entries of one package that are read; far above what a game or a mod
    // holds. The rest of a larger directory is dropped with a warning.
    static const int MAX_PACKAGE_ENTRIES = 1 << 18;

    // Fixes the base path, from -basepath or the program's folder; zf_basepath
    // then refuses every Set until Shutdown.
    static void Init();
    // Our own package: one that cannot be used ends the program, naming why.
    static void LoadZipFile(const char *name, bool relative);
    // Loads a package held in memory (the bytes are copied). Unlike LoadZipFile a
    // package that cannot be opened is not fatal: a warning and false.
    static bool LoadZipBuffer(const char *name, const void *data, int size);
    // Whether a quit signal left a package, or the rest of one, unmounted.
    static bool MountCutShort();
    // The player's packages (command line, then "mods/"): a damaged one is
    // skipped with a warning naming it and the reason; only a package named on
    // the command line that does not exist ends the start. Each file is
    // mounted once, however many links lead to it.
    static void LoadPaks();
    // Entries are inflated here, on demand, never past the size their record
    // claims; one claiming more bytes than any file of its kind (by extension)
    // could need was left out at mounting, with a warning.
    static int OpenFile(const char *name, uint8_t **data, zavHeap *heap);
    // The copy in the first package mounted (the game's own), passing over
    // later packages and loose files: what a reader falls back to when the
    // player's copy cannot be used. -1 when that package has none.
    static int OpenOwnFile(const char *name, uint8_t **data, zavHeap *heap);
    // The packaged entry's bytes into dest, a buffer the caller keeps (no
    // block, no 0 after the data): its size, or -1 when it is not packaged,
    // cannot be read or needs more than capacity bytes. Loose files are not read.
    static int ReadFile(const char *name, uint8_t *dest, int capacity);
    // A loose file under the base path, whole, within SizeLimit.
    static int ReadLooseFile(const char *name, uint8_t **data);
    // Most bytes a file of this kind (by extension) may hold, read from a
    // package or loose.
    static int64_t SizeLimit(const char *name);
    static bool FileExists(const char *name);
    // The path of the package whose entry OpenFile finds for name, so that a
    // message about what it holds can name it; null when no package has it.
    static const char *PackageOf(const char *name);
    // Where OpenFile reads name from, for a message about its contents: the
    // package's path as the system writes it, or "a loose file under the base
    // path" (developer mode);
    // empty when nothing holds it.
    static zavStr SourceOf(const char *name);
    // The path of the game's own package (the first mounted), which
    // OpenOwnFile reads; null before any is mounted.
    static const char *OwnPackage();
    // Whether OpenFile reads name from the game's own package: not from a
    // package mounted after it, nor loose.
    static bool IsOwnFile(const char *name);
    // Files under dir, each name once, oldest source first: a reader that lets
    // a later definition replace an earlier one gives the newest package its way.
    static void GetMatchingFiles(zavArray<zavStr> &list, const char *dir);
    static void ScanDirectory(zavArray<zavStr> &list, const char *dir);
    static void Shutdown();

    // Whether names from data may be used under the base path: no absolute
    // names, no ".." components. Refused names count as missing, with a warning.
    static bool IsSafeName(const char *name);
    static bool DeveloperMode();
    static int NumPackages();
    // Entries inflated so far (statistics for tests and benchmarks).
    static int64_t InflateCount();
    // Slots of the name index visited so far, by mounts and lookups alike.
    static int64_t IndexProbes();
    // The name index's key, in place of the random one, until the index draws
    // a new one: for tests that file names of one hash.
    static void SetIndexKey(const zavKeyedHash &key);

private:
    static bool ReadEntry(package_s *pak, entry_s *entry, uint8_t *dest, int size);
    // A block of the heap with the entry's bytes and a 0 after them; -1 when
    // the entry cannot be read.
    static int HandOut(entry_s *entry, int size, uint8_t **data, zavHeap *heap);
    static entry_s *FindReadable(const char *name, int *size, bool *looseFirst);
};

// Base file path to look for files; set by zavPakFile::Init from -basepath or
// the program's folder, read-only until zavPakFile::Shutdown.
extern zavCvar zf_basepath;

// Names of this many bytes or more are refused, as package entries of such names are.
constexpr size_t ZAV_MAX_NAME = 512;

// The one way from a name to its path under the base path (engine form,
// '\\' separators). Every name that outside data, a script or the console
// supplies comes here before anything is opened, listed or written: an
// absolute name, a ".." component, a zero byte inside the name or a name of
// ZAV_MAX_NAME bytes or more is refused with a warning naming it and `asker`,
// and false. An empty name stands for the base folder itself.
// A name under the base path that is or passes through a link leading outside
// the base path (or nowhere) is refused too, naming the link; links that stay
// inside are followed. With no base path every name is refused.
bool zavResolveName(std::string_view name, const char *asker, zavStr *path);
// zavResolveName for reading a file the game installs itself: its movies
// ("movies/..."), which an install may put elsewhere through a link (as it
// may "game.zpf"). Links along such a name are followed wherever they lead;
// every other name is checked as zavResolveName checks it. Never for writing.
bool zavResolveInstalledName(std::string_view name, const char *asker, zavStr *path);
// The checks of the name alone, for names looked up in the packages, which
// touch no disk: the same refusals and warning, but no base path or link.
bool zavCheckName(std::string_view name, const char *asker);

// Engine name to host path: every '\\' becomes '/'.
zavStr zavHostPath(const char *name);
// Whether a relative name stays below its base (no absolute name, no ".." component).
bool zavIsSafeName(const char *name);
// fopen through the host path, for reading only ("r" or "rb"; any other mode
// fails with errno EINVAL: files are written by zavFileWriter). Regular files
// only: a folder fails with errno EISDIR.
FILE *zavHostOpen(const char *name, const char *mode);
int zavHostStat(const char *name, struct stat *st);
int zavHostMakeDir(const char *name);
DIR *zavHostOpenDir(const char *name);
// Lists every entry, links included, as itself: what lstat says.
int zavHostLinkStat(const char *name, struct stat *st);

// The one writer of the engine: every file the game writes under the base
// path (settings, saves, screenshots, bug reports, the tools' output) is
// written here. The name is checked as zavResolveName checks it, and no link
// is written through: a name that is a link, or that passes through a linked
// folder below the base path (even one that stays inside), is refused with
// a warning naming asker and the link. The bytes go to a temporary file
// beside the name ("<name>.tmp"), renamed over it only when every byte was
// written and synced; so a failed write never leaves a truncated file, and a
// file's second name elsewhere keeps the old bytes. A folder on the way that
// is not there is made (never through a link). Every failure's warning says
// why ("Couldn't write <path>: <why>").
//
//   zavFileWriter out;
//   if (out.Open("shot000.png", "zavSession::ScreenShot")) {
//       WritePNG(out.File());
//       out.Finish();           // false, with a warning, when anything failed
//   }                           // an unfinished file is discarded
class zavFileWriter {
public:
    zavFileWriter() = default;
    ~zavFileWriter() { Discard(); }
    zavFileWriter(const zavFileWriter &) = delete;
    zavFileWriter &operator=(const zavFileWriter &) = delete;

    // False, with a warning, when the name is refused or the temporary file
    // cannot be made.
    bool Open(std::string_view name, const char *asker);
    FILE *File() const { return m_file; }
    // The name's path under the base path (engine form), as messages show it.
    const zavStr &Path() const { return m_path; }
    // Puts the written file in place; false, with "Couldn't write <path>: <why>",
    // when a write, the sync or the rename failed (the old file is kept).
    // durable false skips the sync, for a file that need outlive only the
    // process, never the machine (a marker put up for a moment).
    bool Finish(bool durable = true);
    // Drops the temporary file; the old file is kept.
    void Discard();

private:
    int m_dirFd = -1;
    FILE *m_file = nullptr;
    zavStr m_fileName;  // the name's last part, in the folder m_dirFd
    zavStr m_temp;      // empty when no temporary file is open
    zavStr m_path;
};

// The whole file through zavFileWriter; false, with a warning, on any failure.
bool zavWriteFile(std::string_view name, const char *asker, const void *data, int size, bool durable = true);
// Removes the file at name, checked as zavResolveName checks it: a link there
// (one that stays inside) goes itself, never what it leads to; a folder stays. True once nothing
// is at the name (nothing was there: true, silently); false, with a warning
// naming the file and why, otherwise.
bool zavRemoveFile(std::string_view name, const char *asker);
