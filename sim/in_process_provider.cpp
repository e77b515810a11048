// Devices served by a simulator in this process.
#include "sim/simulator.h"

namespace sim {
namespace {

// A channel stands for one successful Simulator::Open of its device: InProcessProvider::Open
// builds it only after that call returned 0, and the destructor gives the open back. The shared
// pointer keeps the simulator alive while the channel exists, even after the provider is gone.
class InProcessChannel : public dev::Channel {
  public:
    InProcessChannel(std::shared_ptr<Simulator> simulator, int device)
        : m_Simulator(std::move(simulator)), m_Device(device) {}
    ~InProcessChannel() override { m_Simulator->Close(m_Device); }

    dev::IoResult Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                          std::span<std::byte> data) override {
        return m_Simulator->Control(m_Device, code, in, out, data);
    }

  private:
    std::shared_ptr<Simulator> m_Simulator;
    int m_Device;
};

class InProcessProvider : public dev::Provider {
  public:
    explicit InProcessProvider(std::shared_ptr<Simulator> simulator)
        : m_Simulator(std::move(simulator)) {}

    std::unique_ptr<dev::Channel> Open(int n, uint32_t& error) override {
        error = m_Simulator->Open(n);
        // On failure no channel is built, so no Close follows an open that was never counted.
        if (error) return nullptr;
        return std::make_unique<InProcessChannel>(m_Simulator, n);
    }

  private:
    std::shared_ptr<Simulator> m_Simulator;
};

}  // namespace

std::shared_ptr<dev::Provider> MakeInProcessProvider(std::shared_ptr<Simulator> simulator) {
    return std::make_shared<InProcessProvider>(std::move(simulator));
}

dev::ProviderKind InProcessProviderKind() {
    return {"sim", "FILE", "fabric file",
            [](const std::string& path, std::string& error) -> std::shared_ptr<dev::Provider> {
                // Each call loads the file anew and builds its own Simulator, so two providers
                // made from one path share no open counts, bindings or journal.
                Fabric fabric;
                if (!LoadFabric(path, fabric, error)) return nullptr;
                return MakeInProcessProvider(std::make_shared<Simulator>(std::move(fabric)));
            }};
}

}  // namespace sim
