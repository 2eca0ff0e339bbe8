/*
 * Turns the words after the program name into a MainParse in one left-to-right pass, with no state
 * kept between calls. A word is either a design path or an option, and an option that takes a
 * value consumes the next word by moving the shared index. The first broken rule ends the pass
 * with the Usage outcome.
 */
#include "main/options.h"

#include <cctype>

namespace {

bool sameIgnoringCase(char a, char b) {
  // std::tolower is undefined for negative arguments, which a plain char can be, hence the casts.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool isOptionWord(std::string_view w) { return !w.empty() && (w[0] == '-' || w[0] == '+'); }

}  // namespace

bool optionMatches(std::string_view name, std::string_view text) {
  if (text.empty() || name.empty()) return false;
  // One letter is compared with the first letter of the name, so the option names must keep
  // different initials.
  if (text.size() == 1) return sameIgnoringCase(text[0], name[0]);
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!sameIgnoringCase(text[i], name[i])) return false;
  return true;
}

MainParse parseMainOptions(const std::vector<std::string>& args) {
  MainParse r;
  MainOptions& o = r.options;
  // Returns a copy of r, including the options read so far.
  auto usage = [&r] {
    r.outcome = MainParse::Outcome::Usage;
    return r;
  };
  const std::size_t n = args.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& word = args[i];
    if (!isOptionWord(word)) {
      if (o.designs.size() >= kMaxDesignPaths) return usage();
      o.designs.push_back(word);
      continue;
    }
    const std::string_view opt = std::string_view(word).substr(1);
    // The value of an option that takes one: the next word, which must exist.
    auto value = [&](std::optional<std::string>& slot) {
      // Giving the same option twice fails. A value may itself begin with "-": "-c -b" makes "-b"
      // the plan.
      if (slot || i + 1 >= n) return false;
      slot = args[++i];
      return true;
    };
    // Beside other words, help falls through to the last branch and is passed over.
    if (optionMatches("help", opt) && i == 0 && n == 1) {
      r.outcome = MainParse::Outcome::Help;
      return r;
    }
    if (optionMatches("qil", opt) && i == 0) {
      o.commandWindow = true;
    } else if (optionMatches("config", opt)) {
      if (!value(o.plan)) return usage();
    } else if (optionMatches("port", opt)) {
      if (!value(o.port)) return usage();
    } else if (optionMatches("send", opt)) {
      if (!value(o.send)) return usage();
    } else if (optionMatches("machine", opt)) {
      if (!value(o.machine)) return usage();
    } else if (optionMatches("design", opt)) {
      if (i + 1 >= n || o.designs.size() >= kMaxDesignPaths) return usage();
      o.designs.push_back(args[++i]);
    } else if (optionMatches("background", opt) || optionMatches("execute", opt)) {
      const bool bg = optionMatches("background", opt);
      if (!value(o.script)) return usage();
      o.background = bg;
    } else if (i + 1 < n && !isOptionWord(args[i + 1])) {
      ++i;  // someone else's option (a preference, the toolkit): its value goes with it
    }
  }
  return r;
}

const char* mainHelpText() {
  return "Sondrx command line arguments:\n\n"
         " -d <design path>    Specify the design path\n"
         " -c <config>         Specify the configuration to open (must appear immediately\n"
         "                     after the design)\n"
         " -e <script>         Execute a Sondrix script file\n"
         " -b <script>         Execute a Sondrix script file in background mode (no\n"
         "                     windows)\n"
         " -q                  Open the command window\n"
         " -<name> <value>     Set the preference <name> for this session\n"
         " -h                  Help (this message)\n";
}
