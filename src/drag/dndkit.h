// The drag-and-drop manager on the kit: the image window that follows the pointer, the beep, the travel
// threshold of the preference "DragDistance", and the routing of a window's pointer events through the manager.
// Sources and sites name their window as their item; every point is on the screen.
#pragma once

#include <memory>

#include "drag/dnd.h"

namespace kit {
class Window;
struct Event;
}  // namespace kit

namespace drag {

// The platform of the program's manager; loads the shared drag images and frees them with itself.
std::unique_ptr<DndPlatform> dndKitPlatform();
// Start-up makes the program's one manager with this (the caller owns it).
std::unique_ptr<DndManager> dndCreateManager();

// For a window's own event filter: hands a press, a drag motion or a release of `window` to the program's
// manager. True: the manager took the event and the window must not handle it.
bool dndRouteEvent(kit::Window& window, const kit::Event& ev);
// Installs a filter on the window that does only that (windows with no pointer handling of their own).
void dndRouteWindow(kit::Window& window);

// The manager's view of a kit event: the screen position, the binding and the window under the pointer.
DndEvent dndEventFrom(kit::Window& window, const kit::Event& ev);

}  // namespace drag
