// .reg import: the whole text is parsed first, then applied in one transaction.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/registry/reg_encoding.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/reg_text.h"

namespace reg {
namespace {

using detail::PathBelowRoot;

// One step of the import, in file order. Value operations carry no path: they act on the key
// opened by the latest kOpenKey before them.
struct Operation {
    enum Kind { kOpenKey, kDeleteTree, kSetValue, kDeleteValue } kind = kSetValue;
    // Counted from zero; Failed adds one for the message.
    size_t line = 0;
    std::string path;  // below HKEY_LOCAL_MACHINE, for key operations
    std::string name;
    uint32_t type = kNone;
    std::vector<std::byte> data;
};

// Also drops a trailing "\r", which is how files with "\r\n" line ends are read after splitting at
// "\n".
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && detail::EqualNoCase(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, the whole of `s`.
bool ParseHex32(std::string_view s, uint32_t& value) {
    // Eight digits fill the 32 bits; a ninth would shift the first one out.
    if (s.empty() || s.size() > 8) return false;
    value = 0;
    for (char c : s) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Turns the text into operations without touching the hive. The lines are views, so the text given
// to the constructor must outlive the parser, while the operations own copies of what they need.
// The first error stops the parse.
class Parser {
  public:
    explicit Parser(std::string_view text) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        while (true) {
            size_t end = text.find('\n');
            m_Lines.push_back(text.substr(0, end));
            // The piece after the last "\n" is stored even when empty, so there is at least one
            // line and Parse can read m_Lines[0] for an empty text.
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }

    RegFileResult Parse(std::vector<Operation>& ops) {
        std::string_view header = Trim(m_Lines[0]);
        if (header != detail::kHeaderVersion5 && header != detail::kHeaderRegedit4)
            return Fail(0, "not a .reg file: the first line must be \"" +
                               std::string(detail::kHeaderVersion5) + "\" or \"" +
                               std::string(detail::kHeaderRegedit4) + "\"");
        // Tells whether a value line has a key to belong to. Every section line sets it anew.
        enum { kNoKey, kInKey, kInDeletedKey } state = kNoKey;
        // ParseHexBytes moves m_Index too, past the continuation lines it reads, so the loop
        // resumes after the whole value.
        for (m_Index = 1; m_Index < m_Lines.size(); ++m_Index) {
            std::string_view line = Trim(m_Lines[m_Index]);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                if (line.back() != ']' || line.size() < 2)
                    return Fail(m_Index, "key line without a closing ']'");
                std::string_view inner = line.substr(1, line.size() - 2);
                bool deletion = !inner.empty() && inner.front() == '-';
                if (deletion) inner.remove_prefix(1);
                Operation op;
                op.kind = deletion ? Operation::kDeleteTree : Operation::kOpenKey;
                op.line = m_Index;
                if (!ParseKeyPath(inner, op.path)) return m_Result;
                // An empty path stands for the root, so [-HKEY_LOCAL_MACHINE] would ask to delete
                // everything.
                if (deletion && op.path.empty())
                    return Fail(m_Index, "HKEY_LOCAL_MACHINE itself cannot be deleted");
                ops.push_back(std::move(op));
                state = deletion ? kInDeletedKey : kInKey;
            } else if (line.front() == '"' || line.front() == '@') {
                // Kept because ParseValue may move m_Index: errors about the value as a whole,
                // here or in Apply, should name the line it starts on.
                size_t first = m_Index;
                Operation op;
                op.line = first;
                if (!ParseValue(line, op)) return m_Result;
                if (state == kNoKey) return Fail(first, "value outside a key");
                // Apply still holds the key of an earlier section after a deletion, so a value let
                // through here would land in that key.
                if (state == kInDeletedKey) return Fail(first, "value under a deleted key");
                ops.push_back(std::move(op));
            } else {
                return Fail(m_Index, "not a key, a value or a comment");
            }
        }
        return {};
    }

  private:
    // Stores the error and returns it, so Parse can return it directly. The bool helpers write
    // `Fail(...), false`, and Parse then returns m_Result.
    RegFileResult& Fail(size_t index, const std::string& what) {
        m_Result = {kInvalidParameter, "line " + std::to_string(index + 1) + ": " + what};
        return m_Result;
    }

    bool ParseKeyPath(std::string_view full, std::string& path) {
        std::string_view rest;
        if (!PathBelowRoot(full, rest, false)) {
            Fail(m_Index, "only keys below HKEY_LOCAL_MACHINE can be imported");
            return false;
        }
        // Catches a root name followed by something that leaves no key below it, such as a lone
        // trailing backslash. The root name by itself is accepted and gives an empty path.
        if (full.size() > detail::kRootName.size() && rest.empty()) {
            Fail(m_Index, "empty key name");
            return false;
        }
        // Checks the names one by one, moving `check` along while `rest` keeps the full path for
        // the result. A doubled or trailing backslash shows up as an empty part: "A\\\\B" and
        // "A\\" both fail.
        std::string_view check = rest;
        while (!rest.empty()) {
            size_t slash = check.find('\\');
            std::string_view part = check.substr(0, slash);
            if (part.empty()) return Fail(m_Index, "empty key name"), false;
            if (part.size() > 255)
                return Fail(m_Index, "key name longer than 255 characters"), false;
            if (slash == std::string_view::npos) break;
            check.remove_prefix(slash + 1);
        }
        path.assign(rest);
        return true;
    }

    // A quoted text at s[pos] with \" and \\ escapes; pos ends past the quote.
    bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
        // On entry pos is at the opening quote, which the first step skips. The text has to close
        // on the same line, since `s` is a single line.
        for (++pos; pos < s.size(); ++pos) {
            char c = s[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c == '\\') {
                if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"')) {
                    Fail(m_Index, "unknown escape in a quoted text (only \\\" and \\\\)");
                    return false;
                }
                // Taking the escaped character here keeps an escaped quote from being seen as the
                // closing one.
                c = s[++pos];
            }
            out.push_back(c);
        }
        Fail(m_Index, "missing closing quote");
        return false;
    }

