/*
 * Builds dialogs, strings and icons from a resource script by recursive descent. ParseScript
 * tokenizes the whole text first; then Script hands each top-level statement to Define,
 * StringTable or Resource, which share small readers for texts, numbers, coordinates and styles.
 * Results and #define symbols gather in the caller's ParsedScript, where later statements look
 * names up, so a name must be defined before it is used. A reader that meets a fault fills the
 * Error through Fail and returns false, and its callers pass that up, so the first fault ends the
 * parse.
 */
#include "platform/rc/parser.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/bytes/byte_order.h"
#include "platform/rc/lexer.h"
#include "platform/rc/styles.h"

namespace dlg::rc {
namespace {

// Control sets these before it reads the operands, so a style operand can still clear them: NOT
// WS_VISIBLE gives a hidden control.
constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kCbsSimple = 0x1;

// How a control statement lists its operands.
enum class Form {
    kText,     // text, id, x, y, cx, cy [, style [, exstyle]]
    kNoText,   // id, x, y, cx, cy [, style [, exstyle]]
    kIcon,     // icon, id, x, y [, cx, cy [, style [, exstyle]]]
    kControl,  // text, id, class, style, x, y, cx, cy [, exstyle]
};

// The class and style are starting values; CONTROL leaves them empty because its own operands
// supply both.
struct Statement {
    const char* keyword;
    Form form;
    const char* className;
    uint32_t style;  // besides WS_CHILD | WS_VISIBLE
};

// The control statements with the class and default styles the resource compiler gives them.
constexpr Statement kStatements[] = {
    {"LTEXT", Form::kText, "STATIC", SS_LEFT | WS_GROUP},
    {"RTEXT", Form::kText, "STATIC", SS_RIGHT | WS_GROUP},
    {"CTEXT", Form::kText, "STATIC", SS_CENTER | WS_GROUP},
    {"PUSHBUTTON", Form::kText, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", Form::kText, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"GROUPBOX", Form::kText, "BUTTON", BS_GROUPBOX},
    {"CHECKBOX", Form::kText, "BUTTON", BS_CHECKBOX | WS_TABSTOP},
    {"AUTOCHECKBOX", Form::kText, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATE3", Form::kText, "BUTTON", 0x5 | WS_TABSTOP},
    {"AUTO3STATE", Form::kText, "BUTTON", 0x6 | WS_TABSTOP},
    {"RADIOBUTTON", Form::kText, "BUTTON", BS_RADIOBUTTON | WS_TABSTOP},
    {"AUTORADIOBUTTON", Form::kText, "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP},
    {"EDITTEXT", Form::kNoText, "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", Form::kNoText, "LISTBOX", LBS_NOTIFY | WS_BORDER},
    {"COMBOBOX", Form::kNoText, "COMBOBOX", kCbsSimple | WS_TABSTOP},
    {"ICON", Form::kIcon, "STATIC", SS_ICON},
    {"CONTROL", Form::kControl, "", 0},
};

// ClassName matches these without regard to case and stores the spelling given here, which
// DeriveKind then compares exactly.
constexpr const char* kClasses[] = {"BUTTON",  "STATIC",   "EDIT",
                                    "LISTBOX", "COMBOBOX", "SysListView32"};

// Memory flags of old scripts, accepted and ignored.
constexpr const char* kMemoryFlags[] = {"DISCARDABLE", "MOVEABLE",   "FIXED",  "PURE",     "IMPURE",
                                        "PRELOAD",     "LOADONCALL", "SHARED", "NONSHARED"};

// Being listed only changes the message from "unknown" to "unsupported"; either way the parse
// ends.
constexpr const char* kUnsupportedTypes[] = {
    "MENU",        "MENUEX", "ACCELERATORS", "BITMAP",       "CURSOR",
    "FONT",        "RCDATA", "VERSIONINFO",  "MESSAGETABLE", "DLGINCLUDE",
    "TEXTINCLUDE", "HTML",   "TOOLBAR",      "DESIGNINFO",   "AFX_DIALOG_LAYOUT"};

// Compares without regard to case, so "Begin" matches BEGIN.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

template <size_t N>
bool OneOf(std::string_view word, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* entry) { return SameWord(word, entry); });
}

std::string Hex(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The loop runs once even for 0, giving "0x0". Digits come out lowest first and go in front:
    // 0x1A yields A, then 1A.
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// The caller must have checked that the bytes exist; a size other than 2 reads four bytes.
uint32_t ReadLe(const std::string& bytes, size_t at, int size) {
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data() + at);
    return size == 2 ? byte_order::LoadLe16(p) : byte_order::LoadLe32(p);
}

// An .ico file: a directory of images that all lie inside the file.
bool IsIconFile(const std::string& bytes) {
    if (bytes.size() < 6 || ReadLe(bytes, 0, 2) != 0 || ReadLe(bytes, 2, 2) != 1) return false;
    size_t count = ReadLe(bytes, 4, 2);
    // The directory has 6 bytes plus 16 for each image, so two images need at least 38 bytes.
    // Checking this first keeps the reads in the loop inside the file.
    if (count == 0 || bytes.size() < 6 + 16 * count) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t entry = 6 + 16 * i;
        uint64_t size = ReadLe(bytes, entry + 8, 4);
        uint64_t offset = ReadLe(bytes, entry + 12, 4);
        // Both values are widened to 64 bits so that the sum cannot wrap: offset 0xFFFFFFFF with
        // size 2 would become 1 in 32 bits and pass. An image may not overlap the directory
        // either.
        if (size == 0 || offset < 6 + 16 * count || offset + size > bytes.size()) return false;
    }
    return true;
}

// Values are 32-bit; a term nests at most this deep.
constexpr int64_t kMaxValue = 0xFFFFFFFF;
// Each '-' and '(' adds a level of recursion, so this bounds the stack a script can use. The
// innermost number counts too: ((1)) is three deep.
constexpr int kMaxNesting = 256;

class Parser {
  public:
    // Everything is borrowed and must outlive the parser. The tokens must end with kEnd, since the
    // loops stop on it.
    Parser(const std::vector<Token>& tokens, const FileReader& readFile, ParsedScript& script,
           Error& error)
        : m_Tokens(tokens), m_ReadFile(readFile), m_Script(script), m_Error(error) {}

