#pragma once
// The confinement of the process that decodes an archival image: libdsk is not made for files
// from anywhere (it has overflowed its buffers on crafted images), so the process that runs it
// may do no more than decoding needs. Resource limits hold from its start; once libdsk has
// opened the image, a seccomp filter allows only reading what is open, writing to the
// descriptors given, memory, yielding and ending. Any other system call kills the process.

#include <span>
#include <string>

namespace qm {

// Limits set at the start of the decoding process: no core file, cpuSeconds of processor time
// (then SIGXCPU ends it), and an address space of what it maps now and a margin for decoding.
void limitDecoderResources(int cpuSeconds);

// Closes every descriptor of the process but the standard ones and those in kept: what the
// program had open (its catalog, its printer, its terminal) is out of the decoder's reach.
void closeOtherDescriptors(std::span<const int> kept);

// Installs the filter, with no way back (no new privileges). From then on the process may read,
// seek, stat and close the descriptors it has, write only to those in writable, map private
// memory, lower its own priority, yield and end. False, with the reason in why, when it cannot
// be installed; the process is then unconfined and must not decode.
bool confineDecoder(std::span<const int> writable, std::string& why);

}  // namespace qm
