// Expression trees: how a computed node was made, so the expression list can tell which
// expressions depend on which signals. Node references name the node by design, analysis,
// display name and sweep, never by pointer, so a tree outlives the nodes it names.
//
// Trees never change once made, so a result shares its operands' trees (counted references)
// instead of copying them: a chain of n operations holds n tree nodes, not n^2/2. Clone,
// destruction, printing and dependsOn walk with explicit stacks, so a history of any depth
// cannot overflow the call stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

class gdmNode;
class ExprTree;

using ExprTreePtr = std::shared_ptr<const ExprTree>;

class ExprTree {
 public:
  enum Type { NodeRef = 0, Binary = 1, Unary = 2, Constant = 3 };
  virtual ~ExprTree() = default;
  // Appends the tree's text (at most kPrintLimit characters: shared subtrees can make the text
  // of a small tree exponentially long).
  void print(std::string& out) const;
  virtual int treeType() const = 0;
  // A copy of this node; the subtrees, which never change, are shared.
  virtual std::unique_ptr<ExprTree> clone() const = 0;
  // True when the tree refers to that node; each shared subtree is looked at once.
  bool dependsOn(const gdmNode* node) const;

  static constexpr size_t kPrintLimit = size_t(16) << 20;

 protected:
  // The node's own text before, between and after its subtrees.
  virtual void printParts(std::string& out, int part) const = 0;
  virtual int childCount() const { return 0; }
  virtual const ExprTree* sub(int) const { return nullptr; }
  // Moves the subtrees out, so that destroying a long chain takes no recursion.
  virtual void releaseChildren(std::vector<ExprTreePtr>&) {}
  virtual bool refersTo(const gdmNode*) const { return false; }
  // Destroys the subtrees this node alone holds, deepest last, without recursing.
  static void destroyChildren(std::vector<ExprTreePtr>& pending);
};

class ExprTreeNodeRef final : public ExprTree {
 public:
  ExprTreeNodeRef(int design, int analysis, std::string name, int sweep)
      : design_(design), analysis_(analysis), name_(std::move(name)), sweep_(sweep) {}
  int treeType() const override { return NodeRef; }
  std::unique_ptr<ExprTree> clone() const override { return std::make_unique<ExprTreeNodeRef>(*this); }
  int design() const { return design_; }
  int analysis() const { return analysis_; }
  const std::string& name() const { return name_; }
  int sweep() const { return sweep_; }

 protected:
  void printParts(std::string& out, int part) const override;
  bool refersTo(const gdmNode* node) const override;

 private:
  int design_, analysis_;
  std::string name_;
  int sweep_;  // -1 for a whole node
};

class ExprTreeBinary final : public ExprTree {
 public:
  ExprTreeBinary(std::string name, int infix, ExprTreePtr left, ExprTreePtr right)
      : name_(std::move(name)), infix_(infix), left_(std::move(left)), right_(std::move(right)) {}
  ~ExprTreeBinary() override;
  int treeType() const override { return Binary; }
  std::unique_ptr<ExprTree> clone() const override;
  const std::string& name() const { return name_; }
  int infix() const { return infix_; }
  const ExprTree* left() const { return left_.get(); }
  const ExprTree* right() const { return right_.get(); }

 protected:
  void printParts(std::string& out, int part) const override;
  int childCount() const override { return 2; }
  const ExprTree* sub(int i) const override { return i == 0 ? left_.get() : right_.get(); }
  void releaseChildren(std::vector<ExprTreePtr>& out) override;

 private:
  std::string name_;
  int infix_;
  ExprTreePtr left_, right_;
};

class ExprTreeUnary final : public ExprTree {
 public:
  ExprTreeUnary(std::string name, ExprTreePtr child) : name_(std::move(name)), child_(std::move(child)) {}
  ~ExprTreeUnary() override;
  int treeType() const override { return Unary; }
  std::unique_ptr<ExprTree> clone() const override;
  const std::string& name() const { return name_; }
  const ExprTree* child() const { return child_.get(); }

 protected:
  void printParts(std::string& out, int part) const override;
  int childCount() const override { return 1; }
  const ExprTree* sub(int) const override { return child_.get(); }
  void releaseChildren(std::vector<ExprTreePtr>& out) override;

 private:
  std::string name_;
  ExprTreePtr child_;
};

class ExprTreeConstant final : public ExprTree {
 public:
  explicit ExprTreeConstant(float value) : value_(value) {}
  int treeType() const override { return Constant; }
  std::unique_ptr<ExprTree> clone() const override { return std::make_unique<ExprTreeConstant>(value_); }
  float value() const { return value_; }

 protected:
  void printParts(std::string& out, int part) const override;

 private:
  float value_;
};

// A reference to the node: its data set's numbers, its display name (a slice: its parent's),
// its sweep index when it has a parent, else -1.
ExprTreePtr exprHistoryNodeRef(const gdmNode& node);
// The tree an operand contributes: a reference for a listed node or one without a tree, else
// its own tree, shared.
ExprTreePtr exprOperandTree(const gdmNode& node);
// The tree's text.
std::string exprHistoryText(const ExprTree& tree);
