/*
 * Turns the text of a resource script into one flat token vector for the parser. Tokenize runs a
 * Scanner over the top file, and its Run alternates between skipping blanks and either handling a
 * '#' directive or scanning one token. An #include with a quoted name runs a nested Scanner that
 * appends to the same vector, so tokens stand in reading order and carry the file and line they
 * came from. The first fault fills the shared Error, and a false return carries it up through the
 * nested scanners.
 */
#include "platform/rc/lexer.h"

#include <cctype>

namespace dlg::rc {
namespace {

// The top file has depth 0 and Include refuses to go on from depth 16, so a file that includes
// itself ends in an error instead of endless recursion.
constexpr int kMaxIncludeDepth = 16;

// The <cctype> functions are undefined for negative values other than EOF, and bytes above 0x7F
// are negative where char is signed, hence the cast.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads one source file; #include recurses into a new Scanner.
class Scanner {
  public:
    // The text, the reader and the error are borrowed and must outlive the scanner; the file name
    // is copied.
    Scanner(std::string_view text, const std::string& file, const FileReader& readFile, int depth,
            Error& error)
        : m_Text(text), m_File(file), m_ReadFile(readFile), m_Depth(depth), m_Error(error) {}

    // Appends the tokens of the whole file.
    bool Run(std::vector<Token>& out) {
        while (true) {
            if (!SkipBlanks(true)) return false;
            if (m_Pos >= m_Text.size()) return true;
            // Blanks leave m_LineStart true, so an indented '#' still starts a directive. A '#'
            // behind a token on the same line goes to Scan and fails as an unexpected character.
            if (m_Text[m_Pos] == '#' && m_LineStart) {
                if (!Directive(out)) return false;
                continue;
            }
            Token token;
            if (!Scan(token)) return false;
            out.push_back(std::move(token));
        }
    }

    int line() const { return m_Line; }

  private:
    bool Fail(int line, std::string what) {
        m_Error = Error{m_File, line, std::move(what)};
        return false;
    }

