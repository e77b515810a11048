// The live side of one adapter: its driver device, identity, texts and node list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/node_index.h"
#include "driver/records.h"
#include "driver/wwn.h"
#include "platform/device/device.h"

namespace driver {

class AdapterDevice {
  public:
    // Probes device numbers 0-127 for the one at this PCI bus and slot, reads its
    // identity, WWNs and driver version, composes the description and reads the
    // node list. Also composes the description of an adapter without device.
    void Attach(int index, int bus, int slot);

    bool Present() const { return m_Device.IsValid(); }
    // Not found, while some device could not be opened for a reason other
    // than "no such device" (busy, the driver out of reach): the adapter may
    // be there all the same.
    bool Unreachable() const { return !Present() && m_Unopened; }
    const std::string& Description() const { return m_Description; }
    const std::string& DriverVersion() const { return m_DriverVersion; }
    const std::string& PortWwn() const { return m_PortWwn; }
    const std::string& NodeWwn() const { return m_NodeWwn; }
    int ModelCode() const { return m_ModelCode; }
    int Variant() const { return m_Variant; }
    const IdentityRecord& Identity() const { return m_Identity; }

    // Node list.
    void RefreshNodeList();
    std::span<const NodeRecord> Nodes() const;
    uint32_t FindNodeFcId(std::string_view wwpn) const;
    // "(Present)" or "": whether some node with this WWPN, over any path, is present.
    const char* NodePresence(std::string_view wwpn) const;
    const char* NodePresence(Wwn wwpn) const;
    void SetNodeMapped(std::string_view wwpn, bool mapped);
    void SetNodeMapped(Wwn wwpn, bool mapped);
    // Every node marked not mapped.
    void ClearNodeMarks();
    // The first node with this WWPN; null when the list holds none.
    const NodeRecord* FindNode(Wwn wwpn) const;

    // Requests. Results as the program's callers expect them: 0 success,
    // -1 no such node / no block, else the system error code.
    int BindTarget(Wwn wwpn, int scsiId);
    int UnbindTarget(Wwn wwpn, int scsiId);
    // `transferred`, when given, receives the data length the driver reports back.
    int ScsiPassThrough(uint32_t fcId, uint32_t lunHigh, uint32_t lunLow, std::span<std::byte> data,
                        uint8_t dataIn, std::span<const uint8_t> cdb, uint8_t* scsiStatus,
                        uint32_t* transferred = nullptr);
    int ReadMemory(uint32_t offset, int words, std::span<std::byte> buffer);  // 0 or 1
    // An adapter without device sends nothing: an empty result that is ok.
    dev::IoResult ResetBus();
    dev::IoResult UnmapLun(uint32_t lunHigh, uint32_t lunLow, uint8_t scsiId, uint8_t ntLun);
    dev::IoResult Rescan();
    dev::IoResult DownloadFirmware(std::span<const std::byte> image, std::span<std::byte> reply);

    // Node-list buffer sizes: the first one, and the largest before giving up.
    static constexpr size_t kNodeListFirst = 8192;
    static constexpr size_t kNodeListMax = 2 * 1024 * 1024;

  private:
    bool Probe();
    void ReadIdentity();
    NodeRecord* FindNode(std::string_view wwpn);
    const NodeRecord* FindNode(std::string_view wwpn) const;
    int SendNode(uint32_t code, Wwn wwpn, int scsiId);

    dev::Device m_Device;
    IdentityRecord m_Identity{};
    std::string m_Description;
    std::string m_DriverVersion;
    std::string m_PortWwn;
    std::string m_NodeWwn;
    int m_Index = 0;
    int m_Bus = 0;
    int m_Slot = 0;
    int m_ModelCode = -1;
    int m_Variant = -1;

    // The node list as last read; its storage doubles as the request's buffer.
    std::unique_ptr<NodeRecord[]> m_Nodes;
    size_t m_NodeCount = 0;
    NodeIndex m_NodeIndex;
    // With a WWPN listed twice: by the position of its first record, whether
    // any of its records is present.
    std::vector<uint8_t> m_AnyPathPresent;
    bool m_Unopened = false;
};

}  // namespace driver
