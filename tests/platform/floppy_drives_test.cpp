// Floppy drives found in small sysfs trees laid out as the kernel lays out its own: USB disks
// under their USB interface, classic drives as fd0 and fd1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/floppy_drives.h"
#include "platform/linux_dos.h"
#include "support/fat_test_image.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Vendor and model come last and have defaults, so a case can leave them out. A size of "0" stands
// for a drive with no diskette in it.
struct UsbDisk {
    std::string name;          // "sdb"
    std::string subclass;      // bInterfaceSubClass: "04" UFI, "06" SCSI
    std::string removable;     // "1" or "0"
    std::string size;          // 512-byte sectors
    std::string vendor = "TEAC";
    std::string model = "FD-05PUB";
};

// A sysfs tree under root/sys, with root/dev beside it.
class SysfsTree {
public:
    // Builds inside the given directory, which must outlive the tree. sys/block has to exist from
    // the start because the links are made in it.
    explicit SysfsTree(const TempDir& dir) : sys_(dir.path / "sys"), dev_(dir.path / "dev") {
        fs::create_directories(sys_ / "block");
        // Stays empty. The device paths that the tests expect name nodes nobody created, so
        // detection has to work from sysfs alone.
        fs::create_directories(dev_);
    }
    DeviceRoots roots() const { return {sys_.string(), dev_.string()}; }

    // Only the directory and its link are made, with no size, removable flag or USB interface: a
    // classic drive has to be recognised without them.
    void addClassicDrive(const std::string& name) {
        const fs::path device = sys_ / "devices/platform/floppy.0/block" / name;
        fs::create_directories(device);
        // A relative link is resolved from the directory it lies in, hence sys/block as the base.
        // The target is created first.
        fs::create_directory_symlink(fs::relative(device, sys_ / "block"), sys_ / "block" / name);
    }

    // The port gives the disk its own interface directory. Two disks on the same port would
    // overwrite each other's interface files.
    void addUsbDisk(const UsbDisk& disk, int port) {
        const std::string usb = "usb1/1-" + std::to_string(port);
        const fs::path interface = sys_ / "devices/pci0000:00/0000:00:14.0" / usb /
                                   ("1-" + std::to_string(port) + ":1.0");
        // Class 08 is USB mass storage and is the same for all the disks here; the subclass on the
        // next line is what differs.
        write(interface / "bInterfaceClass", "08");
        write(interface / "bInterfaceSubClass", disk.subclass);
        write(interface / "bInterfaceProtocol", "00");
        const fs::path scsi = interface / "host6/target6:0:0/6:0:0:0";
        // SCSI pads these names with spaces to a fixed width. The blanks, and the newline that
        // write adds, must not show up in a drive's description.
        write(scsi / "vendor", disk.vendor + "    ");
        write(scsi / "model", disk.model + "        ");
        const fs::path block = scsi / "block" / disk.name;
        write(block / "removable", disk.removable);
        write(block / "size", disk.size);
        // Leads from the block directory two levels up to the SCSI device, where vendor and model
        // are. The writes above have already created both ends.
        fs::create_directory_symlink(fs::relative(scsi, block), block / "device");
        fs::create_directory_symlink(fs::relative(block, sys_ / "block"), sys_ / "block" / disk.name);
    }

    // A disk on the SATA controller, with no USB interface above it.
    void addInternalDisk(const std::string& name) {
        // The path is fixed, so a tree has room for one such disk.
        const fs::path scsi = sys_ / "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
        const fs::path block = scsi / "block" / name;
        write(block / "removable", "0");
        write(block / "size", "1953525168");
        fs::create_directory_symlink(fs::relative(scsi, block), block / "device");
        fs::create_directory_symlink(fs::relative(block, sys_ / "block"), sys_ / "block" / name);
    }

private:
    // Creates the directories on the way and ends the value with a newline, as sysfs does, so the
    // reader has to strip it.
    static void write(const fs::path& file, const std::string& line) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << line << "\n";
    }
    fs::path sys_;
    fs::path dev_;
};

// Keeps only the last part of the path, so that expected lists do not depend on the temporary
// directory.
std::vector<std::string> devicesOf(const std::vector<FloppyDrive>& drives) {
    std::vector<std::string> devices;
    for (const FloppyDrive& d : drives) devices.push_back(fs::path(d.device).filename().string());
    return devices;
}

// 2880 sectors of 512 bytes are a 1.44 MB diskette. Subclass 04 alone marks a floppy drive, so the
// empty one below counts as well, although its size is 0.
const UsbDisk kUfiFloppy{"sdb", "04", "1", "2880"};
const UsbDisk kEmptyUfiFloppy{"sdc", "04", "1", "0", "Y-E DATA", "USB-FDU"};
// Removable like a floppy drive, but at about 8 GB far too large to be a diskette.
const UsbDisk kStick{"sdd", "06", "1", "15633408", "SanDisk", "Cruzer Blade"};
// A floppy drive that speaks plain SCSI, known by its removable flag and a diskette's size.
const UsbDisk kScsiFloppy{"sde", "06", "1", "1440", "NEC", "USB UF000x"};
// The size of a diskette without the removable flag: size alone must not make a floppy drive.
const UsbDisk kFixedSmallDisk{"sdf", "06", "0", "2880", "Generic", "Flash Disk"};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct DetectionCase {
    std::string name;
    bool classic;
    std::vector<UsbDisk> usb;
    std::vector<std::string> expected;
};

class FloppyDetection : public testing::TestWithParam<DetectionCase> {};

