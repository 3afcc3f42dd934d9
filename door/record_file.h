// A file of fixed-size records shared by every node that runs the door (the question file and
// the user file are two), opened and locked for one short piece of work at a time.
//
// How nodes exclude each other: every access takes a flock() lock on the file's open file
// description, does its short piece of work, and drops the lock again. Between accesses the
// descriptor stays open, unlocked, for the next access by the same name (opening and closing
// the file every time costs more than the work when many nodes share it); before using it
// again, an access checks that the name still names that same regular file, and opens the
// name anew when it does not (a file removed, replaced or put in its place by another kind). An
// access that only reads (the picker, the results, reading one question, counting the records)
// takes the shared lock and reads what it needs in one pass; every access that writes takes the
// exclusive lock and re-reads a record it rewrites inside that same lock, so every store starts
// from the record as it is in the file.
//
// The picker's pass holds the shared lock for microseconds, so that writers waiting in line
// behind the readers are let in at once: it copies only the bytes it needs of each record (the
// deleted byte and the text) from a read-only mapping of the file. The mapping is made from a
// descriptor of its own that never carries a lock (a mapping keeps its open file description
// alive, and with it any lock on it) and is closed at once; it is kept from pass to pass. Under
// the lock, each pass takes the locked file's identity (device and inode) and size, uses the
// mapping only for that same file, makes it again when the file has grown beyond it, and
// touches only the whole records within the size it saw under the lock. When the name no
// longer names the locked file, or the file cannot be mapped, the pass reads through the
// locked descriptor instead; the other passes read in large blocks with read calls.
//
// What a fault during a pass does: only a program that ignores the lock can shorten the file
// while a node reads it. Reading, a short read ends the pass. From the mapping, touching a
// page that the cut took away raises SIGBUS; for the length of the copy a handler catches it
// (only for an address in the mapping; any other bus error goes to the handling there was
// before), jumps back into the pass and ends it there, and the previous handler is put back
// after every pass. The rest of the page holding the new end reads as zeros instead of
// faulting, so after the copy the pass takes the file's size again and keeps only the records
// still whole in it. Either way the pass ends at the last whole record, and no torn record is
// ever handed on.
//
// flock() rather than POSIX record locks, because closing any other descriptor of the same
// file drops all of a process's record locks, and because the lock belongs to the open file
// description: two opens in one process exclude each other too, and a fork()ed child never
// inherits a lock by accident, as no kept descriptor holds one. Descriptors are close-on-exec,
// so the sysop's shell never holds one.
//
// A node that finds the file held waits in line in the kernel (a blocking flock()), so it has
// the lock the moment the holder lets go. The wait goes through the clock seam in slices of
// 250 ms; between slices the session supervision runs (carrier, time limit, hang-up signals,
// which also cut a slice short) and the 20-second limit of open_with_retry is checked. A node
// that waited checks that the name still names the file it locked (a reset or another program
// may have replaced it meanwhile) and opens it again if not.
//
// What a crash leaves: the lock goes with the process, whether it held the lock or waited for
// it. A record is written with one write call; if that is cut short the file may end in a torn
// partial record. Readers stop at the first partial record, and appends go at count x record
// size, over the torn bytes, so later records never shift. No lock of the door is held while
// the door waits for the caller (the picker's mapping holds neither a descriptor nor a lock;
// the kept descriptors hold no lock).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

// The ways a record file is opened.
enum class OpenMode {
    read_write, // an existing file, read and rewritten in place ("r+b"); fails when missing
    append,     // created when missing; records are read from the first and added at the end
    read_only   // an existing file, only read (for programs that publish the files); fails
                // when missing, and its descriptor is not kept for a later open of the name
};

// The lock an operation takes: readers share the file, writers have it alone.
enum class LockKind { shared, exclusive };

// A piece of every record that a gathering pass copies: `length` bytes at `offset`.
struct RecordPart {
    int offset;
    int length;
};

