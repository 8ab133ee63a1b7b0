#pragma once
#include <cstdint>
#include <functional>
#include <string>

// A SQLite VFS for tests that plays a power cut, after the way SQLite's own crash tests do it.
// It wraps the default VFS. Reads pass through; writes to database, journal and log files
// wait in memory, per file, until that file is synced (as they would in the kernel's page
// cache), so a read sees them but the disk does not. A cut loses every write not yet
// synced; in the torn mode a random subset of the unsynced 512-byte sectors reaches the
// disk as well, as when a disk loses power half-way through writing its cache back. After a
// cut every write, sync, truncate, delete and read through the VFS fails, as on a dead
// machine; close those connections, then open the files with the real VFS.
//
// One VFS per process, shared by every thread (the store's checkpoint runs on a pool thread).
namespace powercut {

inline constexpr const char* kVfsName = "kalvoro-power-cut";
inline constexpr int kSectorSize = 512;

enum class Mode {
    DropUnsynced,  // the disk holds exactly what was synced
    TearUnsynced,  // ... plus a random subset of the unsynced sectors
};

// Registers the VFS under kVfsName (not as the default); idempotent.
void install();
// Whether connections opened without a VFS name (the store's own among them) go through this
// VFS or through the real one.
void setDefault(bool powerCutVfs);

// Power on, nothing pending, no cut armed. Call with no connection open through the VFS.
void reset(Mode mode, std::uint32_t seed);

// The power goes off now.
void cut();
// The power goes off during the n-th write from now (1: the next one), which fails.
void cutAtWrite(long n);
bool isOff();

// Writes and syncs through the VFS since reset(), the failed one included.
long writeCount();
long syncCount();
// Bytes written but not yet synced, over all files.
long long pendingBytes();

// Which unsynced sectors a torn cut lets through (file path, sector index); by default a
// fair coin from the seed given to reset().
using SectorChooser = std::function<bool(const std::string& path, std::int64_t sector)>;
void setSectorChooser(SectorChooser chooser);

}  // namespace powercut
