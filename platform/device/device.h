// Driver devices "\\.\pmrport_N:" and their control requests, the way the
// program expects CreateFile / DeviceIoControl / CloseHandle to behave.
//
// The namespace behind the paths comes from PMRPORT_DEVICES, "KIND:OPERAND",
// where each kind is registered by the program at start (RegisterProviderKind):
//   sim:FILE    the simulator in process, serving the fabric FILE
//   socket:DIR  the simulator daemon's sockets in DIR
//   unset       socket:/run/pmrport
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dev {

// Windows error codes the program tells apart.
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kInvalidFunction = 1;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kGenFailure = 31;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kInsufficientBuffer = 122;
inline constexpr uint32_t kBusy = 170;
// The driver cannot be reached: no daemon, refused at its cap, the connection
// lost or closed. Not the same as kFileNotFound, which only the driver says.
inline constexpr uint32_t kNotReady = 21;
// The driver gave no answer within the bound (PMRPORT_TIMEOUT).
inline constexpr uint32_t kTimeout = 1460;

// The outcome of one control request.
struct IoResult {
    bool ok = false;
    uint32_t bytesReturned = 0;
    uint32_t error = 0;  // the last error when !ok
};

// One open device on some transport.
class Channel {
  public:
    virtual ~Channel() = default;
    // `in` is the input; `out` receives at most out.size() bytes; `data` is the
    // pass-through data buffer that travels beside the record (empty otherwise).
    virtual IoResult Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                             std::span<std::byte> data) = 0;
};

// Where device numbers lead.
class Provider {
  public:
    virtual ~Provider() = default;
    // Opens device number n, or returns null with the error (2 none, 170 busy,
    // 21 the driver cannot be reached, 1460 no answer ...).
    virtual std::unique_ptr<Channel> Open(int n, uint32_t& error) = 0;
};

// The provider in use: set by UseProvider, else made once from PMRPORT_DEVICES.
// UseProvider(nullptr) makes the next use read PMRPORT_DEVICES again. A bad
// setting is reported once on stderr and leaves a namespace without devices.
Provider& CurrentProvider();
void UseProvider(std::shared_ptr<Provider> provider);

// Uses a provider until the scope ends, then the one in use before.
class ProviderScope {
  public:
    explicit ProviderScope(std::shared_ptr<Provider> provider);
    ~ProviderScope();
    ProviderScope(const ProviderScope&) = delete;
    ProviderScope& operator=(const ProviderScope&) = delete;

  private:
    std::shared_ptr<Provider> m_Previous;
};

// A kind of namespace a PMRPORT_DEVICES text can name: "NAME:OPERAND".
struct ProviderKind {
    std::string name;         // "sim"
    std::string operand;      // the operand as usage texts show it: "FILE"
    std::string operandName;  // what the operand is: "fabric file"
    // Makes the namespace; null with a message when the operand does not serve.
    std::function<std::shared_ptr<Provider>(const std::string& operand, std::string& error)> make;
};
// Adds a kind, or replaces the one of the same name. Messages list the kinds
// by name.
void RegisterProviderKind(ProviderKind kind);
// Removes a kind; nothing when none has the name.
void ForgetProviderKind(std::string_view name);

// Builds a provider from a PMRPORT_DEVICES text; null with a message when it
// is malformed or names no registered kind.
std::shared_ptr<Provider> ProviderFromSetting(std::string_view text, std::string& error);

// A PMRPORT_DEVICES text taken apart: a registered kind and its operand (the
// fabric file of "sim", the directory of "socket").
struct DeviceSetting {
    std::string kind;
    std::string where;
};
// PMRPORT_DEVICES, or socket:/run/pmrport when it is unset or empty.
std::string DeviceSettingText();
// False with a message when the text is malformed or names no registered kind.
bool ParseDeviceSetting(std::string_view text, DeviceSetting& setting, std::string& error);

// An open device handle (CreateFileA result). Move-only; closes itself.
// The default-constructed device is the invalid handle: every request on it
// fails with kInvalidHandle.
class Device {
  public:
    Device() = default;
    Device(Device&&) noexcept = default;
    Device& operator=(Device&&) noexcept = default;

    // Opens "\\.\pmrport_N:" paths; on failure returns the invalid handle and sets error.
    static Device Open(std::string_view path, uint32_t& error);

    bool IsValid() const { return m_Channel != nullptr; }
    void Close() { m_Channel.reset(); }

    IoResult Control(uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                     std::span<std::byte> data = {});

  private:
    std::unique_ptr<Channel> m_Channel;
};

}  // namespace dev
