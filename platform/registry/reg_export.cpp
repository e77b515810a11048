// .reg export, in the layout regedit writes: one section per key, values in
// their order, long hex data wrapped at 80 columns.
#include <vector>

#include "platform/bytes/byte_order.h"
#include "platform/registry/hive.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/reg_text.h"

namespace reg {
namespace {

using detail::Hive;
using detail::Query;

constexpr size_t kLineWidth = 80;
constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes from 0x80 up fail whether char is signed or not: as negative numbers they miss the lower
// bound, as positive ones the upper.
bool Printable(char c) {
    return c >= 0x20 && c < 0x7f;
}

// The `c >= 0` test keeps UTF-8 bytes, negative where char is signed, from counting as control
// characters. A line break in a name would split its line in the file, so the exporter refuses
// such names.
bool HasControl(std::string_view name) {
    for (char c : name)
        if ((c >= 0 && c < 0x20) || c == 0x7f) return true;
    return false;
}

// Escapes just the two characters that the import's ParseQuoted accepts after a backslash.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Printable text with exactly one terminating zero goes out as "text".
bool IsPlainString(std::span<const std::byte> data) {
    // An empty value has no terminating zero to drop, so it goes out as hex. A zero inside the
    // text fails Printable and does the same.
    if (data.empty() || data.back() != std::byte{0}) return false;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (!Printable(static_cast<char>(data[i]))) return false;
    return true;
}

// `line` comes in holding the name and type prefix, which count towards the width. A continuation
// line starts with two spaces and takes 25 bytes of "xx," to reach 77 columns; a 26th would need
// 81 with its comma and backslash, so it wraps, unless it is the last byte and ends at 79. The
// `line.size() > 2` test means that at least one byte goes on each continuation line.
void AppendHex(std::string& out, std::string line, std::span<const std::byte> data) {
    for (size_t i = 0; i < data.size(); ++i) {
        bool last = i + 1 == data.size();
        size_t need = last ? 2 : 4;  // "xx" or "xx," and room for the '\'
        if (line.size() + need > kLineWidth && line.size() > 2) {
            out += line;
            out += "\\\n";
            line = "  ";
        }
        auto byte = std::to_integer<unsigned>(data[i]);
        line += kHexDigits[byte >> 4];
        line += kHexDigits[byte & 0xf];
        if (!last) line += ',';
    }
    out += line;
    out += '\n';
}

void AppendValue(std::string& out, std::string_view name, uint32_t type,
                 std::span<const std::byte> data) {
    std::string line;
    // The unnamed value is written as @, which the import reads back as an empty name.
    if (name.empty())
        line = "@";
    else
        AppendQuoted(line, name);
    line += '=';
    // The text form leaves out the terminating zero, and the import puts it back.
    if (type == kSz && IsPlainString(data)) {
        AppendQuoted(line,
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
        out += line;
        out += '\n';
    } else if (type == kDword && data.size() == 4) {
        uint32_t value = byte_order::LoadLe32(data.data());
        line += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) line += kHexDigits[(value >> shift) & 0xf];
        out += line;
        out += '\n';
    } else {
        if (type == kBinary) {
            line += "hex:";
        } else {
            // The type in hex without leading zeros: 0x10 gives "10". The `number.empty()` test
            // makes type 0 yield "0" rather than nothing.
            std::string number;
            for (uint32_t t = type; t != 0 || number.empty(); t >>= 4)
                number.insert(number.begin(), kHexDigits[t & 0xf]);
            line += "hex(" + number + "):";
        }
        AppendHex(out, std::move(line), data);
    }
}

class Exporter {
  public:
    explicit Exporter(Hive& hive) : m_Hive(hive) {}

