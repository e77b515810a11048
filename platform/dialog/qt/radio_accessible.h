// Radio buttons whose group the model keeps (not Qt's auto-exclusive ones)
// are still radio buttons to a screen reader: Qt would call them check boxes.
#pragma once

namespace dlg::qt {

// Installs the accessibility factory once; later calls do nothing.
void UseRadioButtonAccessibility();

}  // namespace dlg::qt
