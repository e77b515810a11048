// Icon resources (.ico file bytes) as Qt icons.
#pragma once

#include <QIcon>
#include <string>

namespace dlg::qt {

// Every image of the icon file; a null icon when nothing could be read.
// Qt's ico reader is used when present; otherwise the PNG and 32-bit
// images inside the file are read here.
QIcon IconFromBytes(const std::string& bytes);

}  // namespace dlg::qt
