/*
 * Holds the process's current device provider and the table of kinds it can be built from, and
 * opens device paths through it. The provider is made on first need from the environment setting:
 * the text before the first colon picks a registered kind, and the rest goes to that kind's maker.
 * UseProvider and ProviderScope put another in its place. Kinds must be registered before that
 * first need, because a setting that fails then leaves a NoDevices in place until it is replaced.
 */
#include "platform/device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace dev {
namespace {

constexpr std::string_view kDefaultSetting = "socket:/run/pmrport";
constexpr std::string_view kPathPrefix = "\\\\.\\pmrport_";

// A namespace without a driver: what a program sees when the devices are
// misconfigured. The driver cannot be reached; it never said a device is absent.
class NoDevices : public Provider {
  public:
    std::unique_ptr<Channel> Open(int, uint32_t& error) override {
        error = kNotReady;
        return nullptr;
    }
};

struct Current {
    std::mutex mutex;
    std::shared_ptr<Provider> provider;
    std::mutex kindsMutex;            // taken alone, or inside `mutex`
    std::vector<ProviderKind> kinds;  // by name
};

// Built on the first call, so kinds can be registered during static initialisation whatever the
// order of the source files.
Current& TheCurrent() {
    static Current current;
    return current;
}

std::shared_ptr<Provider> FromEnvironment() {
    std::string error;
    std::shared_ptr<Provider> provider = ProviderFromSetting(DeviceSettingText(), error);
    if (!provider) {
        std::fprintf(stderr, "PMRPORT_DEVICES: %s; no devices\n", error.c_str());
        provider = std::make_shared<NoDevices>();
    }
    return provider;
}

std::shared_ptr<Provider> CurrentShared() {
    Current& c = TheCurrent();
    // Held while the provider is built, so two threads cannot both build one. The maker runs under
    // this lock and must not ask for the current provider, since the mutex is not recursive.
    std::lock_guard lock(c.mutex);
    if (!c.provider) c.provider = FromEnvironment();
    return c.provider;
}

std::shared_ptr<Provider> Exchange(std::shared_ptr<Provider> provider) {
    Current& c = TheCurrent();
    std::lock_guard lock(c.mutex);
    // The old provider is handed back rather than dropped here, so its destructor runs after the
    // lock is released.
    std::swap(c.provider, provider);
    return provider;
}

// "sim:FILE or socket:DIR", from the kinds registered.
std::string ExpectedKinds(const std::vector<ProviderKind>& kinds) {
    if (kinds.empty()) return "a registered kind of devices (none is registered)";
    std::string text;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Three kinds read as "a, b or c".
        if (i > 0) text += i + 1 == kinds.size() ? " or " : ", ";
        text += kinds[i].name + ":" + kinds[i].operand;
    }
    return text;
}

// The N of "\\.\pmrport_N:", written as %d writes it.
bool DeviceNumber(std::string_view path, int& n) {
    if (!path.starts_with(kPathPrefix) || !path.ends_with(':')) return false;
    std::string_view digits = path.substr(kPathPrefix.size());
    digits.remove_suffix(1);
    // Nine digits at most keep the number below 1000000000, which fits an int. Refusing leading
    // zeros leaves one spelling per device: "7" is taken, "07" is not.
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
    Exchange(std::move(provider));
}

ProviderScope::ProviderScope(std::shared_ptr<Provider> provider)
    : m_Previous(Exchange(std::move(provider))) {}

ProviderScope::~ProviderScope() {
    // Scopes must end in the reverse order of their creation to restore the right provider. If
    // none existed before, null is put back and the next use reads the environment again.
    Exchange(std::move(m_Previous));
}

void RegisterProviderKind(ProviderKind kind) {
    Current& c = TheCurrent();
    std::lock_guard lock(c.kindsMutex);
    for (ProviderKind& known : c.kinds) {
        if (known.name == kind.name) {
            known = std::move(kind);
            return;
        }
    }
    // Inserting before the first greater name keeps the table sorted, so messages list the kinds
    // alike whatever the order of registration.
    auto at = std::find_if(c.kinds.begin(), c.kinds.end(),
                           [&](const ProviderKind& known) { return known.name > kind.name; });
    c.kinds.insert(at, std::move(kind));
}

void ForgetProviderKind(std::string_view name) {
    Current& c = TheCurrent();
    std::lock_guard lock(c.kindsMutex);
    std::erase_if(c.kinds, [&](const ProviderKind& known) { return known.name == name; });
}

std::string DeviceSettingText() {
    const char* value = std::getenv("PMRPORT_DEVICES");
    // A variable set to an empty text counts as unset.
    return std::string(value && *value ? std::string_view(value) : kDefaultSetting);
}

namespace {

// The registered kind of a setting, taken apart; false with a message.
bool FindKind(std::string_view text, DeviceSetting& setting, ProviderKind& found,
              std::string& error) {
    std::vector<ProviderKind> kinds;
    {
        Current& c = TheCurrent();
        std::lock_guard lock(c.kindsMutex);
        // Copied so that the lock is released before the kind's maker is called.
        kinds = c.kinds;
    }
    std::string quoted = "\"" + std::string(text) + "\"";
    // Only the first colon separates, so "socket:/a:b" yields the operand "/a:b".
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = quoted + ": expected " + ExpectedKinds(kinds);
        return false;
    }
    std::string_view name = text.substr(0, colon);
    std::string rest(text.substr(colon + 1));
    const ProviderKind* kind = nullptr;
    for (const ProviderKind& k : kinds)
        if (k.name == name) kind = &k;
    if (!kind) {
        error = quoted + ", column 1: unknown kind \"" + std::string(name) + "\" (expected " +
                ExpectedKinds(kinds) + ")";
        return false;
    }
    if (rest.empty()) {
        // Columns count from 1 and point just past the colon: in "sim:" the colon has index 3, so
        // column 5 is reported.
        error = quoted + ", column " + std::to_string(colon + 2) + ": no " + kind->operandName +
                " after \"" + std::string(name) + ":\"";
        return false;
    }
    setting = {std::string(name), rest};
    found = *kind;
    return true;
}

}  // namespace

bool ParseDeviceSetting(std::string_view text, DeviceSetting& setting, std::string& error) {
    ProviderKind kind;
    return FindKind(text, setting, kind, error);
}

std::shared_ptr<Provider> ProviderFromSetting(std::string_view text, std::string& error) {
    DeviceSetting setting;
    ProviderKind kind;
    if (!FindKind(text, setting, kind, error)) return nullptr;
    return kind.make(setting.where, error);
}

Device Device::Open(std::string_view path, uint32_t& error) {
    Device device;
    int n = 0;
    if (!DeviceNumber(path, n)) {
        error = kFileNotFound;
        return device;
    }
    // This shared pointer keeps the provider alive during Open even if another thread replaces it
    // meanwhile.
    std::shared_ptr<Provider> provider = CurrentShared();
    error = kSuccess;
    device.m_Channel = provider->Open(n, error);
    // A provider may return no channel without giving a reason; that must not look like success.
    // With the next line, error is kSuccess exactly when a channel was opened.
    if (!device.m_Channel && error == kSuccess) error = kGenFailure;
    if (device.m_Channel) error = kSuccess;
    return device;
}

IoResult Device::Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                         std::span<std::byte> data) {
    // A Device whose Open failed can still be called and reports an invalid handle.
    if (!m_Channel) return {false, 0, kInvalidHandle};
    return m_Channel->Control(code, in, out, data);
}

}  // namespace dev
