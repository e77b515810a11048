// "Memory Dump": adapter memory shown as words from an offset and count
// (both hexadecimal), and the model's memory regions saved to files.
#pragma once

#include "model/adapter.h"
#include "platform/dialog/dialog.h"

class MemoryDumpDialog : public dlg::Dialog {
  public:
    MemoryDumpDialog();

    void OnReload();
    void OnDumpToFile();

    Adapter* m_Adapter = nullptr;  // set before the dialog runs; not owned
};
