// tolvane: the desktop window.
#include "app/window_main.hpp"

int main(int argc, char** argv) { return tolvane::app::run_window(argc, argv); }
