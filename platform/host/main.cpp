// Linux entry point (placeholder until the host front end is built).
#include "kronset.h"

int main() { KronsetMain(); }
