#pragma once
// The shell's own commands: the drive choice and the command interpreter (Exit-DOS).

#include "program.h"

namespace qm {

// Sets the drive to read and loads DRIVEA.CFG or DRIVEB.CFG when it exists.
void chooseDrive(Program& program);
// Hands the terminal to the command interpreter until the user leaves it.
void shellToDos(Program& program);

}  // namespace qm
