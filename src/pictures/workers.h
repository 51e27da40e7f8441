// Work shared out between the processors. The program runs its workers on threads of their own
// (workers_threads.cc); the page, which has one thread, runs them one after the other (web/workers_in_turn.cc).
#pragma once

#include <functional>

/// How many workers may share a job at once: the processors there are, from 1 to `most`.
int available_workers(int most);

/// Runs work(0) to work(workers - 1), at once where there are threads for them, and returns when all have ended.
void run_workers(int workers, const std::function<void(int worker)>& work);
