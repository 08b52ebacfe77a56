/*
 * Keeps the list of live idle handlers, which an object joins when constructed and leaves when
 * destroyed, and calls them in order of creation.
 */
#include "utxidle.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<UTxIdle*>& Handlers() {
  static auto* handlers = new std::vector<UTxIdle*>;  // handlers may outlive static destruction
  return *handlers;
}

}  // namespace

UTxIdle::UTxIdle() { Handlers().push_back(this); }

UTxIdle::~UTxIdle() { std::erase(Handlers(), this); }

void UTxIdle::RunIdle() {
  // A handler may create or destroy others: the copy keeps the loop valid, and the search skips
  // one that is gone.
  const std::vector<UTxIdle*> snapshot = Handlers();
  for (UTxIdle* handler : snapshot)
    if (std::find(Handlers().begin(), Handlers().end(), handler) != Handlers().end()) handler->OnIdle();
}
