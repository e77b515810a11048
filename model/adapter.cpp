#include "model/adapter.h"

#include <string>

#include "model/parameter_catalogue.h"
#include "model/registry_paths.h"

Adapter::Adapter(const ParameterSet& defaults) : m_Defaults(defaults) {}

Adapter::~Adapter() {
    DiscardChanges();
}

bool Adapter::Attach(int index, int bus, int slot) {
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
    DiscardChanges();
    if (!m_KeyOpen) return 1;
    for (const ReadStep& step : AdapterReadOrder()) {
        if (step.info == nullptr) {  // "DidPollList"
            ReadPollList();
            continue;
        }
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
    std::vector<DriverRequests> requests;
    reg::Status status = reg::kSuccess;
    {
        reg::WriteBatch batch;
        for (Adapter* adapter : adapters)
            if (adapter->m_KeyOpen) requests.push_back(adapter->StoreValues());
        if (alsoStore) status = alsoStore();
        if (status == reg::kSuccess) status = batch.Commit();
    }
    if (status != reg::kSuccess) {
        for (Adapter* adapter : adapters) adapter->m_DriverRefusals.clear();
        return status;
    }
    auto request = requests.begin();
    for (Adapter* adapter : adapters) {
        if (!adapter->m_KeyOpen) continue;
        adapter->m_Changes.clear();
        reg::FlushKey(adapter->m_Key);
        adapter->TellDriver(*request++);
    }
    return reg::kSuccess;
}

Adapter::DriverRequests Adapter::StoreValues() {
    for (const ParameterInfo& info : ParameterCatalogue()) {
        if (SameParameter(info, *this, m_Defaults)) {
            reg::DeleteValue(m_Key, info.name);
        } else {
            reg::SetDword(m_Key, info.storeName, EncodeParameter(info, *this));
        }
    }
    WritePollList();
    return StoreMappingChanges();
}

reg::Status Adapter::RemoveKey() {
    reg::Status status = reg::kSuccess;
    {
        reg::WriteBatch batch;
        if (m_KeyOpen) {
            std::string name;
            while (reg::EnumKey(m_Key, 0, 80, name) == reg::kSuccess) {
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
