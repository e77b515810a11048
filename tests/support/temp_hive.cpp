#include "tests/support/temp_hive.h"

TempHive::TempHive() = default;

TempHive::~TempHive() {
    // Closed before the folder goes; the scope then selects the hive used before.
    reg::CloseHive();
}
