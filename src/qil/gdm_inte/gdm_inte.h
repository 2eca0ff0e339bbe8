// Signals as script values: the node value classes (type 15), the node built-in and the
// reference texts through which journalled calls, plans and the expression builder name
// signals, e.g.  node(D0,"A1","v(out)")  or  node(D0,"A0","v(out","S2").
//
// A node value holds counted references to its node and its x node and listens for their
// destruction: when a data set goes (its design was closed) the value drops the node and
// stays as an empty holder, which every consumer refuses with an error text.
#pragma once

#include <string>
#include <string_view>

#include "brdcast/subscriber.h"
#include "gdm/node.h"
#include "qil/qil.h"

class QILgdmNode : public QILobject, public Subscriber {
 public:
  QILgdmNode(gdmNode* node, gdmNode* independent);
  ~QILgdmNode() override;

  int typeCode() const override { return QIL_DBOBJECT; }
  // The reference text; an empty holder prints as node(nil).
  void print(std::string& out) const override;
  bool equalTo(const QILobject* other) const override;
  void notify(Subscriber* publisher, int bits) override { nodeGone(publisher, bits); }
  void nodeGone(Subscriber* publisher, int bits);

  // Reserved operation of the value classes; answers 0.
  virtual int reserved() const = 0;

  gdmNode* node() const { return node_.get(); }
  gdmNode* independent() const { return indep_.get(); }
  // Both nodes still there.
  bool whole() const { return node_ && indep_; }
  void setNode(gdmNode* node);
  void setIndependent(gdmNode* node);
  // Registers the node as a named result under the name and its x node as name_ind;
  // 0 when either node is gone.
  int setName(const std::string& name);

 private:
  void hold(gdmNodePtr& slot, gdmNode* node);
  void drop(gdmNodePtr& slot);
  gdmNodePtr node_, indep_;
};

// Made by node and gdmDecodeReference.
class QILgdmNodeRef final : public QILgdmNode {
 public:
  using QILgdmNode::QILgdmNode;
  int reserved() const override { return 0; }
};

// Made by the expression built-ins.
class QILgdmNodeExpr final : public QILgdmNode {
 public:
  using QILgdmNode::QILgdmNode;
  int reserved() const override { return 0; }
};

// The node value behind a script value, or null (any other type).
QILgdmNode* gdmNodeValueOf(QILobject* v);
// The node of a node value for a built-in: null with the current error text set when the
// value is not a node value or its signal is gone (design closed, file re-read without it).
gdmNode* gdmNodeOrError(QILobject* v, std::string_view who);

// The lookup of node(design, analysis, name[, sweep[, x name]]) on texts; null with the
// error text "Cannot find node A:name" (and a row in the unresolved list) when none.
QILgdmNodeRef* gdmMakeNodeRef(const std::string& design, const std::string& analysis, const std::string& name,
                              const std::string* sweep, const std::string* xName);

// Reference text of a node with an x node (the plain form when the x node is the node's
// independent node); "" for a node that is gone.
std::string gdmReferenceText(gdmNode* node, gdmNode* xNode = nullptr);
// Reads one reference text back: only a single node(...) call whose arguments are strings,
// integers or variables holding them; anything else is refused (null, error text).
QILgdmNodeRef* gdmDecodeReferenceText(std::string_view text);

// References that found no node while a plan or script ran: rows of (design, analysis,
// name). The list exists only between reset and clear.
void gdmUnreachableReset();
void gdmUnreachableClear();
int gdmUnreachableCount();
std::string gdmUnreachableDesign(int i);
std::string gdmUnreachableAnalysis(int i);
std::string gdmUnreachableName(int i);

// Registers node, gdmPrintResults, gdmNodeReference, gdmDecodeReference and the value
// readers (gdmNodeSweeps, gdmNodePoints, gdmNodeValue, gdmNodeX, gdmNodeValueAt, gdmNodeMin,
// gdmNodeMax), and installs the journal's reference hook. Call after QILinitBuiltins().
void gdmRegisterBuiltins();
