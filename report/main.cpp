/*
 * Passes the command line to adaptix and returns its exit status.
 */
#include "report/adaptix.h"

int main(int argc, char** argv) {
    return adaptix(argc, argv);
}
