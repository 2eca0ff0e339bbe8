// Command tables: each window has a command space from command names to
// handlers; menu entries and buttons name the command they issue. The enabled
// state is kept per name by the application: issuing a name to the App with
// the context {"State": "Disabled"} or {"State": "Enabled"} sets it, greys
// every entry and button of that name and blocks or unblocks its handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/value.h"

namespace kit {

class Window;

// The context of a command: named values plus the window it was issued in
// (the kit name "Dialog").
struct Context {
  Dict values;
  Window* dialog = nullptr;

  Context() = default;
  Context(std::string key, Value v) { values.emplace(std::move(key), std::move(v)); }
  const Value* find(const std::string& key) const { return kit::find(values, key); }
  std::string text(const std::string& key) const;  // "" when absent or not a text
  void set(const std::string& key, Value v) { values[key] = std::move(v); }

  static Context disabled() { return Context("State", "Disabled"); }
  static Context enabled() { return Context("State", "Enabled"); }
};

struct Command;
// Handlers and state queries: (command, context) -> int. A state query
// answers by storing "Enabled" or "Disabled" under "State" in the context.
using CommandHandler = std::function<int(const Command&, Context&)>;

struct Command {
  std::string name;
  CommandHandler handler;
  CommandHandler stateQuery;  // may be empty
};

// One row of a command table: {name, handler, state query}.
struct CommandEntry {
  const char* name;
  CommandHandler handler;
  CommandHandler stateQuery;
};

class CommandSpace {
 public:
  CommandSpace() = default;
  // From tables in order; a later entry of the same name replaces an earlier one.
  static std::shared_ptr<CommandSpace> fromTable(const std::vector<CommandEntry>& table);
  static std::shared_ptr<CommandSpace> fromTables(const std::vector<std::vector<CommandEntry>>& tables);

  void add(Command c);
  const Command* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command> commands_;
};

}  // namespace kit
