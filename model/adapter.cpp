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
    // One transaction for the whole key: a save cut short leaves it as it was
    // or as saved. The parameters and the poll list reach the driver as one
    // change, and each mapping change is in the registry before the driver is
    // told of it.
    bool needRescan = false;
    std::vector<PendingChange> stored;
    {
        reg::WriteBatch batch;
        for (const ParameterInfo& info : ParameterCatalogue()) {
            if (SameParameter(info, *this, m_Defaults)) {
                reg::DeleteValue(m_Key, info.name);
            } else {
                reg::SetDword(m_Key, info.storeName, EncodeParameter(info, *this));
            }
        }
        WritePollList();
        stored = StoreMappingChanges(needRescan);
        batch.Commit();
    }
    reg::FlushKey(m_Key);
    TellDriver(stored, needRescan);
    return 0;
}

void Adapter::RemoveKey() {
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
        return;
    }
    reg::DeleteKey(service, AdapterKeyName(m_Bus, m_Slot));
    reg::FlushKey(service);
}

void Adapter::DiscardChanges() {
    m_Changes.clear();
}
