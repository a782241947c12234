#include "kcommand/command_line.h"
#include "system/ascii_case.h"

namespace kestrion::kcommand {
namespace {

enum class TokenKind { kWord, kRedirect };

struct Token {
  TokenKind kind = TokenKind::kWord;
  std::string text;
};

struct Tokens {
  std::vector<Token> tokens;
  std::string error;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }


Tokens Tokenize(std::string_view line) {
  Tokens result;
  Token word;
  bool in_word = false;
  bool quoted = false;
  auto finish_word = [&] {
    if (in_word) result.tokens.push_back(word);
    word = Token{};
    in_word = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // The host would cut a name at a NUL byte, quoted or not, and so name another file.
    if (c == '\0') {
      result.error = "the command line holds a NUL byte";
      return result;
    }
    if (c == '"') {
      quoted = !quoted;
      in_word = true;  // "" is an empty word of its own
      continue;
    }
    if (quoted) {
      word.text += c;
      continue;
    }
    if (IsBlank(c)) {
      finish_word();
      continue;
    }
    if (c == '>') {
      finish_word();
      if (i + 1 < line.size() && line[i + 1] == '>') {
        result.error = "appending with >> is not supported";
        return result;
      }
      result.tokens.push_back({TokenKind::kRedirect, ">"});
      continue;
    }
    if (c == '<' || c == '|') {
      result.error = "input redirection and pipes are not supported";
      return result;
    }
    word.text += c;
    in_word = true;
  }
  if (quoted) {
    result.error = "a quoted word has no closing quote";
    return result;
  }
  finish_word();
  return result;
}

bool HasWildcard(std::string_view word) {
  return word.find_first_of("*?") != std::string_view::npos;
}

// Takes the redirection out of the tokens, wherever it stands (it takes the
// word after it), and gives the words; false, with the reason, when it is wrong.
bool TakeRedirection(const Tokens& tokens, CommandLine& parsed, std::vector<Token>& words) {
  for (std::size_t i = 0; i < tokens.tokens.size(); ++i) {
    const Token& token = tokens.tokens[i];
    if (token.kind == TokenKind::kWord) {
      words.push_back(token);
      continue;
    }
    if (parsed.output) {
      parsed.output.reset();
      parsed.error = "the output is redirected more than once";
      return false;
    }
    if (i + 1 >= tokens.tokens.size() || tokens.tokens[i + 1].kind != TokenKind::kWord ||
        tokens.tokens[i + 1].text.empty()) {
      parsed.error = "> is not followed by a file name";
      return false;
    }
    if (HasWildcard(tokens.tokens[i + 1].text)) {
      parsed.error = "the output file name holds a wildcard";
      return false;
    }
    parsed.output = tokens.tokens[++i].text;
  }
  return true;
}

// The one command understood: "/C copy SOURCE TARGET"; the reason when the
// words are anything else.
std::string CopyCommandProblem(const std::vector<Token>& words) {
  if (words.empty() || !EqualsIgnoringAsciiCase(words[0].text, "/C")) {
    return "the command line must begin with /C";
  }
  if (words.size() < 2) return "no command follows /C";
  if (!EqualsIgnoringAsciiCase(words[1].text, "copy")) {
    return "unknown command: " + words[1].text + " (only copy is supported)";
  }
  if (words.size() != 4) return "copy takes exactly one source and one target";
  for (std::size_t i = 2; i < 4; ++i) {
    if (words[i].text.empty()) return "copy is given an empty file name";
    if (HasWildcard(words[i].text)) return "copy of several files (wildcards) is not supported";
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(std::string_view line) {
  CommandLine parsed;
  Tokens tokens = Tokenize(line);
  if (!tokens.error.empty()) {
    parsed.error = tokens.error;
    return parsed;
  }
  std::vector<Token> words;
  if (!TakeRedirection(tokens, parsed, words)) return parsed;
  if (words.size() > 2 && EqualsIgnoringAsciiCase(words[1].text, "copy")) {
    for (std::size_t i = 2; i < words.size(); ++i) parsed.named_files.push_back(words[i].text);
  }
  parsed.error = CopyCommandProblem(words);
  if (!parsed.error.empty()) return parsed;
  parsed.source = words[2].text;
  parsed.target = words[3].text;
  return parsed;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}

}  // namespace kestrion::kcommand
