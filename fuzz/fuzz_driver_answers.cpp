// The driver side reading whatever a device answers: identity, driver
// version, node list, LUN discovery, memory. Each answer's bytes, its
// success and its count come from the fuzzer.
#include <cstring>
#include <memory>

#include "driver/adapter_device.h"
#include "driver/lun_discovery.h"
#include "driver/memory_lines.h"
#include "driver/records.h"
#include "fuzz/fuzz_input.h"
#include "platform/device/device.h"

namespace {

class AnsweringChannel : public dev::Channel {
  public:
    explicit AnsweringChannel(FuzzInput& input) : m_Input(input) {}

    dev::IoResult Control(uint32_t code, std::span<const std::byte>, std::span<std::byte> out,
                          std::span<std::byte> data) override {
        if (code == driver::kGetLocation && out.size() >= 8) {
            // The adapter is found at once: Bus1Slot2.
            std::memset(out.data(), 0, 8);
            out[0] = std::byte{1};
            out[4] = std::byte{2};
            return {true, 8, 0};
        }
        if (m_Input.Take(1) % 8 == 0) return {false, 0, m_Input.Take(4)};
        auto bytes = m_Input.Piece(m_Input.Take(2) % (out.size() + 1));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        auto more = m_Input.Piece(m_Input.Take(2) % (data.size() + 1));
        std::copy(more.begin(), more.end(), data.begin());
        // The count a channel passes on is never more than the buffer.
        const uint32_t count = m_Input.Take(4);
        return {true, out.empty() ? 0 : uint32_t(count % (out.size() + 1)), 0};
    }

  private:
    FuzzInput& m_Input;
};

class AnsweringProvider : public dev::Provider {
  public:
    explicit AnsweringProvider(FuzzInput& input) : m_Input(input) {}
    std::unique_ptr<dev::Channel> Open(int, uint32_t&) override {
        return std::make_unique<AnsweringChannel>(m_Input);
    }

  private:
    FuzzInput& m_Input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    dev::UseProvider(std::make_shared<AnsweringProvider>(input));
    {
        driver::AdapterDevice adapter;
        adapter.Attach(0, 1, 2);
        for (const auto& node : adapter.Nodes()) {
            (void)adapter.NodePresence("0000000000000000");
            for (bool reportLuns : {true, false})
                driver::DiscoverLuns(adapter, node.fcId, reportLuns);
            if (input.Empty()) break;
        }
        driver::ReadMemoryLines(adapter, input.Take(4), input.Take(2));
        adapter.RefreshNodeList();
    }
    dev::UseProvider(nullptr);
    return 0;
}
