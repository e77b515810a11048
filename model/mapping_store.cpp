#include "model/mapping_store.h"

bool MappingStore::AddPollAddress(uint32_t address) {
    if (m_PollCount >= m_PollList.size()) return false;
    m_PollList[m_PollCount++] = address;
    return true;
}

driver::Wwn MappingStore::TargetAt(int scsiId) const {
    if (scsiId < 0 || scsiId >= kMaxScsiIds) return {};
    return m_Targets[size_t(scsiId)];
}

bool MappingStore::Bind(int scsiId, driver::Wwn wwn) {
    if (scsiId < 0 || scsiId >= kMaxScsiIds) return false;
    m_Targets[size_t(scsiId)] = wwn;
    return true;
}

std::vector<TargetBinding> MappingStore::Bindings() const {
    std::vector<TargetBinding> bindings;
    for (int id = 0; id < kMaxScsiIds; ++id) {
        if (IsBound(m_Targets[size_t(id)])) bindings.push_back({id, m_Targets[size_t(id)]});
    }
    return bindings;
}
