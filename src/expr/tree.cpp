#include "expr/tree.h"

#include <cstdio>

#include "gdm/gdm.h"

namespace {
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

void ExprTreeNodeRef::print(std::string& out) const {
  GdmDataSet* cur = gdmFindInCurrentDesign(analysis_);
  bool current = cur && cur->designNumber() == design_;
  out += current ? "node(designGetCurrent()," : "node(\"D" + std::to_string(design_) + "\",";
  out += "\"A" + std::to_string(analysis_) + "\",\"" + quoted(name_) + "\"";
  if (sweep_ >= 0) out += ",\"S" + std::to_string(sweep_) + "\"";
  out += ")";
}

bool ExprTreeNodeRef::dependsOn(const gdmNode* node) const {
  if (!node) return false;
  std::string d = "D" + std::to_string(design_), a = "A" + std::to_string(analysis_);
  gdmNode* found = sweep_ < 0 ? gdmFindNode(d, a, name_) : gdmFindNodeRef(d, a, name_, "S" + std::to_string(sweep_));
  return found == node;
}

void ExprTreeBinary::print(std::string& out) const {
  if (infix_) {
    if (left_) left_->print(out);
    out += name_;
    if (right_) right_->print(out);
    return;
  }
  out += name_ + "(";
  if (left_) left_->print(out);
  out += ",";
  if (right_) right_->print(out);
  out += ")";
}

std::unique_ptr<ExprTree> ExprTreeBinary::clone() const {
  return std::make_unique<ExprTreeBinary>(name_, infix_, left_ ? left_->clone() : nullptr,
                                          right_ ? right_->clone() : nullptr);
}

bool ExprTreeBinary::dependsOn(const gdmNode* node) const {
  return (left_ && left_->dependsOn(node)) || (right_ && right_->dependsOn(node));
}

void ExprTreeUnary::print(std::string& out) const {
  out += name_ + "(";
  if (child_) child_->print(out);
  out += ")";
}

std::unique_ptr<ExprTree> ExprTreeUnary::clone() const {
  return std::make_unique<ExprTreeUnary>(name_, child_ ? child_->clone() : nullptr);
}

bool ExprTreeUnary::dependsOn(const gdmNode* node) const { return child_ && child_->dependsOn(node); }

void ExprTreeConstant::print(std::string& out) const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value_));
  out += buf;
}

std::unique_ptr<ExprTree> exprHistoryNodeRef(const gdmNode& node) {
  const GdmDataSet* ds = node.dataSet();
  return std::make_unique<ExprTreeNodeRef>(ds ? ds->designNumber() : -1, ds ? ds->analysisNumber() : -1,
                                           node.displayName(), node.parent() ? node.sweepIndex() : -1);
}

std::unique_ptr<ExprTree> exprOperandTree(const gdmNode& node) {
  if (node.listed() || !node.expression()) return exprHistoryNodeRef(node);
  return node.expression()->clone();
}

std::string exprHistoryText(const ExprTree& tree) {
  std::string out;
  tree.print(out);
  return out;
}
