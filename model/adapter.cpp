/*
 * Moves an adapter's settings between its registry key, memory and the driver. Attach opens the
 * key and ReadValues fills the parameters, poll list and bindings from it; edits to the mapping
 * then wait in a queue. A save goes through SaveAll, which stores parameters, poll list and queue
 * in one transaction and passes the resulting requests to the driver only after the commit. Node
 * marks on the device follow the edits at once and are rebuilt from the bindings on every load.
 */
#include "model/adapter.h"

#include <new>
#include <string>

#include "driver/wwn.h"
#include "model/mapping_key.h"
#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"
#include "platform/log/debug_message.h"

namespace {

// "BindTarget 210000005E005301 at SCSI ID 3": what is named by its 16 digits.
std::string RequestText(const char* request, uint32_t high, uint32_t low, int scsiId) {
    return std::string(request) + " " + driver::FormatWwn(high, low) + " at SCSI ID " +
           std::to_string(scsiId);
}

}  // namespace

Adapter::Adapter(const ParameterSet& defaults) : m_Defaults(defaults) {}

Adapter::~Adapter() {
    DiscardChanges();
}

bool Adapter::Attach(int index, int bus, int slot) {
    // The position is kept even when the key does not open, because RemoveKey builds the key's
    // name from bus and slot.
    m_Index = index;
    m_Bus = bus;
    m_Slot = slot;
    if (reg::OpenKey(reg::Key::LocalMachine(), AdapterKeyPath(bus, slot), reg::Access::kAll,
                     m_Key) != reg::kSuccess) {
        return false;
    }
    m_KeyOpen = true;
    m_Device.Attach(index, bus, slot);
    return true;
}

int Adapter::ReadValues() {
    // The queue is dropped before the key is checked, so it is lost even when the call returns 1.
    DiscardChanges();
    if (!m_KeyOpen) return 1;
    for (const ReadStep& step : AdapterReadOrder()) {
        if (step.info == nullptr) {  // "DidPollList"
            MappingKey(m_Key).ReadPollList(m_Mapping);
            continue;
        }
        // A parameter that can't be read from the key takes the service-level value. This is the
        // counterpart of StoreValues, which keeps no value equal to the default.
        if (!ReadParameter(m_Key, *step.info, *this)) CopyParameter(*step.info, m_Defaults, *this);
    }
    ReadBindings();
    return 0;
}

int Adapter::WriteValues() {
    if (!m_KeyOpen) return 1;
    Adapter* self = this;
    return SaveAll(std::span(&self, 1)) == reg::kSuccess ? 0 : kNotSaved;
}

// One transaction for all the keys: a save cut short leaves them as they were
// or as saved. The parameters and the poll list reach the driver as one
// change; the driver hears of the mapping changes only once they are stored.
reg::Status Adapter::SaveAll(std::span<Adapter* const> adapters,
                             const std::function<reg::Status()>& alsoStore) {
    // Holds one entry per adapter with an open key, in the order of adapters. The loop after the
    // commit must skip the same adapters to stay in step: with three adapters and the second
    // closed, there are two entries, for the first and the third.
    std::vector<DriverRequests> requests;
    reg::Status status = reg::kSuccess;
    {
        reg::WriteBatch batch;
        for (Adapter* adapter : adapters)
            if (adapter->m_KeyOpen) requests.push_back(adapter->StoreValues());
        if (alsoStore) status = alsoStore();
        // If alsoStore fails, the commit is skipped, so the adapters' values are not stored
        // either.
        if (status == reg::kSuccess) status = batch.Commit();
    }
    if (status != reg::kSuccess) {
        // Refusals of an earlier save would otherwise be reported as belonging to this one. The
        // queues are left alone so that the save can be tried again.
        for (Adapter* adapter : adapters) adapter->m_DriverRefusals.clear();
        return status;
    }
    auto request = requests.begin();
    for (Adapter* adapter : adapters) {
        if (!adapter->m_KeyOpen) continue;
        // Only now is it certain that the queued changes are stored, so this must not move ahead
        // of the commit.
        adapter->m_Changes.clear();
        reg::FlushKey(adapter->m_Key);
        adapter->TellDriver(*request++);
    }
    return reg::kSuccess;
}

DriverRequests Adapter::StoreValues() {
    for (const ParameterInfo& info : ParameterCatalogue()) {
        // Deleting a value equal to the default lets the adapter follow the service-level setting
        // if that changes later.
        if (SameParameter(info, *this, m_Defaults)) {
            reg::DeleteValue(m_Key, info.name);
        } else {
            reg::SetDword(m_Key, info.storeName, EncodeParameter(info, *this));
        }
    }
    const MappingKey key(m_Key);
    key.WritePollList(m_Mapping);
    return key.StoreChanges(m_Mapping, m_Changes);
}

reg::Status Adapter::RemoveKey() {
    reg::Status status = reg::kSuccess;
    {
        reg::WriteBatch batch;
        if (m_KeyOpen) {
            std::string name;
            // The index stays 0 because each deletion moves the next subkey to the front.
            while (reg::EnumKey(m_Key, 0, 80, name) == reg::kSuccess) {
                // Without this break, a subkey that can't be deleted would be found at index 0
                // again and the loop would not end.
                if (reg::DeleteKey(m_Key, name) != reg::kSuccess) break;
            }
            m_Key.Close();
            m_KeyOpen = false;
        }
        reg::Key service;
        if (reg::OpenKey(reg::Key::LocalMachine(), kServiceKeyPath, reg::Access::kAll, service) !=
            reg::kSuccess) {
            return batch.Commit();
        }
        reg::DeleteKey(service, AdapterKeyName(m_Bus, m_Slot));
        status = batch.Commit();
        if (status == reg::kSuccess) reg::FlushKey(service);
    }
    return status;
}

