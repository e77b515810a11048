// The edits of an adapter's mapping that the window's handlers, pmrctl's
// writes and config apply make. Each checks its rules once, changes the
// binding table or the poll list and queues what the next save carries out;
// a refused edit changes nothing and says why. WWNs and FC LUNs are numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "driver/lun_discovery.h"
#include "driver/scsi.h"
#include "driver/wwn.h"
#include "model/adapter.h"
#include "model/lun_map_rules.h"

enum class EditFault {
    kNone,
    kRefused,        // a rule says no; the reason tells which
    kAbsent,         // the adapter sees no such target (present, over some path)
    kUnreachable,    // the adapter's device cannot be opened: presence cannot be told
    kLunMappingOff,  // MapLuns is 0
    kNotReported,    // the target does not report the FC LUN
};

struct EditResult {
    EditFault fault = EditFault::kNone;
    std::string reason;
    int at = -1;  // an edit of several items: the position of the one refused
    bool ok() const { return fault == EditFault::kNone; }
};

// The settings the rules follow: the stored values, or the window's check
// boxes before they are stored.
struct EditRules {
    bool multiplePaths = false;  // MultipleScsiClaims: a node claimed by another path may be bound
    bool lunMapping = false;     // MapLuns is not 0
};
EditRules StoredRules(const Adapter& adapter);

class MappingEdit {
  public:
    MappingEdit(Adapter& adapter, EditRules rules) : m_Adapter(adapter), m_Rules(rules) {}

    // Binds a target not bound yet to a free SCSI ID 0-127. The node must be a
    // present, unmapped target, not claimed by another path unless multiple
    // paths are allowed; `allowAbsent` lets a target the adapter does not see
    // be bound (never while the adapter is unreachable). The WWN 0 is never bound.
    EditResult Bind(driver::Wwn wwpn, int scsiId, bool allowAbsent = false);
    // Deletes a binding with its LUN map.
    EditResult Unbind(driver::Wwn wwpn);
    // Moves a bound target to another free ID (or the same): the removal is
    // queued first, so the target ends bound there without its LUN map.
    EditResult Rebind(driver::Wwn wwpn, int scsiId);
    // Several targets moved at once (IDs may be exchanged among them): every
    // removal is queued before the first addition.
    EditResult RebindAll(std::span<const TargetBinding> moves);

    // The LUN map of a bound target, as the queued changes leave it.
    StoredLunMap PendingMap(driver::Wwn target) const;
    // Maps an FC LUN not mapped yet to a free NT LUN. With `reported`, the
    // LUN must be among them. An entry flagged deleted is mapped anew.
    EditResult AddLun(driver::Wwn target, scsi::FcLun fcLun, int ntLun,
                      std::optional<std::span<const driver::DiscoveredLun>> reported);
    // Deletes the entry of an FC LUN; `shownNtLun` is the NT LUN the driver is
    // told (the entry's own when none is given). An entry the window lists as
    // deleted (-1) is removed again even when the queue removed it already.
    EditResult DeleteLun(driver::Wwn target, scsi::FcLun fcLun,
                         std::optional<int> shownNtLun = std::nullopt);
    EditResult SwitchLunMapping(driver::Wwn target, bool on);

    // The static poll list, kept in the window's order (sorted).
    EditResult AddPollAddress(uint32_t address);
    EditResult DeletePollAddress(uint32_t address);
    // The whole list in the given order (a configuration document's).
    EditResult SetPollList(std::span<const uint32_t> addresses);

  private:
    EditResult Refuse(std::string reason, EditFault fault = EditFault::kRefused) const;
    std::string Name() const;
    std::string RefusedId(int scsiId, driver::Wwn wwpn) const;
    EditResult CheckNode(driver::Wwn wwpn, bool allowAbsent) const;
    EditResult CheckLunTarget(driver::Wwn target, int& scsiId) const;

    Adapter& m_Adapter;
    EditRules m_Rules;
};
