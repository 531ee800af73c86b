// The thin layer between the program and the operating system.
//
// Every service the rest of the program needs from the system goes through
// the free functions declared here: data files with unbuffered 1 MiB
// transfers, the free-space query, the device identity query, auto-reset
// events, threads and a millisecond tick; and the user's language with the
// conversion of message texts into the bytes printed for them. The Linux
// implementation lives in platform/linux/; the engine's tests link an
// in-memory stand-in for the files, devices and threads instead
// (tests/support/fake_platform), chosen at link time.
//
// Drives are named the way the program shows them to the user: a letter and
// a colon ("E:"), and files as "E:\KRV00001.BIN". The layer maps a drive
// letter to the directory it stands for; a letter it does not know opens,
// finds and removes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/block_size.h"

namespace platform {

// Every transfer moves exactly this many bytes.
constexpr std::size_t kTransferBytes = kBlockBytes;

// ---------------------------------------------------------------- process

// Called first thing at start: makes sure standard input, output and error
// are open (on the null device where they are not), so that no file the
// program opens later can take one of their places and receive its console
// text. False when a closed one could not be filled; nothing may be opened
// then. From then on a reader of an output that goes away (a closed pipe)
// makes writes fail, as a full disk does, instead of ending the process:
// the run goes on and the failure is told at its end.
bool guardStandardStreams();

// ---------------------------------------------------------------- data files

// Wide enough for a descriptor or a system handle; -1 is never a valid one.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

enum class FileAccess {
  Fill,    // read and write; created when absent, never truncated
  Size,    // read only; must exist
  Verify,  // read only, so that a write-protected drive can be verified; must exist
};

// Opens a data file named "L:\NAME" for unbuffered transfers. Never follows a
// link in the file's place. Gives kNoFile on failure; refusedAsFull, when
// given, tells whether the volume refused to create the file for want of
// room (no space, no file entry, quota used up), refusedByDrive whether the
// drive refused it (an I/O error, a volume turned read-only or found broken).
FileHandle openDataFile(const char* name, FileAccess access, bool* refusedAsFull = nullptr,
                        bool* refusedByDrive = nullptr);
void closeFile(FileHandle file);

// True when something exists under that name (links are not followed).
bool fileExists(const char* name);

// The low 32 bits of the file's size.
std::uint32_t fileSizeLow(FileHandle file);

// Removes the named file; true on success.
bool removeFile(const char* name);

struct TransferOutcome {
  bool ok = false;           // the transfer succeeded (a short read is ok)
  std::uint32_t bytes = 0;   // bytes moved
  bool volumeFull = false;   // a write refused because the volume is full
  // A write the drive refused: an I/O error, or a volume that turned
  // read-only or found its own tables broken.
  bool refusedByDrive = false;
};

// One transfer of kTransferBytes between the buffer and the file's current
// position. A read at the end of the file succeeds with fewer bytes.
TransferOutcome readBlock(FileHandle file, void* buffer);
TransferOutcome writeBlock(FileHandle file, const void* buffer);

// A buffer of kTransferBytes, aligned as unbuffered transfers require.
// Gives nullptr when memory is short.
void* allocateTransferBuffer();
void freeTransferBuffer(void* buffer);

// What could be made sure of before reading back what was written.
struct MediumCheck {
  // Every read will come from the medium, not from a cached copy.
  bool fromMedium = false;
  // Not from the medium only because this user may not open the volume's
  // device: run as root, the cache would have been dropped.
  bool rootWouldHelp = false;
  // Pushing what was written to the medium failed with an I/O error: the
  // drive refused data it had taken. Where the reads still come from the
  // medium, the verify sees what it kept; otherwise what it refused could
  // be answered from memory.
  bool writeBackRefused = false;
};

// Before a verify pass reads its first block: makes sure what was written
// has reached the medium and that no cached copy of the volume's blocks
// remains, so that every read comes from the drive; a copy whose write-back
// the drive refused is dropped all the same. dataFile ("L:\NAME", may be
// null) is one of the data set's files: flushing it reaches the file system
// behind a volume in user space, which writes back its device itself.
// Prints nothing.
[[nodiscard]] MediumCheck prepareVolumeForVerify(const char* driveRoot, const char* dataFile);

// Before a spot check while the fill goes on: the same, but only where the
// blocks just written could otherwise be answered from memory. The fill's
// blocks reach the medium as they are written (direct transfers, or a
// flush after each one), so only a file system that reads the device
// through its cache (one in user space) needs the whole-volume flush,
// which on a large cache costs more than the check itself. Elsewhere the
// reads are taken as coming from the medium.
[[nodiscard]] MediumCheck prepareVolumeForSample(const char* driveRoot, const char* dataFile);

// ------------------------------------------------- damage reports (options)

// Reads `bytes` (a multiple of 4 KiB, at most kTransferBytes) at a byte
// offset of the file (a multiple of 4 KiB), leaving its position alone;
// through the cache only where the file system refuses direct transfers,
// and then with the cached copy dropped first.
TransferOutcome readPieceAt(FileHandle file, std::uint64_t offset, void* buffer, std::uint32_t bytes);

// A piece of a data file and where it lies on the volume's device.
struct FileExtent {
  std::uint64_t fileOffset = 0;
  std::uint64_t deviceOffset = 0;
  std::uint64_t length = 0;
};

// The map of a data file ("L:\NAME") onto its device, in file order; false
// when the file system keeps no such map or will not give it.
bool dataFileExtents(const char* name, std::vector<FileExtent>* extents);

// Where the volume behind "L:" is mounted, from which device, and its file
// system type; empty texts for what cannot be told.
struct VolumePlace {
  std::string mountPoint;
  std::string device;
  std::string fileSystem;
};
VolumePlace describeVolume(const char* driveRoot);

// ------------------------------------------------- report files (options)

// What a path given for a report or a chart leads to, links followed.
enum class OutputKind {
  Absent,       // nothing yet (or its folder cannot be reached)
  Regular,      // a regular file: replaced whole
  Stream,       // a character device, a FIFO, a socket: written as it is
  BlockDevice,  // a disk: never written
  Folder,
};

struct OutputTarget {
  OutputKind kind = OutputKind::Absent;
  // The file's own name in its folder, links followed: a link named
  // "r.json" that leads to "KRV00001.BIN" gives the latter.
  std::string name;
  // Equal for two paths that lead to the same file, or to the same name in
  // the same folder (compared as that folder's file system compares
  // names), however they are spelt.
  std::string identity;
  // A Stream that is one of this process's own open streams (standard
  // output, however the path names it, or the file it was sent to): the
  // descriptor it is written through; else -1.
  int descriptor = -1;
};
OutputTarget examineOutputTarget(const std::string& path);

// True when the path is a mount point or a disk (block device): a drive,
// never a file a report could go to.
bool namesMountOrDisk(const std::string& path);

struct OutputWrite {
  bool ok = false;
  std::string reason;  // when not ok: the system's reason, one line
};

// Writes content to a file of this machine (not a drive letter's name).
// A regular file, or nothing yet: a temporary file beside it, flushed, then
// renamed over it, so a reader sees the old file or the whole new one; a
// link stays and the file it leads to is replaced; no temporary file
// outlives an interrupt or termination of the process. A device, a FIFO or
// a pipe: opened and written as it is (a FIFO without a reader fails at
// once). ownDescriptor, when not -1, is the descriptor examineOutputTarget
// gave: written through it, at its position. A folder or a disk: never
// written.
OutputWrite writeOutputFile(const std::string& path, const std::string& content, int ownDescriptor = -1);

// While a run keeps a report or a chart: the first SIGINT, SIGTERM or
// SIGHUP (Windows: Ctrl+C, Ctrl+Break) no longer ends the process at once
// but is held for the run to see between blocks, so that the files can say
// where it stopped before it ends as the signal would have ended it; a
// second one ends the process at once. A signal the process ignores stays
// ignored. Released, any held signal forgotten, by releaseEndingSignals.
void holdEndingSignals();
void releaseEndingSignals();
// The held signal's name ("SIGTERM", "Ctrl+C"); nullptr when none came.
const char* heldEndingSignal();
// Ends the process as the held signal would have ended it; returns only
// when none is held.
void endAsHeldSignal();

// The whole of a regular file of at most maxBytes (links followed): the
// report an earlier run left where this one will write. Fails for anything
// else (absent, a device, a FIFO, too large).
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* content);

