#include "DiscoveryWorker.h"

namespace korven::ops {

DiscoveryWorker::~DiscoveryWorker() {
    // The job is a member of this class: it must have ended before the base class waits.
    cancel();
    waitFor();
}

void DiscoveryWorker::cancel() {
    cancel_.store(true);
    requestTerminate();
}

}  // namespace korven::ops
