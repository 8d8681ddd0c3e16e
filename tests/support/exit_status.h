// Runs a piece of the program that must end the run, and returns the
// status it ended with (a test failure, and -1, when it returned instead).
#pragma once

#include <gtest/gtest.h>

#include "platform/process_exit.h"

namespace calreg::testing {

template <typename Action>
int exit_status_of(Action&& action) {
  try {
    action();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  ADD_FAILURE() << "the run did not end";
  return -1;
}

}  // namespace calreg::testing
