/*
 * Writes an adapter's memory regions to disk, one raw file per region. The model code selects the
 * region table and the variant filters it; each remaining region is read into its own zeroed
 * buffer and written under a name built from the chosen path. Listing the names and writing the
 * files apply the same filter in the same order, so the list matches the dump.
 */
#include "driver/dump_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "driver/memory_regions.h"

namespace driver {

namespace {

// Creates or truncates the file and writes the bytes; a file that could not be
// written whole is removed again rather than left short.
bool WriteWholeFile(const std::string& path, const std::byte* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    // A write may take only part of the data, so the loop goes on from what was accepted; an
    // interrupted call is repeated.
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closing can report a late write error, so its result counts too.
    bool ok = ::close(fd) == 0 && done == size;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace

std::string DumpFileName(std::string_view chosenPath, std::string_view extension) {
    size_t nameStart = chosenPath.find_last_of("/\\");
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    // The search starts after the last separator: in "/a.b/hba" it starts at 5, finds no dot, and
    // "buf" gives "/a.b/hba.buf".
    size_t dot = chosenPath.find('.', nameStart);
    std::string name;
    if (dot == std::string_view::npos) {
        name.assign(chosenPath);
        name += '.';
    } else {
        name.assign(chosenPath.substr(0, dot + 1));
    }
    name += extension;
    return name;
}

std::vector<std::string> DumpFileNames(const AdapterDevice& device, std::string_view chosenPath) {
    std::vector<std::string> names;
    for (const MemoryRegion& region : MemoryRegionsFor(device.ModelCode())) {
        if (RegionApplies(region, device.Variant()))
            names.push_back(DumpFileName(chosenPath, region.extension));
    }
    return names;
}

std::vector<DumpedRegion> WriteDumpFiles(AdapterDevice& device, std::string_view chosenPath) {
    std::vector<DumpedRegion> dumped;
    for (const MemoryRegion& region : MemoryRegionsFor(device.ModelCode())) {
        if (!RegionApplies(region, device.Variant())) continue;
        DumpedRegion file;
        file.path = DumpFileName(chosenPath, region.extension);
        file.size = region.size;

        std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[region.size]);
        // Regions dumped before this one are still returned.
        if (!buffer) break;
        // A failed read leaves zeros rather than whatever the memory held before.
        std::memset(buffer.get(), 0, region.size);
        // The size is in bytes but the read counts 4-byte words.
        file.readOk = device.ReadMemory(region.address, static_cast<int>(region.size / 4),
                                        {buffer.get(), region.size}) == 0;
        // Written even after a failed read, so readOk alone tells real data from zeros.
        file.written = WriteWholeFile(file.path, buffer.get(), region.size);
        dumped.push_back(std::move(file));
    }
    return dumped;
}

}  // namespace driver