    // Reads the name, "=" and data of one value. For @ the name stays empty. The kind stays
    // kSetValue unless the data is a lone "-", which asks for deletion.
    bool ParseValue(std::string_view line, Operation& op) {
        size_t pos = 1;  // past '@'
        if (line.front() == '"') {
            pos = 0;
            if (!ParseQuoted(line, pos, op.name)) return false;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=')
            return Fail(m_Index, "expected '=' after the value name"), false;
        rest = Trim(rest.substr(1));
        if (rest == "-") {
            op.kind = Operation::kDeleteValue;
            return true;
        }
        if (!rest.empty() && rest.front() == '"') {
            std::string text;
            size_t end = 0;
            if (!ParseQuoted(rest, end, text)) return false;
            if (!Trim(rest.substr(end)).empty())
                return Fail(m_Index, "unexpected text after the closing quote"), false;
            op.type = kSz;
            for (char c : text) op.data.push_back(static_cast<std::byte>(c));
            // The file leaves out the terminating zero but the stored data has it, so "" becomes
            // one zero byte. The exporter's IsPlainString looks for this same form.
            op.data.push_back(std::byte{0});
            return true;
        }
        if (StartsWithNoCase(rest, "dword:")) {
            uint32_t value = 0;
            if (!ParseHex32(rest.substr(6), value))
                return Fail(m_Index, "dword: needs 1 to 8 hex digits"), false;
            op.type = kDword;
            // Stored little-endian whatever the host's byte order: dword:2a gives 2a 00 00 00.
            for (int i = 0; i < 4; ++i) op.data.push_back(std::byte((value >> (8 * i)) & 0xff));
            return true;
        }
        if (StartsWithNoCase(rest, "hex:")) {
            op.type = kBinary;
            return ParseHexBytes(rest.substr(4), op.data);
        }
        if (StartsWithNoCase(rest, "hex(")) {
            // The digits lie between index 4 and the bracket. For "hex(7):" close is 5, the type
            // is the one character at 4, and the data starts at 7. Empty brackets fail in
            // ParseHex32.
            size_t close = rest.find(')');
            if (close == std::string_view::npos || close + 1 >= rest.size() ||
                rest[close + 1] != ':' || !ParseHex32(rest.substr(4, close - 4), op.type))
                return Fail(m_Index, "hex(N): needs a type number of 1 to 8 hex digits"), false;
            return ParseHexBytes(rest.substr(close + 2), op.data);
        }
        return Fail(m_Index, "unknown kind of value (expected \"text\", dword:, hex: or hex(N):)"),
               false;
    }

    // Comma-separated bytes; a line ending in '\' continues on the next one.
    bool ParseHexBytes(std::string_view piece, std::vector<std::byte>& data) {
        // Each turn of the outer loop takes one line, and the inner loop takes its tokens.
        while (true) {
            piece = Trim(piece);
            bool more = !piece.empty() && piece.back() == '\\';
            if (more) piece.remove_suffix(1);
            bool first = true;
            while (!piece.empty() || first) {
                size_t comma = piece.find(',');
                std::string_view token = Trim(piece.substr(0, comma));
                bool last = comma == std::string_view::npos;
                piece = last ? std::string_view() : piece.substr(comma + 1);
                // An empty token at the end of a piece is allowed where the piece holds nothing,
                // as in "hex:" with no data, or where a backslash follows, as in "00, \\". An
                // empty token between two commas falls through and fails as a bad byte.
                if (token.empty() && last && (more || first)) break;
                int high = token.size() == 2 ? HexDigit(token[0]) : -1;
                int low = token.size() == 2 ? HexDigit(token[1]) : -1;
                if (high < 0 || low < 0)
                    return Fail(m_Index, "bad hex byte \"" + std::string(token) + "\""), false;
                data.push_back(static_cast<std::byte>(high << 4 | low));
                first = false;
                if (last) break;
            }
            if (!more) return true;
            // The line with the backslash is the one to report, not the blank or absent line after
            // it.
            size_t from = m_Index;
            if (++m_Index >= m_Lines.size() || Trim(m_Lines[m_Index]).empty())
                return Fail(from, "a '\\' ends the line but no hex bytes follow"), false;
            piece = m_Lines[m_Index];
        }
    }

    std::vector<std::string_view> m_Lines;
    size_t m_Index = 0;
    RegFileResult m_Result;
};

// `line` is an index into the text's lines; npos for the hive as a whole.
RegFileResult Failed(size_t line, Status status, const std::string& what) {
    std::string hive = LastHiveError();
    std::string message = what + ": " + (hive.empty() ? StatusText(status) : hive);
    if (line != std::string::npos) message = "line " + std::to_string(line + 1) + ": " + message;
    return {status, message};
}

// Runs the parsed operations in order. An early return from the loop leaves the transaction
// uncommitted, and its destructor then rolls it back if this import opened it.
RegFileResult Apply(const std::vector<Operation>& ops) {
    // A file with just a header changes nothing, so it does not create a missing hive either.
    if (ops.empty()) return {};
    auto& hive = detail::Hive::Current();
    if (Status status = hive.ForWrite(true))
        return Failed(std::string::npos, status, "cannot import");
    detail::WriteTransaction transaction(hive);
    if (Status status = transaction.Begin())
        return Failed(std::string::npos, status, "cannot import");
    const Key& root = Key::LocalMachine();
    // Outlives the loop's turns: kOpenKey fills it, and the value operations that follow use it.
    Key key;
    for (const Operation& op : ops) {
        Status status = kSuccess;
        std::string what;
        switch (op.kind) {
            case Operation::kOpenKey:
                status = CreateKey(root, op.path, Access::kAll, key);
                what = "cannot create key";
                break;
            case Operation::kDeleteTree:
                status = DeleteKeyTree(root, op.path);
                // The key is already gone, which is what the file asks for, so a file with
                // deletions can be applied more than once. Deleting a value works the same way
                // below.
                if (status == kFileNotFound) status = kSuccess;
                what = "cannot delete key";
                break;
            case Operation::kSetValue:
                status = SetValue(key, op.name, op.type, op.data);
                what = "cannot set value \"" + op.name + "\"";
                break;
            case Operation::kDeleteValue:
                status = DeleteValue(key, op.name);
                if (status == kFileNotFound) status = kSuccess;
                what = "cannot delete value \"" + op.name + "\"";
                break;
        }
        if (status) return Failed(op.line, status, what);
    }
    if (Status status = transaction.Commit())
        return Failed(std::string::npos, status, "cannot commit the import");
    if (Status status = FlushKey(root)) return Failed(std::string::npos, status, "cannot flush");
    return {};
}

}  // namespace

// Decodes and parses everything before Apply opens the hive for writing, so a syntax error on the
// last line is found before any change is made. `text` has to stay alive until Parse is done, as
// the parser holds views into it.
RegFileResult ImportRegText(std::string_view bytes) {
    std::string text, error;
    if (!DecodeRegFile(bytes, text, error)) return {kInvalidParameter, error};
    std::vector<Operation> ops;
    Parser parser(text);
    RegFileResult parsed = parser.Parse(ops);
    if (!parsed.ok()) return parsed;
    return Apply(ops);
}

RegFileResult ImportRegFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int err = errno;
        return {err == EACCES ? kAccessDenied : kFileNotFound,
                path + ": cannot read: " + std::strerror(err)};
    }
    // A regular file or a stream (pipe, device) alike: read up to one byte
    // past the bound, so a larger input is refused without holding it.
    std::string content;
    char buffer[65536];
    int err = 0;
    // The size is tested between reads, so content can pass the bound by at most one buffer of
    // 65536 bytes, and the check after the loop then refuses it.
    while (content.size() <= kMaxRegFileBytes) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        // Zero is the end of the input and leaves err at 0; a negative count has set err on the
        // line before.
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (err != 0) return {kCantRead, path + ": cannot read: " + std::strerror(err)};
    if (content.size() > kMaxRegFileBytes)
        return {kInvalidParameter, path + ": larger than " +
                                       std::to_string(kMaxRegFileBytes >> 20) +
                                       " MiB; not imported"};
    RegFileResult result = ImportRegText(content);
    if (!result.ok()) result.message = path + ": " + result.message;
    return result;
}

}  // namespace reg