// ------------------------------------------------- the user's state folder

// Where the program keeps, on this machine, what it must remember between
// runs (never on a drive under test), created owner-only when missing:
// Linux $XDG_STATE_HOME/korvel when that is absolute, else
// $HOME/.local/state/korvel; Windows %LOCALAPPDATA%\Korvel. Empty when
// there is none.
std::string stateFolder();
// Where stateFolder() is or would be, not made; empty when no variable
// names one.
std::string stateFolderPlace();

// Files of the state folder, named without a folder. Reading fails for a
// file that is absent, unreadable or larger than maxBytes. Writing goes as
// writeOutputFile writes: a reader sees the old file or the whole new one.
// Removing an absent file succeeds.
bool readStateFile(const std::string& name, std::size_t maxBytes, std::string* content);
OutputWrite writeStateFile(const std::string& name, const std::string& content);
bool removeStateFile(const std::string& name);
std::vector<std::string> stateFileNames();

// The identity of the file system behind "L:" as the system shows it: its
// UUID (Linux, as blkid prints it) or volume serial (Windows, "XXXX-XXXX"),
// which a new format changes. Empty when it cannot be told (no block device,
// a device this user may not read).
std::string fileSystemKey(const char* driveRoot);

// ---------------------------------------------------------------- drive hold

