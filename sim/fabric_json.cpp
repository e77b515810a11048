// Reading a fabric from JSON, with the place of the first fault in the message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "driver/records.h"
#include "sim/simulator.h"

namespace sim {
namespace {

using nlohmann::json;

// A fault in the contents: where (JSON pointer) and what.
struct Fault {
    // Object::Where builds this, as in /devices/0/nodes/2/wwpn. Empty means the whole document.
    // The readers throw a Fault at the first problem, and ParseFabric turns it into the error
    // text.
    std::string where;
    std::string what;
};

// Takes bare digits only: no 0x prefix, sign or space. Sixteen digits fill 64 bits, so the length
// check rules out overflow. from_chars stops at the first character that is no digit, hence the
// comparison with the end; after a false return `value` may hold the digits read so far, as 0x12
// for "12g".
bool ParseHex(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// Walks one JSON object, remembering its pointer, and refuses fields it was
// not asked about.
class Object {
  public:
    // Keeps a reference to the JSON value, which must outlive this object.
    Object(const json& value, std::string where) : m_Value(value), m_Where(std::move(where)) {
        if (!value.is_object()) throw Fault{m_Where, "expected an object"};
    }

    std::string Where(std::string_view key) const { return m_Where + "/" + std::string(key); }
    const std::string& Where() const { return m_Where; }

    // The key counts as known even when it is absent, so each lookup also declares a permitted
    // field. The pointer returned leads into the parsed document, and is null for an absent field.
    const json* Find(std::string_view key) {
        m_Known.insert(std::string(key));
        auto it = m_Value.find(std::string(key));
        return it == m_Value.end() ? nullptr : &*it;
    }

    // Fails on the first field nobody asked for.
    void Finish() const {
        // Call this after every optional field has been looked up; a field not yet asked for would
        // be refused as unknown.
        for (auto it = m_Value.begin(); it != m_Value.end(); ++it)
            if (!m_Known.count(it.key())) throw Fault{Where(it.key()), "unknown field"};
    }

    // The fallback is returned as it is, without a check against `max`. Callers narrow the result
    // to smaller types, so `max` must fit the type they cast to.
    uint64_t Number(std::string_view key, uint64_t fallback, uint64_t max) {
        const json* v = Find(key);
        return v ? ReadNumber(*v, Where(key), max) : fallback;
    }

    bool Bool(std::string_view key, bool fallback) {
        const json* v = Find(key);
        if (!v) return fallback;
        if (!v->is_boolean()) throw Fault{Where(key), "expected true or false"};
        return v->get<bool>();
    }

    // An absent field and an empty string give the same result.
    std::string Text(std::string_view key, size_t maxLength) {
        const json* v = Find(key);
        if (!v) return {};
        return ReadText(*v, Where(key), maxLength);
    }

    // The length must be exactly 16, so leading zeros have to be written out and a 0x prefix is
    // refused. An optional field that is absent reads as 0, the same as sixteen zeros.
    uint64_t Hex16(std::string_view key, bool required, const char* what) {
        const json* v = Find(key);
        if (!v) {
            if (required) throw Fault{Where(key), "missing"};
            return 0;
        }
        uint64_t value = 0;
        if (!v->is_string() || v->get_ref<const std::string&>().size() != 16 ||
            !ParseHex(v->get_ref<const std::string&>(), value))
            throw Fault{Where(key), std::string(what) + " must be 16 hexadecimal digits"};
        return value;
    }

    static uint64_t ReadNumber(const json& v, const std::string& where, uint64_t max) {
        uint64_t value = 0;
        // The unsigned test must come first, because is_number_integer is also true for unsigned
        // values. The parser stores a plain 31 as unsigned and -1 as signed, so what reaches the
        // second branch is reported as negative. Fractions such as 1.5 end in the last branch.
        if (v.is_number_unsigned()) {
            value = v.get<uint64_t>();
        } else if (v.is_number_integer()) {
            throw Fault{where, "must not be negative"};
        } else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            // At least one digit must follow the prefix: "0x1F" gives 31, while "0x" and "1F" are
            // refused.
            if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X') ||
                !ParseHex(std::string_view(s).substr(2), value))
                throw Fault{where, "expected a number or a \"0x...\" hexadecimal string"};
        } else {
            throw Fault{where, "expected a number or a \"0x...\" hexadecimal string"};
        }
        if (value > max) throw Fault{where, "must be at most " + std::to_string(max)};
        return value;
    }

