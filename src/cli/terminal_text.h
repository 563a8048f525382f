#pragma once
// Text from outside (a path, an argument, a value from the environment) on its way to the
// terminal outside the program's screen: control characters shown escaped, so that a name can
// never set the terminal's title, move the cursor or clear the screen.

#include <string>
#include <string_view>

namespace qm {

// Valid UTF-8 passes unchanged; C0 and C1 controls, DEL and bytes that are not UTF-8 become
// \xNN ("\x1b]2;x\x07" for ESC ] 2 ; x BEL).
std::string escapedForTerminal(std::string_view text);

}  // namespace qm