    // Skips blanks and comments; with `crossLines` false it stops at a line end.
    bool SkipBlanks(bool crossLines) {
        while (m_Pos < m_Text.size()) {
            char c = m_Text[m_Pos];
            if (c == '\n') {
                if (!crossLines) return true;
                ++m_Line;
                ++m_Pos;
                m_LineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_Pos;
            } else if (m_Text.substr(m_Pos, 2) == "//") {
                while (m_Pos < m_Text.size() && m_Text[m_Pos] != '\n') ++m_Pos;
            } else if (m_Text.substr(m_Pos, 2) == "/*") {
                int start = m_Line;
                size_t end = m_Text.find("*/", m_Pos + 2);
                if (end == std::string_view::npos) return Fail(start, "unterminated comment");
                for (size_t i = m_Pos; i < end; ++i) {
                    if (m_Text[i] == '\n') ++m_Line;
                }
                m_Pos = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    // A '\r' is no line end here; SkipBlanks consumes it as a blank first, which is how CRLF files
    // work.
    bool AtLineEnd() const { return m_Pos >= m_Text.size() || m_Text[m_Pos] == '\n'; }

    std::string ReadName() {
        size_t start = m_Pos;
        while (m_Pos < m_Text.size() && IsNameChar(m_Text[m_Pos])) ++m_Pos;
        return std::string(m_Text.substr(start, m_Pos - start));
    }

    // Entered with m_Pos on the '#'. An accepted directive stops at the line end without consuming
    // it, so that SkipBlanks in Run counts the line and sets m_LineStart again.
    bool Directive(std::vector<Token>& out) {
        int line = m_Line;
        ++m_Pos;  // '#'
        while (m_Pos < m_Text.size() && (m_Text[m_Pos] == ' ' || m_Text[m_Pos] == '\t')) ++m_Pos;
        std::string name = ReadName();
        if (name == "include") return Include(line, out);
        if (name == "define") return Define(line, out);
        if (name == "pragma") {
            while (!AtLineEnd()) ++m_Pos;
            return true;
        }
        return Fail(line, "unsupported directive '#" + name + "'");
    }

    bool Include(int line, std::vector<Token>& out) {
        if (!SkipBlanks(false)) return false;
        if (AtLineEnd() || (m_Text[m_Pos] != '"' && m_Text[m_Pos] != '<')) {
            return Fail(line, "#include needs a file name");
        }
        char close = m_Text[m_Pos] == '"' ? '"' : '>';
        size_t end = m_Text.find(close, m_Pos + 1);
        size_t lineEnd = m_Text.find('\n', m_Pos);
        // On a last line without a newline lineEnd is npos, which is larger than any position
        // found, so the test still holds.
        if (end == std::string_view::npos || end > lineEnd) {
            return Fail(line, "unterminated file name in #include");
        }
        std::string name(m_Text.substr(m_Pos + 1, end - m_Pos - 1));
        m_Pos = end + 1;
        if (!SkipBlanks(false)) return false;
        if (!AtLineEnd()) return Fail(line, "unexpected text after #include");
        // <windows.h> and the like: the system's names are known without it.
        if (close == '>') return true;
        if (m_Depth >= kMaxIncludeDepth) return Fail(line, "#include nested too deeply");
        std::string bytes;
        if (!m_ReadFile(name, bytes)) return Fail(line, "cannot read '" + name + "'");
        // The inner scanner only views the bytes, which live until its Run returns; tokens own
        // copies of their text. This scanner's m_Line is untouched, so numbering goes on correctly
        // after the include.
        Scanner inner(bytes, name, m_ReadFile, m_Depth + 1, m_Error);
        return inner.Run(out);
    }

    bool Define(int line, std::vector<Token>& out) {
        if (!SkipBlanks(false)) return false;
        if (AtLineEnd() || !IsNameStart(m_Text[m_Pos])) return Fail(line, "#define needs a name");
        Token define;
        define.type = TokenType::kDefine;
        define.text = ReadName();
        define.file = m_File;
        define.line = line;
        // The '(' must touch the name to mean parameters: "#define A(x)" is refused, while
        // "#define A (1)" gets the body tokens ( 1 ).
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == '(') {
            return Fail(line, "#define with parameters is not supported");
        }
        // The value is collected here and computed by the parser. A block comment that spans lines
        // carries the body on to the line where the comment closes.
        while (true) {
            if (!SkipBlanks(false)) return false;
            if (AtLineEnd()) break;
            Token token;
            if (!Scan(token)) return false;
            define.body.push_back(std::move(token));
        }
        out.push_back(std::move(define));
        return true;
    }

    // Needs m_Pos on a character that is neither blank nor comment; Run and Define both skip
    // blanks and test for the end before calling.
    bool Scan(Token& token) {
        m_LineStart = false;
        token.file = m_File;
        token.line = m_Line;
        char c = m_Text[m_Pos];
        if (IsNameStart(c)) {
            token.type = TokenType::kName;
            token.text = ReadName();
            // String overwrites the type and text, so L"OK" and "OK" give equal strings. With a
            // blank after the L it stays a separate name.
            if (token.text == "L" && m_Pos < m_Text.size() && m_Text[m_Pos] == '"')
                return String(token);
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) return Number(token);
        if (c == '"') return String(token);
        ++m_Pos;
        token.text = std::string(1, c);
        switch (c) {
            case ',':
                token.type = TokenType::kComma;
                return true;
            case '|':
                token.type = TokenType::kPipe;
                return true;
            case '+':
                token.type = TokenType::kPlus;
                return true;
            case '-':
                token.type = TokenType::kMinus;
                return true;
            case '(':
                token.type = TokenType::kLParen;
                return true;
            case ')':
                token.type = TokenType::kRParen;
                return true;
            case '{':
                token.type = TokenType::kLBrace;
                return true;
            case '}':
                token.type = TokenType::kRBrace;
                return true;
            default:
                break;
        }
        if (std::isprint(static_cast<unsigned char>(c))) {
            return Fail(m_Line, std::string("unexpected character '") + c + "'");
        }
        return Fail(m_Line, "unexpected character");
    }

    // Decimal or 0x hexadecimal, with an optional L or U suffix, at most 32 bits.
    bool Number(Token& token) {
        token.type = TokenType::kNumber;
        // Takes the whole run of name characters, so 12abc fails as one bad number instead of
        // splitting into 12 and abc.
        size_t start = m_Pos;
        while (m_Pos < m_Text.size() && IsNameChar(m_Text[m_Pos])) ++m_Pos;
        token.text = std::string(m_Text.substr(start, m_Pos - start));
        std::string_view digits = token.text;
        while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' ||
                                   digits.back() == 'U' || digits.back() == 'u')) {
            digits.remove_suffix(1);
        }
        int base = 10;
        // A bare "0x" stays in base 10, where the 'x' makes it a bad number. A leading 0 alone
        // changes nothing: 010 is 10.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        // The limit counts every stripped character, prefix included: 0x10UL loses 4 and passes,
        // 0x10ULL loses 5 and fails.
        bool good = !digits.empty() && token.text.size() - digits.size() <= 4;
        uint64_t value = 0;
        for (char d : digits) {
            int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                    : base == 16 && std::isxdigit(static_cast<unsigned char>(d))
                        ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                        : -1;
            if (v < 0) {
                good = false;
                break;
            }
            value = value * base + v;
            // Checking after each digit keeps the value below 2^32 before the next multiplication,
            // so the 64-bit value cannot overflow however long the number is.
            if (value > 0xFFFFFFFFu) {
                good = false;
                break;
            }
        }
        if (!good) return Fail(m_Line, "bad number '" + token.text + "'");
        token.number = static_cast<int64_t>(value);
        return true;
    }

