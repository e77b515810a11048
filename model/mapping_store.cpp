#include "model/mapping_store.h"

#include <algorithm>

bool MappingStore::AddPollAddress(uint32_t address) {
    if (m_PollCount >= m_PollList.size()) return false;
    m_PollList[m_PollCount++] = address;
    return true;
}

bool MappingStore::RemovePollAddress(uint32_t address) {
    const auto end = m_PollList.begin() + std::ptrdiff_t(m_PollCount);
    const auto found = std::find(m_PollList.begin(), end, address);
    if (found == end) return false;
    std::copy(found + 1, end, found);
    --m_PollCount;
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
