// The fixed table of signal types: what a dependent signal measures and what an independent
// variable is. Node kinds index it; the keyword prefixes a node's display name ("v(out)").
#pragma once

#include <climits>
#include <string_view>

constexpr int kTypeNotFound = INT_MIN;

// Build the name and keyword dictionaries (done on first lookup when not called).
void typesInit();
void typesInitKeys();
void typesFree();
void typesFreeKeys();

int typesDepCount();    // 84
int typesIndepCount();  // 9

// The texts of index i; empty for an index outside the table.
std::string_view typesDepName(int i);
std::string_view typesDepKey(int i);
std::string_view typesIndepName(int i);
std::string_view typesIndepKey(int i);

// The index of a text (case matters), or kTypeNotFound.
int typesDepIndex(std::string_view name);
int typesDepKeyIndex(std::string_view keyword);
int typesIndepIndex(std::string_view name);
int typesIndepKeyIndex(std::string_view keyword);
