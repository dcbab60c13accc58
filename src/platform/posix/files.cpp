#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "platform/paths.h"

namespace orvane::platform {

namespace {

namespace fs = std::filesystem;

Error system_error(std::string_view what, const fs::path& path, int error) {
  return make_error(std::string(what) + " " + path_to_utf8(path) + ": " +
                    std::generic_category().message(error));
}

// Best effort: the new text is already in place under the file's name, and some file systems
// cannot sync a folder at all.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

// What is at the path is anyone's guess: a FIFO would block the open, or every read, until a
// writer comes; a device or a huge file would keep the caller reading.
std::optional<std::string> read_file(const fs::path& file, std::size_t max_bytes) {
  struct stat status {};
  // Opening a device can itself do something; a look first keeps us from opening one at all.
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // The path may have been swapped in between; what was opened is what counts.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() + static_cast<std::size_t>(got) > max_bytes) {
      ::close(fd);
      // A file that grows past the limit while it is read is no more usable than one that
      // started out too large.
      if (got != 0) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

Result<void> replace_file(const fs::path& file, std::string_view text) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600: the name cannot be taken over by a file
  // that is already there, and no one else needs to read the user's window geometry.
  std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return system_error("Couldn't create a temporary file beside", file, errno);

  auto abandon = [&](std::string_view what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return system_error(what, file, error);
  };
  if (!write_all(fd, text)) return abandon("Couldn't write the new content of");
  if (::fsync(fd) != 0) return abandon("Couldn't sync the new content of");
  const int closing = ::close(fd);
  fd = -1;
  if (closing != 0) return abandon("Couldn't write the new content of");
  if (::rename(temporary.c_str(), file.c_str()) != 0) return abandon("Couldn't replace");
  sync_folder(folder);
  return {};
}

}  // namespace orvane::platform