enum class DriveHold {
  Held,         // this process has the drive to itself until it exits
  InUse,        // another process holds it
  Unavailable,  // the volume offers no lock; nothing is held
};

// Takes the drive's file system for this process alone, for as long as it
// runs: every letter, folder and mount that leads to the same file system
// is held with it, since runs that share one would count each other's
// files as lost space. Nothing is written to the drive for it. Gives
// nothing held back when another process holds it.
DriveHold holdDrive(const char* driveRoot);

// ---------------------------------------------------------------- system volume

// True when the drive is on the volume the running system lives on (the
// file system mounted at "/", the system drive): a fill must leave that
// volume room for the system's own writes.
bool isSystemVolume(const char* driveRoot);

// ---------------------------------------------------------------- free space

// The volume's size as four unsigned 32-bit counts whose products give the
// true byte figures (the cluster is scaled up where the counts would not fit).
struct DiskCounts {
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t freeClusters = 0;   // available to the caller
  std::uint32_t totalClusters = 0;
};

// driveRoot is "L:". On failure the counts are all zero and false is given.
bool diskFreeSpace(const char* driveRoot, DiskCounts* counts);

// ---------------------------------------------------------------- devices

constexpr std::intptr_t kNoDevice = -1;

struct DeviceHandle {
  std::intptr_t handle = kNoDevice;  // a descriptor or a system handle
  char letter = 0;
};

inline bool deviceIsOpen(const DeviceHandle& device) { return device.handle != kNoDevice; }

// The texts a device reports about itself, byte for byte; absent differs
// from empty.
struct DeviceIdentity {
  bool removable = false;
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
};

// Opens the volume of a drive letter for queries only; touches nothing on
// the drive. Not open when the letter names no volume that can be opened.
DeviceHandle openVolumeDevice(char letter);
// A failed query gives removable false and three absent texts.
DeviceIdentity queryDeviceIdentity(const DeviceHandle& device);
void closeVolumeDevice(DeviceHandle& device);

// ---------------------------------------------------------------- drive names

// Where a drive letter leads, for showing to the user.
struct DriveLocation {
  char letter = 0;
  std::string directory;    // what the letter stands for
  bool isMountPoint = false;  // the directory is itself where a file system is mounted
  // The file system that holds the directory: where it is mounted, what it
  // is mounted from ("/dev/sdb1") and its type; empty when not found.
  std::string mountPoint;
  std::string device;
  std::string fileSystem;
};

