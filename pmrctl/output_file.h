// Writing a command's output to a path a person gave.
#pragma once

#include <string>

namespace pmrctl {

// Writes `text` to `path`. Only a regular file (or a new name) is replaced,
// whole or not at all, keeping its mode and owner; a symbolic link is
// followed to the file it names; anything else (a device, a FIFO, a
// terminal) is written into as a shell redirection would. A directory is
// refused. On failure `error` says "PATH: cannot write: reason".
bool WriteOutputFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace pmrctl
