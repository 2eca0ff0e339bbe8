/*
 * Keeps commands in a map by name and reads texts out of a command's context. Several tables merge
 * into one space, and a lookup that finds nothing gives null or an empty text, not an exception.
 */
#include "kit/command.h"

namespace kit {

std::string Context::text(const std::string& key) const {
  const Value* v = find(key);
  return v && (v->isText() || v->isAtom()) ? v->asText() : std::string();
}

std::shared_ptr<CommandSpace> CommandSpace::fromTable(const std::vector<CommandEntry>& table) {
  return fromTables({table});
}

std::shared_ptr<CommandSpace> CommandSpace::fromTables(const std::vector<std::vector<CommandEntry>>& tables) {
  auto s = std::make_shared<CommandSpace>();
  for (const auto& t : tables)
    for (const auto& e : t) {
      // Ends this table only; the next one is still read.
      if (!e.name) break;  // a table may end with a null name
      s->add(Command{e.name, e.handler, e.stateQuery});
    }
  return s;
}

void CommandSpace::add(Command c) {
  std::string n = c.name;
  commands_[n] = std::move(c);
}

const Command* CommandSpace::find(const std::string& name) const {
  auto it = commands_.find(name);
  // Points into the map, so adding the same name again changes the command behind it.
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandSpace::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : commands_) out.push_back(k);
  return out;
}

}  // namespace kit
