// Builders for kit dialog and item specifications, so a test states the window it needs in
// one expression instead of filling the structures field by field. Header-only: the tests
// that use it link kit already, and the model tests that link testsupport must not.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/resource.h"
#include "kit/value.h"
#include "kit/window.h"

namespace sondrx::test {

// An item of a kit kind ("label", "button", "container", "menu", ...) titled by its name.
inline kit::ItemSpec kitItem(std::string kind, std::string name, std::vector<kit::ItemSpec> children = {}) {
  kit::ItemSpec s;
  s.kind = std::move(kind);
  s.title = name;
  s.name = std::move(name);
  s.children = std::move(children);
  return s;
}

// The same item with one option set, e.g. kitItem("list", "rows", "selection", kit::Value("multiple")).
inline kit::ItemSpec kitItem(std::string kind, std::string name, const std::string& option, kit::Value value) {
  kit::ItemSpec s = kitItem(std::move(kind), std::move(name));
  s.options[option] = std::move(value);
  return s;
}

// A dialog titled by its name; the zero size is the dialog's natural size.
inline kit::DialogSpec kitDialogSpec(std::string name, std::vector<kit::ItemSpec> items, kit::Size size = {0, 0}) {
  kit::DialogSpec spec;
  spec.title = name;
  spec.name = std::move(name);
  spec.size = size;
  spec.items = std::move(items);
  return spec;
}

inline std::unique_ptr<kit::Dialog> kitDialog(std::string name, std::vector<kit::ItemSpec> items,
                                              kit::Size size = {0, 0}) {
  return kit::Dialog::fromSpec(kitDialogSpec(std::move(name), std::move(items), size));
}

}  // namespace sondrx::test
