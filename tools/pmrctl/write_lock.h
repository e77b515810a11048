// The program's single-instance lock, held by a write command while it writes.
#pragma once

#include <chrono>
#include <memory>

#include "platform/instance/single_instance.h"

class WriteLock {
  public:
    // Waits at most `wait` for the lock; false (and one line on stderr) when
    // the window or another writer kept it.
    bool Take(std::chrono::duration<double> wait);

  private:
    std::unique_ptr<SingleInstance> m_Lock;
};
