/*
 * Reads the system clock as local time and gives it as seconds since midnight, in whole timer
 * ticks, or as a calendar date.
 */
#include "platform/linux_clock.h"

#include <cmath>
#include <ctime>

namespace qm {

namespace {
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // about 18.2
}

double LinuxClock::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // One second past midnight is about 18.2 ticks; the floor keeps 18, so about 0.9886 is
    // returned.
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                     static_cast<double>(now.tv_nsec) / 1e9;
    // The BIOS clock advances in whole timer ticks.
    return std::floor(seconds * kTicksPerSecond) / kTicksPerSecond;
}

CalendarDate LinuxClock::today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qm
