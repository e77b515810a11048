// Raw image files of an adapter's memory regions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/adapter_device.h"

namespace driver {

// The file of one region: the chosen path up to and including the first '.' of
// its file-name part, then the extension ("hba.v2.dmp" gives "hba.buf");
// path + "." + extension when the file name has no dot. A dot in a folder name
// is never used. '/' and '\' both separate folders.
std::string DumpFileName(std::string_view chosenPath, std::string_view extension);

// The files WriteDumpFiles would write for this adapter, in dump order.
std::vector<std::string> DumpFileNames(const AdapterDevice& device, std::string_view chosenPath);

struct DumpedRegion {
    std::string path;
    uint32_t size = 0;
    bool readOk = false;   // the memory read succeeded (zeros were written otherwise)
    bool written = false;  // the file was created and holds the region's bytes
};

// Reads each region of the adapter's model and writes it to its file, creating
// or replacing it. A file that cannot be written is skipped; the dump stops at
// a region for which no buffer can be had. Nothing for a model without regions.
std::vector<DumpedRegion> WriteDumpFiles(AdapterDevice& device, std::string_view chosenPath);

}  // namespace driver
