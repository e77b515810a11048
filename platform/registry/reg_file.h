// .reg text files: "Windows Registry Editor Version 5.00" and "REGEDIT4".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace reg {

struct RegFileResult {
    Status status = kSuccess;
    std::string message;  // for a failure: what went wrong, with its line number
    bool ok() const { return status == kSuccess; }
};

// Applies a whole .reg file's bytes in one transaction: nothing of a file
// that fails is applied. UTF-16LE with a byte-order mark, UTF-8 with or
// without one, and REGEDIT4's 8-bit text are read.
RegFileResult ImportRegText(std::string_view bytes);
// A file (or stream) larger than kMaxRegFileBytes is refused unread.
RegFileResult ImportRegFile(const std::string& path);

inline constexpr size_t kMaxRegFileBytes = size_t{64} << 20;

enum class RegFormat { kVersion5, kRegedit4 };

// Exports a key below HKEY_LOCAL_MACHINE (full path as in the file, e.g.
// "HKEY_LOCAL_MACHINE\\System\\..."; "HKLM" may stand for the root; empty
// means the whole hive) with its subkeys. Data is written as stored: a
// REG_SZ that is not printable text with one terminating zero goes out as
// hex(1). Names holding control characters cannot be written: that fails.
RegFileResult ExportRegText(std::string_view keyPath, std::string& text,
                            RegFormat format = RegFormat::kVersion5);

}  // namespace reg