    bool Script() {
        while (Peek().type != TokenType::kEnd) {
            const Token& token = Peek();
            if (token.type == TokenType::kDefine) {
                if (!Define(Take())) return false;
            } else if (IsWord(token, "STRINGTABLE")) {
                Take();
                if (!StringTable(token)) return false;
            } else if (StartsResource(token)) {
                if (!Resource()) return false;
            } else {
                return Fail(token, token.type == TokenType::kName
                                       ? "unknown statement " + Describe(token)
                                       : "unexpected " + Describe(token));
            }
        }
        return true;
    }

  private:
    const Token& Peek(size_t ahead = 0) const {
        // Looking past the end yields the final kEnd again, so callers need no bounds check. The
        // vector must not be empty, or size() - 1 would wrap.
        return m_Tokens[std::min(m_Pos + ahead, m_Tokens.size() - 1)];
    }
    // The reference points into the token vector, which does not change during parsing, so callers
    // may keep it for messages after moving on. At kEnd the position stays put.
    const Token& Take() {
        const Token& token = Peek();
        if (m_Pos < m_Tokens.size() - 1) ++m_Pos;
        return token;
    }

    bool Fail(const Token& at, std::string what) {
        m_Error = Error{at.file, at.line, std::move(what)};
        return false;
    }

    static bool IsWord(const Token& token, const char* word) {
        // Just names match, so a quoted "END" never closes a block.
        return token.type == TokenType::kName && SameWord(token.text, word);
    }
    bool IsBegin(const Token& token) const {
        // BEGIN and '{' are interchangeable, and a block opened with one may be closed with the
        // counterpart of the other.
        return IsWord(token, "BEGIN") || token.type == TokenType::kLBrace;
    }
    bool IsEnd(const Token& token) const {
        return IsWord(token, "END") || token.type == TokenType::kRBrace;
    }

