// "Settings have changed...": "&Apply" ends it with OK, "&Continue" with cancel.
#pragma once

#include "platform/dialog/dialog.h"
#include "resources/resource.h"

class SettingsChangedDialog : public dlg::Dialog {
  public:
    SettingsChangedDialog() : dlg::Dialog(IDD_SETTINGS_CHANGED) {}
};