void Adapter::DiscardChanges() {
    m_Changes.clear();
}

// Queued mapping changes.

void Adapter::Queue(PendingChange change) {
    try {
        // A LUN change takes its target when it is queued, not when it is saved. One queued for
        // SCSI ID 3 stays with the target bound there now, even if ID 3 is bound to another later.
        // Binding changes already carry their own WWN.
        if (change.kind != ChangeKind::kDeleteBinding && change.kind != ChangeKind::kAddBinding)
            change.target = m_Mapping.TargetAt(change.scsiId);
        m_Changes.push_back(std::move(change));
    } catch (const std::bad_alloc&) {
        // Nothing is queued and nothing is reported.
    }
}

void Adapter::SetDeleteMapping(driver::Wwn wwn, int scsiId) {
    // The mark changes at once although the binding is only queued; ReadValues puts it back if the
    // change is dropped.
    m_Device.SetNodeMapped(wwn, false);
    Queue({ChangeKind::kDeleteBinding, wwn, uint8_t(scsiId), 0});
}

void Adapter::SetAddMapping(driver::Wwn wwn, int scsiId) {
    m_Device.SetNodeMapped(wwn, true);
    Queue({ChangeKind::kAddBinding, wwn, uint8_t(scsiId), 0});
}

void Adapter::SetDeleteLun(scsi::FcLun lun, int scsiId, int ntLun) {
    Queue({.kind = ChangeKind::kDeleteLun,
           .scsiId = uint8_t(scsiId),
           .second = uint8_t(ntLun),
           .lun = lun});
}

void Adapter::SetAddLun(scsi::FcLun lun, int scsiId, int ntLun) {
    logging::DebugMessage("Adapter::SetAddLun added NT Lun: %d", ntLun);
    Queue({.kind = ChangeKind::kAddLun,
           .scsiId = uint8_t(scsiId),
           .second = uint8_t(ntLun),
           .lun = lun});
}

void Adapter::SetEnableLunMapping(int scsiId, int flag) {
    // The flag travels in the field that holds the NT LUN for LUN changes; any nonzero flag is
    // queued as 1.
    Queue({ChangeKind::kSwitchLunMapping, {}, uint8_t(scsiId), flag != 0 ? 1u : 0u});
}

size_t Adapter::ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const {
    return MappingKey(m_Key).ReadLunMap(wwn, buffer);
}

void Adapter::MarkBoundNodes() {
    m_Device.ClearNodeMarks();
    for (const TargetBinding& binding : m_Mapping.Bindings())
        m_Device.SetNodeMapped(binding.wwn, true);
}

// Every load shows the stored state: a queued binding that was dropped
// leaves no mark on its node.
void Adapter::ReadBindings() {
    const auto stored = MappingKey(m_Key).ReadBindings();
    // With no stored list to go by, the binding table in memory is kept and only the marks are
    // rebuilt from it. A list that is read but empty clears both.
    if (!stored) {
        MarkBoundNodes();
        return;
    }
    m_Mapping.ClearBindings();
    m_Device.ClearNodeMarks();
    for (const TargetBinding& binding : *stored) {
        m_Device.SetNodeMapped(binding.wwn, true);
        m_Mapping.Bind(binding.scsiId, binding.wwn);
    }
}

// The driver's answers are kept for the caller to report; the save itself
// goes on whatever they are.
void Adapter::TellDriver(const DriverRequests& requests) {
    m_DriverRefusals.clear();
    // Without a device nothing reaches the driver, so results are then not recorded as refusals.
    const bool sent = m_Device.Present();
    for (const PendingChange& change : requests.changes) {
        const driver::Wwn wwn = change.wwn;
        if (change.kind == ChangeKind::kDeleteBinding || change.kind == ChangeKind::kAddBinding) {
            const bool bind = change.kind == ChangeKind::kAddBinding;
            const int result = bind ? m_Device.BindTarget(wwn, change.scsiId)
                                    : m_Device.UnbindTarget(wwn, change.scsiId);
            // Only a positive result is a code from the driver; zero or less adds no refusal.
            if (sent && result > 0) {
                m_DriverRefusals.push_back({RequestText(bind ? "BindTarget" : "UnbindTarget",
                                                        wwn.high, wwn.low, change.scsiId),
                                            uint32_t(result)});
            }
        } else {
            const scsi::FcLun lun = change.lun;
            // Any change in the list that is not a bind or unbind goes out as an unmap.
            const dev::IoResult result =
                m_Device.UnmapLun(lun.high, lun.low, change.scsiId, uint8_t(change.second));
            if (sent && !result.ok) {
                m_DriverRefusals.push_back(
                    {RequestText("UnmapLun", lun.high, lun.low, change.scsiId), result.error});
            }
        }
    }
    logging::DebugMessage("What is NeedRescan: %x\n", requests.rescan ? 1 : 0);
    if (!requests.rescan) return;
    // One rescan follows the whole list, after the last bind, unbind and unmap, instead of one for
    // each change.
    const dev::IoResult rescan = m_Device.Rescan();
    if (sent && !rescan.ok) m_DriverRefusals.push_back({"Rescan", rescan.error});
}