    // "text": "" is a quote; \n \t \r \a \\ \" are escapes.
    bool String(Token& token) {
        token.type = TokenType::kString;
        int start = m_Line;
        ++m_Pos;  // opening quote
        std::string text;
        while (true) {
            if (m_Pos >= m_Text.size() || m_Text[m_Pos] == '\n') {
                return Fail(start, "unterminated string");
            }
            char c = m_Text[m_Pos++];
            if (c == '"') {
                // Looking one character ahead decides between an end and a quote: "a""b" is the
                // single string a"b.
                if (m_Pos < m_Text.size() && m_Text[m_Pos] == '"') {
                    text += '"';
                    ++m_Pos;
                    continue;
                }
                break;
            }
            if (c == '\\') {
                if (m_Pos >= m_Text.size() || m_Text[m_Pos] == '\n') {
                    return Fail(start, "unterminated string");
                }
                char e = m_Text[m_Pos++];
                switch (e) {
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    case 'r':
                        text += '\r';
                        break;
                    case 'a':
                        text += '\a';
                        break;
                    case '\\':
                        text += '\\';
                        break;
                    case '"':
                        text += '"';
                        break;
                    default:
                        return Fail(m_Line, std::string("bad escape '\\") + e + "' in string");
                }
                continue;
            }
            text += c;
        }
        token.text = std::move(text);
        return true;
    }

    std::string_view m_Text;
    std::string m_File;
    const FileReader& m_ReadFile;
    int m_Depth;
    Error& m_Error;
    size_t m_Pos = 0;
    int m_Line = 1;
    // True until Scan takes a token on the current line; it starts true so that the first line can
    // be a directive.
    bool m_LineStart = true;
};

}  // namespace

std::string Describe(const Token& token) {
    switch (token.type) {
        case TokenType::kEnd:
            return "end of file";
        case TokenType::kString:
            return "'\"" + token.text + "\"'";
        case TokenType::kDefine:
            return "'#define " + token.text + "'";
        default:
            return "'" + token.text + "'";
    }
}

bool Tokenize(std::string_view text, const std::string& fileName, const FileReader& readFile,
              std::vector<Token>& tokens, Error& error) {
    Scanner scanner(text, fileName, readFile, 0, error);
    // On failure the vector may hold the tokens read before the fault but gets no kEnd, which the
    // parser relies on.
    if (!scanner.Run(tokens)) return false;
    Token end;
    // kEnd takes the place of the last token, so an error about a missing END points at the last
    // thing written, even in an included file.
    end.file = tokens.empty() ? fileName : tokens.back().file;
    end.line = tokens.empty() ? scanner.line() : tokens.back().line;
    tokens.push_back(std::move(end));
    return true;
}

}  // namespace dlg::rc
