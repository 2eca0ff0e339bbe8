// Data sets: the results of one result file of a design with the measure file that
// belongs to it, as file entries and a tree of nodes, one node list per kind.
//
// A data set is owned by whoever made it (the file reader's row) and deleted with it.
// Its destructor broadcasts gdmEventDataSetGone first, then orphans every node made for
// it (see gdm/node.h), so no holder is left with a dangling node or data set pointer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brdcast/subscriber.h"
#include "gdm/kinds.h"
#include "gdm/node.h"
#include "gdm/wavefile.h"

// Data-set broadcasts.
constexpr int gdmEventNodeList = 0x8000000;        // a node was added to or removed from a list
constexpr int gdmEventDataSetGone = 0x10000000;    // first thing the destructor does
constexpr int gdmEventDataSetReread = 0x20000000;  // a file was re-read (also when that failed)

// One node of a design's circuit hierarchy. Siblings are freed iteratively (hierarchies
// can be wide).
struct GdmHierNode {
  std::string name;        // empty: none
  std::string secondName;  // empty: none
  int circuit = 0;
  std::unique_ptr<GdmHierNode> firstChild;
  std::unique_ptr<GdmHierNode> nextSibling;

  GdmHierNode() = default;
  GdmHierNode(std::string n, std::string second, int number)
      : name(std::move(n)), secondName(std::move(second)), circuit(number) {}
  ~GdmHierNode();
  // Set the link only while it is still empty; answer the node now linked.
  GdmHierNode* setFirstChild(std::unique_ptr<GdmHierNode> child);
  GdmHierNode* setNextSibling(std::unique_ptr<GdmHierNode> sibling);
  // Walks a dotted instance path ("x1.x2") from the children of `node`, each component
  // compared exactly; null when a component has no match.
  static const GdmHierNode* findPath(const GdmHierNode* node, std::string_view path);
};

// One file of a data set.
struct GdmFileEntry {
  std::shared_ptr<WaveFile> file;  // null when opening failed
  bool done = false;               // read, or opening failed
  bool measure = false;
  std::string path;
  int64_t ctime = 0;    // status-change time (ns) when made or last re-read
  int64_t mtime = 0;    // modification time (ns)
  int status = 1;       // the library's open status (1 opened; 2-9)
  bool failed = false;  // its first read failed (kept done, so it is not parsed again)
  // What the library said of a read that kept only part of the file (cut short); queued as a
  // message once per read of the file, and part of the data set's status.
  std::string warning;
};

class GdmDataSet : public Subscriber {
 public:
  GdmDataSet(int design, int analysis);
  ~GdmDataSet() override;

  int designNumber() const { return design_; }
  int analysisNumber() const { return analysis_; }
  // "D<n>" and "A<m>".
  std::string designText() const;
  std::string analysisText() const;

  // ---- sweeps ----
  int sweepCount() const { return sweepCount_; }
  int64_t pointCount(int sweep) const;
  const std::vector<int64_t>& pointCounts() const;
  // The independent variable's values, shared by every node of the data set; null
  // before the sweep table was read.
  std::shared_ptr<const gdmXValues> xValues() const { return x_; }
  // Outer-sweep parameter values: sweepCount rows of outerCount() columns.
  const std::vector<double>& sweepParams() const { return params_; }

  // ---- nodes ----
  gdmNode* independentNode() const { return indep_.get(); }
  const std::vector<gdmNodePtr>& outerNodes() const { return outer_; }
  const std::vector<gdmNodePtr>& signalNodes() const { return signals_; }  // last signal first
  const std::vector<gdmNodePtr>& measureNodes() const { return measures_; }
  int signalCount() const { return static_cast<int>(signals_.size()); }
  int outerCount() const { return static_cast<int>(outer_.size()); }
  int measureCount() const { return static_cast<int>(measures_.size()); }
  int nodeCount() const { return nodeCount_; }
  bool resultFileRead() const { return resultRead_; }

  // ---- files ----
  const std::deque<GdmFileEntry>& entries() const { return entries_; }
  std::deque<GdmFileEntry>& entries() { return entries_; }

  // ---- hierarchy ----
  const GdmHierNode* hierarchy() const { return hier_.get(); }
  void setHierarchy(std::shared_ptr<const GdmHierNode> root) { hier_ = std::move(root); }
  int circuitNumber(std::string_view path) const;
  // v(x1.x2.out -> v(5:out when x1.x2 is circuit 5; the name itself when it has no form.
  std::string alternateName(std::string_view name) const;

  // ---- lookups (the node found is loaded, unless load is false; null when none) ----
  gdmNode* findByName(std::string_view name, bool load = true);
  // Groups: 0 signals, 3 measures, 4 the independent node, 5 outer sweeps, 6 results.
  gdmNode* findInGroup(std::string_view name, int group);
  gdmNode* findResult(std::string_view name, int resultType, bool remove);
  gdmNode* findAnyResult(std::string_view name);  // result types 0, 1, 2, 3
  // Lists a node at the front of its kind's list (taking a reference); 0 when the kind
  // has no list (the node is counted all the same).
  int addNode(gdmNode* node);
  int removeResult(gdmNode* node);
  // The nodes of a kind's list, newest first; empty when none.
  std::vector<gdmNode*> nodesOfKind(int kind) const;

  // ---- state ----
  std::string title() const;  // "" when no file has one
  int status() const;
  // The warning of the first file read only in part (empty when every file read whole), so a
  // cut run is never taken for a whole one.
  std::string warning() const;
  bool filesAvailable() const;
  bool hasFile(const WaveFile* file) const;
  int reopenFiles();
  void freeFiles();

