#pragma once
// Local time as the PC timer tick clock gave it.

#include "platform/devices.h"

namespace qm {

class LinuxClock : public Clock {
public:
    double secondsSinceMidnight() override;
    CalendarDate today() override;
};

}  // namespace qm
