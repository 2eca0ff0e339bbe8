// A plain kit window holding one pane list, for scripts run by the console executable until
// the post window holds the pane list: the review window of examples/panes.qil.
//
//   pnlWindowOpen(width, height)  opens it (starting the kit when needed); t
//   pnlWindowResize(width, height)
//   pnlWindowPng(path)            writes a picture of it; t, or nil when that failed
//   pnlWindowRun()                with a display, runs until the window is closed
//   pnlWindowClose()
//   pnlWindowSymbols(n)           symbols on every n-th point of every curve (this session)
#pragma once

// Registers the pnlWindow* built-ins (and the pane built-ins).
void pnlRegisterWindowBuiltins();
// Closes the window and deletes its pane list (shut-down).
void pnlWindowShutdown();