    // A resource statement starts with its number or a defined name, or with an
    // undefined name followed by a resource type (reported as undefined).
    bool StartsResource(const Token& token) const {
        if (token.type == TokenType::kNumber) return true;
        if (token.type != TokenType::kName) return false;
        if (m_Script.symbols.count(token.text) != 0) return true;
        const Token& next = Peek(1);
        return next.type == TokenType::kName &&
               (IsWord(next, "DIALOG") || IsWord(next, "DIALOGEX") || IsWord(next, "ICON"));
    }

    // Tokens that cannot continue a block: a sign that its END is missing.
    bool StartsStatementOutsideBlock(const Token& token) const {
        // A name counts only when it is defined. An undefined word may be a misspelled control
        // keyword, which Control then reports as an unknown statement.
        return token.type == TokenType::kEnd || token.type == TokenType::kDefine ||
               IsWord(token, "STRINGTABLE") || token.type == TokenType::kNumber ||
               (token.type == TokenType::kName && m_Script.symbols.count(token.text) != 0);
    }

    bool Expect(TokenType type, const char* what, const char* after) {
        const Token& token = Peek();
        if (token.type != type) {
            return Fail(token, std::string("expected ") + what + " after " + after + ", found " +
                                   Describe(token));
        }
        Take();
        return true;
    }
    bool Comma(const char* after) { return Expect(TokenType::kComma, "','", after); }
    // For optional operands: false means that no comma follows and is not an error, so no Error is
    // filled.
    bool TakeComma() {
        if (Peek().type != TokenType::kComma) return false;
        Take();
        return true;
    }

    bool Text(std::string& text, const char* what) {
        const Token& token = Peek();
        if (token.type != TokenType::kString) {
            return Fail(token, std::string("expected ") + what + " as a quoted string, found " +
                                   Describe(token));
        }
        text = Take().text;
        return true;
    }

    // value := term { ('|' | '+' | '-') term }
    bool Value(int64_t& value) {
        // The operators have equal rank and apply from left to right, unlike in C: 1 | 1 + 1 is (1
        // | 1) + 1 = 2, not 3.
        if (!Term(value)) return false;
        while (true) {
            TokenType op = Peek().type;
            if (op != TokenType::kPipe && op != TokenType::kPlus && op != TokenType::kMinus) {
                return true;
            }
            const Token& at = Take();
            int64_t right = 0;
            if (!Term(right)) return false;
            if (op == TokenType::kPipe) {
                // The casts give a negative side its two's complement bits, and the result is
                // never negative: -1 | 0 is 4294967295.
                value = static_cast<int64_t>(static_cast<uint32_t>(value) |
                                             static_cast<uint32_t>(right));
            } else {
                // Both sides are within 32 bits: the sum cannot overflow here.
                value = op == TokenType::kPlus ? value + right : value - right;
                // Checking after every step keeps the next sum small enough for 64 bits.
                // 0xFFFFFFFF + 1 fails here, reported at the operator.
                if (!InRange(value)) return Fail(at, "value out of the 32-bit range");
            }
        }
    }

    static bool InRange(int64_t value) { return value >= -kMaxValue && value <= kMaxValue; }

    // Counts the nesting of a term while it is read.
    struct Nesting {
        // The pre-increment yields the parser's own counter, so the reference is to m_Depth
        // itself. The destructor undoes the step on every return path, so terms side by side do
        // not add up.
        explicit Nesting(int& depth) : m_Depth(++depth) {}
        ~Nesting() { --m_Depth; }
        int& m_Depth;
    };

