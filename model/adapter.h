// One configured adapter: its registry key, its parameters, poll list,
// target bindings and queued mapping changes, and its live driver side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/adapter_device.h"
#include "model/mapping_key.h"
#include "model/mapping_store.h"
#include "model/parameters.h"
#include "model/pending_change.h"
#include "platform/registry/registry.h"

// A driver request of a save that the driver refused, and the code it gave.
struct DriverRefusal {
    std::string request;  // "BindTarget 210000005E005301 at SCSI ID 3"
    uint32_t code = 0;
};

class Adapter : public Parameters {
  public:
    // `defaults` is the service-level ParameterSet; it must outlive the adapter.
    explicit Adapter(const ParameterSet& defaults);
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // Opens the key Bus%dSlot%d and finds the driver device. False when the key
    // cannot be opened (the device is then not looked for).
    bool Attach(int index, int bus, int slot);

    int ReadValues();  // 1 when the key is not open, else 0
    // 0 when stored, 1 when the key is not open, kNotSaved when the hive did
    // not take the save (reg::LastHiveError says why): then nothing of it is
    // stored, the driver hears nothing and the queued changes stay queued.
    int WriteValues();
    static constexpr int kNotSaved = 2;
    // Saves several adapters in one transaction of the hive (not inside
    // another batch): kSuccess, or the hive's status and nothing stored.
    // The driver requests of each save go out, in order, once it is committed.
    // `alsoStore` writes more in the same transaction, after the adapters.
    static reg::Status SaveAll(std::span<Adapter* const> adapters,
                               const std::function<reg::Status()>& alsoStore = {});
    // Deletes the key with its subkeys, all or nothing: kSuccess or the hive's status.
    reg::Status RemoveKey();
    void DiscardChanges();
    bool HasChanges() const { return !m_Changes.empty(); }

    // Queued mapping changes, applied by the next WriteValues. The edits of
    // model/mapping_edit.h check their rules and call these; a LUN change
    // belongs to the target the binding table holds at its SCSI ID now.
    void SetDeleteMapping(driver::Wwn wwn, int scsiId);
    void SetAddMapping(driver::Wwn wwn, int scsiId);
    void SetDeleteLun(scsi::FcLun lun, int scsiId, int ntLun);
    void SetAddLun(scsi::FcLun lun, int scsiId, int ntLun);
    void SetEnableLunMapping(int scsiId, int flag);
    const std::deque<PendingChange>& Changes() const { return m_Changes; }

    // The driver requests of the last save that the driver refused; requests
    // to an adapter without device, or for a node the driver does not list,
    // are not sent and not counted.
    const std::vector<DriverRefusal>& DriverRefusals() const { return m_DriverRefusals; }

    // The stored LUN map "LunMapping<wwn>" of "ScsiMap". ReadLunMap returns the
    // bytes read, 0 when missing, not REG_BINARY or longer than the buffer
    // (an empty buffer included).
    size_t ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const;

    // Live side.
    const std::string& Description() const { return m_Device.Description(); }
    int ModelCode() const { return m_Device.ModelCode(); }
    int Variant() const { return m_Device.Variant(); }
    const std::string& DriverVersion() const { return m_Device.DriverVersion(); }
    const std::string& PortWwn() const { return m_Device.PortWwn(); }
    const std::string& NodeWwn() const { return m_Device.NodeWwn(); }
    bool Present() const { return m_Device.Present(); }
    bool Unreachable() const { return m_Device.Unreachable(); }
    driver::AdapterDevice& Device() { return m_Device; }
    const driver::AdapterDevice& Device() const { return m_Device; }

    // The node list, as the mapping panel and its dialogs look at it.
    // "(Present)" or "" for a WWPN text.
    const char* NodePresence(std::string_view wwpn) const { return m_Device.NodePresence(wwpn); }
    // The FC ID of the node with this WWPN; 0 when the list holds none.
    uint32_t FindNodeFcId(std::string_view wwpn) const { return m_Device.FindNodeFcId(wwpn); }

    bool KeyOpen() const { return m_KeyOpen; }
    int Index() const { return m_Index; }
    int Bus() const { return m_Bus; }
    int Slot() const { return m_Slot; }

    // The static poll list and the binding table: loaded by ReadValues, stored
    // by WriteValues.
    MappingStore& Mapping() { return m_Mapping; }
    const MappingStore& Mapping() const { return m_Mapping; }

  private:
    void Queue(PendingChange change);
    // The node marks as the binding table and the stored values have them.
    void MarkBoundNodes();
    void ReadBindings();
    // A save's two halves: the values and the queued mapping changes into the
    // registry (inside the save's transaction), then, once committed, the
    // driver told of them.
    DriverRequests StoreValues();
    void TellDriver(const DriverRequests& requests);

    const ParameterSet& m_Defaults;
    reg::Key m_Key;
    bool m_KeyOpen = false;
    int m_Index = 0;
    int m_Bus = 0;
    int m_Slot = 0;
    std::deque<PendingChange> m_Changes;
    MappingStore m_Mapping;
    driver::AdapterDevice m_Device;
    std::vector<DriverRefusal> m_DriverRefusals;
};
