#include "platform/device/device.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/device/socket_provider.h"
#include "sim/simulator.h"

namespace dev {
namespace {

constexpr std::string_view kDefaultSpec = "socket:/run/pmrport";
constexpr std::string_view kPathPrefix = "\\\\.\\pmrport_";

// A namespace without devices: what a program sees when the devices are misconfigured.
class NoDevices : public Provider {
  public:
    std::unique_ptr<Channel> Open(int, uint32_t& error) override {
        error = kFileNotFound;
        return nullptr;
    }
};

struct Current {
    std::mutex mutex;
    std::shared_ptr<Provider> provider;
};

Current& TheCurrent() {
    static Current current;
    return current;
}

std::shared_ptr<Provider> FromEnvironment() {
    std::string error;
    std::shared_ptr<Provider> provider = ProviderFromSpec(DeviceSettingText(), error);
    if (!provider) {
        std::fprintf(stderr, "PMRPORT_DEVICES: %s; no devices\n", error.c_str());
        provider = std::make_shared<NoDevices>();
    }
    return provider;
}

std::shared_ptr<Provider> CurrentShared() {
    Current& c = TheCurrent();
    std::lock_guard lock(c.mutex);
    if (!c.provider) c.provider = FromEnvironment();
    return c.provider;
}

// The N of "\\.\pmrport_N:", written as %d writes it.
bool DeviceNumber(std::string_view path, int& n) {
    if (!path.starts_with(kPathPrefix) || !path.ends_with(':')) return false;
    std::string_view digits = path.substr(kPathPrefix.size());
    digits.remove_suffix(1);
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

}  // namespace

Provider& CurrentProvider() {
    // The namespace keeps the provider alive until it is replaced.
    return *CurrentShared();
}

void UseProvider(std::shared_ptr<Provider> provider) {
    Current& c = TheCurrent();
    std::lock_guard lock(c.mutex);
    c.provider = std::move(provider);
}

std::string DeviceSettingText() {
    const char* value = std::getenv("PMRPORT_DEVICES");
    return std::string(value && *value ? std::string_view(value) : kDefaultSpec);
}

bool ParseDeviceSetting(std::string_view text, DeviceSetting& setting, std::string& error) {
    std::string quoted = "\"" + std::string(text) + "\"";
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = quoted + ": expected sim:FILE or socket:DIR";
        return false;
    }
    std::string_view kind = text.substr(0, colon);
    std::string rest(text.substr(colon + 1));
    if (kind != "sim" && kind != "socket") {
        error = quoted + ", column 1: unknown kind \"" + std::string(kind) +
                "\" (expected sim:FILE or socket:DIR)";
        return false;
    }
    if (rest.empty()) {
        error = quoted + ", column " + std::to_string(colon + 2) + ": no " +
                (kind == "sim" ? "fabric file" : "directory") + " after \"" + std::string(kind) +
                ":\"";
        return false;
    }
    setting = {std::string(kind), rest};
    return true;
}

std::shared_ptr<Provider> ProviderFromSpec(std::string_view text, std::string& error) {
    DeviceSetting setting;
    if (!ParseDeviceSetting(text, setting, error)) return nullptr;
    if (setting.kind == "socket") return MakeSocketProvider(setting.where);
    sim::Fabric fabric;
    if (!sim::LoadFabric(setting.where, fabric, error)) return nullptr;
    return sim::MakeInProcessProvider(std::make_shared<sim::Simulator>(std::move(fabric)));
}

Device Device::Open(std::string_view path, uint32_t& error) {
    Device device;
    int n = 0;
    if (!DeviceNumber(path, n)) {
        error = kFileNotFound;
        return device;
    }
    std::shared_ptr<Provider> provider = CurrentShared();
    error = kSuccess;
    device.m_Channel = provider->Open(n, error);
    if (!device.m_Channel && error == kSuccess) error = kGenFailure;
    if (device.m_Channel) error = kSuccess;
    return device;
}

IoResult Device::Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                         std::span<std::byte> data) {
    if (!m_Channel) return {false, 0, kInvalidHandle};
    return m_Channel->Control(code, in, out, data);
}

}  // namespace dev
