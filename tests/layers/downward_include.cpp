// A console file that includes its own headers and those of the layers below it: it compiles
// with the console's include paths, so the refusal of upward_include.cpp is the layering's.
#include "base/text.h"
#include "console/output.h"
#include "platform/devices.h"
