/*
 * Reads a whole regular file into memory, or throws HostError naming the path and what the caller
 * expected. Type and size are checked before the buffer is allocated, so an oversized file costs
 * no memory.
 */
#include "host/base/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/base/host_error.h"
#include "host/base/printable.h"

namespace host {

std::vector<uint8_t> read_bounded_file(const std::string& path, uint64_t max_bytes, const std::string& what) {
    std::string name = printable(path, limits::kErrorLineBytes / 4);
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw HostError(name + ": cannot open " + what + ": " + std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // Queries the open descriptor, not the path, so the checks hold for the very file that is
    // read.
    struct stat st {};
    if (fstat(fd, &st) != 0) throw HostError(name + ": cannot read " + what + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw HostError(name + ": is a directory, not a " + what);
    if (!S_ISREG(st.st_mode)) throw HostError(name + ": is not a regular file, so not a " + what);
    // A file of exactly max_bytes is accepted.
    if (static_cast<uint64_t>(st.st_size) > max_bytes)
        throw HostError(name + ": " + what + " of " + std::to_string(st.st_size) + " bytes is larger than the " +
                        std::to_string(max_bytes) + " bytes allowed");
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // One read may return less than asked. Bytes appended after fstat are ignored, so the result
    // stays within max_bytes.
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError(name + ": cannot read " + what + ": " + std::strerror(errno));
        if (n == 0) break;  // shrank while read: what is there is the file
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace host