    // term := number | name | '-' term | '(' value ')'
    bool Term(int64_t& value) {
        const Token& token = Peek();
        Nesting nesting(m_Depth);
        if (m_Depth > kMaxNesting)
            return Fail(token, "expression nested deeper than " + std::to_string(kMaxNesting));
        switch (token.type) {
            case TokenType::kNumber:
                value = Take().number;
                if (!InRange(value)) return Fail(token, "value out of the 32-bit range");
                return true;
            case TokenType::kMinus:
                Take();
                if (!Term(value)) return false;
                // The range is symmetric around zero, so negating a value inside it cannot leave
                // it.
                value = -value;
                return true;
            case TokenType::kLParen:
                Take();
                if (!Value(value)) return false;
                return Expect(TokenType::kRParen, "')'", "the expression");
            case TokenType::kName: {
                // Style takes a leading NOT before it calls Term, so one that arrives here is in a
                // plain number or inside parentheses: NOT (A | B) is accepted, (NOT A) is not.
                if (IsWord(token, "NOT")) return Fail(token, "NOT is allowed only in a style");
                // The script's own names are looked up before the built-in style constants, so a
                // #define takes precedence over a constant of the same name.
                auto symbol = m_Script.symbols.find(token.text);
                if (symbol != m_Script.symbols.end()) {
                    symbol->second.used = true;
                    value = symbol->second.value;
                    Take();
                    return true;
                }
                if (auto constant = StyleConstant(token.text)) {
                    value = *constant;
                    Take();
                    return true;
                }
                return Fail(token, "undefined name " + Describe(token));
            }
            default:
                return Fail(token, "expected a number, found " + Describe(token));
        }
    }

    bool Int(int& out, int low, int high, const char* what) {
        const Token& at = Peek();
        int64_t value = 0;
        if (!Value(value)) return false;
        // The test is made in 64 bits before narrowing: 0xFFFFFFFF given as an id is 4294967295
        // and is refused, not turned into -1.
        if (value < low || value > high) {
            return Fail(at, std::string(what) + " " + std::to_string(value) + " out of range");
        }
        out = static_cast<int>(value);
        return true;
    }
    // -1 is let through as the id of controls that need none; Control exempts it from the
    // duplicate check.
    bool Id(int& out, const char* what) { return Int(out, -1, 0xFFFF, what); }
    bool Coordinate(int& out) { return Int(out, -32768, 32767, "coordinate"); }
    bool Rect(int& x, int& y, int& cx, int& cy) {
        // The && chain reads the operands in script order and stops at the first fault, so the
        // order of the terms is the grammar.
        return Coordinate(x) && Comma("x") && Coordinate(y) && Comma("y") && Coordinate(cx) &&
               Comma("width") && Coordinate(cy);
    }

    // style := ['NOT'] term { '|' ['NOT'] term }, laid over `style`: NOT clears bits.
    bool Style(uint32_t& style) {
        while (true) {
            bool clear = false;
            if (IsWord(Peek(), "NOT")) {
                Take();
                clear = true;
            }
            int64_t value = 0;
            if (!Term(value)) return false;
            // A negative value becomes its 32-bit pattern, so -1 stands for all bits.
            uint32_t bits = static_cast<uint32_t>(value);
            // Bits are applied in the order written, on top of what the caller passed in. A
            // PUSHBUTTON starts at 0x50010000, and NOT WS_TABSTOP leaves 0x50000000.
            style = clear ? style & ~bits : style | bits;
            if (Peek().type != TokenType::kPipe) return true;
            Take();
        }
    }

