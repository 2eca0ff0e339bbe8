// Node kinds: the signal-type codes of dependent signals (0-83), the independent
// variables (201-208) and the data manager's own kinds (results, measures, sweeps).
// Every data set keeps one node list per kind, indexed by gdmKindIndex.
#pragma once

// Independent variables (kind - 200 indexes the independent signal-type table).
constexpr int gdmKindTime = 201;
constexpr int gdmKindFrequency = 202;
constexpr int gdmKindVoltageX = 203;
constexpr int gdmKindCurrentX = 204;
constexpr int gdmKindTemperature = 205;
constexpr int gdmKindParameter = 206;
constexpr int gdmKindFirstParameter = 207;
constexpr int gdmKindIndexAxis = 208;

constexpr int gdmKindResult = 500;         // named result of gdmShapeCurves
constexpr int gdmKindSingleResult = 1500;  // named result of gdmShapeSweepSlice; slices of curve nodes
constexpr int gdmKindMeasures = 2000;      // column of a measure file
constexpr int gdmKindOuterResult = 2500;   // named result of gdmShapePerSweep
constexpr int gdmKindOuterSweep = 2700;    // outer-sweep parameter
constexpr int gdmKindScalarResult = 3500;  // named result of gdmShapeSingle; slices of per-sweep nodes

constexpr int gdmKindListCount = 98;
constexpr int gdmDependentKinds = 84;

// 0-83 unchanged; 201-208 -> 84-91; 500, 1500, 2000, 2500, 2700, 3500 -> 92..97; else -1.
int gdmKindIndex(int kind);
// The inverse of gdmKindIndex; -1 outside 0..97.
int gdmKindFromIndex(int index);
// Result type (a node shape) -> result kind: 0 -> 500, 1 -> 1500, 2 -> 2500, 3 -> 3500;
// else -1. Shape 3 is a result kind too, so named scalars can be found and replaced.
int gdmResultKind(int resultType);
// 0 below 1000, 1 from 1000 to 1999, 2 from 2000 on.
int gdmKindClass(int kind);
// 1 when class a sorts after class b in the column order 0 < 1 < 2 < 3.
int gdmKindClassAfter(int a, int b);
// Index into the signal-type tables: 0-83 unchanged, 201-208 -> 1-8, else 78 ("Params").
int gdmKindTypeIndex(int kind);
// Short keyword of a dependent kind, as the type table stores it; null otherwise.
const char* gdmKindKeyword(int kind);
// Display name of a kind; null for a code without one.
const char* gdmKindName(int kind);

bool gdmKindIsVoltage(int kind);
bool gdmKindIsCurrent(int kind);
bool gdmKindIsPhase(int kind);
bool gdmKindIsResult(int kind);
// Whether two curves of these kinds may share a Y axis.
bool gdmKindsCompatible(int a, int b);
