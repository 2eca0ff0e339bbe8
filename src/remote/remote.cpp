/*
 * Keeps commands by name and runs the one a text line asks for. remoteParseExec() splits the line,
 * finds the first word in the table and passes the other words to that command's execute(). The
 * table owns what add() accepts until remove() or clear() deletes it or removeName() hands it
 * back.
 */
#include "remote/remote.h"

#include "kit/app.h"
#include "kit/exception.h"
#include "kit/prefs.h"

namespace sondrx::remote {

int RemoteCommand::execute(const std::vector<std::string>&) {
  // Without a started App there is no beep, but the answer is still 1.
  if (kit::App::started()) kit::App::instance().beep();
  return 1;
}

int PingCommand::execute(const std::vector<std::string>&) { return 1; }

RemoteCommand* RemoteCommandTable::find(const std::string& name) const {
  // The match is exact, case included. The pointer answered is borrowed and ends with the table's
  // entry.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second.get();
}

void RemoteCommandTable::add(std::unique_ptr<RemoteCommand> command) {
  if (!command) throw kit::ArgNull("Attempting to register a null command");
  // Checked first because emplace would keep the existing entry without raising anything.
  if (commands_.count(command->name())) throw kit::State("Attempting to register non-unique command");
  std::string name = command->name();
  commands_.emplace(std::move(name), std::move(command));
}

void RemoteCommandTable::remove(const RemoteCommand& command) {
  auto it = commands_.find(command.name());
  // Only the registered object itself is removed, never another of the same name.
  if (it == commands_.end() || it->second.get() != &command)
    throw kit::State("Attempting to unregister a non-existent command");
  // Erasing deletes the command, so the caller's reference dangles from here on.
  commands_.erase(it);
}

std::unique_ptr<RemoteCommand> RemoteCommandTable::removeName(const std::string& name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) throw kit::State("Attempting to unregister a non-existent command");
  // Moved out before the erase, which would otherwise delete the command.
  auto command = std::move(it->second);
  commands_.erase(it);
  return command;
}

RemoteCommandTable& remoteCommandTable() {
  static RemoteCommandTable table;
  return table;
}

int remoteParseExec(const std::string& text, RemoteCommandTable& table) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave i equal to start and add no word, so "PING  a " gives just "PING" and
    // "a".
    if (i > start) words.emplace_back(text, start, i - start);
  }
  if (words.empty()) return 0;
  RemoteCommand* command = table.find(words.front());
  if (!command) return 0;
  words.erase(words.begin());
  return command->execute(words);
}

void xprobeServerPrefs() {
  auto& prefs = kit::Prefs::global();
  kit::Dict defaults;
  defaults["transport"] = kit::Value(std::string());
  defaults["location"] = kit::Value(std::string(" "));
  defaults["port"] = kit::Value(std::string(" "));
  defaults["xprobe"] = kit::Value(std::string(" "));
  prefs.addDefaults(defaults);
}

}  // namespace sondrx::remote
