// The headless script runner on its own: `wn7330-script --script FILE ...` runs exactly what
// `wn7330-console --script FILE ...` runs, in a program that links no widget and needs no
// display library.
#include "cli/script_cli.h"

int main(int argc, char** argv)
{
    return wn::runScriptCli(argc, argv);
}
