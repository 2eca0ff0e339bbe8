// The command line of sondrx, read by a pure function so that every rule has a test.
//
//   sondrx [design ...] [-c plan] [-b script | -e script] [-q] [-name value ...]
//
// Options are matched by their whole name or their first letter, in any case, after a leading
// "-" or "+". Words the table does not know are passed over with their value, so preference
// overrides (-nosplash On) and toolkit options reach their owners.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxDesignPaths = 30;
inline constexpr const char* kUsageLine = "usage: sondrx [design [-c config]] [-b script|-e script]\n";

struct MainOptions {
  std::vector<std::string> designs;  // in command-line order
  std::optional<std::string> plan;
  std::optional<std::string> script;
  bool background = false;  // the script came with -b
  bool commandWindow = false;
  std::optional<std::string> port, send, machine;  // kept, read by nothing
};

struct MainParse {
  enum class Outcome { Run, Help, Usage };
  Outcome outcome = Outcome::Run;
  MainOptions options;
};

// 1 when text is the name's first letter or the whole name, ignoring case; an empty text or a
// longer prefix does not match.
bool optionMatches(std::string_view name, std::string_view text);

// args are the words after the program name.
MainParse parseMainOptions(const std::vector<std::string>& args);

// The help text of -h.
const char* mainHelpText();
