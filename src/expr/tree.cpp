/*
 * Prints expression trees as script-like text, tests whether they refer to a node, and tears them
 * down, each with an explicit stack in place of recursion. The walks live in ExprTree and learn
 * about a concrete node through printParts, childCount, sub, refersTo and releaseChildren. The
 * functions at the end make trees from nodes: an operand gives either a reference by numbers and
 * name or its own shared tree.
 */
#include "expr/tree.h"

#include <cstdio>
#include <unordered_set>
#include <utility>

#include "gdm/gdm.h"

namespace {
// Escapes a name so that it can stand inside a quoted string: a"b becomes a\"b, and a line break
// becomes the two characters \n.
std::string quoted(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}
}  // namespace

void ExprTree::print(std::string& out) const {
  // part i of a node is written before its subtree i; the last part after them all
  struct Step {
    const ExprTree* tree;
    int part;
  };
  std::vector<Step> stack{{this, 0}};
  // The limit counts from the text already in out, so what the caller had is kept. A single part
  // can overshoot it, hence the cut here and again after the loop.
  size_t limit = out.size() + kPrintLimit;
  while (!stack.empty()) {
    if (out.size() >= limit) {
      out.resize(limit);
      return;
    }
    Step& top = stack.back();
    const ExprTree* t = top.tree;
    // The step moves on before any push, because push_back may move the stack's storage and leave
    // top dangling. For f(a,b) the parts are "f(", "," and ")", with a after part 0 and b after
    // part 1.
    int part = top.part++;
    t->printParts(out, part);
    if (part < t->childCount()) {
      if (const ExprTree* c = t->sub(part)) stack.push_back({c, 0});
    } else {
      stack.pop_back();
    }
  }
  if (out.size() > limit) out.resize(limit);
}

bool ExprTree::dependsOn(const gdmNode* node) const {
  // Null must be turned away here: refersTo compares with the result of a lookup, so a reference
  // that finds nothing would otherwise match it.
  if (!node) return false;
  std::vector<const ExprTree*> stack{this};
  std::unordered_set<const ExprTree*> seen;
  while (!stack.empty()) {
    const ExprTree* t = stack.back();
    stack.pop_back();
    if (!seen.insert(t).second) continue;
    if (t->refersTo(node)) return true;
    for (int i = 0, n = t->childCount(); i < n; ++i)
      if (const ExprTree* c = t->sub(i)) stack.push_back(c);
  }
  return false;
}

void ExprTree::destroyChildren(std::vector<ExprTreePtr>& pending) {
  while (!pending.empty()) {
    ExprTreePtr p = std::move(pending.back());
    pending.pop_back();
    // the last holder takes the subtrees over before the node goes, so its destructor has
    // nothing left to recurse into; trees are made and dropped on one thread
    if (p.use_count() == 1) const_cast<ExprTree*>(p.get())->releaseChildren(pending);
  }
}

void ExprTreeNodeRef::printParts(std::string& out, int) const {
  // The current design is written as a call, another one by number: design 2, analysis 3, sweep 1
  // gives node("D2","A3","x","S1").
  GdmDataSet* cur = gdmFindInCurrentDesign(analysis_);
  bool current = cur && cur->designNumber() == design_;
  out += current ? "node(designGetCurrent()," : "node(\"D" + std::to_string(design_) + "\",";
  out += "\"A" + std::to_string(analysis_) + "\",\"" + quoted(name_) + "\"";
  if (sweep_ >= 0) out += ",\"S" + std::to_string(sweep_) + "\"";
  out += ")";
}

bool ExprTreeNodeRef::refersTo(const gdmNode* node) const {
  std::string d = "D" + std::to_string(design_), a = "A" + std::to_string(analysis_);
  gdmNode* found = sweep_ < 0 ? gdmFindNode(d, a, name_) : gdmFindNodeRef(d, a, name_, "S" + std::to_string(sweep_));
  return found == node;
}

ExprTreeBinary::~ExprTreeBinary() {
  // A node already emptied by destroyChildren has nothing to hand over, which is what stops the
  // recursion.
  if (!left_ && !right_) return;
  std::vector<ExprTreePtr> pending;
  releaseChildren(pending);
  destroyChildren(pending);
}

void ExprTreeBinary::releaseChildren(std::vector<ExprTreePtr>& out) {
  if (left_) out.push_back(std::move(left_));
  if (right_) out.push_back(std::move(right_));
}

void ExprTreeBinary::printParts(std::string& out, int part) const {
  if (infix_) {
    if (part == 1) out += name_;
    return;
  }
  out += part == 0 ? name_ + "(" : part == 1 ? std::string(",") : std::string(")");
}

std::unique_ptr<ExprTree> ExprTreeBinary::clone() const {
  return std::make_unique<ExprTreeBinary>(name_, infix_, left_, right_);
}

ExprTreeUnary::~ExprTreeUnary() {
  if (!child_) return;
  std::vector<ExprTreePtr> pending;
  releaseChildren(pending);
  destroyChildren(pending);
}

void ExprTreeUnary::releaseChildren(std::vector<ExprTreePtr>& out) {
  if (child_) out.push_back(std::move(child_));
}

void ExprTreeUnary::printParts(std::string& out, int part) const { out += part == 0 ? name_ + "(" : ")"; }

std::unique_ptr<ExprTree> ExprTreeUnary::clone() const { return std::make_unique<ExprTreeUnary>(name_, child_); }

void ExprTreeConstant::printParts(std::string& out, int) const {
  char buf[64];
  // %g keeps six significant digits, so 1234567 is written as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value_));
  out += buf;
}

ExprTreePtr exprHistoryNodeRef(const gdmNode& node) {
  const GdmDataSet* ds = node.dataSet();
  return std::make_shared<ExprTreeNodeRef>(ds ? ds->designNumber() : -1, ds ? ds->analysisNumber() : -1,
                                           node.displayName(), node.parent() ? node.sweepIndex() : -1);
}

ExprTreePtr exprOperandTree(const gdmNode& node) {
  if (node.listed() || !node.expressionTree()) return exprHistoryNodeRef(node);
  return node.expressionTree();
}

std::string exprHistoryText(const ExprTree& tree) {
  std::string out;
  tree.print(out);
  return out;
}
