#pragma once
// The confinement of the process that decodes an archival image. libdsk is not made for files
// from anywhere (its Teledisk reader overflows a heap buffer on crafted files), and every one of
// its drivers reads and parses the whole file while it opens it, so the process is confined
// before libdsk sees the file. Resource limits hold from its start and it holds none of the
// program's descriptors. Where the kernel has Landlock, of the file system it may read the image
// alone, and make, write and remove files only in its own folder for libdsk's temporary files.
// A seccomp filter then allows memory, reading what is open, writing to its pipe and to the files
// it made, opening files (as Landlock allows), yielding and ending; any other system call
// (sockets, programs, processes, ptrace, signals, ioctl ...) kills the process. Without Landlock
// the filter alone confines it: files are opened for reading only. The process may then read any
// file the user may, but nothing leaves it except through its pipe and the memory it shares with
// the program, which reads the sectors there and nothing else. libdsk's decompression of a
// squeezed image, which writes a temporary file, then runs in a stage of its own before any
// format reader sees the file: that stage may also make new files, and write them.

#include <span>
#include <string>
#include <vector>

namespace qm {

// Limits set at the start of the decoding process: no core file, cpuSeconds of processor time
// (then SIGXCPU ends it), and an address space of what it maps now and a margin for decoding.
void limitDecoderResources(int cpuSeconds);

// Closes every descriptor of the process but the standard ones and those in kept: what the
// program had open (its catalog, its printer, its terminal) is out of the decoder's reach. The
// kept ones move to 3, 4, ... in their order, so that a descriptor opened later is numbered after
// them all; their new numbers, -1 where kept has -1 (or a descriptor could not be kept).
std::vector<int> keepOnlyDescriptors(std::span<const int> kept);

// One past the highest descriptor the process has open, taken before the file system is
// restricted (it is read from /proc): descriptors from there on are those opened once confined.
int descriptorsEnd();

// What the confined process may reach.
struct DecoderReach {
    int image = -1;                 // the image, open for reading: the one file it may read
    std::string scratch;            // the folder for libdsk's temporary files; "" for none
    std::span<const int> writable;  // the descriptors it may write to (its pipe, stdout, stderr)
    int descriptorsEnd = 0;         // as descriptorsEnd() gave it before any confinement
};

// Whether the kernel has Landlock, and QM4_NO_LANDLOCK is not set (tests set it to try the filter
// alone, as on a kernel without Landlock).
bool landlockAvailable();

// Restricts the file system with Landlock, with no way back: the image may be read (through its
// descriptor, or opened again by name), and in reach.scratch files made, written, read and
// removed; nothing else, and no TCP, abstract sockets or signals out of the process. False when
// Landlock is not available or cannot be set up: nothing is restricted then.
bool restrictFileSystem(const DecoderReach& reach);

// The stages of the decoding process, each confined on top of the ones before.
enum class DecoderStage {
    // Without Landlock, libdsk decompressing a squeezed image into reach.scratch before any
    // format reader sees it: files may be read, and new ones made, but none opened for writing.
    decompressing,
    // libdsk opening the image, which it parses whole: files are opened as Landlock allows, or
    // for reading only without it (a write, a creation or a truncation is refused with EACCES);
    // writes go to the descriptors in writable and those it opens itself (its temporary files).
    opening,
    // libdsk reading the sectors of the image it has open: reading, seeking, stating and closing
    // the descriptors it has, writing only to those in writable; no file is opened any more.
    decoding,
};

// Installs the filter of stage on top of those installed before (no new privileges). False, with
// the reason in why, when it cannot be installed; the process is then not confined for that stage
// and must not go on.
// fileSystemRestricted tells the opening stage that restrictFileSystem is in force.
bool filterSystemCalls(DecoderStage stage, const DecoderReach& reach, std::string& why,
                       bool fileSystemRestricted = false);

}  // namespace qm