// One open, locked data file; closing it (or destroying it) drops the lock.
class DataFile {
  public:
    // `name` (which must outlive the DataFile) is the name the file was opened by; a gathering
    // pass maps the file through it. Without a name every pass reads.
    explicit DataFile(int fd, const char *name = nullptr) : fd_(fd), name_(name) {}
    DataFile(DataFile &&other) noexcept
        : fd_(other.fd_), name_(other.name_), keep_open_(other.keep_open_), device_(other.device_),
          inode_(other.inode_) {
        other.fd_ = -1;
    }
    DataFile &operator=(DataFile &&other) noexcept;
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;
    ~DataFile() { close(); }

    void close();
    // Reads up to `count` bytes at `offset`; returns the bytes read (short at the end of file).
    long read_at(int64_t offset, void *bytes, long count);
    // Writes `count` bytes at `offset`; returns the bytes written.
    long write_at(int64_t offset, const void *bytes, long count);
    // Size in bytes, or -1.
    int64_t size();
    // Whole records of `record_size` bytes in the file (a torn tail is not a record).
    int whole_records(int record_size);
    // One pass over the file from its first record, read in large blocks: visit(bytes, number)
    // for each whole record, at most `limit` of them, until visit returns false. The pass ends
    // at the first short read, so a torn tail, or a file that another program shortens during
    // the pass, only ends it early. Returns the number of records visited.
    int scan_records(int record_size, int limit,
                     const std::function<bool(const uint8_t *bytes, int number)> &visit);
    // One pass over the file's first whole records, at most `limit` of them, that copies only
    // the given parts of each record into `out`: the parts of record 0 one after the other,
    // then those of record 1, and so on (`out` holds limit x the parts' lengths). Read through
    // the file's mapping where it can be made (see the header comment), otherwise as
    // scan_records reads. Returns the number of records copied; a torn tail, or a file that
    // another program shortens during the pass, only ends it early.
    int gather_records(int record_size, int limit, const RecordPart *parts, int part_count,
                       uint8_t *out);

    // Reads or writes record `number` of `size` bytes; false when it was not read or written
    // whole.
    bool read_record_at(int number, void *bytes, int size);
    bool write_record_at(int number, const void *bytes, int size);

    // Closing gives the descriptor back, unlocked, to be used again by the next open of the
    // same name, which checks that the name still names the file with this device and inode
    // (set for the files open_with_retry opens).
    void keep_open_after_close(dev_t device, ino_t inode) {
        keep_open_ = true;
        device_ = device;
        inode_ = inode;
    }

  private:
    int fd_;
    const char *name_;
    bool keep_open_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Opens and locks a data file, waiting in line up to 20 seconds while another process holds it
// in a way that excludes `lock`. Nothing is returned when the file cannot be opened (missing in
// read_write mode, any error other than the lock being held) or stays locked.
std::optional<DataFile> open_with_retry(const char *file_name, OpenMode mode,
                                        LockKind lock = LockKind::exclusive);

// The calls through which data files are read and written: pread() and pwrite() unless a test
// installed others, to do what another program might between two reads (shorten or replace
// the file) or to fail writes as a full disk does. nullptr restores the system call.
using DataFileRead = ssize_t (*)(int fd, void *bytes, size_t count, off_t offset);
using DataFileWrite = ssize_t (*)(int fd, const void *bytes, size_t count, off_t offset);
void set_data_file_read(DataFileRead read);
void set_data_file_write(DataFileWrite write);
// Called by every gathering pass with -1 once the locked file's identity and size are taken
// (before the mapping is made or reused), then, by a pass through the mapping, with n before
// record n is copied from it. A test does there what a program that ignores the lock might do in
// the middle of a pass; nullptr (the default) calls nothing.
using DataFileGatherStep = void (*)(int number);
void set_data_file_gather_step(DataFileGatherStep step);
