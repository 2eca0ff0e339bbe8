// Notices and window command tables over the kit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/command.h"
#include "kit/event.h"
#include "kit/window.h"

// Start-up of a program with windows: installs the kit notice presenter and the background-mode
// probe into the message queue, and, once, runs errEventHook before every kit event, so that each
// later post wakes an idle loop.
void errInstallEventHook();

// A modal notice with the text and OK (and Cancel, and a third choice, when asked for); runs a
// nested loop until answered. 0 OK, 1 Cancel, 2 the third choice.
int noticeBlock(const std::string& text, bool withCancel = false, bool withThird = false);

// The one non-modal notice, made on first use; its OK only closes it.
void noticeShow(const std::string& text);
kit::Dialog* noticeShowWindow();  // null before the first noticeShow

// The top-level window's event filter: when the window goes away, every running loop ends (the
// main loop too, so the program cannot run on without windows). Never consumes the event.
bool catchQuitEvent(kit::Window& window, const kit::Event& event);

// A window's command space from its tables ({name, handler, state query} rows); a later row of the
// same name replaces an earlier one. Null for a null table.
std::shared_ptr<kit::CommandSpace> cmdDictFromTable(const std::vector<kit::CommandEntry>* table);
std::shared_ptr<kit::CommandSpace> cmdDictFromTable(const std::vector<kit::CommandEntry>& table);
std::shared_ptr<kit::CommandSpace> cmdDictFromTables(const std::vector<std::vector<kit::CommandEntry>>& tables);

// Enables or disables a command by name everywhere: issues it to the application with
// {"State": "Enabled"} or {"State": "Disabled"}.
void cmdSetEnabled(const std::string& command, bool enabled);
bool cmdEnabled(const std::string& command);
void cmdIssuePrepExit();
