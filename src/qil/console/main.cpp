// sondrx-qil: the bare interpreter on the console.
#include "qil/console/console.h"

int main(int argc, char** argv) {
  return QILconsoleMain(argc, argv, QILconsoleHooks{"sondrx-qil", nullptr, nullptr, nullptr});
}