    bool Define(const Token& define) {
        if (define.body.empty()) return Fail(define, "#define " + define.text + " needs a value");
        // The value is parsed by a second Parser over a copy of the body, closed with a kEnd of
        // its own so that it cannot run on into the script. The result is a number, not replaced
        // text: after "#define A 1+2", -A is -3.
        std::vector<Token> body = define.body;
        Token end;
        end.file = define.file;
        end.line = define.line;
        body.push_back(end);
        ParsedScript scratch;
        // The inner parser needs the names known so far but works on a copy; just the used marks
        // are carried back below.
        scratch.symbols = m_Script.symbols;
        Error error;
        Parser inner(body, m_ReadFile, scratch, error);
        int64_t value = 0;
        if (!inner.Value(value)) return Fail(define, error.what);
        // Value stops at the first token that is not an operator, so leftovers such as the 2 in
        // "#define A 1 2" must be caught here.
        if (inner.Peek().type != TokenType::kEnd) {
            return Fail(define,
                        "unexpected " + Describe(inner.Peek()) + " in #define " + define.text);
        }
        // A name that appears in another name's value counts as used. The copy started from
        // m_Script.symbols, so the lookup by name finds an existing entry.
        for (auto& [name, symbol] : scratch.symbols) {
            if (symbol.used) m_Script.symbols[name].used = true;
        }
        auto known = m_Script.symbols.find(define.text);
        if (known != m_Script.symbols.end()) {
            // Repeating a definition with an equal value is accepted, as happens when a header is
            // included twice. The first entry keeps its place and its used mark.
            if (known->second.value == value) return true;
            return Fail(define, define.text + " redefined (first at " + known->second.file + ":" +
                                    std::to_string(known->second.line) + ")");
        }
        m_Script.symbols[define.text] = Symbol{value, define.file, define.line, false};
        return true;
    }

    void SkipMemoryFlags() {
        while (Peek().type == TokenType::kName && OneOf(Peek().text, kMemoryFlags)) Take();
    }

    // LANGUAGE, VERSION and CHARACTERISTICS carry numbers that do not matter here.
    bool SkipOption(const Token& token, bool& skipped) {
        // Two answers: the return value is false on a malformed option, while skipped tells
        // whether the token was such an option at all. On true with skipped false nothing was
        // consumed.
        skipped = true;
        int64_t ignored = 0;
        if (IsWord(token, "LANGUAGE")) {
            Take();
            // The numbers are dropped but still evaluated, so an undefined name here is an error
            // and a defined one becomes used.
            return Value(ignored) && Comma("the language") && Value(ignored);
        }
        if (IsWord(token, "VERSION") || IsWord(token, "CHARACTERISTICS")) {
            Take();
            return Value(ignored);
        }
        skipped = false;
        return true;
    }

    bool Resource() {
        const Token& first = Peek();
        int id = 0;
        // The id is a full value, so a number, a defined name or an expression may stand here. The
        // first token is kept to give later errors and the dialog their line.
        if (!Id(id, "resource id")) return false;
        const Token& type = Peek();
        if (IsWord(type, "DIALOG") || IsWord(type, "DIALOGEX")) {
            Take();
            return Dialog(id, first, IsWord(type, "DIALOGEX"));
        }
        if (IsWord(type, "ICON")) {
            Take();
            return Icon(id, first);
        }
        if (type.type == TokenType::kName && OneOf(type.text, kUnsupportedTypes)) {
            return Fail(type, "unsupported resource type " + Describe(type));
        }
        return Fail(type, "unknown resource type " + Describe(type));
    }