    // Writes the section of `id`, then calls itself for each subkey, so a parent comes before its
    // children. On failure `out` holds a partial text, which ExportRegText discards.
    RegFileResult Key(int64_t id, const std::string& path, std::string& out, size_t depth = 0) {
        if (depth > kMaxKeyDepth) return Loop(path);
        out += '[' + path + "]\n";
        if (m_Hive.Exists()) {
            Query values =
                m_Hive.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
            values.Bind(1, id);
            int rc;
            while ((rc = values.Step()) == SQLITE_ROW) {
                // The name and data are views into SQLite's current row and are gone after the
                // next Step, so they are used within this turn of the loop.
                std::string_view name = values.Text(0);
                if (HasControl(name))
                    return {kInvalidParameter, path + ": value \"" + std::string(name) +
                                                   "\": a name with control characters "
                                                   "cannot be written to a .reg file"};
                AppendValue(out, name, static_cast<uint32_t>(values.Int(1)), values.Blob(2));
            }
            // A loop that stops on anything but SQLITE_DONE has not seen all rows; without this
            // check a read error would pass for a shorter key.
            if (rc != SQLITE_DONE) return Failure(rc, path);
        }
        out += '\n';

        // The subkeys are copied out before descending. Each level prepares the same SQL text and
        // so shares one cached statement, which a recursive call would reset in the middle of this
        // level's rows. The inner block ends the Query before the recursion starts.
        std::vector<std::pair<int64_t, std::string>> children;
        if (m_Hive.Exists()) {
            Query keys =
                m_Hive.Prepare("SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
            keys.Bind(1, id);
            int rc;
            while ((rc = keys.Step()) == SQLITE_ROW)
                children.emplace_back(keys.Int(0), std::string(keys.Text(1)));
            if (rc != SQLITE_DONE) return Failure(rc, path);
        }
        for (const auto& [child, name] : children) {
            std::string childPath = path + '\\' + name;
            if (HasControl(name))
                return {kInvalidParameter,
                        childPath +
                            ": a key name with control characters cannot be written "
                            "to a .reg file"};
            RegFileResult result = Key(child, childPath, out, depth + 1);
            if (!result.ok()) return result;
        }
        return {};
    }

    // The stored names of the path from the root down to `id`.
    RegFileResult PathOf(int64_t id, std::string& path) {
        // Climbs from the key to the root by parent id, gathering names from the deepest up. The
        // export thus shows the stored spelling of each name, not the one the caller typed.
        std::vector<std::string> names;
        while (id != detail::kRootId) {
            if (names.size() > kMaxKeyDepth) return Loop("");
            Query query = m_Hive.Prepare("SELECT parent, name FROM keys WHERE id = ?1");
            int rc = query.Bind(1, id).Step();
            // SQLITE_DONE here means that no key has this id, but it is no error code, so it is
            // turned into SQLITE_NOTFOUND before being mapped to a status.
            if (rc != SQLITE_ROW) return Failure(rc == SQLITE_DONE ? SQLITE_NOTFOUND : rc, "");
            names.emplace_back(query.Text(1));
            id = query.Int(0);
        }
        path = detail::kRootName;
        for (auto name = names.rbegin(); name != names.rend(); ++name) path += '\\' + *name;
        return {};
    }

  private:
    // Keys nest no deeper than this; a hive whose keys do holds a loop.
    static constexpr size_t kMaxKeyDepth = 512;

    RegFileResult Loop(const std::string& path) {
        const std::string message = m_Hive.Path() + ": keys nested deeper than " +
                                    std::to_string(kMaxKeyDepth) + " levels (a damaged hive)";
        // A path this deep can be very long, so the message shows its first 200 bytes.
        return {kBadHive, path.empty() ? message : path.substr(0, 200) + "...: " + message};
    }

    RegFileResult Failure(int rc, const std::string& path) {
        // This call records the message that LastError returns on the next line, so it must come
        // first.
        Status status = m_Hive.Failure(rc, false);
        return {status, (path.empty() ? "" : path + ": ") + m_Hive.LastError()};
    }

    Hive& m_Hive;
};

}  // namespace

RegFileResult ExportRegText(std::string_view keyPath, std::string& text, RegFormat format) {
    std::string_view below;
    // An empty keyPath leaves `below` empty, which opens the root and exports the whole hive.
    if (!keyPath.empty() && !detail::PathBelowRoot(keyPath, below, true))
        return {kInvalidParameter,
                std::string(keyPath) + ": only keys below HKEY_LOCAL_MACHINE can be exported"};
    Key key;
    Status status = OpenKey(Key::LocalMachine(), below, Access::kRead, key);
    if (status) {
        std::string hive = LastHiveError();
        return {status, std::string(keyPath.empty() ? detail::kRootName : keyPath) + ": " +
                            (hive.empty() ? StatusText(status) : hive)};
    }

    Hive& hive = Hive::Current();
    // One read transaction, so that the text is one consistent picture.
    bool own = hive.Exists() && sqlite3_get_autocommit(hive.Db());
    if (own) {
        int rc = hive.Prepare("BEGIN").Step();
        if (rc != SQLITE_DONE) {
            Status failed = hive.Failure(rc, false);
            return {failed, hive.LastError()};
        }
    }
    Exporter exporter(hive);
    std::string path;
    // The format changes just this header line; the sections below are the same for both.
    std::string out(format == RegFormat::kRegedit4 ? detail::kHeaderRegedit4
                                                   : detail::kHeaderVersion5);
    out += "\n\n";
    RegFileResult result = exporter.PathOf(key.Id(), path);
    if (result.ok()) result = exporter.Key(key.Id(), path, out);
    // Runs after a failed export too, as the connection is shared by the process and would
    // otherwise stay in the read transaction.
    if (own) hive.Prepare("COMMIT").Step();
    if (result.ok()) text = std::move(out);
    return result;
}

}  // namespace reg