    static std::string ReadText(const json& v, const std::string& where, size_t maxLength) {
        if (!v.is_string()) throw Fault{where, "expected a string"};
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() > maxLength)
            throw Fault{where, "longer than " + std::to_string(maxLength) + " characters"};
        return s;
    }

  private:
    const json& m_Value;
    std::string m_Where;
    std::set<std::string> m_Known;
};

const json& Array(const json* v, const std::string& where) {
    // Static, so the reference returned for an absent field stays valid. Callers can then loop
    // over a missing list as over an empty one; a JSON null is not absent and is refused.
    static const json empty = json::array();
    if (!v) return empty;
    if (!v->is_array()) throw Fault{where, "expected an array"};
    return *v;
}

// The text limits are the widths of the fields in standard SCSI INQUIRY data: an 8-byte header,
// then 8, 16 and 4 bytes make the 36 that `inquiry_bytes` defaults to. That field can only shorten
// the answer. Limits of 7 and 31 keep the qualifier to 3 bits and the type to 5.
Lun ReadLun(const json& value, const std::string& where) {
    Object o(value, where);
    Lun lun;
    lun.lun = o.Hex16("lun", true, "an FC LUN");
    lun.qualifier = static_cast<uint8_t>(o.Number("qualifier", 0, 7));
    lun.deviceType = static_cast<uint8_t>(o.Number("type", 0, 31));
    lun.vendor = o.Text("vendor", 8);
    lun.product = o.Text("product", 16);
    lun.revision = o.Text("revision", 4);
    lun.inquiryFails = o.Bool("inquiry_fails", false);
    lun.inquiryBytes = static_cast<uint32_t>(o.Number("inquiry_bytes", 36, 36));
    o.Finish();
    return lun;
}

Node ReadNode(const json& value, const std::string& where) {
    Object o(value, where);
    Node node;
    node.wwpn = o.Hex16("wwpn", true, "a WWN");
    node.wwnn = o.Hex16("wwnn", false, "a WWN");
    // A string here is bare hexadecimal, unlike in other number fields: "010203" and the number
    // 66051 both give 0x010203, and "0x1" is refused. Six digits or 0xFFFFFF hold the ID to 24
    // bits either way.
    if (const json* v = o.Find("fc_id")) {
        if (v->is_string()) {
            const auto& s = v->get_ref<const std::string&>();
            uint64_t id = 0;
            if (s.size() > 6 || !ParseHex(s, id))
                throw Fault{o.Where("fc_id"), "an FC ID must be 1 to 6 hexadecimal digits"};
            node.fcId = static_cast<uint32_t>(id);
        } else {
            node.fcId = static_cast<uint32_t>(Object::ReadNumber(*v, o.Where("fc_id"), 0xFFFFFF));
        }
    }
    node.scsiId = static_cast<uint8_t>(o.Number("scsi_id", 0, 255));
    node.mapped = o.Bool("mapped", false);
    node.claimed = o.Bool("claimed", false);
    const json* flags = o.Find("flags");
    // These lookups also make both names known to Finish. If `target` is found, `present` is not
    // looked up here, but then either the fault below is thrown or the Bool call further down asks
    // for it.
    bool hasBits = o.Find("target") || o.Find("present");
    if (flags && hasBits)
        throw Fault{o.Where("flags"), "give either flags or target/present, not both"};
    if (flags) {
        node.flags =
            static_cast<uint32_t>(Object::ReadNumber(*flags, o.Where("flags"), 0xFFFFFFFF));
    } else {
        // With none of the three fields given, both bits are set: a node is a present target by
        // default.
        node.flags = (o.Bool("target", true) ? driver::kNodeTarget : 0) |
                     (o.Bool("present", true) ? driver::kNodePresent : 0);
    }
    node.reportLuns = o.Bool("report_luns", true);
    // Set only when the field is there, so an explicit 0 is stored while an absent field leaves
    // the member as Node initialises it.
    if (o.Find("report_luns_length"))
        node.reportLunsLength =
            static_cast<uint32_t>(o.Number("report_luns_length", 0, 0xFFFFFFFF));
    const json& luns = Array(o.Find("luns"), o.Where("luns"));
    std::set<uint64_t> seen;
    for (size_t i = 0; i < luns.size(); ++i) {
        std::string at = o.Where("luns") + "/" + std::to_string(i);
        node.luns.push_back(ReadLun(luns[i], at));
        // Compares the parsed values, so two spellings that differ only in the case of their
        // digits are still duplicates.
        if (!seen.insert(node.luns.back().lun).second)
            throw Fault{at + "/lun", "this LUN is listed twice"};
    }
    o.Finish();
    return node;
}

