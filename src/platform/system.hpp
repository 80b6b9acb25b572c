// What a program asks of the system it runs on beyond files, processes and
// libraries: interrupts, the cores it may use, the terminal, memory, its
// environment and the calls that led somewhere.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::platform {

// Interrupts (Ctrl+C, a closed terminal, a polite kill) are taken by a
// thread of their own rather than by a signal handler, which could do
// almost none of what ending a run asks: `handler` runs there, once. Call
// before any other thread exists, so that none of them takes one; programs
// started later get theirs back (see start_in_group).
void take_interrupts(void (*handler)());

// The cores this program may run on (fewer than the machine's when it is
// confined to some); 0 when the system does not say.
std::size_t usable_cores();

// A reader that goes away (`| head`) makes a write fail with EPIPE, for the
// writer to end as it chooses, instead of killing the program in the middle
// of whatever it was writing. Programs started later get the usual
// behaviour back (see start_in_group).
void take_broken_pipes();

// Whether standard error is a terminal, and its width in columns (80 when
// unknown).
bool errors_to_terminal();
std::size_t terminal_width();

// Freed memory kept for the next allocation rather than handed back to the
// system at once (a page of a long PDF frees what the next one takes
// again), and handed back on request once a large piece of work is done.
void keep_freed_memory();
void give_back_freed_memory();

// A name as the compiler writes it for the linker ("St13runtime_error"),
// as the source writes it where the compiler can say.
std::string readable_name(const char* mangled);

// The calls that led here, one "  frame" line each, names readable where
// the program exports them.
std::string call_trace();

// Sets a variable of this process's environment, for what it starts and
// what it asks later (the temporary folder, for one). Not while other
// threads may read the environment.
void set_environment(const char* name, const std::string& value);

}  // namespace tolvane::platform
