/*
 * Keeps the poll list in a fixed array with a count, and the bindings in an array indexed by SCSI
 * ID. Only the first m_PollCount slots mean anything, and an all-zero WWN marks a free ID.
 */
#include "model/mapping_store.h"

#include <algorithm>

#include "model/mapping_texts.h"

bool MappingStore::AddPollAddress(uint32_t address) {
    if (m_PollCount >= m_PollList.size()) return false;
    m_PollList[m_PollCount++] = address;
    return true;
}

bool MappingStore::RemovePollAddress(uint32_t address) {
    const auto end = m_PollList.begin() + std::ptrdiff_t(m_PollCount);
    const auto found = std::find(m_PollList.begin(), end, address);
    if (found == end) return false;
    // Closes the gap so that the order is kept; the old last slot stays behind the count.
    std::copy(found + 1, end, found);
    --m_PollCount;
    return true;
}

void MappingStore::SortPollList() {
    const auto end = m_PollList.begin() + std::ptrdiff_t(m_PollCount);
    // Text order differs from number order once lengths differ: 1000000 sorts before 200000.
    std::stable_sort(m_PollList.begin(), end,
                     [](uint32_t a, uint32_t b) { return PollEntryText(a) < PollEntryText(b); });
}

// A zero WWN matches the first free ID, so test IsBound before asking.
int MappingStore::IdOf(driver::Wwn wwn) const {
    for (int id = 0; id < kMaxScsiIds; ++id) {
        if (m_Targets[size_t(id)] == wwn) return id;
    }
    return -1;
}

driver::Wwn MappingStore::TargetAt(int scsiId) const {
    if (scsiId < 0 || scsiId >= kMaxScsiIds) return {};
    return m_Targets[size_t(scsiId)];
}

// The same WWN may sit at several IDs; nothing here prevents it.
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