// Every letter of the drive table, in letter order.
std::vector<DriveLocation> driveLocations();

enum class DrivePathStatus {
  Found,               // letter names the drive
  Missing,             // nothing exists at the path
  InsideFileSystem,    // a folder, not a mount point; holder is the file system it is on
  NotFolder,           // a file or a device that is not a block device
  NotMounted,          // a block device with no file system mounted from it
  MountedAtSeveral,    // a block device mounted at more than one place (places)
  NoDataFileSystem,    // a kernel file system that cannot hold files (proc, sysfs, ...)
  NoFreeLetter,        // every letter D-Z is taken
};

struct DrivePathLookup {
  DrivePathStatus status = DrivePathStatus::Missing;
  char letter = 0;
  std::string mountPoint;           // Found and InsideFileSystem: the mount point
  std::vector<std::string> places;  // MountedAtSeveral: every mount point
};

// A mount point, or a block device that is mounted at one place, named in
// place of a drive letter: Found gives the letter to run under. Where the
// program keeps its own drive letters (Linux) a mount that has none is
// given the first free letter from D on, for the rest of the process, and
// every later use of that letter leads to it; where the system keeps them,
// the root of a volume gives the system's letter and nothing changes.
[[nodiscard]] DrivePathLookup assignDriveLetter(const char* path);

// ---------------------------------------------------------------- threads

// Auto-reset event: a signal releases one waiter; a signal with no waiter
// stays pending until the next wait. Created not signalled.
struct Event;
Event* createEvent();  // nullptr on failure
void signalEvent(Event* event);
void resetEvent(Event* event);
void waitEvent(Event* event);
// Frees the event; no thread may wait on it any more.
void closeEvent(Event* event);

// A thread started here; joinThread waits for its end and frees it.
struct Thread;
// Starts a thread that runs at once; nullptr when none could be started.
Thread* startThread(void (*routine)(void*), void* argument);
void joinThread(Thread* thread);

// Milliseconds since an arbitrary start, 32 bits, wrapping.
std::uint32_t tickCount();

// ---------------------------------------------------------------- message texts

// The languages the message catalogue holds.
enum class MessageLanguage { English, TraditionalChinese, SimplifiedChinese };

// The user's language, read from the system's settings at the first call.
MessageLanguage messageLanguage();

// Converts UTF-8 text into the bytes that are printed for it, in the output
// code set the system's settings name. A character that code set lacks
// becomes "?".
std::string outputText(const char* utf8, std::size_t length);

// True when every character of the UTF-8 text exists in the output code set.
bool outputHolds(const char* utf8);

// Writes printed bytes (texts made of outputText's bytes and ASCII) to
// standard output and flushes them, together with anything the C library
// still holds for standard output. Where standard output is a console that
// takes wide characters, they are shown as such, whatever the console's
// code page.
void writeOutput(const char* bytes, std::size_t length);

// True when standard output is a terminal that takes the control sequences
// which move the cursor up and clear a line (a table redrawn in place);
// where the system must be asked to take them, it is asked here.
bool standardOutputIsTerminal();

// Empty while everything written to standard output, through writeOutput
// or straight through the C library, has gone through (what the library
// still holds is flushed first); else the system's reason for the first
// write that failed (a full disk, a reader that went away), one line.
std::string standardOutputFailure();

// How this system's users name a drive on the command line, and so which
// words the program's help and refusals use: mount points and devices
// ("/media/stick", "/dev/sdb1"), or drive letters ("E:", "E:\").
enum class DriveNaming { MountPoints, DriveLetters };
DriveNaming driveNaming();

// Text made of ASCII and of bytes that came from the system (arguments,
// paths) in its own code set, as it is to be written to stream: where the
// stream is a console that shows another code set, those bytes are put
// into that one ("?" for a character it lacks); otherwise it stays as it is.
std::string consoleText(std::FILE* stream, const std::string& systemText);

// Fixes language and output code set in place of the system's settings
// (tests). codeSet is a name the system's converter knows; "UTF-8" prints
// the texts unchanged.
void setMessageLocale(MessageLanguage language, const char* codeSet);

}  // namespace platform