// All fields are optional, and absent numbers and names read as 0. `bytes` defaults to its own
// maximum of 28, so a fabric can only lower it.
Identity ReadIdentity(const json& value, const std::string& where) {
    Object o(value, where);
    Identity id;
    id.revision = static_cast<uint32_t>(o.Number("revision", 0, 0xFFFFFFFF));
    id.hardwareId = static_cast<uint32_t>(o.Number("hardware_id", 0, 0xFFFFFFFF));
    id.portWwn = o.Hex16("port_wwn", false, "a WWN");
    id.nodeWwn = o.Hex16("node_wwn", false, "a WWN");
    id.adapterType = static_cast<uint32_t>(o.Number("adapter_type", 0, 0xFFFFFFFF));
    id.bytes = static_cast<uint32_t>(o.Number("bytes", 28, 28));
    o.Finish();
    return id;
}

// Words of memory a whole fabric may describe, in all of its ranges.
constexpr uint64_t kMaxFabricMemoryWords = kMaxFabricMemoryBytes / 4;

// `total` counts the fabric's memory words so far, across its devices.
MemoryRange ReadMemoryRange(const json& value, const std::string& where, uint64_t& total) {
    Object o(value, where);
    const auto tooMuch = [&](const std::string& at) {
        return Fault{at, "the fabric's memory ranges hold more than " +
                             std::to_string(kMaxFabricMemoryBytes >> 20) + " MiB in all"};
    };
    MemoryRange range;
    // The limit is the offset of the last aligned word in a 32-bit address space.
    range.offset = static_cast<uint32_t>(o.Number("offset", 0, 0xFFFFFFFC));
    if (range.offset % 4) throw Fault{o.Where("offset"), "must be a multiple of 4"};
    const json* words = o.Find("words");
    const json* fill = o.Find("fill");
    if (words && fill) throw Fault{o.Where("fill"), "give either words or fill/count"};
    if (words) {
        const json& list = Array(words, o.Where("words"));
        // `total` never exceeds the maximum, since each range is checked before it is added, so
        // the subtraction cannot wrap. Checking the size first also refuses a long list before its
        // words are copied.
        if (list.size() > kMaxFabricMemoryWords - total) throw tooMuch(o.Where("words"));
        for (size_t i = 0; i < list.size(); ++i)
            range.words.push_back(static_cast<uint32_t>(Object::ReadNumber(
                list[i], o.Where("words") + "/" + std::to_string(i), 0xFFFFFFFF)));
    } else {
        // `count` is asked for only in this branch, so giving it next to `words` ends as an
        // unknown field in Finish. With neither form given, the count is 0 and the range is empty.
        uint32_t word = static_cast<uint32_t>(o.Number("fill", 0, 0xFFFFFFFF));
        uint64_t count = o.Number("count", 0, 1u << 24);
        if (count > kMaxFabricMemoryWords - total) throw tooMuch(o.Where("count"));
        range.words.assign(count, word);
    }
    // Computed in 64 bits, as the end may be exactly 2^32: offset 0xFFFFFFFC with one word ends
    // there and passes, with two words it is refused.
    if (range.offset + uint64_t(range.words.size()) * 4 > 0x100000000ull)
        throw Fault{o.Where("offset"), "the range runs past the end of adapter memory"};
    o.Finish();
    total += range.words.size();
    return range;
}

