// The page has one thread: its workers run one after the other, each over its own share of the job.
#include "pictures/workers.h"

int available_workers(int) { return 1; }

void run_workers(int workers, const std::function<void(int worker)>& work) {
  for (int worker = 0; worker < workers; ++worker) work(worker);
}
