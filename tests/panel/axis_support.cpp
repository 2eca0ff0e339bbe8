#include "axis_support.h"

namespace axistest {

int FakeNode::live = 0;

}  // namespace axistest
