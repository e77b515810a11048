// The end of a command's standard output, as the standard utilities close it.
#pragma once

namespace pmrctl {

// A reader that goes away (a closed pipe) becomes a failed write, not a
// silent end of the program.
void KeepRunningWhenTheReaderGoes();

// Writes what is still buffered for standard output and closes it. When any
// write to it failed (a full disk, /dev/full, a closed pipe) a success
// becomes 1, with one line on stderr saying so.
int FinishOutput(int exitCode);

}  // namespace pmrctl
