// Helpers for tests that build a fabric and look at bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/byte_order.h"
#include "sim/simulator.h"
#include "tests/support/fabric.h"

namespace simtest {

// "01 0a FF" -> bytes; spaces are ignored.
inline std::vector<std::byte> Bytes(std::string_view hex) {
    std::vector<std::byte> bytes;
    // Holds the first digit of a pair until the second arrives, with -1 meaning none is waiting.
    // An odd digit left at the end is dropped: "01 2" gives the single byte 01.
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        // Any character that is not a hexadecimal digit is skipped without ending the pair, so "0
        // 1" also gives 01.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(std::byte(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

// Bytes -> "01 0A FF".
inline std::string Hex(std::span<const std::byte> bytes) {
    // Upper-case digits with single spaces give one canonical text, so tests can compare with
    // Hex(Bytes(expected)) and group their literals freely.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        text += digits[std::to_integer<int>(bytes[i]) >> 4];
        text += digits[std::to_integer<int>(bytes[i]) & 15];
    }
    return text;
}

using test_support::MakeSimulator;
inline sim::Fabric ParseOrFail(std::string_view json) {
    return test_support::ParseFabricOrFail(json);
}

// A 76-byte pass-through record as the program builds it.
inline std::vector<std::byte> PassThroughRecord(uint32_t fcId, uint32_t lunHigh, uint32_t lunLow,
                                                uint32_t dataLength, std::vector<uint8_t> cdb) {
    std::vector<std::byte> r(76);
    // Values are stored little-endian into a zeroed record; bytes not set here stay 0, among them
    // the status byte at 2 that the answer fills in.
    auto put32 = [&](size_t at, uint32_t v) { byte_order::StoreLe32(&r[at], v); };
    r[0] = std::byte{52};
    put32(4, fcId);
    put32(8, lunHigh);
    put32(12, lunLow);
    r[16] = std::byte(cdb.size());
    r[17] = std::byte{24};
    r[18] = std::byte{1};
    // Goes out as the room for data and comes back as the number of bytes moved, for example 256
    // out and 36 back for an inquiry.
    put32(20, dataLength);
    put32(24, 2);
    put32(32, 52);
    // The command has 16 bytes, from 36 up to 52, where the tests look for sense data, so cdb must
    // not be longer than that. The 24 bytes from 52 on end the record at 76.
    for (size_t i = 0; i < cdb.size(); ++i) r[36 + i] = std::byte(cdb[i]);
    return r;
}

// Reads four bytes, lowest first, so 24 00 00 00 gives 36. The caller must keep at + 4 within the
// view, as nothing here checks it.
inline uint32_t Le32(std::span<const std::byte> b, size_t at) {
    return byte_order::LoadLe32(&b[at]);
}

// The fabric most tests use: one adapter with three nodes, memory and firmware,
// a busy device 1, a missing device 2 and a device 3 that fails GetLocation.
inline constexpr std::string_view kFabric = R"({
  "devices": [
    {
      "number": 0, "bus": 1, "slot": 4,
      "identity": { "revision": "0x03826101", "hardware_id": "0x01ACC123",
                    "port_wwn": "200000005E0053C3", "node_wwn": "100000005e0053c3",
                    "adapter_type": 1 },
      "driver_version": "v1",
      "nodes": [
        { "wwpn": "210000005E00533C", "wwnn": "200000005E00533C", "fc_id": "0000EF",
          "scsi_id": 3, "mapped": true, "claimed": true,
          "luns": [
            { "lun": "0000000000000000", "type": 0, "vendor": "PELMAR",
              "product": "QX DISK", "revision": "1.00" },
            { "lun": "0001000000000000", "qualifier": 1, "type": 1, "vendor": "PELMAR",
              "product": "QX TAPE", "revision": "2" } ] },
        { "wwpn": "210000005E00533D", "fc_id": 232, "target": false, "present": false },
        { "wwpn": "210000005E00533E", "fc_id": "e4", "report_luns": false }
      ],
      "memory": [ { "offset": "0x100", "words": ["0xCAFEF00D", 7] } ],
      "firmware": { "text": "done" }
    },
    { "number": 1, "state": "busy" },
    { "number": 2, "state": "missing" },
    { "number": 3, "bus": 9, "errors": { "GetLocation": 31, "0x230820": 1167 } }
  ]
})";

}  // namespace simtest