Firmware ReadFirmware(const json& value, const std::string& where) {
    Object o(value, where);
    Firmware fw;
    fw.error = static_cast<uint32_t>(o.Number("error", 0, 0xFFFFFFFF));
    fw.text = o.Text("text", 80);
    if (fw.error && !fw.text.empty())
        throw Fault{o.Where("text"), "a failing download has no text"};
    o.Finish();
    return fw;
}

uint32_t ReadRequestCode(const std::string& key, const std::string& where) {
    // RequestCode returning 0 is taken as "not a name", and the key is then tried as a hexadecimal
    // code.
    if (uint32_t code = driver::RequestCode(key)) return code;
    uint64_t value = 0;
    if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X') &&
        ParseHex(std::string_view(key).substr(2), value) && value <= 0xFFFFFFFF)
        return static_cast<uint32_t>(value);
    throw Fault{where, "not a request name or \"0x...\" code"};
}

DeviceSpec ReadDevice(const json& value, const std::string& where, uint64_t& memoryWords) {
    Object o(value, where);
    DeviceSpec d;
    // The lookup is made first because Number would quietly use its fallback for an absent field;
    // the 0 passed below is therefore never used.
    if (!o.Find("number")) throw Fault{o.Where("number"), "missing"};
    d.number = static_cast<int>(o.Number("number", 0, 1023));
    if (const json* s = o.Find("state")) {
        std::string state = Object::ReadText(*s, o.Where("state"), 16);
        if (state == "present")
            d.state = DeviceState::Present;
        else if (state == "busy")
            d.state = DeviceState::Busy;
        else if (state == "missing")
            d.state = DeviceState::Missing;
        else
            throw Fault{o.Where("state"), "expected \"present\", \"busy\" or \"missing\""};
    }
    d.bus = static_cast<uint32_t>(o.Number("bus", 0, 0xFFFFFFFF));
    d.slot = static_cast<uint32_t>(o.Number("slot", 0, 0xFFFFFFFF));
    if (const json* v = o.Find("identity")) d.identity = ReadIdentity(*v, o.Where("identity"));
    // Three cases: an absent field keeps the default of DeviceSpec, null clears the version, and a
    // string replaces it.
    if (const json* v = o.Find("driver_version")) {
        if (v->is_null())
            d.driverVersion.reset();
        else
            d.driverVersion = Object::ReadText(*v, o.Where("driver_version"), 80);
    }
    const json& nodes = Array(o.Find("nodes"), o.Where("nodes"));
    for (size_t i = 0; i < nodes.size(); ++i)
        d.nodes.push_back(ReadNode(nodes[i], o.Where("nodes") + "/" + std::to_string(i)));
    d.nodeListBytes = static_cast<uint32_t>(o.Number("node_list_bytes", 0, 0xFFFFFFFF));
    d.nodeListPad = static_cast<uint32_t>(o.Number("node_list_pad", 0, 39));
    const json& memory = Array(o.Find("memory"), o.Where("memory"));
    for (size_t i = 0; i < memory.size(); ++i)
        d.memory.push_back(
            ReadMemoryRange(memory[i], o.Where("memory") + "/" + std::to_string(i), memoryWords));
    // Sorting lets the loop below find any overlap by comparing neighbours only. The file may list
    // ranges in any order, and the device keeps them by ascending offset.
    std::sort(d.memory.begin(), d.memory.end(),
              [](const MemoryRange& a, const MemoryRange& b) { return a.offset < b.offset; });
    // Ranges may touch: four words at offset 0 end at 16, so a next range at 16 passes and one at
    // 12 is refused. The sum is in 64 bits because a range may end at 2^32.
    for (size_t i = 1; i < d.memory.size(); ++i)
        if (d.memory[i - 1].offset + uint64_t(d.memory[i - 1].words.size()) * 4 >
            d.memory[i].offset)
            throw Fault{o.Where("memory"), "memory ranges overlap"};
    if (const json* v = o.Find("firmware")) d.firmware = ReadFirmware(*v, o.Where("firmware"));
    if (const json* v = o.Find("errors")) {
        if (!v->is_object()) throw Fault{o.Where("errors"), "expected an object"};
        // The keys are data rather than fixed field names, so this object is walked directly
        // instead of through Object, and ReadRequestCode refuses the keys it cannot read.
        for (auto it = v->begin(); it != v->end(); ++it) {
            std::string at = o.Where("errors") + "/" + it.key();
            uint32_t code = ReadRequestCode(it.key(), at);
            uint32_t error = static_cast<uint32_t>(Object::ReadNumber(*it, at, 0xFFFFFFFF));
            if (error == 0) throw Fault{at, "a forced error must not be 0"};
            d.errors[code] = error;
        }
    }
    o.Finish();
    return d;
}