    bool Dialog(int id, const Token& first, bool extended) {
        if (m_Script.resources.dialogs.count(id) != 0) {
            return Fail(first, "dialog " + std::to_string(id) + " defined twice");
        }
        DialogTemplate dialog;
        dialog.id = id;
        dialog.line = first.line;
        // The style of a dialog without a STYLE statement; STYLE replaces it entirely.
        dialog.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        SkipMemoryFlags();
        if (!Rect(dialog.x, dialog.y, dialog.cx, dialog.cy)) return false;
        // Only DIALOGEX may have a help id. After a plain DIALOG the comma is left in place, and
        // the option loop reports it.
        if (extended && TakeComma()) {
            int64_t helpId = 0;
            if (!Value(helpId)) return false;
        }
        bool hasCaption = false;
        bool hasFont = false;
        // The options may come in any order. The loop cannot run past the end, because kEnd falls
        // through to the last branch and fails.
        while (!IsBegin(Peek())) {
            const Token& option = Peek();
            bool skipped = false;
            if (!SkipOption(option, skipped)) return false;
            if (skipped) continue;
            if (IsWord(option, "STYLE")) {
                Take();
                // Cleared first, because Style adds to what it is given. Control styles, in
                // contrast, are laid over the statement's defaults.
                dialog.style = 0;
                if (!Style(dialog.style)) return false;
            } else if (IsWord(option, "EXSTYLE")) {
                Take();
                dialog.exStyle = 0;
                if (!Style(dialog.exStyle)) return false;
            } else if (IsWord(option, "CAPTION")) {
                Take();
                if (!Text(dialog.caption, "the caption")) return false;
                hasCaption = true;
            } else if (IsWord(option, "FONT")) {
                Take();
                if (!Int(dialog.fontSize, 1, 72, "font size") || !Comma("the font size") ||
                    !Text(dialog.fontName, "the font name")) {
                    return false;
                }
                int64_t ignored = 0;  // weight, italic, character set
                // Up to three more values may follow, each after its own comma; the loop ends at
                // the first one missing.
                for (int i = 0; i < 3 && TakeComma(); ++i) {
                    if (!Value(ignored)) return false;
                }
                hasFont = true;
            } else if (IsWord(option, "MENU") || IsWord(option, "CLASS")) {
                return Fail(option, "unsupported dialog option " + Describe(option));
            } else if (IsControlStatement(option)) {
                // A control keyword before BEGIN most likely means that BEGIN was forgotten, so
                // the message names the dialog's line instead of calling the word unknown.
                return Fail(option, "missing BEGIN of the dialog begun at line " +
                                        std::to_string(first.line));
            } else if (option.type == TokenType::kName && !StartsStatementOutsideBlock(option)) {
                return Fail(option, "unknown statement " + Describe(option));
            } else {
                return Fail(option, "expected BEGIN of the dialog begun at line " +
                                        std::to_string(first.line) + ", found " + Describe(option));
            }
        }
        Take();  // BEGIN
        // Set after all options are read. Doing it in the CAPTION or FONT branch would lose the
        // bit when a STYLE follows, since STYLE starts again from 0.
        if (hasCaption) dialog.style |= WS_CAPTION;
        if (hasFont) dialog.style |= DS_SETFONT;
        while (!IsEnd(Peek())) {
            const Token& token = Peek();
            // Includes kEnd, so a dialog without END stops here instead of looping on the last
            // token.
            if (StartsStatementOutsideBlock(token)) {
                return Fail(
                    token, "missing END of the dialog begun at line " + std::to_string(first.line));
            }
            if (!Control(dialog)) return false;
        }
        Take();  // END
        // Stored only after END, so a dialog that fails halfway never reaches the results.
        m_Script.resources.dialogs.emplace(id, std::move(dialog));
        return true;
    }

    static bool IsControlStatement(const Token& token) {
        return std::any_of(std::begin(kStatements), std::end(kStatements),
                           [&](const Statement& s) { return IsWord(token, s.keyword); });
    }

