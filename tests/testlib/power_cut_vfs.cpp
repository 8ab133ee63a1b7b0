/*
 * Simulates a power cut under SQLite with a VFS that wraps the default one. For main databases,
 * journals, WAL files and super-journals it holds writes in memory as whole sectors until xSync
 * flushes them. One global Machine, guarded by its mutex, keeps the pending sectors per path along
 * with the mode, counters and the off flag. Reads merge disk bytes with pending sectors, so SQLite
 * sees its own unsynced writes. A cut, either called or reached by a write count, drops pending
 * sectors or writes a chosen subset, then refuses further I/O until reset.
 */
#include "testlib/power_cut_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace powercut {
namespace {

using Sector = std::vector<unsigned char>;

// What the kernel would hold for one file: the sectors written since its last sync, and the
// size the file has for its readers.
struct Pending {
    // Set by the first write or truncate after a sync; a file whose entry is not dirty reads
    // straight from disk.
    bool dirty = false;
    std::int64_t size = 0;       // the file's size as readers see it
    std::int64_t realValid = 0;  // bytes of the disk file still meant (less after a truncate)
    // Whole sectors written since the last sync, keyed by sector index; readers see them in place
    // of the disk bytes.
    std::map<std::int64_t, Sector> sectors;
};

// All state of the simulation, shared by every file and guarded by mutex.
struct Machine {
    std::mutex mutex;
    // The default VFS found at install. It is null until then, which install uses to run only
    // once.
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    Mode mode = Mode::DropUnsynced;
    std::mt19937 rng;
    SectorChooser chooser;
    bool off = false;
    // -1 means no planned cut; cutAtWrite sets a countdown here.
    long writesUntilCut = -1;
    long writes = 0;
    long syncs = 0;
    std::map<std::string, Pending> files;
};

// A function-local static, built on first use.
Machine& machine() {
    static Machine m;
    return m;
}

// Placed at the start of the memory SQLite gives each file, with the default VFS's own file object
// right after it; this is why szOsFile is the sum of both sizes.
struct CutFile {
    // base must come first so that SQLite's sqlite3_file pointer is also the CutFile pointer.
    sqlite3_file base;
    std::string* path;  // null: a temporary file, passed straight through
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CutFile*>(f)->real; }

// A missing file counts as size 0.
std::int64_t diskSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The first change after a sync takes the disk size as both the reader's size and the valid disk
// length. A sync erases the entry, so the next change starts from the disk again.
Pending& pendingOf(Machine& m, const std::string& path) {
    Pending& p = m.files[path];
    if (!p.dirty) {
        p.dirty = true;
        p.size = p.realValid = diskSize(path);
        p.sectors.clear();
    }
    return p;
}

// The current content of one sector as a reader would see it.
Sector readSector(const std::string& path, const Pending& p, std::int64_t index) {
    if (auto it = p.sectors.find(index); it != p.sectors.end()) return it->second;
    Sector s(kSectorSize, 0);
    const std::int64_t at = index * kSectorSize;
    // Only disk bytes below realValid count. A sector past them, or the part of the last sector
    // past them, stays zero.
    const std::int64_t n = std::min<std::int64_t>(kSectorSize, p.realValid - at);
    if (n > 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            // A failed read gives an all-zero sector.
            if (::pread(fd, s.data(), static_cast<size_t>(n), at) < 0) std::fill(s.begin(), s.end(), 0);
            ::close(fd);
        }
    }
    return s;
}

// Writes with plain POSIX calls, by path, beside SQLite's open handles; the pwrite result is
// discarded.
void writeDisk(const std::string& path, std::int64_t at, const unsigned char* data, std::int64_t n) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!::pwrite(fd, data, static_cast<size_t>(n), at);
    ::close(fd);
}

