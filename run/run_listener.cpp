/*
 * Provides the shared do-nothing listener, and a helper that prints a run-ending failure and then
 * tells the listener.
 */
#include "run/run_listener.h"

#include "messages/console_output.h"

RunListener& quietListener() {
  // Built on the first call and shared by every later caller.
  static RunListener quiet;
  return quiet;
}

bool endRunWith(RunListener& listener, MessageId message, const char* fileName) {
  printMessage(message, fileName);
  listener.runFailed(message, fileName);
  return false;
}
