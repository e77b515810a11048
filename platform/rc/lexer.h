// Tokens of a resource script. #include is expanded in place, #define
// becomes one token that carries its name and value tokens, comments and
// #pragma lines are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rc/error.h"
#include "platform/rc/file_reader.h"

namespace dlg::rc {

enum class TokenType {
    kEnd,  // end of the script
    kName,
    kNumber,
    kString,
    kComma,
    kPipe,
    kPlus,
    kMinus,
    kLParen,
    kRParen,
    kLBrace,
    kRBrace,
    kDefine,  // text: the name; body: the value's tokens
};

struct Token {
    TokenType type = TokenType::kEnd;
    std::string text;  // a name, a string's contents, a number's spelling
    int64_t number = 0;
    std::string file;
    int line = 0;
    std::vector<Token> body;
};

// Spelling of a token for messages: 'NAME', '"text"', ','.
std::string Describe(const Token& token);

// Splits a whole script into tokens, the last one kEnd. False with `error`
// filled on a malformed token or directive, or an include that cannot be read.
bool Tokenize(std::string_view text, const std::string& fileName, const FileReader& readFile,
              std::vector<Token>& tokens, Error& error);

}  // namespace dlg::rc
