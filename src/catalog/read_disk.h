#pragma once
// The Read command: the catalog refilled from the root directory of the chosen drive.

#include <cstdint>
#include <string>

#include "catalog/disk_catalog.h"
#include "config/program_settings.h"
#include "console/console.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "services/directory_scan.h"
#include "services/error_trap.h"

namespace qm {

// Probes the drive under the error trap (an abandoned probe throws CommandAbandoned with the
// rows and volumeName already cleared; a drive the user may not read throws its DosError 70, with
// the reason, on to the caller), measures the disk, takes its serial number, scans the root
// directory, asks for the volume name when the settings say so and sorts the entries by name.
// The probe, the measuring, the serial number and the scan hold the medium (MediaHold): one
// opening of the drive serves them all.
void readDisk(Console& console, Dos& dos, const ProgramSettings& settings, DiskCatalog& catalog,
              ErrorTrap& trap);

// Fills catalog rows 1..count from the directory scan, in the order DOS returns the entries, and
// returns count (at most the catalog's 255 rows); the entries past the rows go to
// entriesPastRows, and entriesFound counts them all.
int scanIntoCatalog(Dos& dos, const std::string& pattern, DiskCatalog& catalog);

// A scanned entry as a catalog row in its display form ("<DIR>" and no date for a folder).
CatalogEntry catalogRowOf(FoundEntry entry);

// Turns freshly scanned row i into its display form; the volume label's row sets volumeName.
void formatCatalogEntry(DiskCatalog& catalog, int i);

// Orders rows 1..entryCount by name on unsigned character codes; equal names keep their order.
void sortCatalog(DiskCatalog& catalog);

// MM/DD/YYYY with leading zeros.
std::string readDateText(const CalendarDate& date);

}  // namespace qm