Fabric ReadFabric(const json& root) {
    Object o(root, "");
    Fabric fabric;
    const json& devices = Array(o.Find("devices"), "/devices");
    std::set<int> numbers;
    // Shared by all devices: each ReadDevice call adds to it, which makes the memory limit hold
    // for the fabric and not for one device.
    uint64_t memoryWords = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        std::string at = "/devices/" + std::to_string(i);
        fabric.devices.push_back(ReadDevice(devices[i], at, memoryWords));
        if (!numbers.insert(fabric.devices.back().number).second)
            throw Fault{at + "/number", "device number used twice"};
    }
    o.Finish();
    return fabric;
}

// "line L, column C" of a byte position, both counting from 1.
std::string Position(std::string_view text, size_t byte) {
    // The parser counts bytes from 1 and may point past the end when the text stops too early, so
    // the value is capped. The loop then walks the bytes before the faulty one: for an x after
    // "{", a newline and a space, byte 4 gives "2:2".
    if (byte > text.size()) byte = text.size();
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// nlohmann's parse message without its "[json.exception...] parse error at ...: " prefix.
std::string SyntaxMessage(const std::string& what) {
    // Cuts at the first ": " only, so later colons in the message are kept.
    size_t at = what.find(": ");
    return at == std::string::npos ? what : what.substr(at + 2);
}

}  // namespace

// `fabric` is assigned only after the whole document has been read, so a false return from a
// syntax error or a Fault leaves the caller's value as it was. Syntax errors carry line and
// column, faults in the contents a JSON pointer.
bool ParseFabric(std::string_view text, std::string_view origin, Fabric& fabric,
                 std::string& error) {
    json root;
    try {
        // parse_error derives from std::exception, so its handler must stay first or the position
        // would be lost.
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        error = std::string(origin) + ":" + Position(text, e.byte) + ": " + SyntaxMessage(e.what());
        return false;
    } catch (const std::exception& e) {
        error = std::string(origin) + ": " + e.what();
        return false;
    }
    try {
        fabric = ReadFabric(root);
        // Fault does not derive from std::exception and needs the handler of its own below.
        return true;
    } catch (const Fault& f) {
        error = std::string(origin) + ": " + (f.where.empty() ? "/" : f.where) + ": " + f.what;
    } catch (const std::exception& e) {
        error = std::string(origin) + ": " + e.what();
    }
    return false;
}

bool LoadFabric(const std::string& path, Fabric& fabric, std::string& error) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A directory can be opened for reading, so it is detected here and reported as EISDIR. The
    // errno value is kept in `reason` because the close below may change it.
    int reason = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    char buffer[65536];
    while (reason == 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again. A result of 0 is the end of the file and
        // leaves `reason` at 0, so an empty file goes on to the parser and fails there as a syntax
        // error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = errno;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    if (fd >= 0) ::close(fd);
    if (reason) {
        error = path + ": cannot be read: " + std::strerror(reason);
        return false;
    }
    return ParseFabric(text, path, fabric, error);
}

}  // namespace sim
