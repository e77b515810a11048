// The mapping values of an adapter key: the static poll list, the target
// bindings and LUN maps under "ScsiMap", and a save's queued mapping changes
// written into them. The adapter keeps the store and the queue; this is
// where they meet the registry.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/mapping_store.h"
#include "model/pending_change.h"
#include "platform/registry/registry.h"

// What a save has to tell the driver once it is committed, in order.
struct DriverRequests {
    std::vector<PendingChange> changes;
    bool rescan = false;
};

class MappingKey {
  public:
    // `adapterKey` is the open key Bus%dSlot%d; it must outlive this.
    explicit MappingKey(const reg::Key& adapterKey) : m_Key(adapterKey) {}

    // The stored poll list in place of the store's (none when missing or not binary).
    void ReadPollList(MappingStore& store) const;
    void WritePollList(const MappingStore& store) const;

    // Every binding value of "ScsiMap" that names a target at a SCSI ID, in
    // the order stored; nullopt when there is no "ScsiMap".
    std::optional<std::vector<TargetBinding>> ReadBindings() const;

    // The stored LUN map "LunMapping<wwn>": the bytes read, 0 when missing,
    // not REG_BINARY or longer than the buffer (an empty buffer included).
    size_t ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const;

    // Writes the queued changes into "ScsiMap" (inside the save's
    // transaction), then each binding of `store` once; returns what the
    // driver is to hear of them.
    DriverRequests StoreChanges(const MappingStore& store,
                                const std::deque<PendingChange>& changes) const;

  private:
    bool ApplyLunChange(const reg::Key& scsiMap, const MappingStore& store,
                        const PendingChange& change) const;

    const reg::Key& m_Key;
};
