#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace dk_detail {

// Why a file could not be replaced; the message names the path the caller
// gave, never the temporary file, which the user does not know of.
class FileReplacementError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces a file as a whole, so that whoever reads it finds either the old
// content or the new, never a mix, and a failure leaves the old file as it
// was. The new content goes into a temporary file created beside the file
// (never opening one that is already there) under a hidden name of its own,
// so that two replacements at once, files the user keeps there and leftovers
// of a killed process never meet; on commit it is flushed, renamed over the
// file and the folder flushed. A file reached through links is replaced
// where the links lead, the links stay, and the file keeps its mode.
//
// States:  Writing --commit()--> Replaced
//          Writing --a failure, or destruction--> Abandoned (temporary removed)
class FileReplacement {
 public:
  // FileReplacementError when the temporary file cannot be made, or when the
  // file exists and is read-only ("Cannot write '<path>': it is read-only.";
  // one without any write permission counts as such even for a user who may
  // write it anyway) or is no regular file.
  explicit FileReplacement(std::string path);
  // Removes the temporary file unless the replacement was committed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where the new content goes; it can seek. Once a write has failed the
  // stream stays failed.
  std::ostream& stream();
  // FileReplacementError for the first failed write of stream(), if any.
  void throwIfWriteFailed() const;

  // Makes the new content the file's. FileReplacementError when anything
  // before the rename fails (the old file is then untouched), when the
  // rename fails, or when the folder cannot be flushed afterwards.
  void commit();

 private:
  enum class State { Writing, Replaced, Abandoned };
  class Output;

  std::string writeError(int error) const;
  [[noreturn]] void failWith(int error);
  [[noreturn]] void fail(const std::string& message);
  void abandon();

  std::string path_;
  // Where the links from path_ lead: the file that is replaced.
  std::string target_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<Output> output_;
  State state_ = State::Writing;
};

}  // namespace dk_detail
