#include "platform/rc/lexer.h"

#include <cctype>

namespace dlg::rc {
namespace {

constexpr int kMaxIncludeDepth = 16;

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads one source file; #include recurses into a new Scanner.
class Scanner {
  public:
    Scanner(std::string_view text, const std::string& file, const FileReader& readFile, int depth,
            Error& error)
        : text_(text), file_(file), readFile_(readFile), depth_(depth), error_(error) {}

    // Appends the tokens of the whole file.
    bool Run(std::vector<Token>& out) {
        while (true) {
            if (!SkipBlanks(true)) return false;
            if (pos_ >= text_.size()) return true;
            if (text_[pos_] == '#' && lineStart_) {
                if (!Directive(out)) return false;
                continue;
            }
            Token token;
            if (!Scan(token)) return false;
            out.push_back(std::move(token));
        }
    }

    int line() const { return line_; }

  private:
    bool Fail(int line, std::string what) {
        error_ = Error{file_, line, std::move(what)};
        return false;
    }

    // Skips blanks and comments; with `crossLines` false it stops at a line end.
    bool SkipBlanks(bool crossLines) {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                if (!crossLines) return true;
                ++line_;
                ++pos_;
                lineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.substr(pos_, 2) == "/*") {
                int start = line_;
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return Fail(start, "unterminated comment");
                for (size_t i = pos_; i < end; ++i) {
                    if (text_[i] == '\n') ++line_;
                }
                pos_ = end + 2;
            } else {
                return true;
            }
        }
        return true;
    }

    bool AtLineEnd() const { return pos_ >= text_.size() || text_[pos_] == '\n'; }

    std::string ReadName() {
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    bool Directive(std::vector<Token>& out) {
        int line = line_;
        ++pos_;  // '#'
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        std::string name = ReadName();
        if (name == "include") return Include(line, out);
        if (name == "define") return Define(line, out);
        if (name == "pragma") {
            while (!AtLineEnd()) ++pos_;
            return true;
        }
        return Fail(line, "unsupported directive '#" + name + "'");
    }

    bool Include(int line, std::vector<Token>& out) {
        if (!SkipBlanks(false)) return false;
        if (AtLineEnd() || (text_[pos_] != '"' && text_[pos_] != '<')) {
            return Fail(line, "#include needs a file name");
        }
        char close = text_[pos_] == '"' ? '"' : '>';
        size_t end = text_.find(close, pos_ + 1);
        size_t lineEnd = text_.find('\n', pos_);
        if (end == std::string_view::npos || end > lineEnd) {
            return Fail(line, "unterminated file name in #include");
        }
        std::string name(text_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        if (!SkipBlanks(false)) return false;
        if (!AtLineEnd()) return Fail(line, "unexpected text after #include");
        // <windows.h> and the like: the system's names are known without it.
        if (close == '>') return true;
        if (depth_ >= kMaxIncludeDepth) return Fail(line, "#include nested too deeply");
        std::string bytes;
        if (!readFile_(name, bytes)) return Fail(line, "cannot read '" + name + "'");
        Scanner inner(bytes, name, readFile_, depth_ + 1, error_);
        return inner.Run(out);
    }

    bool Define(int line, std::vector<Token>& out) {
        if (!SkipBlanks(false)) return false;
        if (AtLineEnd() || !IsNameStart(text_[pos_])) return Fail(line, "#define needs a name");
        Token define;
        define.type = TokenType::kDefine;
        define.text = ReadName();
        define.file = file_;
        define.line = line;
        if (pos_ < text_.size() && text_[pos_] == '(') {
            return Fail(line, "#define with parameters is not supported");
        }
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

    bool Scan(Token& token) {
        lineStart_ = false;
        token.file = file_;
        token.line = line_;
        char c = text_[pos_];
        if (IsNameStart(c)) {
            token.type = TokenType::kName;
            token.text = ReadName();
            if (token.text == "L" && pos_ < text_.size() && text_[pos_] == '"')
                return String(token);
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) return Number(token);
        if (c == '"') return String(token);
        ++pos_;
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
            return Fail(line_, std::string("unexpected character '") + c + "'");
        }
        return Fail(line_, "unexpected character");
    }

    // Decimal or 0x hexadecimal, with an optional L or U suffix, at most 32 bits.
    bool Number(Token& token) {
        token.type = TokenType::kNumber;
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        token.text = std::string(text_.substr(start, pos_ - start));
        std::string_view digits = token.text;
        while (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l' ||
                                   digits.back() == 'U' || digits.back() == 'u')) {
            digits.remove_suffix(1);
        }
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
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
            if (value > 0xFFFFFFFFu) {
                good = false;
                break;
            }
        }
        if (!good) return Fail(line_, "bad number '" + token.text + "'");
        token.number = static_cast<int64_t>(value);
        return true;
    }

    // "text": "" is a quote; \n \t \r \a \\ \" are escapes.
    bool String(Token& token) {
        token.type = TokenType::kString;
        int start = line_;
        ++pos_;  // opening quote
        std::string text;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                return Fail(start, "unterminated string");
            }
            char c = text_[pos_++];
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    text += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == '\\') {
                if (pos_ >= text_.size() || text_[pos_] == '\n') {
                    return Fail(start, "unterminated string");
                }
                char e = text_[pos_++];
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
                        return Fail(line_, std::string("bad escape '\\") + e + "' in string");
                }
                continue;
            }
            text += c;
        }
        token.text = std::move(text);
        return true;
    }

    std::string_view text_;
    std::string file_;
    const FileReader& readFile_;
    int depth_;
    Error& error_;
    size_t pos_ = 0;
    int line_ = 1;
    bool lineStart_ = true;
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
    if (!scanner.Run(tokens)) return false;
    Token end;
    end.file = tokens.empty() ? fileName : tokens.back().file;
    end.line = tokens.empty() ? scanner.line() : tokens.back().line;
    tokens.push_back(std::move(end));
    return true;
}

}  // namespace dlg::rc
