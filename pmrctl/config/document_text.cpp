#include "pmrctl/config/document_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace config {

namespace {

using nlohmann::json;

// Builds the value as the library's own reader does, and stops at a member
// name that its object has already given.
class DocumentSax : public nlohmann::json_sax<json> {
  public:
    DocumentSax(json& out, DocumentError& error) : m_Dom(out, false), m_Error(error) {}

    bool null() override { return Value() && m_Dom.null(); }
    bool boolean(bool value) override { return Value() && m_Dom.boolean(value); }
    bool number_integer(number_integer_t value) override {
        return Value() && m_Dom.number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return Value() && m_Dom.number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& text) override {
        return Value() && m_Dom.number_float(value, text);
    }
    bool string(string_t& value) override { return Value() && m_Dom.string(value); }
    bool binary(binary_t& value) override { return Value() && m_Dom.binary(value); }

    bool start_object(std::size_t size) override {
        m_Frames.push_back({true, {}, {}, 0});
        return m_Dom.start_object(size);
    }
    bool key(string_t& name) override {
        Frame& frame = m_Frames.back();
        if (!frame.names.insert(name).second) {
            m_Error = {Pointer(m_Frames.size() - 1) + "/" + PointerToken(name),
                       "this member name is given twice"};
            return false;
        }
        frame.name = name;
        return m_Dom.key(name);
    }
    bool end_object() override {
        m_Frames.pop_back();
        return Value() && m_Dom.end_object();
    }
    bool start_array(std::size_t size) override {
        m_Frames.push_back({false, {}, {}, 0});
        return m_Dom.start_array(size);
    }
    bool end_array() override {
        m_Frames.pop_back();
        return Value() && m_Dom.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        m_Error = {"", "not a JSON document"};
        return false;
    }

  private:
    struct Frame {
        bool object;
        std::unordered_set<std::string> names;
        std::string name;  // of the member being read
        size_t index;      // of the element being read
    };

    // A value has been read whole: an array moves on to its next element.
    bool Value() {
        if (!m_Frames.empty() && !m_Frames.back().object) ++m_Frames.back().index;
        return true;
    }

    // The pointer of the value being read in the first `depth` frames.
    std::string Pointer(size_t depth) const {
        std::string pointer;
        for (size_t i = 0; i < depth; ++i) {
            const Frame& frame = m_Frames[i];
            pointer +=
                "/" + (frame.object ? PointerToken(frame.name) : std::to_string(frame.index));
        }
        return pointer;
    }

    nlohmann::detail::json_sax_dom_parser<json> m_Dom;
    DocumentError& m_Error;
    std::vector<Frame> m_Frames;
};

}  // namespace

bool ReadDocumentText(const std::string& file, std::string& text, std::string& error) {
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    // A file or a stream alike: up to one byte past the bound, so that a larger
    // input is refused without being held.
    text.clear();
    char buffer[65536];
    int failure = 0;
    while (text.size() <= kMaxDocumentBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (failure != 0) {
        error = file + ": cannot be read: " + std::strerror(failure);
        return false;
    }
    if (text.size() > kMaxDocumentBytes) {
        error =
            file + ": larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB; not applied";
        return false;
    }
    return true;
}

bool ParseDocumentText(std::string_view text, json& out, DocumentError& error) {
    out = json();
    DocumentSax sax(out, error);
    if (json::sax_parse(text.begin(), text.end(), &sax)) return true;
    out = json();
    return false;
}

}  // namespace config
