#pragma once
// The Print command and the printer channel it writes to.

#include "labels/label_layout.h"
#include "program.h"

namespace qm {

// The Print command: refuses without a Read or with a format or size that has no layout, waits
// for the printer to be ready (or for the user to give up), cuts the disk comments to what the
// label size prints of them (cutDiskComments), then prints copies label sets. On a
// print command the run is one job: the sets, the clean-up, then the end of the command's input
// and a wait for its verdict. A printer that fails during the run (a print command that fails its
// job) stops it with a message; the catalog and comments stay. True when every copy went out.
bool runPrint(Program& program);

// The printer channel as a label set's sink. A write may block for long (a printer whose buffer
// is full), so the terminal is brought up to date before each; a closed channel is a device
// fault (25).
ByteSink printerSink(Program& program);

// Opens the channel on the device of printerPort. Never fails: a dead target fails on writing.
void openPrinterChannel(Program& program);

// Sends condensedOff, subscriptOff and reset, then closes the channel; the channel is null
// afterwards, also when the sending fails (the DosError is passed on). A print command gets
// them (as the end of a job) only when bytes went to it since its last job.
void closePrinterChannel(Program& program);

// A port change: the clean-up to the old port with no readiness test, then the channel on the new
// one. An old printer that cannot take its clean-up is reported with a message and left behind;
// the run goes on, so the catalog and comments are not lost for a printer the user is leaving.
void changePrinterPort(Program& program, int port);

// At quit: the clean-up and close only when the printer reports ready; otherwise nothing is sent.
void cleanUpPrinterAtQuit(Program& program);

}  // namespace qm
