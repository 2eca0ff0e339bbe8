// The circuit hierarchy of a design: the simulator's table of subcircuit instances (circuit
// number, dotted instance path, subcircuit name), read from the listing's section "circuit
// number to circuit name", else from the ".pa0" or ".pa" file beside the design. The file
// reader shows it as an outline whose selected rows filter the node list.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gdm/dataset.h"

struct FruiHierNode {
  int number = 0;
  int depth = 0;
  bool selected = false;
  bool expanded = false;
  std::string name;
  std::string secondName;  // empty: none
  FruiHierNode* parent = nullptr;
  // Children by name (byte-wise); a duplicate name keeps the first instance here.
  std::map<std::string, FruiHierNode*, std::less<>> children;
};

class FruiHierarchy {
 public:
  FruiHierarchy();
  FruiHierNode* root() { return root_; }
  const FruiHierNode* root() const { return root_; }
  size_t size() const { return nodes_.size(); }
  // Unique per tree made in this process (a view tells a new tree from one at a freed address).
  std::uint64_t serial() const { return serial_; }

  // Adds the last component of a dotted path below the node of its leading components;
  // false when one of those is missing or the name is empty.
  bool insertPath(std::string_view path, std::string_view secondName, int number);
  // The instance holding the last name of a path (a missing component ends the walk at the
  // deepest instance found). Text up to a first "(" is skipped, so v(x1.out) finds x1.
  const FruiHierNode* findPath(std::string_view text) const;
  const FruiHierNode* byNumber(int number) const;

  // Reading: a listing (its table section), or a .pa0/.pa table. Lines are read whole;
  // lines longer than the limit, and rows whose numbers do not parse, are skipped.
  static std::unique_ptr<FruiHierarchy> readListing(std::istream& in);
  static std::unique_ptr<FruiHierarchy> readTable(std::istream& in);
  // The design's hierarchy: listing "<base>.<listingExtension>", else "<base>.pa0", else
  // "<base>.pa"; null when none holds a table.
  static std::unique_ptr<FruiHierarchy> readDesign(const std::string& basePath, const std::string& listingExtension);

  // The same tree in the data manager's form.
  std::shared_ptr<const GdmHierNode> toGdm() const;

  // ---- the outline ----
  const std::vector<FruiHierNode*>& rows() const { return rows_; }
  // Row 0 shows the root, collapsed; every selection is cleared.
  void rebuildRows();
  static std::string rowText(const FruiHierNode& n);
  // Expands a collapsed row (its children below it) or collapses an expanded one.
  void toggleRow(size_t row);
  // The selected rows' instances pass the filter.
  void setSelectedRows(const std::vector<size_t>& rows);
  // A signal name passes when its instance is selected; "12:out" names instance 12. With no
  // row selected the filter is off and every name passes.
  bool checkPath(std::string_view signalName) const;

 private:
  std::vector<std::unique_ptr<FruiHierNode>> nodes_;  // owns every node, duplicates too
  FruiHierNode* root_;
  std::unordered_map<int, FruiHierNode*> byNumber_;  // sparse: numbers come from files
  std::vector<FruiHierNode*> rows_;
  bool anySelected_ = false;
  std::uint64_t serial_;
};

// The longest line the readers take; longer ones are skipped whole.
constexpr size_t fruiMaxLineLength = 1 << 16;
