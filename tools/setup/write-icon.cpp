// Writes the setup's program icon (tools/setup/setup.ico, which the Windows builds carry)
// from the picture the program draws; a test keeps the two the same.
#include "app/SetupPictures.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessaly-setup-icon FILE.ico\n");
    return 2;
  }
  const std::string ico = SetupIconFile();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  return out ? 0 : 1;
}
