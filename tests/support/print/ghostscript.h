// Checks of PostScript and EPS files through Ghostscript, for every test that writes one.
#pragma once

#include <optional>
#include <string>

namespace gstest {

struct Box {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

struct Report {
  bool ran = false;    // Ghostscript could be run at all
  int status = -1;     // its exit status
  std::string output;  // everything it printed (errors and warnings)
};

// Renders every page at `dpi`: a clean file exits 0 and prints nothing.
Report render(const std::string& file, int dpi = 72, const std::string& pngPattern = "");
// The ink's bounding box of all pages, as Ghostscript's bbox device measures it.
std::optional<Box> inkBox(const std::string& file);
// The file's own %%BoundingBox (atend resolved) and %%Pages.
std::optional<Box> declaredBox(const std::string& text);
int declaredPages(const std::string& text);
std::string slurp(const std::string& file);
// The text Ghostscript finds on the pages (txtwrite device), for checking that a label prints
// literally.
std::string pageText(const std::string& file);
bool available();

// All of the above in one: the file renders cleanly, its ink lies inside the bounding box it
// declares (within `slack` points), and it declares `pages` pages. Answers "" or the fault.
std::string check(const std::string& file, int pages, double slack = 2.0);

}  // namespace gstest
