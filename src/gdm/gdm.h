// The graph data manager: data sets, file entries, node kinds and signal nodes.
#pragma once

#include "gdm/dataset.h"
#include "gdm/kinds.h"
#include "gdm/node.h"
#include "gdm/wavefile.h"
