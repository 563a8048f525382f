// A console file that includes a header of the shell, a higher layer: with the console's include
// paths it must not compile.
#include "console/output.h"
#include "shell/main_loop.h"
