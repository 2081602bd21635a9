/*
 * Ties an open file descriptor to one owner at a time, which closes it on destruction unless it
 * was moved or released.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace ctecka {

// A file descriptor that is closed when it goes; -1 holds none.
class Descriptor {
  public:
    explicit Descriptor(int owned = -1) : fd(owned) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&)            = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    // Swapping hands the old descriptor to `other`, which closes it when destroyed, not at this
    // assignment.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    [[nodiscard]] int Get() const { return fd; }
    int Release() { return std::exchange(fd, -1); }

  private:
    int fd;
};

}  // namespace ctecka