// Turns the power off: from here every read, write, truncate, sync, open and delete fails until
// reset. In DropUnsynced nothing pending reaches the disk. In TearUnsynced each pending sector is
// written through or not on its own, either as the chooser says or on one random bit.
void cutLocked(Machine& m) {
    m.off = true;
    m.writesUntilCut = -1;
    if (m.mode == Mode::TearUnsynced) {
        for (auto& [path, p] : m.files) {
            if (!p.dirty) continue;
            for (const auto& [index, sector] : p.sectors) {
                const bool through = m.chooser ? m.chooser(path, index) : (m.rng() & 1u) != 0;
                if (!through) continue;
                const std::int64_t at = index * kSectorSize;
                // Clipped to the reader's size, so a tail sector cannot lengthen the file; pending
                // truncates are not applied here.
                const std::int64_t n = std::min<std::int64_t>(kSectorSize, p.size - at);
                if (n > 0) writeDisk(path, at, sector.data(), n);
            }
        }
    }
    // Every pending entry is forgotten, whether its sectors were written through or not.
    m.files.clear();
}

// ---- File methods ----

int xClose(sqlite3_file* f) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    const int rc = cf->real->pMethods ? cf->real->pMethods->xClose(cf->real) : SQLITE_OK;
    delete cf->path;  // what is pending stays: a close does not sync
    cf->path = nullptr;
    return rc;
}

int xRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    Machine& m = machine();
    std::unique_lock lock(m.mutex);
    // Once the power is off, reads fail too.
    if (m.off) return SQLITE_IOERR_READ;
    // Temporary files, which have no path, and files with nothing pending read the disk directly.
    auto it = cf->path ? m.files.find(*cf->path) : m.files.end();
    if (it == m.files.end() || !it->second.dirty) {
        lock.unlock();
        return cf->real->pMethods->xRead(cf->real, out, amount, offset);
    }
    const Pending& p = it->second;
    auto* bytes = static_cast<unsigned char*>(out);
    // The buffer is zeroed first, so any byte that neither the disk nor a pending sector supplies
    // reads as 0.
    std::memset(bytes, 0, static_cast<size_t>(amount));
    // Only disk bytes below realValid are read. A short read from disk is accepted because the
    // buffer is already zeroed.
    const std::int64_t fromDisk = std::min<std::int64_t>(amount, p.realValid - offset);
    if (fromDisk > 0) {
        const int rc = cf->real->pMethods->xRead(cf->real, bytes, static_cast<int>(fromDisk), offset);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    }
    const std::int64_t end = offset + amount;
    // Pending sectors are laid over the disk bytes, starting from the sector that holds offset;
    // each copies only its overlap with [offset, end).
    for (auto s = p.sectors.lower_bound(offset / kSectorSize); s != p.sectors.end(); ++s) {
        const std::int64_t at = s->first * kSectorSize;
        if (at >= end) break;
        const std::int64_t from = std::max<std::int64_t>(at, offset);
        const std::int64_t to = std::min<std::int64_t>(at + kSectorSize, end);
        std::memcpy(bytes + (from - offset), s->second.data() + (from - at), static_cast<size_t>(to - from));
    }
    // A read past the reader's size is short: the tail is zeroed and SQLITE_IOERR_SHORT_READ is
    // returned, as a real file would give.
    if (end > p.size) {
        const std::int64_t valid = std::max<std::int64_t>(0, p.size - offset);
        std::memset(bytes + valid, 0, static_cast<size_t>(amount - valid));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int xWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    Machine& m = machine();
    std::unique_lock lock(m.mutex);
    if (m.off) return SQLITE_IOERR_WRITE;
    // Every write counts, including writes to temporary files and the write that triggers the cut.
    ++m.writes;
    // After cutAtWrite(3) the next two writes are held, and the third cuts the power and fails, so
    // none of its bytes land.
    if (m.writesUntilCut > 0 && --m.writesUntilCut == 0) {
        cutLocked(m);
        return SQLITE_IOERR_WRITE;
    }
    if (!cf->path) {
        lock.unlock();
        return cf->real->pMethods->xWrite(cf->real, in, amount, offset);
    }
    Pending& p = pendingOf(m, *cf->path);
    const auto* bytes = static_cast<const unsigned char*>(in);
    const std::int64_t end = offset + amount;
    // Each sector the range touches is rebuilt whole. Fully covered sectors start blank; partly
    // covered ones start from what a reader would see, pending or on disk.
    for (std::int64_t index = offset / kSectorSize; index * kSectorSize < end; ++index) {
        const std::int64_t at = index * kSectorSize;
        const std::int64_t from = std::max<std::int64_t>(at, offset);
        const std::int64_t to = std::min<std::int64_t>(at + kSectorSize, end);
        Sector s = (from == at && to == at + kSectorSize) ? Sector(kSectorSize) : readSector(*cf->path, p, index);
        std::memcpy(s.data() + (from - at), bytes + (from - offset), static_cast<size_t>(to - from));
        p.sectors[index] = std::move(s);
    }
    // Writes only grow the size; a write inside the file leaves it unchanged.
    p.size = std::max(p.size, end);
    return SQLITE_OK;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    Machine& m = machine();
    std::unique_lock lock(m.mutex);
    if (m.off) return SQLITE_IOERR_TRUNCATE;
    if (!cf->path) {
        lock.unlock();
        return cf->real->pMethods->xTruncate(cf->real, size);
    }
    Pending& p = pendingOf(m, *cf->path);
    // Pending sectors lying wholly at or past the new size are dropped: truncating to one and a
    // half sectors keeps sectors 0 and 1 and drops 2 onward.
    p.sectors.erase(p.sectors.lower_bound((size + kSectorSize - 1) / kSectorSize), p.sectors.end());
    // The tail of a kept partial sector is zeroed, so a later growth reads zeros there.
    if (size % kSectorSize != 0) {
        if (auto it = p.sectors.find(size / kSectorSize); it != p.sectors.end())
            std::fill(it->second.begin() + (size % kSectorSize), it->second.end(), 0);
    }
    p.size = size;
    // Disk bytes past the new size stop counting at once, although the disk file is only cut at
    // the next sync.
    p.realValid = std::min(p.realValid, static_cast<std::int64_t>(size));
    return SQLITE_OK;
}