    bool Control(DialogTemplate& dialog) {
        const Token& keyword = Peek();
        const Statement* statement = nullptr;
        for (const auto& candidate : kStatements) {
            if (IsWord(keyword, candidate.keyword)) statement = &candidate;
        }
        if (statement == nullptr) {
            return Fail(keyword, keyword.type == TokenType::kName
                                     ? "unknown statement " + Describe(keyword)
                                     : "unexpected " + Describe(keyword));
        }
        Take();
        ControlTemplate control;
        control.line = keyword.line;
        control.className = statement->className;
        // Must precede the operands, since StyleTail and the CONTROL form modify this value
        // instead of setting it.
        control.style = kChildVisible | statement->style;
        const char* name = statement->keyword;
        bool ok = true;
        switch (statement->form) {
            case Form::kText:
                ok = Text(control.text, "the control text") && Comma("the text") &&
                     Id(control.id, "control id") && Comma("the id") &&
                     Rect(control.x, control.y, control.cx, control.cy) && StyleTail(control);
                break;
            case Form::kNoText:
                ok = Id(control.id, "control id") && Comma("the id") &&
                     Rect(control.x, control.y, control.cx, control.cy) && StyleTail(control);
                break;
            case Form::kIcon:
                ok = IconName(control.text) && Comma("the icon") && Id(control.id, "control id") &&
                     Comma("the id") && Coordinate(control.x) && Comma("x") &&
                     Coordinate(control.y);
                // Width and height come as a pair: a comma after y makes both required, and
                // without it they keep the template's initial values.
                if (ok && TakeComma()) {
                    ok = Coordinate(control.cx) && Comma("width") && Coordinate(control.cy) &&
                         StyleTail(control);
                }
                break;
            case Form::kControl:
                // CONTROL puts the class and a required style before the rectangle, so only the
                // extended style remains optional at the end. Its text may also be a resource
                // number.
                ok = IconName(control.text) && Comma("the text") && Id(control.id, "control id") &&
                     Comma("the id") && ClassName(control.className) && Comma("the class") &&
                     Style(control.style) && Comma("the style") &&
                     Rect(control.x, control.y, control.cx, control.cy);
                if (ok && TakeComma()) ok = Style(control.exStyle);
                break;
        }
        if (!ok) return false;
        // Comes after the operands because the kind of a button or static control depends on the
        // final style bits.
        if (!DeriveKind(control, keyword)) return false;
        // Ids must be unique within a dialog except -1, which any number of controls may share.
        // The test runs before the control is added, so it cannot find itself.
        if (control.id != -1 && dialog.Find(control.id) != nullptr) {
            return Fail(keyword, std::string(name) + ": control id " + std::to_string(control.id) +
                                     " used twice in dialog " + std::to_string(dialog.id));
        }
        dialog.controls.push_back(std::move(control));
        return true;
    }

    // [, style [, exstyle]]
    bool StyleTail(ControlTemplate& control) {
        // No comma means no further operands, and the styles stay as they are. The extended style
        // can be given only after a style.
        if (!TakeComma()) return true;
        if (!Style(control.style)) return false;
        if (!TakeComma()) return true;
        return Style(control.exStyle);
    }

    // A quoted text, or a number or name standing for a resource number.
    bool IconName(std::string& text) {
        if (Peek().type == TokenType::kString) {
            text = Take().text;
            return true;
        }
        int id = 0;
        if (!Id(id, "resource number")) return false;
        // A number is kept as its decimal text, so 101 and "101" give the same result, as does a
        // name defined as 101.
        text = std::to_string(id);
        return true;
    }

    bool ClassName(std::string& className) {
        const Token& token = Peek();
        // The class may be quoted or bare: "Button" and BUTTON both become "BUTTON".
        if (token.type != TokenType::kString && token.type != TokenType::kName) {
            return Fail(token, "expected a control class, found " + Describe(token));
        }
        for (const char* known : kClasses) {
            if (SameWord(token.text, known)) {
                className = known;
                Take();
                return true;
            }
        }
        return Fail(token, "unknown control class " + Describe(token));
    }

    bool DeriveKind(ControlTemplate& control, const Token& at) {
        const std::string& cls = control.className;
        if (cls == "BUTTON") {
            // A style operand is merged into the type bits of the statement: DEFPUSHBUTTON (1)
            // with BS_CHECKBOX (2) gives 3, BS_AUTOCHECKBOX, and so a check box.
            switch (control.style & BS_TYPEMASK) {
                case BS_PUSHBUTTON:
                    control.kind = ControlKind::kPushButton;
                    return true;
                case BS_DEFPUSHBUTTON:
                    control.kind = ControlKind::kDefPushButton;
                    return true;
                case BS_CHECKBOX:
                case BS_AUTOCHECKBOX:
                // 0x5 and 0x6 are the types that STATE3 and AUTO3STATE carry in kStatements; they
                // share the check box kind, and the exact type stays readable in the style.
                case 0x5:
                case 0x6:
                    control.kind = ControlKind::kCheckBox;
                    return true;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    control.kind = ControlKind::kRadioButton;
                    return true;
                case BS_GROUPBOX:
                    control.kind = ControlKind::kGroupBox;
                    return true;
                default:
                    return Fail(at, "unsupported button style " + Hex(control.style & BS_TYPEMASK));
            }
        }
        if (cls == "STATIC") {
            // Every static type other than SS_ICON becomes a label.
            control.kind =
                (control.style & SS_TYPEMASK) == SS_ICON ? ControlKind::kIcon : ControlKind::kLabel;
            return true;
        }
        // These classes have one kind each, whatever the style. A class added to kClasses needs a
        // line here, or its control keeps the initial kind.
        if (cls == "EDIT") control.kind = ControlKind::kEdit;
        if (cls == "LISTBOX") control.kind = ControlKind::kListBox;
        if (cls == "COMBOBOX") control.kind = ControlKind::kComboBox;
        if (cls == "SysListView32") control.kind = ControlKind::kListView;
        return true;
    }

