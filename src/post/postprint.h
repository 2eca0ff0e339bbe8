// Printing the panes to a PostScript file from a script (the background run of scripts/run,
// and the post window's print-to-file entry):
//
//   postPrintFile(path)  every pane, one page, PostScript into path; t, or nil with the
//                        reason as the error text. The print options of the session stay as
//                        they were, and no preference is written.
#pragma once

void postDefinePrintBuiltins();
