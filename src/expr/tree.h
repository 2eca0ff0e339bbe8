// Expression trees: how a computed node was made, so the expression list can tell which
// expressions depend on which signals. Node references name the node by design, analysis,
// display name and sweep, never by pointer, so a tree outlives the nodes it names.
#pragma once

#include <memory>
#include <string>

class gdmNode;

class ExprTree {
 public:
  enum Type { NodeRef = 0, Binary = 1, Unary = 2, Constant = 3 };
  virtual ~ExprTree() = default;
  // Appends the tree's text.
  virtual void print(std::string& out) const = 0;
  virtual int treeType() const = 0;
  virtual std::unique_ptr<ExprTree> clone() const = 0;
  // True when the tree refers to that node.
  virtual bool dependsOn(const gdmNode* node) const = 0;
};

class ExprTreeNodeRef final : public ExprTree {
 public:
  ExprTreeNodeRef(int design, int analysis, std::string name, int sweep)
      : design_(design), analysis_(analysis), name_(std::move(name)), sweep_(sweep) {}
  void print(std::string& out) const override;
  int treeType() const override { return NodeRef; }
  std::unique_ptr<ExprTree> clone() const override { return std::make_unique<ExprTreeNodeRef>(*this); }
  bool dependsOn(const gdmNode* node) const override;
  int design() const { return design_; }
  int analysis() const { return analysis_; }
  const std::string& name() const { return name_; }
  int sweep() const { return sweep_; }

 private:
  int design_, analysis_;
  std::string name_;
  int sweep_;  // -1 for a whole node
};

class ExprTreeBinary final : public ExprTree {
 public:
  ExprTreeBinary(std::string name, int infix, std::unique_ptr<ExprTree> left, std::unique_ptr<ExprTree> right)
      : name_(std::move(name)), infix_(infix), left_(std::move(left)), right_(std::move(right)) {}
  void print(std::string& out) const override;
  int treeType() const override { return Binary; }
  std::unique_ptr<ExprTree> clone() const override;
  bool dependsOn(const gdmNode* node) const override;
  const std::string& name() const { return name_; }
  int infix() const { return infix_; }
  const ExprTree* left() const { return left_.get(); }
  const ExprTree* right() const { return right_.get(); }

 private:
  std::string name_;
  int infix_;
  std::unique_ptr<ExprTree> left_, right_;
};

class ExprTreeUnary final : public ExprTree {
 public:
  ExprTreeUnary(std::string name, std::unique_ptr<ExprTree> child) : name_(std::move(name)), child_(std::move(child)) {}
  void print(std::string& out) const override;
  int treeType() const override { return Unary; }
  std::unique_ptr<ExprTree> clone() const override;
  bool dependsOn(const gdmNode* node) const override;
  const std::string& name() const { return name_; }
  const ExprTree* child() const { return child_.get(); }

 private:
  std::string name_;
  std::unique_ptr<ExprTree> child_;
};

class ExprTreeConstant final : public ExprTree {
 public:
  explicit ExprTreeConstant(float value) : value_(value) {}
  void print(std::string& out) const override;
  int treeType() const override { return Constant; }
  std::unique_ptr<ExprTree> clone() const override { return std::make_unique<ExprTreeConstant>(value_); }
  bool dependsOn(const gdmNode*) const override { return false; }
  float value() const { return value_; }

 private:
  float value_;
};

// A reference to the node: its data set's numbers, its display name (a slice: its parent's),
// its sweep index when it has a parent, else -1.
std::unique_ptr<ExprTree> exprHistoryNodeRef(const gdmNode& node);
// The tree an operand contributes: a reference for a listed node or one without a tree, else
// a copy of its own tree.
std::unique_ptr<ExprTree> exprOperandTree(const gdmNode& node);
// The tree's text.
std::string exprHistoryText(const ExprTree& tree);
