#pragma once
// The floppy drives of this machine, found in sysfs: the classic drives fd0 and fd1, then USB
// floppy drives. Drive A is the first found and drive B the second, unless QM4_A or QM4_B names
// a source.

#include <string>
#include <vector>

namespace qm {

struct FloppyDrive {
    std::string device;       // "/dev/sdb"
    std::string description;  // "USB floppy drive TEAC FD-05PUB"
};

// Where the kernel's device trees are; tests give small fixture trees.
struct DeviceRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

// In the order drives A and B take them: fd0 and fd1 where the kernel has them (sysfs) or
// their device nodes are block devices, then each USB disk that is a floppy drive: a USB
// mass-storage interface of the UFI subclass (04h), or a removable disk whose size is a
// diskette's.
std::vector<FloppyDrive> findFloppyDrives(const DeviceRoots& roots = {});

}  // namespace qm
