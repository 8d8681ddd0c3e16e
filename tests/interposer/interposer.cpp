// Preloaded into the program under test, this forces the moments that
// other runs and signals hit only now and then, so that an end-to-end test
// meets them every time. Each is asked for by an environment variable:
//
//   CALREG_INTERPOSE_LOCK=remove|replace|replace_each, with
//   CALREG_INTERPOSE_LOCK_PATH: just before the program takes its lock on
//   the results file, the file at that path is removed, or replaced by a
//   new one (once, or before every lock), as another run that finishes at
//   that moment would.
//
//   CALREG_INTERPOSE_BREAK_AT_LOCALE=signal: the signal is sent to the
//   process at its first setlocale call, in its first moments.
//
//   CALREG_INTERPOSE_BREAK_ON_READ=text, with CALREG_INTERPOSE_SIGNAL
//   (default SIGINT): the signal is sent once, as soon as a read returns
//   bytes that hold the text.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void replace_file(const char* path) {
  std::string other = std::string(path) + ".other";
  int fd = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  static const char kText[] = "another run's results\n";
  ssize_t ignored = write(fd, kText, sizeof kText - 1);
  (void)ignored;
  close(fd);
  rename(other.c_str(), path);
}

int signal_asked(const char* variable, int otherwise) {
  const char* value = getenv(variable);
  return value != nullptr && *value != '\0' ? atoi(value) : otherwise;
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  static int locks = 0;
  const char* what = getenv("CALREG_INTERPOSE_LOCK");
  const char* path = getenv("CALREG_INTERPOSE_LOCK_PATH");
  if (what != nullptr && path != nullptr) {
    bool first = locks++ == 0;
    if (first && strcmp(what, "remove") == 0) unlink(path);
    if (first && strcmp(what, "replace") == 0) replace_file(path);
    if (strcmp(what, "replace_each") == 0) replace_file(path);
  }
  static auto real = next<int (*)(int, int)>("flock");
  return real(fd, operation);
}

extern "C" char* setlocale(int category, const char* locale) {
  static bool sent = false;
  int sig = signal_asked("CALREG_INTERPOSE_BREAK_AT_LOCALE", 0);
  if (sig > 0 && !sent) {
    sent = true;
    kill(getpid(), sig);
  }
  static auto real = next<char* (*)(int, const char*)>("setlocale");
  return real(category, locale);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  ssize_t got = real(fd, buffer, size);
  static bool sent = false;
  const char* text = getenv("CALREG_INTERPOSE_BREAK_ON_READ");
  if (got > 0 && text != nullptr && !sent &&
      memmem(buffer, static_cast<size_t>(got), text, strlen(text)) != nullptr) {
    sent = true;
    kill(getpid(), signal_asked("CALREG_INTERPOSE_SIGNAL", SIGINT));
  }
  return got;
}
