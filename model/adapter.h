// One configured adapter: its registry key, its parameters, poll list,
// target bindings and queued mapping changes, and its live driver side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "driver/adapter_device.h"
#include "model/parameters.h"
#include "model/pending_change.h"
#include "platform/registry/registry.h"

inline constexpr int kMaxPollEntries = 512;
inline constexpr int kMaxScsiIds = 128;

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

    int ReadValues();   // 1 when the key is not open, else 0
    int WriteValues();  // 1 when the key is not open, else 0
    void RemoveKey();
    void DiscardChanges();
    int HasChanges() const { return m_Changes.empty() ? 0 : 1; }

    // Queued mapping changes, applied by the next WriteValues.
    void SetDeleteMapping(std::string_view wwn, int scsiId);
    void SetAddMapping(std::string_view wwn, int scsiId);
    void SetDeleteLun(std::string_view lun, int scsiId, int ntLun);
    void SetAddLun(std::string_view lun, int scsiId, int ntLun);
    void SetEnableLunMapping(int scsiId, int flag);
    const std::deque<PendingChange>& Changes() const { return m_Changes; }

    // The stored LUN map "LunMapping<wwn>" of "ScsiMap". ReadLunMap returns the
    // bytes read, 0 when missing, not REG_BINARY or longer than the buffer
    // (an empty buffer included).
    size_t ReadLunMap(std::string_view wwn, std::span<std::byte> buffer) const;
    void WriteLunMap(std::string_view wwn, std::span<const std::byte> bytes);

    // Live side.
    const std::string& Description() const { return m_Channel.Description(); }
    int ModelCode() const { return m_Channel.ModelCode(); }
    int Variant() const { return m_Channel.Variant(); }
    const std::string& DriverVersion() const { return m_Channel.DriverVersion(); }
    const std::string& PortWwn() const { return m_Channel.PortWwn(); }
    const std::string& NodeWwn() const { return m_Channel.NodeWwn(); }
    bool Present() const { return m_Channel.Present(); }
    driver::AdapterDevice& Channel() { return m_Channel; }
    const driver::AdapterDevice& Channel() const { return m_Channel; }

    bool KeyOpen() const { return m_KeyOpen; }
    int Index() const { return m_Index; }
    int Bus() const { return m_Bus; }
    int Slot() const { return m_Slot; }

    // Static poll list and binding table, indexed by SCSI ID (0 and 0 = unbound).
    std::array<uint32_t, kMaxPollEntries> m_PollList{};
    uint32_t m_PollCount = 0;
    std::array<uint32_t, kMaxScsiIds> m_TargetWwnHigh{};
    std::array<uint32_t, kMaxScsiIds> m_TargetWwnLow{};

  private:
    void Queue(PendingChange change);
    void ReadPollList();
    void ReadBindings();
    void WritePollList();
    void SaveMappingStore();
    bool ApplyLunChange(const reg::Key& scsiMap, const PendingChange& change);

    const ParameterSet& m_Defaults;
    reg::Key m_Key;
    bool m_KeyOpen = false;
    int m_Index = 0;
    int m_Bus = 0;
    int m_Slot = 0;
    std::deque<PendingChange> m_Changes;
    driver::AdapterDevice m_Channel;
};
