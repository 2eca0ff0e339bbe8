// The dialog class "mconfirmCRPass": a confirm dialog in which Return typed into a focused,
// editable text field goes to that field (its enter handler) instead of pressing the
// dialog's default button. A read-only field passes Return on to the dialog.
#pragma once

#include "kit/window.h"

namespace sondrx::widgets {

// The item that has the keyboard focus, looked for through the containers; null when none.
kit::Item* focusedItem(const kit::Dialog& dialog);
// Installs the key handling on a dialog (the class's set-up does it for resource dialogs).
void mconfirmCRPassInstall(kit::Dialog& dialog);

}  // namespace sondrx::widgets