int xSync(sqlite3_file* f, int flags) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    Machine& m = machine();
    std::unique_lock lock(m.mutex);
    if (m.off) return SQLITE_IOERR_FSYNC;
    // Syncs are counted even when nothing is pending.
    ++m.syncs;
    sqlite3_file* r = cf->real;
    if (cf->path) {
        auto it = m.files.find(*cf->path);
        if (it != m.files.end() && it->second.dirty) {
            Pending& p = it->second;
            sqlite3_int64 onDisk = 0;
            if (int rc = r->pMethods->xFileSize(r, &onDisk); rc != SQLITE_OK) return rc;
            // The disk is cut to realValid first, so stale bytes past a pending truncate cannot
            // reappear in a gap that later writes leave.
            if (p.realValid < onDisk) {
                if (int rc = r->pMethods->xTruncate(r, p.realValid); rc != SQLITE_OK) return rc;
            }
            // Each sector is written clipped to the reader's size.
            for (const auto& [index, sector] : p.sectors) {
                const std::int64_t at = index * kSectorSize;
                const int n = static_cast<int>(std::min<std::int64_t>(kSectorSize, p.size - at));
                if (n <= 0) continue;
                if (int rc = r->pMethods->xWrite(r, sector.data(), n, at); rc != SQLITE_OK) return rc;
            }
            if (int rc = r->pMethods->xFileSize(r, &onDisk); rc != SQLITE_OK) return rc;
            // This sets the disk length to the reader's size, e.g. lengthening the file when a
            // truncate grew it past its written bytes.
            if (onDisk != p.size) {
                if (int rc = r->pMethods->xTruncate(r, p.size); rc != SQLITE_OK) return rc;
            }
            // Once flushed, the entry goes, and the file reads straight from disk until its next
            // change. An error above returns with the entry still pending.
            m.files.erase(it);
        }
    }
    // The real sync runs only after the flush, so the flushed bytes are what it makes durable.
    return r->pMethods->xSync(r, flags);
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    auto* cf = reinterpret_cast<CutFile*>(f);
    Machine& m = machine();
    std::unique_lock lock(m.mutex);
    // Pending files answer with the reader's size, even after a cut.
    if (cf->path) {
        auto it = m.files.find(*cf->path);
        if (it != m.files.end() && it->second.dirty) {
            *size = it->second.size;
            return SQLITE_OK;
        }
    }
    lock.unlock();
    return cf->real->pMethods->xFileSize(cf->real, size);
}

// Locks pass straight through to the real file.
int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }

int xFileControl(sqlite3_file* f, int op, void* arg) {
    // A size hint would grow the disk file behind the pending writes' back.
    if (op == SQLITE_FCNTL_SIZE_HINT) return SQLITE_OK;
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }

