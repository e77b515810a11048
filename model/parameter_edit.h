// Settings by name on a working copy of an adapter's parameters, with each
// parameter's range and the limits of the Networking and Performance dialogs.
// Nothing reaches the adapter until the whole edit has been checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameter_catalogue.h"
#include "model/parameters.h"

// The stored values a parameter takes: low to high, or only the two.
struct ParameterRange {
    uint32_t low = 0;
    uint32_t high = UINT32_MAX;
    bool onlyTheTwo = false;

    bool Holds(uint32_t value) const {
        return onlyTheTwo ? value == low || value == high : value >= low && value <= high;
    }
    std::string Text() const;  // "0-1", "0 or 2"
};

// What `set` takes for a parameter as a whole value; the packed values'
// parts have the Networking and Performance dialogs' limits besides.
ParameterRange RangeOf(const ParameterInfo& info);

class ParameterEdit {
  public:
    explicit ParameterEdit(const Parameters& current) : m_Values(current) {}

    // One setting. `name` is a parameter's value name or one of the parts of
    // the packed values (mtu, networking, class, fcp-poll, max-latency,
    // min-ios, max-ios, host-pointers), in any case; `value` is decimal or
    // 0x hexadecimal, on|off for the switches. Empty when taken, else why not.
    std::string Set(std::string_view name, std::string_view value);
    // The packed values that were touched, checked whole as the dialogs do.
    std::string Check() const;

    const Parameters& Values() const { return m_Values; }

    // Every name Set takes: the catalogue's value names, then the parts'.
    static std::vector<std::string_view> SettingNames();

  private:
    std::string SetRaw(std::string_view name, std::string_view value);

    Parameters m_Values;
    bool m_NetworkTouched = false;
    bool m_CoalesceTouched = false;
};
