#include "file_replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <streambuf>
#include <system_error>

namespace dk_detail {
namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;
// Tries at a fresh temporary name when one is taken.
constexpr int kMaxNameTries = 100;
constexpr const char* kTemporarySuffix = ".tmp";

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path the links from `path` lead to: one that is no link, or names
// nothing yet. Empty when a link cannot be read or the links go round.
std::string followLinks(std::string path) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) return {};
    std::string next(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = std::move(next);
  }
  return {};
}

std::uint64_t randomNumber() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value) return value;
  // Without random bytes, names still differ between processes and calls;
  // O_EXCL settles any clash that is left.
  static std::atomic<std::uint64_t> counter{0};
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         static_cast<std::uint64_t>(::getpid()) << 40 ^ counter++;
}

// Creates a file of its own beside `target`: hidden, and with a suffix that
// no package or library has. -1 (errno set) when none can be made.
int createTemporary(const std::string& target, std::string& temporary) {
  constexpr std::size_t kAdded = 1 + 1 + 16 + 4;  // ".", ".", the number, ".tmp"
  const std::string name = nameOf(target).substr(0, NAME_MAX - kAdded);
  const std::string folder = folderOf(target);
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    char number[17];
    std::snprintf(number, sizeof number, "%016llx",
                  static_cast<unsigned long long>(randomNumber()));
    temporary = folder + "/." + name + "." + number + kTemporarySuffix;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) temporary.clear();
      return fd;
    }
  }
  temporary.clear();
  return -1;
}

// Gives the new file the owner, group and mode of the old one. Another owner
// or group is kept where the system allows it; the mode always is.
bool keepOwnerAndMode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

// A buffer that writes through to the temporary file and seeks in it, and
// keeps the errno of the first write that failed.
class FileReplacement::Output : public std::streambuf {
 public:
  explicit Output(int fd) : fd_(fd), stream_(this) { setp(buffer_, buffer_ + sizeof buffer_); }

  std::ostream& stream() { return stream_; }
  int error() const { return error_; }

  bool flush() {
    const bool written = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return written;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(sizeof buffer_)) return std::streambuf::xsputn(s, n);
    return flush() && writeAll(s, static_cast<std::size_t>(n)) ? n : 0;
  }

  int sync() override { return flush() ? 0 : -1; }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (!flush()) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg   ? SEEK_SET
                       : dir == std::ios_base::cur ? SEEK_CUR
                                                   : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (at < 0) error_ = errno;
    return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  bool writeAll(const char* data, std::size_t n) {
    while (error_ == 0 && n > 0) {
      const ssize_t written = ::write(fd_, data, n);
      if (written < 0 && errno != EINTR) error_ = errno;
      if (written == 0) error_ = EIO;
      if (written <= 0) continue;
      data += written;
      n -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  char buffer_[64 * 1024];
  std::ostream stream_;
};

FileReplacement::FileReplacement(std::string path) : path_(std::move(path)) {
  target_ = followLinks(path_);
  if (target_.empty()) fail("Cannot write '" + path_ + "'.");
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) fail("Cannot replace '" + path_ + "'.");
  if (exists && ((old.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0))
    fail("Cannot write '" + path_ + "': it is read-only.");
  folder_ = folderOf(target_);
  fd_ = createTemporary(target_, temporary_);
  if (fd_ < 0) fail("Cannot write '" + path_ + "'.");
  if (exists && !keepOwnerAndMode(fd_, old)) failWith(errno);
  output_ = std::make_unique<Output>(fd_);
}

FileReplacement::~FileReplacement() { abandon(); }

std::ostream& FileReplacement::stream() { return output_->stream(); }

void FileReplacement::throwIfWriteFailed() const {
  if (output_->error() != 0) throw FileReplacementError(writeError(output_->error()));
}

void FileReplacement::commit() {
  if (state_ != State::Writing) throw std::logic_error("The replacement of '" + path_ + "' ended.");
  if (!output_->flush()) failWith(output_->error());
  if (::fsync(fd_) != 0) failWith(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failWith(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("Cannot replace '" + path_ + "'.");
  state_ = State::Replaced;
  // The rename lasts once the folder is on the disk. A folder this process
  // may not open for reading cannot be flushed, and some file systems do
  // not flush folders at all (EINVAL); the rename stands in both cases.
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const int flushed = ::fsync(folder);
  const int error = errno;
  ::close(folder);
  if (flushed != 0 && error != EINVAL) throw FileReplacementError(writeError(error));
}

std::string FileReplacement::writeError(int error) const {
  return "Cannot write '" + path_ + "': " + std::generic_category().message(error) + ".";
}

void FileReplacement::failWith(int error) { fail(writeError(error)); }

void FileReplacement::fail(const std::string& message) {
  abandon();
  throw FileReplacementError(message);
}

void FileReplacement::abandon() {
  if (state_ != State::Writing) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  state_ = State::Abandoned;
}

}  // namespace dk_detail
