/*
 * Runs a job's workers on threads: worker 0 on the calling thread, the others on helper threads
 * joined before returning.
 */
#include <algorithm>
#include <thread>
#include <vector>

#include "pictures/workers.h"

int available_workers(int most) {
  // An unknown processor count (0) gives 1; max keeps the upper bound at least 1, as std::clamp
  // needs.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(most, 1));
}

void run_workers(int workers, const std::function<void(int worker)>& work) {
  std::vector<std::thread> helpers;
  for (int worker = 1; worker < workers; ++worker) helpers.emplace_back(work, worker);
  work(0);
  for (std::thread& helper : helpers) helper.join();
}
