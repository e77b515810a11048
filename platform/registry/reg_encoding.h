// The encodings .reg files come in: UTF-16 little-endian with a byte-order
// mark (what the Windows registry editor writes for version 5.00 files),
// UTF-8 with or without a mark, and 8-bit text (REGEDIT4).
#pragma once

#include <string>
#include <string_view>

namespace reg {

// The text of a .reg file's bytes: UTF-16LE with its mark becomes UTF-8,
// anything else is taken as it is. False with `error` ("line N: ...") when
// the file is UTF-16 that cannot be read.
bool DecodeRegFile(std::string_view bytes, std::string& text, std::string& error);

// .reg text (UTF-8, lines ending in "\n") as the Windows registry editor
// writes it: UTF-16LE with a byte-order mark and "\r\n" line ends. False
// with `error` when the text is not UTF-8.
bool EncodeUtf16RegFile(std::string_view text, std::string& bytes, std::string& error);

}  // namespace reg