TEST_P(FloppyDetection, FindsTheFloppyDrivesInKernelOrder) {
    const DetectionCase& c = GetParam();
    TempDir dir;
    SysfsTree tree(dir);
    // Present in every case, so the finder always has a disk to pass over.
    tree.addInternalDisk("sda");
    if (c.classic) tree.addClassicDrive("fd0");
    int port = 1;
    // Ports follow the order of the list. In two_usb_floppies sdc is on port 1 and sdb on port 2,
    // yet sdb is expected first: the name decides, not the port.
    for (const UsbDisk& disk : c.usb) tree.addUsbDisk(disk, port++);
    EXPECT_EQ(devicesOf(findFloppyDrives(tree.roots())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FloppyDetection,
    testing::Values(DetectionCase{"none", false, {}, {}},
                    DetectionCase{"one_usb_floppy", false, {kUfiFloppy}, {"sdb"}},
                    // An empty UFI drive is a floppy drive still; sdc sorts after sdb.
                    DetectionCase{"two_usb_floppies", false, {kEmptyUfiFloppy, kUfiFloppy}, {"sdb", "sdc"}},
                    DetectionCase{"usb_stick_only", false, {kStick}, {}},
                    DetectionCase{"stick_and_floppy", false, {kStick, kUfiFloppy}, {"sdb"}},
                    DetectionCase{"scsi_floppy_and_fixed_disk", false, {kScsiFloppy, kFixedSmallDisk}, {"sde"}},
                    DetectionCase{"classic_then_usb", true, {kUfiFloppy}, {"fd0", "sdb"}}),
    [](const auto& info) { return info.param.name; });

TEST(FloppyDetection, DescribesAUsbDriveByItsVendorAndModel) {
    TempDir dir;
    SysfsTree tree(dir);
    tree.addUsbDisk(kUfiFloppy, 1);
    const std::vector<FloppyDrive> found = findFloppyDrives(tree.roots());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device, (dir.path / "dev/sdb").string());
    EXPECT_EQ(found[0].description, "USB floppy drive TEAC FD-05PUB");
}

// Drives A and B take the drives found unless QM4_A or QM4_B names a source; the description
// says which is which.
TEST(FloppyDetection, DrivesAAndBTakeTheDrivesFoundUnlessTheEnvironmentNamesThem) {
    TempDir dir;
    SysfsTree tree(dir);
    tree.addUsbDisk(kEmptyUfiFloppy, 1);
    tree.addUsbDisk(kUfiFloppy, 2);
    const std::string sdb = (dir.path / "dev/sdb").string();
    const std::string sdc = (dir.path / "dev/sdc").string();

    LinuxDos found(std::map<std::string, std::string>{}, 30000, tree.roots());
    // sdb becomes A although it was added second and sdc is the empty one; having a diskette in it
    // plays no part.
    EXPECT_EQ(found.driveSource('A'), sdb);
    EXPECT_EQ(found.driveSource('B'), sdc);
    EXPECT_EQ(found.driveDescription(1), sdb + " (USB floppy drive TEAC FD-05PUB)");
    EXPECT_EQ(found.driveDescription(2), sdc + " (USB floppy drive Y-E DATA USB-FDU)");

    LinuxDos named(std::map<std::string, std::string>{{"QM4_B", "/srv/disks/one.imd"}}, 30000,
                   tree.roots());
    // Naming B leaves A as it was. The drive sdc, which would have been B, is now neither.
    EXPECT_EQ(named.driveSource('A'), sdb);
    EXPECT_EQ(named.driveSource('B'), "/srv/disks/one.imd");
    EXPECT_EQ(named.driveDescription(2), "/srv/disks/one.imd (QM4_B)");

    // A second directory, because this tree must have no drives at all.
    TempDir other;
    SysfsTree none(other);
    LinuxDos nothing(std::map<std::string, std::string>{}, 30000, none.roots());
    // With nothing found, the text tells the user which variable to set.
    EXPECT_EQ(nothing.driveDescription(1), "no floppy drive found (set QM4_A)");
}

// Names from outside reach the terminal escaped: a drive variable and a vendor's name in sysfs
// can hold any byte, and a raw escape would retitle or reprogram the terminal.
TEST(FloppyDetection, TheListingOfTheDrivesEscapesEveryNameFromOutside) {
    TempDir dir;
    SysfsTree tree(dir);
    tree.addClassicDrive("fd0");
    tree.addClassicDrive("fd1");
    UsbDisk hostile = kUfiFloppy;
    hostile.vendor = "EVIL\x1b]0;PWNED\x07";
    // The literal is split because a hex escape takes every hex digit after it: "\x9b2J" would
    // read the 2 as part of the number.
    hostile.model = "FD\x9b" "2J";
    tree.addUsbDisk(hostile, 1);
    // A is named by its variable, and B still takes the second drive found, fd1. What comes after
    // the second is listed as also found.
    LinuxDos dos(std::map<std::string, std::string>{{"QM4_A", "/x\x1b]0;PWNED\x07"}}, 30000,
                 tree.roots());
    const std::string listing = driveListing(dos);
    // Looks for the raw bytes first, 9Bh among them because some terminals take it alone as the
    // start of a control sequence. The exact text checked next shows them written out as \x and
    // two hex digits.
    EXPECT_EQ(listing.find_first_of("\x1b\x07\x9b"), std::string::npos) << listing;
    EXPECT_EQ(listing, "A: /x\\x1b]0;PWNED\\x07 (QM4_A)\nB: " + (dir.path / "dev/fd1").string() +
                           " (floppy drive)\nalso found: " + (dir.path / "dev/sdb").string() +
                           " (USB floppy drive EVIL\\x1b]0;PWNED\\x07 FD\\x9b2J)\n");
}

}  // namespace
}  // namespace qm