    bool StringTable(const Token& first) {
        SkipMemoryFlags();
        while (!IsBegin(Peek())) {
            bool skipped = false;
            if (!SkipOption(Peek(), skipped)) return false;
            if (!skipped) {
                return Fail(Peek(), "expected BEGIN after STRINGTABLE, found " + Describe(Peek()));
            }
        }
        Take();
        while (!IsEnd(Peek())) {
            const Token& token = Peek();
            // Entries begin with a number or a defined name, so StartsStatementOutsideBlock would
            // stop at the first valid entry; this narrower test is used instead.
            if (token.type == TokenType::kEnd || token.type == TokenType::kDefine ||
                IsWord(token, "STRINGTABLE")) {
                return Fail(token, "missing END of the STRINGTABLE begun at line " +
                                       std::to_string(first.line));
            }
            int id = 0;
            if (!Id(id, "string id")) return false;
            // The comma between id and text is optional, so the result is ignored.
            TakeComma();
            std::string text;
            if (!Text(text, "the string")) return false;
            // The strings of all tables in the script share one set of ids, so a repeat in a later
            // table fails too.
            if (!m_Script.resources.strings.emplace(id, std::move(text)).second) {
                return Fail(token, "string " + std::to_string(id) + " defined twice");
            }
        }
        Take();
        return true;
    }

    bool Icon(int id, const Token& first) {
        SkipMemoryFlags();
        const Token& file = Peek();
        std::string name;
        if (!Text(name, "the icon file name")) return false;
        // Tested before the file is read, so a duplicate is reported even when its file is
        // missing. It is reported at the id, file trouble at the file name.
        if (m_Script.resources.icons.count(id) != 0) {
            return Fail(first, "icon " + std::to_string(id) + " defined twice");
        }
        std::string bytes;
        if (!m_ReadFile(name, bytes)) return Fail(file, "cannot read icon file '" + name + "'");
        if (!IsIconFile(bytes)) return Fail(file, "'" + name + "' is not an icon file");
        // The whole file is kept as raw bytes, after the check that its images lie inside it.
        m_Script.resources.icons.emplace(id, std::move(bytes));
        return true;
    }

    const std::vector<Token>& m_Tokens;
    const FileReader& m_ReadFile;
    // Both input and output: the symbols already in it resolve names, and resources are added as
    // statements complete.
    ParsedScript& m_Script;
    Error& m_Error;
    // Index of the next token; Take never moves it beyond the final kEnd.
    size_t m_Pos = 0;
    int m_Depth = 0;  // of the term being read
};

}  // namespace

bool ParseScript(std::string_view text, const std::string& fileName, const FileReader& readFile,
                 ParsedScript& out, Error& error) {
    std::vector<Token> tokens;
    // Includes are expanded here too, so a malformed token anywhere is reported before any grammar
    // error, even one that stands earlier in the script.
    if (!Tokenize(text, fileName, readFile, tokens, error)) return false;
    // The parser refers to the local tokens, which live until this function returns. After a
    // failure the output may hold the statements completed before the fault.
    Parser parser(tokens, readFile, out, error);
    return parser.Script();
}

}  // namespace dlg::rc
