// The readme the setup runs once Hello is installed (its AutoOpen program): what Hello is
// and how to remove it again.
#include "ReadmeView.h"

int main() {
  ShowReadme("Hello: read me",
             "Hello is installed.\n\n"
             "Start it from its shortcut, or from the folder you chose. It greets you with "
             "a text from its shared library, hellolib.dll, which lives in the system "
             "folder.\n\n"
             "To remove Hello, use its entry in the list of installed programs; the entry "
             "runs tesswipe, which takes away Hello's files, its shortcuts and the entry "
             "itself.");
  return 0;
}
