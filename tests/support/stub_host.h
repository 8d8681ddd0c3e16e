// A host for the pure wings' tests: no files, a fixed clock, screen width
// and country answer, and a console that is only recorded.
#pragma once

#include <cstring>
#include <string>

#include "platform/host.h"

namespace calreg::testing {

// Gives code under test a host whose answers are set through public fields or fixed in the
// overrides. A test assigns the clock, width or country before the call and reads the console text
// afterwards; file operations all fail, and only console writes change the object's state.
class StubHost : public Host {
 public:
  LocalTime clock{1997, 9, 24, 3, 22, 30, 15};
  int width = 80;
  CountryQuery country;
  std::string out;
  std::string err;

  const DriveContext& drives() const override { return drives_; }
  // A null pointer means the open failed, whatever the name, in agreement with query_name's
  // file_missing.
  std::unique_ptr<File> open_read(std::string_view) override { return nullptr; }
  std::unique_ptr<File> create(std::string_view) override { return nullptr; }
  std::unique_ptr<File> create_new(std::string_view) override { return nullptr; }
  std::unique_ptr<File> create_new_shared(std::string_view) override { return nullptr; }
  bool rename_file(std::string_view, std::string_view, bool) override { return false; }
  bool remove(std::string_view) override { return false; }
  bool remove_reached(std::string_view, const FileIdentity&) override { return false; }
  NameStatus query_name(std::string_view) override { return NameStatus::file_missing; }
  std::optional<FileIdentity> regular_file_identity(std::string_view) override {
    return std::nullopt;
  }
  bool find_first(std::string_view, SearchAttributes, SearchRecord&) override { return false; }
  int error_number() const override { return 0; }
  // The number is dropped, so error_number still gives 0 after a set.
  void set_error_number(int) override {}
  // Works from the argument alone; the string copies strerror's text, which a later call may
  // overwrite.
  std::string error_text(int error) const override { return std::strerror(error); }
  std::optional<std::string> environment(const char*) const override { return std::nullopt; }
  LocalTime local_time() override { return clock; }
  CountryQuery query_country() override { return country; }
  // Appends, so successive writes run together; the order between the two streams is not kept.
  void write_console(ConsoleStream stream, std::string_view text) override {
    (stream == ConsoleStream::error ? err : out) += text;
  }
  int screen_width() override { return width; }
  bool console_is_utf8() override { return false; }
  bool output_is_terminal() override { return false; }
  void start_break_checking() override {}
  void restore_break_checking() override {}
  bool break_pending() const override { return false; }
  void acknowledge_break() override {}

 private:
  // Handed out by reference, so the host must outlive its users.
  DriveContext drives_;
};

}  // namespace calreg::testing