// The shared-memory index is memory, not disk: it passes through and is rebuilt from the log
// by the first connection after the cut.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    // After a cut nothing of the machine's state may be deleted.
    return realOf(f)->pMethods->xShmUnmap(realOf(f), isOff() ? 0 : deleteFlag);
}

// Version 2 includes the shared-memory methods that WAL mode uses; the two version-3 memory-map
// entries are null and unused at this version.
const sqlite3_io_methods kMethods = {
    2,     xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr};

// ---- VFS methods ----

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Machine& m = machine();
    auto* cf = reinterpret_cast<CutFile*>(file);
    // pMethods stays null until the end, so if opening fails SQLite does not call xClose on this
    // file.
    cf->base.pMethods = nullptr;
    cf->path = nullptr;
    // The real file object lives just after the CutFile in the same block.
    cf->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(CutFile));
    {
        std::lock_guard lock(m.mutex);
        // After the cut, no file can be opened.
        if (m.off) return SQLITE_CANTOPEN;
    }
    const int rc = m.real->xOpen(m.real, name, cf->real, flags, outFlags);
    // If the real VFS failed or left no methods, this file stays without methods too.
    if (rc != SQLITE_OK || !cf->real->pMethods) return rc;
    constexpr int kept = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
    // Only main databases, main journals, WAL files and super-journals are held back. Other files,
    // and any opened without a name, pass through with a null path. The string is freed in xClose.
    if (name && (flags & kept)) cf->path = new std::string(name);
    (void)vfs;
    cf->base.pMethods = &kMethods;
    return SQLITE_OK;
}

// Deleting a file forgets its pending sectors, so a deleted journal cannot come back at the cut.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    Machine& m = machine();
    {
        std::lock_guard lock(m.mutex);
        if (m.off) return SQLITE_IOERR_DELETE;
        m.files.erase(name);
    }
    return m.real->xDelete(m.real, name, syncDir);
}

}  // namespace

// Registers the wrapper once, not as the default. It is a copy of the default VFS under kVfsName
// with only open and delete replaced and room for a CutFile in front of each file; every other VFS
// method is the default's own.
void install() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    if (m.real) return;
    m.real = sqlite3_vfs_find(nullptr);
    m.vfs = *m.real;
    m.vfs.pNext = nullptr;
    m.vfs.zName = kVfsName;
    m.vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + m.real->szOsFile;
    m.vfs.xOpen = vfsOpen;
    m.vfs.xDelete = vfsDelete;
    sqlite3_vfs_register(&m.vfs, 0);
}

// Registering an already registered VFS with makeDflt set only makes it the default, so this
// switches between the wrapper and the plain VFS.
void setDefault(bool powerCutVfs) {
    install();
    Machine& m = machine();
    sqlite3_vfs_register(powerCutVfs ? &m.vfs : m.real, 1);
}

// Re-arms for a new run. Anything pending from the last run is dropped unwritten, and the chooser
// is cleared, so set the chooser after reset.
void reset(Mode mode, std::uint32_t seed) {
    install();
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    m.mode = mode;
    m.rng.seed(seed);
    m.chooser = nullptr;
    m.off = false;
    m.writesUntilCut = -1;
    m.writes = m.syncs = 0;
    m.files.clear();
}

void cut() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    // A second cut does nothing.
    if (!m.off) cutLocked(m);
}

void cutAtWrite(long n) {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    // n below 1 counts as 1, so the very next write cuts.
    m.writesUntilCut = std::max(1L, n);
}

bool isOff() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    return m.off;
}

long writeCount() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    return m.writes;
}

long syncCount() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    return m.syncs;
}

// Counts whole sectors, so a 10-byte write still adds one full sector.
long long pendingBytes() {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    long long n = 0;
    for (const auto& [path, p] : m.files)
        if (p.dirty) n += static_cast<long long>(p.sectors.size()) * kSectorSize;
    return n;
}

// Consulted only by a cut in TearUnsynced mode.
void setSectorChooser(SectorChooser chooser) {
    Machine& m = machine();
    std::lock_guard lock(m.mutex);
    m.chooser = std::move(chooser);
}

}  // namespace powercut
