// tessaly-setup: the setup stub. A setup executable is this program with its payload
// archive appended.
#include "app/SetupMain.h"

int main(int argc, char** argv) {
  return SetupMain(argc, argv);
}
