// The program's named expressions: each row is a result name, the expression text that defines
// it, the signal it computes (with its x signal) and the data sets it reads. The list keeps the
// rows consistent with their inputs: a row whose data set goes away removes itself, a replaced
// row recomputes what depends on it (keeping its signal, so curves that show it follow), and
// after a plan opened the design numbers inside the texts are brought up to date.
//
// Ownership: the list owns its entries; an entry holds counted references to its signals and
// listens to its data sets, so neither can dangle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brdcast/subscriber.h"
#include "gdm/dataset.h"
#include "gdm/node.h"
#include "gdm/planwriter.h"

class QILgdmNode;
class ExprExprList;

// Evaluates the expression as the script assignment of the name (the value is bound to the
// name). Null for a number or nil, and on error, with the error text set: "No expression
// entered.", "No result name entered.", "Illegal result name.", the interpreter's message, or
// "Error evaluating expression." for an exception out of the evaluation.
QILgdmNode* exprEvalNamed(const std::string& name, const std::string& text);

// The data sets the tree reads: its leaves' signals, followed through the trees of computed
// signals (each one once, so a cycle ends), or their data sets when they are plain.
std::vector<GdmDataSet*> exprTreeDataSets(const ExprTree* tree);
// True when the tree reads the node, directly or through the trees of the signals it reads.
bool exprTreeReaches(const ExprTree* tree, const gdmNode* node);

class ExprEntry : public Subscriber {
 public:
  ExprEntry(ExprExprList* list, std::string name, std::string text);
  ~ExprEntry() override;
  void notify(Subscriber* publisher, int bits) override;

  const std::string& name() const { return name_; }
  const std::string& text() const { return text_; }
  gdmNode* result() const { return result_.get(); }
  gdmNode* independent() const { return indep_.get(); }
  const std::vector<GdmDataSet*>& dependencies() const { return deps_; }

 private:
  friend class ExprExprList;
  void unsubscribeAll();
  void subscribeAll();
  ExprExprList* list_;
  std::string name_, text_;
  gdmNodePtr result_, indep_;
  std::vector<GdmDataSet*> deps_;
};

class ExprExprList {
 public:
  // Where refusals and evaluation errors of recomputations go (the message queue by default).
  using Reporter = std::function<void(const std::string&)>;

  ExprExprList();
  ~ExprExprList();
  ExprExprList(const ExprExprList&) = delete;
  ExprExprList& operator=(const ExprExprList&) = delete;

  void setReporter(Reporter r) { report_ = std::move(r); }
  // Called after rows were added, removed or changed (the view shows them again).
  void setChanged(std::function<void()> f) { changed_ = std::move(f); }

  int rows() const { return static_cast<int>(entries_.size()); }
  const ExprEntry& entry(int row) const { return *entries_.at(static_cast<size_t>(row)); }
  std::vector<std::string> names() const;

  // Appends a row; value (may be null) gives its signals.
  int addExpression(const std::string& name, const std::string& text, QILgdmNode* value);
  // Drops the row's signal from its data set, unbinds the name through the journal
  // ("name=nil;"), collects and removes the row.
  void deleteExpression(int row);
  std::vector<int> findByName(const std::string& name) const;
  // The row itself first, then every later row that reads a row already listed (chains followed).
  std::vector<int> dependents(int row) const;

  // Takes a value already evaluated for the row: keeps the row's signal when the new one has its
  // data set, shape and counts (the values are copied in), registers the name, listens again.
  void updateRow(int row, const std::string& text, QILgdmNode* value);
  // Evaluates the row's text again (errors reported) and updates it.
  void recompute(int row);
  // Every row in order; then each data set of their signals tells its curves to redraw.
  void recomputeAll();
  // The row's dependents in order; then the row's signal and their data sets tell.
  void recomputeDependents(int row);
  // node(D<n> in the texts follows the design variables (D<n> now naming D<m>); a variable
  // that names no design leaves the reference as it was.
  void rewriteNodeRefs();
  // exprAdd(name, text) per row.
  void writePlan(PlanWriter& w) const;
  // Deletes every row.
  void clear();

 private:
  friend class ExprEntry;
  void entryGone(ExprEntry* e, Subscriber* dataSet);
  void touched() {
    if (changed_) changed_();
  }
  static void announce(const std::vector<Subscriber*>& publishers);
  std::vector<std::unique_ptr<ExprEntry>> entries_;
  Reporter report_;
  std::function<void()> changed_;
};
