// Brimwater: takes no arguments and reads no variable of its own.
#include "core/start.hpp"

int main() { return bw::start_app(); }
