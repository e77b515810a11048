// The driver parameters, one 32-bit field each, named like their registry values.
#pragma once

#include <cstdint>

// The decoded form of every per-adapter parameter: flags 0 or 1,
// InitLinkFlags 0 or 2, "MapLuns" as the two flags MapLuns and AutoMapLuns.
struct Parameters {
    uint32_t AutoMap = 0;
    uint32_t MaximumLun = 0;
    uint32_t MaximumQueueDepth = 0;
    uint32_t NsQueryAll = 0;
    uint32_t InitLinkFlags = 0;
    uint32_t MultipleScsiClaims = 0;
    uint32_t EnableFailover = 0;
    uint32_t ForceSli1 = 0;
    uint32_t ForcePlogi = 0;
    uint32_t RetryPlogiOpenFailures = 0;
    uint32_t EDTOV = 0;
    uint32_t ALTOV = 0;
    uint32_t RATOV = 0;
    uint32_t ARBTOV = 0;
    uint32_t WaitReadyTimeVal = 0;
    uint32_t LinkDownTimer = 0;
    uint32_t ScanDeviceIdOrder = 0;
    uint32_t UseReportLuns = 0;
    uint32_t RegisterForStateChange = 0;
    uint32_t AutoMapLuns = 0;
    uint32_t MapLuns = 0;
    uint32_t BrokenRscn = 0;
    uint32_t Network = 0;
    uint32_t AttemptReEstablish = 0;
    uint32_t ShowUnknowns = 0;
    uint32_t RetryAttempts = 0;
    uint32_t RetryTimer = 0;
    uint32_t UseResetForRetry = 0;
    uint32_t RetryUnitAttention = 0;
    uint32_t TranslateQueueFull = 0;
    uint32_t InterruptCoalesce = 0;
    uint32_t IosPerInterrupt = 0;
    uint32_t HgpOffset = 0;

    bool operator==(const Parameters&) const = default;
};

// The service-level value (or built-in default) of every parameter, plus the
// profile selector of the main window.
struct ParameterSet : Parameters {
    uint32_t OEMCode = 0;
};
