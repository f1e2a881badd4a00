// Brimwater: takes no arguments and reads no variable of its own.
#include "core/git/process.hpp"
#include "core/shell/start.hpp"

int main() {
  bw::restore_child_signal_default();
  return bw::start_app();
}
