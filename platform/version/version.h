// The version the programs report: the project's version, with the checkout's
// `git describe` when built from one.
#pragma once

namespace version {

// "1.0.0", or "1.0.0 (git dc81673-dirty)".
const char* Text();

}  // namespace version