  // ---- reading ----
  // Adds an entry for a path (once per path) and opens the file; 0 on failure.
  int openFile(const std::string& path, bool measure, int* status = nullptr);
  int readResultFile(const std::string& path);
  int readMeasureFile(const std::string& path);
  // Reads every entry not read yet (what a lookup does first); the count read.
  int readPending();
  // The sweep table of a file into the data set's x values; the file is left open. The
  // nodes waiting for a read of that file come along in the same pass.
  int readIndex(WaveFile* file);
  int readAllSignals(WaveFile* file);
  // Loads many nodes in one pass per file (the sweep table too when it is not read yet);
  // 1 when all that could be taken loaded. Nodes that are loaded, of another data set or
  // not loadable from a file are passed over.
  int loadNodes(gdmNode* const* nodes, int count);
  int loadNodes(const std::vector<gdmNode*>& nodes) { return loadNodes(nodes.data(), static_cast<int>(nodes.size())); }
  // Names a node for a later read (a script's node value): its values are not read now,
  // but with the next load of any node of its file, in the same pass. So a script that
  // names twenty signals and then reads one reads the file once.
  void requestLoad(gdmNode* node);
  int pendingCount() const { return static_cast<int>(pending_.size()); }
  // Re-reads the files that changed on disk.
  int updateChanged(int* status = nullptr);
  int readFile(GdmFileEntry& entry, int* status = nullptr);

 private:
  friend class gdmNode;
  void registerNode(gdmNode* n);
  void unregisterNode(gdmNode* n);
  GdmFileEntry* entryFor(const std::string& path);
  GdmFileEntry* entryOf(const WaveFile* file);
  // Takes the file's warning after a read that succeeded: kept in its entry and queued.
  void noteWarning(WaveFile* file);
  void listNode(const gdmNodePtr& n);
  void dropNode(gdmNodePtr& n);
  void buildSignals(const std::shared_ptr<WaveFile>& file, std::vector<gdmNodePtr>& out,
                    std::vector<gdmNodePtr>* reuse);
  int buildOuter(const std::shared_ptr<WaveFile>& file, std::vector<gdmNodePtr>* reuse);
  void fillOuter();
  int measureLayout(const WaveFile& file, int* first) const;
  int readMeasures(GdmFileEntry& entry, bool reread);
  int readResult(GdmFileEntry& entry);
  int readUnswept(GdmFileEntry& entry);
  void unsweptIndex(const std::shared_ptr<WaveFile>& file);
  int rereadResult(GdmFileEntry& entry, int* status);
  void installTable(GdlSweepTable& table);
  int loadFileNodes(const std::shared_ptr<WaveFile>& file, const std::vector<gdmNode*>& nodes, bool close);
  // The node with the waiting nodes of its file (taken off the waiting list).
  std::vector<gdmNode*> withPending(gdmNode* node, const WaveFile* file);
  void invalidateNames() { namesBuilt_ = false; }
  void buildNames();

  int design_, analysis_;
  int sweepCount_ = 0;
  std::shared_ptr<gdmXValues> x_;
  std::vector<double> params_;
  std::deque<GdmFileEntry> entries_;
  gdmNodePtr indep_;
  std::vector<gdmNodePtr> outer_, signals_, measures_;
  int nodeCount_ = 0;
  bool resultRead_ = false;
  std::array<std::deque<gdmNodePtr>, gdmKindListCount> lists_;
  std::shared_ptr<const GdmHierNode> hier_;
  // Weak: every node made for this data set. Each node knows its place, so it leaves in
  // constant time (the last one takes its place); no table to rehash, nothing allocated per
  // node, and a walk over it reads the nodes independently of each other.
  std::vector<gdmNode*> registry_;
  std::unordered_map<std::string, size_t> names_;  // signal names -> first slot
  bool namesBuilt_ = false;
  std::vector<gdmNodePtr> pending_;  // named for a later read, in naming order
  bool dying_ = false;
};

// ---- the global list (newest first) ----
const std::vector<GdmDataSet*>& gdmDataSets();
GdmDataSet* gdmFindDataSetByRef(std::string_view designText, std::string_view analysisText);
GdmDataSet* gdmFindDataSet(int design, int analysis);
// With the current design's number, from the hook the design manager installs.
GdmDataSet* gdmFindInCurrentDesign(int analysis);
void gdmSetCurrentDesignHook(std::function<int()> currentDesignNumber);  // -1: none

// The lookup of the node built-in: reads the data set's pending files, then its signals,
// measures, outer sweeps, independent node and results, also under the alternate name.
// The node found is loaded, unless load is false (the node built-in: a script's names are
// read together when it first needs values; see GdmDataSet::requestLoad).
gdmNode* gdmFindNode(std::string_view designText, std::string_view analysisText, std::string_view name,
                     bool load = true);
// Then the sweep text: "" or "S-1" the node itself, "S<k>" its sweep k, anything else null.
// A sweep is a part of the loaded values: its node is loaded whatever load says.
gdmNode* gdmFindNodeRef(std::string_view designText, std::string_view analysisText, std::string_view name,
                        std::string_view sweepText, bool load = true);
// The part of a path after its last '/' or '\'.
std::string gdmBaseName(std::string_view path);
// The batch load for whoever needs the values of many nodes at once: the curves a script
// or a plan adds to a pane, a multi-selection added from the file reader. Call it once
// with all of them rather than load() on each: every file is read in one pass for all
// its nodes (with the nodes scripts named for a later read). Nodes may belong to any data
// sets; nodes that are loaded already or hold no file values are passed over. 1 when every
// node that could be loaded is; on 0, each node's loaded() tells which failed, so the
// action that asked can report them.
int gdmLoadNodes(const std::vector<gdmNode*>& nodes);
// Re-reads the changed files of every data set; 1 when all succeeded.
int gdmUpdateAll(int* status = nullptr);
